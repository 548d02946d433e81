// The seeds of the device-pair fuzz target, written as calls: each stands for rows of the table of
// calls both devices refuse alike (platform/tests/d3d9_device_checks_test.cpp), and between them
// they make every kind of call once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/device_calls/device_calls.h"

struct device_pair_seed_c
{
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<device_pair_seed_c> DevicePairSeeds();
