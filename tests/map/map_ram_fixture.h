// Block RAM and FIFO lines for the RAM mapping tests: a generic block with
// named pins connected, its converter parameters and source cell, the step
// run with its output captured, and the RAM checker's verdict.
#pragma once
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "map/fpga_map_ram.h"
#include "map_fixture.h"
#include "netlist/_lib_fpga_ram.h"
#include "support/ram_checker.h"

namespace TestMap {

// Output pin number of a block pin ("DOA[3]").
inline int32_t ram_output(bool fifo, const std::string& pin) {
    const auto& cell = TestSupport::ram_cell_pins(fifo);
    return cell.pin(pin) - cell.inputs;
}

// A FPGA_RAM (or FPGA_FIFO) primitive with the named inputs connected and all
// others open, with output groups up to the highest of outputs.
inline Src ram_block(Design& d, const std::map<std::string, Src>& in, const std::vector<std::string>& outputs = {},
                     bool fifo = false) {
    const auto& cell = TestSupport::ram_cell_pins(fifo);
    std::vector<Src> v(static_cast<size_t>(cell.inputs), open_input);
    for (const auto& [pin, src] : in) {
        const int32_t p = cell.pin(pin);
        EXPECT_GT(p, 0) << pin;
        EXPECT_LE(p, cell.inputs) << pin;
        if (p > 0 && p <= cell.inputs) v[static_cast<size_t>(p - 1)] = src;
    }
    int32_t groups = 1;
    for (const auto& o : outputs) groups = std::max(groups, ram_output(fifo, o));
    return d.prim(fifo ? Lib_fpga::rr_FPGA_FIFO : Lib_fpga::rr_FPGA_RAM, v, groups);
}

struct MapRamTest : MapTest {
    std::string console;
    int code = -1;
    TestSupport::RamSnapshot snapshot;

    std::map<int32_t, std::string> source_cells;
    std::vector<std::string> param_lines;

    void SetUp() override {
        MapTest::SetUp();
        source_cells.clear();
        param_lines.clear();
        console.clear();
        code = -1;
        snapshot.clear();
    }
    // A fresh start inside one test (for tables of cases).
    void restart() {
        TearDown();
        SetUp();
    }

    // The source cell of line L (.refcomp).
    void source(int32_t L, const std::string& cell) { source_cells[L] = cell; }
    // A converter parameter of line L (.refparam): name with its point, value.
    void param(int32_t L, const std::string& name, const std::string& value) {
        param_lines.push_back(std::to_string(L) + " " + name + " " + value);
    }
    void param(int32_t L, const std::vector<std::pair<std::string, std::string>>& p) {
        for (const auto& [name, value] : p) param(L, name, value);
    }
    void write_reference_files() {
        std::ofstream f(dir + "/d.refcomp");
        for (const auto& [L, cell] : source_cells)
            f << "     (" << L << ")         " << L << " " << cell << " FPGA_RAM u" << L << "\n";
        if (!param_lines.empty()) params(param_lines);
    }
    // The step; its output and stop code kept.
    void map_ram() {
        write_reference_files();
        snapshot = TestSupport::snapshot_rams(net(), Newnet::component_end());
        Console::Capture cap;
        code = stop_code([&] { mapper->map_ram(); });
        console = cap.text();
    }
    Lib_fpga::Tram_params_AB& ram(int32_t L) {
        static Lib_fpga::Tram_params_AB none;
        if (!rec(L).p_ram_params_AB) {
            ADD_FAILURE() << "line " << L << " has no RAM record";
            return none;
        }
        return *rec(L).p_ram_params_AB;
    }
    int32_t slot(int32_t L, const std::string& pin, bool fifo = false) {
        const int32_t p = TestSupport::ram_cell_pins(fifo).pin(pin);
        return nl(L)[static_cast<size_t>(p)];
    }
    std::vector<std::string> checker_faults() {
        TestSupport::RamFacts facts = TestSupport::read_ram_facts(dir + "/d");
        facts.xise = Fpga_generic::options._libname == "xise";
        return TestSupport::check_ram_blocks(snapshot, net(), Newnet::component_end(), model->KPE_array, model->rams,
                                             facts);
    }
    void expect_checker_agrees() {
        for (const auto& f : checker_faults()) ADD_FAILURE() << f;
        EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
    }
};

}  // namespace TestMap
