// Records and small tools shared by the Verilog import: the records of
// instances, pin connections, parameters, ports and buses, the sorts and
// searches over them, and the finders of bracketed sub-expressions used by the
// instance parser and the LUT texts.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Fkt_ag {

// One connection of a cell pin to a net. In entry 0 of an array, comp holds
// the number of used entries.
struct Twire {
    std::string wire;     // net name
    uint64_t comp = 0;    // component number (later its netline number)
    std::string pinname;  // library pin name ("#input"/"#output" for ports)
    int32_t einaus = 0;   // input number 1..Inp, or output number 1..m
    int32_t use = 0;      // 0: passed over when nets are built
};

// One parameter of an instance.
struct TParam {
    std::string name;      // "#" for #(...) parameters, the instance name for defparam
    std::string typ_str;   // parameter name with its leading dot
    std::string wert_str;  // value as written, without the quotes of a string
    bool quoted = false;   // the value is a string
    uint64_t wert = 0;     // numeric value; in entry 0 of array_param: the count
    int32_t anzein = 0;
};

// One instance or port pseudo component. In entry 0, nr holds the count.
struct TComponent {
    std::string name;
    std::string typ;
    int32_t nr = 0;
    int32_t index = 0;     // library position; for a port its number of inputs
    int32_t id_index = 0;  // type-table index
    int32_t quellzeile = 0;
    int32_t use = 0;
    std::vector<TParam> param;  // in the order appended
};

// One module port bit. In entry 0, einaus holds the count.
struct TSignal_mem {
    std::string signal;
    int32_t quellzeile = 0;
    int32_t einaus = 0;  // 0 output, 1 input, 3 inout
};

// One declared bus. In entry 0, vec_anf holds the count.
struct Tarr_wire {
    std::string signal;
    int32_t vec_anf = 0;   // left bound as written
    int32_t vec_ende = 0;  // right bound as written
};

// Where a generic cell sits: library position and type-table index.
struct TPos {
    uint16_t PosID = 0;
    int32_t PosNameTab = 0;
    int32_t type_word() const { return static_cast<int32_t>((uint32_t{PosID} << 16) + static_cast<uint32_t>(PosNameTab)); }
};

using Twire_arr = std::vector<Twire>;
using TComponent_arr = std::vector<TComponent>;

// Messages of the conversion's error bits, index = bit number.
extern const std::array<std::string, 16> FehlerMeldung;

// Sort entries 1..n (n = entry 0's comp) by wire name / by component number.
void SORT_wire(Twire_arr& arr);
void SORT_comp(Twire_arr& arr);
// First entry of the sorted arrays with the given key, or -1.
int32_t BINAERSUCHE(const Twire_arr& arr, std::string_view key);
int32_t BINAERSUCHE_KOMP(const Twire_arr& arr, uint64_t key);
// Over components sorted by name (n = entry 0's nr).
int32_t BINAERSUCHE_KOMP_NAME(const TComponent_arr& arr, std::string_view key);

// Inner text of the first "(" ... matching ")" of s (nesting counted).
// anf/ende get the 1-based range of the inner text; without a "(" or a
// matching ")" the result is s itself with anf = ende = 0.
std::string extract_ausdruck_rund_kl(std::string_view s, int& anf, int& ende);

// The same for "{" ... "}". Unlike the "(" form, a text without "{" is
// scanned from its first character, so "ab}c" gives "ab" with range 1..2.
std::string extract_ausdruck_geschw_kl(std::string_view s, int& anf, int& ende);

// The same for the inverted groups "/" ... "\" of LUT expressions, with the
// behaviour of the "{" form when no "/" is present.
std::string extract_ausdruck_slash(std::string_view s, int& anf, int& ende);

}  // namespace Fkt_ag
