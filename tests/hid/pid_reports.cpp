/*
 * Turns the log that a virtual device's driver writes into events, and the events into short
 * phrases that tests can compare. A test notes the log's length, acts, then reads from that offset
 * on; each complete line becomes an event with its kind and report bytes. The decoders check kind,
 * size and report id before they read fields, and give nothing for a report that isn't theirs.
 * Describe tries them in turn and falls back to plainer wording, and ReportsAre compares the
 * phrases with the expected ones.
 */
#include "pid_reports.h"

#include <cstdio>
#include <iterator>
#include <sstream>

namespace {

// Reads a little-endian 16-bit value: the bytes ff 7f give 32767. There is no bounds check, so the
// caller must have made sure that the report has at least at + 2 bytes.
int U16(const std::vector<uint8_t>& r, size_t at) {
    return r[at] | (r[at + 1] << 8);
}

// The cast brings the sign back: the bytes f0 d8 are 55536 unsigned and -10000 here.
int S16(const std::vector<uint8_t>& r, size_t at) {
    return static_cast<int16_t>(U16(r, at));
}

// As the whole stick's descriptor numbers them; the variants leave out those at the end.
const char* EffectTypeName(int type) {
    // The type is the index, with a placeholder at 0 because the numbering starts at 1. A type
    // outside the table gives "?" rather than a read past its end: 5 is "sine", 6 is "?".
    static const char* const names[] = {"?", "spring", "damper", "inertia", "friction", "sine"};
    return type >= 1 && type < static_cast<int>(std::size(names)) ? names[type] : "?";
}

// Formats as printf does, into a fixed buffer: a result longer than 199 characters is cut off
// there.
std::string Text(const char* format, ...) {
    char text[200];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Words for the output reports that have no decoder of their own. The report must not be empty,
// since its id is read at once; Describe checks that. A report too short for its fields gets a "?"
// phrase, so a malformed one shows up as a mismatch in a test instead of being read past its end.
std::string DescribeOutput(const std::vector<uint8_t>& r) {
    static const char* const controls[] = {
        "?", "enable actuators", "disable actuators", "stop all", "reset", "pause", "continue"};
    static const char* const operations[] = {"?", "start", "start solo", "stop"};
    switch (r[0]) {
    case HidOutputDeviceControl:
        // 6 is the last index of the controls table, so the bound has to grow with it.
        return r.size() >= 2 && r[1] <= 6 ? controls[r[1]] : "device control ?";
    case HidOutputDeviceGain:
        return r.size() >= 2 ? Text("gain %d", r[1]) : "gain ?";
    case HidOutputEffectOperation: {
        if (r.size() < 4 || r[2] < 1 || r[2] > 3) {
            return "effect operation ?";
        }
        std::string text = Text("%s %d", operations[r[2]], r[1]);
        // The count in the last byte is named only for the two kinds of start, and only when it
        // isn't 1: operation 1 on block 4 with count 3 reads "start 4 x 3", with count 1 just
        // "start 4".
        if (r[2] != 3 && r[3] != 1) {
            text += Text(" x %d", r[3]);
        }
        return text;
    }
    case HidOutputBlockFree:
        return r.size() >= 2 ? Text("free %d", r[1]) : "free ?";
    default:
        return "output " + std::to_string(r[0]);
    }
}

} // namespace

HidLog::HidLog(HidDevice device) : path_(FactsOf(device).logFile) {}

// The offset to take before an action, so that From later gives only what was logged after it. A
// log that does not exist yet counts as empty, and reading from 0 then covers it from its
// beginning.
size_t HidLog::Length() const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return data.nFileSizeLow;
}

// Reads the log from a byte offset to its present end. A missing file, or an offset at or past the
// end, gives no events, so a caller can poll with the same offset until what it waits for has
// appeared.
HidEvents HidLog::From(size_t offset) const {
    HidEvents events;
    // Sharing for writing lets the log be opened while a writer still has it open; without it,
    // this open would fail then.
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return events;
    }
    std::string text;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    CloseHandle(file);
    // A line still being written has no end yet: it belongs to a later read.
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        HidEvent event;
        std::string hex;
        fields >> event.sequence >> event.microseconds >> event.kind >> hex;
        // Two hex digits make one byte: "01ff" becomes 1 and 255. A line without the hex field
        // leaves the report empty, which is why the functions below check sizes before they index.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            event.report.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        events.push_back(event);
    }
    return events;
}

