/*
 * Gathers per-line facts from element records and checks a mapped netlist for inconsistencies,
 * collecting them as text messages so that one run can show many. Each check walks lines from 1 up
 * to, but not including, first_signal and decodes the 32-bit word stored behind a line's inputs.
 * The line checks judge an element by its own word and inputs, the adder chain check compares
 * chain lists with lines and records in both directions, and the OR chain check looks closer at
 * selected chains. The last one skips members without a line, so it relies on the adder chain
 * check being run on the same lists. Nothing here changes the netlist or the records.
 */
#include "support/mapped_netlist.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "netlist/_lib_generic.h"

namespace TestSupport {

namespace {

constexpr int32_t C0 = 16;
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);

bool is_const(int32_t r) { return r == C0 || r == C1; }
// An input of 0 is open. Constants count as not connected here, although the "open" checks further
// down accept them.
bool connected(int32_t r) { return r != 0 && !is_const(r); }

// Kind numbers that name a row of the kind tables.
bool comb_kind_exists(int32_t c) { return c <= 28 || c == 30 || (c >= 33 && c <= 38); }
// Kind 0 passes both range tests because it stands for an unused half. The arguments come from
// 6-bit masks, so no lower bound is needed.
bool seq_kind_exists(int32_t s) { return s <= 6 || (s >= 8 && s <= 18) || (s >= 24 && s <= 32); }
bool register_kind(int32_t s) { return s >= 1 && s <= 6; }
// Combinational kinds that need the whole KPE in half 1.
bool whole_kpe(int32_t c) {
    static const std::set<int32_t> kinds = {7, 8, 9, 10, 11, 13, 15, 17, 18, 19, 22, 23, 24, 25, 26, 33, 35};
    return kinds.count(c) != 0;
}

// Primitive rows the mapper must have turned into KPE lines: gates,
// multiplexers, registers, latches, adders and L2T cells.
bool mapped_row(int32_t row) { return (row >= 1 && row <= 17) || row == 25 || row == 30 || row == 31 || row == 32; }
// The value must differ from -1 (no record) and -10 (IO buffer). Being negative, it has to be
// tested before the general check for a negative special component.
constexpr int32_t array_member = -1000;  // special_comp stand-in: checked elsewhere
// Kinds that pass a carry from input 13 to output 4.
bool double_kind(int32_t c) { return c == 14 || c == 16 || c == 34 || c == 36; }
bool chain_kind(int32_t c) {
    return c == 13 || c == 15 || c == 22 || c == 23 || c == 24 || c == 25 || c == 27 || c == 33 || c == 35 ||
           double_kind(c);
}
// This is a sequential kind but not a register kind, so the register rules do not apply to it and
// it gets its own branch.
constexpr int32_t C_0_1 = 24;

// Builds a 4-bit kind from separate flag bits that are not in order. For example op 0x4140 has
// 0x4000 and 0x100 set and gives 8 + 1 = 9; the remaining 0x40 adds nothing.
int32_t io_kind_of(int32_t op) {
    int32_t k = 0;
    if (op & 0x4000) k += 8;
    if (op & 0x100) k += 1;
    if (op & 0x200) k += 2;
    if (op & 0x400) k += 4;
    return k;
}

std::string hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int k = 7; k >= 0; --k) s += digits[(v >> (4 * k)) & 0xF];
    return s;
}

// Rows count from 1, and a row outside the table gives a null pointer that callers must test. The
// result points into the library's own table, so it must not be freed.
const Libconst::TComp* generic_cell(int32_t row) {
    const Libconst::TLib& lib = Lib_generic::l_generic;
    if (row < 1 || row > lib.Name_cnt) return nullptr;
    return &lib.NameTab[static_cast<size_t>(row)][0];
}

}  // namespace

