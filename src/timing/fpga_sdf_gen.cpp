// Timing SDF writer: the delay of every routed connection of one timing
// step, stored in the element records; the final step also writes the SDF
// and the list of used cells.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

using Lib_fpga::TKPE_Elem;

// The fabric column of the generic library.
constexpr int32_t fabric_column = 6;

// True when bit 31 is clear and bit 30 is set: 0x40000002 passes, 0xC0000002 does not.
bool is_io_word(int32_t w) { return (static_cast<uint32_t>(w) & 0xC0000000u) == 0x40000000u; }

// Keeps the low 13 bits of the type word, so 0x4000000E gives 14. get_IOPATH_delay takes the kind
// from the same word with the narrower mask 0xF.
int32_t io_kind(int32_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w) & 0x1FFFu); }

// Pin 1 of the fabric library's logic cell.
std::string kpe_pin1() { return Lib_fpga::l_FPGA.NameTab[1][0].P[1]; }

// Record 0 of a delay array is no delay: its val.rise[0] holds the number of records that follow
// from index 1. An empty array counts as 0.
int32_t count_of(const Tdel_arr& a) { return a.empty() ? 0 : a[0].val.rise[0]; }

// The name of a port signal line, without its leading mark.
std::string port_name(const Caeconst::Tnetmain& net, int32_t line) {
    // Word 0 of a netline is its input count n, and word n + 2 holds the type word. The size test
    // comes first because a short line would otherwise be read past its end.
    const Caeconst::Tnetline* S = net.netline(line);
    if (S == nullptr || S->empty() || (*S)[0] < 0 || static_cast<size_t>((*S)[0]) + 2 >= S->size()) return {};
    Caeconst::IDkomp rec;
    // The low 16 bits are a number counted from 1, while the records are read from 0, hence the -
    // 1.
    if (Getsig::state.idhelp.read(((*S)[static_cast<size_t>((*S)[0]) + 2] & 0xFFFF) - 1, rec) != 0) {
        // The name only decorates the message of stop_port_driven, so a failed read is cleared
        // from IoRes and answered with an empty name.
        Outerror::state.IoRes = 0;
        return {};
    }
    // Leading control characters (codes below 32) are marks in the stored name and would garble
    // the console line.
    std::string name = rec.name;
    while (!name.empty() && static_cast<unsigned char>(name[0]) < 32) name.erase(0, 1);
    return name;
}

// Slot 0 holds the number of outputs, so valid outputs start at 1. Anything outside gives nullptr,
// which callers test. The pointer is good only until p_out_delay is resized.
Lib_fpga::T_del_minmax* out_entry(TKPE_Elem& e, int32_t out) {
    if (out < 1 || static_cast<size_t>(out) >= e.p_out_delay.size()) return nullptr;
    return &e.p_out_delay[static_cast<size_t>(out)];
}

// Slot 0 holds the input count and must not be overwritten by a delay. A pin outside the array is
// dropped without a message.
void store_input(TKPE_Elem& e, int32_t p, const Tin_delay& d) {
    if (p >= 1 && static_cast<size_t>(p) < e.p_inp_arr.size()) e.p_inp_arr[static_cast<size_t>(p)] = d;
}

// A record that the global buffer output's route passes with a plane change
// inside its switch box: records k - 1 and k - 2 of its route list stand
// there with direction 0, the first on the record's plane, the second not.
bool glbout_plane_change(const Fpga_generic::TFPGA_generic& m, int32_t x, int32_t y, int32_t plane,
                         const Fpga_generic::TSB_rec& r) {
    // The test applies only to records on the net of the global buffer output. The remaining
    // conditions guard the two lookups that follow, and a failed one means "no plane change", so
    // check_SB_configuration then reports the record.
    if (m.glbout <= 0 || r.net[0] != m.glbout || static_cast<size_t>(m.glbout) >= m.KPE_array.size()) return false;
    const auto& lists = m.KPE_array[static_cast<size_t>(m.glbout)].p_route_mux_arr;
    if (r.net[1] < 1 || static_cast<size_t>(r.net[1]) >= lists.size()) return false;
    const auto& L = lists[static_cast<size_t>(r.net[1])];
    // The record's place in its route list. List entry 0 is no route record, so k has to be at
    // least 3: with k = 3 the entries 2 and 1 are compared.
    const int32_t k = r.mux_arr_idx;
    if (k - 2 < 1 || static_cast<size_t>(k - 1) >= L.size()) return false;
    const Lib_fpga::Troute_rec& a = L[static_cast<size_t>(k - 1)];
    const Lib_fpga::Troute_rec& b = L[static_cast<size_t>(k - 2)];
    // Both entries have to lie in this same switch box with direction 0. They differ only in the
    // plane: the nearer one is on the plane asked for, the one before it on another.
    return a.x == x && a.y == y && a.dir == 0 && a.inpin == plane && b.x == x && b.y == y && b.dir == 0 &&
           b.inpin != plane;
}

}  // namespace

