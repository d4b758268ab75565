/*
 * Turns small hand-written designs into a net and runs the placer on them inside a test.
 * MappedDesign collects components and ports, and its build gives them line numbers, components
 * first and port signals after them. PlaceTest::build then makes the name file, the model and the
 * placer from that net, so it has to come before any constraints or placement step. The steps run
 * under a capture that turns a program stop into an exit code, and they share the global state of
 * the Fpga modules, which SetUp and TearDown reset. ChainDesignTest adds adder chains and enters
 * them in the model by hand.
 */
#include "place/place_fixture.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "chip/fpga_generic_package.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "common/getsig.h"
#include "driver/fpga_kvf.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "support/cdf_reader.h"
#include "support/netlist_fixture.h"

namespace TestPlace {

int32_t kpe_word(int32_t c1, int32_t s1, int32_t c2, int32_t s2) { return Lib_fpga::kpe_word(c1, s1, 0, c2, s2); }

// Rows count from 1. An unknown cell marks the test as failed but does not end it, and the caller
// goes on with row 0.
int32_t generic_row(const std::string& cell) {
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (lib.NameTab[static_cast<size_t>(r)][0].Name == cell) return r;
    ADD_FAILURE() << "no generic cell " << cell;
    return 0;
}

Ref MappedDesign::comp(int32_t word, const std::vector<Ref>& in, int32_t inputs, int32_t outputs) {
    comps_.push_back({word, in, inputs, outputs, false});
    // The size after the push is the component's number, counted from 1. build uses the same
    // number as its line in the net, so a Ref taken here can later serve as a line number.
    return Ref{static_cast<int32_t>(comps_.size())};
}

// A register with the logic inputs unused: data on input 1, inputs 2 to 8 open, then clock, enable
// and set/reset on 9, 10 and 11. Together these assignments replace all eleven initial values.
Ref MappedDesign::reg(const Ref& d, const Ref& clk, const Ref& en, const Ref& sr, int32_t s1) {
    std::vector<Ref> in(11, zero);
    in[0] = d;
    for (size_t k = 1; k < 8; ++k) in[k] = open_in;
    in[8] = clk;
    in[9] = en;
    in[10] = sr;
    return comp(kpe_word(0, s1), in, 11, 2);
}

Ref MappedDesign::io_buffer(const std::string& cell, int32_t kind, const std::vector<Ref>& in, int32_t inputs,
                            int32_t outputs) {
    const int32_t word = Lib_fpga::io_buffer_word(Lib_fpga::generic_word(generic_row(cell), 0), kind);
    // Pushed directly instead of through comp, because comp clears the last flag, by which build
    // lists the IO buffers.
    comps_.push_back({word, in, inputs, outputs, true});
    return Ref{static_cast<int32_t>(comps_.size())};
}

Ref MappedDesign::generic(const std::string& cell, const std::vector<Ref>& in, int32_t outputs) {
    const int32_t word = Lib_fpga::generic_word(generic_row(cell), 0);
    return comp(word, in, static_cast<int32_t>(in.size()), outputs);
}

// The buffer's own input is left open here; build connects the port's signal line to pin 1 of the
// buffer.
Ref MappedDesign::in(const std::string& name) {
    const Ref b = io_buffer("IBF", 1, {open_in}, 1, 1);
    ports_.push_back({name, true, b.node, 1});
    return b;
}

Ref MappedDesign::out(const std::string& name, const Ref& from) {
    const Ref b = io_buffer("OBF", 2, {from}, 1, 1);
    ports_.push_back({name, false, b.node, 1});
    return b;
}

Ref MappedDesign::triout(const std::string& name, const Ref& data, const Ref& enable) {
    const Ref b = io_buffer("TOBF", 6, {data, enable}, 2, 1);
    ports_.push_back({name, false, b.node, 1});
    return b;
}

// One buffer serves two ports. The input side drives its third input, which is therefore open in
// the list, and the output side is read from its second output. The input side is entered first
// and so gets the lower signal line.
Ref MappedDesign::inout(const std::string& name, const Ref& data, const Ref& enable, const std::string& input_side) {
    const Ref b = io_buffer("IOBF", 7, {data, enable, open_in}, 3, 2);
    ports_.push_back({input_side, true, b.node, 3});
    ports_.push_back({name, false, b.node, 2});
    return b;
}

// Both ports of the pair lead to the same buffer, name to input 1 and nameB to input 2.
Ref MappedDesign::lvds_in(const std::string& name, const std::string& nameB) {
    const Ref b = io_buffer("LVDS_IBF", 9, {open_in, open_in}, 2, 1);
    ports_.push_back({name, true, b.node, 1});
    ports_.push_back({nameB, true, b.node, 2});
    return b;
}

Ref MappedDesign::lvds_out(const std::string& name, const std::string& nameB, const Ref& from) {
    const Ref b = io_buffer("LVDS_OBF", 10, {from}, 1, 2);
    ports_.push_back({name, false, b.node, 1});
    ports_.push_back({nameB, false, b.node, 2});
    return b;
}

MappedDesign::Built MappedDesign::build() const {
    Built b;
    const auto comps = static_cast<int32_t>(comps_.size());
    b.first_signal = comps + 1;
    std::map<int32_t, TestSupport::LineDesc> lines;
    std::vector<TestSupport::Conn> conns;
    for (int32_t k = 0; k < comps; ++k) {
        const Comp& c = comps_[static_cast<size_t>(k)];
        lines[k + 1] = {c.word, c.inputs, c.outputs};
        if (c.io) b.io_buffers.push_back(k + 1);
        for (size_t i = 0; i < c.in.size(); ++i) {
            const Ref& r = c.in[i];
            const int32_t to = k + 1, input = static_cast<int32_t>(i) + 1;
            // A constant is a connection from node 0 whose pin number is the value, 0 or 1. A Ref
            // with neither a node nor a constant is an open input and gets no connection at all.
            if (r.node > 0)
                conns.push_back({r.node, r.pin, to, input, r.inv});
            else if (r.konst >= 0)
                conns.push_back({0, r.konst, to, input, false});
        }
    }
    for (size_t k = 0; k < ports_.size(); ++k) {
        const Port& p = ports_[k];
        b.names.push_back({"\x05" + p.name, 1});
        // Name numbers count from 1, whereas the name file is written from record 0, so number 1
        // is found in record 0.
        const auto id = static_cast<int32_t>(b.names.size());
        const int32_t line = comps + 1 + static_cast<int32_t>(k);
        lines[line] = {id, p.input ? 0 : 1, 1};
        // The direction follows the port: an input's signal line drives the buffer pin, an
        // output's line is driven by it.
        if (p.input)
            conns.push_back({line, 1, p.buffer, p.pin, false});
        else
            conns.push_back({p.buffer, p.pin, line, 1, false});
    }
    b.store = TestSupport::build_net(lines, conns, b.first_signal);
    return b;
}

// The modules keep their state in globals that outlive a test, so all of them are reset before the
// new paths are set. Tests also call this by hand after TearDown to start a second design.
void PlaceTest::SetUp() {
    NetlistTest::SetUp();
    Fpga_generic::reset();
    Fpga_generic::reset_options();
    Read_kvf::reset();
    Fpga_place::reset();
    temp = std::make_unique<TestSupport::TempDir>("place");
    dir = temp->path();
    Fpga_generic::state.output_file_path = dir + "/";
    Fpga_generic::state.output_file_name = "d";
    Caeconst::set_phase(Caeconst::phase_place);
    Newnet::state.quiet = true;
}

void PlaceTest::TearDown() {
    // The name file lies in the temporary directory, so it is closed before the directory is given
    // up. The placer goes before the model it points to, and the model before the base class
    // clears the net.
    Getsig::state.idhelp.close();
    placer.reset();
    model.reset();
    Fpga_place::reset();
    Fpga_generic::reset();
    Fpga_generic::reset_options();
    NetlistTest::TearDown();
    temp.reset();
}

void PlaceTest::build(const MappedDesign& d) {
    built = d.build();
    store = built.store;
    // A failed ASSERT returns from this function alone, so the caller would go on without a model
    // and a placer.
    ASSERT_EQ(Getsig::state.idhelp.rewrite(dir + "/d.idh"), 0);
    for (size_t i = 0; i < built.names.size(); ++i)
        Getsig::state.idhelp.write(static_cast<int32_t>(i), built.names[i]);
    // The handle is made from the address of the member, not of the object, which does not exist
    // yet at this point. Handles made later from the same member therefore refer to the same
    // model.
    model = std::make_unique<Fpga_generic::TFPGA_generic>(store.get(), Fpga_generic::PTFPGA_generic(&model));
    // Stops below first_signal, as the port signal lines are not components and need no mark.
    for (int32_t l = 1; l < built.first_signal; ++l) {
        const int32_t w = model->KPE_type_val(l);
        rec(l).special_comp = Lib_fpga::type_form(w) == Lib_fpga::TypeForm::io_buffer ? Lib_fpga::sc_io_buffer
                                                                                       : Lib_fpga::sc_logic;
    }
    placer = std::make_unique<Fpga_place::TFPGA_place>(Fpga_generic::PTFPGA_generic(&model));
}

void PlaceTest::kvf(const std::string& text) {
    const std::string name = dir + "/d.kvf";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the reader opens the file.
    std::ofstream(name) << text;
    Fpga_generic::options._kvf_file_str = name;
    // The capture just keeps the console quiet. A stop is not caught here and would end the test;
    // constraints that are meant to stop go through kvf_stops.
    Console::Capture cap;
    Fpga_kvf::TFPGA_kvf(Fpga_generic::PTFPGA_generic(&model)).read_kvf_file(name, true);
}

std::string PlaceTest::kvf_stops(const std::string& text, int& code) {
    const std::string name = dir + "/d.kvf";
    std::ofstream(name) << text;
    Fpga_generic::options._kvf_file_str = name;
    return run([&] { Fpga_kvf::TFPGA_kvf(Fpga_generic::PTFPGA_generic(&model)).read_kvf_file(name, true); }, &code);
}

std::string PlaceTest::run(const std::function<void()>& f, int* code) {
    Console::Capture cap;
    // -1 stands for a run that came to its end. With a code pointer the caller judges the result;
    // without one, a stop fails the test and shows the captured text.
    int c = -1;
    try {
        f();
    } catch (const Caeconst::Stop& s) {
        c = s.code;
    }
    if (code) *code = c;
    else EXPECT_EQ(c, -1) << cap.text();
    return cap.text();
}

std::string PlaceTest::run_both(int* code) {
    return run(
        [&] {
            p().place_pre(stem());
            // The second step gets a new placer, so what it knows of the first must come from the
            // model and the global state. If place_pre stops, the exception skips this step too.
            placer = std::make_unique<Fpga_place::TFPGA_place>(Fpga_generic::PTFPGA_generic(&model));
            p().place(stem());
        },
        code);
}

std::string PlaceTest::place_all(int* code) {
    std::string out = run_pre(code);
    if (code && *code != -1) return out;
    // The sites fixed by the first step have to be noted between the two steps, since afterwards
    // they cannot be told from those the placer chose. This is why the steps run separately here.
    fixed_before = TestSupport::fixed_sites(net(), model->KPE_array, built.first_signal);
    out += run(
        [&] {
            placer = std::make_unique<Fpga_place::TFPGA_place>(Fpga_generic::PTFPGA_generic(&model));
            p().place(stem());
        },
        code);
    return out;
}

std::vector<std::string> PlaceTest::check() {
    TestSupport::CdfFile cdf;
    std::string error;
    // An unreadable placement file is returned as the single finding, so a caller expecting an
    // empty list fails with the reason.
    if (!TestSupport::read_cdf(stem() + "pre.cdf", cdf, error)) return {error};
    TestSupport::PlacementFacts facts =
        // the lines placement added (IO cell and connection KPEs) lie below the moved signal lines
        TestSupport::placement_facts(net(), model->KPE_array, Newnet::component_end(), Fpga_generic::options._device_A);
    // Replaces the fixed sites with those noted by place_all, which must have run before. A fixed
    // component that was moved later then shows up as a difference.
    facts.fixed = fixed_before;
    return TestSupport::check_placement(cdf, facts);
}

// Entry 0 is a header whose pin_die_no holds the number of pins in use. The first pin with the
// name on either side is returned, matched with case, or null if there is none. The pointer leads
// into the given array.
const Lib_fpga::Tpin* pin_of(const Lib_fpga::Tpin_array& pins, const std::string& name) {
    for (size_t i = 1; i < pins.size() && static_cast<int32_t>(i) <= pins[0].pin_die_no; ++i)
        if (pins[i].iname == name || pins[i].oname == name) return &pins[i];
    return nullptr;
}

Ref ChainDesignTest::adder(MappedDesign& d, const Ref& a, const Ref& b, const Ref& cin) const {
    std::vector<Ref> in(static_cast<size_t>(carry_in_), open_in);
    in[4] = a;
    in[5] = b;
    // The carry enters on the last input, so carry_in_ must be above 6 or it would overwrite an
    // operand on input 5 or 6.
    in[static_cast<size_t>(carry_in_) - 1] = cin;
    return d.comp(kpe_word(13), in, carry_in_, carry_out_);
}

void ChainDesignTest::design(const std::vector<int32_t>& lengths) {
    MappedDesign d;
    const Ref a = d.in("a"), b = d.in("b");
    std::vector<std::vector<Ref>> refs;
    for (size_t c = 0; c < lengths.size(); ++c) {
        std::vector<Ref> ch;
        Ref carry = open_in;
        for (int32_t r = 0; r < lengths[c]; ++r) {
            // Row r of a chain takes row r of the chain before it as operand, and b where that
            // chain is shorter. With lengths 3 and 5, rows 4 and 5 of the second chain use b.
            const Ref op = c > 0 && static_cast<size_t>(r) < refs[c - 1].size() ? refs[c - 1][static_cast<size_t>(r)] : b;
            const Ref g = d.gate(2, {open_in, open_in, open_in, open_in, a, op, one, one});
            const Ref e = adder(d, g, op, carry);
            carry = e.out(carry_out_);
            ch.push_back(e);
        }
        refs.push_back(ch);
    }
    // Needs at least one chain, and a last chain of at least one row. The gates below fold its
    // rows into the single output s, so each of them has a reader.
    Ref acc = refs.back()[0];
    for (size_t r = 1; r < refs.back().size(); ++r)
        acc = d.gate(3, {open_in, open_in, open_in, open_in, acc, refs.back()[r], one, one});
    d.out("s", acc);
    build(d);
    chains.clear();
    int32_t longest = 0;
    for (const auto& ch : refs) {
        std::vector<int32_t> lines;
        for (const Ref& e : ch) lines.push_back(e.node);
        chains.push_back(lines);
        longest = std::max(longest, static_cast<int32_t>(lines.size()));
    }
    // Comes after build, because the chains are entered in the model and the component records
    // made there.
    register_chains(longest);
}

void ChainDesignTest::register_chains(int32_t longest) {
    model->adder_chains.assign(1, {static_cast<int32_t>(chains.size()), longest});
    for (size_t c = 0; c < chains.size(); ++c) {
        std::vector<int32_t> row{static_cast<int32_t>(chains[c].size())};
        for (size_t r = 0; r < chains[c].size(); ++r) {
            row.push_back(chains[c][r]);
            rec(chains[c][r]).add_chn_c = static_cast<int32_t>(c) + 1;
            rec(chains[c][r]).add_chn_r = static_cast<int32_t>(r) + 1;
        }
        model->adder_chains.push_back(row);
    }
}

// Looks up the package pin for a pad name by way of the die pads bonded to it. The tables in the
// global state are generated first for the current _device_A, so a test has to choose the device
// before calling. An unknown pad gives an empty string.
std::string package_pin(const std::string& gpio) {
    const auto& die = Lib_fpga::RUZI1Z[0];
    Fpga_generic::gen_IOsize(die.xsize, die.ysize);
    Fpga_generic::Gen_package_pin_pos_arr(Fpga_generic::options._device_A);
    const auto& pads = Fpga_generic::state.pad_pos_arr;
    for (const auto& p : Fpga_generic::state.package_pad_pos_arr)
        for (size_t k = 1; k < p.pin_die_list.size(); ++k) {
            const auto pad = static_cast<size_t>(p.pin_die_list[k].pin_die);
            if (pad < pads.size() && pads[pad].gpio_name == gpio) return p.pin_pck_name;
        }
    return "";
}

}  // namespace TestPlace
