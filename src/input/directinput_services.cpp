/*
 * Asks for the Unicode DirectInput 8 interface on behalf of the process's executable.
 */
#include "input/directinput_services.h"

HRESULT CreateDirectInput(IDirectInput8W** root) {
    return DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                              reinterpret_cast<void**>(root), nullptr);
}
