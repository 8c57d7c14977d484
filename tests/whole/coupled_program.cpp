/*
 * Turns the recorded log of calls on the virtual stick into checks on what the program sent to it.
 * A test marks a place in the log, makes something happen, then waits from that mark. The
 * predicates pick one effect's updates, the value functions read a number from each, and
 * `AwaitValue` joins the two. Failed checks here are mostly non-fatal expectations, so a helper
 * still returns what it found.
 */
#include "coupled_program.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

using fakedi::Method;

// The four effects share SetParameters, so the method alone can't tell them apart; the object
// called decides.
bool IsSpringUpdate(const fakedi::Call& c) {
    return c.method == Method::SetParameters && fakedi::Names(SpringOn(CoupledStick), c.self);
}

bool IsSineUpdate(const fakedi::Call& c) {
    return c.method == Method::SetParameters && fakedi::Names(SineOn(CoupledStick), c.self);
}

bool IsDamperUpdate(const fakedi::Call& c) {
    return c.method == Method::SetParameters && fakedi::Names(DamperOn(CoupledStick), c.self);
}

bool IsFrictionUpdate(const fakedi::Call& c) {
    return c.method == Method::SetParameters && fakedi::Names(FrictionOn(CoupledStick), c.self);
}

fakedi::Log Only(const fakedi::Log& log, bool (*keep)(const fakedi::Call&)) {
    fakedi::Log kept;
    std::copy_if(log.begin(), log.end(), std::back_inserter(kept), keep);
    return kept;
}

// -1 marks an update without a periodic part, so it can't pass for a real magnitude of 0.
LONG MagnitudeOf(const fakedi::Call& c) {
    return c.effect.hasPeriodic ? static_cast<LONG>(c.effect.periodic.dwMagnitude) : -1;
}

LONG ConditionStrengthOf(const fakedi::Call& c) {
    return StrengthOf(c.effect);
}

// `AwaitTooltip` uses this count as the index of the first call it looks at, so take it before the
// action whose tooltip is awaited.
size_t TooltipMark() {
    return fakedi::IconCalls().size();
}

bool AwaitTooltip(size_t from, const std::wstring& tip) {
    std::wstring said;
    const bool came = LooksUntil([&] {
        // Each look scans again from the mark, so without this the failure message would repeat
        // the same tooltips.
        said.clear();
        const std::vector<fakedi::IconCall> calls = fakedi::IconCalls();
        for (size_t i = from; i < calls.size(); ++i) {
            const fakedi::IconCall& call = calls[i];
            if (call.flags & NIF_TIP) {
                said += std::wstring(call.tip) + L" | ";
                if (call.tip == tip) {
                    return true;
                }
            }
        }
        return false;
    });
    EXPECT_TRUE(came) << "no tooltip " << Narrow(tip) << "; said: " << Narrow(said);
    return came;
}

std::vector<unsigned char> Utf16File(const std::wstring& text) {
    // On Windows wchar_t has 16 bits, low byte first, so the mark becomes FF FE; "ab" gives 6
    // bytes, with no terminator.
    const std::wstring whole = L"\xFEFF" + text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
    return std::vector<unsigned char>(bytes, bytes + whole.size() * sizeof(wchar_t));
}

void CoupledProgram::SetUp() {
    ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), CoupledStick);
    stick.SetAxes(CoupledStick, StickCentre, StickCentre);
}

void CoupledProgram::StartWithCompanion(const std::vector<unsigned char>& companion) {
    StartProgram(true, InitialSettingsFile, "",
                 [&](RunningProgram& p) { p.WriteSettingsFile(companion, L"opt.ini"); });
    // A failed assertion leaves only this function; the calling test runs on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(AwaitFirstTick());
}

fakedi::Log CoupledProgram::AwaitValue(size_t from, bool (*is)(const fakedi::Call&),
                                       LONG (*of)(const fakedi::Call&), LONG start, LONG value,
                                       const std::string& what, bool couplingOnly) {
    fakedi::Log updates;
    Await(
        from,
        [&](const fakedi::Log& log) {
            updates = Only(log, is);
            const auto reached =
                std::find_if(updates.begin(), updates.end(),
                             [&](const fakedi::Call& c) { return of(c) == value; });
            if (reached == updates.end()) {
                return false;
            }
            // Updates after the first match are dropped and go unchecked: waiting for 1000 in 500,
            // 1000, 500 keeps 500, 1000.
            updates.erase(reached + 1, updates.end());
            return true;
        },
        what);
    LONG previous = start;
    for (const fakedi::Call& c : updates) {
        SCOPED_TRACE(what + ": " + fakedi::Describe(c));
        // From a start of 0, updates 500, 1000 pass, while 600 first fails. `start` must therefore
        // be the value in force at the mark.
        EXPECT_LE(std::abs(of(c) - previous), 500);
        if (couplingOnly) {
            EXPECT_EQ(c.flags, CouplingFlags) << "an update for the coupling alone";
        }
        previous = of(c);
    }
    return updates;
}

fakedi::Log CoupledProgram::AwaitSpring(size_t from, LONG start, LONG strength,
                                        const std::string& what) {
    const fakedi::Log updates =
        AwaitValue(from, IsSpringUpdate, ConditionStrengthOf, start, strength, what);
    for (const fakedi::Call& c : updates) {
        EXPECT_EQ(OffsetOf(c.effect, 0), 0) << "the spring keeps its centre";
        EXPECT_EQ(OffsetOf(c.effect, 1), 0);
    }
    return updates;
}

fakedi::Log CoupledProgram::AwaitShudder(size_t from, LONG start, LONG magnitude,
                                         const std::string& what) {
    return AwaitValue(from, IsSineUpdate, MagnitudeOf, start, magnitude, what);
}

// One matching update anywhere after the mark is enough, so a mark set before an earlier bump
// would match that bump's end.
bool CoupledProgram::AwaitBumpOver(size_t from, const std::string& what) {
    return Await(
        from,
        [](const fakedi::Log& log) {
            const fakedi::Log updates = Only(log, IsSineUpdate);
            return std::any_of(updates.begin(), updates.end(), [](const fakedi::Call& c) {
                return MagnitudeOf(c) == 0 && c.effect.periodic.dwPeriod == TouchdownPeriod;
            });
        },
        what);
}

// Doesn't wait, so call it once the updates of interest are logged. `period` starts at 0, so the
// first nonzero period is written: 500 and 1000 at 50000, then 300 at 40000, give "500@50 1000
// 300@40".
std::string CoupledProgram::SineFigures(size_t from) {
    std::string figures;
    DWORD period = 0;
    for (const fakedi::Call& c : Only(stick.CallsFrom(from), IsSineUpdate)) {
        if (!figures.empty()) {
            figures += ' ';
        }
        figures += std::to_string(MagnitudeOf(c));
        if (c.effect.periodic.dwPeriod != period) {
            period = c.effect.periodic.dwPeriod;
            figures += '@';
            figures += std::to_string(period / 1000);
        }
        EXPECT_EQ(c.flags, CouplingFlags) << "an update for the coupling alone";
    }
    return figures;
}