// The kind is checked along with the id because output, feature and input reports number their ids
// separately, so the same id occurs in more than one kind. The size of 15 covers the last field,
// at bytes 13 and 14. Offset and coefficients are signed; saturations and dead band are not.
std::optional<ConditionReport> ConditionOf(const HidEvent& event) {
    const std::vector<uint8_t>& r = event.report;
    if (event.kind != "output" || r.size() < 15 || r[0] != HidOutputSetCondition) {
        return std::nullopt;
    }
    return ConditionReport{r[1],      r[2],      S16(r, 3),  S16(r, 5),
                           S16(r, 7), U16(r, 9), U16(r, 11), U16(r, 13)};
}

// Only the offset, at bytes 4 and 5, is signed; magnitude, phase and period are read as unsigned.
std::optional<PeriodicReport> PeriodicOf(const HidEvent& event) {
    const std::vector<uint8_t>& r = event.report;
    if (event.kind != "output" || r.size() < 10 || r[0] != HidOutputSetPeriodic) {
        return std::nullopt;
    }
    return PeriodicReport{r[1], U16(r, 2), S16(r, 4), U16(r, 6), U16(r, 8)};
}

std::optional<EnvelopeReport> EnvelopeOf(const HidEvent& event) {
    const std::vector<uint8_t>& r = event.report;
    if (event.kind != "output" || r.size() < 10 || r[0] != HidOutputSetEnvelope) {
        return std::nullopt;
    }
    return EnvelopeReport{r[1], U16(r, 2), U16(r, 4), U16(r, 6), U16(r, 8)};
}

// The low three bits of byte 12 become separate flags: a value of 5 sets the first and the third.
// Bytes 5 to 11 are not decoded.
std::optional<EffectReport> EffectOf(const HidEvent& event) {
    const std::vector<uint8_t>& r = event.report;
    if (event.kind != "output" || r.size() < 17 || r[0] != HidOutputSetEffect) {
        return std::nullopt;
    }
    return EffectReport{r[1],
                        r[2],
                        U16(r, 3),
                        (r[12] & 1) != 0,
                        (r[12] & 2) != 0,
                        (r[12] & 4) != 0,
                        {U16(r, 13), U16(r, 15)}};
}

std::optional<HidStickInput> InputOf(const HidEvent& event) {
    const std::vector<uint8_t>& r = event.report;
    if (event.kind != "input" || r.empty() || r[0] != HidInputState) {
        return std::nullopt;
    }
    HidStickInput input{};
    // Neither device reports every field, so those a report lacks keep these resting values: z for
    // the stick, x, y and the hat for the throttle.
    input.x = input.y = input.z = HID_AXIS_CENTRE;
    input.hat = HID_HAT_CENTRED;
    // Both devices use the same report id, so the length tells them apart: 10 bytes from the
    // stick, 7 from the throttle. Any other length is refused.
    if (r.size() == 10) {
        input.x = static_cast<uint16_t>(U16(r, 1));
        input.y = static_cast<uint16_t>(U16(r, 3));
        input.hat = r[5] & 0x0f;
        input.buttons = static_cast<uint32_t>(U16(r, 6) | (U16(r, 8) << 16));
    } else if (r.size() == 7) {
        input.z = static_cast<uint16_t>(U16(r, 1));
        input.buttons = static_cast<uint32_t>(U16(r, 3) | (U16(r, 5) << 16));
    } else {
        return std::nullopt;
    }
    return input;
}

