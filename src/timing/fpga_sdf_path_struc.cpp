// The .path_struc file of the pre-placement estimate: the visible clock paths
// with their nodes and shared-node tags, the weight histogram, and the reduced
// paths with the weight, fan-out and drive distance of each input.
#include <cerrno>
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"
#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "output/verilog.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_sta.h"

namespace Fpga_sdf {

using Fpga_utils::line;
using Fpga_utils::Pin;
using Lib_fpga::Tnet_seq_arr;
using Strings_::fstr;
using Strings_::frstr;
using Strings_::lstr;
using Strings_::rstr;

namespace {

// Entry i of an element's per-input list; 0 when the element has no list or
// the list is shorter.
int32_t slot(const Lib_fpga::TBox<Lib_fpga::Tarr_lint>& list, int32_t i) {
    if (!list || i < 0 || static_cast<size_t>(i) >= list->size()) return 0;
    return (*list)[static_cast<size_t>(i)];
}

// Count of a node list as its element 0 gives it, bounded by the entries it
// really has.
int32_t node_count(const Tnet_seq_arr& n) {
    if (n.empty()) return 0;
    const int32_t c = n[0][0];
    const int32_t have = static_cast<int32_t>(n.size()) - 1;
    return c < 0 ? 0 : (c > have ? have : c);
}

std::string clock_path_line(const Fpga_generic::TFPGA_generic& m, int32_t i, const Lib_fpga::T_STA_rec& p) {
    const int32_t c = node_count(p.n);
    const int32_t weight = p.n.empty() ? 0 : p.n[0][1];
    std::string s = frstr(i, 6) + "  idx:" + frstr(p.idx, 6) + "  #" +
                    frstr(p.n.empty() ? 0 : p.n[0][0], 4) + "/" + frstr(weight, 4);
    for (int32_t j = 1; j <= c; ++j) {
        const auto& node = p.n[static_cast<size_t>(j)];
        // the last node is the start, named with its output pin
        s += frstr(node[0], 7) + (j == c ? "_" : "/") + fstr(node[1]);
        s += node[2] != 0 ? frstr(node[2], 6) : rstr("---", 6);
        s += Sta::elem(m, node[0]).add_chn_c > 0 ? "a" : "<";
    }
    return s;
}

std::string reduced_path_line(const Fpga_generic::TFPGA_generic& m, const Tnet_seq_arr& r) {
    const int32_t k = node_count(r);
    std::string s = lstr(rstr(fstr(r.empty() ? 0 : r[0][0]), 6) + "/" + fstr(r.empty() ? 0 : r[0][1]), 9);
    for (int32_t j = 1; j <= k; ++j) {
        const int32_t e = r[static_cast<size_t>(j)][0], p = r[static_cast<size_t>(j)][1];
        const Lib_fpga::TKPE_Elem& el = Sta::elem(m, e);
        const std::string weight = ", w" + lstr(fstr(slot(el.p_inp_weight, p)), 2);
        if (j == 1) {
            s += lstr(rstr(fstr(e), 6) + "/" + fstr(p), 9) + weight;
            continue;
        }
        // fan-out of the output that feeds the previous node
        const auto& prev = r[static_cast<size_t>(j - 1)];
        const int32_t drv = Sta::input_ref(m, prev[0], prev[1]);
        const int32_t fo = m.FO(line(drv), Pin(drv & 0x1FF));
        s += lstr(rstr(fstr(e), 6) + "/" + fstr(p), 8) + ", FO:" + lstr(fstr(fo), 2) + weight + "d" +
             lstr(fstr(slot(el.p_drive_dist, p)), 2);
    }
    return s;
}

}  // namespace

void TFPGA_sdf::Printfile_sta_struct(const Lib_fpga::Tpath_arr2& longest_paths,
                                     const Lib_fpga::Tarr_lint& path_length_arr) {
    const Fpga_generic::TFPGA_generic& m = *nl;
    const auto& g = Fpga_generic::state;
    const std::string name = g.output_file_path + g.output_file_name + ".path_struc";

    auto& w = Verilog::state;
    w.disable_output = false;
    if (w.outfil.is_open()) w.outfil.close();
    w.outfil.clear();
    errno = 0;
    w.outfil.open(name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!w.outfil) Outfiles::fail(name, "create", errno);
    Outfiles::created(name);
    w.outfil_name = name;
    Fpga_utils::state.device = Fpga_utils::_file;

    const auto& clk = g.longest_path_arr_clk;
    const int32_t n = Lib_fpga::path_count(clk);
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) < clk.size(); ++i) {
        const Lib_fpga::T_STA_rec& p = clk[static_cast<size_t>(i)];
        if (p.hide) continue;
        errno = 0;
        w.outfil << clock_path_line(m, i, p) << Fpga_utils::slineBreak();
        if (!w.outfil) Outfiles::fail(name, "write", errno);
    }

    Strings_::write_header(w.outfil, "EN", "Longest Path Statistics", "// ", "1.0", "path_struc");

    if (!path_length_arr.empty()) {
        const int32_t W = path_length_arr[0];
        std::string head, counts;
        for (int32_t L = 0; L <= W; ++L) {
            head += frstr(L, 8);
            const size_t l = static_cast<size_t>(L);
            counts += frstr(l < path_length_arr.size() ? path_length_arr[l] : 0, 8);
        }
        Verilog::Write_out("", true);
        Verilog::Write_out("Path Statistics", true);
        Verilog::Write_out(head, true);
        Verilog::Write_out(counts, true);
    }

    Verilog::Write_out("", true);
    Verilog::Write_out("<-- Signal flow direction <--", true);
    Verilog::Write_out(" length     net/input,path_weight,drive_dist", true);
    const int32_t paths = longest_paths.empty() || longest_paths[0].empty() ? 0 : longest_paths[0][0][0];
    for (int32_t r = 1; r <= paths && static_cast<size_t>(r) < longest_paths.size(); ++r)
        Verilog::Write_out(reduced_path_line(m, longest_paths[static_cast<size_t>(r)]), true);

    // a failed write, here or when the buffer goes out, closes and erases the file
    const bool lost = !w.outfil.is_open();
    Verilog::close_sink(w);
    if (lost || Verilog::sink_stopped()) Outfiles::fail(name, "write", Verilog::sink_error());
    Outfiles::finished(name);
}

}  // namespace Fpga_sdf