// Finds a cell by name in the fabric column. Only the table's name is lowered, so the caller must
// pass lower case. The result is a row from 1, or 0 when there is none, which fabric_pin turns
// into an empty pin name.
int32_t fabric_row(const std::string& name) {
    const Libconst::TLib& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt && static_cast<size_t>(r) < lib.NameTab.size(); ++r) {
        const auto& row = lib.NameTab[static_cast<size_t>(r)];
        if (static_cast<size_t>(fabric_column) < row.size() && Strings_::lower(row[fabric_column].Name) == name)
            return r;
    }
    return 0;
}

// Every index is checked before use, so a row of 0 from fabric_row or a pin outside 1 to
// TPins_count gives an empty string instead of a bad access.
std::string fabric_pin(int32_t row, int32_t p) {
    const Libconst::TLib& lib = Lib_generic::l_generic;
    if (row < 1 || static_cast<size_t>(row) >= lib.NameTab.size() || p < 1 || p > Libconst::TPins_count) return {};
    const auto& r = lib.NameTab[static_cast<size_t>(row)];
    if (static_cast<size_t>(fabric_column) >= r.size()) return {};
    return r[fabric_column].P[static_cast<size_t>(p)];
}


// Walks the components once. The delay of a routed connection is kept at the sink in p_inp_arr and
// merged into the range of the driver in p_out_delay, while the same values go out as SDF. Without
// write_sdf the same calls run with the output disabled, so the stored delays do not depend on
// whether a file is written. A file failure is left in failed_file, failed_action and failed_errno
// for the caller.
void TFPGA_sdf::gen_sdf(const std::string& InName, bool write_sdf) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const Tdel_all_rec& d = del_file();
    auto& st = state;
    const int32_t comp_end = Newnet::component_end();
    // Cleared at the start so that a failure of an earlier step is not taken for one of this step.
    failed_file.clear();
    failed_action.clear();
    failed_errno = 0;

    // 1. the delay slots of every element (the element list grows as walked)
    init_delay_slots();

    // 2. the IO buffer cells of the fabric column
    const int32_t ibf_row = fabric_row("kpe_ibf");
    const int32_t obf_row = fabric_row("kpe_obf");
    const int32_t tobf_row = fabric_row("kpe_tobf");
    const int32_t iobf_row = fabric_row("kpe_iobf");

    // 3. files; when the final step cannot create them it still computes
    // every delay, with the output silenced, and stops after the analysis
    bool writing = write_sdf;
    auto& w = Verilog::state;
    if (write_sdf) {
        w.disable_output = false;
        auto open_failed = [&](const std::string& name) {
            // errno is copied before anything else runs, since the reporting call may change it.
            const int err = errno;
            Outerror::IoResFileError(Outerror::io_code_from_errno(err), Outerror::level_fatal, 0, name);
            failed_file = name;
            failed_action = "create";
            failed_errno = err;
            writing = false;
        };
        const std::string sdf_name = InName + ".sdf";
        const std::string used_name = InName + ".used";
        // Opening a file stream that is still open fails, so a stream left over from an earlier
        // use is closed and its error flags are cleared.
        if (w.outfil.is_open()) w.outfil.close();
        w.outfil.clear();
        errno = 0;
        w.outfil.open(sdf_name, std::ios::out | std::ios::trunc);
        if (!w.outfil) {
            open_failed(sdf_name);
        } else {
            Outfiles::created(sdf_name);
            w.outfil_name = sdf_name;
            if (st.used_file.is_open()) st.used_file.close();
            st.used_file.clear();
            errno = 0;
            st.used_file.open(used_name, std::ios::out | std::ios::trunc);
            if (!st.used_file) {
                open_failed(used_name);
                // The two files are made together or not at all: when the second cannot be
                // created, the empty SDF is closed and erased, and its entry in Outfiles is ended.
                w.outfil.close();
                std::remove(sdf_name.c_str());
                Outfiles::finished(sdf_name);
            } else {
                Outfiles::created(used_name);
            }
        }
        if (!writing) w.disable_output = true;
    } else {
        w.disable_output = true;
    }
    Fpga_utils::state.device = Fpga_utils::_file;

    // 4. header
    write_sdf_header(InName);
    if (writing) {
        // Icarus stops on (INSTANCE *) cells: the block stays as a record of
        // the values, which every instance of those types carries below
        Verilog::Write_out("// cell-type-wide delays, written into every instance of KPE_OUT12 and KV_IO_SEL", true);
        common_TIMINGCHECK(true);
    }

    // records whose address the element list keeps while a cell is written
    Tdel_rec del_OUT_I_GPIO_OUT;
    // Entries [7][3] and [7][4] are the share of the IO_SEL delay that is booked on the output
    // buffer's inputs. get_IOPATH_delay subtracts the same entries from the IO_SEL arcs to outputs
    // 3 and 4, so a change on one side needs the same change on the other.
    del_OUT_I_GPIO_OUT.val = d.IO_SEL_del_arr[7][3];
    del_OUT_I_GPIO_OUT.name.set("OUT3_I_GPIO_OUT");
    Tdel_rec del_OUT_I_GPIO_EN;
    del_OUT_I_GPIO_EN.val = d.IO_SEL_del_arr[7][4];
    del_OUT_I_GPIO_EN.name.set("OUT3_I_GPIO_EN");
    Tin_delay delay;
    Tin_delay dummy_del;
    auto& entry = Libconst::state.NameTabEntry;

    // 5. one cell per eligible element
    for (int32_t netindex = 1; netindex < comp_end; ++netindex) {
        const Caeconst::Tnetline* P = m.Net->netline(netindex);
        if (P == nullptr || P->empty()) continue;
        const Caeconst::Tnetline& S = *P;
        const int32_t n = S[0];
        if (n < 0 || static_cast<size_t>(n) + 2 >= S.size()) continue;
        // The element record and the netline share one index, so position and component kind can
        // be read directly by netindex.
        const Lib_fpga::Tpos pos = m.KPE_array[static_cast<size_t>(netindex)].place_pos;
        const int32_t sc = m.KPE_array[static_cast<size_t>(netindex)].special_comp;

        // This list is written before the eligibility test below, so it also names placed elements
        // that get no SDF cell. Kinds without a word here, such as -10 and 11, appear with a blank
        // first column.
        if (writing && m.check_on_die_core(pos.x, pos.y)) {
            const char* used = sc == 0   ? "kpe"
                               : sc == 1 ? "ram"
                               : sc == 2 ? "dcm/pll"
                               : sc == 4 ? "bufg"
                               : sc == 5 ? "clkin"
                                         : "";
            st.used_file << Strings_::lstr(used, 10) << Strings_::frstr(pos.x, 5) << Strings_::frstr(pos.y, 5)
                         << Strings_::frstr(0, 3) << Strings_::frstr(0, 3) << "  _a" << netindex << '\n';
        }
        const bool eligible = sc == -10 || sc == 0 || sc == 1 || sc == 2 || sc == 4 || sc == 5 || sc == 11;
        // An element with FI 0 gets no cell either, even when its kind is in the list.
        if (!eligible || m.KPE_array[static_cast<size_t>(netindex)].FI == 0) continue;

        const int32_t comp_type = S[static_cast<size_t>(n) + 2];
        std::string comp_name;
        m.gen_KPE_name(comp_type, comp_name);
        const std::string FPGA_name_str = Strings_::rtrim(Netprint::PrintNet_legend(comp_type, n));
        // For kinds -10 and 0 the cell type is the generated component name; the others use the
        // legend text, which is also the key for Search_comp below.
        const std::string cell_name = sc == -10 || sc == 0 ? comp_name : FPGA_name_str;
        const std::string Pos_str = "    Pos: x" + std::to_string(pos.x) + "y" + std::to_string(pos.y);

        // The first two lines open the cell and name the instance, the last two open the delay
        // section. write_del_iopath relies on this split when a RAM has checks but no delay line.
        std::vector<std::string> head = {"  (CELL (CELLTYPE \"" + cell_name + "\") // " + FPGA_name_str + Pos_str,
                                         "    (INSTANCE _a" + std::to_string(netindex) + ")", "      (DELAY",
                                         "        (ABSOLUTE"};
        // The Icarus form has no PORT lines: a cell may get no delay line at
        // all, so its head waits for the first.
        st.pending_head.clear();
        if (Fpga_generic::options._icarus_sdf)
            st.pending_head = std::move(head);
        else
            for (const std::string& h : head) Verilog::Write_out(h, true);
        // While this stays true, the closing brackets of the cell are still owed after its paths.
        st.klammer_zu = true;
        bool no_input_ref = true;
        bool described = false;

        for (int32_t p = 1; p <= n; ++p) {
            st.end_add_del_arr = false;
            st.is_CP_line = false;
            // The sink is the pin now visited; from_net gets the driver further down. Together
            // they are the two ends handed to write_del_con.
            st.to_net = {netindex, p};
            const int32_t ref = S[static_cast<size_t>(p)];
            if (Newnet::is_open_or_const(ref)) continue;
            no_input_ref = false;
            // The array gathers the delays of one connection, so leftovers of the previous pin
            // would be added to this one.
            clear_del_arr();
            st.cur_plane = p;
            // the cell's description gives the pin names
            if (!described) {
                // The description is looked up once, at the first connected pin. write_del_iopath
                // reads pin names from the same shared entry, so nothing may replace it before
                // that call. A cell without connected inputs loads none, and write_del_iopath then
                // skips all its inputs.
                if (sc == -10)
                    m.Search_comp(FPGA_name_str, fabric_column, entry);
                else if (sc == 0)
                    Fpga_utils::Gen_NameTabEntry(1, Lib_fpga::l_FPGA, 0, entry);
                else
                    m.Search_comp(cell_name, fabric_column, entry);
                described = true;
            }
            const std::string pin_name = p <= 1000 ? entry.pin(static_cast<size_t>(p)) : std::string();
            const int32_t outline = Fpga_utils::line(ref);
            const int32_t outpin = Fpga_utils::Pin(ref & 511);
            st.from_net = {outline, outpin};
            // Line numbers below comp_end belong to components; a line from there on has no
            // element whose output range could be updated.
            const bool driver_is_comp = outline < comp_end;

            // IO buffers have no route to walk: their inputs get a fixed table delay, and input
            // buffer kinds write nothing here.
            if (sc == -10) {
                const int32_t k = io_kind(comp_type);
                // Kinds 2, 6 and 7 drive a pad; 10, 14 and 15 are the same three plus 8 and take
                // the LVDS values. On all of them pin 1 is handled as data and pin 2 as enable.
                const bool obf_kind = k == 2 || k == 6 || k == 7;
                const bool lvds_kind = k == 10 || k == 14 || k == 15;
                TKPE_Elem& sink = m.KPE_array[static_cast<size_t>(netindex)];
                if ((obf_kind || lvds_kind) && (p == 1 || p == 2)) {
                    clear_del_arr();
                    const bool data = p == 1;
                    const Tdel_rec& r = data ? del_OUT_I_GPIO_OUT : del_OUT_I_GPIO_EN;
                    add_del_arr(r, 0, pos.x, pos.y, 0, 0, 0, Lib_fpga::el_IO);
                    // The enable result goes to dummy_del so that it does not overwrite delay,
                    // which the range update below reads.
                    write_del_con(st.from_net, st.to_net, 0, fabric_pin(data ? obf_row : tobf_row, p),
                                  data ? delay : dummy_del, writing);
                    store_input(sink, p, Tin_delay{r.val, 0});
                }
                if (obf_kind || lvds_kind) {
                    const Tdel_rec& r_obf = obf_kind ? d.del_r_OBF : d.del_LVDS_r_OBF;
                    // Two ranges are widened: output 1 of the buffer with the connection delay,
                    // and the driving output with the r_OBF value of the buffer family.
                    if (auto* mm = out_entry(sink, 1)) minmax_delays(*mm, delay.del);
                    if (driver_is_comp)
                        if (auto* mm = out_entry(m.KPE_array[static_cast<size_t>(outline)], outpin))
                            minmax_delays(*mm, r_obf.val);
                }
                continue;
            }

            // The run has to stop here, because the lines below use outline as an index into the
            // element records.
            if (!driver_is_comp) stop_port_driven(netindex, p, outline);
            // This must come before the connection end: con, con_glbout and del_arr are read from
            // there on as the result of the walk.
            route_walk(netindex, p, pos.x, pos.y);

            // connection end
            if (st.con_glbout) {
                if (sc == 11) add_del_arr(d.del_GLBOUT_IO_SEL, 0, pos.x, pos.y, 0, 0, 0, Lib_fpga::el_IO_SEL);
                const int32_t cnt = count_of(st.del_arr);
                if (cnt >= 1 && static_cast<size_t>(cnt) < st.del_arr.size()) {
                    // For a route from the global buffer a closing big switch box takes its own
                    // value. The record is changed in place, before write_del_con reads the array.
                    Tdel_rec& last = st.del_arr[static_cast<size_t>(cnt)];
                    if (last.con_type == Lib_fpga::el_SBbig) {
                        last.val = d.del_GLBOUT_sb_big.val;
                        last.name = d.del_GLBOUT_sb_big.name;
                    }
                }
            }
            // Fills delay even when nothing is written, and both stores below depend on it: the
            // driver keeps a range over its connections, the sink the exact value for this pin.
            write_del_con(st.from_net, st.to_net, st.con, pin_name, delay, writing);
            if (auto* mm = out_entry(m.KPE_array[static_cast<size_t>(outline)], outpin))
                minmax_delays(*mm, delay.del);
            store_input(m.KPE_array[static_cast<size_t>(netindex)], p, delay);
            stop_on_walk_error();
        }

        if (no_input_ref) {
            // a cell without connected inputs still gets one interconnect line
            clear_del_arr();
            add_del_arr(d.del_dummy, 0, pos.x, pos.y, 0, 0, 0, Lib_fpga::el_IO);
            std::string pin;
            if (is_io_word(comp_type)) {
                // The remainder folds the LVDS kinds onto the plain ones: 9, 10, 14 and 15 become
                // 1, 2, 6 and 7. Other remainders leave the pin name empty.
                switch (io_kind(comp_type) % 8) {
                    case 1: pin = fabric_pin(ibf_row, 1); break;
                    case 2: pin = fabric_pin(obf_row, 1); break;
                    case 6: pin = fabric_pin(tobf_row, 1); break;
                    case 7: pin = fabric_pin(iobf_row, 1); break;
                    default: break;
                }
            } else {
                pin = kpe_pin1();
            }
            // The line runs from the empty net net0 to the last input pin, since there is no real
            // driver to name.
            st.to_net = {netindex, n};
            write_del_con(Lib_fpga::net0, st.to_net, 0, pin, delay, writing);
        }
        if (writing) {
            write_del_iopath(netindex);
            // the cell-type-wide paths name pins inside the cell, which its
            // simulation model does not have
            if (!Fpga_generic::options._icarus_sdf) write_type_wide_paths(cell_name);
            // A RAM (kind 1) is left out because write_del_iopath closes it itself after the
            // timing checks. A head still pending means that nothing was opened, so there is
            // nothing to close.
            if (sc != 1 && st.klammer_zu && st.pending_head.empty()) Verilog::Write_out("    )))", true);
        }
        // A head that no delay line asked for is dropped, and the cell does not appear in the
        // file.
        st.pending_head.clear();
    }
    apply_bridge_inversions();

    // 6. end of the delay file
    Verilog::Write_out(")", true);

    // 7. range of the connection delays of every output
    if (writing) {
        // The ranges follow the closing bracket as comment lines, so they have to be written
        // before the sink is closed.
        write_minmax_timing();
        Verilog::close_sink(w);
        if (Verilog::sink_stopped()) {
            // the sink has reported it and erased the file
            failed_file = InName + ".sdf";
            failed_action = "write";
            failed_errno = Verilog::sink_error();
        } else {
            Outfiles::finished(InName + ".sdf");
        }
    }

    // 8. every switch-box multiplexer in use is configured and vice versa
    check_SB_configuration();

    // 9.
    if (writing) {
        // errno is zeroed so that the value read after a failed close comes from the close. The
        // stream state also covers writes that failed earlier.
        errno = 0;
        st.used_file.close();
        if (!st.used_file) {
            // Only the first failure is kept, so an SDF error is not replaced by this one.
            if (failed_file.empty()) {
                failed_file = InName + ".used";
                failed_action = "write";
                failed_errno = errno;
            }
        } else {
            Outfiles::finished(InName + ".used");
        }
    }
    // Sets the stored counts of the route indexes back to 0, which makes Init_hash_arr build them
    // anew in the next step instead of trusting positions in lists that may have changed.
    Clear_hash_arr();
}

