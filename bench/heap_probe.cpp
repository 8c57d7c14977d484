// Checks the virtual joystick's heap counting: loads it, as the program does, by importing
// DirectInput8Create, then makes N rounds of known heap calls through its own imports.
//   heap_probe N
// One round: malloc 2 (one from operator new), calloc 1, realloc 1, free 4 (one from operator
// delete), _strdup 1, HeapAlloc 1, HeapReAlloc 1, HeapFree 1.
#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    IDirectInput8W* input = nullptr;
    if (SUCCEEDED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                     IID_IDirectInput8W, reinterpret_cast<void**>(&input),
                                     nullptr)) &&
        input != nullptr) {
        input->Release();
    }
    const int rounds = argc > 1 ? atoi(argv[1]) : 0;
    HANDLE heap = GetProcessHeap();
    for (int i = 0; i < rounds; ++i) {
        // Volatile, so that the compiler keeps every call.
        void* volatile block = malloc(16);
        void* volatile zeroed = calloc(2, 8);
        block = realloc(block, 64);
        char* volatile copy = _strdup("probe");
        free(block);
        free(zeroed);
        free(copy);
        int* volatile object = new int(i);
        delete object;
        void* volatile heapBlock = HeapAlloc(heap, 0, 16);
        heapBlock = HeapReAlloc(heap, 0, heapBlock, 64);
        HeapFree(heap, 0, heapBlock);
    }
    return 0;
}
