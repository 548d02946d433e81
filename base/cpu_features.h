// Processor feature test: decides once per program whether the packed single-precision bodies of
// the maths library may run.
#pragma once

#include <cstdint>

// Feature bit of CPUID leaf 1 (EDX) that announces SSE.
constexpr std::uint32_t CPU_FEATURE_SSE = 0x2000000;

// Result of the SSE test. Both start false; IsSseAvailable sets them on its first call. Tests may
// set them beforehand to make the maths dispatch take the scalar bodies.
extern bool cpu_sse_tested;
extern bool cpu_sse_usable;

// True when the processor reports any bit of _mask among the feature bits of CPUID leaf 1 (EDX);
// false without CPUID leaf 1.
bool HasCpuFeature(std::uint32_t _mask);

// True when the processor tells that the operating system saves and restores SSE state: it has
// SSE and FXSAVE (CPUID leaf 1 EDX) and, where the system has turned XSAVE on (leaf 1 ECX), XCR0
// holds the SSE state bit. One SSE instruction then runs.
bool TestSimdSupport();

// Whether SSE is usable; the test runs on the first call only.
bool IsSseAvailable();