// Sizes the delay arrays to one slot per pin plus slot 0 for the count. It has to run before any
// delay is stored, as store_input and out_entry ignore pins beyond the size.
void TFPGA_sdf::init_delay_slots() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t comp_end = Newnet::component_end();
    for (int32_t k = 1; k < comp_end; ++k) {
        const Caeconst::Tnetline* P = m.Net->netline(k);
        if (P == nullptr || P->empty()) continue;
        TKPE_Elem& e = m.KPE_array[static_cast<size_t>(k)];
        const int32_t n = (*P)[0];
        // Resizing to the same length keeps the old values, so an input delay of an earlier step
        // stays until store_input replaces it.
        e.p_inp_arr.resize(static_cast<size_t>(n) + 1);
        e.p_inp_arr[0].del.rise[0] = n;
        const int32_t outs = e.p_netline_arr.empty() ? 0 : std::max(0, e.p_netline_arr[0][0].refline);
        e.p_out_delay.resize(static_cast<size_t>(outs) + 1);
        e.p_out_delay[0].min[0] = outs;
        for (int32_t t = 1; t <= outs; ++t) {
            // The range starts inverted, with the minimum at the largest value and the maximum at
            // 0, so the first delay merged in sets both ends. An output that gets none is
            // recognised by these start values in write_minmax_timing.
            e.p_out_delay[static_cast<size_t>(t)].min = Lib_fpga::del_max_tri;
            e.p_out_delay[static_cast<size_t>(t)].max = Lib_fpga::del_0_tri;
        }
    }
}

