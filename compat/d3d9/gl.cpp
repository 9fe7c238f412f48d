#include "compat/d3d9/gl.h"

#include "compat/win32/window.h"
#include "compat/win32/window_internal.h"

#include <SDL.h>

#include <map>
#include <mutex>

namespace compat::d3d9 {
namespace {

GlFunctions functions;
bool functionsLoaded = false;

bool loadFunctions()
{
    if (functionsLoaded)
        return true;
    GlFunctions f;
    bool ok = true;
#define RO2_GL_LOAD(type, name)                                                                                  \
    f.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                         \
    ok = ok && f.name != nullptr;
    RO2_GL_FUNCTIONS(RO2_GL_LOAD)
#undef RO2_GL_LOAD
    if (!ok)
        return false;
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

} // namespace

const GlFunctions& gl() { return functions; }

GlContext::~GlContext() { release(); }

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
    if (IsWindow(window_) && compat::detail::sdlIdOfWindow(window_) == sdlId_ && SDL_GetWindowFromID(sdlId_) == sdl_)
        return true;
    release();
    return false;
}

bool GlContext::makeCurrent()
{
    if (!alive())
        return false;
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
    if (interval != swapInterval_) {
        SDL_GL_SetSwapInterval(interval);
        swapInterval_ = interval;
    }
}

void GlContext::swap()
{
    if (sdl_)
        SDL_GL_SwapWindow(sdl_);
}

std::shared_ptr<GlContext> GlContext::forWindow(HWND window)
{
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
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context)
        return nullptr;
    std::shared_ptr<GlContext> out(new GlContext);
    out->window_ = window;
    out->sdlId_ = id;
    out->sdl_ = sdl;
    out->context_ = context;
    if (SDL_GL_MakeCurrent(sdl, context) != 0 || !loadFunctions())
        return nullptr;
    gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &out->maxTextureSize_);
    std::lock_guard<std::mutex> guard(contextsLock);
    contexts()[window] = out;
    return out;
}

void sweepGlContexts()
{
    std::lock_guard<std::mutex> guard(contextsLock);
    for (auto it = contexts().begin(); it != contexts().end();) {
        if (!it->second->alive())
            it = contexts().erase(it);
        else
            ++it;
    }
}

} // namespace compat::d3d9
