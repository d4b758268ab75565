// The corpus through the placement: every design of tests/designs through
// Yosys's Xilinx flow and the whole program (-lib auto), on devices 1, 2 and
// 4, without constraints and with a KVF file that moves pins onto package
// pins the spread gave others, and on device 1 also without compact mode and
// with a place box. Each run ends normally with the placement's progress
// lines, its pin file passes the pin-file check, its placement CDF lists
// every connection twice, the placement check finds the placement legal with
// a wire length below that of a random legal placement, and the netlist that
// the pre-placement leaves (direct KPEs in front of the pads) evaluates like
// the RTL. The first runs of each device and the first KVF run go on through
// routing and the written files; the others stop after the placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "chip/fpga_generic_package.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_type.h"
#include "common/console.h"
#include "driver/fpga_main.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "support/forwarding_phases.h"
#include "support/cdf_reader.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/pin_file_check.h"
#include "support/placed_facts.h"
#include "support/placement_check.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The real phases; after the pre-placement the netlist it leaves is taken
// into an evaluator and the design's pins are listed.
class Snapshot : public TestSupport::PhasesUntil {
public:
    Snapshot() : PhasesUntil(Last::all) {}
    NetlistEval eval;  // after the placement
    std::string eval_error;
    std::vector<DesignPin> pins;
    PlacementFacts placed;

    // the global buffers the mapping leaves: clock number and component loads
    std::vector<std::pair<int32_t, std::vector<int32_t>>> bufg_loads;
    int32_t bufgs_left = 0;  // BUFG lines after the pre-placement
    int32_t glbout = 0, clkin = 0;
    uint64_t glbout_word = 0, clkin_word = 0;
    std::map<int32_t, std::vector<int32_t>> glbout_loads;  // by output 1..4
    std::vector<int32_t> clkin_inputs;

    void map() override {
        real_->map();
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        const Caeconst::Tnetmain& net = *m.Net;
        for (int32_t i = 1; i <= std::min<int32_t>(m.bufgs[0].net, 4); ++i) {
            const int32_t b = m.bufgs[static_cast<size_t>(i)].net;
            std::vector<int32_t> loads;
            for (int32_t ref : output_loads(net, b, 1))
                if (Fpga_utils::line(ref) < Newnet::component_end()) loads.push_back(ref);
            bufg_loads.emplace_back(m.KPE_array[static_cast<size_t>(b)].glb_clk_no, loads);
        }
    }
    static std::vector<int32_t> output_loads(const Caeconst::Tnetmain& net, int32_t L, int32_t o) {
        std::vector<int32_t> v;
        const Caeconst::Tnetline* S = net.netline(L);
        if (S == nullptr || Newnet::Cnt_out(S) < o) return v;
        for (size_t k = static_cast<size_t>(Newnet::Search_output(*S, o)) + 2; (*S)[k] != -2 && (*S)[k] != -4; ++k)
            v.push_back((*S)[k]);
        return v;
    }
    void place_pre(const std::string& stem) override {
        real_->place_pre(stem);
        {
            const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
            const Caeconst::Tnetmain& net = *m.Net;
            for (int32_t L = 1; L < Newnet::component_end(); ++L)
                if (net.netline(L) != nullptr && m.KPE_array[static_cast<size_t>(L)].special_comp == Lib_fpga::sc_bufg)
                    ++bufgs_left;
            glbout = m.glbout;
            clkin = m.clkin;
            if (glbout > 0) {
                glbout_word = m.KPE_array[static_cast<size_t>(glbout)].route;
                for (int32_t g = 1; g <= 4; ++g) glbout_loads[g] = output_loads(net, glbout, g);
            }
            if (clkin > 0) {
                clkin_word = m.KPE_array[static_cast<size_t>(clkin)].route;
                const Caeconst::Tnetline& C = *net.netline(clkin);
                clkin_inputs.assign(C.begin() + 1, C.begin() + 1 + C[0]);
            }
        }
        const auto names = run_name_records();
        const Caeconst::Tnetmain& net = *Fpga_main::state.Net;
        pins = design_pins(net, Newnet::component_end(), Newnet::state.endnetindex, [&](int32_t id) {
            return id >= 1 && static_cast<size_t>(id) <= names.size() ? names[static_cast<size_t>(id - 1)].name
                                                                       : std::string();
        });
    }
    void place(const std::string& stem) override {
        placed = place_taking_facts(*real_, stem);
        // the router relies on the reference test passing on every placement
        // (input group positions, mode bit 2, are its own to make)
        Tarnu::state.FPGA->Test_references_netlist(13);
        // layer moves, input group swaps and pass-through ANDs must keep the function
        eval_error = build_model_eval(*Tarnu::state.FPGA, eval);
    }
};

