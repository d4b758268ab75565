// The converter's reference files, read back on demand: what each netlist
// line was in the source design (.refcomp) and the instance parameters it
// carried there (.refparam). The lookups themselves are operations of the
// chip model (TFPGA_generic); the records, the stores and the helpers that
// need no model are here.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/_lib_fpga_elem.h"

namespace Fpga_generic {

// One instance parameter: the element and the text after its number in the
// file (name with its leading dot, one blank, the value).
struct Tparam_rec {
    int32_t netindex = 0;
    std::string param_str;
};
// Element 0's netindex holds the count; entries are 1..count.
using Tparam_arr = std::vector<Tparam_rec>;

// One row of the component table of the cross-reference file.
struct Trefcomp_rec {
    int32_t netindex = 0;
    std::string comp_type;
    std::string comp_name;
};
// Element 0's netindex holds the count; entries are 1..count.
using Trefcomp_arr = std::vector<Trefcomp_rec>;

// True when a sorts after b: by element, then by text in code-unit order.
bool sort_param_arr_cmp(const Tparam_rec& a, const Tparam_rec& b);
// True when a sorts after b, by element only.
bool sort_refcomp_arr_cmp(const Trefcomp_rec& a, const Trefcomp_rec& b);

// Bytes 1..len of `bytes` from the hexadecimal items of text (separated by
// blank , . : ;), byte 0 := len; items of more than four characters (with
// the "'h" put in front of plain items) fill two bytes, low byte first. The
// array grows to len + 1 bytes when it is shorter. len must be 0..255 and a
// two-byte item must fit in 16 bits (else a RangeError).
void ParStr2cfg_arr(std::string_view text, int32_t len, Lib_fpga::Tbyte_arr& bytes);
// Takes the next item of a configuration text off the front of rest, as
// ParStr2cfg_arr reads it.
std::string next_cfg_item(std::string& rest);

// The stores of the reference files; loaded lazily and kept for the run.
struct RefFiles {
    Tparam_arr param_arr = Tparam_arr(1);  // all of .refparam, sorted
    bool param_arr_generated = false;      // .refparam has been tried
    Tparam_arr net_param_arr = Tparam_arr(1);  // entries of the last element fetched
    std::map<int32_t, std::string> refcomp_dict;  // element -> recorded component type
    std::map<int32_t, std::string> refcomp_names;  // element -> "type instance (line n)" of the import
    bool refcomp_dict_generated = false;
    Trefcomp_arr refcomp_arr = Trefcomp_arr(1);  // rebuilt per cross-reference file
    std::set<std::string> unread;  // files found missing (warned once)
};

// The reference file name of the input internal files: path + name + ext.
std::string ref_file_name(std::string_view ext);

// Loads the component table of the cross-reference writer from .refcomp
// (anew on every call); false when the file could not be opened, which
// leaves the table empty.
bool load_refcomp_arr();

// Port buses declared with an ascending range ([0:7]): their names (the text
// of a bit's name before its first "[") read from the port records of
// .refcomp, whose type carries the declared range ("#output[0:7]"). Empty
// when the file is missing (a run from internal netlist files of elsewhere).
std::set<std::string> ascending_port_buses();

}  // namespace Fpga_generic