// The phrases are what the tests compare word for word, so a change of wording here breaks their
// expectations. The order matters too: the decoders come before the general output branch, which
// would otherwise name a set-condition report only as "output 5".
std::string Describe(const HidEvent& event) {
    const std::vector<uint8_t>& r = event.report;
    if (event.kind == "start" || event.kind == "remove") {
        return "device " + std::string(event.kind == "start" ? "started" : "removed");
    }
    if (const auto input = InputOf(event)) {
        return Text("input x %u y %u z %u hat %u buttons 0x%x", input->x, input->y, input->z,
                    input->hat, input->buttons);
    }
    if (const auto c = ConditionOf(event)) {
        std::string text =
            Text("condition %d %c: offset %d", c->block, c->axis == 0 ? 'X' : 'Y', c->offset);
        // The short form is used only when both coefficients and both saturations are equal and
        // there is no dead band: four values of 4500 read "strength 4500". Otherwise all five are
        // spelled out, so an uneven spring can't pass for an even one.
        if (c->positiveCoefficient == c->negativeCoefficient &&
            c->positiveCoefficient == c->positiveSaturation &&
            c->positiveSaturation == c->negativeSaturation && c->deadBand == 0) {
            return text + Text(", strength %d", c->positiveCoefficient);
        }
        return text + Text(", coefficients %d/%d, saturations %d/%d, dead band %d",
                           c->positiveCoefficient, c->negativeCoefficient, c->positiveSaturation,
                           c->negativeSaturation, c->deadBand);
    }
    if (const auto p = PeriodicOf(event)) {
        std::string text =
            Text("periodic %d: magnitude %d, period %d ms", p->block, p->magnitude, p->periodMs);
        if (p->offset != 0 || p->phase != 0) {
            text += Text(", offset %d, phase %d", p->offset, p->phase);
        }
        return text;
    }
    if (const auto e = EnvelopeOf(event)) {
        if (e->attackLevel == 0 && e->fadeLevel == 0 && e->attackMs == 0 && e->fadeMs == 0) {
            return Text("envelope %d: none", e->block);
        }
        return Text("envelope %d: attack %d in %d ms, fade %d in %d ms", e->block, e->attackLevel,
                    e->attackMs, e->fadeLevel, e->fadeMs);
    }
    if (const auto effect = EffectOf(event)) {
        std::string text = Text("effect %d: %s", effect->block, EffectTypeName(effect->type));
        // The duration 0xffff is left out of the phrase; any other is named.
        if (effect->durationMs != 0xffff) {
            text += Text(", %d ms", effect->durationMs);
        }
        return text;
    }
    if (event.kind == "output" && !r.empty()) {
        return DescribeOutput(r);
    }
    if (event.kind == "set-feature" && r.size() >= 2 && r[0] == HidFeatureCreateEffect) {
        return std::string("new ") + EffectTypeName(r[1]);
    }
    if (event.kind == "get-feature" && r.size() >= 3 && r[0] == HidFeatureBlockLoad) {
        return r[2] == 1 ? Text("loaded %d", r[1]) : "device full";
    }
    if (event.kind == "get-feature" && !r.empty() && r[0] == HidFeaturePool) {
        return "pool";
    }
    // What nothing above recognised is shown as its kind and raw bytes, so it still appears in a
    // failure message.
    std::string text = event.kind;
    for (uint8_t byte : r) {
        text += Text(" %02x", byte);
    }
    return text;
}

std::vector<std::string> Described(const HidEvents& events) {
    std::vector<std::string> words;
    for (const HidEvent& event : events) {
        words.push_back(Describe(event));
    }
    return words;
}

std::string DescribeAll(const HidEvents& events) {
    std::string text;
    for (const HidEvent& event : events) {
        text += Text("  %5ld %s\n", event.sequence, Describe(event).c_str());
    }
    return text.empty() ? "  (nothing)\n" : text;
}

// Keeps the feature report that creates an effect along with the outputs, so that "new spring"
// stands in its place in the sequence. Other feature reports, inputs, starts and removals are
// dropped, and the order is kept.
HidEvents Outputs(const HidEvents& events) {
    HidEvents outputs;
    for (const HidEvent& event : events) {
        if (event.kind == "output" || (event.kind == "set-feature" && !event.report.empty() &&
                                       event.report[0] == HidFeatureCreateEffect)) {
            outputs.push_back(event);
        }
    }
    return outputs;
}

testing::AssertionResult ReportsAre(const HidEvents& events,
                                    const std::vector<std::string>& expected) {
    const std::vector<std::string> words = Described(events);
    // Running to the longer of the two lists makes a missing or an extra report fail as well,
    // shown as "(nothing)" on the other side. The first difference ends the comparison, and the
    // message counts reports from 1.
    for (size_t i = 0; i < std::max(words.size(), expected.size()); ++i) {
        const std::string got = i < words.size() ? words[i] : "(nothing)";
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        if (got != want) {
            return testing::AssertionFailure() << "report " << i + 1 << " is \"" << got
                                               << "\", expected \"" << want << "\"; the reports:\n"
                                               << DescribeAll(events);
        }
    }
    return testing::AssertionSuccess();
}
