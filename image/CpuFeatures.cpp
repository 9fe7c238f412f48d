/*
 * Detects MMX, SSE and SSE2 through a CpuProbe and keeps the result in the program-wide
 * cpuFeatures. mmxRowsEnabled and sseRowsEnabled read that result together with the test switches.
 * build resets the fields, runs probe to fill vendor, family and the feature word, then sets a bit
 * in usable only when the processor reports it and the instruction also ran. SystemCpuProbe
 * forwards to compat, and a test can pass its own probe to the second constructor.
 */
#include "image/CpuFeatures.h"

#include "compat/cpu/cpu.h"

#include <cstring>
#include <initializer_list>

namespace nuvo::image {

namespace {

class SystemCpuProbe : public CpuProbe {
public:
    bool canToggleAlignmentCheck() const override { return compat::cpu::hasCpuid(); }
    bool hasCpuid() const override { return compat::cpu::hasCpuid(); }
    void cpuid(uint32_t leaf, uint32_t regs[4]) const override { compat::cpu::cpuid(leaf, regs); }
    bool osRuns(uint32_t bit) const override
    {
        switch (bit) {
        case kCpuMmx:
            return compat::cpu::osRunsMmx();
        case kCpuSse:
            return compat::cpu::osRunsSse();
        case kCpuSse2:
            return compat::cpu::osRunsSse2();
        default:
            return true;
        }
    }
};

} // namespace

const CpuProbe& systemCpuProbe()
{
    // The probe is built on its first call, so the default constructor of cpuFeatures can use it
    // during static initialisation.
    static const SystemCpuProbe probe;
    return probe;
}

CpuFeatures::CpuFeatures() : probe_(&systemCpuProbe())
{
    build();
}

CpuFeatures::CpuFeatures(const CpuProbe& probe) : probe_(&probe)
{
    build();
}

void CpuFeatures::build()
{
    cpuSupported = osSupported = usable = 0;
    probe();
    for (uint32_t bit : {kCpuMmx, kCpuSse, kCpuSse2}) {
        if (cpuHas(bit)) {
            cpuSupported |= bit;
            if (osSupports(bit)) {
                osSupported |= bit;
            }
        }
    }
    usable = cpuSupported & osSupported;
}

void CpuFeatures::probe()
{
    std::memset(vendor, 0, sizeof vendor);
    family = 0;
    hasCpuid = false;
    featureFlags = 0;
    signature = 0;
    // Family 3 means the alignment flag could not be toggled. Family 4 is the floor for any
    // processor that can toggle it, raised only from CPUID leaf 1.
    if (!probe_->canToggleAlignmentCheck()) {
        family = 3;
        return;
    }
    family = 4;
    if (!probe_->hasCpuid()) {
        return;
    }
    hasCpuid = true;
    uint32_t regs[4] = {};
    probe_->cpuid(0, regs);
    // The vendor string is EBX, EDX, ECX in that order.
    std::memcpy(vendor, &regs[1], 4);
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);
    vendor[12] = 0;
    // Leaf 0's EAX is the highest leaf, so when it is 0, leaf 1 is not read.
    if (regs[0] == 0) {
        return;
    }
    probe_->cpuid(1, regs);
    signature = regs[0];
    featureFlags = regs[3];
    const uint32_t f = (regs[0] >> 8) & 15;
    if (f > 4) {
        family = static_cast<uint8_t>(f);
    }
}

bool CpuFeatures::cpuHas(uint32_t bit) const
{
    if (!hasCpuid) {
        return false;
    }
    switch (bit) {
    case kCpuMmx:
        // EDX bits 23, 25 and 26 of leaf 1 are MMX, SSE and SSE2.
        return (featureFlags >> 23) & 1;
    case kCpuSse:
        return (featureFlags >> 25) & 1;
    case kCpuSse2:
        return (featureFlags >> 26) & 1;
    default:
        return false;
    }
}

bool CpuFeatures::osSupports(uint32_t bit) const
{
    return probe_->osRuns(bit);
}

CpuFeatures cpuFeatures;
uint8_t useMmxRows = 1;
uint8_t useSseRows = 1;

bool mmxRowsEnabled()
{
    return useMmxRows != 0 && (cpuFeatures.usable & kCpuMmx) != 0;
}

bool sseRowsEnabled()
{
    return useSseRows != 0 && (cpuFeatures.usable & kCpuSse) != 0;
}

} // namespace nuvo::image
