// Small designs for the mapping steps: described as ports and primitive
// lines (the form the reduction leaves), built into a store with its name
// file and chip model, mapped step by step, and checked by the netlist
// evaluator against the design before mapping, by the legality checker and
// by the two-way check of the store.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "common/getsig.h"
#include "map/fpga_map.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "support/model_eval.h"
#include "support/mapped_netlist.h"
#include "support/mult_checker.h"
#include "support/netlist_eval.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"
#include "support/reference_sim.h"
#include "support/temp_dir.h"

namespace TestMap {

inline constexpr int32_t C0 = 16;
inline constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);

// What an input reads: output pin of a component or port, or a constant.
struct Src {
    int32_t node = 0;  // > 0 component (creation order), < 0 input port, 0 constant
    int32_t pin = 1;
    bool inv = false;
    int32_t konst = 0;  // for node 0: 0 or 1
    Src operator~() const {
        Src s = *this;
        if (node == 0) s.konst ^= 1;
        else s.inv = !s.inv;
        return s;
    }
    Src out(int32_t p) const {
        Src s = *this;
        s.pin = p;
        return s;
    }
};
inline const Src zero{0, 0, false, 0};
inline const Src one{0, 0, false, 1};
// An input left open (reference 0).
inline const Src open_input{0, 0, false, -1};

// A design of primitive lines and ports. Components get lines 1.. in
// creation order, then the input ports, then the output ports.
class Design {
public:
    Src input(const std::string& name) {
        inputs_.push_back(name);
        return Src{-static_cast<int32_t>(inputs_.size())};
    }
    // A primitive of a NameReplTab row (its type word is the row's func code).
    Src prim(int32_t row, std::vector<Src> in, int32_t outputs = 1) {
        return add(Lib_fpga::primitive_word(Lib_fpga::NameReplTab[static_cast<size_t>(row)].func), "", std::move(in),
                   outputs, row);
    }
    // A line that is already a KPE element (special component 0).
    Src kpe(int32_t word, std::vector<Src> in, int32_t outputs = 1) { return add(word, "", std::move(in), outputs, -1); }
    // A generic library cell; AND, OR and XOR of any width stand on the rows
    // of AN2, OR2 and EXO, as the import writes them.
    Src generic(const std::string& cell, std::vector<Src> in, int32_t outputs = 1) {
        return add(0, cell, std::move(in), outputs, 0);
    }
    void output(const std::string& name, Src from) { outputs_.push_back({name, from}); }

    struct Built {
        Caeconst::TPnetmain store;
        std::vector<Caeconst::IDkomp> names;
        int32_t first_signal = 0;
        std::map<int32_t, int32_t> special;  // line -> special component code
    };
    Built build() const {
        Built b;
        const auto comps = static_cast<int32_t>(comps_.size());
        const auto ins = static_cast<int32_t>(inputs_.size());
        b.first_signal = comps + 1;
        auto line_of = [&](const Src& s) { return s.node > 0 ? s.node : comps - s.node; };
        std::map<int32_t, TestSupport::LineDesc> lines;
        std::vector<TestSupport::Conn> conns;
        auto record = [&](const std::string& name) {
            b.names.push_back({name, 1});
            return static_cast<int32_t>(b.names.size());
        };
        for (int32_t k = 0; k < comps; ++k) {
            const Comp& c = comps_[static_cast<size_t>(k)];
            int32_t type = c.type;
            if (!c.cell.empty()) type = Lib_fpga::generic_word(generic_row(c.cell), record(c.cell));
            lines[k + 1] = {type, static_cast<int32_t>(c.in.size()), c.outputs};
            b.special[k + 1] = c.row > 0 ? Lib_fpga::NameReplTab[static_cast<size_t>(c.row)].special_comp
                               : c.row < 0 ? 0
                                           : -1;
        }
        for (int32_t k = 0; k < ins; ++k) lines[comps + 1 + k] = {record("\x05" + inputs_[static_cast<size_t>(k)]), 0, 1};
        for (size_t k = 0; k < outputs_.size(); ++k)
            lines[comps + ins + 1 + static_cast<int32_t>(k)] = {record("\x05" + outputs_[k].first), 1, 1};
        auto connect = [&](const Src& s, int32_t to, int32_t input) {
            if (s.node == 0 && s.konst < 0) return;  // open
            if (s.node == 0) conns.push_back({0, s.konst, to, input, false});
            else conns.push_back({line_of(s), s.pin, to, input, s.inv});
        };
        for (int32_t k = 0; k < comps; ++k) {
            const Comp& c = comps_[static_cast<size_t>(k)];
            for (size_t i = 0; i < c.in.size(); ++i) connect(c.in[i], k + 1, static_cast<int32_t>(i) + 1);
        }
        for (size_t k = 0; k < outputs_.size(); ++k)
            connect(outputs_[k].second, comps + ins + 1 + static_cast<int32_t>(k), 1);
        b.store = TestSupport::build_net(lines, conns, b.first_signal);
        return b;
    }

