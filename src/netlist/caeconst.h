// Common stop of the program and the exit code of the running phase.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Caeconst {

// Exit codes of the phases; the driver records the running one as each phase starts.
enum PhaseCode : int {
    phase_import = 10,  // import, load and constraints
    phase_map = 2,
    phase_place = 3,
    phase_route = 4,  // routing and netlist output
    phase_timing = 5,
    phase_config = 6,
};

// Thrown by halt_procedure; only the program block turns it into the exit code.
// Deliberately not a std::exception, so no handler for exceptions takes it.
struct Stop {
    int code;
};

// Primitive family of the imported netlist.
enum class Tsource_lib_mode : uint8_t { undefined, is_ISE, is_Vivado, is_YoSys, is_ZEDE, is_ZEDE_Vireon };

struct State {
    int phase_code = phase_import;
    // Set by the Verilog import; stays undefined for a run from internal netlist files.
    Tsource_lib_mode source_lib_mode = Tsource_lib_mode::undefined;
    int32_t global_error_cnt = 0;  // raised by the import's error registration
};
inline State state;
inline void reset() { state = State{}; }

inline void set_phase(int code) { state.phase_code = code; }
inline int phase() { return state.phase_code; }

// Prints "program finished with exit code: <code>" and stops the run.
[[noreturn]] void halt_procedure(int code);

// Internal consistency stop: prints the message line (when not empty) and stops
// with the exit code of the running phase.
[[noreturn]] void halt_internal(std::string_view message);

// ---- Netlist store ----

// Fenwick trees over counts, node i + 1 at t[i]: built in place from the
// counts in O(n), and a count changed in O(log n).
inline void fenwick_build(std::vector<int32_t>& t) {
    const size_t n = t.size();
    for (size_t i = 1; i <= n; ++i) {
        const size_t up = i + (i & (~i + 1));
        if (up <= n) t[up - 1] += t[i - 1];
    }
}
inline void fenwick_add(std::vector<int32_t>& t, size_t at, int32_t d) {
    for (size_t i = at + 1; i <= t.size(); i += i & (~i + 1)) t[i - 1] += d;
}

// A netline: [n][n driver references][per output: own reference, type word or
// signal id, fan-out references, -2], the last group closed by -4 instead.
// The words end at the -4.
//
// It reads and edits as a vector of words. The difference is erase_entry and
// insert_entry: on a long netline, such edits that follow each other with no
// read in between, and would each shift a long tail, are only noted, and the
// next read puts the words in place in one pass. Editing k sinks of a net of
// F costs O(k log F + F), not O(k F). peek and peek_size read through the
// notes without settling them, for the lookups between such edits.
class Tnetline {
public:
    using value_type = int32_t;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = int32_t&;
    using const_reference = const int32_t&;
    using iterator = std::vector<int32_t>::iterator;
    using const_iterator = std::vector<int32_t>::const_iterator;

    Tnetline() = default;
    Tnetline(std::initializer_list<int32_t> l) : w_(l) {}
    explicit Tnetline(size_t n, int32_t v = 0) : w_(n, v) {}
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    Tnetline(It first, It last) : w_(first, last) {}
    explicit Tnetline(std::vector<int32_t> w) : w_(std::move(w)) {}
    Tnetline(const Tnetline& o) : w_(o.words()) {}
    Tnetline(Tnetline&& o) noexcept : w_((o.settle(), std::move(o.w_))) { o.w_.clear(); }
    Tnetline& operator=(const Tnetline& o) {
        if (this != &o) {
            drop_marks();
            w_ = o.words();
        }
        return *this;
    }
    Tnetline& operator=(Tnetline&& o) noexcept {
        if (this != &o) {
            drop_marks();
            o.settle();
            w_ = std::move(o.w_);
            o.w_.clear();
        }
        return *this;
    }
    Tnetline& operator=(std::vector<int32_t> w) {
        drop_marks();
        w_ = std::move(w);
        return *this;
    }
    Tnetline& operator=(std::initializer_list<int32_t> l) {
        drop_marks();
        w_ = l;
        return *this;
    }
    ~Tnetline() = default;

    // The words as a vector, gaps closed.
    const std::vector<int32_t>& words() const {
        settle();
        return w_;
    }