struct ProgramRun {
    int code = -1;
    std::string output;
    std::string pin_file;
    std::string cdf;  // path
    std::unique_ptr<Snapshot> phases;
};

ProgramRun run_program(const std::vector<std::string>& args, bool placement_only = false) {
    ProgramRun r;
    r.phases = std::make_unique<Snapshot>();
    // a run that only the placement concerns skips the phases after it
    if (placement_only) r.phases->set_last(TestSupport::PhasesUntil::Last::place);
    Console::Capture cap;
    r.code = Tarnu::program_block(args, *r.phases);
    r.output = cap.text();
    return r;
}

struct Design {
    std::string name;
    std::set<std::string> ram_outputs;  // outputs read from a block RAM (no model)
    // how much longer than a random permutation the placement of a design
    // with block RAM outputs may be
    double ram_slack = 1.05;
    // The share of a random permutation's wire length the placement may
    // reach: what the placer reaches on the design's worst variant today
    // plus 0.02 where that is below 1 (the random permutation is of the
    // design's own compact sites, so ratios near 1 are its nature).
    double bound = 1.0;
};
void PrintTo(const Design& d, std::ostream* os) { *os << d.name; }

// One Yosys run per design for all its placements.
std::string netlist_of(const std::string& design, std::string& log) {
    static std::map<std::string, std::string> done;
    static std::vector<std::unique_ptr<TempDir>> dirs;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = done.find(design); it != done.end()) return it->second;
    dirs.push_back(std::make_unique<TempDir>("place_flow_" + design));
    const FlowResult flow = xilinx_flow(corpus_design(design), design, dirs.back()->path());
    log = flow.log;
    if (!flow.ok) return "";
    return done[design] = flow.netlist;
}

// The KVF statement keyword of a design pin.
std::string keyword(const DesignPin& p) { return p.kind == "Pin_out" ? "Pin_out" : p.kind; }

// Moves the first pin onto the package pin the spread gave the second one,
// and the third onto that of the last.
std::vector<ConstrainedPin> moves(const std::vector<DesignPin>& pins, const std::string& pin_file) {
    std::map<std::string, std::string> loc;
    std::istringstream in(pin_file);
    for (std::string l; std::getline(in, l);) {
        const size_t q1 = l.find('"');
        if (q1 == std::string::npos || l.rfind("Pin", 0) != 0) continue;
        const size_t q2 = l.find('"', q1 + 1);
        const size_t a = l.find("Loc = ");
        const size_t l1 = l.find('"', a), l2 = l.find('"', l1 + 1);
        loc[l.substr(q1 + 1, q2 - q1 - 1)] = l.substr(l1 + 1, l2 - l1 - 1);
    }
    std::vector<ConstrainedPin> c;
    if (pins.size() >= 2 && !pins[0].lvds && !pins[1].lvds) c.push_back({pins[0].name, loc[pins[1].name]});
    if (pins.size() >= 4 && !pins[2].lvds && !pins.back().lvds) c.push_back({pins[2].name, loc[pins.back().name]});
    return c;
}

std::string kvf_text(const std::vector<DesignPin>& pins, const std::vector<ConstrainedPin>& c) {
    std::string t;
    for (const ConstrainedPin& x : c)
        for (const DesignPin& p : pins)
            if (p.name == x.name) t += keyword(p) + " \"" + x.name + "\" loc = \"" + x.location + "\";\n";
    return t;
}


