// The running program coupled to a test simulator, with the virtual stick: what the coupling
// sends to the spring and the sine, waited for and checked to move in steps of at most 500.
#pragma once

#include "whole_program.h"

#include <string>

constexpr int CoupledStick = 0;
constexpr LONG StickCentre = 32767;
constexpr LONG PilotSpring = 4500; // the spring slider's 45 %
constexpr DWORD CouplingFlags = DIEP_TYPESPECIFICPARAMS;
constexpr DWORD TouchdownPeriod = 50000;

bool IsSpringUpdate(const fakedi::Call& c);
bool IsSineUpdate(const fakedi::Call& c);
bool IsDamperUpdate(const fakedi::Call& c);
bool IsFrictionUpdate(const fakedi::Call& c);
fakedi::Log Only(const fakedi::Log& log, bool (*keep)(const fakedi::Call&));
LONG MagnitudeOf(const fakedi::Call& c);
LONG ConditionStrengthOf(const fakedi::Call& c);
// The icon's calls so far: a mark for AwaitTooltip.
size_t TooltipMark();
// Waits until the icon's tooltip says `tip` in a call from the mark `from` on; a failure names
// the tooltips said since.
bool AwaitTooltip(size_t from, const std::wstring& tip);
// A companion file's bytes for that text: UTF-16 with its byte order mark.
std::vector<unsigned char> Utf16File(const std::wstring& text);

class CoupledProgram : public WholeProgram {
protected:
    void SetUp() override;
    // Starts the program with that companion file and the initial settings.
    void StartWithCompanion(const std::vector<unsigned char>& companion);

    // Waits from `from` on for an update of the effect that `is` picks whose value `of` gives as
    // `value`; the updates up to it, each checked to move by at most 500 from `start`, and to be
    // the coupling's own unless `couplingOnly` is false.
    fakedi::Log AwaitValue(size_t from, bool (*is)(const fakedi::Call&),
                           LONG (*of)(const fakedi::Call&), LONG start, LONG value,
                           const std::string& what, bool couplingOnly = true);
    fakedi::Log AwaitSpring(size_t from, LONG start, LONG strength, const std::string& what);
    fakedi::Log AwaitShudder(size_t from, LONG start, LONG magnitude, const std::string& what);
    // Waits until the sine, moved since `from`, is back at 0 at the touchdown's period.
    bool AwaitBumpOver(size_t from, const std::string& what);
    // The sine's updates since `from` as their magnitudes, each change of period said in ms:
    // "500@50 1000 500 0". Empty when there was none.
    std::string SineFigures(size_t from);
};
