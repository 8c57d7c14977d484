#include "ui/tray_text.h"

#include "input/condition_effects.h"
#include "settings/settings_file.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr wchar_t Ellipsis = L'\u2026';
// The longest text any of the lines or balloons can be made of, before it is cut.
constexpr size_t LongestText = 780;
// The tooltip's characters, its terminator aside.
constexpr size_t TipRoom = static_cast<size_t>(TipLength) - 1;
// The coupling's line, its terminator included: it always fits beside a short first line.
constexpr size_t CouplingLineLength = 64;

constexpr const wchar_t* HeldHead = L"Forces off: ";
constexpr const wchar_t* HeldTail =
    L" is held by another program (switch off the simulator's own force feedback)";

// What the tooltip names when the stick lacks an effect.
constexpr struct {
    uint8_t bit;
    const wchar_t* text;
} MissingTexts[] = {{MissingDamper, L"no damper"}, {MissingFriction, L"no friction"}};

bool IsHighSurrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// " (no damper, no friction)" for the effects missing, nothing when none is.
// " (no damper, no friction)", the longest, fits the room.
void DescribeMissing(uint8_t missing, wchar_t (&text)[32]) {
    text[0] = L'\0';
    for (const auto& effect : MissingTexts) {
        if (missing & effect.bit) {
            wcscat(text, text[0] == L'\0' ? L" (" : L", ");
            wcscat(text, effect.text);
        }
    }
    if (text[0] != L'\0') {
        wcscat(text, L")");
    }
}

// "X-Plane: 84 kt", "X-Plane: paused", "X-Plane: waiting for data", "DCS: port 49711 is in use",
// "Auto: waiting for a simulator", "Auto: DCS port 49711 is in use",
// the source's diagnosis while it is silent ("FlightGear: check --data, --generic, port 49712"),
// the system's words for a socket that could not be made; with a note when the stick plays no
// shake; empty with the coupling off.
void DescribeCoupling(const TrayFacts& facts, wchar_t (&text)[CouplingLineLength]) {
    wchar_t what[SocketMessageLength + DiagnosisLength];
    switch (facts.coupling) {
    case CouplingShow::Off:
        text[0] = L'\0';
        return;
    case CouplingShow::NoReply:
    case CouplingShow::Waiting:
        CopyCut(what, std::size(what),
                facts.diagnosis[0] != L'\0' ? facts.diagnosis : RowOf(facts.source).waiting);
        break;
    case CouplingShow::NoSocket: {
        // Under Automatic the source refused is named after it: "Auto: DCS port 49711 is in use".
        const bool other = facts.socketOf != SimSource::Off;
        const wchar_t* name = other ? SourceName(facts.socketOf) : L"";
        if (facts.refusedPort != 0) {
            swprintf(what, std::size(what), L"%ls%lsport %u is in use", name, other ? L" " : L"",
                     static_cast<unsigned>(facts.refusedPort));
        } else {
            swprintf(what, std::size(what), L"%ls%ls%ls", name, other ? L": " : L"",
                     facts.socketMessage);
        }
        break;
    }
    case CouplingShow::Paused:
        wcscpy(what, L"paused");
        break;
    case CouplingShow::Live:
        swprintf(what, std::size(what), L"%d kt%ls", facts.knots, facts.cueWord);
        break;
    }
    wchar_t line[std::size(what) + 32];
    swprintf(line, std::size(line), L"%ls: %ls%ls", SourceName(facts.source), what,
             facts.shakeMissing ? L", no shake" : L"");
    CopyCut(text, std::size(text), line);
}

// A line of the tooltip: words that stay whole, and names that give way.
struct Part {
    const wchar_t* text;
    bool name;
};
struct Line {
    Part parts[4];
    size_t count;
    bool shown;
};

void Add(Line& line, const wchar_t* text, bool name) {
    if (text != nullptr && text[0] != L'\0') {
        line.parts[line.count++] = {text, name};
    }
}

// The units of a name that giving way to `keep` leaves, never half a surrogate pair; the whole
// name when it is no longer.
size_t KeptOf(const wchar_t* name, size_t keep) {
    const size_t length = wcslen(name);
    if (length <= keep) {
        return length;
    }
    return keep > 0 && IsHighSurrogate(name[keep - 1]) ? keep - 1 : keep;
}

// Writes the line with its names given way to `keep`; its length, written or not.
size_t WriteLine(const Line& line, size_t keep, wchar_t* to) {
    size_t at = 0;
    for (size_t i = 0; i < line.count; ++i) {
        const Part& part = line.parts[i];
        const size_t whole = wcslen(part.text);
        const size_t kept = part.name ? KeptOf(part.text, keep) : whole;
        if (to != nullptr) {
            wmemcpy(to + at, part.text, kept);
        }
        at += kept;
        if (kept < whole) {
            if (to != nullptr) {
                to[at] = Ellipsis;
            }
            ++at;
        }
    }
    return at;
}

// The tooltip's length with the lines shown, names given way to `keep`.
size_t TipUsed(const Line (&lines)[4], size_t keep) {
    size_t used = 0;
    size_t shown = 0;
    for (const Line& line : lines) {
        if (line.shown && line.count > 0) {
            used += WriteLine(line, keep, nullptr);
            ++shown;
        }
    }
    return used + (shown > 0 ? shown - 1 : 0);
}

