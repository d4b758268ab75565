/*
 * Stops the program by exception and implements the netlist store with its record encoders. Long
 * netlines collect runs of erases and inserts as notes over the unchanged words; a later read
 * merges them in one pass. The line store grows on demand and marks new lines as possibly free,
 * and the free-line search checks those marks against the records. Layered bitmaps let that search
 * skip long unmarked stretches.
 */
#include "netlist/caeconst.h"

#include <algorithm>
#include <bit>
#include <string>

#include "common/console.h"

namespace Caeconst {

// Output is flushed before the throw, so the exit message is out before unwinding starts.
void halt_procedure(int code) {
    Console::writeln("program finished with exit code: " + std::to_string(code));
    Console::flush();
    throw Stop{code};
}

void halt_internal(std::string_view message) {
    if (!message.empty()) Console::writeln(message);
    halt_procedure(state.phase_code);
}

// Moves the mode from plain to edited_last to noted. A settling read in between returns it to
// plain and breaks the run, while peek and peek_size leave it going. With 5000 words, an edit at
// 4000 has a tail of 1000, below lazy_min, so it is done at once even within a run.
bool Tnetline::note_edit(size_t i) {
    if (mode_ == noted) return true;
    const bool run = mode_ == edited_last;
    mode_ = plain;
    if (!run || w_.size() - i < lazy_min) {
        // the caller edits in place; a long netline may note the next edit
        if (w_.size() >= lazy_min) mode_ = edited_last;
        return false;
    }
    // a second edit with no read since the first: note from now on
    edits_ = std::make_unique<Edits>();
    Edits& e = *edits_;
    const size_t n = w_.size();
    // Each stored word starts with count 1; four words build the tree 1, 2, 1, 4.
    e.tree.assign(n, 1);
    fenwick_build(e.tree);
    e.gone.assign(n, 0);
    // Nothing is touched yet, so first starts past the end and later edits lower it.
    e.first = n;
    e.size = n;
    mode_ = noted;
    return true;
}

void Tnetline::erase_entry(size_t i) {
    if (!note_edit(i)) {
        w_.erase(w_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    const Place p = place(i);
    if (p.in_front != nullptr && p.offset < p.in_front->size()) {
        p.in_front->erase(p.in_front->begin() + static_cast<std::ptrdiff_t>(p.offset));
        // An emptied list must go, because settle_slow takes an empty map to mean removals only.
        if (p.in_front->empty()) edits_->before.erase(p.x);
    } else {
        edits_->gone[p.x] = 1;
    }
    fenwick_add(edits_->tree, p.x, -1);
    edits_->size -= 1;
    edits_->first = std::min(edits_->first, p.x);
}

void Tnetline::insert_entry(size_t i, int32_t v) {
    if (!note_edit(i)) {
        w_.insert(w_.begin() + static_cast<std::ptrdiff_t>(i), v);
        return;
    }
    const Place p = place(i);
    // An offset equal to the list's length appends, which puts v directly before stored word x.
    // Without a list the offset is 0.
    std::vector<int32_t>& front = p.in_front != nullptr ? *p.in_front : edits_->before[p.x];
    front.insert(front.begin() + static_cast<std::ptrdiff_t>(p.offset), v);
    fenwick_add(edits_->tree, p.x, 1);
    edits_->size += 1;
    edits_->first = std::min(edits_->first, p.x);
}

// Descends the Fenwick tree in halving steps, with left holding the words still to skip. A removed
// word with nothing in front counts 0 and is stepped over, so the result does not land on it. With
// word 1 of four gone the tree is 1, 1, 1, 3, and i = 1 gives x = 2, offset 0.
Tnetline::Place Tnetline::place(size_t i) const {
    Edits& e = *edits_;
    if (i < e.first) return {i, 0, nullptr};
    // the last stored word with fewer than i + 1 words up to it, plus one
    size_t pos = 0;
    auto left = static_cast<int32_t>(i);
    for (size_t step = std::bit_floor(e.tree.size()); step > 0; step >>= 1) {
        const size_t next = pos + step;
        if (next <= e.tree.size() && e.tree[next - 1] <= left) {
            pos = next;
            left -= e.tree[next - 1];
        }
    }
    auto it = e.before.find(pos);
    return {pos, static_cast<size_t>(left), it == e.before.end() ? nullptr : &it->second};
}

int32_t Tnetline::peek_noted(size_t i) const {
    const Place p = place(i);
    if (p.in_front != nullptr && p.offset < p.in_front->size()) return (*p.in_front)[p.offset];
    return w_[p.x];
}

void Tnetline::settle_slow() const {
    if (mode_ == noted && edits_->before.empty()) {
        // removals only: closed up in place, as an erase would
        const Edits& e = *edits_;
        // Words below first are untouched; out cannot pass x, so no unread word is overwritten.
        size_t out = e.first;
        for (size_t x = e.first; x < w_.size(); ++x)
            if (!e.gone[x]) w_[out++] = w_[x];
        w_.resize(out);
        edits_.reset();
    } else if (mode_ == noted) {
        const Edits& e = *edits_;
        std::vector<int32_t> out;
        out.reserve(e.size);
        out.insert(out.end(), w_.begin(), w_.begin() + static_cast<std::ptrdiff_t>(e.first));
        auto it = e.before.begin();
        for (size_t x = e.first; x < w_.size(); ++x) {
            // The map is ordered by stored position, so one iterator keeps pace with x. Words put
            // in front are copied even when x itself is gone.
            if (it != e.before.end() && it->first == x) {
                out.insert(out.end(), it->second.begin(), it->second.end());
                ++it;
            }
            if (!e.gone[x]) out.push_back(w_[x]);
        }
        w_ = std::move(out);
        edits_.reset();
    }
    // In edited_last mode the words are already in place, and only the mode changes.
    mode_ = plain;
}

// A negative line arrives here too, since operator[] compares it as unsigned. Growing can move the
// records, so references obtained earlier become invalid.
Tline& Tnetmain::grow_to(int32_t l) {
    check_line_limit(l);
    if (l < 0) halt_internal("FATAL internal ERROR: netlist line " + std::to_string(l) + " not found");
    size_t want = static_cast<size_t>(l) + 1;
    if (want > lines_.capacity()) lines_.reserve(std::max(want, lines_.capacity() * 2));
    const auto had = static_cast<int32_t>(lines_.size());
    lines_.resize(want);
    // New lines have no netline yet and are marked, including l itself, whose mark goes stale once
    // a netline is stored there.
    for (int32_t k = std::max(had, 1); k <= l; ++k) maybe_free_.set(k);
    return lines_[static_cast<size_t>(l)];
}

int32_t Tnetmain::first_free(int32_t from, int32_t end) {
    from = std::max(from, 1);
    const int32_t held = std::min(end, size());
    for (int32_t k = maybe_free_.next(from); k >= 0 && k < held; k = maybe_free_.next(k + 1)) {
        if (!lines_[static_cast<size_t>(k)].p) return k;
        maybe_free_.clear(k);
    }
    // No held line in the range is free. With 10 records and from = 3, the answer is 10 if end is
    // 20, and -1 if end is 10.
    const int32_t beyond = std::max(from, size());
    return beyond < end ? beyond : -1;
}

void Line_bits::set(int32_t l) {
    auto i = static_cast<size_t>(l);
    if (levels_.empty()) levels_.emplace_back();
    for (size_t level = 0; level < levels_.size(); ++level) {
        auto& words = levels_[level];
        const size_t w = i >> 6;
        if (w >= words.size()) words.resize(w + 1, 0);
        const bool was_empty = words[w] == 0;
        words[w] |= uint64_t{1} << (i & 63);
        if (!was_empty) break;  // the level above knows this word
        i = w;
    }
    // the top level stays one word: a new level above notes each nonzero word
    while (levels_.back().size() > 1) {
        std::vector<uint64_t> above((levels_.back().size() + 63) / 64, 0);
        for (size_t w = 0; w < levels_.back().size(); ++w)
            if (levels_.back()[w] != 0) above[w >> 6] |= uint64_t{1} << (w & 63);
        levels_.push_back(std::move(above));
    }
}

// A level above changes only when the word below it has become zero.
void Line_bits::clear(int32_t l) {
    auto i = static_cast<size_t>(l);
    for (size_t level = 0; level < levels_.size(); ++level) {
        auto& words = levels_[level];
        const size_t w = i >> 6;
        if (w >= words.size()) return;
        words[w] &= ~(uint64_t{1} << (i & 63));
        if (words[w] != 0) return;
        i = w;
    }
}

int32_t Line_bits::next(int32_t from) const {
    if (from < 0) from = 0;
    auto i = static_cast<size_t>(from);
    size_t level = 0;
    // up until a word holds a mark at or after i
    for (;; ++level) {
        if (level == levels_.size()) return -1;
        const auto& words = levels_[level];
        const size_t w = i >> 6;
        if (w >= words.size()) return -1;
        const uint64_t bits = words[w] & (~uint64_t{0} << (i & 63));
        if (bits != 0) {
            i = (w << 6) + static_cast<size_t>(std::countr_zero(bits));
            break;
        }
        // The rest of word w is exhausted, so the level above is searched from the following word.
        i = w + 1;
    }
    // down through the first mark of each word
    while (level > 0) {
        --level;
        // A mark above guarantees a nonzero word here, so countr_zero stays below 64.
        i = (i << 6) + static_cast<size_t>(std::countr_zero(levels_[level][i]));
    }
    return static_cast<int32_t>(i);
}

void check_line_limit(int64_t l) {
    if (l > max_line)
        halt_internal("FATAL ERROR: the netlist needs line " + std::to_string(l) +
                      ", more than the " + std::to_string(max_line) + " lines a pin reference can name");
}

IDkomp_bytes encode_IDkomp(const IDkomp& rec) {
    IDkomp_bytes b{};
    size_t len = std::min<size_t>(rec.name.size(), IDkomp_name_max);
    b[0] = static_cast<unsigned char>(len);
    for (size_t k = 0; k < len; ++k) b[1 + k] = static_cast<unsigned char>(rec.name[k]);
    // The count fills bytes 81 to 84; 258 is stored as 2, 1, 0, 0.
    for (int k = 0; k < 4; ++k) b[81 + k] = static_cast<unsigned char>((rec.anzahl >> (8 * k)) & 0xFF);
    return b;
}

IDkomp decode_IDkomp(const IDkomp_bytes& b) {
    IDkomp rec;
    // The clamp keeps the name from running into the count bytes.
    size_t len = std::min<size_t>(b[0], IDkomp_name_max);
    rec.name.assign(reinterpret_cast<const char*>(b.data()) + 1, len);
    for (int k = 0; k < 4; ++k) rec.anzahl |= static_cast<uint32_t>(b[81 + k]) << (8 * k);
    return rec;
}

TransRecord_bytes encode_TransRecord(const TransRecord& rec) {
    TransRecord_bytes b{};
    size_t len = std::min<size_t>(rec.blkname.size(), 11);
    b[0] = static_cast<unsigned char>(len);
    for (size_t k = 0; k < 11; ++k)
        b[1 + k] = k < len ? static_cast<unsigned char>(rec.blkname[k]) : static_cast<unsigned char>(' ');
    const int16_t fields[3] = {rec.position_x, rec.position_y, rec.pn};
    for (int f = 0; f < 3; ++f) {
        // The unsigned cast keeps the two's complement bits: -2 becomes 65534, stored as 254, 255.
        auto v = static_cast<uint16_t>(fields[f]);
        b[12 + 2 * f] = static_cast<unsigned char>(v & 0xFF);
        b[13 + 2 * f] = static_cast<unsigned char>(v >> 8);
    }
    return b;
}

}  // namespace Caeconst