    int32_t& operator[](size_t i) {
        settle();
        return w_[i];
    }
    const int32_t& operator[](size_t i) const {
        settle();
        return w_[i];
    }
    int32_t& at(size_t i) {
        settle();
        return w_.at(i);
    }
    const int32_t& at(size_t i) const {
        settle();
        return w_.at(i);
    }
    int32_t& front() { return (*this)[0]; }
    const int32_t& front() const { return (*this)[0]; }
    int32_t& back() {
        settle();
        return w_.back();
    }
    const int32_t& back() const {
        settle();
        return w_.back();
    }
    int32_t* data() {
        settle();
        return w_.data();
    }
    const int32_t* data() const {
        settle();
        return w_.data();
    }
    size_t size() const {
        settle();
        return w_.size();
    }
    bool empty() const { return size() == 0; }

    iterator begin() {
        settle();
        return w_.begin();
    }
    iterator end() {
        settle();
        return w_.end();
    }
    const_iterator begin() const {
        settle();
        return w_.begin();
    }
    const_iterator end() const {
        settle();
        return w_.end();
    }

    void push_back(int32_t v) {
        settle();
        w_.push_back(v);
    }
    void emplace_back(int32_t v) { push_back(v); }
    void pop_back() {
        settle();
        w_.pop_back();
    }
    // Positions are taken after the gaps are closed: an iterator is only had
    // from begin() or end(), which close them.
    iterator insert(const_iterator pos, int32_t v) { return w_.insert(pos, v); }
    iterator insert(const_iterator pos, size_t n, int32_t v) { return w_.insert(pos, n, v); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last) {
        return w_.insert(pos, first, last);
    }
    iterator insert(const_iterator pos, std::initializer_list<int32_t> l) { return w_.insert(pos, l); }
    iterator erase(const_iterator pos) { return w_.erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return w_.erase(first, last); }
    void resize(size_t n, int32_t v = 0) {
        settle();
        w_.resize(n, v);
    }
    void reserve(size_t n) {
        settle();
        w_.reserve(n);
    }
    void clear() {
        drop_marks();
        w_.clear();
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last) {
        drop_marks();
        w_.assign(first, last);
    }
    void assign(size_t n, int32_t v) {
        drop_marks();
        w_.assign(n, v);
    }
    void assign(std::initializer_list<int32_t> l) {
        drop_marks();
        w_.assign(l);
    }
    friend bool operator==(const Tnetline& a, const Tnetline& b) { return a.words() == b.words(); }
    friend bool operator==(const Tnetline& a, const std::vector<int32_t>& b) { return a.words() == b; }

    // Word i, and the number of words, as a read would see them, without
    // putting noted edits in place.
    int32_t peek(size_t i) const { return mode_ == noted ? peek_noted(i) : w_[i]; }
    size_t peek_size() const { return mode_ == noted ? edits_->size : w_.size(); }
    bool has_notes() const { return mode_ == noted; }
    // Removes word i, or puts v in front of word i (counted as peek counts);
    // i is below peek_size().
    void erase_entry(size_t i);
    void insert_entry(size_t i, int32_t v);
    // Shorter netlines, and shorter tails, are always edited at once.
    static constexpr size_t lazy_min = 2048;

private:
    enum : uint8_t { plain = 0, edited_last = 1, noted = 2 };
    // The stored word x, when not gone, comes after the words put in front
    // of it; the tree counts both, so word i is found in O(log n).
    struct Edits {
        std::vector<int32_t> tree;  // Fenwick tree, node x + 1 at tree[x]
        std::vector<uint8_t> gone;
        std::map<size_t, std::vector<int32_t>> before;
        size_t first = 0;  // lowest stored word an edit touches
        size_t size = 0;   // words as read
    };
    // Where word i is: stored word x, or entry offset of the words in front
    // of it (offset equal to their count means x itself).
    struct Place {
        size_t x;
        size_t offset;
        std::vector<int32_t>* in_front;  // null when there are none
    };
    void settle() const {
        if (mode_ != plain) settle_slow();
    }
    void settle_slow() const;
    void drop_marks() {
        edits_.reset();
        mode_ = plain;
    }
    // True when the edit at i goes to the notes; false after the caller is
    // left to edit the words at once.
    bool note_edit(size_t i);
    Place place(size_t i) const;
    int32_t peek_noted(size_t i) const;