    static int32_t generic_row(std::string cell) {
        if (cell == "AND") cell = "AN2";
        if (cell == "OR") cell = "OR2";
        if (cell == "XOR") cell = "EXO";
        const auto& lib = Lib_generic::l_generic;
        for (int32_t r = 1; r <= lib.Name_cnt; ++r)
            if (lib.NameTab[static_cast<size_t>(r)][0].Name == cell) return r;
        ADD_FAILURE() << "no generic cell " << cell;
        return 0;
    }

private:
    struct Comp {
        int32_t type = 0;
        std::string cell;
        std::vector<Src> in;
        int32_t outputs = 1;
        int32_t row = 0;
    };
    Src add(int32_t type, const std::string& cell, std::vector<Src> in, int32_t outputs, int32_t row) {
        comps_.push_back({type, cell, std::move(in), outputs, row});
        return Src{static_cast<int32_t>(comps_.size())};
    }
    std::vector<Comp> comps_;
    std::vector<std::string> inputs_;
    std::vector<std::pair<std::string, Src>> outputs_;
};

using TestSupport::stop_code;

struct MapTest : TestSupport::NetlistTest {
    std::unique_ptr<TestSupport::TempDir> temp;
    std::string dir;
    Caeconst::TPnetmain store;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    std::unique_ptr<Fpga_map::TFPGA_map> mapper;
    std::vector<Caeconst::IDkomp> names;
    TestSupport::NetlistEval before;  // the design as built

    void SetUp() override {
        TestSupport::NetlistTest::SetUp();
        Fpga_generic::reset();
        Fpga_generic::reset_options();
        Read_kvf::reset();
        temp = std::make_unique<TestSupport::TempDir>("map");
        dir = temp->path();
        Fpga_generic::state.output_file_path = dir + "/";
        Fpga_generic::state.output_file_name = "d";
        Fpga_generic::state.input_file_path = Fpga_generic::state.output_file_path;
        Fpga_generic::state.input_file_name = Fpga_generic::state.output_file_name;
        Caeconst::set_phase(Caeconst::phase_map);
        Newnet::state.quiet = true;
    }
    // Fresh unit state for the next case of a table (options stay as set).
    void next_case() {
        Getsig::state.idhelp.close();
        mapper.reset();
        model.reset();
        TestSupport::reset_netlist_state();
        Fpga_generic::reset();
        Fpga_generic::state.output_file_path = dir + "/";
        Fpga_generic::state.output_file_name = "d";
        Fpga_generic::state.input_file_path = Fpga_generic::state.output_file_path;
        Fpga_generic::state.input_file_name = Fpga_generic::state.output_file_name;
        Caeconst::set_phase(Caeconst::phase_map);
        Newnet::state.quiet = true;
        std::filesystem::remove(dir + "/d.refparam");
    }
    void TearDown() override {
        Getsig::state.idhelp.close();
        mapper.reset();
        model.reset();
        Fpga_generic::reset();
        Fpga_generic::reset_options();
        TestSupport::NetlistTest::TearDown();
        temp.reset();
    }

