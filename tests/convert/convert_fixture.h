// Shared set-up of the import tests: fresh unit state, a library mode and an
// input text read from memory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "common/console.h"
#include "convert/_lib_x_convert.h"
#include "convert/fpga_convert.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "netlist/newnet.h"
#include "support/netlist_fixture.h"
#include "support/netlist_state.h"
#include "support/run_tarnu.h"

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

// Converts text in-process (library keyword lib) into dir/d; keeps the error
// bits, a stop's exit code and what was printed.
struct Converted {
    std::string dir;
    std::string out;
    int32_t error = -1;
    int32_t stop = -1;  // exit code of a stop, -1 when none
    std::map<int32_t, std::string> names;  // line -> name record of the read-back netlist

    explicit Converted(const std::string& text, const std::string& lib = "zede") {
        dir = make_temp_dir("import_conv");
        std::ofstream(dir + "/d.v") << text;
        Console::Capture cap;
        try {
            Fpga_convert::x_convert(dir + "/d.v", dir + "/d", lib, false, false, error);
        } catch (const Caeconst::Stop& s) {
            stop = s.code;
        }
        out = cap.text();
        if (error != 0 || stop >= 0) return;
        Getsig::TIdFile id;
        id.reset(dir + "/d.id", true);
        const auto& net = *Fpga_convert::state.Net;
        for (int32_t l = 1; l <= Newnet::state.endnetindex; ++l) {
            const auto* nl = net.netline(l);
            if (nl == nullptr) continue;
            Caeconst::IDkomp rec;
            id.read(((*nl)[static_cast<size_t>((*nl)[0]) + 2] & 0xFFFF) - 1, rec);
            names[l] = rec.name[0] == '\x05' ? rec.name.substr(1) : rec.name + "@" + std::to_string(l);
        }
    }
    ~Converted() { std::filesystem::remove_all(dir); }

    int32_t line_of(const std::string& name) const {
        for (const auto& [l, n] : names)
            if (n == name) return l;
        return 0;
    }
    // What input i of the named line reads: a port or cell name, "0", "1" or
    // "open", with "~" for an inverted connection.
    std::string reads(const std::string& name, int32_t i = 1) const {
        const auto* nl = Fpga_convert::state.Net->netline(line_of(name));
        if (nl == nullptr || i > (*nl)[0]) return "no such input";
        const int32_t r = (*nl)[static_cast<size_t>(i)];
        if (r == 0) return "open";
        if (r == Newnet::const0) return "0";
        if (r == Newnet::const1) return "1";
        const std::string inv = (static_cast<uint32_t>(r) & 0x80000000u) ? "~" : "";
        return inv + names.at(Fpga_utils::line(r));
    }
    std::string file(const std::string& ext) const { return read_file(dir + "/d" + ext); }
};

}  // namespace TestSupport
