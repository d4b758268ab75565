// The function matrix: designs of tests/designs through Yosys and the whole
// program under a set of option sets, the written netlist simulated in both
// forms with simlib/ against the RTL's own simulation (inputs in three phases
// of every clock period, reset pulses between edges). One test per design and
// option set, e.g. Function/Matrix.Equal/counter__cCP_off; ctest -L function
// runs them all.
//
// A case that fails today for a known cause stands in the table of known
// failures with its outcome and cause; it must fail that way, and the test
// fails once it passes, so the mark goes when the cause is mended. A run
// stopped only by the check of its files is simulated all the same and must
// be equal to the RTL.
//
// FunctionByHand.Run checks any design with any options, from the environment:
//   TARNU_FUNCTION_RTL      RTL file, or the name of a design of tests/designs
//   TARNU_FUNCTION_TOP      top module (default: the file's name)
//   TARNU_FUNCTION_OPTIONS  tarnu options, separated by blanks
//   TARNU_FUNCTION_FLOW     xilinx (default), generic or a Xilinx family (xc3s)
//   TARNU_FUNCTION_FORMS    fast, normal, both (default) or synthesised (Yosys's
//                           netlist with the Xilinx cell models: is a difference
//                           the program's or the flow's?)
//   TARNU_FUNCTION_CYCLES   clock cycles (default 300)
//   TARNU_FUNCTION_MIN_DEFINED  share of defined RTL output bits required
//                           (default 0.95; 0: not checked)
// It has no CTest entry: run it as
//   TARNU_FUNCTION_RTL=counter build/test/tarnu_tests --gtest_filter=FunctionByHand.*
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/function_check.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

namespace fs = std::filesystem;

struct Design {
    std::string id;    // name in the test's name
    std::string file;  // tests/designs/<file>.v, top module of the same name
    SynthFlow flow = SynthFlow::Xilinx;
    std::string family;  // Xilinx family ("" default)
    // the stimulus, where the plain random one leaves outputs x or unmoved
    std::vector<Fill> fills;
    int reset_pulse_every = 16;
    int corners = 0;
    std::vector<std::string> constant_bits;
    int cycles = 0;      // clock cycles; 0: the check's default
};

Design xilinx(const std::string& name, const std::string& family = "") {
    Design d;
    d.id = family.empty() ? name : name + "_" + family;
    d.file = name;
    d.family = family;
    return d;
}
Design generic(const std::string& name) {
    Design d;
    d.id = name + "_gen";
    d.file = name;
    d.flow = SynthFlow::Generic;
    return d;
}
// memory written (or a register chain loaded) before the random cycles read it
Design filled(Design d, std::vector<Fill> fills) {
    d.fills = std::move(fills);
    return d;
}
// deep state (a saturating count, a serial frame, a program) that a reset
// every few cycles would never let reach its far states
Design resets_every(Design d, int every) {
    d.reset_pulse_every = every;
    return d;
}
Design rare_resets(Design d) { return resets_every(std::move(d), 128); }
// wide gates whose output moves only on all zeros or all ones
Design corners(Design d) {
    d.corners = 8;
    return d;
}
// An RTL that instantiates Xilinx cells, simulated with their models.
Design vendor(const std::string& name) {
    Design d;
    d.id = name;
    d.file = name;
    d.flow = SynthFlow::Vendor;
    return d;
}
// A design whose outputs need more cycles than the default to change.
Design longer(Design d, int cycles) {
    d.cycles = cycles;
    return d;
}

