// The [Simulator] section's keys, read into the settings one by one: a bad value costs only
// its key, which keeps its default.
#pragma once

#include "sim/coupling.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

constexpr const wchar_t* SimulatorSection = L"Simulator";

// The section's keys, in the order the file holds them.
enum class SimKey : uint8_t {
    Source,
    XPlane,
    SpeedCurve,
    Shudder,
    GroundBelow,
    VrsDescent,
    VrsFull,
    Vrs,
    Vne,
    Overspeed,
    Touchdown,
    TouchdownFull,
    DcsPort,
    SimConnectDll,
    FlightGearPort,
    Count
};
// A set of keys, one bit each.
using SimKeySet = uint32_t;
static_assert(static_cast<size_t>(SimKey::Count) <= 32);
constexpr SimKeySet KeyBit(SimKey key) {
    return SimKeySet{1} << static_cast<unsigned>(key);
}

// Whose a key is. The desk's (the source and the simulators' addresses) stay the same whatever
// aircraft is flown; the aircraft's come with its settings file.
enum class KeyHome : uint8_t { Desk, Aircraft };
struct SimKeyInfo {
    const wchar_t* name;
    KeyHome home;
};
constexpr SimKeyInfo SimKeys[] = {
    {L"Source", KeyHome::Desk},          {L"XPlane", KeyHome::Desk},
    {L"SpeedCurve", KeyHome::Aircraft},  {L"Shudder", KeyHome::Aircraft},
    {L"GroundBelow", KeyHome::Aircraft}, {L"VrsDescent", KeyHome::Aircraft},
    {L"VrsFull", KeyHome::Aircraft},     {L"Vrs", KeyHome::Aircraft},
    {L"Vne", KeyHome::Aircraft},         {L"Overspeed", KeyHome::Aircraft},
    {L"Touchdown", KeyHome::Aircraft},   {L"TouchdownFull", KeyHome::Aircraft},
    {L"DcsPort", KeyHome::Desk},         {L"SimConnectDll", KeyHome::Desk},
    {L"FlightGearPort", KeyHome::Desk}};
static_assert(std::size(SimKeys) == static_cast<size_t>(SimKey::Count));

constexpr const wchar_t* SimKeyName(SimKey key) {
    return SimKeys[static_cast<size_t>(key)].name;
}
constexpr bool IsDeskKey(SimKey key) {
    return SimKeys[static_cast<size_t>(key)].home == KeyHome::Desk;
}

enum class SimKeyRead : uint8_t { Unknown, Taken, Bad };

// Room for any key's value as the file writes it, its terminator included.
constexpr size_t SimKeyTextLength = DllPathLength;
static_assert(SimKeyTextLength >= CurveTextLength);

// The key of that name; false when it is none of the section's.
bool FindSimKey(const wchar_t* key, size_t keyLength, SimKey& found);
// Takes the key's value by its rule; false, with the settings untouched, when it breaks it.
bool ParseSimKey(SimKey key, const wchar_t* text, size_t length, SimSettings& settings);
// The key's value as the file writes it.
void FormatSimKey(SimKey key, const SimSettings& settings, wchar_t (&text)[SimKeyTextLength]);
// Takes one key of the section into the settings. Bad: the value broke its rule, the key takes
// its default, and `instead` says which.
SimKeyRead ReadSimKey(const wchar_t* key, size_t keyLength, const wchar_t* value,
                      size_t valueLength, SimSettings& settings,
                      wchar_t (&instead)[SimKeyTextLength]);
// Every aircraft's key at its default, the desk's kept.
void TakeAircraftDefaults(SimSettings& settings);
// VrsDescent must stay below VrsFull, which no key alone can check: after the section is read,
// both take their defaults when it does not. False then.
bool KeepVrsOrder(SimSettings& settings);
