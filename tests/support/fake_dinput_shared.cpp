// The world in a named file mapping (see fake_dinput_shared.h). Its spin lock lives in the
// mapping too, so the double's Guard serializes the calls of both processes.
#include "fake_dinput_shared.h"

#include "fake_dinput.h"

namespace fakedi {

World* world = nullptr;

namespace {

HANDLE mapping = nullptr;

} // namespace

bool AttachSharedWorld(const wchar_t* name) {
    constexpr uint64_t size = sizeof(World);
    HANDLE made =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                           static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), name);
    if (made == nullptr) {
        return false;
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // An older mapping that is smaller than this World cannot be mapped whole, and fails here.
    auto* view = static_cast<World*>(MapViewOfFile(made, FILE_MAP_ALL_ACCESS, 0, 0, size));
    if (view == nullptr ||
        (existed && (view->magic != WorldMagic || view->size != sizeof(World)))) {
        if (view != nullptr) {
            UnmapViewOfFile(view);
        }
        CloseHandle(made);
        return false;
    }
    DetachSharedWorld();
    mapping = made;
    world = view;
    if (!existed) {
        // A fresh mapping is all zero, which is an empty world; Reset stamps it.
        Reset();
    }
    return true;
}

void DetachSharedWorld() {
    if (world != nullptr) {
        UnmapViewOfFile(world);
        world = nullptr;
    }
    if (mapping != nullptr) {
        CloseHandle(mapping);
        mapping = nullptr;
    }
}

} // namespace fakedi
