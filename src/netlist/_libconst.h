// Types of the cell libraries and the per-vendor naming constants.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Libconst {

// Columns of a library: the vendor whose cell names a column holds.
enum Libs : int32_t {
    SHARP = 0,  // generic cell names, default column of the generic library
    SAMSUNG = 1,
    ICNEXUS = 2,
    VIRTEX = 3,
    DongBu = 4,
    Artisan = 5,
    ZEDE_KPE = 6,  // the fabric's cells, used by the netlist and SDF writers
    RacyICs = 7,
};
inline constexpr int32_t Libs_count = 8;

inline constexpr int32_t TPins_count = 24;
inline constexpr uint32_t op_continued = 0x80;  // pin list goes on in the next row

// The pin names of a library cell, positions 0..TPins_count. Most columns of
// a library hold no cells, so the names are stored only once one is written.
class TPins {
public:
    const std::string& operator[](size_t k) const { return k < names_.size() ? names_[k] : none()[k]; }
    std::string& operator[](size_t k) {
        if (names_.empty()) names_.resize(TPins_count + 1);
        return names_.at(k);
    }
    static constexpr size_t size() { return TPins_count + 1; }
    const std::string* begin() const { return names_.empty() ? none().data() : names_.data(); }
    const std::string* end() const { return begin() + size(); }

private:
    static const std::array<std::string, TPins_count + 1>& none() {
        static const std::array<std::string, TPins_count + 1> empty;
        return empty;
    }
    std::vector<std::string> names_;  // empty or TPins_count + 1 names
};

// One cell description as stored in a library.
struct TComp {
    std::string Name;  // at most 40 characters
    double Gc = 0;     // gate weight
    int32_t Op = 0;    // function flags
    int32_t Inp = 0;   // number of input pins
    // Pins 1..24, inputs first; an empty name ends the list, "-" marks a
    // position without a pin. Element 0 is unused.
    TPins P;
};
using PTComp = const TComp*;

struct TLib {
    int32_t Name_cnt = 0;    // highest row
    int32_t Vendor_cnt = 0;  // number of columns
    int32_t Vendor = 0;      // default column
    std::vector<std::vector<TComp>> NameTab;  // [row 0..Name_cnt][column]; row 0 empty
};
using TPlib = const TLib*;

// An expanded cell description: continuation rows joined and, where asked,
// bus pins split. P[1..] hold the pins and end with an empty name (which is
// always present); P[0] is unused.
struct TNameTabEntry {
    std::string Name;
    double Gc = 0;
    int32_t Op = 0;
    int32_t Inp = 0;
    std::vector<std::string> P = std::vector<std::string>(2);
    // Pin k, or empty past the list.
    const std::string& pin(size_t k) const {
        static const std::string none;
        return k < P.size() ? P[k] : none;
    }
};

struct State {
    TNameTabEntry NameTabEntry;  // shared scratch description
};
inline State state;
inline void reset() { state = State{}; }

// Per-vendor naming constants of the netlist writers, indexed by Libs.
inline const std::array<bool, Libs_count> comp_lower{true, true, false, true, true, false, false, true};
inline const std::array<std::string, Libs_count> Source_Prefix{"b_", "b_", "b_", "b_", "b_", "b_", "", ""};
inline const std::array<std::string, Libs_count> Destin_Prefix{"generic_", "", "", "", "", "", "",
                                                               "RI09T_STRVT_"};
inline const std::array<bool, Libs_count> Destin_case{false, false, false, false, false, false, false, true};
inline const std::array<std::string, Libs_count> Comp_Name_Prefix{"_a", "_a", "_a", "_a", "_a", "_a", "_a", "_a"};
inline const std::array<std::string, Libs_count> Signal_Name_Prefix{"na", "na", "na", "na",
                                                                    "na", "na", "na", "na"};
inline const std::array<bool, Libs_count> Signal_Name_case{false, false, false, false,
                                                           false, false, false, true};

}  // namespace Libconst
