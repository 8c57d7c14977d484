// The stick's report descriptor, included once per variant inside an array's braces with
// STICK_EFFECT_TYPES (the condition effect usages, in report order), STICK_EFFECT_TYPE_COUNT
// and STICK_AXES_ENABLE (the axes the effects act on, two bits in all) defined. The nesting of
// the collections shows in the indents.
// clang-format off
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
            STICK_EFFECT_TYPES,
            LOGICAL_MINIMUM(1), LOGICAL_MAXIMUM(STICK_EFFECT_TYPE_COUNT), REPORT_SIZE(8),
            OUTPUT(ARRAY),
        END_COLLECTION,
        // duration, trigger repeat interval, sample period, start delay: milliseconds
        USAGE(0x50), USAGE(0x54), USAGE(0x51), USAGE(0xa7),
        UNIT_16(0x1003), UNIT_EXPONENT(0xfd), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(0x7fff),
        REPORT_SIZE(16), REPORT_COUNT(4), OUTPUT(VARIABLE),
        UNIT_EXPONENT(0), UNIT(0),
        USAGE(0x53), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM_16(32), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE_NULL), // trigger button
        USAGE(0x55), COLLECTION(LOGICAL), // the axes the effect acts on
            STICK_AXES_ENABLE,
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

    USAGE(0x90), COLLECTION(LOGICAL), // block free
        REPORT_ID(HidOutputBlockFree),
        USAGE(0x22), LOGICAL_MINIMUM(0), LOGICAL_MAXIMUM(0x7f), REPORT_SIZE(8), REPORT_COUNT(1),
        OUTPUT(VARIABLE),
    END_COLLECTION,

    USAGE(0xab), COLLECTION(LOGICAL), // create new effect
        REPORT_ID(HidFeatureCreateEffect),
        USAGE(0x25), COLLECTION(LOGICAL),
            STICK_EFFECT_TYPES,
            LOGICAL_MINIMUM(1), LOGICAL_MAXIMUM(STICK_EFFECT_TYPE_COUNT), REPORT_SIZE(8),
            REPORT_COUNT(1), FEATURE(ARRAY),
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
// clang-format on
