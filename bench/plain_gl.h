// The plain OpenGL 3.3 side of the benchmarks that measure the program's
// drawing against a plain loop: a core context of its own on a hidden window
// with the entry points it calls (Screen), and for the field benchmarks an
// offscreen target of the view's size with a depth buffer, copied to the
// screen and swapped each frame as the field view's frame is (Context).
#pragma once

#include "compat/testing/display.h"
#include "compat/testing/headless.h"
#include "compat/windows.h"

#include <GL/glcorearb.h>
#include <SDL.h>

#include <utility>

namespace plaingl {

// Keeps one list of the OpenGL entry points the plain loops call and expands it twice: into null
// function-pointer fields of Gl and into Gl::load, which fills them by name. Screen makes the
// program's own hidden window and turns on headless mode, then opens an SDL core 3.3 context on a
// second hidden window and loads the entry points once that context is current. Context builds on
// Screen with an offscreen colour texture and 24-bit depth buffer of the same size. Each frame
// runs begin, then the caller's drawing into that target, then present, which copies the target to
// the screen and swaps; both need a successful open first.
#define PLAIN_GL_FUNCTIONS(X)                                                                                          \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                               \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                                               \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                                                 \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                                           \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                                           \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                         \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                                             \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                             \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                                             \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                                           \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                                             \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                                               \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                             \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                                 \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                                                 \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                                                   \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                                                   \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                                                   \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                                                   \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                                                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                                     \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                                                 \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                                 \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                                                 \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                           \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                           \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                                       \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                                       \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                                 \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                                               \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                                       \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                                                 \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                                             \
    X(PFNGLENABLEPROC, Enable)                                                                                         \
    X(PFNGLDISABLEPROC, Disable)                                                                                       \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                                   \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                                                   \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                                     \
    X(PFNGLCLEARPROC, Clear)                                                                                           \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                                                 \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                                       \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                                       \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                                 \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                                       \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                                     \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                                     \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                               \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                                       \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                               \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                                                 \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)

// Every pointer stays null until load runs, and load only gives usable pointers while a context is
// current, so Screen::open calls it after SDL_GL_MakeCurrent.
struct Gl {
#define PLAIN_GL_DECLARE(type, name) type name = nullptr;
    PLAIN_GL_FUNCTIONS(PLAIN_GL_DECLARE)
#undef PLAIN_GL_DECLARE
    void load()
    {
// The stringizing joins the prefix to the name, so GenTextures is looked up as "glGenTextures"; a
// name the driver does not offer leaves its field null.
#define PLAIN_GL_LOAD(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
        PLAIN_GL_FUNCTIONS(PLAIN_GL_LOAD)
#undef PLAIN_GL_LOAD
    }
    // 0 when the program does not link.
    GLuint program(const char* vertex, const char* fragment)
    {
        // Builds a program from one vertex and one fragment source; compile status is never read,
        // so a shader that does not compile shows up only as a link failure.
        GLuint p = CreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            GLuint shader = CreateShader(type);
            ShaderSource(shader, 1, &text, nullptr);
            CompileShader(shader);
            AttachShader(p, shader);
            // The shader is already attached, so deleting it here only marks it, and GL frees it
            // when the program goes.
            DeleteShader(shader);
        }
        LinkProgram(p);
        GLint linked = 0;
        GetProgramiv(p, GL_LINK_STATUS, &linked);
        // On a failed link the program is deleted and 0 returned, which Context::open tests for.
        if (!linked) {
            DeleteProgram(p);
            return 0;
        }
        return p;
    }
    // A vertex array of four 2D positions (attribute 0) in a buffer of its
    // own, left bound.
    void quad(const float (&corners)[8], GLuint& vao, GLuint& buffer)
    {
        GenVertexArrays(1, &vao);
        BindVertexArray(vao);
        GenBuffers(1, &buffer);
        BindBuffer(GL_ARRAY_BUFFER, buffer);
        // corners is a reference to an array, so sizeof gives all 8 floats (32 bytes), not a
        // pointer's size.
        BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        // Stride 8 bytes is two floats per vertex, matching the four x,y pairs.
        VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        EnableVertexAttribArray(0);
    }
};

// A desktop of 1024 x 768 with one smaller mode (800 x 600 unless named).
inline void desktop(DWORD modeWidth = 800, DWORD modeHeight = 600)
{
    // One fake monitor whose bounds and work area are both the 1024 x 768 desktop.
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, 1024, 768};
    m.work = m.bounds;
    // The smaller mode comes first, then the desktop's own mode; both use the same 32 and 60
    // values as the desktop entry.
    m.modes = {{modeWidth, modeHeight, 32, 60}, {1024, 768, 32, 60}};
    m.desktop = {1024, 768, 32, 60};
    compat::testing::setMonitors({m});
}

