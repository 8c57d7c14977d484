// The [Simulator] section's values: a refused value leaves the settings as they were; a taken
// one formats to a text that parses to the same settings, and formats the same again.
#include "harness.h"
#include "sim/sim_settings.h"

#include <cwchar>

namespace {
constexpr const char* HarnessName = "sim_values";

// The settings as the file writes them, every key.
struct SettingsText {
    wchar_t keys[static_cast<size_t>(SimKey::Count)][SimKeyTextLength];
};

// Takes a snapshot of the settings through their formatted texts, so two settings count as the
// same when the file would show the same for every key. The terminator is checked here, before
// Same or wcslen reads the texts without a bound.
SettingsText TextOf(const SimSettings& settings) {
    SettingsText text{};
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        FormatSimKey(static_cast<SimKey>(k), settings, text.keys[k]);
        REQUIRE(wmemchr(text.keys[k], L'\0', SimKeyTextLength) != nullptr,
                "a formatted value is terminated");
    }
    return text;
}

bool Same(const SettingsText& a, const SettingsText& b) {
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        if (wcscmp(a.keys[k], b.keys[k]) != 0) {
            return false;
        }
    }
    return true;
}
} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the key, and the remainder keeps it below Count; the bytes after it are
    // the value. An input of 6 bytes leaves 5, which make 2 units, and the odd last byte is
    // dropped.
    const SimKey key = static_cast<SimKey>(data[0] % static_cast<size_t>(SimKey::Count));
    // Twice the room of a formatted value, so that values too long to be one reach the parser too.
    wchar_t value[2 * SimKeyTextLength];
    const size_t length = UnitsOf(data + 1, size - 1, value, sizeof value / sizeof *value);
    SimSettings settings;
    const SettingsText before = TextOf(settings);
    if (!ParseSimKey(key, value, length, settings)) {
        REQUIRE(Same(TextOf(settings), before), "a refused value leaves the settings");
        wchar_t instead[SimKeyTextLength];
        // A fresh object, so the read by name starts from the defaults. The text it reports is
        // compared with `before`, which was taken from untouched settings and so holds the default
        // of each key.
        SimSettings read;
        const wchar_t* name = SimKeyName(key);
        REQUIRE(ReadSimKey(name, wcslen(name), value, length, read, instead) == SimKeyRead::Bad,
                "a refused value reads as bad");
        REQUIRE(wcscmp(instead, before.keys[static_cast<size_t>(key)]) == 0,
                "a bad value names the default it takes");
        return 0;
    }
    // All three are checked whichever key was parsed, so a value stored in the wrong percent is
    // also held to the range.
    for (const int32_t percent :
         {settings.shudderPercent, settings.vrsPercent, settings.overspeedPercent}) {
        REQUIRE(percent >= 0 && percent <= 100, "a percent stays within 0 to 100");
    }
    const SettingsText taken = TextOf(settings);
    const wchar_t* formatted = taken.keys[static_cast<size_t>(key)];
    // Starts from the defaults and receives one key only, which is why just that key's text is
    // compared afterwards.
    SimSettings again;
    REQUIRE(ParseSimKey(key, formatted, wcslen(formatted), again), "a formatted value parses");
    REQUIRE(wcscmp(TextOf(again).keys[static_cast<size_t>(key)], formatted) == 0,
            "format then parse gives the same value");
    return 0;
}
