/*
 * Holds the route and input lists of a net output and the output multiplexer records, and keeps a
 * connection index beside them so that lookups by connection need not scan long lists. TRouteList
 * and TOutmux are short-lived views: their constructors find the index record by a packed key,
 * compare its synced count with the list and rebuild it where they differ. Their changing methods
 * then update list and index together. Since the check rests on counts, an edit that goes round
 * these classes and keeps the count is not noticed unless the index is dropped. With use_con_index
 * off, the lists are scanned instead.
 */
#include "route/fpga_route_lists.h"

#include <utility>

#include "common/console.h"
#include "common/exceptions.h"
#include "common/sort_generic.h"
#include "netlist/caeconst.h"

namespace Fpga_route {

namespace {

// A connection index the index holds by value; connections are numbered by
// fan-out position, below the netlist's line limit.
constexpr int32_t max_indexed_con = 1 << 23;

// The net fills the upper 32 bits and the output the lower: net 5, output 2 gives 0x500000002. The
// casts through uint32_t keep a negative outpin from spilling into the net's half, which
// drop_con_index reads back.
uint64_t output_key(int32_t netindex, int32_t outpin) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(netindex)) << 32) | static_cast<uint32_t>(outpin);
}

// The plane sits below bit 8, y from bit 8 and x from bit 36, so the fields stay apart for planes
// up to 255 and y from 0 to below 2^28: x 3, y 2, plane 1 gives 0x3000000201.
uint64_t outmux_key(int32_t x, int32_t y, int32_t plane) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 36) ^
           (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 8) ^ static_cast<uint32_t>(plane);
}

}  // namespace

// Callers such as TRouteList::at go straight on to use the entry after a failed check, so this
// must not return.
void route_stop(const std::string& line) {
    Console::writeln(line);
    Caeconst::halt_procedure(4);
}

void sb_outside(int32_t plane, int32_t dir) {
    throw Exceptions::RangeError("switch-box multiplexer plane " + std::to_string(plane) + " direction " +
                                 std::to_string(dir) + " outside the table");
}

void inp_outside(int32_t i) {
    throw Exceptions::RangeError("input multiplexer " + std::to_string(i) + " outside 0..12");
}

// Raising the stamp outdates the memo's entries without clearing them; the memo is set up anew
// only when the stamp wraps or the switch-box table has other bounds. The increment stands first
// in the condition so that it happens on each call. The stamp is not 0 afterwards.
void next_xy_memo_stamp() {
    auto& memo = state.xy_memo;
    const auto& sb = Fpga_generic::state.fabric.nets_SB_arr;
    // a stamp that wrapped to 0 would meet its namesakes of long ago: start afresh
    if (++state.xy_memo_stamp == 0 || memo.lo_x() != sb.lo_x() || memo.hi_x() != sb.hi_x() ||
        memo.lo_y() != sb.lo_y() || memo.hi_y() != sb.hi_y()) {
        memo.init(sb.lo_x(), sb.hi_x(), sb.lo_y(), sb.hi_y());
        state.xy_memo_stamp = 1;
    }
}

// Goes through the whole index, since the net is only part of the key, and leaves the output
// multiplexer records alone. A TRouteList of this net that is still alive would point into an
// erased record, so none may be used afterwards.
void drop_con_index(int32_t netindex) {
    auto& outs = state.con_index.outputs;
    for (auto it = outs.begin(); it != outs.end();) {
        if (static_cast<int32_t>(it->first >> 32) == netindex)
            it = outs.erase(it);
        else
            ++it;
    }
}

// The same holds here for every living TRouteList and TOutmux that uses the index.
void drop_all_con_index() {
    state.con_index.outputs.clear();
    state.con_index.outmux.clear();
}

// ---- route and input lists ----

namespace {

// Row 0 is the header whose x holds the highest output number, hence outputs start at 1. The
// result refers into arr, so a later growth for a higher output can leave it dangling.
Lib_fpga::T_route_row& row_of(Lib_fpga::TKPE_Elem& E, int32_t outpin, bool inp) {
    if (outpin < 1) throw Exceptions::RangeError("output " + std::to_string(outpin) + " has no routing list");
    auto& arr = inp ? E.p_inp_mux_arr : E.p_route_mux_arr;
    if (arr.size() <= static_cast<size_t>(outpin)) {
        arr.resize(static_cast<size_t>(outpin) + 1);  // new rows hold their header
        arr[0][0].x = std::max(arr[0][0].x, outpin);
    }
    return arr[static_cast<size_t>(outpin)];
}

}  // namespace

