// Resets the unit state that netlist tests share, before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "common/getsig.h"
#include "common/outerror.h"
#include "netlist/caeconst.h"
#include "netlist/_libconst.h"
#include "netlist/_lib_fpga.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace TestSupport {

inline void reset_netlist_state() {
    Newnet::reset();
    Reduce::reset();
    Getsig::reset();
    Outerror::reset();
    Caeconst::reset();
    Libconst::reset();
    Lib_fpga::reset();
}

// The exit code with which f stops the run; -1 when it does not stop.
inline int stop_code(const std::function<void()>& f) {
    try {
        f();
    } catch (const Caeconst::Stop& s) {
        return s.code;
    }
    return -1;
}

struct NetlistTest : ::testing::Test {
    void SetUp() override { reset_netlist_state(); }
    void TearDown() override { reset_netlist_state(); }
};

}  // namespace TestSupport
