// The virtual joystick: a dinput8.dll made of the DirectInput test double, whose world lies in
// a named file mapping that a test maps too. A program loads it in place of the system's when it
// lies beside the program and Wine is told so (WINEDLLOVERRIDES=dinput8=n,b); the program needs
// nothing of its own for it, it only calls DirectInput8Create.
#include "fake_dinput.h"
#include "fake_dinput_shared.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

// --- Counting the program's heap calls ------------------------------------------------------
// The DLL lives in the program's process, so it can redirect the program's imports of the heap
// functions to counters that forward to the real ones; the program itself carries nothing for
// it. Only the program's own calls are counted, not those inside the system's DLLs.

void* originals[fakedi::HeapFunctionCount];

template <int I, typename R, typename... Args> R Counted(Args... args) {
    InterlockedIncrement64(&fakedi::world->heapCalls[I]);
    return reinterpret_cast<R (*)(Args...)>(originals[I])(args...);
}

// In the order of fakedi::HeapFunctions.
void* const counters[fakedi::HeapFunctionCount] = {
    reinterpret_cast<void*>(&Counted<0, void*, size_t>),
    reinterpret_cast<void*>(&Counted<1, void*, size_t, size_t>),
    reinterpret_cast<void*>(&Counted<2, void*, void*, size_t>),
    reinterpret_cast<void*>(&Counted<3, void, void*>),
    reinterpret_cast<void*>(&Counted<4, char*, const char*>),
    reinterpret_cast<void*>(&Counted<5, LPVOID, HANDLE, DWORD, SIZE_T>),
    reinterpret_cast<void*>(&Counted<6, LPVOID, HANDLE, DWORD, LPVOID, SIZE_T>),
    reinterpret_cast<void*>(&Counted<7, BOOL, HANDLE, DWORD, LPVOID>),
};

void* socketOriginals[fakedi::SocketFunctionCount];

template <int I, typename R, typename... Args> R CountedSocket(Args... args) {
    InterlockedIncrement64(&fakedi::world->socketCalls[I]);
    return reinterpret_cast<R (*)(Args...)>(socketOriginals[I])(args...);
}

// In the order of fakedi::SocketFunctions; a SOCKET is a UINT_PTR, and the addresses are passed
// on untouched, so Winsock's header is not needed.
void* const socketCounters[fakedi::SocketFunctionCount] = {
    reinterpret_cast<void*>(&CountedSocket<0, UINT_PTR, int, int, int>),
    reinterpret_cast<void*>(&CountedSocket<1, int, UINT_PTR, const void*, int>),
    reinterpret_cast<void*>(&CountedSocket<2, int, UINT_PTR, const void*, int>),
    reinterpret_cast<void*>(&CountedSocket<3, int, UINT_PTR, char*, int, int, void*, int*>),
    reinterpret_cast<void*>(
        &CountedSocket<4, int, UINT_PTR, const char*, int, int, const void*, int>),
    reinterpret_cast<void*>(&CountedSocket<5, int, UINT_PTR, long, unsigned long*>),
    reinterpret_cast<void*>(
        &CountedSocket<6, int, UINT_PTR, DWORD, void*, DWORD, void*, DWORD, DWORD*, void*, void*>),
    reinterpret_cast<void*>(&CountedSocket<7, int, UINT_PTR>),
};

// Points an import slot of the program at another function; the old one, or null.
void* Redirect(void** slot, void* to) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        return nullptr;
    }
    void* from = *slot;
    *slot = to;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return from;
}

// Runs while the DLL attaches: the loader has filled in the program's import address table,
// and the program's own start-up code has not run yet.
void CountHeapCalls() {
    const auto* program = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    fakedi::ForEachImport(program, [](const char*, const char* function, void** slot) {
        for (int i = 0; i < fakedi::HeapFunctionCount; ++i) {
            if (std::strcmp(function, fakedi::HeapFunctions[i]) == 0) {
                void* original = Redirect(slot, counters[i]);
                if (original != nullptr) {
                    originals[i] = original;
                    ++fakedi::world->heapHooks;
                }
            }
        }
        for (int i = 0; i < fakedi::SocketFunctionCount; ++i) {
            if (std::strcmp(function, fakedi::SocketFunctions[i]) == 0) {
                socketOriginals[i] = Redirect(slot, socketCounters[i]);
            }
        }
    });
}