void TFPGA_sdf::write_sdf_header(const std::string& InName) {
    const auto& o = Fpga_generic::options;
    // The mode tables are read at 1 to 3 only; another value gives an empty word instead of an
    // access outside the table.
    const auto mode_word = [](const auto& words, int32_t v) {
        return v >= 1 && v <= 3 ? words[static_cast<size_t>(v)] : std::string();
    };
    Verilog::Write_out("(DELAYFILE", true);
    Verilog::Write_out("  (SDFVERSION \"3.0\")", true);
    Verilog::Write_out("  (DESIGN \"" + InName + "\")", true);
    Verilog::Write_out("  (DATE \"" + Strings_::Date_Str() + " " + Strings_::Time_Str() + "\")", true);
    Verilog::Write_out("  (VENDOR \"Korvane\")", true);
    Verilog::Write_out("  (PROGRAM \"Korvane SDF Writer\")", true);
    Verilog::Write_out("  (VERSION \"3.0\")", true);
    Verilog::Write_out("  (DIVIDER /)", true);
    Verilog::Write_out("  (VOLTAGE 1.14)", true);
    Verilog::Write_out("  (TIMESCALE 1 ps)", true);
    // The modes go out as a comment line, so a reader of the SDF ignores them.
    Verilog::Write_out("//  TIMING MODE: " + mode_word(d_FPGA_time_mode, o.FPGA_time_mode) + " " +
                           mode_word(d_FPGA_mode, o.FPGA_mode),
                       true);
}

