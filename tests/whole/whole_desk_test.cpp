// The desk's choices as a pilot meets them: the simulator chosen outlives a crash.
#include "coupled_program.h"
#include "test_xplane.h"

#include <memory>
#include <string>

namespace {

constexpr WORD XPlaneCommand = 32801;

class Desk : public CoupledProgram {};

// Chosen in the menu, X-Plane is in opt.ini at once: killed hard right after, the next start
// couples to it again with nothing to do.
TEST_F(Desk, TheSimulatorChosenOutlivesAHardKill) {
    auto xplane = std::make_unique<TestXPlane>();
    const uint16_t port = xplane->Port();
    StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=Off\r\nXPlane=127.0.0.1:" +
                                 std::to_wstring(port) + L"\r\n"));
    program->Command(XPlaneCommand);
    ASSERT_TRUE(LooksUntil([&] { return !xplane->Requests().empty(); }))
        << "no subscription came after X-Plane was chosen";

    program->Kill();
    // A test X-Plane of its own for the next start: whatever reaches it comes from that start.
    xplane.reset();
    TestXPlane again(port);
    ASSERT_TRUE(program->Start());
    EXPECT_TRUE(LooksUntil([&] { return !again.Requests().empty(); }))
        << "the next start did not subscribe at X-Plane; opt.ini holds:\n"
        << Narrow(std::wstring(
               reinterpret_cast<const wchar_t*>(program->SettingsFile(L"opt.ini").data()),
               program->SettingsFile(L"opt.ini").size() / sizeof(wchar_t)));
}

} // namespace
