// Shared set-up of the reduction tests: a store built from lines and
// connections, a working name file with a port and a probe name, and the
// equivalence and two-way checks.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/getsig.h"
#include "netlist/_lib_generic.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"
#include "reduce/reduce_sim.h"
#include "support/model_eval.h"
#include "support/netlist_equiv.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"
#include "support/temp_dir.h"

namespace TestReduce {

using Caeconst::Tnetline;
using TestSupport::Conn;
using TestSupport::LineDesc;

inline constexpr int32_t C0 = 16;
inline constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
inline constexpr int32_t INV = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t PORT = 1;   // signal id of a port name
inline constexpr int32_t PROBE = 2;  // signal id of an internal (probe) name

inline int32_t prim(int32_t code) { return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(code)); }
inline constexpr int32_t OR = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t AN = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t EXO = static_cast<int32_t>(0x80000003u);
inline constexpr int32_t DS = static_cast<int32_t>(0x80000004u);
inline constexpr int32_t DS4 = static_cast<int32_t>(0x80000006u);
inline constexpr int32_t DFF = static_cast<int32_t>(0x80000007u);
inline constexpr int32_t ADDF = static_cast<int32_t>(0x80000010u);

// Type word of a generic cell (name record 3).
inline int32_t generic(const std::string& name) {
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (lib.NameTab[static_cast<size_t>(r)][0].Name == name) return r * 65536 + 3;
    ADD_FAILURE() << "no generic cell " << name;
    return 0;
}

inline LineDesc in_port() { return {PORT, 0, 1}; }
inline LineDesc out_port() { return {PORT, 1, 1}; }
inline LineDesc probe() { return {PROBE, 1, 1}; }
inline int32_t ref(int32_t line, int32_t pin = 1, bool inv = false) {
    return static_cast<int32_t>(static_cast<uint32_t>(line * 512 + pin) | (inv ? 0x80000000u : 0u));
}

struct ReduceTest : TestSupport::NetlistTest {
    Caeconst::TPnetmain store;
    std::unique_ptr<TestSupport::TempDir> temp;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    std::string dir;
    Snapshot before;

    void SetUp() override {
        TestSupport::NetlistTest::SetUp();
        Fpga_generic::reset_options();
        Fpga_generic::reset();
        temp = std::make_unique<TestSupport::TempDir>("reduce");
        dir = temp->path();
        ASSERT_EQ(Getsig::state.idhelp.rewrite(dir + "/t.idh"), 0);
        Getsig::state.idhelp.write(0, {"\x05" "port", 1});
        Getsig::state.idhelp.write(1, {"\x06" "probe", 1});
        Getsig::state.idhelp.write(2, {"CELL", 1});
        Newnet::state.quiet = true;  // tests that read the messages turn it off
    }
    void TearDown() override {
        Getsig::state.idhelp.close();
        model.reset();
        TestSupport::NetlistTest::TearDown();
        Fpga_generic::reset_options();
        Fpga_generic::reset();
        temp.reset();
    }

    Caeconst::Tnetmain& net() { return *store; }
    Tnetline& nl(int32_t L) { return *net()[L].p; }
    bool freed(int32_t L) { return net().netline(L) == nullptr; }
    std::string invariant() { return TestSupport::check_two_way(net(), Newnet::state.endnetindex); }

    // Builds the store and keeps a copy for the equivalence check.
    void build(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns, int32_t first) {
        store = TestSupport::build_net(lines, conns, first);
        ASSERT_EQ(invariant(), "");
        before = snapshot(net());
    }
    std::string equiv() { return equivalent(before, snapshot(net())); }
    // The chip model over the store, with its element records.
    Lib_fpga::TKPE_Elem& create_model_and_record(int32_t L) {
        model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
        return record(L);
    }
    Lib_fpga::TKPE_Elem& record(int32_t L) { return model->KPE_array.at(static_cast<size_t>(L)); }
    // The internal netlist <stem>.net loaded as the driver loads it, with
    // <stem>.id copied to the working name file.
    void load(const std::string& stem) {
        std::filesystem::copy_file(stem + ".id", stem + ".idh", std::filesystem::copy_options::overwrite_existing);
        Getsig::state.idhelp.close();
        ASSERT_EQ(Getsig::state.idhelp.reset(stem + ".idh"), 0);
        std::FILE* f = std::fopen((stem + ".net").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        store.reset();
        const bool loaded = Newnet::GetNewNet(store, f, stem + ".net", Getsig::state.idhelp, Lib_generic::l_generic);
        std::fclose(f);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(invariant(), "");
    }
    // The store against the sources (module top of sources[0]) by random
    // simulation; skips the test when a tool is missing.
    void expect_equivalent(const std::vector<std::string>& sources, const std::string& top, int32_t cycles) {
        TestSupport::NetlistEval reduced;
        std::string error;
        ASSERT_TRUE(reduced.build(net(), Newnet::state.endnetindex, names(), error)) << error;
        TestSupport::StimulusOptions opt;
        opt.cycles = cycles;
        opt.seed = TestSupport::name_seed(top);
        const auto r = TestSupport::check_equivalent(sources, top, reduced, temp->sub("eq"), opt);
        if (r.tool_missing) GTEST_SKIP() << r.report;
        EXPECT_TRUE(r.ok) << r.report;
    }
    // The records of the working name file, in file order.
    std::vector<Caeconst::IDkomp> names() { return TestSupport::run_name_records(); }
    // Inputs of a line as a list.
    std::vector<int32_t> inputs(int32_t L) {
        const Tnetline& s = nl(L);
        return std::vector<int32_t>(s.begin() + 1, s.begin() + 1 + s[0]);
    }
    int32_t& type_word_of(int32_t L) { return nl(L)[static_cast<size_t>(nl(L)[0]) + 2]; }
    int32_t type(int32_t L) { return type_word_of(L); }
};

}  // namespace TestReduce
