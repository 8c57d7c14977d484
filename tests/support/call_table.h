// Compares the double's call log with a table of expected calls and names the first item that
// differs. A row gives the method, the object called, and where they matter the call's main
// argument and what a create call made:
//
//   EXPECT_TRUE(CallsAre(LoggedCalls(), {
//       {Method::DirectInput8Create, NoObject, 0x0800},
//       {Method::CreateDevice, Target::Root(), {}, Target::Device(0)},
//       {Method::Start, SpringOn(0), 1},
//   }));
#pragma once

#include "fake_dinput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A UTF-16 text as bytes, for failure messages; the program's texts are ASCII.
inline std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// The object of DirectInput8Create and Pause, which are called on none.
inline constexpr std::nullopt_t NoObject = std::nullopt;

struct ExpectedCall {
    fakedi::Method method;
    std::optional<fakedi::Target> object = NoObject; // the object called
    // When given: the call's main argument, as MainArgument gives it.
    std::optional<int64_t> argument = std::nullopt;
    // When given: what a create call hands out.
    std::optional<fakedi::Target> made = std::nullopt;
};

inline fakedi::Target SpringOn(int k) {
    return fakedi::Target::EffectOn(k, GUID_Spring);
}
inline fakedi::Target DamperOn(int k) {
    return fakedi::Target::EffectOn(k, GUID_Damper);
}
inline fakedi::Target FrictionOn(int k) {
    return fakedi::Target::EffectOn(k, GUID_Friction);
}
inline fakedi::Target SineOn(int k) {
    return fakedi::Target::EffectOn(k, GUID_Sine);
}

// One table after the other.
inline std::vector<ExpectedCall> operator+(std::vector<ExpectedCall> first,
                                           const std::vector<ExpectedCall>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The log from `first` on, leaving out AddRef and Release unless asked for.
std::vector<fakedi::Call> LoggedCalls(size_t first = 0, bool withReferenceCounting = false);

// Compares the calls with the table; a failure names the first call that differs and shows the
// double's whole log.
testing::AssertionResult CallsAre(const std::vector<fakedi::Call>& calls,
                                  const std::vector<ExpectedCall>& expected);

// Inline, so that whole_program.cpp can search the log with them where it is built without
// call_table.cpp (the benchmark).

// Pause: its length; Start: the iterations; DirectInput8Create: the version; GetDeviceState:
// the size; otherwise the flags.
inline int64_t MainArgument(const fakedi::Call& call) {
    using fakedi::Method;
    switch (call.method) {
    case Method::Pause:
        return call.milliseconds;
    case Method::Start:
        return call.iterations;
    case Method::DirectInput8Create:
        return call.version;
    case Method::GetDeviceState:
        return call.size;
    default:
        return call.flags;
    }
}

inline bool Matches(const ExpectedCall& expected, const fakedi::Call& call) {
    const bool onObject = expected.object ? fakedi::Names(*expected.object, call.self)
                                          : call.self.kind == fakedi::ObjectKind::None;
    return call.method == expected.method && onObject &&
           (!expected.argument || MainArgument(call) == *expected.argument) &&
           (!expected.made || fakedi::Names(*expected.made, call.created));
}

inline std::string TargetText(const fakedi::Target& target) {
    switch (target.kind) {
    case fakedi::TargetKind::Root:
        return "root";
    case fakedi::TargetKind::Device:
        return "device " + std::to_string(target.device);
    case fakedi::TargetKind::Effect:
        return "effect " + std::to_string(target.effect);
    case fakedi::TargetKind::EffectOn:
        return fakedi::GuidText(target.effectType) + " on device " + std::to_string(target.device);
    }
    return "?";
}

// As fakedi::Describe words a call: "device 1: SetCooperativeLevel(flags 0x9)".
inline std::string Describe(const ExpectedCall& call) {
    using fakedi::Method;
    std::string text = call.object ? TargetText(*call.object) + ": " : "";
    text += fakedi::MethodName(call.method);
    if (call.argument) {
        const char* format = "(flags 0x%llx)";
        switch (call.method) {
        case Method::Pause:
            format = "(%lld ms)";
            break;
        case Method::Start:
            format = "(iterations %lld)";
            break;
        case Method::DirectInput8Create:
            format = "(version 0x%llx)";
            break;
        case Method::GetDeviceState:
            format = "(size %lld)";
            break;
        default:
            break;
        }
        char argument[48];
        std::snprintf(argument, sizeof argument, format, static_cast<long long>(*call.argument));
        text += argument;
    }
    if (call.made) {
        text += ", made " + TargetText(*call.made);
    }
    return text;
}
