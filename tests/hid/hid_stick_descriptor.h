// The report descriptors of the two virtual devices. The stick: X, Y, a hat, 32 buttons and a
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

// The effect-type arrays of the set-effect and create-new-effect reports, from the table.
#define PID_EFFECT_TYPE_USAGE(usage, name) USAGE(usage),
#define PID_EFFECT_TYPE_ONE(usage, name) +1
#define PID_EFFECT_TYPES                                                                           \
    HID_EFFECT_TYPES(PID_EFFECT_TYPE_USAGE)                                                        \
    LOGICAL_MINIMUM(1), LOGICAL_MAXIMUM(0 HID_EFFECT_TYPES(PID_EFFECT_TYPE_ONE))

#define HID_BUTTONS_32                                                                             \
    USAGE_PAGE(PAGE_BUTTON), USAGE_MINIMUM(1), USAGE_MAXIMUM(32), LOGICAL_MINIMUM(0),              \
        LOGICAL_MAXIMUM(1), REPORT_SIZE(1), REPORT_COUNT(32), INPUT(VARIABLE)

// The nesting of the collections shows in the indents.
// clang-format off
static const unsigned char hid_stick_descriptor[] = {
    USAGE_PAGE(PAGE_DESKTOP), USAGE(0x04), COLLECTION(APPLICATION), // joystick
    REPORT_ID(HidInputState),
    USAGE(0x30), USAGE(0x31), // X, Y
    LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_32(65535), REPORT_SIZE(16), REPORT_COUNT(2),
    INPUT(VARIABLE),
    USAGE(0x39), // hat switch: eight directions, 8 is centred
    LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(7), PHYSICAL_MINIMUM(0), PHYSICAL_MAXIMUM_16(315),
    UNIT(0x14), REPORT_SIZE(4), REPORT_COUNT(1), INPUT(VARIABLE_NULL),
    UNIT(0), PHYSICAL_MAXIMUM(0),
    REPORT_SIZE(4), REPORT_COUNT(1), INPUT(CONSTANT),
    HID_BUTTONS_32,

    USAGE_PAGE(PAGE_PID),
    USAGE(0x92), COLLECTION(LOGICAL), // PID state
        REPORT_ID(HidInputPidState),
        USAGE(0x9f), USAGE(0xa0), USAGE(0x94), // device paused, actuators enabled, playing
        LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(1), REPORT_SIZE(1), REPORT_COUNT(8), INPUT(VARIABLE),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        INPUT(VARIABLE),
    END_COLLECTION,

    USAGE(0x95), COLLECTION(LOGICAL), // device control
        REPORT_ID(HidOutputDeviceControl),
        USAGE(0x96), COLLECTION(LOGICAL),
            // enable actuators, disable actuators, stop all, reset, pause, continue
            USAGE(0x97), USAGE(0x98), USAGE(0x99), USAGE(0x9a), USAGE(0x9b), USAGE(0x9c),
            LOGICAL_MINIMUM(1), LOGICAL_MAXIMUM(6), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(ARRAY),
        END_COLLECTION,
    END_COLLECTION,

    USAGE(0x7d), COLLECTION(LOGICAL), // device gain
        REPORT_ID(HidOutputDeviceGain),
        USAGE(0x7e), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(100), PHYSICAL_MINIMUM(0),
        PHYSICAL_MAXIMUM_16(10000), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(VARIABLE),
        PHYSICAL_MAXIMUM(0),
    END_COLLECTION,

    USAGE(0x77), COLLECTION(LOGICAL), // effect operation
        REPORT_ID(HidOutputEffectOperation),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
        USAGE(0x78), COLLECTION(LOGICAL),
            USAGE(0x79), USAGE(0x7a), USAGE(0x7b), // start, start solo, stop
            LOGICAL_MINIMUM(1), LOGICAL_MAXIMUM(3), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(ARRAY),
        END_COLLECTION,
        USAGE(0x7c), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(255), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE), // loop count
    END_COLLECTION,

    USAGE(0x21), COLLECTION(LOGICAL), // set effect
        REPORT_ID(HidOutputSetEffect),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
        USAGE(0x25), COLLECTION(LOGICAL),
            PID_EFFECT_TYPES, REPORT_SIZE(8), OUTPUT(ARRAY),
        END_COLLECTION,
        // duration, trigger repeat interval, sample period, start delay: milliseconds
        USAGE(0x50), USAGE(0x54), USAGE(0x51), USAGE(0xa7),
        UNIT_16(0x1003), UNIT_EXPONENT(0xfd), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(0x7fff),
        REPORT_SIZE(16), REPORT_COUNT(4), OUTPUT(VARIABLE),
        UNIT_EXPONENT(0), UNIT(0),
        USAGE(0x53), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(32), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE_NULL), // trigger button
        USAGE(0x55), COLLECTION(LOGICAL), // the axes the effect acts on
            USAGE_ON(PAGE_DESKTOP, 0x30), USAGE_ON(PAGE_DESKTOP, 0x31),
            LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(1), REPORT_SIZE(1), REPORT_COUNT(2),
            OUTPUT(VARIABLE),
        END_COLLECTION,
        USAGE(0x56), REPORT_COUNT(1), OUTPUT(VARIABLE), // direction enable
        REPORT_COUNT(5), OUTPUT(CONSTANT),
        USAGE(0x57), COLLECTION(LOGICAL), // direction, hundredths of a degree
            USAGE_ON(PAGE_ORDINAL, 1), USAGE_ON(PAGE_ORDINAL, 2),
            UNIT(0x14), UNIT_EXPONENT(0xfe), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_32(36000),
            REPORT_SIZE(16), REPORT_COUNT(2), OUTPUT(VARIABLE),
        END_COLLECTION,
        UNIT_EXPONENT(0), UNIT(0),
    END_COLLECTION,

    USAGE(0x5f), COLLECTION(LOGICAL), // set condition, one report per axis
        REPORT_ID(HidOutputSetCondition),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
        USAGE(0x23), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(1), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE), // parameter block offset: two blocks, X and Y
        USAGE(0x60), USAGE(0x61), USAGE(0x62), // centre offset, positive and negative coefficient
        LOGICAL_MINIMUM_16(-10000), LOGICAL_MAXIMUM_16(10000), PHYSICAL_MINIMUM_16(-10000),
        PHYSICAL_MAXIMUM_16(10000), REPORT_SIZE(16), REPORT_COUNT(3), OUTPUT(VARIABLE),
        USAGE(0x63), USAGE(0x64), USAGE(0x65), // positive and negative saturation, dead band
        LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(10000), PHYSICAL_MINIMUM(0),
        PHYSICAL_MAXIMUM_16(10000), REPORT_SIZE(16), REPORT_COUNT(3), OUTPUT(VARIABLE),
        PHYSICAL_MINIMUM(0), PHYSICAL_MAXIMUM(0),
    END_COLLECTION,

    USAGE(0x6e), COLLECTION(LOGICAL), // set periodic
        REPORT_ID(HidOutputSetPeriodic),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
        USAGE(0x70), // magnitude
        LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(10000), PHYSICAL_MINIMUM(0),
        PHYSICAL_MAXIMUM_16(10000), REPORT_SIZE(16), REPORT_COUNT(1), OUTPUT(VARIABLE),
        USAGE(0x6f), // offset
        LOGICAL_MINIMUM_16(-10000), LOGICAL_MAXIMUM_16(10000), PHYSICAL_MINIMUM_16(-10000),
        PHYSICAL_MAXIMUM_16(10000), REPORT_SIZE(16), REPORT_COUNT(1), OUTPUT(VARIABLE),
        USAGE(0x71), // phase, hundredths of a degree
        UNIT(0x14), UNIT_EXPONENT(0xfe), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_32(35999),
        PHYSICAL_MINIMUM(0), PHYSICAL_MAXIMUM_32(35999), REPORT_SIZE(16), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
        USAGE(0x72), // period, milliseconds
        UNIT_16(0x1003), UNIT_EXPONENT(0xfd), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(0x7fff),
        PHYSICAL_MINIMUM(0), PHYSICAL_MAXIMUM(0), REPORT_SIZE(16), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
        UNIT_EXPONENT(0), UNIT(0),
    END_COLLECTION,

    USAGE(0x5a), COLLECTION(LOGICAL), // set envelope, which a periodic effect takes as well
        REPORT_ID(HidOutputSetEnvelope),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
        USAGE(0x5b), USAGE(0x5d), // attack level, fade level
        LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(10000), PHYSICAL_MINIMUM(0),
        PHYSICAL_MAXIMUM_16(10000), REPORT_SIZE(16), REPORT_COUNT(2), OUTPUT(VARIABLE),
        USAGE(0x5c), USAGE(0x5e), // attack time, fade time: milliseconds
        UNIT_16(0x1003), UNIT_EXPONENT(0xfd), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(0x7fff),
        PHYSICAL_MINIMUM(0), PHYSICAL_MAXIMUM(0), REPORT_SIZE(16), REPORT_COUNT(2),
        OUTPUT(VARIABLE),
        UNIT_EXPONENT(0), UNIT(0),
    END_COLLECTION,

    USAGE(0x90), COLLECTION(LOGICAL), // block free
        REPORT_ID(HidOutputBlockFree),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
    END_COLLECTION,

    USAGE(0xab), COLLECTION(LOGICAL), // create new effect
        REPORT_ID(HidFeatureCreateEffect),
        USAGE(0x25), COLLECTION(LOGICAL),
            PID_EFFECT_TYPES, REPORT_SIZE(8), REPORT_COUNT(1), FEATURE(ARRAY),
        END_COLLECTION,
    END_COLLECTION,

    USAGE(0x89), COLLECTION(LOGICAL), // block load
        REPORT_ID(HidFeatureBlockLoad),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        FEATURE(VARIABLE),
        USAGE(0x8b), COLLECTION(LOGICAL),
            USAGE(0x8c), USAGE(0x8d), USAGE(0x8e), // success, full, error
            LOGICAL_MINIMUM(1), LOGICAL_MAXIMUM(3), REPORT_SIZE(8), REPORT_COUNT(1), FEATURE(ARRAY),
        END_COLLECTION,
        USAGE(0xac), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_32(0xffff), REPORT_SIZE(16),
        REPORT_COUNT(1), FEATURE(VARIABLE), // memory left
    END_COLLECTION,

    USAGE(0x7f), COLLECTION(LOGICAL), // pool
        REPORT_ID(HidFeaturePool),
        USAGE(0x80), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_32(0xffff), REPORT_SIZE(16),
        REPORT_COUNT(1), FEATURE(VARIABLE), // memory size
        USAGE(0x83), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(255), REPORT_SIZE(8), REPORT_COUNT(1),
        FEATURE(VARIABLE), // effects at once
        USAGE(0xa9), USAGE(0xaa), // device managed pool, shared parameter blocks
        LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(1), REPORT_SIZE(1), REPORT_COUNT(2), FEATURE(VARIABLE),
        REPORT_COUNT(6), FEATURE(CONSTANT),
    END_COLLECTION,
    END_COLLECTION,
};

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
