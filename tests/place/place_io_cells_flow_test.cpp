// The IO cells' registers through the whole program: an RTL fixture goes
// through Yosys's generic flow with its DDR cells, or its flip-flops marked
// for the IO cells ("LOGIC_" and ".LOC PAD" parameters), instantiated in the
// netlist tarnu reads; tarnu runs with its real phases, and the netlist after
// the mapping and after the placement (DDR cells and marked flip-flops inside
// IO_SEL elements) evaluates like the RTL under Icarus. Each comparison also
// meets hand-made faults of the placed IO cells, which it must catch.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "driver/fpga_main.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "place/place_fixture.h"
#include "support/forwarding_phases.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/cdf_reader.h"
#include "support/netlist_eval.h"
#include "support/placement_check.h"
#include "support/reference_sim.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A hand-made fault of the placed netlist or its pin records. Applying it a
// second time undoes it.
struct Fault {
    std::string what;
    std::function<void(Caeconst::Tnetmain&, Lib_fpga::Tpin_array&)> toggle;
};

const Lib_fpga::Tpin* pin_named(const Lib_fpga::Tpin_array& pins, const std::string& name) {
    for (size_t i = 1; i < pins.size() && static_cast<int32_t>(i) <= pins[0].pin_die_no; ++i)
        if (pins[i].iname == name || pins[i].oname == name) return &pins[i];
    return nullptr;
}
Lib_fpga::Tpin& pin_named(Lib_fpga::Tpin_array& pins, const std::string& name) {
    const Lib_fpga::Tpin* p = pin_named(static_cast<const Lib_fpga::Tpin_array&>(pins), name);
    if (p == nullptr) throw std::runtime_error("no pin " + name);
    return const_cast<Lib_fpga::Tpin&>(*p);
}

// The real phases; the netlist is taken into evaluators after the mapping
// and after the placement, and after the placement once more with each fault.
class Probe : public TestSupport::ForwardingPhases {
public:
    explicit Probe(std::vector<Fault> faults) : faults_(std::move(faults)) {}
    NetlistEval mapped, placed;
    std::vector<NetlistEval> faulty;
    std::string error;
    Lib_fpga::Tpin_array pins;       // after the placement
    PlacementFacts placed_facts;     // for the placement check
    std::map<std::string, int> generic_cells_mapped, generic_cells_placed;  // IDDR, ODDR lines

    void map() override {
        real_->map();
        generic_cells_mapped = ddr_lines();
        take(mapped, false, "after the mapping");
    }
    void place(const std::string& stem) override {
        const auto fixed = fixed_sites(*Tarnu::state.FPGA->Net, Tarnu::state.FPGA->KPE_array, Newnet::component_end());
        real_->place(stem);
        Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        placed_facts = placement_facts(*m.Net, m.KPE_array, Newnet::component_end(), Fpga_generic::options._device_A);
        placed_facts.fixed = fixed;
        pins = *m.Pin_array;
        generic_cells_placed = ddr_lines();
        take(placed, true, "after the placement");
        for (const Fault& f : faults_) {
            f.toggle(*m.Net, *m.Pin_array);
            faulty.emplace_back();
            take(faulty.back(), true, f.what);
            f.toggle(*m.Net, *m.Pin_array);
        }
    }

private:
    std::vector<Fault> faults_;

    void take(NetlistEval& e, bool with_pins, const std::string& what) {
        const std::string why = build_model_eval(*Tarnu::state.FPGA, e, {.pin_records = with_pins});
        if (!why.empty()) error += what + ": " + why + "\n";
    }
    // Generic IDDR and ODDR lines of the netlist, by the name of their type.
    static std::map<std::string, int> ddr_lines() {
        const Fpga_generic::TFPGA_generic& m = *Tarnu::state.FPGA;
        const auto names = run_name_records();
        std::map<std::string, int> n;
        for (int32_t L = 1; L < Newnet::component_end(); ++L) {
            const Caeconst::Tnetline* S = m.Net->netline(L);
            if (S == nullptr) continue;
            const int32_t w = (*S)[static_cast<size_t>((*S)[0]) + 2];
            if (w < 0 || (static_cast<uint32_t>(w) & 0x40000000u) != 0) continue;
            const auto s = static_cast<size_t>(w & 0xFFFF);
            if (s == 0 || s > names.size()) continue;
            const std::string& name = names[s - 1].name;
            if (name == "IDDR" || name == "ODDR") ++n[name];
        }
        return n;
    }
};

struct Flow {
    int code = -1;
    std::string output;
    std::string stem;  // of the run's output files
    std::unique_ptr<Probe> probe;
};

