#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/cpu_features.h"
#include "base/maths.h"
#include "base/maths_bodies.h"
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

TEST_F(CpuFeaturesTest, SimdSupportFollowsTheProcessor)
{
    const std::string flags = CpuinfoFlags();
    if (flags.empty())
    {
        GTEST_SKIP() << "no /proc/cpuinfo flags line";
    }
    // The kernel lists SSE and FXSAVE only when it uses them; XCR0 is its own setting.
    const bool listed = flags.find(" sse ") != std::string::npos && flags.find(" fxsr ") != std::string::npos;
    EXPECT_EQ(TestSimdSupport(), listed);
}

// Where the test allows the SSE bodies, they compute what the scalar bodies compute.
TEST_F(CpuFeaturesTest, WhereSimdIsSupportedTheSseBodiesAgreeWithTheScalarOnes)
{
    if (!TestSimdSupport())
    {
        GTEST_SKIP() << "no SSE on this machine";
    }
    std::uint32_t state = 2024;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f * 4.0f - 2.0f;
    };
    for (int round = 0; round < 50; ++round)
    {
        alignas(16) matrix4x4_c a;
        alignas(16) matrix4x4_c b;
        for (int i = 0; i < 16; ++i)
        {
            a.m[i / 4][i % 4] = next();
            b.m[i / 4][i % 4] = next() + (i % 5 == 0 ? 4.0f : 0.0f); // kept away from singular
        }
        alignas(16) matrix4x4_c scalar;
        alignas(16) matrix4x4_c sse;
        maths_scalar::MultiplyMatrix4x4(scalar, a, b);
        maths_sse::MultiplyMatrix4x4(sse, a, b);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(scalar.m[i / 4][i % 4], sse.m[i / 4][i % 4], 1e-4f)
                << "product " << round << " " << i;
        maths_scalar::InvertMatrix4x4(scalar, b);
        maths_sse::InvertMatrix4x4(sse, b);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(scalar.m[i / 4][i % 4], sse.m[i / 4][i % 4], 1e-3f)
                << "inverse " << round << " " << i;

        matrix4x3_c m;
        for (int i = 0; i < 12; ++i)
            m.m[i / 3][i % 3] = next();
        const vector3_c v{next(), next(), next()};
        vector3_c scalar_v;
        vector3_c sse_v;
        maths_scalar::TransformVector4x3(scalar_v, v, m);
        maths_sse::TransformVector4x3(sse_v, v, m);
        EXPECT_NEAR(scalar_v.x, sse_v.x, 1e-4f) << round;
        EXPECT_NEAR(scalar_v.y, sse_v.y, 1e-4f) << round;
        EXPECT_NEAR(scalar_v.z, sse_v.z, 1e-4f) << round;
    }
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
