// The controller sections' Name= and Instance=/Product= values: a parsed name is terminated and
// holds no NUL; writing a name or a GUID and parsing it gives the same value back.
#include "harness.h"
#include "settings/companion_text.h"

#include <cwchar>

namespace {
constexpr const char* HarnessName = "controller_lines";

wchar_t written[CompanionTextLength];

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The name written as the file writes it, and parsed back.
void RequireNameComesBack(const wchar_t* name) {
    TextWriter out(written);
    out.Name(name);
    REQUIRE(!out.Full(), "a name fits the text");
    wchar_t back[MAX_PATH];
    REQUIRE(ParseName(written, out.Length(), back), "a written name parses");
    REQUIRE(wcscmp(back, name) == 0, "a written name comes back");
    REQUIRE(wcschr(written, L'=') == nullptr && wcschr(written, L'[') == nullptr &&
                (out.Length() == 0 || (written[0] != L' ' && written[out.Length() - 1] != L' ')),
            "a written name holds nothing that upsets the file");
}

void RequireGuidComesBack(const GUID& g) {
    TextWriter out(written);
    out.Guid(g);
    GUID back{};
    REQUIRE(ParseGuid(written, out.Length(), back), "a written GUID parses");
    REQUIRE(SameGuid(back, g), "a written GUID comes back");
}
} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wchar_t units[2 * MAX_PATH];
    const size_t length = UnitsOf(data, size, units, sizeof units / sizeof *units);
    wchar_t name[MAX_PATH];
    wmemcpy(name, L"before", 7);
    if (ParseName(units, length, name)) {
        REQUIRE(wmemchr(name, L'\0', MAX_PATH) != nullptr, "a parsed name is terminated");
        RequireNameComesBack(name);
    } else {
        REQUIRE(wcscmp(name, L"before") == 0, "a refused name leaves the value");
    }
    // The input as a controller's own name, as DirectInput gives it.
    if (length < MAX_PATH && wmemchr(units, L'\0', length) == nullptr) {
        RequireNameComesBack(units);
    }
    GUID g{};
    const GUID before = g;
    if (ParseGuid(units, length, g)) {
        RequireGuidComesBack(g);
    } else {
        REQUIRE(SameGuid(g, before), "a refused GUID leaves the value");
    }
    if (size >= sizeof(GUID)) {
        std::memcpy(&g, data, sizeof g);
        RequireGuidComesBack(g);
    }
    return 0;
}
