/*
 * Initialises COM once for the process and registers a single exit handler that uninitialises it.
 */
#include "platform/core/Com.h"

#include "compat/windows.h"

#include <cstdlib>

namespace nuvo::core {
namespace {

bool comInitialized = false;

void uninitializeCom()
{
    if (comInitialized)
        CoUninitialize();
}

} // namespace

bool initializeCom()
{
    if (comInitialized)
        return true;
    if (FAILED(CoInitialize(nullptr)))
        return false;
    comInitialized = true;
    static const bool registered = (std::atexit(uninitializeCom), true);
    (void)registered;
    return true;
}

} // namespace nuvo::core