// Every design of the matrix: Yosys's Xilinx flow, "_gen" the generic-cell flow.
// Every case's RTL must answer with defined outputs that move (check_function):
// the memories are written whole before the random cycles read them (both RAM
// ports at once, half the words each; the delay line writes its 1024 words;
// the shift register loads its 16 stages).
const std::vector<Design>& designs() {
    static const std::vector<Design> d = {
        xilinx("counter"),      xilinx("adder8"),      xilinx("subtractor"),   xilinx("comparator"),
        rare_resets(xilinx("fsm")), xilinx("shift_reg"), xilinx("alu"),        xilinx("mux_tree"),
        xilinx("lfsr_crc"),     xilinx("regfile"),     xilinx("latch_user"),   xilinx("hier_clock"),
        filled(xilinx("bram_delay"), {{"", 0, 1024, {{"we", 1}}}}),
        xilinx("bram_rom"),     xilinx("lfsr_preset"), xilinx("port_ranges"),
        filled(xilinx("shift_en"), {{"", 0, 16, {{"en", 1}}}}),
        filled(xilinx("regfile_bram"), {{"waddr", 0, 32, {{"we", 1}}}}),
        xilinx("rom_bram"),     xilinx("ram_init"),
        filled(xilinx("ram_tdp"), {{"addr_a", 0, 128, {{"we_a", 1}, {"we_b", 1}}}, {"addr_b", 128, 128, {}}}),
        xilinx("updown16"),     xilinx("accum"),       xilinx("crc16"),
        xilinx("mux_reg"),      xilinx("pair_reg"),    rare_resets(xilinx("uart")), corners(xilinx("wide_gates")),
        corners(xilinx("cmp_penc")),
        xilinx("mult8", "xc3s"),  xilinx("mult_signed", "xc3s"),
        // a serial frame of up to 320 cycles: about one reset in the run
        longer(resets_every(xilinx("uart_axis"), 8192), 4000), xilinx("carry_arith"), vendor("carry4_cells"),
        generic("counter"),     generic("alu"),        generic("latch_user"),  generic("lfsr_preset"),
        corners(generic("wide_gates")), generic("l2t_tree"), corners(generic("own_cells")), generic("alu_asc"),
        // the program has 15 words: pc[4] stays 0
        [] {
            Design t = rare_resets(generic("tiny_cpu"));
            t.constant_bits = {"pc[4]"};
            return t;
        }(),
    };
    return d;
}

const Design* find_design(const std::string& id) {
    for (const Design& d : designs())
        if (d.id == id) return &d;
    return nullptr;
}

struct OptionSet {
    std::string id;
    std::vector<std::string> options;
    std::vector<std::string> designs;  // empty: every design
};

// The option sets and the designs each runs on: where the option acts (a
// clock of ten or more registers on the carry lines, adder chains, which the
// Vivado library mode makes of the carry blocks, wide gates, registers with
// set or reset, latches), both forms always.
const std::vector<OptionSet>& option_sets() {
    static const std::vector<OptionSet> s = {
        {"default", {}, {}},
        {"xvivado", {"-lib", "xvivado"},
         {"counter", "adder8", "subtractor", "comparator", "alu", "updown16", "accum", "uart", "wide_gates",
          "uart_axis", "carry_arith", "carry4_cells"}},
        {"cCP_off", {"-cCP"}, {"shift_en", "accum"}},
        {"cgb", {"+cgb"}, {"shift_en", "accum"}},
        {"cgbc", {"+cgb", "+cgbc"}, {"accum"}},
        {"cgo", {"-cgo", "2"}, {"accum"}},
        {"skew_off", {"-s"}, {"crc16", "accum"}},
        {"speed", {"+sp"}, {"alu", "uart"}},
        {"Coutp", {"+Coutp"}, {"subtractor", "adder8"}},
        // a carry chain ending next to a pad on the bottom row
        {"Coutp_xvivado", {"-lib", "xvivado", "+Coutp"}, {"cmp_penc"}},
        {"Cinp", {"+Cinp"}, {"subtractor", "counter"}},
        {"av", {"-lib", "xvivado", "+av"}, {"adder8", "accum"}},
        {"gate_CP", {"++gate_CP"}, {"wide_gates_gen", "comparator"}},
        {"gate_CP_xvivado", {"-lib", "xvivado", "++gate_CP"}, {"wide_gates"}},
        {"pg_off", {"-pg"}, {"updown16", "counter"}},
        {"dual_KPE_off", {"--dual_KPE"}, {"pair_reg"}},
        {"dual_KPE_off_xvivado", {"-lib", "xvivado", "--dual_KPE"}, {"accum"}},
        {"compact_off", {"-c"}, {"alu"}},
        {"del_FF_off", {"-df"}, {"accum", "fsm"}},
        {"del_latch_off", {"-dl"}, {"latch_user"}},
        {"mXA_off", {"-lib", "xvivado", "-mXA"}, {"adder8"}},
        {"mMA_off", {"-lib", "xvivado", "-mMA"}, {"counter"}},
        {"AF_off", {"-lib", "xvivado", "-AF"}, {"accum"}},
        {"rif_off", {"-rif"}, {"crc16"}},
        {"quad_off", {"-q"}, {"alu"}},
        {"pB", {"-pB", "10,10,40,40"}, {"counter"}},
        {"tm_best", {"-tm", "1"}, {"uart"}},
        {"om_lowpower", {"-om", "1"}, {"accum"}},
        {"sf", {"-sf", "0.5"}, {"crc16"}},
        {"et_off", {"-et"}, {"uart"}},
        {"A4", {"-A", "4"}, {"counter", "accum"}},
        {"uCIO", {"+uCIO"}, {"port_ranges"}},
    };
    return s;
}