// The most units any name keeps with the tooltip in its room; ShortestName, fitting or not, when
// no more is left.
size_t FitNames(const Line (&lines)[4]) {
    size_t longest = 0;
    for (const Line& line : lines) {
        for (size_t i = 0; i < line.count; ++i) {
            if (line.parts[i].name && wcslen(line.parts[i].text) > longest) {
                longest = wcslen(line.parts[i].text);
            }
        }
    }
    size_t keep = longest;
    while (keep > ShortestName && TipUsed(lines, keep) > TipRoom) {
        --keep;
    }
    return keep;
}

// Indexes of the lines, in the tooltip's order.
enum LineIndex : size_t { ForcesLine, CouplingLine, ProblemLine, AircraftLine };

// The forces' line; its words that are made go into `missing` and `words`.
void FillForcesLine(const TrayFacts& facts, Line& line, wchar_t (&missing)[32],
                    wchar_t (&words)[LongestText]) {
    DescribeMissing(facts.missingEffects, missing);
    if (facts.stickName == nullptr) {
        Add(line, L"Quelna: no force-feedback stick", false);
    } else if (facts.heldElsewhere) {
        Add(line, HeldHead, false);
        Add(line, facts.stickName, true);
        Add(line, HeldTail, false);
    } else if (!facts.forcesOn) {
        Add(line, L"Quelna: no forces on ", false);
        Add(line, facts.stickName, true);
    } else {
        Add(line, L"Quelna: forces on ", false);
        Add(line, facts.stickName, true);
        if (facts.trimDevice == nullptr) {
            Add(line, missing, false);
            return;
        }
        swprintf(words, std::size(words), L"%ls, trim button %d on ", missing, facts.trimButton);
        Add(line, words, false);
        Add(line, facts.trimDevice, true);
    }
}

} // namespace

void CopyCut(wchar_t* to, size_t size, const wchar_t* from) {
    if (size == 0) {
        return;
    }
    size_t length = wcslen(from);
    if (length < size) {
        wmemcpy(to, from, length + 1);
        return;
    }
    length = size - 2;
    if (length > 0 && IsHighSurrogate(from[length - 1])) {
        --length;
    }
    wmemcpy(to, from, length);
    to[length] = Ellipsis;
    to[length + 1] = L'\0';
}

void DescribeForces(const TrayFacts& facts, wchar_t (&tip)[TipLength]) {
    Line lines[4] = {};
    wchar_t missing[32];
    wchar_t forcesWords[LongestText];
    FillForcesLine(facts, lines[ForcesLine], missing, forcesWords);
    wchar_t coupling[CouplingLineLength];
    DescribeCoupling(facts, coupling);
    Add(lines[CouplingLine], coupling, false);
    Add(lines[ProblemLine], facts.problem, true);
    if (facts.aircraft != nullptr) {
        Add(lines[AircraftLine], facts.aircraft, true);
        Add(lines[AircraftLine], L": ", false);
        Add(lines[AircraftLine], BareName(facts.settingsFile), true);
    }
    for (Line& line : lines) {
        line.shown = true;
    }
    size_t keep = FitNames(lines);
    for (LineIndex dropped : {AircraftLine, ProblemLine}) {
        if (TipUsed(lines, keep) <= TipRoom) {
            break;
        }
        lines[dropped].shown = false;
        keep = FitNames(lines);
    }
    // The coupling's line takes what the forces' leave it, if anything.
    const size_t forces = WriteLine(lines[ForcesLine], keep, nullptr);
    if (TipUsed(lines, keep) > TipRoom) {
        const size_t room = forces + 1 < TipRoom ? TipRoom - forces - 1 : 0;
        if (room < 2) {
            lines[CouplingLine].shown = false;
        } else {
            wchar_t whole[CouplingLineLength];
            wcscpy(whole, coupling);
            CopyCut(coupling, room + 1, whole);
        }
    }
    wchar_t whole[LongestText];
    size_t at = 0;
    for (const Line& line : lines) {
        if (!line.shown || line.count == 0) {
            continue;
        }
        if (at > 0) {
            whole[at++] = L'\n';
        }
        at += WriteLine(line, keep, whole + at);
    }
    whole[at] = L'\0';
    CopyCut(tip, std::size(tip), whole);
}

void DescribeChange(bool forcesOn, const wchar_t* stickName, wchar_t (&notice)[NoticeLength]) {
    wchar_t text[LongestText];
    swprintf(text, std::size(text), forcesOn ? L"Forces on: %ls" : L"Forces off: %ls was unplugged",
             stickName);
    CopyCut(notice, std::size(notice), text);
}

void DescribeHeld(const wchar_t* stickName, wchar_t* text, size_t size) {
    wchar_t whole[LongestText];
    swprintf(whole, std::size(whole), L"%ls%ls%ls", HeldHead, stickName, HeldTail);
    CopyCut(text, size, whole);
}

void DescribeNoSocket(const TrayFacts& facts, wchar_t (&notice)[NoticeLength]) {
    const SimSource source = facts.socketOf != SimSource::Off ? facts.socketOf : facts.source;
    wchar_t text[LongestText];
    if (facts.refusedPort != 0) {
        swprintf(text, std::size(text),
                 L"%ls: port %u is in use by another program. Quelna tries again every 2 s.",
                 SourceName(source), static_cast<unsigned>(facts.refusedPort));
    } else {
        swprintf(text, std::size(text), L"%ls: %ls Quelna tries again every 2 s.",
                 SourceName(source), facts.socketMessage);
    }
    CopyCut(notice, std::size(notice), text);
}
