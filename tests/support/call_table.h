// Compares the double's call log with a table of expected calls and names the first item that
// differs.
#pragma once

#include "fake_dinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ExpectedCall {
    std::string object; // as fakedi::Describe names it: "root", "device 1", "effect 0 (damper)"
    fakedi::Method method;
    // When not negative: the call's main argument. Pause: its length; Start: the iterations;
    // DirectInput8Create: the version; GetDeviceState: the size; otherwise the flags.
    int64_t argument = -1;
};

// The log from `first` on, leaving out AddRef and Release unless asked for.
std::vector<fakedi::Call> LoggedCalls(size_t first = 0, bool withReferenceCounting = false);

testing::AssertionResult CallsAre(const std::vector<fakedi::Call>& calls,
                                  const std::vector<ExpectedCall>& expected);