// Builds one entry per line number, 0 to endnetindex inclusive, and a negative endnetindex still
// gives one entry. Lines beyond the end of records keep default values.
ElementRecords element_facts(const Lib_fpga::TKPE_array& records, int32_t endnetindex,
                             const Lib_fpga::Tpin_array* pins) {
    ElementRecords v(static_cast<size_t>(std::max(endnetindex, 0)) + 1);
    for (size_t L = 0; L < v.size() && L < records.size(); ++L) {
        const Lib_fpga::TKPE_Elem& r = records[L];
        v[L] = {r.comb_LUT_value, r.inv_LUT_out, r.FF_init, r.cout, r.route, {}};
    }
    // Pins are optional. Entry 0 carries the pin count in pin_die_no, so real pins start at 1, and
    // the loop is also bounded by the table size.
    if (pins != nullptr)
        for (size_t i = 1; i < pins->size() && static_cast<int32_t>(i) <= (*pins)[0].pin_die_no; ++i) {
            const Lib_fpga::Tpin& p = (*pins)[i];
            // A pin is filed under the line it names. One without a net, or with a net beyond the
            // table, has no entry to fill; if two pins name the same net, the later one wins.
            if (p.IO_SEL_net <= 0 || static_cast<size_t>(p.IO_SEL_net) >= v.size()) continue;
            v[static_cast<size_t>(p.IO_SEL_net)].io_sel = {true,          p.FF_in_path,    p.FF_out_path,
                                                           p.clk_in_source, p.clk_out_source, p.clk_in_inv,
                                                           p.clk_out_inv, p.IDDR > 0,      p.ODDR > 0,
                                                           p.en_OUT_from};
        }
    return v;
}

std::vector<std::string> check_mapped_netlist(const Caeconst::Tnetmain& net, int32_t first_signal,
                                              const Lib_fpga::TKPE_array& records,
                                              const std::vector<MultArrayFacts>& mults) {
    // Lines without a record keep -1, which the other overload reports when such a line holds a
    // KPE element.
    std::vector<int32_t> special(static_cast<size_t>(std::max(first_signal, 0)), -1);
    for (size_t L = 0; L < special.size() && L < records.size(); ++L) special[L] = records[L].special_comp;
    // This must follow the copy from the records, since it overwrites their values. Members of
    // multiplier arrays then skip the KPE element rules.
    for (const MultArrayFacts& m : mults)
        for (int32_t L : m.members)
            if (L > 0 && static_cast<size_t>(L) < special.size()) special[static_cast<size_t>(L)] = array_member;
    return check_mapped_netlist(net, first_signal, special);
}

