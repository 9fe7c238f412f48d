/*
 * Answers the processor queries of cpu.h: CPUID goes through the compiler's cpuid.h helpers on x86
 * builds, and other architectures get false. The operating-system tests answer true only in x86-64
 * builds.
 */
#include "compat/cpu/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define COMPAT_CPU_X86 1
#endif

namespace compat::cpu {

bool hasCpuid()
{
#if defined(__x86_64__)
    return true;
#elif defined(COMPAT_CPU_X86)
    // Probing the EFLAGS ID bit is left to the compiler's helper.
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

bool cpuid(uint32_t leaf, uint32_t regs[4])
{
    // Zeroed first, so a failed or unavailable leaf leaves all four at 0.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(COMPAT_CPU_X86)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(leaf, &a, &b, &c, &d)) {
        return false;
    }
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
    return true;
#else
    (void)leaf;
    return false;
#endif
}

bool osRunsMmx()
{
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

bool osRunsSse()
{
    return osRunsMmx();
}

bool osRunsSse2()
{
    return osRunsMmx();
}

} // namespace compat::cpu
