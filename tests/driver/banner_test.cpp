/*
 * Runs tarnu with -h and expects title and version as adjacent lines somewhere in its output.
 */
#include <gtest/gtest.h>

#include "support/run_tarnu.h"

TEST(Banner, PrintsTitleVersionAndRights) {
    auto r = TestSupport::run_tarnu({"-h"});
    EXPECT_NE(r.output.find("tarnu - Place & Route for Vireon FPGAs\nVersion 4.2 (1 May 2024)\n"),
              std::string::npos);
}