void TFPGA_sdf::write_minmax_timing() {
    const Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t comp_end = Newnet::component_end();
    Verilog::Write_out("// ", true);
    Verilog::Write_out("// ", true);
    Verilog::Write_out("// Min/Max-Timing", true);
    for (int32_t k = 1; k < comp_end; ++k) {
        const Caeconst::Tnetline* P = m.Net->netline(k);
        if (P == nullptr || P->empty()) continue;
        const TKPE_Elem& e = m.KPE_array[static_cast<size_t>(k)];
        const int32_t outs = e.p_netline_arr.empty() ? 0 : e.p_netline_arr[0][0].refline;
        for (int32_t t = 1; t <= outs; ++t) {
            // Outputs are numbered without gaps, so the first one beyond either array ends the
            // list for this element.
            if (static_cast<size_t>(t) >= e.p_netline_arr.size() || static_cast<size_t>(t) >= e.p_out_delay.size())
                break;
            const int32_t fo = e.p_netline_arr[static_cast<size_t>(t)][0].refline;
            if (fo < 1) continue;
            const Lib_fpga::T_del_minmax& md = e.p_out_delay[static_cast<size_t>(t)];
            // An output still at one of its start values from init_delay_slots had no usable delay
            // and gets no line.
            if (md.max[1] <= 0 || md.min[1] >= Lib_fpga::del_max_tri[1]) continue;
            // The spread between the slowest and the fastest connection: min 310 and max 455 give
            // 145. With 0, as for a single connection, the skew column is left out.
            const int32_t skew = md.max[1] - md.min[1];
            std::string line = "// " + Strings_::frstr(k, 12) + "/" + std::to_string(t) + Strings_::frstr(fo, 7) +
                               "  min:" + Strings_::frstr(md.min[1], 5) + "  max:" + Strings_::frstr(md.max[1], 5);
            if (skew >= 1) line += "  skew:" + Strings_::frstr(skew, 5);
            Verilog::Write_out(line, true);
        }
    }
}

