// The report descriptors of the virtual devices. The stick: X, Y, a hat, 32 buttons and a
// force-feedback (PID) collection whose condition, periodic and envelope values span
// DirectInput's own ranges in logical and physical units alike, so that a report carries
// DirectInput's own numbers; times are in milliseconds; the device gain is logical 0 to 100 for
// DirectInput's 0 to 10000. The throttle: one axis and 32 buttons, no force feedback.
#pragma once

#include "hid_stick_protocol.h"

#define HID_U16(v) (unsigned char)((v)&0xff), (unsigned char)(((v) >> 8) & 0xff)
#define HID_U32(v) HID_U16(v), HID_U16((v) >> 16)
#define USAGE_PAGE(p) 0x05, (p)
#define USAGE(u) 0x09, (u)
#define USAGE_ON(page, u) 0x0b, HID_U16(u), HID_U16(page)
#define USAGE_MINIMUM(u) 0x19, (u)
#define USAGE_MAXIMUM(u) 0x29, (u)
#define COLLECTION(kind) 0xa1, (kind)
#define END_COLLECTION 0xc0
#define LOGICAL_MINIMUM(v) 0x15, (unsigned char)(v)
#define LOGICAL_MAXIMUM(v) 0x25, (unsigned char)(v)
#define LOGICAL_MINIMUM_16(v) 0x16, HID_U16(v)
#define LOGICAL_MAXIMUM_16(v) 0x26, HID_U16(v)
#define LOGICAL_MAXIMUM_32(v) 0x27, HID_U32(v)
#define PHYSICAL_MINIMUM(v) 0x35, (unsigned char)(v)
#define PHYSICAL_MAXIMUM(v) 0x45, (unsigned char)(v)
#define PHYSICAL_MINIMUM_16(v) 0x36, HID_U16(v)
#define PHYSICAL_MAXIMUM_16(v) 0x46, HID_U16(v)
#define PHYSICAL_MAXIMUM_32(v) 0x47, HID_U32(v)
#define UNIT_EXPONENT(v) 0x55, (v)
#define UNIT(v) 0x65, (v)
#define UNIT_16(v) 0x66, HID_U16(v)
#define REPORT_SIZE(n) 0x75, (n)
#define REPORT_COUNT(n) 0x95, (n)
#define REPORT_ID(n) 0x85, (n)
#define INPUT(flags) 0x81, (flags)
#define OUTPUT(flags) 0x91, (flags)
#define FEATURE(flags) 0xb1, (flags)

#define APPLICATION 0x01
#define LOGICAL 0x02
#define ARRAY 0x00
#define VARIABLE 0x02
#define CONSTANT 0x03
#define VARIABLE_NULL 0x42

#define PAGE_DESKTOP 0x01
#define PAGE_BUTTON 0x09
#define PAGE_ORDINAL 0x0a
#define PAGE_PID 0x0f

#define HID_BUTTONS_32                                                                             \
    USAGE_PAGE(PAGE_BUTTON), USAGE_MINIMUM(1), USAGE_MAXIMUM(32), LOGICAL_MINIMUM(0),              \
        LOGICAL_MAXIMUM(1), REPORT_SIZE(1), REPORT_COUNT(32), INPUT(VARIABLE)

// Effect types, in the order of the set-effect and create-effect arrays, which number them from
// 1 as the whole stick lists them (the reports' decoder names them so): a variant leaves out
// those at the end, so that the others keep their numbers. Wine takes the usages in any order.
#define PID_SPRING USAGE(0x40)
#define PID_DAMPER USAGE(0x41)
#define PID_INERTIA USAGE(0x42)
#define PID_FRICTION USAGE(0x43)
#define PID_SINE USAGE(0x31)
#define AXES_ENABLE_XY                                                                             \
    USAGE_ON(PAGE_DESKTOP, 0x30), USAGE_ON(PAGE_DESKTOP, 0x31), LOGICAL_MINIMUM(0),                \
        LOGICAL_MAXIMUM(1), REPORT_SIZE(1), REPORT_COUNT(2), OUTPUT(VARIABLE)
// X only; the bit Y had stays, constant, so that the report keeps its layout.
#define AXES_ENABLE_X                                                                              \
    USAGE_ON(PAGE_DESKTOP, 0x30), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(1), REPORT_SIZE(1),          \
        REPORT_COUNT(1), OUTPUT(VARIABLE), OUTPUT(CONSTANT)

// The whole stick: spring, damper, inertia, friction and sine on X and Y.
static const unsigned char hid_stick_descriptor[] = {
#define STICK_EFFECT_TYPES PID_SPRING, PID_DAMPER, PID_INERTIA, PID_FRICTION, PID_SINE
#define STICK_EFFECT_TYPE_COUNT 5
#define STICK_AXES_ENABLE AXES_ENABLE_XY
#include "hid_stick_descriptor_body.h"
#undef STICK_EFFECT_TYPES
#undef STICK_EFFECT_TYPE_COUNT
#undef STICK_AXES_ENABLE
};

// A stick without the friction effect.
static const unsigned char hid_stick_without_friction_descriptor[] = {
#define STICK_EFFECT_TYPES PID_SPRING, PID_DAMPER, PID_INERTIA
#define STICK_EFFECT_TYPE_COUNT 3
#define STICK_AXES_ENABLE AXES_ENABLE_XY
#include "hid_stick_descriptor_body.h"
#undef STICK_EFFECT_TYPES
#undef STICK_EFFECT_TYPE_COUNT
#undef STICK_AXES_ENABLE
};

// A stick whose effects act on X alone: one actuator.
static const unsigned char hid_stick_one_actuator_descriptor[] = {
#define STICK_EFFECT_TYPES PID_SPRING, PID_DAMPER, PID_INERTIA, PID_FRICTION
#define STICK_EFFECT_TYPE_COUNT 4
#define STICK_AXES_ENABLE AXES_ENABLE_X
#include "hid_stick_descriptor_body.h"
#undef STICK_EFFECT_TYPES
#undef STICK_EFFECT_TYPE_COUNT
#undef STICK_AXES_ENABLE
};

// clang-format off
static const unsigned char hid_throttle_descriptor[] = {
    USAGE_PAGE(PAGE_DESKTOP), USAGE(0x04), COLLECTION(APPLICATION), // joystick
    REPORT_ID(HidInputState),
    USAGE(0x32), // Z
    LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_32(65535), REPORT_SIZE(16), REPORT_COUNT(1),
    INPUT(VARIABLE),
    HID_BUTTONS_32,
    END_COLLECTION,
};
// clang-format on
