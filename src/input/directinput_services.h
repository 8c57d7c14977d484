// The DirectInput 8 interfaces the program uses, and the result codes it tells apart.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>

// Codes that Acquire can report and that polling treats differently.
constexpr HRESULT kInputLost = static_cast<HRESULT>(0x8007001E);
constexpr HRESULT kInvalidParam = static_cast<HRESULT>(0x80070057);
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80070015);
constexpr HRESULT kOtherAppHasPriority = static_cast<HRESULT>(0x80070005);

// Creates the DirectInput root object for this module.
HRESULT CreateDirectInput(IDirectInput8W** root);