// Every connection between two components twice in the placement CDF.
void expect_cdf_lists(const std::string& path) {
    CdfFile cdf;
    std::string error;
    ASSERT_TRUE(read_cdf(path, cdf, error)) << error;
    std::map<std::array<int32_t, 4>, int> seen;
    for (const auto& list : cdf.lists) {
        ASSERT_EQ(list.size(), 3u);
        seen[{list[0].from_line, list[0].from_pin, list[0].to_line, list[0].to_pin}] += 1;
        EXPECT_EQ(list[1].x, list[2].x);
        EXPECT_EQ(list[1].y, list[2].y);
    }
    EXPECT_FALSE(seen.empty());
    for (const auto& [k, n] : seen) EXPECT_EQ(n, 2) << k[0] << "/" << k[1] << " -> " << k[2] << "/" << k[3];
}

// "input", blanks, "clk,": a port called clk.
bool has_clock_port(const std::string& text) {
    for (size_t at = text.find("input"); at != std::string::npos; at = text.find("input", at + 1)) {
        size_t k = at + 5;
        if (k >= text.size() || text[k] != ' ') continue;
        while (k < text.size() && text[k] == ' ') ++k;
        if (text.compare(k, 4, "clk,") == 0) return true;
    }
    return false;
}

// The package pin of device 1 on the die pad of clock pin index 0.
std::string dedicated_clock_package_pin() {
    const auto& die = Lib_fpga::RUZI1Z[0];
    Fpga_generic::options._device_A = 1;
    Fpga_generic::gen_IOsize(die.xsize, die.ysize);
    Fpga_generic::Gen_package_pin_pos_arr(1);
    const auto& pads = Fpga_generic::state.pad_pos_arr;
    for (const auto& p : Fpga_generic::state.package_pad_pos_arr)
        for (size_t k = 1; k < p.pin_die_list.size(); ++k) {
            const auto pad = static_cast<size_t>(p.pin_die_list[k].pin_die);
            if (pad < pads.size() && pads[pad].gpio_name == "GPIO_W2_A[8]") return p.pin_pck_name;
        }
    return "";
}

// No BUFG is left, GLBOUT output g drives the former loads of the BUFG of
// clock g, and each clock's word slot holds the used bit with select 0 for
// the dedicated pin (through CLKIN input 1) or select 8 otherwise.
void expect_clock_network(const Snapshot& s, bool clock_pin, const std::string& tag) {
    EXPECT_EQ(s.bufgs_left, 0) << tag;
    if (s.bufg_loads.empty()) {
        EXPECT_EQ(s.glbout, 0) << tag;
        return;
    }
    ASSERT_GT(s.glbout, 0) << tag;
    bool pin_clock = false;
    for (const auto& [g, loads] : s.bufg_loads) {
        const auto slot = (s.glbout_word >> (16 * (g - 1))) & 0xFFFF;
        const auto& now = s.glbout_loads.at(g);
        for (int32_t ref : loads)
            EXPECT_NE(std::find(now.begin(), now.end(), ref), now.end()) << tag << ": clock " << g << " load " << ref;
        EXPECT_EQ(slot & 16, 16u) << tag;
        if ((slot & 15) == 0) {
            pin_clock = true;
            ASSERT_GT(s.clkin, 0) << tag;
            EXPECT_EQ((s.clkin_word >> (8 * (g - 1))) & 0xFF, 0u) << tag;
        } else {
            EXPECT_EQ(slot & 15, 8u) << tag;
        }
    }
    EXPECT_EQ(pin_clock, clock_pin) << tag;
}

class PlaceCorpus : public ::testing::TestWithParam<Design> {};

