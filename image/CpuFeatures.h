// Processor features of the image library and the switches that choose between
// the plain pixel rows and the vector ("MMX" and "SSE") rows.
#pragma once

#include <cstdint>

namespace nuvo::image {

enum CpuFeatureBit : uint32_t {
    kCpuMmx = 1,
    kCpuSse = 2,
    kCpuSse2 = 4,
};

// Where CpuFeatures gets its answers; the default reads the real processor
// through compat, tests give a fake one.
class CpuProbe {
public:
    virtual ~CpuProbe() = default;
    // The alignment-check flag can be toggled (a 486 or later).
    virtual bool canToggleAlignmentCheck() const = 0;
    // The identification flag can be toggled (CPUID exists).
    virtual bool hasCpuid() const = 0;
    // regs: EAX, EBX, ECX, EDX of the leaf.
    virtual void cpuid(uint32_t leaf, uint32_t regs[4]) const = 0;
    // One instruction of the set ran without a fault.
    virtual bool osRuns(uint32_t bit) const = 0;
};

const CpuProbe& systemCpuProbe();

class CpuFeatures {
public:
    CpuFeatures();
    explicit CpuFeatures(const CpuProbe& probe);

    void probe();
    bool cpuHas(uint32_t bit) const;
    bool osSupports(uint32_t bit) const;

    char vendor[13] = {};
    uint8_t family = 0;
    bool hasCpuid = false;
    uint32_t featureFlags = 0;
    uint32_t signature = 0;
    uint32_t cpuSupported = 0;
    uint32_t osSupported = 0;
    uint32_t usable = 0;

private:
    void build();
    const CpuProbe* probe_;
};

// The program's instance, built before main. Only tests replace its fields.
extern CpuFeatures cpuFeatures;

// Vector rows are allowed while these are non-zero; only tests change them.
extern uint8_t useMmxRows;
extern uint8_t useSseRows;

// useMmxRows is set and the processor can run MMX.
bool mmxRowsEnabled();
// useSseRows is set and the processor can run SSE.
bool sseRowsEnabled();

} // namespace nuvo::image
