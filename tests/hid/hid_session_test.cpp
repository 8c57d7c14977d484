// A session on the real stack: the sliders, "&Init DirectInput" and the quit, as the reports
// the force-feedback stick receives show them.
#include "hid_program.h"

namespace {

class Session : public HidProgram {
protected:
    void SetUp() override {
        HidProgram::SetUp();
        const size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(RowOf(HidDevice::Stick)));
        AwaitStart(from);
    }
};

TEST_F(Session, EachSliderSendsItsConditionClampedToTheSlidersRange) {
    // The program sends spring, friction and damper at each move; Wine sends a block only when
    // it changed, and restarts each effect.
    const struct {
        Control slider;
        int position;
        std::vector<std::string> reports;
    } cases[] = {
        {Control::SpringSlider,
         30,
         {"condition 1 X: offset 0, strength 3000", "condition 1 Y: offset 0, strength 3000",
          "start 1", "start 3", "start 2"}},
        {Control::SpringSlider,
         -20,
         {"condition 1 X: offset 0, strength 0", "condition 1 Y: offset 0, strength 0", "start 1",
          "start 3", "start 2"}},
        {Control::DamperSlider,
         150,
         {"start 1", "start 3", "condition 2 X: offset 0, strength 10000",
          "condition 2 Y: offset 0, strength 10000", "start 2"}},
        {Control::FrictionSlider,
         250,
         {"start 1", "condition 3 X: offset 0, strength 10000",
          "condition 3 Y: offset 0, strength 10000", "start 3", "start 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("slider " + std::to_string(static_cast<int>(c.slider)) + " to " +
                     std::to_string(c.position));
        const size_t from = stickLog.Length();
        program->MoveSlider(c.slider, c.position);
        EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 2")), c.reports));
    }
}

TEST_F(Session, InitDirectInputLetsTheStickGoThenStartsItAgain) {
    const size_t from = stickLog.Length();
    program->Command(InitDirectInputCommand);
    std::vector<std::string> expected = UnacquireReports;
    const std::vector<std::string> start = StartReports();
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 3", 1, 20000)), expected));
}

TEST_F(Session, QuitStopsTheEffectsThenLetsTheStickGoAndSendsNothingAfter) {
    const size_t from = stickLog.Length();
    ASSERT_EQ(program->Quit(), 0u);
    std::vector<std::string> expected = {"stop 1", "stop 2", "stop 3"};
    expected.insert(expected.end(), UnacquireReports.begin(), UnacquireReports.end());
    EXPECT_TRUE(ReportsAre(Outputs(stickLog.From(from)), expected));
    // Nothing is left to send anything later.
    Sleep(500);
    EXPECT_TRUE(ReportsAre(Outputs(stickLog.From(from)), expected));
}

} // namespace