// Names the sink pin and the port line, with the port's name when it can be read, and ends the run
// with code 5.
void TFPGA_sdf::stop_port_driven(int32_t netindex, int32_t pin, int32_t outline) {
    const std::string port = port_name(*nl->Net, outline);
    Console::writeln("FATAL ERROR: SDF Generation: input " + std::to_string(netindex) + "/" + std::to_string(pin) +
                     " is driven by the port line " + std::to_string(outline) +
                     (port.empty() ? std::string() : " (" + port + ")"));
    Caeconst::halt_procedure(5);
}

void TFPGA_sdf::check_SB_configuration() {
    const Fpga_generic::TFPGA_generic& m = *nl;
    const auto& grid = Fpga_generic::state.fabric.nets_SB_arr;
    if (grid.empty()) return;
    // A cell the router never made carries no net and is not configured, so
    // only made cells can disagree; they are visited by plane, then x, then y,
    // so that the first disagreement is the one a walk over the device meets.
    std::vector<Lib_fpga::Tpos> made;
    made.reserve(grid.made_count());
    grid.for_each_made([&](int32_t x, int32_t y, const Fpga_generic::TSB_planes&) {
        // Positions are only gathered here, since the check visits them once per plane. The
        // accepted range reaches from -1 to two beyond the chip size, which takes in the boxes
        // around the edge.
        if (x >= -1 && x <= m.xsize + 2 && y >= -1 && y <= m.ysize + 2) made.push_back({x, y});
    });
    for (int32_t plane = 1; plane <= 12; ++plane)
        for (const Lib_fpga::Tpos& p : made) {
            const int32_t x = p.x, y = p.y;
            const auto& dirs = grid(x, y)[static_cast<size_t>(plane)];
            for (int32_t dir = 1; dir <= 4; ++dir) {
                const Fpga_generic::TSB_rec& r = dirs[static_cast<size_t>(dir)];
                const bool used = r.net[0] > 0;
                const bool configured = r.conf_sb_mux != -1;
                // Both sides must agree: a net number above 0 needs a multiplexer setting other
                // than -1, and the reverse. Net 0 with setting 3 is a disagreement, as is net 25
                // with setting -1.
                if (used == configured) continue;
                // Plane changes of the global buffer route are the one accepted disagreement. The
                // test comes second because it has to look up the route list.
                if (glbout_plane_change(m, x, y, plane, r)) continue;
                Console::writeln("x" + std::to_string(x) + "y" + std::to_string(y));
                Console::writeln("plane: " + std::to_string(plane));
                Console::writeln("dir: " + std::to_string(dir));
                Console::writeln("attr: " + std::to_string(r.attrib));
                Console::writeln("outline: " + std::to_string(r.net[0]) + "_" + std::to_string(r.net[1]));
                Caeconst::halt_procedure(5);
            }
        }
}

}  // namespace Fpga_sdf
