// The [Simulator] section's keys, read into the settings one by one: a bad value costs only
// its key, which keeps its default.
#pragma once

#include "sim/coupling.h"

#include <cstddef>

constexpr const wchar_t* SimulatorSection = L"Simulator";

enum class SimKeyRead : uint8_t { Unknown, Taken, Bad };

// Takes one key of the section into the settings. Bad: the value broke its rule, and
// `instead` (room for CurveTextLength units) says what is used in its place.
SimKeyRead ReadSimKey(const wchar_t* key, size_t keyLength, const wchar_t* value,
                      size_t valueLength, SimSettings& settings, wchar_t* instead);