const OptionSet* find_option_set(const std::string& id) {
    for (const OptionSet& o : option_sets())
        if (o.id == id) return &o;
    return nullptr;
}

// A case that fails today, and how.
struct Known {
    std::string design, option_set;
    NetlistForm form;
    Outcome outcome;
    std::string cause;
    // stopped by the check of its files, and its netlist differs from the RTL too
    bool sim_differs = false;
};

// Entries name the open issue that owns the cause, e.g.
// {"design", "option set", NetlistForm::Normal, Outcome::Differs, "issue N: cause"}.
const std::vector<Known>& known_failures() {
    static const std::vector<Known> k = {};
    return k;
}

const Known* find_known(const std::string& design, const std::string& option_set, NetlistForm form) {
    for (const Known& k : known_failures())
        if (k.design == design && k.option_set == option_set && k.form == form) return &k;
    return nullptr;
}

struct MatrixCase {
    std::string design, option_set;
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.design << " " << c.option_set; }

// TARNU_FUNCTION_SURVEY=1: every option set on every design (a survey by
// hand, too long for CI).
std::vector<MatrixCase> matrix_cases() {
    const bool survey = std::getenv("TARNU_FUNCTION_SURVEY") != nullptr;
    std::vector<MatrixCase> v;
    for (const OptionSet& o : option_sets()) {
        const bool xilinx_only = std::find(o.options.begin(), o.options.end(), "-lib") != o.options.end();
        for (const Design& d : designs()) {
            if (xilinx_only && (d.flow == SynthFlow::Generic || !d.family.empty())) continue;
            const bool listed = o.designs.empty() || std::find(o.designs.begin(), o.designs.end(), d.id) != o.designs.end();
            if (survey || listed) v.push_back({d.id, o.id});
        }
    }
    return v;
}

FunctionCase function_case(const Design& d, const OptionSet& o) {
    FunctionCase c;
    c.rtl = corpus_design(d.file);
    c.top = d.file;
    c.flow = d.flow;
    c.xilinx.family = d.family;
    c.options = o.options;
    c.fills = d.fills;
    c.reset_pulse_every = d.reset_pulse_every;
    c.corners = d.corners;
    c.constant_bits = d.constant_bits;
    if (d.cycles > 0) c.cycles = d.cycles;
    // the default row also checks the netlist's ports and warnings; that a
    // second run writes the same files stays with the corpus tests
    // (tests/output), which keeps the matrix within CI's time
    c.check_netlist = o.id == "default";
    return c;
}

class Matrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(Matrix, Equal) {
    const MatrixCase& m = GetParam();
    const Design* d = find_design(m.design);
    const OptionSet* o = find_option_set(m.option_set);
    ASSERT_TRUE(d != nullptr && o != nullptr);
    const TempDir dir("function_" + m.design + "_" + m.option_set);
    const FunctionResult r = check_function(function_case(*d, *o), dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    std::printf("function-matrix %s %s defined %.1f%% of the RTL's output bits\n", m.design.c_str(),
                m.option_set.c_str(), r.defined.overall * 100);
    for (const FormResult& f : r.forms) {
        const Known* k = find_known(m.design, m.option_set, f.form);
        const Outcome got = f.outcome();
        // one line per form, for the matrix's figures
        std::cout << "function-matrix " << m.design << " " << m.option_set << " " << form_name(f.form) << " "
                  << (got == Outcome::Equal ? "equal" : k != nullptr && got == k->outcome ? "expected-to-fail" : "FAILED")
                  << (got == Outcome::Differs ? " (" + std::to_string(f.differing) + " of " + std::to_string(f.samples) + ")" : "")
                  << (got == Outcome::Stopped && f.simulated
                          ? f.diffs.empty() ? " (simulates equal)" : " (and differs in " + std::to_string(f.differing) + ")"
                          : "")
                  << (k != nullptr ? " [" + k->cause + "]" : "") << "\n";
        if (k == nullptr) {
            EXPECT_EQ(outcome_name(got), std::string(outcome_name(Outcome::Equal))) << f.report();
        } else if (got == Outcome::Equal) {
            ADD_FAILURE() << form_name(f.form) << " form is equal: fixed: remove the expected-to-fail mark (" << k->cause
                          << ")";
        } else if (got == Outcome::Stopped && f.simulated && k->sim_differs && f.diffs.empty()) {
            ADD_FAILURE() << form_name(f.form) << " form simulates equal: fixed: remove the mark of its difference ("
                          << k->cause << ")";
        } else if (got == Outcome::Stopped && f.simulated && !k->sim_differs && !f.diffs.empty()) {
            // stopped by the check of its files, the netlist still has to simulate like the RTL
            ADD_FAILURE() << form_name(f.form) << " form stopped (" << k->cause << ") and its netlist differs from the RTL in "
                          << f.differing << " of " << f.samples << " samples\n" << f.diffs.front();
        } else if (got != k->outcome) {
            ADD_FAILURE() << form_name(f.form) << " form expected to fail as \"" << outcome_name(k->outcome) << "\" ("
                          << k->cause << "), but: " << outcome_name(got) << "\n" << f.report();
        }
    }
    for (const std::string& name : r.forms_disagree)
        ADD_FAILURE() << "the fast and normal runs wrote different " << name;
    // -lib auto on a Yosys netlist: a note when it holds carry blocks, none otherwise
    if (d->flow != SynthFlow::Generic && o->options.empty()) {
        std::string error;
        bool missing = false;
        const std::string net = synthesise(function_case(*d, *o), dir.path(), error, missing);
        ASSERT_FALSE(net.empty()) << error;
        const bool carry = read_text_file(net).find(" CARRY4 ") != std::string::npos;
        for (const FormResult& f : r.forms)
            EXPECT_EQ(f.output.find("CARRY4 cells become gates; -lib xvivado puts them on carry chains") !=
                          std::string::npos,
                      carry)
                << form_name(f.form) << " form";
    }
}

INSTANTIATE_TEST_SUITE_P(Function, Matrix, ::testing::ValuesIn(matrix_cases()), [](const auto& info) {
    return info.param.design + "__" + info.param.option_set;
});

// The table names only designs and option sets that exist, and marks only
// cases that the matrix runs.
TEST(FunctionMatrixTable, KnownFailuresAreCasesOfTheMatrix) {
    const auto cases = matrix_cases();
    for (const Known& k : known_failures()) {
        const bool run = std::any_of(cases.begin(), cases.end(), [&](const MatrixCase& c) {
            return c.design == k.design && c.option_set == k.option_set;
        });
        EXPECT_TRUE(run) << k.design << " " << k.option_set << " is marked but not run";
        EXPECT_FALSE(k.cause.empty()) << k.design << " " << k.option_set;
        EXPECT_NE(k.outcome, Outcome::Equal);
    }
    for (const OptionSet& o : option_sets())
        for (const std::string& d : o.designs) EXPECT_NE(find_design(d), nullptr) << o.id << ": " << d;
}

std::string env(const char* name, const std::string& fallback = "") {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

TEST(FunctionByHand, Run) {
    const std::string rtl = env("TARNU_FUNCTION_RTL");
    if (rtl.empty()) GTEST_SKIP() << "TARNU_FUNCTION_RTL is not set";
    FunctionCase c;
    c.rtl = fs::exists(rtl) ? rtl : corpus_design(rtl);
    c.top = env("TARNU_FUNCTION_TOP", fs::path(c.rtl).stem().string());
    std::istringstream words(env("TARNU_FUNCTION_OPTIONS"));
    for (std::string w; words >> w;) c.options.push_back(w);
    const std::string flow = env("TARNU_FUNCTION_FLOW", "xilinx");
    if (flow == "generic")
        c.flow = SynthFlow::Generic;
    else if (flow != "xilinx")
        c.xilinx.family = flow;
    const std::string forms = env("TARNU_FUNCTION_FORMS", "both");
    if (forms == "fast") c.forms = {NetlistForm::Fast};
    if (forms == "normal") c.forms = {NetlistForm::Normal};
    if (forms == "synthesised") c.forms = {NetlistForm::Synthesised};
    c.cycles = std::stoi(env("TARNU_FUNCTION_CYCLES", "300"));
    c.min_defined = std::stod(env("TARNU_FUNCTION_MIN_DEFINED", "0.95"));
    c.check_netlist = true;
    const TempDir dir("function_by_hand");
    const FunctionResult r = check_function(c, dir.path());
    if (r.tool_missing) GTEST_SKIP() << r.failure;
    std::cout << "work folder: " << dir.path() << " (kept when the test fails or TARNU_KEEP_TEMP is set)\n";
    EXPECT_TRUE(r.equal()) << r.report();
}

}  // namespace
