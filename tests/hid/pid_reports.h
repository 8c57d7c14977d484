// The virtual HID devices' logs, read back and decoded: every force-feedback (PID) report the
// device was sent, as the effect parameters it carries, and every change of its input.
//
//   HidLog log(HidDevice::Stick);
//   const size_t from = log.Length();
//   ... the program sends its effects ...
//   EXPECT_TRUE(ReportsAre(Outputs(log.From(from)), {"reset", "gain 100", ...}));
#pragma once

#include "hid_devices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HidEvent {
    long sequence = 0;
    long long microseconds = 0; // since 1601, the system time
    std::string kind; // "input", "output", "set-feature", "get-feature", "start", "remove"
    std::vector<uint8_t> report;
};
using HidEvents = std::vector<HidEvent>;

class HidLog {
public:
    explicit HidLog(HidDevice device);
    // Where the log ends now, in bytes: the events from here on are those still to come.
    size_t Length() const;
    // The whole events written from `offset` on.
    HidEvents From(size_t offset) const;

private:
    std::wstring path_;
};

// A set-condition report: one axis of a condition effect's block.
struct ConditionReport {
    int block;
    int axis; // 0 X, 1 Y
    int offset;
    int positiveCoefficient;
    int negativeCoefficient;
    int positiveSaturation;
    int negativeSaturation;
    int deadBand;
};
std::optional<ConditionReport> ConditionOf(const HidEvent& event);
// A set-periodic report: the waveform of a periodic effect's block.
struct PeriodicReport {
    int block;
    int magnitude;
    int offset;
    int phase; // hundredths of a degree
    int periodMs;
};
std::optional<PeriodicReport> PeriodicOf(const HidEvent& event);
// A set-envelope report: the attack and the fade of a periodic effect's block.
struct EnvelopeReport {
    int block;
    int attackLevel;
    int fadeLevel;
    int attackMs;
    int fadeMs;
};
std::optional<EnvelopeReport> EnvelopeOf(const HidEvent& event);
// A set-effect report: the block, its effect type (numbered as the whole stick's descriptor lists
// them), how long it plays, and where it pushes.
struct EffectReport {
    int block;
    int type;
    int durationMs; // 0xffff: for ever
    bool xAxis;     // the axes enabled
    bool yAxis;
    bool directionEnabled;
    int direction[2]; // hundredths of a degree
};
std::optional<EffectReport> EffectOf(const HidEvent& event);
// An input report's axes, hat and buttons.
std::optional<HidStickInput> InputOf(const HidEvent& event);

// One event in words: "reset", "gain 100", "condition 1 X: offset 0, strength 4500",
// "periodic 4: magnitude 2000, period 100 ms", "envelope 4: none",
// "effect 1: spring", "start 1", "stop 1", "free 1", "new spring", "loaded 1", ...
std::string Describe(const HidEvent& event);
std::vector<std::string> Described(const HidEvents& events);
std::string DescribeAll(const HidEvents& events);

// The reports that make, change, play or drop effects: the output reports and the creation of
// a new effect, without the inputs and the device's answers.
HidEvents Outputs(const HidEvents& events);
// Compares the events in words with the table; a failure names the first row that differs and
// shows them all.
testing::AssertionResult ReportsAre(const HidEvents& events,
                                    const std::vector<std::string>& expected);
