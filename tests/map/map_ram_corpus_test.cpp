// The RAM mapping on the real designs of the corpus (Yosys's Xilinx flow):
// every design maps with exit 0, twice with the same output files, and no
// contents are left untranslated. The two block-RAM designs are mapped here
// step by step and judged by the RAM checker; the ROM's contents are read
// back against the RTL's table simulated by Icarus at every address.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>

#include "map_fixture.h"
#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/getsig.h"
#include "map/fpga_map.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"
#include "support/ram_checker.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

// An empty program path means yosys was not found. The tests ask this first and skip, because each
// of them needs a freshly synthesised netlist.
bool tools_missing() { return yosys_program().empty(); }

// The list is built on the first call, so it is ready when the suite below is instantiated during
// static initialisation. Each name serves as design name, directory suffix and test name, so it
// must be unique and hold only letters, digits and underscores.
const std::vector<std::string>& corpus() {
    static const std::vector<std::string> names = {"counter",  "adder8",   "subtractor", "comparator", "fsm",
                                                   "shift_reg", "alu",     "mux_tree",   "lfsr_crc",   "regfile",
                                                   "latch_user", "bram_delay", "bram_rom"};
    return names;
}

class MapRamCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(MapRamCorpus, MapsTheSameTwiceAndTranslatesAllContents) {
    if (tools_missing()) GTEST_SKIP() << "yosys not installed";
    const std::string& name = GetParam();
    const TempDir dir("map_corpus_" + name);
    const FlowResult flow = xilinx_flow(corpus_design(name), name, dir.path());
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    std::map<std::string, std::string> first;
    for (const char* run : {"a", "b"}) {
        const std::string d = dir.sub(run);
        fs::create_directories(d + "/out");
        fs::copy_file(flow.netlist, d + "/d.v");
        // the same relative names in both runs: the file headers repeat the command line
        const RunResult r = run_tarnu({"-i", "d.v", "-o", "out/d", "-lib", "auto", "++debug"}, d);
        ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
        EXPECT_EQ(r.output.find("not translated"), std::string::npos) << log_tail(r.output);
        // The console text is stored among the outputs, so the comparison below covers it as well.
        // The temporary stream closes at the end of the statement, before the directory is read.
        std::ofstream(d + "/out/console.txt") << r.output;
        auto files = TestSupport::run_outputs(d + "/out");
        // The first pass only stores its files as the reference; the second pass finds the map
        // filled and goes on to the comparison.
        if (first.empty()) {
            first = std::move(files);
            EXPECT_TRUE(first.count("d_map0.prn")) << "the mapping dumps are compared too";
            continue;
        }
        ASSERT_EQ(files.size(), first.size());
        // operator[] gives an empty text for a name the first run did not write, so a non-empty
        // file under a new name counts as a difference. Comparing inside EXPECT_TRUE keeps whole
        // file texts out of the failure message.
        for (const auto& [file, text] : files) EXPECT_TRUE(first[file] == text) << file << " differs between runs";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, MapRamCorpus, ::testing::ValuesIn(corpus()),
                         [](const auto& info) { return info.param; });

// A ROM of 9-bit words: Yosys packs it into a RAMB18E1 of 9-bit words, whose
// contents the netlist carries (the block's even rows, as the lower half of
// its site) and no warning is written.
TEST(MapRamRun, RomOfNineBitWordsKeepsItsContents) {
    if (tools_missing()) GTEST_SKIP() << "yosys not installed";
    const TempDir dir("map_rom9");
    const FlowResult flow = xilinx_flow(source_dir() + "/tests/fixtures/ram/rom9.v", "rom9", dir.path());
    ASSERT_TRUE(flow.ok) << log_tail(flow.log);
    // Without a block RAM in the synthesised netlist the checks below would say nothing about
    // block contents, so the test stops here.
    ASSERT_NE(read_text_file(flow.netlist).find("RAMB18E1"), std::string::npos);
    const RunResult r = run_tarnu({"-i", flow.netlist, "-o", dir.path() + "/d", "-lib", "auto", "-fs"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    EXPECT_EQ(r.output.find("WARNING: RAM"), std::string::npos) << log_tail(r.output);
    const std::string v = read_text_file(dir.path() + "/d_00.v");
    // Row 7F is number 127 counted from 0. 128 rows of 320 bits make 40960 bits, the same 5120
    // bytes the ROM test below expects. Only the row's presence is checked, not its value.
    EXPECT_NE(v.find(".INIT_7F(320'h"), std::string::npos);
}

// ---- the block-RAM designs step by step ----

struct MapRamDesign : TestMap::MapTest {
    // Taken just before map_ram() changes the netlist, so that the checker can compare the blocks
    // before and after.
    RamSnapshot before_ram;
    std::string console;

    // Imports the design with tarnu, loads the internal netlist as the driver
    // does, reduces it and maps its blocks.
    void map_design(const std::string& name) {
        const FlowResult flow = xilinx_flow(corpus_design(name), name, temp->sub("flow"));
        ASSERT_TRUE(flow.ok) << log_tail(flow.log);
        const std::string stem = dir + "/d";
        const RunResult r = run_tarnu({"-i", flow.netlist, "-o", stem, "-lib", "auto"}, dir);
        ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
        // Must match the -lib option of the run above, since the mapping now continues in this
        // process on that run's files.
        Fpga_generic::options._libname = "auto";
        load(stem);

        // the driver's steps before the RAM mapping
        Console::Capture cap;
        // Slot 0 holds the number of marked signals and slot n the mark of signal n, hence the
        // size of endnetindex + 1. If CARRY_arr lists 17 and 40 from index 1 on, marks[17] and
        // marks[40] become 1 and marks[0] becomes 2.
        auto& marks = Reduce::state.net_CARRY_arr;
        marks.assign(static_cast<size_t>(Newnet::state.endnetindex) + 1, 0);
        Reduce::state.FFs_GPIO_arr.assign(1, 0);
        mapper->get_CARRY(Fpga_generic::state.CARRY_arr);
        for (size_t i = 1; i < Fpga_generic::state.CARRY_arr.size(); ++i) {
            marks[static_cast<size_t>(Fpga_generic::state.CARRY_arr[i])] = 1;
            marks[0] += 1;
        }
        Reduce::remove_obsolete(net());
        model->Calc_FO_FI();

        before_ram = snapshot_rams(net(), Newnet::component_end());
        // Drops what the preparing steps printed, so that console holds the output of map_ram()
        // alone and the tests can require it to be empty.
        cap.clear();
        mapper->map_ram();
        console = cap.text();
        const RamFacts facts = read_ram_facts(stem);
        // The checker returns one text per fault, and each becomes a non-fatal failure, so a
        // single run shows them all.
        for (const auto& fault : check_ram_blocks(before_ram, net(), Newnet::component_end(), model->KPE_array,
                                                  model->rams, facts))
            ADD_FAILURE() << fault;
        EXPECT_EQ(check_two_way(net(), Newnet::state.endnetindex), "");
    }

    // rams[0] is the count and the line numbers follow, so one block means size 2 with rams[0]
    // equal to 1. On failure an empty static record is returned, which keeps the reference valid
    // for the caller's further checks.
    const Lib_fpga::Tram_params_AB& only_block() {
        static const Lib_fpga::Tram_params_AB none;
        if (model->rams.size() != 2 || model->rams[0] != 1) {
            ADD_FAILURE() << "not one block";
            return none;
        }
        return *model->KPE_array[static_cast<size_t>(model->rams[1])].p_ram_params_AB;
    }

    // The port a RAM output reaches, directly or through up to two cells (a
    // buffer, the gate of an output reset): name -> output number.
    std::map<std::string, int32_t> ports_read(int32_t L) {
        std::map<std::string, int32_t> ports;
        // Lines below this number are cells, and lines from it on are signals. The walk uses this
        // to tell a port it has reached from a cell it still has to pass through.
        const int32_t first_signal = Newnet::component_end();
        auto sinks = [&](int32_t line, int32_t out) {
            std::vector<int32_t> v;
            const Caeconst::Tnetline& nl = Newnet::netline_of(net(), line);
            if (out > Newnet::Cnt_out(&nl)) return v;
            // The output's group starts at the position found; its first two entries are skipped,
            // and the sinks run until a -2 or -4 marker. Each entry is reduced to its line number.
            for (auto e = static_cast<size_t>(Newnet::Search_output(nl, out)) + 2; nl[e] != -2 && nl[e] != -4; ++e)
                v.push_back(Fpga_utils::line(nl[e]));
            return v;
        };
        auto port_name = [&](int32_t line) {
            const Caeconst::Tnetline& nl = Newnet::netline_of(net(), line);
            Caeconst::IDkomp rec;
            Getsig::state.idhelp.read(nl[static_cast<size_t>(nl[0]) + 2] - 1, rec);
            // Leading characters below 0x20 are stripped to leave the plain port name. The cast to
            // unsigned char keeps bytes from 0x80 up from comparing as negative and being stripped
            // too.
            std::string n = rec.name;
            while (!n.empty() && static_cast<unsigned char>(n[0]) < 0x20) n.erase(0, 1);
            return n;
        };
        const int32_t outputs = Newnet::Cnt_out(&Newnet::netline_of(net(), L));
        // Nested loops follow output 1 of each cell passed, and depth limits how many cells that
        // may be. The number stored is always that of the RAM's own output, not of the cell that
        // finally drives the port.
        std::function<void(int32_t, int32_t, int32_t)> reach = [&](int32_t line, int32_t out, int32_t depth) {
            for (int32_t s : sinks(line, out)) {
                if (s >= first_signal)
                    ports[port_name(s)] = out;
                else if (depth > 0)
                    for (int32_t t : sinks(s, 1)) {
                        if (t >= first_signal) ports[port_name(t)] = out;
                        else if (depth > 1)
                            for (int32_t u : sinks(t, 1))
                                if (u >= first_signal) ports[port_name(u)] = out;
                    }
            }
        };
        for (int32_t o = 1; o <= outputs; ++o) reach(L, o, 2);
        return ports;
    }
};

TEST_F(MapRamDesign, RomContentsEqualTheRtlTable) {
    if (tools_missing() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    map_design("bram_rom");
    EXPECT_EQ(console, "");
    const auto& p = only_block();
    EXPECT_EQ(p.sram_mode, 0) << "RAMB36E1 is a 40K block";
    EXPECT_EQ(p.output_cfg, (Lib_fpga::Tram_cfgs{6, 0, 0, 0})) << "READ_WIDTH_A 36";
    EXPECT_EQ(p.input_cfg, (Lib_fpga::Tram_cfgs{0, 0, 0, 0}));
    ASSERT_TRUE(p.p_init_arr.has_value());
    // 1024 words of 40 bits are 40960 bits, or 5120 bytes. The data takes 32 of the 40 bits in
    // each word.
    ASSERT_EQ(p.p_init_arr->size(), 5120u);

    // which lane each bit of the output reads
    const auto& cell = ram_cell_pins(false);
    std::map<int, int> lane_of;  // data bit -> lane
    for (const auto& [port, o] : ports_read(model->rams[1])) {
        // Output pins follow the inputs in the pin list and are numbered from 1, so output o sits
        // at index inputs + o.
        const std::string pin = cell.pins[static_cast<size_t>(cell.inputs + o)];
        ASSERT_TRUE(port.starts_with("data[")) << port << " reads " << pin;
        ASSERT_TRUE(pin.starts_with("DOA[")) << port << " reads " << pin;
        // The offsets skip "data[" and "DOA[", and stoi stops at the closing bracket: data[12]
        // gives 12 and DOA[3] gives 3.
        lane_of[std::stoi(port.substr(5))] = std::stoi(pin.substr(4));
    }
    // The map is keyed by data bit, so 32 entries prove that 32 different bits were traced back to
    // the block.
    ASSERT_EQ(lane_of.size(), 32u);
    EXPECT_EQ(p.data_width, 32) << "the lanes nothing reads and nothing writes are removed";
    for (const auto& [bit, lane] : lane_of) EXPECT_EQ((*p.p_data_vec)[static_cast<size_t>(lane)], 1) << lane;

    // the RTL's table: address k in cycle k, read out in cycle k + 1
    ModulePorts ports;
    std::string error;
    ASSERT_TRUE(read_module_ports(corpus_design("bram_rom"), "bram_rom", ports, error)) << error;
    Stimulus stim;
    stim.top = "bram_rom";
    stim.clock = "clk";
    for (const Port& q : ports.ports)
        if (q.dir == PortDir::Input && q.name != "clk") stim.inputs.push_back(q);
    // One row more than there are addresses, because word 1023 only appears in row 1024. The
    // address of that extra row wraps to 0.
    for (int k = 0; k <= 1024; ++k) {
        std::vector<std::string> row;
        for (const Port& q : stim.inputs) {
            if (q.name == "rst") row.push_back("0");
            else if (q.name == "en") row.push_back("1");
            else {
                std::string bits;
                // Bits are written with the highest first. For k = 5 and a width of 10 the text is
                // 0000000101.
                for (int b = q.width() - 1; b >= 0; --b) bits += ((k % 1024) >> b) & 1 ? '1' : '0';
                row.push_back(bits);
            }
        }
        stim.values.push_back(row);
    }
    const SimResult sim = simulate({corpus_design("bram_rom")}, ports, stim, temp->sub("rtl"));
    if (sim.tool_missing) GTEST_SKIP() << sim.log;
    ASSERT_TRUE(sim.ok) << sim.log;
    // If no output is called data, col ends at the size of the list, which the assertion below
    // catches before it is used as an index.
    size_t col = 0;
    while (col < sim.response.outputs.size() && sim.response.outputs[col].name != "data") ++col;
    ASSERT_LT(col, sim.response.outputs.size());

    const auto& bytes = *p.p_init_arr;
    int wrong = 0;
    for (int w = 0; w < 1024; ++w) {
        const std::string& word = sim.response.values[static_cast<size_t>(w) + 1][col];
        ASSERT_EQ(word.size(), 32u);
        for (int j = 0; j < 32; ++j) {
            // Words lie 40 bits apart, with the lowest bit of each byte first. Word 2, lane 5 is
            // bit 85, found in byte 10 at bit 5.
            const int bit = 40 * w + lane_of[j];
            const char got = (bytes[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1 ? '1' : '0';
            // The simulated word is text with the highest bit first, so bit j is character 31 - j.
            // wrong counts every mismatch, but only the first five are printed.
            if (got != word[static_cast<size_t>(31 - j)] && ++wrong <= 5)
                ADD_FAILURE() << "address " << w << " bit " << j << " (lane " << lane_of[j] << "): RTL "
                              << word[static_cast<size_t>(31 - j)] << ", contents " << got;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MapRamDesign, DelayLineHasNoContentsAndItsVendorWidths) {
    if (tools_missing()) GTEST_SKIP() << "yosys not installed";
    map_design("bram_delay");
    EXPECT_EQ(console, "") << "no warning";
    const auto& p = only_block();
    EXPECT_EQ(p.sram_mode, 1) << "RAMB18E1 is a 20K half";
    // The contents must be present as a value and yet empty, which differs from a record where
    // they were never set.
    ASSERT_TRUE(p.p_init_arr.has_value());
    EXPECT_TRUE(p.p_init_arr->empty());
    // Compared with the ROM test, width 18 has code 5 where width 36 has 6, and the read width of
    // port B stands in the third field while that of port A stands in the first.
    EXPECT_EQ(p.output_cfg, (Lib_fpga::Tram_cfgs{0, 0, 5, 0})) << "READ_WIDTH_B 18";
    EXPECT_EQ(p.input_cfg, (Lib_fpga::Tram_cfgs{5, 0, 0, 0})) << "WRITE_WIDTH_A 18";
    EXPECT_TRUE(p.A.used);
    EXPECT_TRUE(p.B.used);
    EXPECT_EQ(p.A.addr_width, 14) << "the low address bits are tied, and a constant counts";
    EXPECT_EQ(p.B.addr_width, 14);
    EXPECT_EQ(p.data_width, 16);
}

}  // namespace