// Each line is sorted by the top two bits of its word, then held to the rules of that form. Faults
// are appended and checking goes on, so a single line can produce several messages.
std::vector<std::string> check_mapped_netlist(const Caeconst::Tnetmain& net, int32_t first_signal,
                                              const std::vector<int32_t>& special_comp) {
    std::vector<std::string> faults;
    for (int32_t L = 1; L < first_signal; ++L) {
        const Caeconst::Tnetline* p = net.netline(L);
        if (p == nullptr) continue;
        const Caeconst::Tnetline& S = *p;
        // Entry 0 is the input count n, inputs sit at 1 to n, entry n + 1 is the first output's
        // reference and entry n + 2 the word. With n = 8 the word is therefore at index 10.
        const int32_t n = S[0];
        const auto w = static_cast<uint32_t>(S[static_cast<size_t>(n) + 2]);
        const int32_t special = static_cast<size_t>(L) < special_comp.size() ? special_comp[static_cast<size_t>(L)] : -1;
        auto fault = [&](const std::string& what) {
            faults.push_back("line " + std::to_string(L) + " (" + hex(w) + "): " + what);
        };
        // Inputs past the end of a short line read as 0, so absent and open look the same and the
        // rules can ask for input 16 on a line with 8.
        auto in = [&](int32_t k) { return k <= n ? S[static_cast<size_t>(k)] : 0; };
        // Tests one group of four: used(1) covers inputs 1-4 and used(5) covers 5-8. Ties to a
        // constant do not count as use.
        auto used = [&](int32_t first) {
            for (int32_t k = first; k < first + 4; ++k)
                if (connected(in(k))) return true;
            return false;
        };
        // The four forms are 10 for a primitive, 00 for a generic cell, 01 for an IO buffer and 11
        // for a KPE element, which is what remains after the two branches below.
        const uint32_t form = w & 0xC0000000u;

        if (form == 0x80000000u) {  // primitive
            const auto row = static_cast<int32_t>(w & 0x1FFFFFFFu);
            if (row < 1 || row > 42) fault("primitive row " + std::to_string(row) + " does not exist");
            else if (mapped_row(row)) fault("primitive row " + std::to_string(row) + " left unmapped");
            if (special == -10) fault("a primitive marked as IO buffer");
            if (row == 29 && special != 3) fault("global buffer with special component " + std::to_string(special));
            if ((row == 19 || row == 20) && special != 2) fault("PLL with special component " + std::to_string(special));
            continue;
        }
        if (form == 0 || form == 0x40000000u) {  // generic cell or IO buffer
            const int32_t row = static_cast<int32_t>((w >> 16) & 0x1FFFu);
            const Libconst::TComp* cell = generic_cell(row);
            // A row outside the library counts as no IO cell, so the name and flags of the cell
            // are read only when the pointer is valid.
            const bool io = cell != nullptr && (cell->Op & 0x40) != 0;
            if (form == 0) {
                fault(io ? "IO cell " + cell->Name + " not marked" : "generic cell left unmapped");
            } else if (!io) {
                fault("IO-buffer word on a cell that is no IO cell");
            } else {
                if (special != -10) fault("IO buffer with special component " + std::to_string(special));
                // The low four bits must repeat the kind derived from the cell's flags, and bits
                // 4-15 and 28 must be clear. A cell with flags 0x4140 needs a 9 there.
                if (static_cast<int32_t>(w & 0xFu) != io_kind_of(cell->Op) || (w & 0x1000FFF0u) != 0)
                    fault("IO kind " + std::to_string(w & 0xFu) + ", the cell's flags give " +
                          std::to_string(io_kind_of(cell->Op)));
            }
            continue;
        }

        // a KPE element
        if (special == array_member) continue;
        // Half 1 has its combinational kind in bits 0-5 and its sequential kind in bits 6-11, the
        // output mode takes bits 12-15, and half 2 follows in bits 16-21 and 22-27. For example
        // 0xC0000058 gives c1 = 24 and s1 = 1, with everything else 0.
        const auto c1 = static_cast<int32_t>(w & 0x3F), s1 = static_cast<int32_t>((w >> 6) & 0x3F);
        const auto co = static_cast<int32_t>((w >> 12) & 0xF);
        const auto c2 = static_cast<int32_t>((w >> 16) & 0x3F), s2 = static_cast<int32_t>((w >> 22) & 0x3F);
        const bool in8 = (w & 0x20000000u) != 0;
        if (w & 0x10000000u) fault("bit 28 set");
        if (!comb_kind_exists(c1) || !comb_kind_exists(c2) || !seq_kind_exists(s1) || !seq_kind_exists(s2) || co > 7)
            fault("a kind outside the tables");
        if (special < 0) fault("KPE element with special component " + std::to_string(special));
        const bool comb = c1 != 0 || c2 != 0, seq = s1 != 0 || s2 != 0;
        // the two halves of one KPE: one set of controls, so the same register kind
        if (register_kind(s1) && register_kind(s2) && s1 != s2) fault("two register kinds in one KPE");
        // A double-bit kind occupies both halves, so 14 with 14 passes, while 14 with 16 or with
        // an empty half does not.
        if (double_kind(c1) != double_kind(c2) || (double_kind(c1) && c1 != c2))
            fault("a double-bit kind without its other bit");
        if (chain_kind(c2) && !double_kind(c2)) fault("a chain kind in half 2");
        // The branch order matters: a chain kind in half 1 may also hold a register, and must be
        // judged as a chain element before the LUT and register rule can see it.
        if (chain_kind(c1)) {
            if (n != 19) fault("chain element with " + std::to_string(n) + " inputs");
            if (c2 != 0 && !double_kind(c1)) fault("chain element with a second combinational half");
        } else if (c1 == 0 && s1 == C_0_1) {
            if (n != 19) fault("constant carry with " + std::to_string(n) + " inputs");
            // Input 9 has to be constant 1, and inputs 10 and 11 must be one of each constant in
            // either order.
            if (in(9) != C1 || !is_const(in(10)) || !is_const(in(11)) || in(10) == in(11))
                fault("constant carry without opposite constants on inputs 10 and 11");
        } else if (comb && (register_kind(s1) || register_kind(s2))) {
            // a register merged into the element of its LUT; two registers
            // paired behind their LUTs may keep the register line's inputs
            const bool pair = register_kind(s1) && register_kind(s2);
            if (n != 19 && !(pair && n == 11)) fault("LUT and register on a line of " + std::to_string(n) + " inputs");
            for (int32_t k = 9; k <= 11; ++k)
                if (in(k) == 0) fault("register control " + std::to_string(k) + " open");
        } else if (comb && !seq) {
            // a chain start that buffers a carry has the 19 inputs of a chain element,
            // a gate folded into an OR chain its propagate input 16
            bool tail_unused = n == 19;
            // A 19-input gate line is accepted only if inputs 9-19 are open or tied to constant 0.
            // Input 16 is exempt in output modes 6 and 7, where it carries the link from the
            // previous chain member.
            for (int32_t k = 9; k <= n && tail_unused; ++k)
                tail_unused = in(k) == 0 || in(k) == C0 || (k == 16 && (co == 6 || co == 7));
            if (n != 8 && !tail_unused) fault("gate line with " + std::to_string(n) + " inputs");
            for (int32_t k = 1; k <= 8; ++k)
                if (in(k) == 0) fault("gate input " + std::to_string(k) + " open");
            // The mapper fills the free inputs with the tie; one other constant may
            // be the source gate's own (the reduction leaves some in carry parts).
            // a constant driver (of a register's data) has one constant on all eight
            bool one_constant = is_const(in(1));
            for (int32_t k = 2; k <= 8 && one_constant; ++k) one_constant = in(k) == in(1);
            if (c2 == 0 && c1 >= 1 && c1 <= 3 && !one_constant) {
                // Kind 2 ties its free inputs to constant 1, kinds 1 and 3 to constant 0. A kind 2
                // gate with constant 0 on inputs 3 and 4 counts two off the tie and is reported;
                // with it on input 3 alone it passes.
                const int32_t tie = c1 == 2 ? C1 : C0;
                int32_t off = 0;
                for (int32_t k = 1; k <= 8; ++k) off += is_const(in(k)) && in(k) != tie ? 1 : 0;
                if (off > 1) fault(std::to_string(off) + " free inputs off the tie");
            }
        }
        // An element with the constant carry kind in half 1 is left out because it has 19 inputs
        // and was handled above, even when half 2 holds a register.
        if (seq && !comb && (register_kind(s1) || register_kind(s2)) && s1 != C_0_1) {
            // two registers in one KPE: half 1's data on input 5, half 2's on 1
            const bool pair = register_kind(s1) && register_kind(s2);
            if (n != 11) fault("register line with " + std::to_string(n) + " inputs");
            // A single register takes its data from input 1, whichever half it sits in. Only a
            // pair also uses input 5.
            if (in(1) == 0) fault("register data open");
            if (pair && in(5) == 0) fault("register data of half 1 open");
            for (int32_t k = 2; k <= 8; ++k)
                if (in(k) != 0 && !(pair && k == 5)) fault("register input " + std::to_string(k) + " used");
            for (int32_t k = 9; k <= 11; ++k)
                if (in(k) == 0) fault("register control " + std::to_string(k) + " open");
        }
        if (special != 0) continue;  // the 8-input marking looks at logic elements only
        const bool h1 = c1 != 0 || s1 != 0, h2 = c2 != 0 || s2 != 0;
        // With logic in both halves, bit 29 is not judged.
        if (c1 != 0 && c2 != 0) continue;
        if (c1 != 0 && !h2) {
            // For other kinds half 1 works from inputs 5-8. A signal on 1-4 needs bit 29, and bit
            // 29 in turn needs a signal on 5-8, so signals on 3 and 6 pass only with the bit set.
            if (whole_kpe(c1)) {
                if (!in8) fault("bit 29 missing on a kind that needs the whole KPE");
            } else if (in8 && !used(5)) {
                fault("bit 29 without inputs 5-8 in use");
            } else if (!in8 && used(1)) {
                fault("half-1 logic on inputs 1-4 without bit 29");
            }
        } else if (c2 != 0 && !h1) {
            // For logic in half 2 alone, the bit must be set exactly when inputs 1-4 carry a
            // signal.
            if (in8 != used(1)) fault(in8 ? "bit 29 without inputs 1-4 in use" : "bit 29 missing (inputs 1-4 in use)");
        } else if (c1 != 0 && c2 == 0 && s2 != 0) {
            if (!in8) fault("bit 29 missing on combinational half 1 with a register in half 2");
        } else if (!comb && in8) {
            fault("bit 29 on an element without combinational kind");
        }
    }
    return faults;
}

