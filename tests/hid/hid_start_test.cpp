// The program's start on the real stack: what the force-feedback stick is sent, from the
// acquisition on, with the strengths of the settings file.
#include "hid_program.h"

namespace {

class Starting : public HidProgram {};

TEST_F(Starting, ResetsAndGainsThenPlaysTheThreeConditionsWithTheStoredStrengths) {
    const struct { int spring, damper, friction; } cases[] = {{45, 80, 0}, {100, 0, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE("spring " + std::to_string(c.spring) + " %, damper " +
                     std::to_string(c.damper) + " %, friction " + std::to_string(c.friction) +
                     " %");
        const size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(RowOf(HidDevice::Stick), 0, c.spring, c.damper, c.friction));
        // Nothing reaches the stick before its acquisition, which resets it.
        EXPECT_TRUE(ReportsAre(Outputs(AwaitStart(from)),
                               StartReports(c.spring * 100, c.damper * 100, c.friction * 100)));
        EXPECT_EQ(program->Quit(), 0u);
    }
}

} // namespace
