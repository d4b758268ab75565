// Mapped designs for the placement tests, written as the mapper leaves them:
// KPE lines with their type words, IO buffers with the IO-buffer word and
// special-component code -10, and port signal lines with their name records.
// The fixture builds the store, the working name file and the chip model and
// runs the placer on them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "netlist/caeconst.h"
#include "place/fpga_place.h"
#include "support/netlist_state.h"
#include "support/placement_check.h"
#include "support/temp_dir.h"

namespace TestPlace {

// What an input reads: a component output, or a constant, or nothing.
struct Ref {
    int32_t node = 0;  // component, from 1 in creation order; 0 = no component
    int32_t pin = 1;
    bool inv = false;
    int32_t konst = -1;  // node 0: 0 or 1 for a constant, -1 open
    Ref out(int32_t p) const {
        Ref r = *this;
        r.pin = p;
        return r;
    }
    Ref operator~() const {
        Ref r = *this;
        r.inv = !r.inv;
        return r;
    }
};
inline const Ref open_in{};
inline const Ref zero{0, 1, false, 0};
inline const Ref one{0, 1, false, 1};

// A KPE word of these kinds.
int32_t kpe_word(int32_t c1, int32_t s1 = 0, int32_t c2 = 0, int32_t s2 = 0);

class MappedDesign {
public:
    // A component line with this type word; inputs beyond the list are open.
    Ref comp(int32_t word, const std::vector<Ref>& in, int32_t inputs, int32_t outputs = 1);
    // A gate (8 logic inputs) and a register (11 inputs: data on 1, clock,
    // enable, set/reset on 9 to 11).
    Ref gate(int32_t c1, const std::vector<Ref>& in) { return comp(kpe_word(c1), in, 8, 2); }
    Ref reg(const Ref& d, const Ref& clk, const Ref& en = one, const Ref& sr = one, int32_t s1 = 1);

    // Ports with their IO buffers; the buffer is the returned component.
    Ref in(const std::string& name);
    Ref out(const std::string& name, const Ref& from);
    Ref triout(const std::string& name, const Ref& data, const Ref& enable);
    // Y of the bidirectional buffer (output 1); the input side is the port
    // signal name + "#_I".
    Ref inout(const std::string& name, const Ref& data, const Ref& enable) {
        return inout(name, data, enable, name + "#_I");
    }
    Ref inout(const std::string& name, const Ref& data, const Ref& enable, const std::string& input_side);
    Ref lvds_in(const std::string& name, const std::string& nameB);
    Ref lvds_out(const std::string& name, const std::string& nameB, const Ref& from);
    // A generic library cell (not mapped).
    Ref generic(const std::string& cell, const std::vector<Ref>& in, int32_t outputs = 1);

    struct Built {
        Caeconst::TPnetmain store;
        std::vector<Caeconst::IDkomp> names;
        int32_t first_signal = 0;
        std::vector<int32_t> io_buffers;  // lines
    };
    Built build() const;
    int32_t components() const { return static_cast<int32_t>(comps_.size()); }

private:
    struct Comp {
        int32_t word = 0;
        std::vector<Ref> in;
        int32_t inputs = 0;
        int32_t outputs = 1;
        bool io = false;
    };
    struct Port {
        std::string name;
        bool input = true;
        int32_t buffer = 0;  // component
        int32_t pin = 1;     // input: buffer input it feeds; output: buffer output that drives it
    };
    Ref io_buffer(const std::string& cell, int32_t kind, const std::vector<Ref>& in, int32_t inputs, int32_t outputs);
    std::vector<Comp> comps_;
    std::vector<Port> ports_;
};

// Row of a generic library cell.
int32_t generic_row(const std::string& cell);

struct PlaceTest : TestSupport::NetlistTest {
    std::unique_ptr<TestSupport::TempDir> temp;
    std::string dir;
    Caeconst::TPnetmain store;
    std::unique_ptr<Fpga_generic::TFPGA_generic> model;
    std::unique_ptr<Fpga_place::TFPGA_place> placer;
    MappedDesign::Built built;

    void SetUp() override;
    void TearDown() override;

    // Store, name file and chip model of the design; the placer over them.
    void build(const MappedDesign& d);
    // Writes and reads a constraints file (must be free of errors).
    void kvf(const std::string& text);
    // The same for a file the constraints step stops on: its output, and the
    // exit code in code (-1 when it read the file through).
    std::string kvf_stops(const std::string& text, int& code);

    Caeconst::Tnetmain& net() { return *store; }
    Caeconst::Tnetline& nl(int32_t L) { return Newnet::netline_of(net(), L); }
    Lib_fpga::TKPE_Elem& rec(int32_t L) { return model->KPE_array.at(static_cast<size_t>(L)); }
    Fpga_place::TFPGA_place& p() { return *placer; }
    const Lib_fpga::Tpin_array& pins() { return *model->Pin_array; }
    std::string stem() const { return dir + "/d_00"; }

    // Output of f; code receives the exit code of a stop, or -1.
    std::string run(const std::function<void()>& f, int* code = nullptr);
    std::string run_pre(int* code = nullptr) {
        return run([&] { p().place_pre(stem()); }, code);
    }
    // pre-placement and placement on fresh placer objects, as the driver does.
    std::string run_both(int* code = nullptr);
    // As run_both, noting the elements fixed before the placement.
    std::string place_all(int* code = nullptr);
    // The placement check's faults on the placement CDF of the last run.
    std::vector<std::string> check();
    std::vector<TestSupport::FixedSite> fixed_before;
};

// Adder chains as the mapper leaves them: each adder element has its sum on
// output 1 and carries from output carry_out to input carry_in of the next.
struct ChainDesignTest : PlaceTest {
    ChainDesignTest(int32_t carry_in, int32_t carry_out) : carry_in_(carry_in), carry_out_(carry_out) {}
    std::vector<std::vector<int32_t>> chains;  // lines in carry order

    Ref adder(MappedDesign& d, const Ref& a, const Ref& b, const Ref& cin) const;
    // Chains of the given lengths adding two inputs; each chain's sums feed
    // the next chain's second operand, the last sums go to an output.
    void design(const std::vector<int32_t>& lengths);
    // The chains in the model's chain list and the elements' chain marks.
    void register_chains(int32_t longest);

private:
    int32_t carry_in_, carry_out_;
};

// The pin record of the named port (input or output name); nullptr when none.
const Lib_fpga::Tpin* pin_of(const Lib_fpga::Tpin_array& pins, const std::string& name);

// The package pin of a die pad of device 1, by its GPIO name; empty when none.
std::string package_pin(const std::string& gpio);

}  // namespace TestPlace