// --- Recording the program's notification-area icon -------------------------------------------
// The shell's own tray cannot be read from another process, so its calls are recorded on their
// way, and passed on to the shell unchanged.

using NotifyIconFunction = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
NotifyIconFunction originalNotifyIcon;

BOOL WINAPI RecordedNotifyIcon(DWORD action, PNOTIFYICONDATAW data) {
    fakedi::IconCall call{};
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    call.time = now.QuadPart;
    call.action = action;
    if (data != nullptr) {
        call.flags = data->uFlags;
        call.id = data->uID;
        call.hwnd = reinterpret_cast<uintptr_t>(data->hWnd);
        call.callbackMessage = data->uCallbackMessage;
        call.icon = reinterpret_cast<uintptr_t>(data->hIcon);
        call.version = data->uVersion;
        call.infoFlags = data->dwInfoFlags;
        wcsncpy(call.tip, data->szTip, std::size(call.tip) - 1);
        wcsncpy(call.infoTitle, data->szInfoTitle, std::size(call.infoTitle) - 1);
        wcsncpy(call.info, data->szInfo, std::size(call.info) - 1);
    }
    call.result = originalNotifyIcon(action, data);
    fakedi::RecordIconCall(call);
    return call.result;
}

void RecordNotifyIconCalls() {
    const auto* program = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    fakedi::ForEachImport(program, [](const char*, const char* function, void** slot) {
        if (std::strcmp(function, "Shell_NotifyIconW") == 0) {
            originalNotifyIcon = reinterpret_cast<NotifyIconFunction>(
                Redirect(slot, reinterpret_cast<void*>(&RecordedNotifyIcon)));
        }
    });
}

// --- The user's Saved Games folder -------------------------------------------------------------
// A test may name a made tree of its own, so that the program's DCS export is looked for there
// and never in the prefix's folder, which other tests share.

using KnownFolderFunction = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
KnownFolderFunction originalKnownFolder;

HRESULT WINAPI MadeKnownFolder(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path) {
    wchar_t made[MAX_PATH] = L"";
    {
        fakedi::core::Guard guard;
        wcsncpy(made, fakedi::world->savedGames, std::size(made) - 1);
    }
    if (!IsEqualGUID(id, FOLDERID_SavedGames) || made[0] == L'\0' || path == nullptr) {
        return originalKnownFolder(id, flags, token, path);
    }
    const size_t bytes = (wcslen(made) + 1) * sizeof(wchar_t);
    *path = static_cast<PWSTR>(CoTaskMemAlloc(bytes));
    if (*path == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*path, made, bytes);
    return S_OK;
}

void GiveMadeSavedGames() {
    const auto* program = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    fakedi::ForEachImport(program, [](const char*, const char* function, void** slot) {
        if (std::strcmp(function, "SHGetKnownFolderPath") == 0) {
            originalKnownFolder = reinterpret_cast<KnownFolderFunction>(
                Redirect(slot, reinterpret_cast<void*>(&MadeKnownFolder)));
        }
    });
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        // The world stays mapped until the process is gone: other modules' detach code may
        // still release objects.
        return TRUE;
    }
    DisableThreadLibraryCalls(instance);
    wchar_t name[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(fakedi::SharedWorldVariable, name, MAX_PATH);
    // Without a world the double cannot answer a single call, so the load fails instead.
    if (!fakedi::AttachSharedWorld(length > 0 && length < MAX_PATH ? name
                                                                   : fakedi::SharedWorldName)) {
        return FALSE;
    }
    if (fakedi::world->countHeapCalls) {
        CountHeapCalls();
    }
    RecordNotifyIconCalls();
    GiveMadeSavedGames();
    return TRUE;
}

// The COM entry points of a DirectInput DLL. The double has no class factory and nothing to
// register, and its objects live in static storage, so it never unloads.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return S_FALSE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    return S_OK;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    return S_OK;
}
