/*
 * Replaces a file by filling a pending one in the same folder and renaming it over the target, and
 * puts system errors into words. WriteBesideThenMove gets its handle and the pending name from
 * OpenPendingFile, which needs FolderOf only for its fallback name. Failures travel in the
 * thread's last-error value, so LastErrorOr has to run before another system call replaces it.
 */
#include "platform/file_services.h"

#include <cwchar>
#include <cwctype>

namespace {

constexpr const wchar_t* PendingSuffix = L".new";

// Opens the file that the bytes are written to before they replace the old ones; false when it
// cannot be opened, with the system's error left for LastErrorOr.
HANDLE OpenPendingFile(const wchar_t* target, wchar_t (&name)[MAX_PATH]) {
    if (swprintf(name, MAX_PATH, L"%ls%ls", target, PendingSuffix) < 0) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD attributes = GetFileAttributesW(name);
    // CREATE_ALWAYS is refused on a read-only file, so a leftover is made writable first.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL);
    }
    HANDLE file =
        CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // When nothing held the name, the failure lies elsewhere, such as in the folder, and its error
    // goes back as it is.
    if (file != INVALID_HANDLE_VALUE || attributes == INVALID_FILE_ATTRIBUTES) {
        return file;
    }
    wchar_t folder[MAX_PATH];
    FolderOf(target, folder);
    // With 0 as its number this call also creates the file, hence TRUNCATE_EXISTING below and the
    // delete when opening fails.
    if (GetTempFileNameW(folder, L"opt", 0, name) == 0) {
        return INVALID_HANDLE_VALUE;
    }
    file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // DeleteFileW can change the last error, so the reason for the failed open is saved around
        // it.
        const DWORD error = GetLastError();
        DeleteFileW(name);
        SetLastError(error);
    }
    return file;
}

} // namespace

void FullPathOf(const wchar_t* file, wchar_t (&path)[MAX_PATH]) {
    if (GetFullPathNameW(file, MAX_PATH, path, nullptr) == 0) {
        wcsncpy(path, file, MAX_PATH - 1);
        path[MAX_PATH - 1] = L'\0';
    }
}

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    // Keeps a failure from being returned as ERROR_SUCCESS.
    return error != ERROR_SUCCESS ? error : fallback;
}

void DescribeError(DWORD error, wchar_t* text, DWORD size) {
    if (error == ERROR_FILE_READ_ONLY) {
        swprintf(text, size, L"The file is read-only.");
    } else if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              error, 0, text, size, nullptr) == 0) {
        swprintf(text, size, L"System error %lu.", error);
    }
    // The system's texts end with a line break.
    for (size_t end = wcslen(text); end > 0 && iswspace(text[end - 1]); --end) {
        text[end - 1] = L'\0';
    }
}

void FolderOf(const wchar_t* file, wchar_t (&folder)[MAX_PATH]) {
    wcscpy(folder, file);
    wchar_t* name = wcsrchr(folder, L'\\');
    if (name == nullptr) {
        wcscpy(folder, L".");
    } else {
        name[1] = L'\0';
    }
}

DWORD WriteBesideThenMove(const wchar_t* path, const void* bytes, DWORD size,
                          const wchar_t* aside) {
    wchar_t pending[MAX_PATH];
    HANDLE file = OpenPendingFile(path, pending);
    if (file == INVALID_HANDLE_VALUE) {
        return LastErrorOr(ERROR_CANNOT_MAKE);
    }
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    // A short write counts as a failure, and the flush puts the bytes on disk before the rename
    // can expose them.
    if (!WriteFile(file, bytes, size, &written, nullptr) || written != size ||
        !FlushFileBuffers(file)) {
        error = LastErrorOr(ERROR_WRITE_FAULT);
    }
    // The handle shares nothing, so it must be closed before the move; an earlier error outranks
    // one from closing.
    if (!CloseHandle(file) && error == ERROR_SUCCESS) {
        error = LastErrorOr(ERROR_WRITE_FAULT);
    }
    constexpr DWORD Replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    // Without `aside` only the second move runs; with it, a failed first move leaves the target
    // untouched.
    if (error == ERROR_SUCCESS && ((aside != nullptr && !MoveFileExW(path, aside, Replace)) ||
                                   !MoveFileExW(pending, path, Replace))) {
        error = LastErrorOr(ERROR_WRITE_FAULT);
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(pending);
    }
    return error;
}
