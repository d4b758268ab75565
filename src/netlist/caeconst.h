// Common stop of the program and the exit code of the running phase.
#pragma once
#include <array>
#include <cstdint>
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

// A netline: [n][n driver references][per output: own reference, type word or
// signal id, fan-out references, -2], the last group closed by -4 instead.
// The vector ends at its -4.
using Tnetline = std::vector<int32_t>;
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
