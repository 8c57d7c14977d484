#include "settings/store_file.h"

#include "platform/file_services.h"
#include "settings/companion_text.h"

#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

// True when the file holds exactly these bytes and nothing more.
bool FileHolds(const wchar_t* name, const void* bytes, DWORD size) {
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    static uint8_t found[2 * CompanionTextLength];
    uint8_t more = 0;
    const bool same = size <= sizeof found && ReadExactly(file, found, size) &&
                      std::memcmp(found, bytes, size) == 0 &&
                      !ReadExactly(file, &more, sizeof more);
    CloseHandle(file);
    return same;
}

} // namespace

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

void DescribeFailure(const wchar_t* name, DWORD error, wchar_t* text, DWORD size) {
    wchar_t path[MAX_PATH];
    FullPathOf(name, path);
    wchar_t reason[256];
    DescribeError(error, reason, std::size(reason));
    swprintf(text, size, L"Quelna could not save its settings to\n%ls\n\n%ls", path, reason);
}

bool StoreFile(const wchar_t* name, const void* bytes, DWORD size, bool keepStored, DWORD& error,
               const wchar_t* aside) {
    const DWORD attributes = GetFileAttributesW(name);
    if (keepStored && attributes != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (FileHolds(name, bytes, size)) {
        return true;
    }
    // A read-only file is one the user froze. Windows refuses to move a file onto it, but not
    // every system does (Wine run by root replaces it), so it is refused here.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = ERROR_FILE_READ_ONLY;
        return false;
    }
    const DWORD failure = WriteBesideThenMove(name, bytes, size, aside);
    if (failure != ERROR_SUCCESS) {
        error = failure;
    }
    return failure == ERROR_SUCCESS;
}
