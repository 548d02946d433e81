#include "base/cpu_features.h"

#include <cpuid.h>
#include <xmmintrin.h>

bool cpu_sse_tested = false;
bool cpu_sse_usable = false;

namespace
{
// The ECX and EDX feature words of CPUID leaf 1; false without that leaf. __get_cpuid checks the
// highest supported leaf (and, on 32-bit builds, that CPUID exists at all) before it asks.
bool CpuidLeaf1(unsigned& _ecx, unsigned& _edx)
{
    unsigned eax = 0;
    unsigned ebx = 0;
    return __get_cpuid(1, &eax, &ebx, &_ecx, &_edx) != 0;
}
} // namespace

bool HasCpuFeature(std::uint32_t _mask)
{
    unsigned ecx = 0;
    unsigned edx = 0;
    return CpuidLeaf1(ecx, edx) && (edx & _mask) != 0;
}

bool TestSimdSupport()
{
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!CpuidLeaf1(ecx, edx))
    {
        return false;
    }
    // The operating system keeps the SSE registers across task switches with FXSAVE, which the
    // processor must offer; when the system has turned XSAVE on instead, its XCR0 register says
    // whether the SSE state is among what it saves.
    if ((edx & bit_SSE) == 0 || (edx & bit_FXSAVE) == 0)
    {
        return false;
    }
    if ((ecx & bit_OSXSAVE) != 0)
    {
        unsigned xcr0_low = 0;
        unsigned xcr0_high = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        if ((xcr0_low & 2u) == 0)
        {
            return false;
        }
    }
    // With that said, one SSE instruction runs.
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
