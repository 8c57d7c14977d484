// The few Windows types the pure rules name, for their build on the host. Nothing here calls
// the system: the rules that need it go through platform functions of their own.
#pragma once

#include <stdint.h>

typedef uint32_t DWORD;
typedef unsigned int UINT;

#define MAX_PATH 260

typedef struct _GUID {
    uint32_t Data1; // unsigned long on Windows, which is 32 bits there
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
