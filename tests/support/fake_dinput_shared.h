// The world of the DirectInput test double in a named file mapping, so that two processes see
// one and the same state: the virtual joystick (the dinput8.dll built from the double, loaded
// by the program) and the test that drives it. Also what the virtual joystick needs to count
// the program's heap calls there.
#pragma once

#include "fake_dinput_world.h"

namespace fakedi {

// The mapping the virtual joystick uses when the variable below is not set.
constexpr const wchar_t* SharedWorldName = L"Local\\QuelnaVirtualJoystick";
// Names another mapping, so that tests running at the same time keep apart.
constexpr const wchar_t* SharedWorldVariable = L"QUELNA_VIRTUAL_JOYSTICK";

// Maps the world of that name and points `world` at it. A mapping that does not exist yet is
// made, with an empty world. False, with `world` unchanged, when it cannot be mapped or holds
// another layout (a double of another build).
bool AttachSharedWorld(const wchar_t* name);
// Unmaps the world attached last; `world` becomes null.
void DetachSharedWorld();

// The heap functions that the virtual joystick counts for the program's own code, whichever
// DLL they come from: the C runtime's and the Win32 heap's allocating and freeing calls.
constexpr const char* HeapFunctions[HeapFunctionCount] = {
    "malloc", "calloc", "realloc", "free", "_strdup", "HeapAlloc", "HeapReAlloc", "HeapFree"};
// The Winsock functions that the virtual joystick counts beside them: under Wine each is a round
// trip to the wineserver.
constexpr const char* SocketFunctions[SocketFunctionCount] = {
    "socket", "bind", "connect", "recvfrom", "sendto", "ioctlsocket", "WSAIoctl", "closesocket"};

// Calls visit(dll, function, slot) for each function that the image, mapped as an image,
// imports by name; slot is the function's entry in its import address table.
template <typename Visit> void ForEachImport(const BYTE* image, Visit visit) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return;
    }
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
         d->Name != 0; ++d) {
        const auto* dll = reinterpret_cast<const char*>(image + d->Name);
        // The lookup table keeps the names once the loader has filled in the address table.
        const DWORD lookup = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(image + lookup);
        auto** slot = reinterpret_cast<void**>(const_cast<BYTE*>(image) + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slot) {
            if (!IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + names->u1.AddressOfData);
                visit(dll, reinterpret_cast<const char*>(byName->Name), slot);
            }
        }
    }
}

} // namespace fakedi
