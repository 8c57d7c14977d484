/*
 * Refuses a settings file name first by its characters, then by its full path's length and last
 * character.
 */
#include "settings/file_name_rules.h"

#include <cwchar>

FileRefusal JudgeNameText(const wchar_t* name) {
    if (*name == L'\0') {
        return FileRefusal::NoName;
    }
    for (const wchar_t* c = name; *c != L'\0'; ++c) {
        if (*c == L'"') {
            return FileRefusal::Quote;
        }
        // Colons and slashes pass, because the name may be a whole path.
        if (*c < L' ' || wcschr(L"<>|?*", *c) != nullptr) {
            return FileRefusal::BadCharacter;
        }
    }
    return FileRefusal::None;
}

FileRefusal JudgeFullPath(const wchar_t* path, size_t length) {
    // Refusing 0 here also keeps path[length - 1] below from reading before the buffer.
    if (length == 0 || length > LongestSettingsPath) {
        return FileRefusal::TooLong;
    }
    return path[length - 1] == L'\\' ? FileRefusal::Folder : FileRefusal::None;
}
