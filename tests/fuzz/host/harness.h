// What every harness shares: a property that fails stops the run with its name, so that the
// fuzzer keeps the input and the replay names what broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] inline void FailProperty(const char* harness, const char* property) {
    std::fprintf(stderr, "%s: property broken: %s\n", harness, property);
    std::abort();
}

#define REQUIRE(condition, property)                                                               \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            FailProperty(HarnessName, property);                                                   \
        }                                                                                          \
    } while (false)

// Every unit of the terminated text within `room` is printable ASCII or beyond, none a control.
inline bool PrintableAndTerminated(const wchar_t* text, size_t room) {
    for (size_t i = 0; i < room; ++i) {
        if (text[i] == L'\0') {
            return true;
        }
        if (text[i] < L' ' || text[i] == 0x7F) {
            return false;
        }
    }
    return false;
}

// The input's bytes as UTF-16 units, a terminator after them, cut to fit `room`.
inline size_t UnitsOf(const uint8_t* data, size_t size, wchar_t* text, size_t room) {
    const size_t units = size / 2 < room - 1 ? size / 2 : room - 1;
    std::memcpy(text, data, units * 2);
    text[units] = L'\0';
    return units;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
