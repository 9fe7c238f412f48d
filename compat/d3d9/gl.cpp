/*
 * Loads the OpenGL entry points once through SDL and keeps one 3.3 core context per window in a
 * map guarded by a mutex. forWindow first sweeps out dead entries and reuses a live one. Otherwise
 * it creates a context, makes it current, loads the functions and probes the maximum texture size,
 * clip control and the bit depths of the window's framebuffer. alive ties a context to its window:
 * it deletes the SDL context as soon as the window, its SDL id or its SDL window no longer match.
 * makeCurrent, swap and sweepGlContexts all rely on that check.
 */
#include "compat/d3d9/gl.h"

#include "compat/win32/window.h"
#include "compat/win32/window_internal.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>

namespace compat::d3d9 {
namespace {

GlFunctions functions;
bool functionsLoaded = false;

// The functions are gathered into a local copy and stored only when every listed one resolved. A
// failed load therefore leaves the shared table untouched and is tried again at the next context.
// ClipControl is optional and may stay null.
bool loadFunctions()
{
    if (functionsLoaded)
        return true;
    GlFunctions f;
    bool ok = true;
// Each entry is looked up by its name with the "gl" prefix added back.
#define RO2_GL_LOAD(type, name)                                                                                  \
    f.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                         \
    ok = ok && f.name != nullptr;
    RO2_GL_FUNCTIONS(RO2_GL_LOAD)
#undef RO2_GL_LOAD
    if (!ok)
        return false;
    f.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    functions = f;
    functionsLoaded = true;
    return true;
}

std::mutex contextsLock;
std::map<HWND, std::shared_ptr<GlContext>>& contexts()
{
    static auto* m = new std::map<HWND, std::shared_ptr<GlContext>>;
    return *m;
}

// Needs a current context. A loaded pointer alone is not enough: the context must be 4.5 or later
// or list the extension. For example, a 4.4 context without it gives false.
bool hasClipControl()
{
    const GlFunctions& g = functions;
    if (!g.ClipControl)
        return false;
    GLint major = 0, minor = 0;
    g.GetIntegerv(GL_MAJOR_VERSION, &major);
    g.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 4 || (major == 4 && minor >= 5))
        return true;
    GLint count = 0;
    g.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(g.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_ARB_clip_control") == 0)
            return true;
    }
    return false;
}

// The bits of one buffer of the window's framebuffer; 0 where it has none.
GLint windowBufferBits(GLenum attachment, GLenum which)
{
    const GlFunctions& g = functions;
    GLint type = GL_NONE;
    g.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    // Querying a missing attachment may queue errors. They are drained so that later GetError
    // checks do not see them.
    if (type == GL_NONE) {
        while (g.GetError() != GL_NO_ERROR) {
        }
        return 0;
    }
    GLint bits = 0;
    g.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, which, &bits);
    while (g.GetError() != GL_NO_ERROR) {
    }
    return bits;
}

} // namespace

const GlFunctions& gl() { return functions; }

GlContext::~GlContext() { release(); }

// The context is unbound first when current, then deleted. Clearing sdl_ makes drawableSize and
// swap do nothing afterwards.
void GlContext::release()
{
    if (context_) {
        if (SDL_GL_GetCurrentContext() == context_)
            SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    sdl_ = nullptr;
}

bool GlContext::alive()
{
    if (!context_)
        return false;
    // All three must match, so a destroyed window whose handle or SDL id now names another window
    // counts as dead.
    if (IsWindow(window_) && compat::detail::sdlIdOfWindow(window_) == sdlId_ && SDL_GetWindowFromID(sdlId_) == sdl_)
        return true;
    release();
    return false;
}

bool GlContext::makeCurrent()
{
    if (!alive())
        return false;
    // Skips the SDL call when this context is already current on this window.
    if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == sdl_)
        return true;
    return SDL_GL_MakeCurrent(sdl_, context_) == 0;
}

void GlContext::drawableSize(int& width, int& height) const
{
    width = height = 0;
    if (sdl_)
        SDL_GL_GetDrawableSize(sdl_, &width, &height);
}

void GlContext::setSwapInterval(int interval)
{
    // swapInterval_ starts at -1, so the first call always reaches SDL. SDL applies the interval
    // to the current context.
    if (interval != swapInterval_) {
        SDL_GL_SetSwapInterval(interval);
        swapInterval_ = interval;
    }
}

void GlContext::setTopDown(bool topDown)
{
    // topDown_ starts false, matching OpenGL's default lower-left origin.
    if (!clipControl_ || topDown == topDown_)
        return;
    gl().ClipControl(topDown ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    topDown_ = topDown;
}

void GlContext::swap()
{
    if (sdl_)
        SDL_GL_SwapWindow(sdl_);
}

std::shared_ptr<GlContext> GlContext::forWindow(HWND window)
{
    // The lock is released while a new context is made and taken again to store it. A dead entry
    // for the same window is then overwritten.
    sweepGlContexts();
    {
        std::lock_guard<std::mutex> guard(contextsLock);
        auto it = contexts().find(window);
        if (it != contexts().end() && it->second->alive())
            return it->second;
    }
    if (!IsWindow(window))
        return nullptr;
    Uint32 id = compat::detail::sdlIdOfWindow(window);
    SDL_Window* sdl = id ? SDL_GetWindowFromID(id) : nullptr;
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        return nullptr;
    // These attributes only affect contexts created after they are set.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // As the window was made with (see the window's creation): the back
    // buffer and its depth-stencil may be drawn there.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context)
        return nullptr;
    std::shared_ptr<GlContext> out(new GlContext);
    out->window_ = window;
    out->sdlId_ = id;
    out->sdl_ = sdl;
    out->context_ = context;
    // The fields are filled before this check, so on failure the destructor of out still deletes
    // the SDL context.
    if (SDL_GL_MakeCurrent(sdl, context) != 0 || !loadFunctions())
        return nullptr;
    const GlFunctions& g = gl();
    g.GetIntegerv(GL_MAX_TEXTURE_SIZE, &out->maxTextureSize_);
    out->clipControl_ = hasClipControl();
    // The window's framebuffer is bound so the queries below name its own buffers (BACK_LEFT,
    // DEPTH, STENCIL) rather than a framebuffer object's attachments.
    g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    WindowBits& bits = out->windowBits_;
    bits.red = windowBufferBits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
    bits.green = windowBufferBits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
    bits.blue = windowBufferBits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
    bits.alpha = windowBufferBits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
    bits.depth = windowBufferBits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    bits.stencil = windowBufferBits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    std::lock_guard<std::mutex> guard(contextsLock);
    contexts()[window] = out;
    return out;
}

void sweepGlContexts()
{
    std::lock_guard<std::mutex> guard(contextsLock);
    for (auto it = contexts().begin(); it != contexts().end();) {
        // Dead contexts have already released their SDL context inside alive(). Erasing only drops
        // the map's reference.
        if (!it->second->alive())
            it = contexts().erase(it);
        else
            ++it;
    }
}

} // namespace compat::d3d9