    mutable std::vector<int32_t> w_;
    mutable std::unique_ptr<Edits> edits_;
    mutable uint8_t mode_ = plain;
};
// Shared, so a cursor that still holds a replaced netline keeps it alive.
using TPnetline = std::shared_ptr<Tnetline>;

struct Tline {
    TPnetline p;      // null for a free line
    int32_t mem = 0;  // size in bytes recorded when the netline was installed
};

// A pin reference holds the line number in 22 bits.
inline constexpr int32_t max_line = 4194303;

// Marks over line numbers: a bit per line and, above it, a bit per nonzero
// word of the level below, so the next mark after any line is found in a few
// word steps however long the unmarked run.
class Line_bits {
public:
    void set(int32_t l);
    void clear(int32_t l);
    // The first marked line at or after from; -1 when there is none.
    int32_t next(int32_t from) const;
    void reset() { levels_.clear(); }

private:
    std::vector<std::vector<uint64_t>> levels_;
};

// The store: one record per line, index = line number, line 0 unused.
// It grows as lines are touched; line numbers are bounded by max_line.
class Tnetmain {
public:
    // The record of line l, growing the store to hold it. A line outside
    // 0..max_line is an internal stop.
    Tline& operator[](int32_t l) {
        if (static_cast<uint32_t>(l) < lines_.size()) return lines_[static_cast<size_t>(l)];
        return grow_to(l);
    }
    // The netline of line l, or null for a free line or one beyond the store;
    // never grows the store.
    Tnetline* netline(int32_t l) const {
        if (static_cast<uint32_t>(l) >= lines_.size()) return nullptr;
        return lines_[static_cast<size_t>(l)].p.get();
    }
    // Number of line records held (highest line + 1).
    int32_t size() const { return static_cast<int32_t>(lines_.size()); }
    void reserve(int32_t n) { lines_.reserve(static_cast<size_t>(n)); }
    void clear() {
        lines_.clear();
        maybe_free_.reset();
    }
    // Line l was made free (its netline unlinked or moved away).
    void freed(int32_t l) {
        if (l > 0) maybe_free_.set(l);
    }
    // The first free line in from .. end - 1 (lines beyond the store count as
    // free); -1 when there is none.
    int32_t first_free(int32_t from, int32_t end);

private:
    Tline& grow_to(int32_t l);
    std::vector<Tline> lines_;
    // Every free line is marked (lines freed other than through freed() are
    // not, so they are unlinked through the primitives); a mark on a line in
    // use again is dropped when a search meets it.
    Line_bits maybe_free_;
};
using TPnetmain = std::shared_ptr<Tnetmain>;

// Stops with a FATAL message when line l cannot be held by a pin reference.
void check_line_limit(int64_t l);

// ---- Name records of the .id and .idh files ----

// A list of names, entries from 1, ended by the entry " "; it grows as
// entries are stored.
using name_arr = std::vector<std::string>;

// Kind of a deleted signal.
enum signal_type : int32_t { PROBE = 0, SIGNAL = 1 };

inline constexpr int32_t IDkomp_size = 85;  // bytes per record
inline constexpr int32_t IDkomp_name_max = 80;

struct IDkomp {
    std::string name;     // at most 80 characters
    uint32_t anzahl = 0;  // count (see the file format)
    bool operator==(const IDkomp&) const = default;
};
using IDkomp_bytes = std::array<unsigned char, IDkomp_size>;

// Length byte, 80 name bytes (0 past the length), count little-endian.
// The name must fit; a longer one is cut to 80 characters.
IDkomp_bytes encode_IDkomp(const IDkomp& rec);
// A length byte above 80 is read as 80.
IDkomp decode_IDkomp(const IDkomp_bytes& bytes);

// ---- Records of the .pos file ----

inline constexpr int32_t TransRecord_size = 18;

struct TransRecord {
    std::string blkname;  // at most 11 characters
    int16_t position_x = 0;
    int16_t position_y = 0;
    int16_t pn = 0;
};
using TransRecord_bytes = std::array<unsigned char, TransRecord_size>;

inline const TransRecord transdummy{std::string(11, ' '), 0, 0, 0};

// Length byte, 11 name bytes (blank past the length), three 16-bit fields
// little-endian.
TransRecord_bytes encode_TransRecord(const TransRecord& rec);

}  // namespace Caeconst