// Sends every message to the default handler; the window only has to exist.
inline LRESULT benchWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A plain window of the program's own kind: a device's window, or the one
// that keeps the video system up while a plain loop makes its own.
inline HWND makeBenchWindow(int width = 64, int height = 64)
{
    // The static lambda runs once per process, so the class is registered once however many
    // windows are made; if registration fails, CreateWindowExA on this class name returns null.
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = benchWindowProc;
        wc.lpszClassName = "plain gl bench";
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    // Without WS_VISIBLE the window is created hidden.
    return CreateWindowExA(0, "plain gl bench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

// A core 3.3 context of its own on a hidden window of the given size, with
// the entry points loaded; the default framebuffer is drawn to directly.
// depthBits 0 leaves the depth buffer to the driver's default.
struct Screen {
    int width = 0, height = 0;
    // The Win32 window from makeBenchWindow; it is made before the SDL window and destroyed after
    // it.
    HWND keepVideoUp = nullptr;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Gl gl;

    // Returns false if either the SDL window or the context fails; what was already made is left
    // in the members for the destructor to release.
    bool open(int w, int h, int depthBits = 0)
    {
        width = w;
        height = h;
        // Headless mode is switched on before any window is created.
        compat::testing::enableHeadless();
        keepVideoUp = makeBenchWindow();
        // The attributes before the window: some video drivers pick the
        // window's pixel format from them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        // With depthBits 0 no depth attribute is set, so SDL's own default applies.
        if (depthBits > 0)
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
        window = SDL_CreateWindow("plain", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        // The context is only attempted when the window exists, so one null check covers both
        // failures.
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context)
            return false;
        SDL_GL_MakeCurrent(window, context);
        // Interval 0 keeps swaps from waiting for the vertical blank, so a frame's time is the
        // drawing's and not the display's.
        SDL_GL_SetSwapInterval(0);
        gl.load();
        return true;
    }

    void swap() { SDL_GL_SwapWindow(window); }

    Screen() = default;
    // The destructor releases the window and context, so a copy would release them twice.
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    // The context goes before its window, and the program's own window last.
    ~Screen()
    {
        if (context) {
            // Nothing is left current before the context is deleted.
            SDL_GL_MakeCurrent(nullptr, nullptr);
            SDL_GL_DeleteContext(context);
        }
        if (window)
            SDL_DestroyWindow(window);
        if (keepVideoUp)
            DestroyWindow(keepVideoUp);
    }
};

// Position, normal and texture coordinates by a world and a view-projection
// matrix of the device's kind (depth 0 to 1 made -w to w); the normal turned
// by the world matrix.
const char* const kWorldVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_tex;
uniform mat4 u_world;
uniform mat4 u_viewProjection;
out vec3 v_normal;
out vec2 v_tex;
void main()
{
    gl_Position = u_viewProjection * (u_world * vec4(a_position, 1.0));
    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
    v_normal = mat3(u_world) * a_normal;
    v_tex = a_tex;
}
)";

// Maps the quad's clip corners to texture coordinates: (-1,-1) gives (0,0) and (1,1) gives (1,1),
// so the whole target fills the screen.
const char* const kCopyVertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
out vec2 v_tex;
void main()
{
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_tex = a_position * 0.5 + 0.5;
}
)";

// u_texture is never set, so the sampler keeps its linked default of unit 0.
const char* const kCopyFragment = R"(#version 330 core
in vec2 v_tex;
uniform sampler2D u_texture;
out vec4 o_colour;
void main() { o_colour = texture(u_texture, v_tex); }
)";

// The screen with an offscreen target of its size (colour and a 24-bit
// depth buffer) and the copy of that target to the screen.
struct Context : Screen {
    // copy is the program drawing the target to the screen; copyVao and copyBuffer hold its quad.
    GLuint copy = 0, copyVao = 0, copyBuffer = 0;
    // colour and depth are the offscreen target's attachments, framebuffer the object that joins
    // them.
    GLuint colour = 0, depth = 0, framebuffer = 0;

    bool open(int w, int h)
    {
        // 24 depth bits are also asked for the default framebuffer.
        if (!Screen::open(w, h, 24))
            return false;

        // A failed link returns false with the context still open; the destructor then cleans up.
        copy = gl.program(kCopyVertex, kCopyFragment);
        if (!copy)
            return false;
        // Corners in counter-clockwise order around the square, as the triangle fan in present
        // needs.
        const float corners[] = {-1, -1, 1, -1, 1, 1, -1, 1};
        gl.quad(corners, copyVao, copyBuffer);

        gl.GenTextures(1, &colour);
        gl.BindTexture(GL_TEXTURE_2D, colour);
        // Null data only allocates the texture at the screen's size; the contents come from
        // drawing.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // Linear filters without mipmaps: the default minifying filter uses mipmaps, and a texture
        // without them could not be sampled.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.GenRenderbuffers(1, &depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
        // The depth buffer has the colour texture's size, as a complete framebuffer's attachments
        // need.
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // The default framebuffer is bound again, so nothing draws into the target before begin.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    // Binds the offscreen target and clears it.
    void begin(float r, float g, float b)
    {
        // The viewport is set each frame because present and the caller's drawing can change it.
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.Viewport(0, 0, width, height);
        gl.ClearColor(r, g, b, 1.0f);
        // Depth writes are turned on first because glClear leaves the depth buffer alone while the
        // depth mask is off.
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The target to the screen, then the swap.
    void present()
    {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        // Depth test and blending are off so the copy overwrites the screen; they stay off
        // afterwards, and begin does not turn them back on, so the next frame's drawing must set
        // its own.
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_BLEND);
        gl.UseProgram(copy);
        gl.BindTexture(GL_TEXTURE_2D, colour);
        gl.BindVertexArray(copyVao);
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        swap();
    }

    // Runs before Screen's destructor, so the context still exists and is made current again for
    // the deletes; GL ignores name 0, so objects never created when open failed early are skipped.
    ~Context()
    {
        if (context) {
            SDL_GL_MakeCurrent(window, context);
            gl.DeleteFramebuffers(1, &framebuffer);
            gl.DeleteRenderbuffers(1, &depth);
            gl.DeleteTextures(1, &colour);
            gl.DeleteBuffers(1, &copyBuffer);
            gl.DeleteVertexArrays(1, &copyVao);
            if (copy)
                gl.DeleteProgram(copy);
        }
    }
};

} // namespace plaingl
