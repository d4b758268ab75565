/*
 * Loads the delay data base and runs the timing steps of the placed and routed design. The first
 * TFPGA_sdf checks the mode options, forms the file name, inflates the file into a record and
 * hands it to Lib_fpga::state once its lists and values have passed their checks; del_file gives
 * access to it from then on. sdf prepares the nets and the route cache, has the delays computed
 * and then the timing analysed, and on the final run also writes the outputs. Unusable files or
 * options end the run with code 5, while the functions that return a fault text leave that
 * decision to their caller.
 */
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <memory>
#include <vector>
#include <zlib.h>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_grid.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/caeconst.h"
#include "netlist/netprint.h"
#include "netlist/save_cdf.h"

namespace Fpga_sdf {

// The reference is valid as long as Lib_fpga::state keeps the record, so callers should not hold
// it past a reset of that state.
const Tdel_all_rec& del_file() {
    const auto& p = Lib_fpga::state.Pdel_file;
    if (!p) Caeconst::halt_internal("FATAL internal ERROR: delay data not found");
    return *p;
}

namespace {

// The walk marks a long line's drive at a switch box that need not carry the
// connection, so a rerouted connection leaves its old marks behind: the final
// walk starts from none, and only long lines still in use drive.
// A cell the router never made starts without one.
void clear_drive_marks() {
    Fpga_generic::state.fabric.nets_SB_arr.for_each_made([](int32_t, int32_t, Fpga_generic::TSB_planes& c) {
        for (auto& plane : c)
            for (auto& r : plane) r.conf_sb_drive = -1;
    });
}

// The record takes 12 MB, all of it written by the inflation: on whole pages
// with the huge-page hint, a few page faults instead of thousands.
std::shared_ptr<Tdel_all_rec> new_delay_record() {
    void* p = Fpga_generic::allocate_table_pages(sizeof(Tdel_all_rec));
    Tdel_all_rec* rec = std::construct_at(static_cast<Tdel_all_rec*>(p));
    // The pages do not come from new, so the default delete would not fit: the deleter has to end
    // the object's life itself and give the pages back with the size they were allocated with.
    return std::shared_ptr<Tdel_all_rec>(rec, [](Tdel_all_rec* r) {
        std::destroy_at(r);
        Fpga_generic::free_table_pages(r, sizeof(Tdel_all_rec));
    });
}

}  // namespace

// Slot 0 of each list holds the number of entries in pins.i, and the entries follow from slot 1.
// The count is tested before it serves as the loop bound, so a bad count cannot lead the loop past
// the list. Entry number 0 is accepted, and slots beyond the count are not looked at.
bool ram_lists_valid(const Tdel_all_rec& d) {
    auto list_ok = [](const auto& list, int32_t max) {
        const int32_t n = list[0].pins.i;
        if (n < 0 || n > max) return false;
        for (int32_t k = 1; k <= n; ++k)
            if (list[k].entry_no < 0 || list[k].entry_no > Lib_fpga::ram_entry_max) return false;
        return true;
    };
    for (const TRAM_del_rec* r : {&d.FPGA_ram_del_1, &d.FPGA_ram_del_2, &d.FPGA_ram_del_3})
        if (!list_ok(r->iopath, Lib_fpga::ram_iopath_max) || !list_ok(r->setuphold, Lib_fpga::ram_setuphold_max) ||
            !list_ok(r->width, Lib_fpga::ram_width_max))
            return false;
    return true;
}

// Returns the first reason found, or an empty text once the record is filled and its RAM lists are
// in bounds. After a failure the record may be partly overwritten and must not be used. The delay
// values themselves are left to delay_values_fault.
std::string delay_file_fault(const std::string& path, Tdel_all_rec& Del_all_rec) {
    if (std::string why = Outfiles::input_problem(path); !why.empty()) return why;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "it cannot be read";
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return "the decompressor could not start";
    // inflate straight into the record and stop once it is full: the surplus
    // of a longer stream is never needed
    auto* out = reinterpret_cast<unsigned char*>(&Del_all_rec);
    // The file is a byte image of Tdel_all_rec, so its size, member order and padding are part of
    // the file format: any change to the struct makes existing delay files unreadable or shifts
    // their values.
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(sizeof(Tdel_all_rec));
    std::vector<unsigned char> block(1 << 20);
    int rc = Z_OK;
    // Ends when the record is full, the stream ends or inflate reports an error. New input is read
    // only after the last block is used up, since inflate may stop with input left over.
    while (zs.avail_out > 0 && rc == Z_OK) {
        if (zs.avail_in == 0) {
            in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
            const auto got = in.gcount();
            if (got <= 0) break;  // the stream is cut short
            zs.next_in = block.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        rc = inflate(&zs, Z_NO_FLUSH);
    }
    // The file is fed from its first byte, so total_in is also the position in the file that the
    // messages name. Both totals are taken before the stream is closed.
    const uint64_t read = zs.total_in;
    const uint64_t made = zs.total_out;
    inflateEnd(&zs);
    const std::string record = " of the " + std::to_string(sizeof(Tdel_all_rec)) + " bytes of delay data";
    // An unfilled record has three causes, told apart by the last return code: a complete stream
    // that is too short, data that inflate rejects, or a file that ran out while inflate still
    // wanted more. The last case leaves rc at Z_OK, or at Z_BUF_ERROR when no progress was
    // possible.
    if (zs.avail_out != 0) {
        if (rc == Z_STREAM_END)
            return "its compressed data ends after " + std::to_string(made) + record;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return "it is no valid zlib stream (byte " + std::to_string(read) + " of the file cannot be inflated)";
        return "the file ends after " + std::to_string(read) + " bytes, in the middle of its compressed data, with " +
               std::to_string(made) + record + " read";
    }
    if (!ram_lists_valid(Del_all_rec)) return "a block RAM delay list holds a count or entry number out of its bounds";
    return {};
}

std::string in_delay_file() {
    return state.dly_file_name.empty() ? std::string() : " in delay file " + state.dly_file_name;
}

// Like delay_file_fault it does not look at the delay values, so a true result says nothing about
// their size.
bool read_delay_file(const std::string& path, Tdel_all_rec& Del_all_rec) {
    return delay_file_fault(path, Del_all_rec).empty();
}

namespace {

// Calls f on every delay value of a table, record or list.
struct EachValue {
    // The overloads unpack their argument step by step until the three-value form is reached,
    // which hands each number to f.
    std::function<void(int32_t)> f;
    void operator()(const T_delay_tri& t) const {
        for (int32_t v : t) f(v);
    }
    void operator()(const T_delay& d) const {
        (*this)(d.rise);
        (*this)(d.fall);
    }
    void operator()(const Lib_fpga::Tdel_rec& r) const { (*this)(r.val); }
    void operator()(const Lib_fpga::Tdel_rec_tri& r) const { (*this)(r.val); }
    // Only the time entries hold delays; the record's iopath, setuphold and width lists hold pins
    // and entry numbers, which ram_lists_valid covers.
    void operator()(const Lib_fpga::TRAM_del_rec& r) const {
        for (const auto& e : r.del_entry) {
            (*this)(e.time1);
            (*this)(e.time2);
        }
    }
    // A table of tables comes back to this overload once per dimension. An element type without an
    // overload does not compile, so a new kind of record cannot be skipped unnoticed.
    template <class T, int Lo, int Hi>
    void operator()(const Lib_fpga::Tab<T, Lo, Hi>& t) const {
        for (const T& e : t.a) (*this)(e);
    }
};

}  // namespace

// Names the first table with a delay beyond the limit, together with the first such value in it;
// an empty text means that all checked values are within it. Both limits themselves are accepted.
std::string delay_values_fault(const Tdel_all_rec& d) {
    std::string fault;
    auto check = [&fault](const char* table, const auto& part) {
        // Once a fault is recorded the remaining tables are skipped, so the text keeps the first
        // one.
        if (!fault.empty()) return;
        int32_t bad = 0;
        bool found = false;
        EachValue{[&](int32_t v) {
            // Comparing with both signs avoids taking the absolute value, which would overflow for
            // the smallest int32_t. The walk has no early exit, so found keeps later values from
            // replacing the first.
            if (!found && (v > delay_value_max || v < -delay_value_max)) {
                bad = v;
                found = true;
            }
        }}(part);
        if (found) fault = std::string(table) + " holds the delay " + std::to_string(bad) + " ps";
    };
    // the tables and records the program reads; the others keep their place only
    check("SB_del_tile_arr", d.SB_del_tile_arr);
    check("IM_del_tile_arr", d.IM_del_tile_arr);
    check("OM_del_tile_arr", d.OM_del_tile_arr);
    check("KPE_del_tile_arr", d.KPE_del_tile_arr);
    check("IO_SEL_del_arr", d.IO_SEL_del_arr);
    check("CLKIN_del_arr", d.CLKIN_del_arr);
    check("GLBOUT_del_arr", d.GLBOUT_del_arr);
    check("FPGA_ram_del_1", d.FPGA_ram_del_1);
    check("FPGA_ram_del_2", d.FPGA_ram_del_2);
    check("FPGA_ram_del_3", d.FPGA_ram_del_3);
    // The element type of the list comes from its first entry, which is why that one spells out
    // std::pair; a record of another type needs a list of its own. A record the program starts to
    // read has to be added to one of these lists, or its values go unchecked.
    for (const auto& [name, rec] :
         {std::pair{"del_rec_0", &d.del_rec_0}, {"del_min_route_SB", &d.del_min_route_SB}, {"del_dummy", &d.del_dummy},
          {"del_bot_couty2", &d.del_bot_couty2}, {"del_bot_glb_couty2", &d.del_bot_glb_couty2},
          {"del_bot_SB_couty2", &d.del_bot_SB_couty2}, {"del_bot_pouty2", &d.del_bot_pouty2},
          {"del_bot_glb_pouty2", &d.del_bot_glb_pouty2}, {"del_bot_SB_pouty2", &d.del_bot_SB_pouty2},
          {"del_left_couty2", &d.del_left_couty2}, {"del_left_glb_couty2", &d.del_left_glb_couty2},
          {"del_left_SB_couty2", &d.del_left_SB_couty2}, {"del_left_pouty2", &d.del_left_pouty2},
          {"del_left_glb_pouty2", &d.del_left_glb_pouty2}, {"del_left_SB_pouty2", &d.del_left_SB_pouty2},
          {"del_KPE_CP_Q", &d.del_KPE_CP_Q}, {"del_KPE_D_Q", &d.del_KPE_D_Q}, {"del_RAM_CLK_DO", &d.del_RAM_CLK_DO},
          {"del_GLBOUT_sb_big", &d.del_GLBOUT_sb_big}, {"del_sb_drv", &d.del_sb_drv},
          {"del_CP_carry_path", &d.del_CP_carry_path}, {"del_CP_prop_path", &d.del_CP_prop_path},
          {"del_special_RAM_I", &d.del_special_RAM_I}, {"del_GLBOUT_IO_SEL", &d.del_GLBOUT_IO_SEL},
          {"del_IO_SEL_Q_out", &d.del_IO_SEL_Q_out}, {"del_IO_SEL_Q_in", &d.del_IO_SEL_Q_in},
          {"in_delayline_per_stage", &d.in_delayline_per_stage},
          {"out_delayline_per_stage", &d.out_delayline_per_stage}, {"del_IBF", &d.del_IBF}, {"del_OBF", &d.del_OBF},
          {"del_r_OBF", &d.del_r_OBF}, {"del_TOBF_ctrl", &d.del_TOBF_ctrl}, {"del_LVDS_IBF", &d.del_LVDS_IBF},
          {"del_LVDS_OBF", &d.del_LVDS_OBF}, {"del_LVDS_r_OBF", &d.del_LVDS_r_OBF},
          {"del_LVDS_TOBF_ctrl", &d.del_LVDS_TOBF_ctrl}, {"del_CP_clkin", &d.del_CP_clkin},
          {"del_CP_enin", &d.del_CP_enin}, {"del_preplace", &d.del_preplace}})
        check(name, *rec);
    for (const auto& [name, rec] :
         {std::pair{"del_violation_common", &d.del_violation_common}, {"del_Hold_D_L", &d.del_Hold_D_L},
          {"del_Hold_RAM", &d.del_Hold_RAM}, {"del_Setup_D_L", &d.del_Setup_D_L}, {"del_Setup_RAM", &d.del_Setup_RAM},
          {"del_Hold_SN_RN", &d.del_Hold_SN_RN}, {"del_Setup_SN_RN", &d.del_Setup_SN_RN},
          {"del_Hold_RN_SN", &d.del_Hold_RN_SN}, {"del_Setup_RN_SN", &d.del_Setup_RN_SN}})
        check(name, *rec);
    check("del_KPE_timing_mod", d.del_KPE_timing_mod);
    return fault;
}

void from_delay_file_lzstream(const std::string& path, Tdel_all_rec& Del_all_rec) {
    if (const std::string why = delay_file_fault(path, Del_all_rec); !why.empty()) {
        Console::writeln("FATAL ERROR: Could not open delay file " + path + ": " + why);
        Caeconst::halt_procedure(5);
    }
    // Comes after the read has succeeded, because a partly filled record would give a misleading
    // value. The fault text begins with the table's name, so the message only puts the word
    // "table" in front.
    if (const std::string fault = delay_values_fault(Del_all_rec); !fault.empty()) {
        Console::writeln("FATAL ERROR: Delay file " + path + " is not usable: table " + fault +
                         ", beyond the " + std::to_string(delay_value_max) + " ps the timing sums take");
        Caeconst::halt_procedure(5);
    }
}

// The options index the word tables directly, so check_modes has to run before this, as it does in
// both callers here. Timing mode 3 with operation mode 1 gives "kv_worst_lpr_dly.dly" behind the
// program's folder.
std::string delay_file_name() {
    const auto& o = Fpga_generic::options;
    // The folder is looked up once and then kept. If the lookup finds none the path stays empty,
    // and the name is then relative to the current folder.
    if (state.Environ_path.empty()) state.Environ_path = Strings_::get_env_filename();
    return state.Environ_path + "kv_" + best_typ_worst[static_cast<size_t>(o.FPGA_time_mode)] + "_" +
           lpe_eco_spd[static_cast<size_t>(o.FPGA_mode)] + "_dly.dly";
}

// Tests the file for the chosen modes by its first two bytes, without inflating it or touching the
// loaded record. A file that passes can still be refused by the full read in the constructor.
void check_delay_file() {
    check_modes();
    const std::string name = delay_file_name();
    std::string why = Outfiles::input_problem(name);
    if (why.empty()) {
        // a zlib stream starts with a deflate header whose two bytes are a multiple of 31
        std::ifstream in(name, std::ios::binary);
        unsigned char h[2] = {0, 0};
        in.read(reinterpret_cast<char*>(h), 2);
        // The low four bits of the first byte must be 8, the code for deflate. The common header
        // 78 9C passes: hexadecimal 789C is 30876, which is 31 * 996. A file that cannot be opened
        // or has fewer than two bytes fails on gcount.
        if (in.gcount() != 2 || (h[0] & 0x0F) != 8 || ((h[0] << 8) | h[1]) % 31 != 0) why = "it is no zlib stream";
    }
    if (why.empty()) return;
    // delay_file_name has already filled this above, so an empty text here means that the lookup
    // failed.
    const std::string& dir = state.Environ_path;
    Console::writeln("FATAL ERROR: Could not open delay file " + name + ": " + why + " (the delay files are looked for " +
                     (dir.empty() ? std::string("in the current folder: the folder of the program was not found")
                                  : "beside the program, in " + dir) +
                     ")");
    Caeconst::halt_procedure(5);
}

// Entry 0 of the mode word tables is empty and entry 3 is the last, so a value outside 1 to 3
// would give a wrong file name or read past the table.
void check_modes() {
    const auto& o = Fpga_generic::options;
    if (o.FPGA_mode < 1 || o.FPGA_mode > 3) {
        Console::writeln("FATAL ERROR: FPGA mode not in the range 1..3");
        Caeconst::halt_procedure(5);
    }
    if (o.FPGA_time_mode < 1 || o.FPGA_time_mode > 3) {
        Console::writeln("FATAL ERROR: FPGA timing mode not in the range 1..3");
        Caeconst::halt_procedure(5);
    }
}

// Later objects share the record already loaded and return at once, so changing the mode options
// after the first one does not bring in another delay file.
TFPGA_sdf::TFPGA_sdf(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    if (Lib_fpga::state.Pdel_file) return;
    state.Environ_path = Strings_::get_env_filename();
    check_modes();
    state.dly_file_name = delay_file_name();
    auto rec = new_delay_record();
    from_delay_file_lzstream(state.dly_file_name, *rec);
    // The record is published only after all checks, so del_file never hands out one that was
    // refused.
    Lib_fpga::state.Pdel_file = std::move(rec);
}

// Runs one timing step in a fixed order: the delays have to be stored by gen_sdf before gen_sta
// can analyse them. final adds the output files and the utilization reports to the same
// calculation.
void TFPGA_sdf::sdf(const std::string& stem, Lib_fpga::T_STA_inp_arr& skew_arr,
                    Lib_fpga::T_STA_inp_arr& longest_path_arr_clk, Lib_fpga::T_STA_inp_arr& longest_path_arr_IO,
                    bool final) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const auto& o = Fpga_generic::options;
    m.Korrekt_Nets_all();
    if (!o._debug) state._legende = false;
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
    m.test_special_comp();
    // The CDF file is begun before gen_sdf, which adds the records of each connection through
    // write_del_con, and the epilog closes it afterwards.
    if (final) Save_cdf::Save_CDF_file(m, stem);
    // Has to come before gen_sdf, whose walk over the connections sets the marks of the long lines
    // still in use.
    if (final) clear_drive_marks();
    // Tails cached in an earlier step may belong to routes that have changed since, and they would
    // complete an element list with the wrong segments.
    reset_route_cache();
    Console::writeln();
    Console::writeln();
    Console::writeln("SDF Generation");
    gen_sdf(stem, final);
    if (final) {
        Save_cdf::Save_CDF_Epilog();
        // The .cdf is reported as finished only if gen_sdf noted no failed file; otherwise the run
        // ends further down.
        if (failed_file.empty()) Outfiles::finished(stem + ".cdf");
    }
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
    Console::writeln();
    Console::writeln("Static Timing Analysis");
    gen_sta(skew_arr, longest_path_arr_clk, longest_path_arr_IO, final, true);
    // The stop waits until here so that the timing analysis is still done and reported although an
    // output file was lost. An error number of 0 means the system gave no reason, and the general
    // text is used instead.
    if (!failed_file.empty()) {
        // the delays are fresh, but the final step has lost its files
        const std::string reason =
            failed_errno > 0 ? std::strerror(failed_errno) : "the data could not be written completely";
        Console::writeln("FATAL ERROR: Cannot " + failed_action + " " + failed_file + ": " + reason);
        Caeconst::halt_procedure(5);
    }
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
    Console::writeln();
    if (final) {
        // Fills the counters that both printouts below read, so it has to come first.
        get_utilization_statistic();
        if (o._verbose) write_utilization_statistic();
        write_short_utilization_statistic();
        if (o._verbose) m.print_size();
    }
    Console::writeln();
    Console::writeln();
    if (o._verbose) {
        Console::writeln();
        Fpga_utils::print_elapsed("Time (s):");
    }
    Console::writeln();
    // The net list goes out last, after sort_out_nets_all has gone over it; a stem of "top" gives
    // the name "top_final".
    if (final) {
        if (o._verbose) m.analyze_used_mux();
        Netprint::sort_out_nets_all(*m.Net);
        Netprint::only_PrintNet(*m.Net, stem + "_final");
    }
}


}  // namespace Fpga_sdf