// Row 0 of chains holds the number of chains and the longest length; every other row holds its
// member count followed by line numbers from the start of the chain upwards. One chain of three
// would be {1, 3}, {3, 12, 13, 14}. The first pass goes from the lists to the lines, the second
// from the lines back to the lists.
std::vector<std::string> check_adder_chains(const Caeconst::Tnetmain& net, int32_t first_signal,
                                           const Lib_fpga::TKPE_array& records,
                                           const std::vector<std::vector<int32_t>>& chains) {
    std::vector<std::string> faults;
    auto rec = [&](int32_t L) -> const Lib_fpga::TKPE_Elem* {
        return L >= 0 && static_cast<size_t>(L) < records.size() ? &records[static_cast<size_t>(L)] : nullptr;
    };
    auto bit = [](uint64_t route, int b) { return (route >> b) & 1u; };
    // Both header numbers are read later, so a malformed header ends the check at once.
    if (chains.empty() || chains[0].size() != 2) return {"chain header is not two numbers"};
    const int32_t count = chains[0][0];
    if (count != static_cast<int32_t>(chains.size()) - 1) faults.push_back("chain count " + std::to_string(count) +
                                                                            " for " + std::to_string(chains.size() - 1) + " rows");
    int32_t longest = 0;
    // Maps a line to the first chain that lists it. The second pass uses it to find lines that
    // belong to no chain.
    std::map<int32_t, int32_t> chain_of;
    for (size_t c = 1; c < chains.size(); ++c) {
        const auto& row = chains[c];
        const std::string at = "chain " + std::to_string(c);
        // The members of a rejected row are not entered in chain_of, so its chain kinds are also
        // reported as outside every chain, and its length does not count towards the longest.
        if (row.empty() || row[0] != static_cast<int32_t>(row.size()) - 1) {
            faults.push_back(at + ": count does not match its members");
            continue;
        }
        longest = std::max(longest, row[0]);
        for (int32_t k = 1; k <= row[0]; ++k) {
            const int32_t L = row[static_cast<size_t>(k)];
            const std::string who = at + " member " + std::to_string(k) + " (line " + std::to_string(L) + ")";
            const Caeconst::Tnetline* p = L >= 1 && L < first_signal ? net.netline(L) : nullptr;
            if (p == nullptr) {
                faults.push_back(who + ": no component line");
                continue;
            }
            // emplace keeps the earlier entry when the line is already present, so the message can
            // name the other chain.
            if (!chain_of.emplace(L, static_cast<int32_t>(c)).second)
                faults.push_back(who + ": also in chain " + std::to_string(chain_of[L]));
            const auto* r = rec(L);
            if (r == nullptr || r->add_chn_c != static_cast<int32_t>(c) || r->add_chn_r != k)
                faults.push_back(who + ": its record says chain " + std::to_string(r ? r->add_chn_c : -1) + " position " +
                                 std::to_string(r ? r->add_chn_r : -1));
            const Caeconst::Tnetline& S = *p;
            const auto w = static_cast<uint32_t>(S[static_cast<size_t>(S[0]) + 2]);
            if (k >= 2) {
                const int32_t prev = row[static_cast<size_t>(k) - 1];
                // in an OR chain a driver folded in an element's place is linked output 7 to input 16
                const bool propagate = S[0] >= 16 && S[16] == prev * 512 + 7 && (S[13] == C0 || S[13] == 0);
                const uint32_t mode = (w >> 12) & 0xF;
                // A folded driver keeps its own gate kind, so it is excused from the chain kind
                // test, but only if the propagate link and the output mode both fit.
                const bool folded = propagate && (w & 0xC0000000u) == 0xC0000000u && (mode == 6 || mode == 7);
                if (!propagate && (S[0] < 13 || S[13] != prev * 512 + 4)) faults.push_back(who + ": input 13 does not name output 4 of line " + std::to_string(prev));
                if (!folded && ((w & 0xC0000000u) != 0xC0000000u || !chain_kind(static_cast<int32_t>(w & 0x3F))))
                    faults.push_back(who + ": not a chain kind");
            } else if ((w & 0xC0000000u) == 0xC0000000u && (w & 0x3F) == 0 && ((w >> 6) & 0x3F) == C_0_1) {
                const bool ok = bit(r->route, 43) && bit(r->route, 49) && bit(r->route, 52) && !bit(r->route, 41) &&
                                !bit(r->route, 48) && !bit(r->route, 51);
                if (!ok) faults.push_back(who + ": constant carry without its route bits");
            }
        }
    }
    if (chains[0][1] != longest) faults.push_back("longest chain " + std::to_string(longest) + ", header says " +
                                                  std::to_string(chains[0][1]));
    // carry outputs and chain kinds outside the list
    for (int32_t L = 1; L < first_signal; ++L) {
        const Caeconst::Tnetline* p = net.netline(L);
        const auto* r = rec(L);
        if (p == nullptr || r == nullptr) continue;
        const auto w = static_cast<uint32_t>((*p)[static_cast<size_t>((*p)[0]) + 2]);
        const std::string who = "line " + std::to_string(L);
        if ((w & 0xC0000000u) == 0xC0000000u && chain_kind(static_cast<int32_t>(w & 0x3F)) && chain_of.count(L) == 0)
            faults.push_back(who + ": chain kind outside every chain");
        if ((r->add_chn_c != 0 || r->add_chn_r != 0) && chain_of.count(L) == 0)
            faults.push_back(who + ": its record names chain " + std::to_string(r->add_chn_c) + " without being listed");
        // a propagate input comes from output 7 of the previous member (multiplier arrays have their own check)
        if ((w & 0xC0000000u) == 0xC0000000u && (*p)[0] >= 16 && (*p)[16] != 0 && (*p)[16] != C0 &&
            r->mult_pos.x < 1 && r->mult_pos.y < 1) {
            const auto it = chain_of.find(L);
            const int32_t k = it == chain_of.end() ? 0 : r->add_chn_r;
            // For an unlisted line the reference is bound to the header only because it must refer
            // to something. Its k is 0, so the test below reports the line before row is indexed.
            const auto& row = it == chain_of.end() ? chains[0] : chains[static_cast<size_t>(it->second)];
            if (k < 2 || (*p)[16] != row[static_cast<size_t>(k) - 1] * 512 + 7)
                faults.push_back(who + ": input 16 does not name output 7 of the previous chain member");
        }
        // a chain kind's carry out is its own; cout marks other sinks of its result
        if (r->cout > 0 && !((w & 0xC0000000u) == 0xC0000000u && chain_kind(static_cast<int32_t>(w & 0x3F)))) {
            // a carry out that feeds a chain has its route bits
            bool feeds = false;
            // Walks the output groups behind the inputs. Each group is a source reference, one
            // further word and then its sinks; -2 ends a group with another following, and -4 ends
            // the line. The carry counts as feeding a chain when output 4 has a sink on some input
            // 13.
            for (size_t k = static_cast<size_t>((*p)[0]) + 1; k + 2 < p->size();) {
                const int32_t pin = (*p)[k] & 511;
                for (k += 2; k < p->size() && (*p)[k] != -2 && (*p)[k] != -4; ++k)
                    if (pin == 4 && ((*p)[k] & 511) == 13) feeds = true;
                if (k >= p->size() || (*p)[k] == -4) break;
                ++k;
            }
            if (!feeds) continue;
            // Route bit 43 depends on which carry out is used: it must be set for cout 1 and clear
            // for any other positive value. Bits 49, 48 and 41 are the same for both.
            const bool ok = bit(r->route, 49) && bit(r->route, 43) == (r->cout == 1 ? 1u : 0u) && !bit(r->route, 48) &&
                            !bit(r->route, 41);
            if (!ok) faults.push_back(who + ": carry out " + std::to_string(r->cout) + " without its route bits");
        }
    }
    return faults;
}