TRouteList::TRouteList(Fpga_generic::TFPGA_generic& model, int32_t netindex_, int32_t outpin_, bool inp)
    : netindex(netindex_),
      outpin(outpin_),
      model_(model),
      L_(row_of(model.KPE_array.at(static_cast<size_t>(netindex_)), outpin_, inp)),
      inp_(inp) {
    // Guarantees the header entry that count() reads.
    if (L_.size() == 0) L_.resize(1);
    if (!state.use_con_index) return;
    TConOutput& o = state.con_index.outputs[output_key(netindex, outpin)];
    idx_ = inp ? &o.inp : &o.route;
    if (idx_->synced != count()) rebuild();
    if (!idx_->usable) idx_ = nullptr;
}

void TRouteList::no_entry(int32_t i) const {
    route_stop("FATAL internal ERROR: " + std::string(inp_ ? "input" : "route") + " list of net " +
               net_name(netindex, outpin) + " has no entry " + std::to_string(i));
}

Troute_rec& TRouteList::at(int32_t i) {
    if (!has_entry(i)) no_entry(i);
    return L_[static_cast<size_t>(i)];
}

// Lists, for each connection, the numbers of the entries that hold it. Emptied entries add nothing
// because their count is 0.
void TRouteList::rebuild() {
    idx_->of_con.clear();
    idx_->usable = true;
    const int32_t n = std::min<int32_t>(count(), static_cast<int32_t>(L_.size()) - 1);
    for (int32_t i = 1; i <= n; ++i) {
        const Troute_rec& e = L_[static_cast<size_t>(i)];
        const int32_t k = con_count(e.con_arr);
        for (int32_t p = 1; p <= k; ++p) index_add(e.con_arr[static_cast<size_t>(p)], i);
    }
    idx_->synced = count();
}

// An entry that holds c twice is listed twice; find_listed relies on this to notice duplicates.
void TRouteList::index_add(int32_t c, int32_t i) {
    if (idx_ == nullptr) return;
    if (c < 0 || c > max_indexed_con) {
        idx_->usable = false;
        idx_->of_con.clear();
        idx_ = nullptr;
        return;
    }
    auto& of = idx_->of_con;
    // of_con is indexed by the connection number itself, so it grows to c + 1 lists.
    if (of.size() <= static_cast<size_t>(c)) of.resize(static_cast<size_t>(c) + 1);
    of[static_cast<size_t>(c)].push_back(i);
}

// Takes out one listing of i by moving the last one into its place. The lists are therefore
// unordered, which is why walk sorts its copy.
void TRouteList::index_remove(int32_t c, int32_t i) {
    if (idx_ == nullptr || c < 0 || static_cast<size_t>(c) >= idx_->of_con.size()) return;
    auto& v = idx_->of_con[static_cast<size_t>(c)];
    const auto it = std::find(v.begin(), v.end(), i);
    if (it == v.end()) return;
    *it = v.back();
    v.pop_back();
}

// The place Check_con returns counts only if it really holds c, and an entry emptied to x = -10
// lists nothing.
int32_t TRouteList::find_con(const Troute_rec& e, int32_t c) const {
    if (con_count(e.con_arr) <= 0) return 0;
    const int32_t k = model_.Check_con(c, e.con_arr);
    return k > 0 && e.con_arr[static_cast<size_t>(k)] == c && e.x != -10 ? k : 0;
}

// Needs an active index and c within of_con; walk calls it only with entries taken from that very
// list.
int32_t TRouteList::find_listed(int32_t i, int32_t c, bool position) {
    const Troute_rec& e = at(i);
    const auto& of = idx_->of_con[static_cast<size_t>(c)];
    // With duplicates the place found would depend on the search order, so Check_con itself
    // decides.
    if (std::count(of.begin(), of.end(), i) != 1 || e.x == -10) return find_con(e, c);
    const int32_t n = con_count(e.con_arr);
    // The list need not be sorted, so the binary search may miss; its result is used only if c is
    // really there.
    const int32_t k = Sort_generic::OnSorted(e.con_arr, c, 1, n, [](int32_t a, int32_t b) { return a > b; });
    auto& counts = Fpga_generic::state;
    if (e.con_arr[static_cast<size_t>(k)] == c) {
        ++counts.con_found_bin_cnt;
        return k;
    }
    // Check_con's scan from the end finds the one place that holds c; looking
    // from both ends finds it as well, and soon when c is among the first
    ++counts.con_found_cnt;
    // n + 1 says "listed, place not sought": 6 for a list of 5. It must not be used as a position.
    if (!position) return n + 1;
    // With 100 connections and c in place 3, the third turn finds it, where a scan from the end
    // would take 98 steps.
    for (int32_t lo = 1, hi = n; lo <= hi; ++lo, --hi) {
        if (e.con_arr[static_cast<size_t>(hi)] == c) return hi;
        if (e.con_arr[static_cast<size_t>(lo)] == c) return lo;
    }
    return 0;
}

