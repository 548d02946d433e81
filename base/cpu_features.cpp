#include "base/cpu_features.h"

#include <cpuid.h>
#include <xmmintrin.h>

bool cpu_sse_tested = false;
bool cpu_sse_usable = false;

bool HasCpuFeature(std::uint32_t _mask)
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    // __get_cpuid checks the highest supported leaf (and, on 32-bit builds, that CPUID exists at
    // all) before it asks for leaf 1.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
    {
        return false;
    }
    return (edx & _mask) != 0;
}

bool TestSimdSupport()
{
    // Linux enables SSE state saving on every x86-64 processor, so an SSE instruction cannot
    // fault here; running one keeps the check honest should that ever change.
    volatile __m128 cleared = _mm_setzero_ps();
    (void)cleared;
    return true;
}

bool IsSseAvailable()
{
    if (!cpu_sse_tested)
    {
        cpu_sse_usable = HasCpuFeature(CPU_FEATURE_SSE) && TestSimdSupport();
        cpu_sse_tested = true;
    }
    return cpu_sse_usable;
}
