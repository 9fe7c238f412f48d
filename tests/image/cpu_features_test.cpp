/*
 * Tests CPU feature detection in three ways: the real probe on the running machine, a table of
 * fake probes reporting chosen cpuid results, alignment-check support and OS faults, and the
 * effect of the detected features on whether MMX rows run. FakeProbe answers leaf 0 with the
 * highest leaf and the vendor string, and every other leaf with its leaf-1 registers. CpuFeatures
 * is built from a probe, and its cpuSupported, osSupported, usable, family and vendor fields are
 * compared. The support code's override guard and RowSwitch install a feature set and request a
 * row path.
 */
#include "image/CpuFeatures.h"
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace nuvo::image;

namespace {

// A probe whose answers come from public fields. Each case changes only what differs from a CPU
// with cpuid, alignment check, highest leaf 1, family 15 and no feature bits.
class FakeProbe : public CpuProbe {
public:
    bool alignmentCheck = true;
    bool cpuidPresent = true;
    uint32_t highestLeaf = 1;
    uint32_t leaf1Eax = 0x00000F43; // family 15
    uint32_t leaf1Edx = 0;
    uint32_t osFaults = 0; // bits whose instructions fault

    bool canToggleAlignmentCheck() const override { return alignmentCheck; }
    bool hasCpuid() const override { return cpuidPresent; }
    // Leaf 0 puts the highest leaf in regs[0] and the 12-byte vendor string in regs[1], regs[3],
    // regs[2], the order in which cpuid lays it out. Any other leaf returns leaf1Eax and leaf1Edx,
    // with the two middle registers zero.
    void cpuid(uint32_t leaf, uint32_t regs[4]) const override
    {
        if (leaf == 0) {
            regs[0] = highestLeaf;
            std::memcpy(&regs[1], "Genu", 4);
            std::memcpy(&regs[3], "ineI", 4);
            std::memcpy(&regs[2], "ntel", 4);
        } else {
            regs[0] = leaf1Eax;
            regs[1] = regs[2] = 0;
            regs[3] = leaf1Edx;
        }
    }
    // A feature is OS-supported unless its bit is set in osFaults.
    bool osRuns(uint32_t bit) const override { return (osFaults & bit) == 0; }
};

// Standard leaf-1 EDX feature bits used to build leaf1Edx. The results are compared in the kCpu*
// encoding, where MMX alone reads as 1.
constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;

TEST(CpuFeatures, RealProbeFindsMmxSseAndSse2)
{
#if defined(__x86_64__)
    // Every x86-64 processor has MMX, SSE and SSE2, so all three low bits of usable must be set
    // and the vector rows enabled.
    EXPECT_TRUE(cpuFeatures.hasCpuid);
    EXPECT_EQ(cpuFeatures.usable & 7u, 7u);
    EXPECT_GT(std::strlen(cpuFeatures.vendor), 0u);
    EXPECT_GE(cpuFeatures.family, 4);
    EXPECT_TRUE(mmxRowsEnabled());
#else
    GTEST_SKIP() << "not an x86-64 processor";
#endif
}

TEST(CpuFeatures, FakeProbeTable)
{
    struct Case {
        const char* name;
        // Held by value, so each case copies the probe configured above.
        FakeProbe probe;
        uint32_t cpuSupported, osSupported, usable;
        uint8_t family;
        const char* vendor;
    };
    FakeProbe all;
    all.leaf1Edx = kEdxMmx | kEdxSse | kEdxSse2;
    FakeProbe mmxFaults = all;
    mmxFaults.leaf1Edx = kEdxMmx;
    mmxFaults.osFaults = kCpuMmx;
    FakeProbe noCpuid;
    noCpuid.cpuidPresent = false;
    noCpuid.leaf1Edx = kEdxMmx;
    FakeProbe old386;
    old386.alignmentCheck = false;
    FakeProbe noLeaf1 = all;
    noLeaf1.highestLeaf = 0;
    FakeProbe lowFamily = all;
    lowFamily.leaf1Eax = 0x0000043A; // family 4 stays 4
    // Traced expectations: with only MMX reported and MMX faulting, cpuSupported is 1 but
    // osSupported and usable are 0. Without cpuid, even the leaf-1 MMX bit is not read, family
    // stays 4 and vendor is empty. Without alignment check, family is 3. With highest leaf 0, the
    // vendor is read but no features, and family is 4. Eax 0x43A gives family 4 with all features.
    const Case cases[] = {
        {"all", all, 7, 7, 7, 15, "GenuineIntel"},
        {"mmx faults", mmxFaults, 1, 0, 0, 15, "GenuineIntel"},
        {"no cpuid", noCpuid, 0, 0, 0, 4, ""},
        {"no alignment check", old386, 0, 0, 0, 3, ""},
        {"no leaf 1", noLeaf1, 0, 0, 0, 4, "GenuineIntel"},
        {"family 4", lowFamily, 7, 7, 7, 4, "GenuineIntel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The feature fields are checked right after construction from the probe.
        CpuFeatures f(c.probe);
        EXPECT_EQ(f.cpuSupported, c.cpuSupported);
        EXPECT_EQ(f.osSupported, c.osSupported);
        EXPECT_EQ(f.usable, c.usable);
        EXPECT_EQ(f.family, c.family);
        EXPECT_STREQ(f.vendor, c.vendor);
    }
}

TEST(CpuFeatures, WithoutUsableMmxThePlainRowsRun)
{
    FakeProbe probe;
    probe.leaf1Edx = kEdxMmx;
    probe.osFaults = kCpuMmx;
    const CpuFeatures faulting(probe);
    // Installs the faulting feature set for this test, then requests vector rows. mmxRowsEnabled
    // must still be false because MMX is not usable.
    testsupport::CpuFeaturesOverride guard(faulting);
    testsupport::RowSwitch rows(true);
    EXPECT_FALSE(mmxRowsEnabled());
    // ARGB 255 at alpha 128 over 0 at alpha 128: the plain row gives 170.
    auto dst = createImageBARGB(1, 1, true);
    auto src = createImageBARGB(1, 1, true);
    src->fillRectReplace(0, 0, 1, 1, 0x80FFFFFF);
    dst->fillRectReplace(0, 0, 1, 1, 0x80000000);
    dst->draw(src.get(), 0, 0, 0, 0, 1, 1);
    // pixels[0] is the lowest colour byte. 170 (0xAA) matches the plain-row result in the
    // compositing table, where the MMX row gives 0xA9.
    EXPECT_EQ(dst->pixels[0], 170);
}

TEST(CpuFeatures, SwitchTurnsVectorRowsOff)
{
    // Switching rows off disables the vector path whatever the detected features.
    testsupport::RowSwitch rows(false);
    EXPECT_FALSE(mmxRowsEnabled());
}

} // namespace
