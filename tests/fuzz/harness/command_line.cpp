// The command line's rules on a name: a name taken is not empty and holds no quote, control
// character or any of < > | ? *; a full path taken fits the room its companion files need and
// does not name a folder.
#include "harness.h"
#include "settings/file_name_rules.h"

#include <cwchar>

namespace {
constexpr const char* HarnessName = "command_line";

bool HoldsRefusedCharacter(const wchar_t* name) {
    for (; *name != L'\0'; ++name) {
        if (*name < L' ' || wcschr(L"\"<>|?*", *name) != nullptr) {
            return true;
        }
    }
    return false;
}
} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wchar_t name[2 * MAX_PATH];
    UnitsOf(data, size, name, sizeof name / sizeof *name);
    const FileRefusal text = JudgeNameText(name);
    REQUIRE((text == FileRefusal::NoName) == (name[0] == L'\0'), "only an empty name has none");
    REQUIRE((text == FileRefusal::None) == (name[0] != L'\0' && !HoldsRefusedCharacter(name)),
            "a name is taken exactly when its characters may name a file");
    const size_t pathLength = wcslen(name);
    const FileRefusal form = JudgeFullPath(name, pathLength);
    if (form == FileRefusal::None) {
        REQUIRE(pathLength > 0 && pathLength <= LongestSettingsPath,
                "a full path taken leaves room for its companion files");
        REQUIRE(name[pathLength - 1] != L'\\', "a full path taken names no folder");
    }
    return 0;
}
