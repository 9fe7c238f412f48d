// Processor identification for the image library's feature probe: the CPUID
// instruction and the operating-system support test of the vector register sets.
#pragma once

#include <cstdint>

namespace compat::cpu {

// True when the processor has the CPUID instruction (every x86-64 processor).
bool hasCpuid();

// Runs CPUID for a leaf; regs receives EAX, EBX, ECX, EDX. False (regs all 0)
// when there is no CPUID or the leaf is above the highest one reported.
bool cpuid(uint32_t leaf, uint32_t regs[4]);

// Whether the operating system runs the instructions of a register set. On
// x86-64 Linux the kernel saves the MMX and SSE state, so these answer true
// there; other architectures answer false.
bool osRunsMmx();
bool osRunsSse();
bool osRunsSse2();

} // namespace compat::cpu
