// The tests' pause: it records the length in the double's call log instead of waiting.
#include "fake_dinput.h"
#include "program_fixture.h"
#include "platform/windows_services.h"

std::function<void(DWORD milliseconds)> onPause;

void Pause(DWORD milliseconds) {
    fakedi::RecordPause(milliseconds);
    if (onPause) {
        onPause(milliseconds);
    }
}
