// The [Simulator] section's keys, read into the settings one by one: a bad value costs only
// its key, which keeps its default.
#pragma once

#include "sim/coupling.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

constexpr const wchar_t* SimulatorSection = L"Simulator";

// The section's keys, in the order the file holds them.
enum class SimKey : uint8_t { Source, XPlane, SpeedCurve, Shudder, GroundBelow, DcsPort, Count };
constexpr const wchar_t* SimKeyNames[] = {L"Source",  L"XPlane",      L"SpeedCurve",
                                          L"Shudder", L"GroundBelow", L"DcsPort"};
static_assert(std::size(SimKeyNames) == static_cast<size_t>(SimKey::Count));

enum class SimKeyRead : uint8_t { Unknown, Taken, Bad };

// The key of that name; false when it is none of the section's.
bool FindSimKey(const wchar_t* key, size_t keyLength, SimKey& found);
// The source and the simulators' addresses belong to the pilot's desk, not to one aircraft.
bool IsDeskKey(SimKey key);
// The key's value as the file writes it.
void FormatSimKey(SimKey key, const SimSettings& settings, wchar_t (&text)[CurveTextLength]);
// Takes one key of the section into the settings. Bad: the value broke its rule, the key takes
// its default, and `instead` says which.
SimKeyRead ReadSimKey(const wchar_t* key, size_t keyLength, const wchar_t* value,
                      size_t valueLength, SimSettings& settings,
                      wchar_t (&instead)[CurveTextLength]);