// The fixture with `define_name` defined through the generic flow, then tarnu.
Flow run_fixture(const std::string& fixture, const std::string& define_name, const std::string& top,
                 const TempDir& dir, std::vector<Fault> faults, const std::string& kvf = "") {
    Flow r;
    const std::string source = dir.path() + "/" + top + "_cells.v";
    std::ofstream(source) << "`define " << define_name << "\n" << read_text_file(fixture);
    const FlowResult flow = generic_flow(source, top, dir.sub("flow"));
    if (!flow.ok) {
        r.output = log_tail(flow.log);
        return r;
    }
    r.probe = std::make_unique<Probe>(std::move(faults));
    r.stem = dir.sub("out") + "/" + top;
    std::vector<std::string> args = {"tarnu", "-i", flow.netlist, "-o", r.stem};
    if (!kvf.empty()) {
        const std::string path = dir.path() + "/" + top + ".kvf";
        std::ofstream(path) << kvf;
        args.insert(args.end(), {"-kvf", path});
    }
    Console::Capture cap;
    r.code = Tarnu::program_block(args, *r.probe);
    r.output = cap.text();
    return r;
}

std::string fixture(const std::string& name) { return source_dir() + "/tests/fixtures/place/" + name; }

EquivalenceResult against_rtl(const std::string& rtl, const std::string& top, NetlistEval& e, const std::string& dir) {
    StimulusOptions opt;
    opt.cycles = 200;
    opt.seed = name_seed(top);
    return check_equivalent({rtl}, top, e, dir, opt);
}

// The placement is legal (IO_SELs at their pads, forwarding and DDR-select
// KPEs fixed at their sites); the mapped and the placed netlist answer as
// the RTL; every fault is caught.
void expect_like_rtl_and_faults_caught(Flow& f, const std::string& rtl, const std::string& top,
                                       const std::vector<Fault>& faults, const TempDir& dir) {
    CdfFile cdf;
    std::string cdf_error;
    ASSERT_TRUE(read_cdf(f.stem + "_00pre.cdf", cdf, cdf_error)) << cdf_error;
    EXPECT_EQ(check_placement(cdf, f.probe->placed_facts), std::vector<std::string>{});
    ASSERT_TRUE(f.probe->error.empty()) << f.probe->error;
    int n = 0;
    for (auto* e : {&f.probe->mapped, &f.probe->placed}) {
        const EquivalenceResult eq = against_rtl(rtl, top, *e, dir.sub("eq" + std::to_string(n)));
        SCOPED_TRACE(n++ == 0 ? "after the mapping" : "after the placement");
        ASSERT_FALSE(eq.reference.values.empty()) << eq.report;
        for (const auto& d : response_faults(eq, {})) ADD_FAILURE() << d;
    }
    ASSERT_EQ(f.probe->faulty.size(), faults.size());
    for (size_t k = 0; k < faults.size(); ++k) {
        const EquivalenceResult eq =
            against_rtl(rtl, top, f.probe->faulty[k], dir.sub("fault" + std::to_string(k)));
        EXPECT_TRUE(has(eq.report, "the netlist differs from the reference")) << faults[k].what << "\n" << eq.report;
    }
}

// Swaps every connection from output a of line L with one from output b.
void swap_loads(Caeconst::Tnetmain& net, int32_t L, int32_t a, int32_t b) {
    const uint32_t ra = static_cast<uint32_t>(L * 512 + a), rb = static_cast<uint32_t>(L * 512 + b);
    for (int32_t k = 1; k <= Newnet::state.endnetindex; ++k) {
        Caeconst::Tnetline* S = net.netline(k);
        if (S == nullptr) continue;
        for (int32_t i = 1; i <= (*S)[0]; ++i) {
            auto& ref = (*S)[static_cast<size_t>(i)];
            const uint32_t u = static_cast<uint32_t>(ref), plain = u & 0x7FFFFFFFu, inv = u & 0x80000000u;
            if (plain == ra) ref = static_cast<int32_t>(rb | inv);
            else if (plain == rb) ref = static_cast<int32_t>(ra | inv);
        }
    }
}

// IDDRs (one with its clock inverted) and an ODDR with its DDR select, on a
// fabric clock and on that clock through a BUFG: the mapping leaves the
// generic cells, the placement moves each into the IO_SEL of its pad with
// its clock through a forwarding KPE or from GLBOUT; both evaluate like the
// RTL. Faults: the IDDR's edge outputs swapped, the
// ODDR's two data words swapped, the inverted IDDR's clock code taken as
// plain.
TEST(IoCellsFlow, DdrRegistersKeepTheirFunction) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const TempDir dir("io_cells_ddr");
    const std::vector<Fault> faults = {
        {"IDDR edge outputs swapped",
         [](Caeconst::Tnetmain& net, Lib_fpga::Tpin_array& pins) {
             swap_loads(net, pin_named(pins, "d").IO_SEL_net, 1, 2);
         }},
        {"ODDR data words swapped",
         [](Caeconst::Tnetmain& net, Lib_fpga::Tpin_array& pins) {
             Caeconst::Tnetline& N = *net.netline(pin_named(pins, "y").IO_SEL_net);
             std::swap(N[6], N[8]);
         }},
        {"inverted IDDR clock taken as plain",
         [](Caeconst::Tnetmain&, Lib_fpga::Tpin_array& pins) { pin_named(pins, "e").clk_in_inv ^= 3; }},
    };
    Flow f = run_fixture(fixture("ddr_io.v"), "DDR_CELLS", "ddr_io", dir, faults);
    ASSERT_NE(f.probe, nullptr) << f.output;
    ASSERT_EQ(f.code, 0) << log_tail(f.output);
    EXPECT_EQ(f.probe->generic_cells_mapped, (std::map<std::string, int>{{"IDDR", 2}, {"ODDR", 1}}));
    EXPECT_TRUE(f.probe->generic_cells_placed.empty());
    const Lib_fpga::Tpin_array& pins = f.probe->pins;
    for (const char* name : {"d", "e", "y"}) {
        const Lib_fpga::Tpin* p = pin_named(pins, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_GT(p->IO_SEL_net, 0) << name;
    }
    const Lib_fpga::Tpin& d = *pin_named(pins, "d");
    const Lib_fpga::Tpin& e = *pin_named(pins, "e");
    const Lib_fpga::Tpin& y = *pin_named(pins, "y");
    EXPECT_GT(d.IDDR, 0);
    EXPECT_EQ(d.FF_in_path, 3);
    EXPECT_EQ(d.clk_in_source, 12);
    EXPECT_EQ(d.clk_in_inv, 2);
    EXPECT_EQ(e.clk_in_inv, 1);
    EXPECT_GE(e.clk_in_source, 0);
    EXPECT_LE(e.clk_in_source, 3);
    EXPECT_GT(y.ODDR, 0);
    EXPECT_EQ(y.FF_out_path, 3);
    EXPECT_EQ(y.clk_out_source, e.clk_in_source);
    EXPECT_EQ(y.clk_out_inv, 1);
    expect_like_rtl_and_faults_caught(f, fixture("ddr_io.v"), "ddr_io", faults, dir);
}

