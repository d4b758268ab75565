/*
 * Checks message output, its counters and the program stop. Text is caught with Console::Capture,
 * and the stop is an exception carrying the exit code, so a test can observe it without ending the
 * process. Message counters and the running phase are shared state, hence the resets.
 */
#include "common/outerror.h"

#include <gtest/gtest.h>

#include "common/console.h"
#include "netlist/caeconst.h"

namespace {

struct OuterrorTest : ::testing::Test {
    void SetUp() override { Outerror::reset(); }
};

TEST_F(OuterrorTest, CountsByLevelAndEndsWithCrLf) {
    Console::Capture cap;
    Outerror::Write_ERROR(5, Outerror::level_warning);
    Outerror::Write_ERROR(6, Outerror::level_warning);
    Outerror::Write_ERROR(7, Outerror::level_warning);
    // An error raises its own counter and the error flag, but leaves the fatal flag alone.
    Outerror::Write_ERROR(8, Outerror::level_error);
    EXPECT_EQ(Outerror::state.warncnt, 3);
    EXPECT_EQ(Outerror::state.errcnt, 1);
    EXPECT_FALSE(Outerror::state.fatal);
    EXPECT_TRUE(Outerror::state.error);
    EXPECT_EQ(cap.text(), "WARNING 5\r\nWARNING 6\r\nWARNING 7\r\nERROR 8\r\n");
}

TEST_F(OuterrorTest, IoResultsMapToMessageNumbers) {
    struct Case { uint16_t code; const char* out; };
    // Result 0 prints nothing, yet is still stored in IoRes. Other codes are translated, such as 2
    // to message 1; 160 gives message 9 without an explaining text.
    const Case cases[] = {
        {0, ""},
        {2, "\nFATAL-ERROR 1: file not found: x.id\r\n"},
        {13, "\nFATAL-ERROR 13: permission denied: x.id\r\n"},
        {100, "\nFATAL-ERROR 5: read error: x.id\r\n"},
        {103, "\nFATAL-ERROR 43: file not open: x.id\r\n"},
        {160, "\nFATAL-ERROR 9: x.id\r\n"},
    };
    for (const auto& c : cases) {
        Console::Capture cap;
        Outerror::IoResFileError(c.code, Outerror::level_fatal, 0, "x.id");
        EXPECT_EQ(cap.text(), c.out) << c.code;
        EXPECT_EQ(Outerror::state.IoRes, c.code);
    }
}

TEST(HaltProcedure, PrintsLineAndThrowsStopWithCode) {
    // Declared outside the try block so that the captured text is still there after the exception.
    Console::Capture cap;
    try {
        Caeconst::halt_procedure(7);
        // Reached only if the call returns, which it must not do.
        FAIL();
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 7);
    }
    EXPECT_EQ(cap.text(), "program finished with exit code: 7\n");
}

TEST(HaltProcedure, InternalStopUsesRunningPhase) {
    Caeconst::reset();
    // The exit code is taken from the phase: with phase_map running, the stop carries 2.
    Caeconst::set_phase(Caeconst::phase_map);
    Console::Capture cap;
    try {
        Caeconst::halt_internal("FATAL internal ERROR: x");
        FAIL();
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 2);
    }
    EXPECT_EQ(cap.text(), "FATAL internal ERROR: x\nprogram finished with exit code: 2\n");
    Caeconst::reset();
}

}  // namespace
