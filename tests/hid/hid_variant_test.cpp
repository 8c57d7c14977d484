// Sticks that lack something, on the real stack: a stick without the friction effect and a
// stick with one actuator still get their spring, and the reports they are sent are right.
#include "hid_program.h"

namespace {

constexpr int TrimButton = 0;

class Variants : public HidProgram {
protected:
    void TearDown() override {
        HidProgram::TearDown();
        Become(HidStickWhole);
    }

    // The stick as that variant: written for its driver, then taken away and brought back, as
    // another stick plugged in. Its row in DirectInput's listing then.
    int Become(uint8_t variant) {
        HANDLE file = CreateFileW(HID_STICK_VARIANT_FILE, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, &variant, 1, &written, nullptr);
        CloseHandle(file);
        EXPECT_EQ(written, 1u);
        EXPECT_EQ(TakeAwayHidDevice(HidDevice::Stick), "");
        EXPECT_TRUE(WaitForHidInterface(HidDevice::Stick, false, 10000)) << "the stick stays";
        EXPECT_EQ(BringBackHidDevice(HidDevice::Stick, hidFolder + L"\\quelna_hid.inf"), "");
        EXPECT_TRUE(WaitForHidInterface(HidDevice::Stick, true, 10000)) << "the stick stays away";
        return RowIn(ListGameControllers(), HidDevice::Stick);
    }
};

TEST_F(Variants, EachStickPlaysWhatItHas) {
    const struct {
        const char* name;
        uint8_t variant;
        const char* lastStart;
        std::vector<std::string> start;
    } cases[] = {
        // Spring, damper and friction are made in that order, and the spring is downloaded
        // first at the start after the acquisition.
        {"without friction",
         HidStickWithoutFriction,
         "start 2",
         {"reset", "gain 100", "new spring", "condition 1 X: offset 0, strength 4500",
          "condition 1 Y: offset 0, strength 4500", "effect 1: spring", "start 1", "new damper",
          "condition 2 X: offset 0, strength 8000", "condition 2 Y: offset 0, strength 8000",
          "effect 2: damper", "start 2"}},
        {"one actuator",
         HidStickOneActuator,
         "start 3",
         {"reset", "gain 100", "new spring", "condition 1 X: offset 0, strength 4500",
          "effect 1: spring", "start 1", "new damper", "condition 2 X: offset 0, strength 8000",
          "effect 2: damper", "start 2", "new friction", "condition 3 X: offset 0, strength 0",
          "effect 3: friction", "start 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = Become(c.variant);
        ASSERT_GE(row, 0) << "DirectInput does not list the stick";
        const size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(row, TrimButton));
        EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, c.lastStart)), c.start));

        // A trim reaches the spring's one or two conditions.
        size_t at = stickLog.Length();
        stick.SetButton(TrimButton, true);
        AwaitReport(at, "start 1");
        stick.SetAxes(49151, 16384);
        at = stickLog.Length();
        stick.SetButton(TrimButton, false);
        std::vector<std::string> trim = {"condition 1 X: offset 4999, strength 4500"};
        if (c.variant != HidStickOneActuator) {
            trim.push_back("condition 1 Y: offset -4999, strength 4500");
        }
        trim.push_back("start 1");
        EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(at, "start 1")), trim));
        EXPECT_EQ(program->Quit(), 0u);
        stick.Reset();
    }
}

} // namespace
