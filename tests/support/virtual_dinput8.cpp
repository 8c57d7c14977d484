// The virtual joystick: a dinput8.dll made of the DirectInput test double, whose world lies in
// a named file mapping that a test maps too. A program loads it in place of the system's when it
// lies beside the program and Wine is told so (WINEDLLOVERRIDES=dinput8=n,b); the program needs
// nothing of its own for it, it only calls DirectInput8Create.
#include "fake_dinput_shared.h"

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
    return fakedi::AttachSharedWorld(length > 0 && length < MAX_PATH ? name
                                                                     : fakedi::SharedWorldName);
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
