#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/cpu_features.h"
#include "base/tests/cpu_features_test_support.h"

namespace
{

using CpuFeaturesTest = cpu_features_test_c;

// The "flags" line of the first processor in /proc/cpuinfo, with a blank on each side of every
// flag; empty when there is none.
std::string CpuinfoFlags()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
    {
        if (line.rfind("flags", 0) == 0)
        {
            const auto colon = line.find(':');
            return colon == std::string::npos ? std::string() : line.substr(colon + 1) + " ";
        }
    }
    return {};
}

TEST_F(CpuFeaturesTest, LeafOneEdxBitsAgreeWithTheKernel)
{
    const std::string flags = CpuinfoFlags();
    if (flags.empty())
    {
        GTEST_SKIP() << "no /proc/cpuinfo flags line";
    }
    struct case_c
    {
        const char* name;
        int bit;
    };
    // Bits of CPUID leaf 1 EDX as the kernel names them.
    const case_c cases[] = {{"fpu", 0},  {"tsc", 4},   {"cx8", 8},  {"cmov", 15},
                            {"mmx", 23}, {"fxsr", 24}, {"sse", 25}, {"sse2", 26}};
    for (const case_c& c : cases)
    {
        const bool listed = flags.find(std::string(" ") + c.name + " ") != std::string::npos;
        EXPECT_EQ(HasCpuFeature(1u << c.bit), listed) << c.name;
    }
}

TEST_F(CpuFeaturesTest, MaskMatchesWhenAnyOfItsBitsIsSet)
{
    // Bit 10 of leaf 1 EDX is reserved and always clear; SSE is part of every x86-64 processor.
    EXPECT_TRUE(HasCpuFeature(CPU_FEATURE_SSE));
    EXPECT_FALSE(HasCpuFeature(1u << 10));
    EXPECT_TRUE(HasCpuFeature((1u << 10) | CPU_FEATURE_SSE));
    EXPECT_FALSE(HasCpuFeature(0));
}

TEST_F(CpuFeaturesTest, SimdInstructionRuns)
{
    EXPECT_TRUE(TestSimdSupport());
}

TEST_F(CpuFeaturesTest, FirstCallTestsAndLaterCallsReuseTheResult)
{
    cpu_sse_tested = false;
    cpu_sse_usable = false;
    EXPECT_TRUE(IsSseAvailable());
    EXPECT_TRUE(cpu_sse_tested);
    EXPECT_TRUE(cpu_sse_usable);

    // Once tested, the stored answer is returned even when it disagrees with the processor.
    cpu_sse_usable = false;
    EXPECT_FALSE(IsSseAvailable());
    EXPECT_FALSE(IsSseAvailable());
    EXPECT_TRUE(cpu_sse_tested);
}

} // namespace
