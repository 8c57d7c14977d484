#include "settings/store_file.h"

#include "settings/companion_text.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>

namespace {

// The new file is written beside the old one, under its name with this ending, and then put in
// its place, so that a failed or interrupted write never leaves a damaged settings file behind.
constexpr const wchar_t* PendingSuffix = L".new";

bool WriteExactly(HANDLE file, const void* buffer, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, buffer, size, &written, nullptr) && written == size;
}

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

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

// Opens the file that the new settings are written to before they replace the old ones. A
// leftover of an interrupted save is ours to overwrite, even when it became read-only; a name
// taken by anything else, such as a folder, is left alone and a unique one beside it is used.
HANDLE OpenPendingFile(const wchar_t* target, wchar_t (&name)[MAX_PATH]) {
    swprintf(name, MAX_PATH, L"%ls%ls", target, PendingSuffix);
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL);
    }
    HANDLE file =
        CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || attributes == INVALID_FILE_ATTRIBUTES) {
        return file;
    }
    wchar_t folder[MAX_PATH];
    FolderOf(target, folder);
    if (GetTempFileNameW(folder, L"opt", 0, name) == 0) {
        return INVALID_HANDLE_VALUE;
    }
    file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(name);
        SetLastError(error);
    }
    return file;
}

} // namespace

void FolderOf(const wchar_t* file, wchar_t (&folder)[MAX_PATH]) {
    wcscpy(folder, file);
    wchar_t* name = wcsrchr(folder, L'\\');
    if (name == nullptr) {
        wcscpy(folder, L".");
    } else {
        name[1] = L'\0';
    }
}

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

void DescribeError(DWORD error, wchar_t (&reason)[256]) {
    if (error == ERROR_FILE_READ_ONLY) {
        wcscpy(reason, L"The file is read-only.");
    } else if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              error, 0, reason, std::size(reason), nullptr) == 0) {
        swprintf(reason, std::size(reason), L"System error %lu.", error);
    }
    // The system's texts end with a line break.
    for (size_t end = wcslen(reason); end > 0 && iswspace(reason[end - 1]); --end) {
        reason[end - 1] = L'\0';
    }
}

void DescribeFailure(const wchar_t* name, DWORD error, wchar_t* text, DWORD size) {
    wchar_t path[MAX_PATH];
    if (GetFullPathNameW(name, MAX_PATH, path, nullptr) == 0) {
        wcscpy(path, name);
    }
    wchar_t reason[256];
    DescribeError(error, reason);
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
    wchar_t pending[MAX_PATH];
    HANDLE file = OpenPendingFile(name, pending);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastErrorOr(ERROR_CANNOT_MAKE);
        return false;
    }
    const bool written = WriteExactly(file, bytes, size) && FlushFileBuffers(file);
    if (!written) {
        error = LastErrorOr(ERROR_WRITE_FAULT);
    }
    const bool closed = CloseHandle(file);
    constexpr DWORD Replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (written && closed && (aside == nullptr || MoveFileExW(name, aside, Replace)) &&
        MoveFileExW(pending, name, Replace)) {
        return true;
    }
    if (written) {
        error = LastErrorOr(ERROR_WRITE_FAULT);
    }
    DeleteFileW(pending);
    return false;
}