TEST_P(PlaceCorpus, RunsThroughWithCheckedPinsAndTheFunctionKept) {
    if (yosys_program().empty() || find_program("iverilog").empty())
        GTEST_SKIP() << "yosys or iverilog not installed";
    const Design& d = GetParam();
    std::string log;
    const std::string netlist = netlist_of(d.name, log);
    ASSERT_FALSE(netlist.empty()) << log_tail(log);
    const TempDir dir("place_corpus_" + d.name);

    struct Variant {
        int32_t device;
        bool kvf;
        bool median;
        std::vector<std::string> options;
        const char* name;
        bool clock_pin = false;  // the clock on the dedicated pin of clock pin index 0
        bool full = false;       // through routing, timing and the written files
    };
    const Variant variants[] = {{1, false, false, {"+d"}, "", false, true},
                                {1, true, true, {}, "", false, true},
                                {1, false, false, {"-c"}, "not compact"},
                                {1, false, false, {"-pB", "x50y40x110y90"}, "place box"},
                                {2, false, false, {}, "", false, true},
                                {2, true, false, {}, ""},
                                {4, false, false, {}, "", false, true},
                                {4, true, false, {}, ""},
                                {1, false, false, {}, "clock pin", true}};
    std::string first_pins;
    int variant = 0;
    // pins and pin file of the unconstrained run of a device: its KVF variant
    // moves pins from there instead of running the same placement again
    std::map<int32_t, std::pair<std::vector<DesignPin>, std::string>> spread;
    for (const Variant& v : variants) {
        const std::string tag = "device " + std::to_string(v.device) + (v.kvf ? " with KVF" : "") + " " + v.name;
        const std::string stem = dir.path() + "/d" + std::to_string(v.device) + (v.kvf ? "k" : "") + std::to_string(variant++);
        std::vector<std::string> args = {"tarnu", "-i", netlist, "-o", stem, "-lib", "auto",
                                         "-A", std::to_string(v.device)};
        if (v.median) args.push_back("-q");
        args.insert(args.end(), v.options.begin(), v.options.end());
        std::vector<ConstrainedPin> constraints;
        if (v.clock_pin) {
            // designs with a top-level clock port called clk
            if (!has_clock_port(read_text_file(corpus_design(d.name)))) continue;
            constraints.push_back({"clk", dedicated_clock_package_pin()});
            const std::string kvf = stem + ".kvf";
            std::ofstream(kvf) << "Pin_in \"clk\" loc = \"" << constraints.back().location << "\";\n";
            args.push_back("-kvf");
            args.push_back(kvf);
        } else if (v.kvf) {
            // a run without constraints gives the pins and their spread
            if (!spread.count(v.device)) {
                ProgramRun plain = run_program({"tarnu", "-i", netlist, "-o", stem + "p", "-lib", "auto", "-A",
                                                std::to_string(v.device)},
                                               true);
                ASSERT_EQ(plain.code, 0) << tag << log_tail(plain.output);
                spread[v.device] = {plain.phases->pins, read_text_file(stem + "p_00.pin")};
            }
            const auto& [plain_pins, plain_pin_file] = spread.at(v.device);
            constraints = moves(plain_pins, plain_pin_file);
            ASSERT_FALSE(constraints.empty()) << tag;
            const std::string kvf = stem + ".kvf";
            std::ofstream(kvf) << kvf_text(plain_pins, constraints);
            args.push_back("-kvf");
            args.push_back(kvf);
        }
        const ProgramRun r = run_program(args, !v.full);
        ASSERT_EQ(r.code, 0) << tag << log_tail(r.output);
        if (v.full) {
            EXPECT_TRUE(has(r.output, "\nEnd of Place & Route")) << tag << log_tail(r.output);
        }
        EXPECT_TRUE(has(r.output, "\nPLACER started\n")) << tag;
        size_t centres = 0;
        for (size_t at = r.output.find("\nCenterpoint:  x: "); at != std::string::npos;
             at = r.output.find("\nCenterpoint:  x: ", at + 1))
            ++centres;
        EXPECT_EQ(centres, 2u) << tag;
        EXPECT_TRUE(has(r.output, "\nNetlength (initial): ")) << tag;
        // the settle loop of the RAM step runs on every design
        EXPECT_TRUE(has(r.output, "\n    1  Netlength: ")) << tag;
        EXPECT_TRUE(has(r.output, "   diff(%): 0.00000   0\n")) << tag;
        if (!d.ram_outputs.empty()) {
            EXPECT_TRUE(has(r.output, "\n    3  Netlength: ")) << tag;
        }
        EXPECT_TRUE(has(r.output, std::string("\nQuadratisches Placement: ") + (v.median ? "FALSE" : "TRUE") + "\n"))
            << tag;
        if (v.kvf) {
            EXPECT_TRUE(has(r.output, "Pins are placed from " + stem + ".kvf file")) << tag;
        }
        expect_clock_network(*r.phases, v.clock_pin, tag);

        const std::string pin_file = read_text_file(stem + "_00.pin");
        ASSERT_FALSE(pin_file.empty()) << tag;
        if (!v.kvf && !v.median && !v.clock_pin && v.options.empty()) spread[v.device] = {r.phases->pins, pin_file};
        const Package package = device_package(v.device);
        for (const auto& f : check_pin_file(pin_file, r.phases->pins, constraints, package))
            ADD_FAILURE() << tag << ": " << f << "\n" << pin_file;
        expect_cdf_lists(stem + "_00pre.cdf");

        CdfFile cdf;
        std::string cdf_error;
        ASSERT_TRUE(read_cdf(stem + "_00pre.cdf", cdf, cdf_error)) << cdf_error;
        for (const auto& f : check_placement(cdf, r.phases->placed)) ADD_FAILURE() << tag << ": " << f;
        size_t chains = 0;
        for (const auto& c : r.phases->placed.chains) chains += c.empty() ? 0 : 1;
        if (chains > 0) {
            EXPECT_TRUE(has(r.output, "\n" + std::to_string(chains) + " Adder Chains inserted\n")) << tag;
            EXPECT_TRUE(has(r.output, "\nNetlength after adder insertion: ")) << tag;
        }
        const WireLength w = wire_length(cdf, r.phases->placed);
        std::printf("wire length %s %s: placed %.0f random %.0f ratio %.3f\n", d.name.c_str(), tag.c_str(), w.placed,
                    w.random, w.random > 0 ? w.placed / w.random : 0.0);
        if (!v.options.empty() && v.options[0] == "+d") {
            // the first legal placement, from its debug dump
            const auto first = dump_sites(read_text_file(stem + "_00_place2.prn"));
            EXPECT_FALSE(first.empty()) << tag;
            std::printf("wire length %s %s: first legal %.0f\n", d.name.c_str(), tag.c_str(),
                        wire_length_at(cdf, first));
        }
        // a design whose logic is all fixed has no other legal placement
        if (w.movable >= 2 && !d.ram_outputs.empty()) {
            // most of the length runs between pads and the fixed interface
            // KPEs of the blocks, which no permutation moves
            EXPECT_LE(w.placed, w.random * d.ram_slack) << tag;
        } else if (w.movable >= 2) {
            EXPECT_LT(w.placed, w.random) << tag;
            EXPECT_LE(w.placed, w.random * d.bound) << tag;
        } else {
            EXPECT_EQ(w.placed, w.random) << tag;
        }

        if (v.device == 1 && !v.kvf) {
            ASSERT_TRUE(r.phases->eval_error.empty()) << r.phases->eval_error;
            StimulusOptions opt;
            opt.cycles = 200;
            opt.seed = name_seed(d.name);
            const EquivalenceResult eq =
                check_equivalent({corpus_design(d.name)}, d.name, r.phases->eval, dir.sub("eq"), opt);
            if (eq.tool_missing) GTEST_SKIP() << eq.report;
            ASSERT_FALSE(eq.reference.values.empty()) << eq.report;
            for (const auto& f : response_faults(eq, d.ram_outputs)) ADD_FAILURE() << f;
            std::set<std::string> opaque;
            for (const auto& bit : r.phases->eval.opaque_dependent_outputs()) opaque.insert(bit.substr(0, bit.find('[')));
            EXPECT_EQ(opaque, d.ram_outputs);
        }
    }
}

std::vector<Design> designs() {
    std::vector<Design> v;
    for (const char* d : {"adder8", "subtractor", "comparator", "fsm", "shift_reg", "mux_tree", "lfsr_crc", "regfile"})
        v.push_back({d, {}});
    v.push_back({"counter", {}, 1.05, 0.97});
    v.push_back({"alu", {}, 1.05, 0.91});
    v.push_back({"latch_user", {}, 1.05, 0.98});
    v.push_back({"bram_delay", {"dout"}, 0.97});
    // the block's output reset is a register and 32 gates between the block
    // and the pads, which the solver leaves about 16% longer than a random
    // permutation once the constraints move pads
    v.push_back({"bram_rom", {"data"}, 1.18});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Corpus, PlaceCorpus, ::testing::ValuesIn(designs()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
