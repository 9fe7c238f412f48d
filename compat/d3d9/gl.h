// The OpenGL side of the device: the 3.3 core functions it calls, loaded
// once through SDL, and the one context of each window.
#pragma once

#include "compat/win32/types.h"

#include <GL/glcorearb.h>

#include <memory>

struct SDL_Window;

namespace compat::d3d9 {

#define RO2_GL_FUNCTIONS(X)                                                                                      \
    X(PFNGLGETERRORPROC, GetError)                                                                               \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                         \
    X(PFNGLGETSTRINGPROC, GetString)                                                                             \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                                           \
    X(PFNGLENABLEPROC, Enable)                                                                                   \
    X(PFNGLDISABLEPROC, Disable)                                                                                 \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                               \
    X(PFNGLSCISSORPROC, Scissor)                                                                                 \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                           \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                                           \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                                                       \
    X(PFNGLCLEARPROC, Clear)                                                                                     \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                                             \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                             \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                                                         \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                         \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                           \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                                           \
    X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                                                           \
    X(PFNGLFINISHPROC, Finish)                                                                                   \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                         \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                   \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                         \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                                     \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                           \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                                     \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                                                         \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                     \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                           \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                       \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                                 \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                                   \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                                 \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)                         \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                               \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                         \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                               \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                         \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                           \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                     \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                           \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                           \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                     \
    X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData)                                                               \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                           \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                                 \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                       \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                       \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                     \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                               \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                       \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                     \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                       \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                           \
    X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                                                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                         \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                     \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                           \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                             \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                             \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                                                           \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                                           \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                                                               \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                               \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                                 \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                           \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                                       \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                                                   \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                                             \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                                                     \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                             \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                                                           \
    X(PFNGLCULLFACEPROC, CullFace)                                                                               \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                             \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                                         \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                                   \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                         \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                             \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)

// The functions, without their "gl" prefix: gl().TexImage2D(...).
struct GlFunctions {
#define RO2_GL_MEMBER(type, name) type name = nullptr;
    RO2_GL_FUNCTIONS(RO2_GL_MEMBER)
#undef RO2_GL_MEMBER
    // OpenGL 4.5 (or ARB_clip_control); null where the context lacks it.
    PFNGLCLIPCONTROLPROC ClipControl = nullptr;
};

// Valid once a context was made current (loaded at the first one).
const GlFunctions& gl();

// The OpenGL 3.3 core context of one window, made at the window's first
// device and kept while the window lives. Objects of the device and its
// resources live in it; once the window is gone the context is deleted
// whole and the objects with it.
class GlContext {
public:
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // The window's context, made on the first call; null when the window has
    // no OpenGL-capable SDL window or no 3.3 core context can be made.
    static std::shared_ptr<GlContext> forWindow(HWND window);

    // Makes the context current on the calling thread; false once the
    // window is gone (its objects then are gone too).
    bool makeCurrent();
    bool alive();
    HWND window() const { return window_; }
    SDL_Window* sdlWindow() const { return sdl_; }
    // Size of the window's drawable in pixels.
    void drawableSize(int& width, int& height) const;
    // Sets the swap interval (0 or 1) when it changes.
    void setSwapInterval(int interval);
    void swap();

    // The largest texture side the context takes.
    GLint maxTextureSize() const { return maxTextureSize_; }

    // What the window's own framebuffer holds, in bits per channel (0 for
    // none), read when the context is made.
    struct WindowBits {
        GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    };
    const WindowBits& windowBits() const { return windowBits_; }
    // Whether drawing may turn the window's rows upside down (clip control),
    // so that row 0 of a Direct3D picture lands on the window's top row.
    bool canDrawTopDown() const { return clipControl_; }
    // Sets the clip origin: upper left (the window, drawn top down) or lower
    // left (framebuffer objects, whose row 0 is a picture's top row).
    void setTopDown(bool topDown);
    // The one device whose back buffer may live in the window's framebuffer
    // (null: none yet).
    const void* windowHolder = nullptr;

private:
    GlContext() = default;
    void release();

    HWND window_ = nullptr;
    unsigned sdlId_ = 0;
    SDL_Window* sdl_ = nullptr;
    void* context_ = nullptr;
    int swapInterval_ = -1;
    GLint maxTextureSize_ = 0;
    WindowBits windowBits_;
    bool clipControl_ = false;
    bool topDown_ = false;
};

// Deletes the contexts of windows that are gone.
void sweepGlContexts();

} // namespace compat::d3d9