// The resize also cuts off entries that trim left stored beyond the count. It can move the
// entries, so references from at() do not outlast it.
int32_t TRouteList::append(Troute_rec r) {
    const int32_t n = count() + 1;
    L_.resize(static_cast<size_t>(n) + 1);
    L_[static_cast<size_t>(n)] = std::move(r);
    L_[0].x = n;
    // r has been moved from, so the connections are read from the stored entry.
    const Troute_rec& e = L_[static_cast<size_t>(n)];
    const int32_t k = con_count(e.con_arr);
    for (int32_t p = 1; p <= k; ++p) index_add(e.con_arr[static_cast<size_t>(p)], n);
    if (idx_ != nullptr) idx_->synced = n;
    return n;
}

bool TRouteList::holds(int32_t i, int32_t c) {
    const Troute_rec& e = at(i);
    if (idx_ != nullptr) {
        if (c < 0 || static_cast<size_t>(c) >= idx_->of_con.size()) return false;
        const auto& v = idx_->of_con[static_cast<size_t>(c)];
        return std::find(v.begin(), v.end(), i) != v.end();
    }
    const int32_t k = con_count(e.con_arr);
    for (int32_t p = 1; p <= k; ++p)
        if (e.con_arr[static_cast<size_t>(p)] == c) return true;
    return false;
}

// Does not look for duplicates. The resize reuses or cuts slots freed by remove_con_at: adding 4
// to {2, 7, 9, -1} gives {3, 7, 9, 4}.
void TRouteList::add_con(int32_t i, int32_t c) {
    Troute_rec& e = at(i);
    const int32_t k = con_count(e.con_arr) + 1;
    e.con_arr.resize(static_cast<size_t>(k) + 1);
    e.con_arr[0] = k;
    e.con_arr[static_cast<size_t>(k)] = c;
    index_add(c, i);
}

// Keeps the order of the rest: removing place 2 from {3, 7, 8, 9} gives {2, 7, 9, -1}. A k outside
// the list changes nothing.
void TRouteList::remove_con_at(int32_t i, int32_t k) {
    Troute_rec& e = at(i);
    const int32_t n = con_count(e.con_arr);
    if (k < 1 || k > n) return;
    const int32_t c = e.con_arr[static_cast<size_t>(k)];
    std::copy(e.con_arr.begin() + k + 1, e.con_arr.begin() + n + 1, e.con_arr.begin() + k);
    e.con_arr[static_cast<size_t>(n)] = -1;
    e.con_arr[0] = n - 1;
    index_remove(c, i);
}

// The entry keeps its number and its prev, so links from other entries still lead where they did.
// The index is cleared first, while the count still tells which connections were held.
void TRouteList::empty_entry(int32_t i) {
    Troute_rec& e = at(i);
    const int32_t n = con_count(e.con_arr);
    for (int32_t p = 1; p <= n; ++p) index_remove(e.con_arr[static_cast<size_t>(p)], i);
    e.x = e.y = -10;
    e.dir = e.inpin = e.attrib = 0;
    if (!e.con_arr.empty()) e.con_arr[0] = 0;
}

// Only the end can go, since prev links refer to entries by number: with 2, 4 and 5 of five
// entries empty, the count becomes 3. Setting synced spares the next TRouteList a rebuild.
void TRouteList::trim() {
    int32_t n = count();
    while (n > 0 && has_entry(n) && L_[static_cast<size_t>(n)].x == -10 && L_[static_cast<size_t>(n)].y == -10) --n;
    L_[0].x = n;
    if (idx_ != nullptr) idx_->synced = n;
}

// ---- output multiplexers ----

