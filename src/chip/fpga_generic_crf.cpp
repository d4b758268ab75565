// The cross-reference file: for every element output, the output of the
// source-design component it implements, and the components that the
// reduction removed as duplicates of another.
#include <cerrno>
#include <fstream>
#include <string>

#include "chip/fpga_generic.h"

#include "common/exceptions.h"
#include "common/outfiles.h"
#include "common/fpga_utils_nametab.h"
#include "common/sort_generic.h"
#include "common/strings_.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

// The part of the kind legend that belongs to output j.
std::string mask_legend(int32_t type, int32_t j) {
    const std::string legend = Netprint::KPE_legend(type);
    if (j != 1 && j != 2) return legend;
    // "C_" c1 "/" s1 "/" co "/" c2 "/" s2
    std::vector<std::string> part;
    // Starts behind the "C_" prefix. A legend "C_a/b/c/d/e" gives "/a/b/" for output 1 and "/d/e/"
    // for output 2; the middle part belongs to neither.
    size_t from = 2;
    for (size_t p; (p = legend.find('/', from)) != std::string::npos; from = p + 1)
        part.push_back(legend.substr(from, p - from));
    part.push_back(legend.substr(from));
    // A legend that does not split into five parts is returned whole.
    if (part.size() != 5) return legend;
    return j == 1 ? "/" + part[0] + "/" + part[1] + "/" : "/" + part[3] + "/" + part[4] + "/";
}

// Column 4: instance name and type of the source component of line.
std::string source_of(int32_t line) {
    // Entries count from 1, and the array must be in the order of sort_refcomp_arr_cmp for the
    // search to work.
    const Trefcomp_arr& arr = state.ref.refcomp_arr;
    const int32_t count = static_cast<int32_t>(arr.size()) - 1;
    if (count < 1) return "";
    const int32_t i = Sort_generic::OnSorted(arr, Trefcomp_rec{line, "", ""}, 1, count, sort_refcomp_arr_cmp);
    // The search yields an index even when line has no entry, so the hit is confirmed by its
    // netindex; otherwise the column stays empty.
    if (arr[static_cast<size_t>(i)].netindex != line) return "";
    return arr[static_cast<size_t>(i)].comp_name + " " + arr[static_cast<size_t>(i)].comp_type;
}

}  // namespace

// Writes the header, the removed duplicates, one row per recorded element output and an end line.
// Without the crossref option it returns before creating a file.
void TFPGA_generic::Write_CRF() {
    if (!options._crossref) return;
    const std::string name = state.output_file_path + state.output_file_name + ".crf";
    // Cleared so that a stale error code from an earlier call is not reported for this open.
    errno = 0;
    std::ofstream crf_file(name, std::ios::out | std::ios::trunc);
    if (!crf_file) Outfiles::fail(name, "create", errno);
    Outfiles::created(name);
    // Decides once for the whole file whether the rows get the fourth column, which source_of
    // supplies.
    const bool with_source = load_refcomp_arr();
    try {
        Strings_::write_header(crf_file, "EN", "Cross Reference " + state.output_file_path + state.output_file_name,
                               "// ", Strings_::program_version, "Cross Referenz between ORNA netlist and KPE netlist");
    } catch (const Exceptions::InOutError&) {
        Outfiles::fail(name, "write", errno);
    }
    const std::string nl_ = Fpga_utils::slineBreak();

    crf_file << "// list of replaced double identical functions" << nl_;
    const Reduce::T2lintarr& pairs = Reduce::state.cross_repl_arr;
    // Entry 0's first value is the pair count, capped at the entries that exist.
    const int32_t pair_count = pairs.empty() ? 0 : std::min<int32_t>(pairs[0].first, static_cast<int32_t>(pairs.size()) - 1);
    for (int32_t i = 1; i <= pair_count; ++i) {
        // The removed line is the second of the pair but is printed first: the pair {12, 40} reads
        // "_a40 replaced by _a12", apart from padding.
        const auto& [kept, deleted] = pairs[static_cast<size_t>(i)];
        crf_file << Strings_::rstr("_a" + Strings_::fstr(deleted), 15) << " replaced by "
                 << Strings_::rstr("_a" + Strings_::fstr(kept), 8) << nl_;
    }

    crf_file << "// list of cross references" << nl_;
    Libconst::TNameTabEntry cross_NameTabEntry;
    // A single entry of the FPGA library serves all rows, since output j is always named by its
    // pin 20 + j.
    Fpga_utils::Gen_NameTabEntry(1, Lib_fpga::l_FPGA, 0, cross_NameTabEntry);
    const Libconst::TLib& generic = Lib_generic::l_generic;
    Libconst::TNameTabEntry source_cell;
    for (int32_t L = 1; L < Newnet::component_end(); ++L) {
        const Caeconst::Tnetline* S = Net->netline(L);
        if (S == nullptr || static_cast<size_t>(L) >= KPE_array.size()) continue;
        const Lib_fpga::TKPE_Elem& elem = KPE_array[static_cast<size_t>(L)];
        // Only lines that Init_CRF_net or a record copy has given a list can appear in the file.
        if (!elem.p_out_crossref) continue;
        const Lib_fpga::Tcross_arr& list = *elem.p_out_crossref;
        const int32_t type = KPE_type_val(L);
        const int32_t outputs = Newnet::Cnt_out(S);
        // Index 0 of the list holds its size, so outputs start at 1; the second test guards
        // against a list shorter than the output count.
        for (int32_t j = 1; j <= outputs && static_cast<size_t>(j) < list.size(); ++j) {
            const Lib_fpga::Tcross_rec& e = list[static_cast<size_t>(j)];
            // A net of 0 means nothing is recorded for this output. Any of the attribute bits
            // 0x700 suppresses the element's rows altogether.
            if (e.net[0] == 0 || (elem.place_attrib & 0x700) != 0) continue;
            const std::string col1 = std::string(e.inv == 1 ? "I " : "  ") + "_a" + Strings_::fstr(L) + "/" +
                                     cross_NameTabEntry.pin(static_cast<size_t>(20 + j));
            std::string cell_name, pin_name;
            // A component type outside the generic library leaves both names empty, and the row is
            // still written with its line number.
            if (e.comp_type >= 0 && e.comp_type <= generic.Name_cnt) {
                Fpga_utils::Gen_NameTabEntry(e.comp_type, generic, generic.Vendor, source_cell);
                cell_name = source_cell.Name;
                // Output pins follow the inputs: for a cell with 2 inputs, output 1 is pin 3.
                pin_name = source_cell.pin(static_cast<size_t>(source_cell.Inp + e.net[1]));
            }
            const std::string col3 = Strings_::fstr(e.net[0]) + "/" + pin_name + " " + cell_name;
            crf_file << Strings_::rstr(col1, 20) << " " << Strings_::lstr(mask_legend(type, j), 15) << " = ";
            if (with_source)
                crf_file << "_a" << Strings_::lstr(col3, 20) << " = " << source_of(e.net[0]) << nl_;
            else
                crf_file << "_a" << col3 << nl_;
        }
    }
    crf_file << "End of CRF File" << nl_;
    crf_file.close();
    // Stream errors are sticky, so this one test after close covers all the writes above as well
    // as the final flush.
    if (!crf_file) Outfiles::fail(name, "write", errno);
    Outfiles::finished(name);
}

}  // namespace Fpga_generic