// comb_chains holds a count followed by chain numbers, which index the rows of chains. Each listed
// chain must start from constant 0, consist of OR elements or their permitted replacements, and
// deliver its result on output 1 of the last member.
std::vector<std::string> check_comb_chains(const Caeconst::Tnetmain& net, int32_t first_signal,
                                          const std::vector<std::vector<int32_t>>& chains,
                                          const std::vector<int32_t>& comb_chains) {
    std::vector<std::string> faults;
    // These are whole words, not just kinds: 0x18 is kind 24 and 0x16 is kind 22 in half 1, with
    // no register, output mode 0 and an empty half 2. Comparing the whole word therefore rejects
    // extra settings as well.
    constexpr uint32_t C_OR = 0xC0000018u, C_MUX = 0xC0000016u;
    const int32_t listed = comb_chains.empty() ? 0 : comb_chains[0];
    std::set<int32_t> seen;
    // The size test stops the loop at the end of the list if the count is larger than the list.
    for (int32_t k = 1; k <= listed && static_cast<size_t>(k) < comb_chains.size(); ++k) {
        const int32_t c = comb_chains[static_cast<size_t>(k)];
        const std::string at = "OR chain " + std::to_string(c);
        // A repeated chain is reported and then checked again, so its other faults appear twice.
        if (!seen.insert(c).second) faults.push_back(at + ": listed twice");
        if (c < 1 || static_cast<size_t>(c) >= chains.size()) {
            faults.push_back(at + ": no such chain");
            continue;
        }
        const auto& row = chains[static_cast<size_t>(c)];
        if (row.size() == 1 && row[0] == 0) continue;  // emptied
        if (row.empty() || row[0] < 1) {
            faults.push_back(at + ": neither a chain nor emptied");
            continue;
        }
        for (int32_t m = 1; m <= row[0]; ++m) {
            const int32_t L = row[static_cast<size_t>(m)];
            const Caeconst::Tnetline* p = L >= 1 && L < first_signal ? net.netline(L) : nullptr;
            if (p == nullptr) continue;  // check_adder_chains reports it
            // bit 29: both input groups, as the 8-input marking leaves chain kinds
            const auto w = static_cast<uint32_t>((*p)[static_cast<size_t>((*p)[0]) + 2]) & ~0x20000000u;
            const std::string who = at + " member " + std::to_string(m) + " (line " + std::to_string(L) + ")";
            // a C_MUX joins two chains, never at either end
            // a constant-0 start may stand in front of a chain that was not folded
            // or a constant-0 start left giving output 7 (output mode O_0) to a folded driver
            const bool start = m == 1 && (w == 0xC0000600u || w == 0xC0001000u) && (*p)[0] >= 11 && (*p)[11] == C0;
            // a driver folded in an element's place: output mode O_OR or O_OR2, its result on output 7
            const bool folded = (w & 0xC0000000u) == 0xC0000000u && (((w >> 12) & 0xF) == 6 || ((w >> 12) & 0xF) == 7);
            // the last element may hold the register its result feeds
            const uint32_t s1 = (w >> 6) & 0x3F;
            // Clearing bits 6-11 removes the register kind before the comparison. For example
            // 0xC00000D8 is kind 24 with register kind 3 and passes as the last member, while
            // register kind 2 is not accepted.
            const bool with_register = m == row[0] && (w & ~0xFC0u) == C_OR &&
                                       (s1 == 1 || s1 == 3 || s1 == 4 || s1 == 5 || s1 == 6);
            // The start words accepted at member 1 are 0xC0000600, which is sequential kind 24
            // alone, and 0xC0001000, which is output mode 1 with no kind; both need constant 0 on
            // input 11.
            if (w != C_OR && !start && !folded && !with_register && !(w == C_MUX && m > 1 && m < row[0]))
                faults.push_back(who + ": not a C_OR element");
            if (m == 1 && !start && !folded && ((*p)[0] < 13 || (*p)[13] != C0)) faults.push_back(who + ": carry in is not constant 0");
            if (m == row[0]) {
                // the result leaves on output 1, which general routing reaches (a
                // propagate output reaches only the element above)
                bool result = false;
                for (size_t k = static_cast<size_t>((*p)[0]) + 1; k + 2 < p->size();) {
                    const int32_t pin = (*p)[k] & 511;
                    // A marker directly after the two leading words means that the output has no
                    // sinks. Reading k + 2 stays in range because of the loop condition.
                    if (pin == 1 && (*p)[k + 2] != -2 && (*p)[k + 2] != -4) result = true;
                    for (k += 2; k < p->size() && (*p)[k] != -2 && (*p)[k] != -4; ++k) {
                    }
                    if (k >= p->size() || (*p)[k] == -4) break;
                    ++k;
                }
                // A folded driver cannot end the chain even if output 1 has a sink, since its
                // result leaves on output 7.
                if (!result || folded) faults.push_back(who + ": the result on output 1 has no sink");
            }
        }
    }
    return faults;
}

}  // namespace TestSupport