    Caeconst::Tnetmain& net() { return *store; }
    Caeconst::Tnetline& nl(int32_t L) { return Newnet::netline_of(net(), L); }
    bool freed(int32_t L) { return net().netline(L) == nullptr; }
    Lib_fpga::TKPE_Elem& rec(int32_t L) { return model->KPE_array.at(static_cast<size_t>(L)); }
    int32_t word(int32_t L) { return model->KPE_type_val(L); }
    std::vector<int32_t> inputs(int32_t L) {
        const auto& s = nl(L);
        return std::vector<int32_t>(s.begin() + 1, s.begin() + 1 + s[0]);
    }
    static int32_t ref(int32_t line, int32_t pin = 1, bool inv = false) {
        return static_cast<int32_t>(static_cast<uint32_t>(line * 512 + pin) | (inv ? 0x80000000u : 0u));
    }

    // The line of the port called name (0 when there is none).
    int32_t port(const std::string& name) {
        for (int32_t L = Newnet::component_end(); L <= Newnet::state.endnetindex; ++L) {
            const Caeconst::Tnetline* p = net().netline(L);
            if (p == nullptr) continue;
            const int32_t id = (*p)[static_cast<size_t>((*p)[0]) + 2] & 0xFFFF;
            if (id >= 1 && static_cast<size_t>(id) <= names.size() && names[static_cast<size_t>(id) - 1].name == "\x05" + name)
                return L;
        }
        return 0;
    }

    // The converter's parameter file: one "line .NAME value" per entry.
    void params(const std::vector<std::string>& lines) {
        std::ofstream f(dir + "/d.refparam");
        for (const auto& l : lines) f << l << "\n";
    }

    // The evaluation of a design that states the expected function (for
    // designs whose cells the evaluator cannot read before mapping).
    TestSupport::NetlistEval reference(const Design& d) {
        const Design::Built b = d.build();
        TestSupport::NetlistEval e;
        std::string error;
        EXPECT_TRUE(e.build(*b.store, Newnet::state.endnetindex, b.names, error)) << error;
        return e;
    }

    // Store, name file, chip model (records labelled as the reduction leaves
    // them), mapper, and the evaluation of the design before mapping (unless
    // the expected function comes from a reference design).
    void build(const Design& d, bool evaluate = true) {
        Design::Built b = d.build();
        store = b.store;
        names = b.names;
        ASSERT_EQ(Getsig::state.idhelp.rewrite(dir + "/d.idh"), 0);
        for (size_t k = 0; k < names.size(); ++k) Getsig::state.idhelp.write(static_cast<int32_t>(k), names[k]);
        model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
        for (const auto& [L, code] : b.special) rec(L).special_comp = code;
        mapper = std::make_unique<Fpga_map::TFPGA_map>(Fpga_generic::PTFPGA_generic(&model));
        ASSERT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
        if (!evaluate) return;
        std::string error;
        ASSERT_TRUE(before.build(net(), Newnet::state.endnetindex, names, error)) << error;
    }

