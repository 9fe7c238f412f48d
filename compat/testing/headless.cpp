/*
 * Decides whether the run is headless, from a process-wide flag or the environment variable, and
 * turns it on by setting both along with SDL's driver variables.
 */
#include "compat/testing/headless.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace compat::testing {
namespace {
std::atomic<bool> forced{false};
}

bool isHeadless()
{
    if (forced.load(std::memory_order_relaxed))
        return true;
    const char* v = std::getenv(kHeadlessVariable);
    // Any value but empty or "0" counts, so "false" or "no" also turn it on.
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

void enableHeadless()
{
    forced.store(true, std::memory_order_relaxed);
    setenv(kHeadlessVariable, "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // OpenGL through Mesa's software rasterizer, so that pixels agree on
    // every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
}

} // namespace compat::testing
