// A test fixture that keeps the global processor test result as it was, whatever a test does
// to it.
#pragma once

#include <gtest/gtest.h>

#include "base/cpu_features.h"

class cpu_features_test_c : public testing::Test
{
protected:
    void SetUp() override
    {
        saved_tested = cpu_sse_tested;
        saved_usable = cpu_sse_usable;
    }
    void TearDown() override
    {
        cpu_sse_tested = saved_tested;
        cpu_sse_usable = saved_usable;
    }

private:
    bool saved_tested = false;
    bool saved_usable = false;
};
