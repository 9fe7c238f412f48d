// Shared between compat's kernel objects and the message-queue wait.
#pragma once

#include "compat/win32/kernel.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace compat::detail {

std::mutex& kernelLock();
std::condition_variable& kernelCondition();

// The objects behind handles, in order; false (ERROR_INVALID_HANDLE) when one is not waitable.
bool lookupWaitables(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<WaitableObject>>& out);

// With the kernel lock held: index of the first signalled object (consumed), or -1.
int takeFirstSignaled(const std::vector<std::shared_ptr<WaitableObject>>& objects);

// Pushes one wake event into SDL's queue when the SDL event wait is in use.
void pushWakeEvent();

} // namespace compat::detail
