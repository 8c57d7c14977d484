// What the virtual HID sticks and the tests share: where each device reads its input and
// writes its log, the input record, and the report ids of the descriptors. Plain C, for the
// driver.
#pragma once

#include <stdint.h>

// Inside the Wine prefix: C:\quelna-hid\.
#define HID_STICK_FOLDER L"C:\\quelna-hid"
#define HID_STICK_INPUT_FILE L"C:\\quelna-hid\\stick.in"
#define HID_STICK_LOG_FILE L"C:\\quelna-hid\\stick.log"
#define HID_THROTTLE_INPUT_FILE L"C:\\quelna-hid\\throttle.in"
#define HID_THROTTLE_LOG_FILE L"C:\\quelna-hid\\throttle.log"
// One byte, read when the stick is asked for its descriptor: the stick it is from then on. An
// empty or missing file gives the whole stick.
#define HID_STICK_VARIANT_FILE L"C:\\quelna-hid\\stick.variant"

enum { HidStickWhole = 0, HidStickWithoutFriction = 1, HidStickOneActuator = 2 };

// The input the test sets, read by the driver every millisecond or so. Axes are in DirectInput
// units (logical range 0 to 65535, which DirectInput's default range keeps as it is); the hat
// is 0 to 7 clockwise from up in steps of 45 degrees, 8 centred; bit n of buttons is button n.
// The throttle reports `z` as its one axis.
#pragma pack(push, 1)
typedef struct HidStickInput {
    uint16_t x;
    uint16_t y;
    uint16_t z;
    uint8_t hat;
    uint8_t reserved;
    uint32_t buttons;
} HidStickInput;
#pragma pack(pop)

#define HID_HAT_CENTRED 8
#define HID_AXIS_CENTRE 32767

// Report ids. Input: the stick's state. Output and feature: the force-feedback (PID) reports.
enum {
    HidInputState = 1,
    HidInputPidState = 2,
};
enum {
    HidOutputDeviceControl = 1,
    HidOutputDeviceGain = 2,
    HidOutputEffectOperation = 3,
    HidOutputSetEffect = 4,
    HidOutputSetCondition = 5,
    HidOutputBlockFree = 6,
    HidOutputSetPeriodic = 7,
    HidOutputSetEnvelope = 8,
};
enum {
    HidFeatureCreateEffect = 1,
    HidFeatureBlockLoad = 2,
    HidFeaturePool = 3,
};

// The effect blocks the device holds at once.
#define HID_EFFECT_BLOCKS 8

// Log lines, one per event, in order:
//   SEQUENCE MICROSECONDS KIND HEX
// KIND: "input" (a changed input report handed to the HID class driver), "output" (an output
// report written to the device), "set-feature", "get-feature" (the answer given), "start"
// (the device started), "remove" (the device was taken away). HEX: the report, id first.
