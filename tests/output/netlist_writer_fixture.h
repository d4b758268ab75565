// A small placed netlist written by the normal Verilog writer: lines, name
// records and element records made in memory, both passes run as the
// netlist output step runs them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/strings_.h"
#include "netlist/_lib_generic.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "support/netlist_fixture.h"
#include "support/temp_dir.h"

namespace TestSupport {

// Type word of a port signal line whose name is record id.
inline int32_t port_type(int32_t id) { return id; }
// Type word of a cell of the generic library, found by name.
inline int32_t generic_type(const std::string& name) {
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (lib.NameTab[static_cast<size_t>(r)][0].Name == name) return r << 16;
    ADD_FAILURE() << "no library cell " << name;
    return 0;
}
constexpr int32_t power_type = static_cast<int32_t>(0x9FFF0000u);

struct WriterTest : ChipTest {
    TempDir dir{"vwriter"};
    std::vector<Caeconst::IDkomp> records{{"cell", 0}};  // a component record first
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    int32_t first_signal = 0;

    void SetUp() override {
        ChipTest::SetUp();
        Verilog::reset();
        Fpga_utils::reset();
        Fpga_generic::state.output_file_name = "top";
    }
    void TearDown() override {
        Verilog::reset();
        Fpga_utils::reset();
        Fpga_generic::state.output_file_name.clear();
        ChipTest::TearDown();
    }
    // A port line L: mark 5 + name; inputs have no driver, outputs one.
    void port(int32_t L, const std::string& name, bool input) {
        records.push_back({std::string(1, '\x05') + name, input ? 1u : 0u});
        lines[L] = LineDesc{port_type(static_cast<int32_t>(records.size())), input ? 0 : 1, 1};
        if (first_signal == 0 || L < first_signal) first_signal = L;
    }
    // A block pin line: mark 4, two-character code, signal, char 7, block.
    void block_pin(int32_t L, const std::string& block, const std::string& sig, bool output) {
        records.push_back({std::string(1, '\x04') + "bk" + sig + '\x07' + block, output ? 1u : 0u});
        lines[L] = LineDesc{port_type(static_cast<int32_t>(records.size())), 1, 1};
        if (first_signal == 0 || L < first_signal) first_signal = L;
    }
    void cell(int32_t L, int32_t type, int32_t inputs, int32_t outputs = 1) {
        lines[L] = LineDesc{type, inputs, outputs};
    }
    // Builds the store and the model; elements are plain logic cells at (1, 1).
    void build() {
        store = build_net(lines, conns, first_signal);
        create();
        model->xsize = 160;
        model->ysize = 160;
        for (const auto& [L, d] : lines) {
            rec(L).special_comp = 0;
            rec(L).place_pos = {1, 1};
        }
        Lib_fpga::state.nl_global = Fpga_generic::PTFPGA_generic(&model);
    }
    void open_names() {
        auto& idh = Getsig::state.idhelp;
        ASSERT_EQ(idh.rewrite(dir.path() + "/top.idh"), 0);
        for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(idh.write(static_cast<int32_t>(i), records[i]), 0);
    }
    // Both passes into dir/top_00.v; the text of the file.
    std::string write() {
        open_names();
        auto& w = Verilog::state;
        w.vl_prog = false;
        w.Lib = Libconst::ZEDE_KPE;
        w.Net = store.get();
        w._use_bus = true;
        w.KPE_gen = true;
        Newnet::InitNameArrays();
        const std::string path = dir.path() + "/top_00.v";
        w.outfil.open(path, std::ios::binary | std::ios::trunc);
        w.outfil_name = path;
        Console::Capture cap;
        try {
            w.disable_output = true;
            Verilog::Generate_Netlist();
            w.disable_output = false;
            Verilog::Generate_Netlist();
        } catch (...) {
            console = cap.text();
            throw;
        }
        w.outfil.close();
        console = cap.text();
        return read_file(path);
    }
    std::string legend(int32_t type, int32_t inputs) {
        return Strings_::rtrim(Netprint::PrintNet_legend(type, inputs));
    }
    std::string console;
};

}  // namespace TestSupport
