// The desk's file as a pilot meets it: the simulator chosen outlives a crash, and an opt.ini that
// cannot be read is said at the start.
#include "coupled_program.h"
#include "test_xplane.h"

#include <shellapi.h>

#include <algorithm>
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

// An opt.ini the start cannot read is said before the first tick ends, while the trimmer has not
// polled yet: in a box the window owns while it shows, in a balloon when started in the tray.
// The save that keeps it aside then says nothing more.
TEST_F(Desk, AnUnreadableOptIniIsSaidAtTheStart) {
    const std::vector<unsigned char> binary = {0x89, 'P',  'N', 'G', 0x0D, 0x0A,
                                               0x1A, 0x0A, 0,   0,   0,    0x0D};
    const struct {
        const char* name;
        int showCommand;
    } cases[] = {{"window", -1}, {"tray", SW_SHOWMINNOACTIVE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedi::Reset();
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), CoupledStick);
        const size_t icons = fakedi::IconCalls().size();
        StartProgram(
            true, InitialSettingsFile, c.name,
            [&](RunningProgram& p) {
                p.WriteSettingsFile(binary, L"opt.ini");
                DeleteFileW(p.File(L"opt.ini.unreadable").c_str());
            },
            L"", c.showCommand);
        if (c.showCommand < 0) {
            const HWND box = program->WaitForMessageBox();
            ASSERT_NE(box, nullptr) << "no box said that opt.ini could not be read";
            const fakedi::Log before = stick.CallsFrom(0);
            EXPECT_EQ(std::count_if(before.begin(), before.end(),
                                    [](const fakedi::Call& call) {
                                        return call.method == fakedi::Method::Poll;
                                    }),
                      0)
                << "the box came after the first tick";
            EXPECT_EQ(GetWindow(box, GW_OWNER), program->Window());
            const ModalBox read = ReadBox(box);
            std::wstring texts;
            for (const std::wstring& text : read.texts) {
                texts += text + L"\n";
            }
            for (const std::wstring& part :
                 {program->File(L"opt.ini"), std::wstring(L"It holds binary data."),
                  std::wstring(L"Quelna uses its defaults, and will keep the file as "
                               L"opt.ini.unreadable when it saves.")}) {
                EXPECT_NE(texts.find(part), std::wstring::npos) << Narrow(part) << " not in\n"
                                                                << Narrow(texts);
            }
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        } else {
            const std::wstring said = L"opt.ini could not be read: it holds binary data. Quelna "
                                      L"uses its defaults, and will keep it as opt.ini.unreadable "
                                      L"when it saves.";
            std::wstring balloons;
            EXPECT_TRUE(LooksUntil([&] {
                balloons.clear();
                const std::vector<fakedi::IconCall> calls = fakedi::IconCalls();
                for (size_t i = icons; i < calls.size(); ++i) {
                    if (calls[i].flags & NIF_INFO) {
                        balloons += std::wstring(calls[i].info) + L" | ";
                        if (calls[i].info == said) {
                            return true;
                        }
                    }
                }
                return false;
            })) << "no balloon said that opt.ini could not be read; balloons: "
                << Narrow(balloons);
        }
        ASSERT_TRUE(AwaitFirstTick());
        std::vector<ModalBox> boxes;
        EXPECT_EQ(program->QuitAnswering(boxes), 0u);
        EXPECT_TRUE(boxes.empty()) << "the quit said it again";
        EXPECT_EQ(program->SettingsFile(L"opt.ini.unreadable"), binary);
        program.reset();
    }
}

} // namespace
