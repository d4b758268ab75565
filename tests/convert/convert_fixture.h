// Shared set-up of the import tests: fresh unit state, a library mode and an
// input text read from memory.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/console.h"
#include "convert/_lib_x_convert.h"
#include "convert/fpga_convert.h"
#include "support/netlist_state.h"

namespace TestSupport {

struct ConvertTest : ::testing::Test {
    void SetUp() override {
        reset_netlist_state();
        Fpga_convert::reset();
        Lib_x_convert::reset();
    }
    void TearDown() override { SetUp(); }

    // Loads the library of the mode and makes text the input.
    static void load(Caeconst::Tsource_lib_mode mode, const std::string& text) {
        using M = Caeconst::Tsource_lib_mode;
        using T = Lib_x_convert::T_lib_type;
        Caeconst::state.source_lib_mode = mode;
        Lib_x_convert::copy_lib(Fpga_convert::vivado_table(mode) ? T::Vivado
                                : mode == M::is_ZEDE_Vireon       ? T::ZEDE_Vireon
                                                                  : T::ISE);
        Fpga_convert::state.input_file = std::make_unique<std::istringstream>(text);
    }
    // Parses one statement as the body parser does; the statement counts as line 1.
    static bool parse(const std::string& stmt) {
        Fpga_convert::state.fehlerzeile = 1;
        return Fpga_convert::EXTRACT_KOMP(stmt);
    }
    // Wires of the pin entries of an array, "pin=wire" joined by blanks.
    static std::string pins(const std::vector<Fkt_ag::Twire>& arr) {
        std::string s;
        for (size_t i = 1; i < arr.size(); ++i) s += (s.empty() ? "" : " ") + arr[i].pinname + "=" + arr[i].wire;
        return s;
    }
};

}  // namespace TestSupport
