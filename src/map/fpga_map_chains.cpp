// The adder-chain list of the chip model: rows of member lines in carry
// order, each member stamped with its chain and position; and the split of
// the sinks between an element and the copy that starts a chain.
#include <algorithm>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "netlist/netline_edit.h"
#include "reduce/reduce.h"
#include "reduce/reduce_unused.h"

namespace Fpga_map {

using namespace detail;
using Fpga_utils::line;

namespace {

// Returns the row of chain c and creates it when needed. Entry 0 of a row is its member count and
// the members start at 1; row 0 holds the number of chains and the longest length. Asking for c =
// 3 with one chain present grows the list to four rows and sets the count to 3. Creating another
// chain may move the rows, so don't keep the reference.
std::vector<int32_t>& chain_row(Fpga_generic::TFPGA_generic& m, int32_t c) {
    auto& rows = m.adder_chains;
    if (rows.empty()) rows.assign(1, std::vector<int32_t>(2, 0));
    if (rows[0].size() < 2) rows[0].resize(2, 0);
    if (c > rows[0][0]) {
        rows.resize(static_cast<size_t>(c) + 1, std::vector<int32_t>(1, 0));
        rows[0][0] = c;
    }
    auto& row = rows.at(static_cast<size_t>(c));
    if (row.empty()) row.assign(1, 0);
    return row;
}

}  // namespace

// Appends e as the last member and stamps it: the first call for a chain gives the row 1, e and
// position 1. KPE_array must already reach e.
void TFPGA_map::add_adder_chains(int32_t e, int32_t c) {
    auto& row = chain_row(*nl, c);
    row.push_back(e);
    row[0] = static_cast<int32_t>(row.size()) - 1;
    auto& r = nl->KPE_array[static_cast<size_t>(e)];
    r.add_chn_c = c;
    r.add_chn_r = row[0];
}

void TFPGA_map::insert_adder_chains(int32_t e, int32_t c, int32_t p) {
    auto& row = chain_row(*nl, c);
    row.insert(row.begin() + std::clamp<int32_t>(p, 1, static_cast<int32_t>(row.size())), e);
    row[0] = static_cast<int32_t>(row.size()) - 1;
    // Members from p on have moved up by one and need new positions. Inserting e at 2 into 2, a, b
    // gives 3, a, e, b.
    for (int32_t k = p; k <= row[0]; ++k) {
        auto& r = nl->KPE_array[static_cast<size_t>(row[static_cast<size_t>(k)])];
        r.add_chn_c = c;
        r.add_chn_r = k;
    }
}

void TFPGA_map::del_adder_chains(int32_t e) {
    auto& r = nl->KPE_array[static_cast<size_t>(e)];
    // The stamps are read before they are cleared, as they are the way to find the row. The
    // members behind the gap move down by one and are stamped again. The chain count isn't
    // lowered, so other chains keep their numbers even if this row becomes empty.
    const int32_t c = r.add_chn_c, k = r.add_chn_r;
    r.add_chn_c = r.add_chn_r = 0;
    if (c < 1 || static_cast<size_t>(c) >= nl->adder_chains.size()) return;
    auto& row = nl->adder_chains[static_cast<size_t>(c)];
    if (k < 1 || static_cast<size_t>(k) >= row.size()) return;
    row.erase(row.begin() + k);
    row[0] = static_cast<int32_t>(row.size()) - 1;
    for (int32_t q = k; q <= row[0]; ++q) nl->KPE_array[static_cast<size_t>(row[static_cast<size_t>(q)])].add_chn_r = q;
}

// Adding and deleting members doesn't update the longest length, so this has to run after the
// chains change.
void TFPGA_map::calc_max_adder_chains() {
    auto& rows = nl->adder_chains;
    if (rows.empty()) rows.assign(1, std::vector<int32_t>(2, 0));
    if (rows[0].size() < 2) rows[0].resize(2, 0);
    int32_t longest = 0;
    const int32_t chains = std::min<int32_t>(rows[0][0], static_cast<int32_t>(rows.size()) - 1);
    for (int32_t c = 1; c <= chains; ++c)
        if (!rows[static_cast<size_t>(c)].empty()) longest = std::max(longest, rows[static_cast<size_t>(c)][0]);
    rows[0][1] = longest;
}

void TFPGA_map::Set_carry_line(int32_t e, bool flag) {
    auto& r = nl->KPE_array[static_cast<size_t>(e)];
    // Bits are added with OR, so route settings made earlier stay.
    r.route |= uint64_t{1} << 36;
    if (flag) r.route |= uint64_t{1} << 41;
}

void TFPGA_map::Set_carry_line_in78(int32_t e, bool flag) {
    auto& r = nl->KPE_array[static_cast<size_t>(e)];
    r.route |= (uint64_t{1} << 36) | (uint64_t{1} << 38);
    if (flag) r.route |= uint64_t{1} << 41;
}

void TFPGA_map::Korr_Dublicated_Outputs(int32_t e, int32_t d, const std::vector<int32_t>& row, int32_t /*mode*/) {
    Tnetmain& net = *nl->Net;
    Console::writeln(Strings_::frstr(e, 7) + Strings_::frstr(d, 7));
    // Skips the count and position 1, which is the copy itself. Sorting allows the binary search.
    std::vector<int32_t> members(row.begin() + std::min<size_t>(2, row.size()), row.end());
    std::sort(members.begin(), members.end());
    auto on_chain = [&](int32_t s) { return s == d || std::binary_search(members.begin(), members.end(), s); };

    // the copy's lists are still those of e: each sink stays on one of them
    std::vector<int32_t> sinks;
    const Tnetline& D = Newnet::netline_of(net, d);
    // Starts behind the first output's head and type word. At each -2, the jump and the loop's own
    // step skip the next output's head and word as well.
    for (size_t k = static_cast<size_t>(D[0]) + 3; k < D.size() && D[k] != -4; ++k) {
        if (D[k] == -2) {
            k += 2;
            continue;
        }
        if (D[k] != 0) sinks.push_back(D[k]);
    }
    // The sinks were collected first because Delete_output changes the lists being read. Chain
    // members stay with the copy, the rest with the original.
    for (int32_t s : sinks) {
        if (on_chain(line(s))) {
            if (net.netline(e) != nullptr) Reduce::Delete_output(net, e, s);
        } else {
            Reduce::Delete_output(net, d, s);
        }
    }
    // an original left without sinks is gone, and so is its place in its chain
    if (net.netline(e) == nullptr && nl->KPE_array[static_cast<size_t>(e)].add_chn_c > 0) del_adder_chains(e);
    // The sinks left on the copy still name e as their driver and are redirected to d.
    Reduce::Korr_Output_refs(net, Newnet::netline_of(net, d));
}

}  // namespace Fpga_map