TOutmux::TOutmux(Fpga_generic::TKPE_out_rec& rec, int32_t x, int32_t y, int32_t plane) : r_(rec) {
    if (r_.con_arr.empty()) r_.con_arr.resize(1);
    if (!state.use_con_index) return;
    slot_ = &state.con_index.outmux[outmux_key(x, y, plane)];
    const int32_t k = count();
    // The owner is compared too, because a record refilled with as many entries of another net
    // output would pass the count check.
    if (slot_->synced != k || (k > 0 && r_.con_arr[1].net != slot_->owner)) rebuild();
    if (slot_->pure) idx_ = slot_;
}

// cons counts entries per connection: connections 3, 3 and 4 give {3: 2, 4: 1}. One entry of
// another net output than the first makes the record impure, and it is then searched by scanning.
void TOutmux::rebuild() {
    const int32_t k = count();
    slot_->cons.clear();
    slot_->owner = k > 0 ? r_.con_arr[1].net : Lib_fpga::net0;
    slot_->pure = true;
    for (int32_t p = 1; p <= k; ++p) {
        const Fpga_generic::Tcon_rec& e = r_.con_arr[static_cast<size_t>(p)];
        if (e.net != slot_->owner) slot_->pure = false;
        ++slot_->cons[e.con];
    }
    slot_->synced = k;
}

int32_t TOutmux::find(int32_t netindex, int32_t outpin, int32_t con) const {
    const int32_t k = count();
    auto match = [&](int32_t p) {
        const Fpga_generic::Tcon_rec& e = r_.con_arr[static_cast<size_t>(p)];
        return is_net(e.net, netindex, outpin) && e.con == con;
    };
    if (idx_ != nullptr) {
        if (k == 0 || !is_net(idx_->owner, netindex, outpin)) return 0;
        const auto it = idx_->cons.find(con);
        if (it == idx_->cons.end() || it->second == 0) return 0;
        // A connection present once has one possible place, so the search order is free. With more
        // than one, the forward scan below must find the first.
        if (it->second == 1) {  // the only one: look from both ends
            for (int32_t lo = 1, hi = k; lo <= hi; ++lo, --hi) {
                if (match(lo)) return lo;
                if (match(hi)) return hi;
            }
            return 0;
        }
    }
    for (int32_t p = 1; p <= k; ++p)
        if (match(p)) return p;
    return 0;
}

int32_t TOutmux::foreign_before(int32_t netindex, int32_t outpin, int32_t con) const {
    const int32_t k = count();
    // All entries share one owner here, so either the first is already foreign or none is.
    if (idx_ != nullptr) return k > 0 && !is_net(idx_->owner, netindex, outpin) ? 1 : 0;
    for (int32_t p = 1; p <= k; ++p) {
        const Fpga_generic::Tcon_rec& e = r_.con_arr[static_cast<size_t>(p)];
        if (!is_net(e.net, netindex, outpin)) return p;
        if (e.con == con) return 0;
    }
    return 0;
}

void TOutmux::append(int32_t netindex, int32_t outpin, int32_t con) {
    const int32_t k = count() + 1;
    r_.con_arr.resize(static_cast<size_t>(k) + 1);
    r_.con_arr[static_cast<size_t>(k)] = Fpga_generic::Tcon_rec{Tnet{netindex, outpin}, con};
    r_.con_arr[0].net[0] = k;
    if (idx_ == nullptr) {
        // No count equals -1, so the next TOutmux on this record rebuilds.
        if (slot_ != nullptr) slot_->synced = -1;  // rebuilt when next used
        return;
    }
    if (k == 1) {
        idx_->owner = Tnet{netindex, outpin};
        idx_->cons.clear();
    }
    if (!is_net(idx_->owner, netindex, outpin)) idx_->pure = false;
    ++idx_->cons[con];
    idx_->synced = k;
}

// Later entries move up by one, so positions found before are stale afterwards. In a mixed record
// the removal may leave a single net output; the forced rebuild finds that out.
void TOutmux::remove_at(int32_t p) {
    const int32_t k = count();
    if (p < 1 || p > k) return;
    const int32_t con = r_.con_arr[static_cast<size_t>(p)].con;
    r_.con_arr.erase(r_.con_arr.begin() + p);
    r_.con_arr.resize(static_cast<size_t>(k));
    r_.con_arr[0].net[0] = k - 1;
    if (k - 1 == 0) r_.con_arr[0].net = Lib_fpga::net0;
    if (idx_ == nullptr) {
        if (slot_ != nullptr) slot_->synced = -1;
        return;
    }
    // A connection's count is erased at 0, so cons keeps only connections still present.
    if (--idx_->cons[con] <= 0) idx_->cons.erase(con);
    idx_->synced = k - 1;
}

}  // namespace Fpga_route
