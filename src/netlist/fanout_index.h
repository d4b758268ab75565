// Order-keeping index of the fan-out entries of drivers with long lists, so
// that finding a sink's entry, or the end of an output group, costs O(log F)
// instead of a walk over the whole list.
//
// The netline stays the one record of the connections: the index only says
// where an entry sits, and every answer is checked against the netline before
// it is used. An index that no longer matches (a netline replaced, or edited
// by code that does not report its edits) is rebuilt from the netline. The
// editing primitives report what they change, so it stays valid across them.
//
// Output groups are counted by position (1 = the first group), as the
// group-exact walks of the editing primitives count them.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "netlist/caeconst.h"

namespace Fanout_index {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

// Live flags over slots, with prefix counts. Slots are only ever added at the
// end, but a dead slot can come alive again.
class Order {
public:
    void clear() { tree_.clear(); }
    size_t size() const { return tree_.size(); }
    // Replaces the flags, in O(n).
    void assign(const std::vector<uint8_t>& live);
    void push(bool live);
    void kill(size_t slot) { add(slot, -1); }
    void revive(size_t slot) { add(slot, 1); }
    // live slots before slot
    int32_t rank(size_t slot) const;

private:
    void add(size_t slot, int32_t d);
    int32_t prefix(size_t n) const;  // live slots among the first n
    std::vector<int32_t> tree_;     // Fenwick tree, node i at tree_[i - 1]
};

// Each entry owns the last slot of a run of this many, so that an entry put
// in front of another finds a free slot between the two.
inline constexpr int32_t slot_gap = 8;

struct Group {
    int32_t header = 0;
    int32_t live = 0;  // entries in the group
    Order order;       // slot order = order of the entries
};

struct Slot {
    int32_t group;  // 0-based
    int32_t slot;
};

struct LineIndex {
    const Tnetline* netline = nullptr;
    std::weak_ptr<Tnetline> owner;
    int32_t inputs = 0;    // n when the index was last in step
    size_t out_words = 0;  // size - n then: the output groups' words
    bool unique = true;    // no entry value occurs twice
    int32_t dead = 0;
    std::vector<Group> groups;
    std::unordered_map<int32_t, Slot> where;
};

struct State {
    std::unordered_map<int32_t, std::unique_ptr<LineIndex>> lines;
    // Set by the tests to check every indexed answer against a walk, as a
    // debug build always does.
    bool verify = false;
};
inline State state;
inline void reset() { state = State{}; }

// Netlines with fewer output words are walked.
inline constexpr size_t min_words = 48;

// Index of the first fan-out entry equal to value in output group o, or in
// any group when o is 0; -1 when there is none. nl is the netline searched:
// only D's installed netline is indexed, any other one is walked. found_group
// receives the group (1-based) of the entry found.
int32_t find(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t o, int32_t value, int32_t* found_group = nullptr);
// Index of the -2/-4 closing output group o (1-based); -1 when absent.
int32_t group_end(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t o);
// Number of the first group whose header has pin p (pin 0 counting as 1), as
// Search_output finds it, and the index of its header; 0 when absent.
int32_t group_of_pin(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t p, int32_t& header);

// Reports of an edit of D's installed netline nl, made after the edit.
// The entry at pos changed from old_value to new_value.
void overwritten(int32_t D, const Tnetline& nl, int32_t pos, int32_t old_value, int32_t new_value);
// The entries at a and b were exchanged.
void exchanged(int32_t D, const Tnetline& nl, int32_t a, int32_t b);
// value became the last entry of output group o.
void appended(int32_t D, const Tnetline& nl, int32_t o, int32_t value);
// value was put at pos, in front of the entry of its group now at pos + 1.
void inserted(int32_t D, const Tnetline& nl, int32_t pos, int32_t value);
// The entry value at pos was removed.
void erased(int32_t D, const Tnetline& nl, int32_t pos, int32_t value);
// Any other change: the index of D is dropped.
void forget(int32_t D);
// Lines at or above first are renumbered: their indexes are dropped.
void forget_from(int32_t first);

// True in a debug build or when the tests ask for it: every answer of the
// index is compared with a walk of the netline.
bool verifying();

}  // namespace Fanout_index