// Flip-flops marked by "LOGIC_" and ".LOC PAD" parameters on a clock through
// a BUFG: the input register and both output registers (one on the falling
// edge) move into the IO cells on the global clock, the marked register
// whose pad also feeds logic stays; an unmarked output register moves on the
// constraints' request (ff_obf), an input request whose pad feeds logic is
// cleared. The placed netlist evaluates like the RTL. Faults: an output
// register on the other edge, the input register left out of its path.
TEST(IoCellsFlow, MarkedRegistersMoveIntoTheIoCells) {
    if (yosys_program().empty() || find_program("iverilog").empty()) GTEST_SKIP() << "yosys or iverilog not installed";
    const TempDir dir("io_cells_marks");
    const std::vector<Fault> faults = {
        {"output register on the other edge",
         [](Caeconst::Tnetmain&, Lib_fpga::Tpin_array& pins) { pin_named(pins, "q").clk_out_inv ^= 3; }},
        {"input register left out",
         [](Caeconst::Tnetmain&, Lib_fpga::Tpin_array& pins) { pin_named(pins, "a").FF_in_path ^= 3; }},
    };
    auto at = [](const std::string& gpio) { return " loc = \"" + TestPlace::package_pin(gpio) + "\""; };
    const std::string kvf = "Pin_out \"w\"" + at("GPIO_N1_A[1]") + " | ff_obf = true;\n" +
                            "Pin_in \"b\"" + at("GPIO_N1_A[2]") + " | ff_ibf = true;\n" +
                            "Pin_out \"q\"" + at("GPIO_N1_A[3]") + ";\n";
    Flow f = run_fixture(fixture("io_regs.v"), "IO_MARKS", "io_regs", dir, faults, kvf);
    ASSERT_NE(f.probe, nullptr) << f.output;
    ASSERT_EQ(f.code, 0) << log_tail(f.output);
    const Lib_fpga::Tpin_array& pins = f.probe->pins;
    for (const char* name : {"a", "b", "q", "y", "c", "w"}) ASSERT_NE(pin_named(pins, name), nullptr) << name;
    const Lib_fpga::Tpin& a = *pin_named(pins, "a");
    const Lib_fpga::Tpin& q = *pin_named(pins, "q");
    const Lib_fpga::Tpin& y = *pin_named(pins, "y");
    const Lib_fpga::Tpin& c = *pin_named(pins, "c");
    EXPECT_GT(a.IO_SEL_net, 0);
    EXPECT_EQ(a.FF_in_path, 3);
    EXPECT_GT(q.IO_SEL_net, 0);
    EXPECT_EQ(q.FF_out_path, 3);
    EXPECT_EQ(q.clk_out_inv, 0);
    EXPECT_GE(q.clk_out_source, 0);
    EXPECT_LE(q.clk_out_source, 3);
    EXPECT_EQ(y.FF_out_path, 3);
    EXPECT_EQ(c.IO_SEL_net, 0);
    EXPECT_EQ(c.FF_IBF, 0);
    EXPECT_TRUE(has(f.output, "Pins are placed from ")) << log_tail(f.output);
    EXPECT_EQ(pin_named(pins, "w")->FF_out_path, 3);
    EXPECT_EQ(pin_named(pins, "b")->FF_IBF, 0);
    EXPECT_EQ(pin_named(pins, "b")->IO_SEL_net, 0);
    EXPECT_EQ(q.package_io_name, TestPlace::package_pin("GPIO_N1_A[3]"));
    expect_like_rtl_and_faults_caught(f, fixture("io_regs.v"), "io_regs", faults, dir);
}

}  // namespace