    // The internal netlist <stem>.net loaded as the driver loads it, with its
    // chip model and mapper; the reference files are looked up under stem.
    void load(const std::string& stem) {
        std::filesystem::copy_file(stem + ".id", stem + ".idh", std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(Getsig::state.idhelp.reset(stem + ".idh"), 0);
        std::FILE* f = std::fopen((stem + ".net").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        const bool loaded = Newnet::GetNewNet(store, f, stem + ".net", Getsig::state.idhelp, Lib_generic::l_generic);
        std::fclose(f);
        ASSERT_TRUE(loaded);
        const auto slash = stem.rfind('/');
        Fpga_generic::state.output_file_path = stem.substr(0, slash + 1);
        Fpga_generic::state.output_file_name = stem.substr(slash + 1);
        Fpga_generic::state.input_file_path = Fpga_generic::state.output_file_path;
        Fpga_generic::state.input_file_name = Fpga_generic::state.output_file_name;
        model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
        mapper = std::make_unique<Fpga_map::TFPGA_map>(Fpga_generic::PTFPGA_generic(&model));
    }
    // The records of the working name file, in file order.
    std::vector<Caeconst::IDkomp> name_records() { return TestSupport::run_name_records(); }

    // The last steps of the mapping driver: the 8-input marking, the IO
    // buffers and the final group swap.
    void finish() {
        model->Calc_FO_FI();
        model->Set_in8_comb(false);
        mapper->map_io();
        model->Set_in8_comb(true);
    }

    // Everything after mapping is proven apart from the mapper: the store's
    // two ends agree, the legality rules hold, and the evaluator shows the
    // function of the design before mapping (all input values; with a clock,
    // random cycles).
    void expect_mapped_correctly(const std::string& clock = "", int cycles = 200) {
        expect_mapped_like(before, clock, cycles);
    }
    void expect_mapped_like(TestSupport::NetlistEval& expected, const std::string& clock = "", int cycles = 200) {
        EXPECT_EQ(TestSupport::check_two_way(net(), Newnet::state.endnetindex), "");
        const auto arrays = TestSupport::mult_array_facts(model->mults);
        for (const auto& f : TestSupport::check_mapped_netlist(net(), Newnet::component_end(), model->KPE_array, arrays))
            ADD_FAILURE() << f;
        for (const auto& f : TestSupport::check_multipliers(net(), model->KPE_array, model->mults)) ADD_FAILURE() << f;
        TestSupport::NetlistEval after;
        const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
        std::string error;
        ASSERT_TRUE(after.build(net(), Newnet::state.endnetindex, names, error, &facts, &arrays)) << error;
        expect_same_function(expected, after, clock, cycles);
    }

    static void expect_same_function(TestSupport::NetlistEval& a, TestSupport::NetlistEval& b,
                                     const std::string& clock, int cycles) {
        ASSERT_TRUE(a.reset()) << a.error();
        ASSERT_TRUE(b.reset()) << b.error();
        std::vector<std::string> ins;
        for (const auto& n : a.input_names())
            if (n != clock) ins.push_back(n);
        const auto outs = a.output_names();
        ASSERT_EQ(outs, b.output_names());
        auto compare = [&](const std::string& when) {
            ASSERT_TRUE(a.settle()) << a.error();
            ASSERT_TRUE(b.settle()) << b.error();
            for (const auto& o : outs) ASSERT_EQ(a.output(o), b.output(o)) << "output " << o << " " << when;
        };
        if (clock.empty() && ins.size() <= 12) {
            for (uint32_t v = 0; v < (1u << ins.size()); ++v) {
                std::string when = "at";
                for (size_t k = 0; k < ins.size(); ++k) {
                    const bool bit = (v >> k) & 1u;
                    a.set_input(ins[k], bit);
                    b.set_input(ins[k], bit);
                    when += " " + ins[k] + "=" + (bit ? "1" : "0");
                }
                compare(when);
            }
            return;
        }
        TestSupport::Rng rng(7);
        for (int c = 0; c < cycles; ++c) {
            for (const auto& n : ins) {
                const bool bit = rng.bit();
                a.set_input(n, bit);
                b.set_input(n, bit);
            }
            compare("in cycle " + std::to_string(c));
            if (clock.empty()) continue;
            for (bool level : {true, false}) {
                a.set_input(clock, level);
                b.set_input(clock, level);
                compare("at the clock edge of cycle " + std::to_string(c));
            }
        }
    }
};

}  // namespace TestMap
