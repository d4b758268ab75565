// The legality checker of mapped netlists on a legal netlist and on
// hand-made faults, one per rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "netlist/_lib_generic.h"
#include "support/mapped_netlist.h"
#include "support/netlist_fixture.h"

using namespace TestSupport;

namespace {

// Constant 0 is the signal word 16. Bit 31 inverts a signal, so the same word with that bit set is
// constant 1.
constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);
constexpr int32_t SIG = 20 * 512 + 1;  // some driver output
int32_t kpe(uint32_t c1, uint32_t s1 = 0, uint32_t c2 = 0, uint32_t s2 = 0, bool in8 = false) {
    return static_cast<int32_t>(0xC0000000u | c1 | s1 << 6 | c2 << 16 | s2 << 22 | (in8 ? 0x20000000u : 0u));
}
// Rows count from 1, which leaves 0 free to mean that the library has no cell of that name.
int32_t row_of(const std::string& name) {
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (lib.NameTab[static_cast<size_t>(r)][0].Name == name) return r;
    return 0;
}

// Lines 1..8 of a legal mapped netlist: each as its inputs and type word.
struct Mapped {
    std::vector<std::vector<int32_t>> in;
    std::vector<int32_t> type;
    std::vector<int32_t> special;
    Mapped() {
        add({C0, C0, C0, C0, SIG, SIG, C0, C0}, kpe(1), 0);                    // 1 OR on 5-8
        add({SIG, C1, C1, C1, C1, C1, SIG, C1}, kpe(2, 0, 0, 0, true), 0);      // 2 AND of 1 and 7
        add({SIG, 0, 0, 0, 0, 0, 0, 0, SIG, C1, C1}, kpe(0, 1), 0);             // 3 D
        add({SIG, SIG, C0, C0, SIG, C1, C0, C0}, kpe(7, 0, 0, 0, true), 0);     // 4 MX2a
        add({SIG}, static_cast<int32_t>(0x40000001u | static_cast<uint32_t>(row_of("IBF")) << 16), -10);  // 5 IBF
        add({SIG}, static_cast<int32_t>(0x8000001Du), 3);                       // 6 BUFG primitive
        add({SIG, C0, SIG, C0, C0, C0, C0, C0}, kpe(0, 0, 3, 0, true), 0);     // 7 XOR in half 2 on 1-4
        add({SIG, SIG, C1, C1, SIG, C0, C0, C0}, kpe(12, 0, 0, 0, true), 0);   // 8 ANDXOR on both groups
    }
    void add(std::vector<int32_t> i, int32_t t, int32_t s) {
        in.push_back(std::move(i));
        type.push_back(t);
        special.push_back(s);
    }
    std::vector<std::string> check() const {
        Caeconst::Tnetmain net;
        for (size_t k = 0; k < in.size(); ++k) {
            const auto L = static_cast<int32_t>(k) + 1;
            // A netline is the input count, the inputs, then one output group: the line's own net
            // word, the type word and the end mark -4. The group has no fan-out entries here.
            std::vector<int32_t> w{static_cast<int32_t>(in[k].size())};
            w.insert(w.end(), in[k].begin(), in[k].end());
            w.insert(w.end(), {L * 512, type[k], -4});
            set_line(net, L, w);
        }
        // The checker indexes special components by line, so a filler takes index 0. The first
        // signal passed is one past the last component line.
        std::vector<int32_t> sc{-1};
        sc.insert(sc.end(), special.begin(), special.end());
        return check_mapped_netlist(net, static_cast<int32_t>(in.size()) + 1, sc);
    }
};

TEST(MappedNetlistCheck, ALegalNetlistPasses) {
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    const auto faults = Mapped().check();
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST(MappedNetlistCheck, EveryRuleCatchesItsFault) {
    struct Case {
        std::string fault;
        std::function<void(Mapped&)> make;
    };
    const std::vector<Case> cases = {
        {"line 1 (C0000001): gate line with 7 inputs", [](Mapped& m) { m.in[0].pop_back(); }},
        {"gate input 3 open", [](Mapped& m) { m.in[0][2] = 0; }},
        {"line 2 (E0000002): 2 free inputs off the tie", [](Mapped& m) { m.in[1][1] = m.in[1][2] = C0; }},
        {"line 1 (C0000001): 3 free inputs off the tie",
         [](Mapped& m) { m.in[0][2] = m.in[0][3] = m.in[0][7] = C1; }},
        {"register input 5 used", [](Mapped& m) { m.in[2][4] = SIG; }},
        {"register control 10 open", [](Mapped& m) { m.in[2][9] = 0; }},
        {"register data open", [](Mapped& m) { m.in[2][0] = 0; }},
        {"register line with 10 inputs", [](Mapped& m) { m.in[2].pop_back(); }},
        {"primitive row 2 left unmapped", [](Mapped& m) { m.type[1] = static_cast<int32_t>(0x80000002u); }},
        {"primitive row 11 left unmapped", [](Mapped& m) { m.type[2] = static_cast<int32_t>(0x8000000Bu); }},
        {"primitive row 31 left unmapped", [](Mapped& m) { m.type[0] = static_cast<int32_t>(0x8000001Fu); }},
        {"generic cell left unmapped", [](Mapped& m) { m.type[0] = row_of("AN2") << 16 | 3; }},
        {"IO cell IBF not marked", [](Mapped& m) { m.type[4] = row_of("IBF") << 16 | 3; }},
        {"IO buffer with special component -1", [](Mapped& m) { m.special[4] = -1; }},
        {"IO kind 2, the cell's flags give 1", [](Mapped& m) { m.type[4] += 1; }},
        {"a primitive marked as IO buffer", [](Mapped& m) { m.special[5] = -10; }},
        {"a kind outside the tables", [](Mapped& m) { m.type[0] = kpe(29); }},
        {"bit 28 set", [](Mapped& m) { m.type[0] |= 0x10000000; }},
        {"KPE element with special component -1", [](Mapped& m) { m.special[0] = -1; }},
        {"bit 29 missing on a kind that needs the whole KPE", [](Mapped& m) { m.type[3] = kpe(7); }},
        {"half-1 logic on inputs 1-4 without bit 29", [](Mapped& m) { std::swap(m.in[0][0], m.in[0][4]); }},
        {"bit 29 without inputs 5-8 in use", [](Mapped& m) { m.in[1][6] = C1; }},
        {"bit 29 missing (inputs 1-4 in use)", [](Mapped& m) { m.type[6] = kpe(0, 0, 3); }},
        {"bit 29 without inputs 1-4 in use", [](Mapped& m) {
             // The word stays as built; the fault comes from the signals moving from inputs 1 and
             // 3 to 5 and 6, which leaves bit 29 without its reason.
             m.type[6] = kpe(0, 0, 3, 0, true);
             m.in[6] = {C0, C0, C0, C0, SIG, SIG, C0, C0};
         }},
        {"bit 29 missing on combinational half 1 with a register in half 2",
         [](Mapped& m) { m.type[0] = kpe(1, 0, 0, 1); }},
        {"bit 29 on an element without combinational kind", [](Mapped& m) { m.type[2] = kpe(0, 1, 0, 0, true); }},
    };
    // Each case starts from a fresh legal netlist, so faults do not add up between cases. One
    // change may break several rules, hence the search through all texts instead of a comparison
    // with one.
    for (const Case& c : cases) {
        Mapped m;
        c.make(m);
        const auto faults = m.check();
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        EXPECT_NE(all.find(c.fault), std::string::npos) << "expected " << c.fault << ", got:\n" << all;
    }
}

}  // namespace
