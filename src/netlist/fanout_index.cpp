/*
 * Finds where a fan-out entry, a group's closing word or an output pin's header sits in a netline,
 * from an index kept per line or, failing that, by a walk. find and group_end try the index,
 * rebuild it once and then walk; between these steps -2 means "no answer from the index", while -1
 * is a real "absent". The report functions run after an edit and first test that the index still
 * describes the list as it was before that edit, dropping it when it does not. The indexes sit in
 * the shared state under their line numbers, tied to the address and owner of the netline they
 * were built from.
 */
#include "netlist/fanout_index.h"

#include <string>
#include <utility>

namespace Fanout_index {

namespace {

bool is_end(int32_t v) { return v == -2 || v == -4; }

// ---- walks: the reference answers ----

int32_t walk_find(const Tnetline& nl, int32_t o, int32_t value, int32_t* found_group) {
    // When nothing is found, found_group still receives the number of the last group reached, not
    // 0.
    int32_t group = 1;
    // Word 0 is the input count n, so the first header is at n + 1, its second word at n + 2 and
    // the first entry at n + 3.
    size_t k = static_cast<size_t>(nl.peek(0)) + 3;
    while (k < nl.peek_size() && nl.peek(k) != -4) {
        if (nl.peek(k) == -2) {
            ++group;
            // Steps over the -2, the next header and its second word: with the -2 at 9, the next
            // entries start at 12.
            k += 3;
            continue;
        }
        if ((o == 0 || group == o) && nl.peek(k) == value) {
            if (found_group) *found_group = group;
            return static_cast<int32_t>(k);
        }
        ++k;
    }
    if (found_group) *found_group = group;
    return -1;
}

int32_t walk_group_end(const Tnetline& nl, int32_t o) {
    int32_t group = 1;
    size_t k = static_cast<size_t>(nl.peek(0)) + 3;
    while (k < nl.peek_size()) {
        if (is_end(nl.peek(k))) {
            if (group == o) return static_cast<int32_t>(k);
            if (nl.peek(k) == -4) return -1;
            ++group;
            k += 3;
            continue;
        }
        ++k;
    }
    return -1;
}

int32_t walk_group_of_pin(const Tnetline& nl, int32_t p, int32_t& header) {
    int32_t group = 1;
    size_t k = static_cast<size_t>(nl.peek(0)) + 1;
    while (k < nl.peek_size()) {
        const int32_t pin = nl.peek(k) & 511;
        if (pin == p || (pin == 0 && p == 1)) {
            header = static_cast<int32_t>(k);
            return group;
        }
        k += 2;
        while (k < nl.peek_size() && !is_end(nl.peek(k))) ++k;
        if (k >= nl.peek_size() || nl.peek(k) == -4) return 0;
        ++k;
        ++group;
    }
    return 0;
}

// The input count is taken off, so adding or removing input slots does not make an index look out
// of step.
size_t out_words_of(const Tnetline& nl) { return nl.peek_size() - static_cast<size_t>(nl.peek(0)); }

bool well_formed_start(const Tnetline& nl) {
    return nl.peek_size() != 0 && nl.peek(0) >= 0 && static_cast<size_t>(nl.peek(0)) + 3 < nl.peek_size();
}

// ---- the index of one line ----

bool build(LineIndex& idx, const Tnetline& line) {
    // Returns false when a group is cut short or words follow the -4; get then throws the
    // half-filled index away.
    const std::vector<int32_t>& nl = line.words();
    idx.groups.clear();
    idx.where.clear();
    idx.unique = true;
    idx.dead = 0;
    idx.inputs = nl[0];
    idx.out_words = nl.size() - static_cast<size_t>(nl[0]);
    size_t k = static_cast<size_t>(nl[0]) + 1;
    for (;;) {
        if (k + 1 >= nl.size()) return false;
        Group g;
        g.header = nl[k];
        k += 2;
        const auto gi = static_cast<int32_t>(idx.groups.size());
        std::vector<uint8_t> flags;
        while (k < nl.size() && !is_end(nl[k])) {
            // Seven free slots go in front of each entry, so the first entry of a group gets slot
            // 7 and the second slot 15.
            flags.insert(flags.end(), slot_gap - 1, 0);
            const auto slot = static_cast<int32_t>(flags.size());
            flags.push_back(1);
            // The map holds one place per value. On a repeated value the first place stays, but
            // unique turns false, and from then on indexed_find leaves the question to a walk.
            if (!idx.where.emplace(nl[k], Slot{gi, slot}).second) idx.unique = false;
            ++g.live;
            ++k;
        }
        if (k >= nl.size()) return false;
        g.order.assign(flags);
        idx.groups.push_back(std::move(g));
        if (nl[k] == -4) return k + 1 == nl.size();
        ++k;
    }
}

int32_t header_pos(const LineIndex& idx, const Tnetline& nl, size_t g) {
    size_t p = static_cast<size_t>(nl.peek(0)) + 1;
    // Each earlier group takes its entries plus header, second word and terminator. With 2 inputs
    // and 4 entries in group 0, group 0 starts at 3 and group 1 at 3 + 3 + 4 = 10.
    for (size_t h = 0; h < g; ++h) p += 3 + static_cast<size_t>(idx.groups[h].live);
    return static_cast<int32_t>(p);
}

// The group's header and terminator are where the index puts them.
bool group_in_step(const LineIndex& idx, const Tnetline& nl, size_t g, int32_t& header) {
    header = header_pos(idx, nl, g);
    // If an unreported edit changed the number of entries, this position misses the terminator and
    // the caller gets no answer from the index.
    const size_t end = static_cast<size_t>(header) + 2 + static_cast<size_t>(idx.groups[g].live);
    if (end >= nl.peek_size() || nl.peek(static_cast<size_t>(header)) != idx.groups[g].header) return false;
    return nl.peek(end) == (g + 1 == idx.groups.size() ? -4 : -2);
}

LineIndex* existing(int32_t D, const Tnetline& nl) {
    auto it = state.lines.find(D);
    if (it == state.lines.end()) return nullptr;
    LineIndex* idx = it->second.get();
    // A new netline may be allocated at the address of a freed one, so the address alone is not
    // enough; the expired owner tells them apart.
    if (idx->netline != &nl || idx->owner.expired()) {
        state.lines.erase(it);
        return nullptr;
    }
    return idx;
}

// D's index, built or rebuilt when it is missing or out of step; null when
// nl is not worth indexing or not D's installed netline.
LineIndex* get(Tnetmain& net, int32_t D, const Tnetline& nl, bool rebuild) {
    // A copy that is still being edited fails the last test and is walked, even though its header
    // names D.
    if (!well_formed_start(nl) || out_words_of(nl) < min_words || net.netline(D) != &nl) return nullptr;
    LineIndex* idx = existing(D, nl);
    // Equal length does not prove equal content; indexed_find therefore also compares the word it
    // arrives at.
    if (idx != nullptr && !rebuild && idx->out_words == out_words_of(nl)) return idx;
    auto& slot = state.lines[D];
    if (!slot) slot = std::make_unique<LineIndex>();
    slot->netline = &nl;
    slot->owner = net[D].p;
    if (!build(*slot, nl)) {
        state.lines.erase(D);
        return nullptr;
    }
    return slot.get();
}

[[noreturn]] void disagree(int32_t D, const std::string& what) {
    Caeconst::halt_internal("FATAL internal ERROR: fan-out index of line " + std::to_string(D) + " disagrees with the netline (" +
                            what + ")");
}

// One indexed lookup; -2 when the index cannot answer.
int32_t indexed_find(LineIndex& idx, const Tnetline& nl, int32_t o, int32_t value, int32_t* found_group) {
    if (!idx.unique) return -2;
    auto it = idx.where.find(value);
    if (it == idx.where.end()) return -2;  // absence is for a walk to tell
    const auto g = static_cast<size_t>(it->second.group);
    if (o != 0 && static_cast<size_t>(o) != g + 1) return -2;
    int32_t header = 0;
    if (g >= idx.groups.size() || !group_in_step(idx, nl, g, header)) return -2;
    const Group& grp = idx.groups[g];
    // The rank counts the live slots in front, which is the entry's offset in its group: slot 15
    // behind a live slot 7 has rank 1 and sits at header + 3.
    const auto p = static_cast<size_t>(header) + 2 + static_cast<size_t>(grp.order.rank(static_cast<size_t>(it->second.slot)));
    if (nl.peek(p) != value) return -2;
    if (found_group) *found_group = static_cast<int32_t>(g) + 1;
    return static_cast<int32_t>(p);
}

int32_t indexed_group_end(LineIndex& idx, const Tnetline& nl, int32_t o) {
    if (o < 1 || static_cast<size_t>(o) > idx.groups.size()) return -2;
    int32_t header = 0;
    if (!group_in_step(idx, nl, static_cast<size_t>(o - 1), header)) return -2;
    return header + 2 + idx.groups[static_cast<size_t>(o - 1)].live;
}

// Slot of value when the index is in step with nl and the entry sits at pos.
Slot* slot_at(LineIndex& idx, const Tnetline& nl, int32_t value, int32_t pos) {
    if (!idx.unique) return nullptr;
    auto it = idx.where.find(value);
    if (it == idx.where.end()) return nullptr;
    const auto g = static_cast<size_t>(it->second.group);
    if (g >= idx.groups.size()) return nullptr;
    // Computed from the index alone, so while an edit is being reported this is the position from
    // before the edit. The callers compare out_words beforehand.
    const int32_t p = header_pos(idx, nl, g) + 2 + idx.groups[g].order.rank(static_cast<size_t>(it->second.slot));
    return p == pos ? &it->second : nullptr;
}

}  // namespace

// ---- Order ----

void Order::assign(const std::vector<uint8_t>& live) {
    tree_.assign(live.begin(), live.end());
    Caeconst::fenwick_build(tree_);
}

void Order::push(bool live) {
    const size_t i = tree_.size() + 1;  // 1-based node
    // The lowest set bit is the number of slots node i sums. Node 6 has low = 2 and covers slots 5
    // and 6, so its sum is the new flag plus prefix(5) - prefix(4).
    const size_t low = i & (~i + 1);
    tree_.push_back((live ? 1 : 0) + prefix(i - 1) - prefix(i - low));
}

void Order::add(size_t slot, int32_t d) { Caeconst::fenwick_add(tree_, slot, d); }

int32_t Order::prefix(size_t n) const {
    int32_t s = 0;
    // Drops the lowest set bit each turn: prefix(6) adds node 6 (slots 5 and 6) and node 4 (slots
    // 1 to 4).
    for (size_t i = n; i > 0; i -= i & (~i + 1)) s += tree_[i - 1];
    return s;
}

// Slots count from 0, so the first slot slots lie in front and the slot itself is not counted.
int32_t Order::rank(size_t slot) const { return prefix(slot); }

// ---- queries ----

bool verifying() {
#ifndef NDEBUG
    return true;
#else
    return state.verify;
#endif
}

int32_t find(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t o, int32_t value, int32_t* found_group) {
    int32_t answer = -2;
    int32_t group = 0;
    bool indexed = false;
    // The second attempt forces a rebuild, so an index with stale places gets one chance to answer
    // before the walk. A value that is really absent costs both the rebuild and the walk.
    for (int attempt = 0; attempt < 2 && answer == -2; ++attempt) {
        LineIndex* idx = get(net, D, nl, attempt == 1);
        if (idx == nullptr) break;
        indexed = true;
        answer = indexed_find(*idx, nl, o, value, &group);
    }
    if (answer == -2) {
        const int32_t walked = walk_find(nl, o, value, found_group);
        // an entry the index did not know: it was written behind its back
        if (walked >= 0 && indexed) forget(D);
        return walked;
    }
    if (verifying()) {
        int32_t walked_group = 0;
        if (walk_find(nl, o, value, &walked_group) != answer || walked_group != group)
            disagree(D, "entry " + std::to_string(value));
    }
    if (found_group) *found_group = group;
    return answer;
}

int32_t group_end(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t o) {
    int32_t answer = -2;
    // A group number past the last one fails both attempts, and the walk then returns -1.
    for (int attempt = 0; attempt < 2 && answer == -2; ++attempt) {
        LineIndex* idx = get(net, D, nl, attempt == 1);
        if (idx == nullptr) break;
        answer = indexed_group_end(*idx, nl, o);
    }
    if (answer == -2) return walk_group_end(nl, o);
    if (verifying() && walk_group_end(nl, o) != answer) disagree(D, "end of group " + std::to_string(o));
    return answer;
}

int32_t group_of_pin(Tnetmain& net, int32_t D, const Tnetline& nl, int32_t p, int32_t& header) {
    LineIndex* idx = get(net, D, nl, false);
    int32_t answer = 0;
    if (idx != nullptr) {
        // Compares the header words copied at build time and needs no look at the entries. Unlike
        // find it does not rebuild: a header that is not where the index puts it sends the search
        // to the walk. header is set only when a group is found.
        for (size_t g = 0; g < idx->groups.size() && answer == 0; ++g) {
            const int32_t pin = idx->groups[g].header & 511;
            if (pin == p || (pin == 0 && p == 1)) {
                header = header_pos(*idx, nl, g);
                if (static_cast<size_t>(header) >= nl.peek_size() || nl.peek(static_cast<size_t>(header)) != idx->groups[g].header) {
                    answer = -1;
                    break;
                }
                answer = static_cast<int32_t>(g) + 1;
            }
        }
    }
    if (idx == nullptr || answer == -1) return walk_group_of_pin(nl, p, header);
    if (verifying()) {
        int32_t walked_header = 0;
        const int32_t walked = walk_group_of_pin(nl, p, walked_header);
        if (walked != answer || (answer != 0 && walked_header != header)) disagree(D, "output pin " + std::to_string(p));
    }
    return answer;
}

// ---- reports ----

void overwritten(int32_t D, const Tnetline& nl, int32_t pos, int32_t old_value, int32_t new_value) {
    LineIndex* idx = existing(D, nl);
    if (idx == nullptr) return;
    // An overwrite keeps the length, so any difference in out_words means an earlier unreported
    // edit.
    Slot* s = idx->out_words == out_words_of(nl) ? slot_at(*idx, nl, old_value, pos) : nullptr;
    if (s == nullptr) {
        forget(D);
        return;
    }
    // Copied because the erase on the next line destroys the map element s points to.
    const Slot where = *s;
    idx->where.erase(old_value);
    if (!idx->where.emplace(new_value, where).second) idx->unique = false;
}

void exchanged(int32_t D, const Tnetline& nl, int32_t a, int32_t b) {
    LineIndex* idx = existing(D, nl);
    if (idx == nullptr) return;
    // the values are already exchanged: the one now at b was at a
    const int32_t va = nl.peek(static_cast<size_t>(b));
    const int32_t vb = nl.peek(static_cast<size_t>(a));
    Slot* sa = idx->out_words == out_words_of(nl) ? slot_at(*idx, nl, va, a) : nullptr;
    Slot* sb = idx->out_words == out_words_of(nl) ? slot_at(*idx, nl, vb, b) : nullptr;
    if (sa == nullptr || sb == nullptr) {
        forget(D);
        return;
    }
    // Both values stay keys of the map and only trade places, so neither disappears nor looks like
    // a duplicate in between.
    std::swap(*sa, *sb);
}

void appended(int32_t D, const Tnetline& nl, int32_t o, int32_t value) {
    LineIndex* idx = existing(D, nl);
    if (idx == nullptr) return;
    // The netline already holds the new entry, so it must be exactly one word longer than the
    // index remembers.
    if (!idx->unique || o < 1 || static_cast<size_t>(o) > idx->groups.size() || idx->out_words + 1 != out_words_of(nl)) {
        forget(D);
        return;
    }
    Group& g = idx->groups[static_cast<size_t>(o - 1)];
    // Keeps the spacing build uses, so that a later insertion in front of this entry finds a free
    // slot.
    for (int32_t k = 1; k < slot_gap; ++k) g.order.push(false);
    const auto slot = static_cast<int32_t>(g.order.size());
    g.order.push(true);
    g.live += 1;
    idx->out_words += 1;
    if (!idx->where.emplace(value, Slot{o - 1, slot}).second) idx->unique = false;
}

void inserted(int32_t D, const Tnetline& nl, int32_t pos, int32_t value) {
    LineIndex* idx = existing(D, nl);
    if (idx == nullptr) return;
    const auto at = static_cast<size_t>(pos);
    Slot* next = nullptr;
    if (idx->unique && idx->out_words + 1 == out_words_of(nl) && at + 1 < nl.peek_size() && !is_end(nl.peek(at + 1)))
        next = slot_at(*idx, nl, nl.peek(at + 1), pos);  // where it was before the insertion
    if (next == nullptr) {
        forget(D);
        return;
    }
    const Slot behind = *next;
    // the slot of the entry in front, -1 when the new one opens the group
    int32_t front = -1;
    const int32_t header = header_pos(*idx, nl, static_cast<size_t>(behind.group));
    if (pos > header + 2) {
        // The entry in front did not move, so it is looked up at its present position.
        Slot* prev = slot_at(*idx, nl, nl.peek(at - 1), pos - 1);
        if (prev == nullptr || prev->group != behind.group) {
            forget(D);
            return;
        }
        front = prev->slot;
    }
    // no free slot left between the two: the next lookup builds it again
    if (behind.slot - front < 2) {
        forget(D);
        return;
    }
    // The two neighbours are adjacent entries, so every slot between them is free. In front of a
    // first entry at slot 7 this gives -1 + 8 / 2 = 3, then 1, then 0; a fourth insertion there
    // finds no room.
    const int32_t slot = front + (behind.slot - front) / 2;
    Group& g = idx->groups[static_cast<size_t>(behind.group)];
    g.order.revive(static_cast<size_t>(slot));
    g.live += 1;
    idx->out_words += 1;
    if (!idx->where.emplace(value, Slot{behind.group, slot}).second) idx->unique = false;
    if (verifying() && idx->unique &&
        (slot_at(*idx, nl, value, pos) == nullptr || slot_at(*idx, nl, nl.peek(at + 1), pos + 1) == nullptr))
        disagree(D, "entry " + std::to_string(value) + " put in front of " + std::to_string(nl.peek(at + 1)));
}

void erased(int32_t D, const Tnetline& nl, int32_t pos, int32_t value) {
    LineIndex* idx = existing(D, nl);
    if (idx == nullptr) return;
    Slot* s = idx->out_words == out_words_of(nl) + 1 ? slot_at(*idx, nl, value, pos) : nullptr;
    if (s == nullptr) {
        forget(D);
        return;
    }
    Group& g = idx->groups[static_cast<size_t>(s->group)];
    g.order.kill(static_cast<size_t>(s->slot));
    g.live -= 1;
    // Comes after the uses of s, which points into the element removed here.
    idx->where.erase(value);
    // dead counts the removals since the last build and does not fall when inserted reuses a slot.
    // With 100 entries left, the 165th removal drops the index.
    idx->out_words -= 1;
    // many dead slots: start again from the netline
    if (++idx->dead > static_cast<int32_t>(idx->where.size()) + 64) forget(D);
}

void forget(int32_t D) { state.lines.erase(D); }

void forget_from(int32_t first) {
    for (auto it = state.lines.begin(); it != state.lines.end();) {
        if (it->first >= first)
            it = state.lines.erase(it);
        else
            ++it;
    }
}

}  // namespace Fanout_index
