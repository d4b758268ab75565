/*
 * Drives placement in two stages, place_pre and then place, on one shared chip model. The first
 * sizes the grid, enters sites fixed by constraints, gives pads to the ports die by die and merges
 * the pin arrays, then sets up clocks and IO cells. The second alternates a global solver, which
 * yields continuous positions, with a legaliser that turns them into sites, and inserts SERDES,
 * RAM, multiplier and adder chain blocks between those rounds. Two loops repeat solver and
 * legaliser until the net length settles. The model keeps a pointer to the merged pin array in the
 * unit state, which place passes on when it writes the pin file.
 */
#include "place/fpga_place.h"
#include "place/fpga_place_box.h"

#include <cmath>
#include <limits>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;

std::string two_decimals(double v) { return Strings_::frealstr(v, 0, 2); }

// The lookup is bounds-checked; a negative device number turns into a huge index and is rejected
// too.
const Lib_fpga::Tvireon_pins& device_row() {
    return Lib_fpga::RUZI1Z.at(static_cast<size_t>(options._device_A));
}

}  // namespace

// Also publishes the model through the library's global state, so constructing another placer
// redirects that global to its model.
TFPGA_place::TFPGA_place(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) { Lib_fpga::state.nl_global = nl_; }

void TFPGA_place::debug_dump(const std::string& stem, const std::string& suffix) const {
    if (options._debug) Netprint::only_PrintNet_pos(*nl->Net, stem + suffix, false, true);
}

// Elements that the constraints file fixed: their site holds them, they
// anchor the start positions, and the solver reads their site.
void TFPGA_place::enter_kvf_fixed() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(e)];
        // Both conditions must hold: the 0x100000 flag and at least one of the two low bits.
        if ((r.place_attrib & 0x100000) == 0 || (r.place_attrib & 3) == 0) continue;
        const Tpos p = r.place_pos;
        // Elements that are not KPE words have no core site to claim, so their position only
        // becomes the solver's coordinate; the die check and locate are for KPE words.
        if (!Lib_fpga::is_kpe_word(m.KPE_type_val(e))) {
            r.pre_pos = {static_cast<double>(p.x), static_cast<double>(p.y)};
            continue;
        }
        if (!m.check_on_die_core(p.x, p.y)) {
            Console::writeln();
            Console::writeln("FATAL ERROR: Element " + std::to_string(e) + " is placed by the KVF file at x" +
                             std::to_string(p.x) + "y" + std::to_string(p.y) + ", outside the chip of " +
                             std::to_string(m.xsize) + " x " + std::to_string(m.ysize) + " sites");
            Caeconst::halt_procedure(3);
        }
        int32_t error = 0;
        m.locate(e, p, r.place_attrib, error);
    }
}

void TFPGA_place::place_pre(const std::string& stem) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Console::writeln("PLACER started");
    m.KPE_out1_loc_cnt = m.KPE_out2_loc_cnt = m.KPE_out12_loc_cnt = 0;
    m.Calc_FO_FI();
    m.print_FO_statistik(0, false);

    m.Get_size(m.xsize, m.ysize);
    // the pads sit on the frame of the device's own size
    const Lib_fpga::Tvireon_pins& dev = device_row();
    // One short dimension is enough to stop: a 100 x 200 chip fails for a 160 x 160 device.
    if (m.xsize < dev.xsize || m.ysize < dev.ysize) {
        Console::writeln();
        Console::writeln("FATAL ERROR: Chip size " + std::to_string(m.xsize) + " x " + std::to_string(m.ysize) +
                         " is smaller than the size " + std::to_string(dev.xsize) + " x " +
                         std::to_string(dev.ysize) + " of device " + dev.name + ", whose IO pads lie on its frame");
        Caeconst::halt_procedure(1);
    }
    m.Init_pos_arr(m.KPEpos);
    m.IO_buffer_used();
    // The dimensions come from row 0, not from the selected device's row, so IOsize does not
    // depend on the device number.
    const Lib_fpga::Tvireon_pins& die = Lib_fpga::RUZI1Z[0];
    m.IOsize = Fpga_generic::gen_IOsize(die.xsize, die.ysize);
    Fpga_generic::Gen_package_pin_pos_arr(options._device_A);

    // Every pin gets its pad on one die only, so the fixed list is started once.
    Fpga_utils::init_arr(m.fix_list);
    enter_kvf_fixed();
    state.buffer_placed.assign(static_cast<size_t>(Newnet::component_end()), false);
    state.displaced.assign(static_cast<size_t>(Newnet::component_end()), false);
    // Die coordinates start at 1, hence the extra row and column. A 2 x 1 device gets a 3 x 2
    // table in which only [1][1] and [2][1] are filled.
    state.pin_die_arrays.assign(static_cast<size_t>(dev.die_size_x) + 1,
                                std::vector<Tpin_array>(static_cast<size_t>(dev.die_size_y) + 1));
    for (int32_t x = 1; x <= dev.die_size_x; ++x) {
        for (int32_t y = 1; y <= dev.die_size_y; ++y) {
            // Set before place_IOs because it describes the die about to be processed. With y
            // running fastest, a 2 x 2 device goes (1,1), (1,2), (2,1), (2,2), and only the last
            // sees true.
            state.last_die = x == dev.die_size_x && y == dev.die_size_y;
            place_IOs({x, y});
            // die_pins holds just the current die, so its content is copied out before the next
            // pass reuses it.
            state.pin_die_arrays[static_cast<size_t>(x)][static_cast<size_t>(y)] = state.die_pins;
        }
    }
    Merge_pin_array(state.pin_die_arrays, state.merged_pins);
    // The model borrows this address and does not own the array; calling reset() while the model
    // is in use would replace the contents underneath it.
    m.Pin_array = &state.merged_pins;
    // every IO buffer stands on the pad of its port: one left over would stay
    // at the chip corner and be routed from there
    for (int32_t b = 1; b < Newnet::component_end(); ++b) {
        const Caeconst::Tnetline* B = m.Net->netline(b);
        // The first word gives the offset of the type word, which sits two places further on. With
        // a first word of 3 the type is at index 5, so a line of fewer than six words is skipped.
        if (B == nullptr || B->empty() || static_cast<size_t>((*B)[0]) + 2 >= B->size()) continue;
        if (Lib_fpga::type_form((*B)[static_cast<size_t>((*B)[0]) + 2]) != Lib_fpga::TypeForm::io_buffer) continue;
        // A line number past the end of buffer_placed counts as not placed.
        if (static_cast<size_t>(b) < state.buffer_placed.size() && state.buffer_placed[static_cast<size_t>(b)]) continue;
        Console::writeln("FATAL INTERNAL ERROR: IO buffer " + std::to_string(b) + " got no pad");
        Caeconst::halt_procedure(3);
    }

    gen_glb_clkin_plls();

    if (options._speed && options._debug) Netprint::only_PrintNet(*m.Net, stem + "_pre_STA");
    m.Extract_clks();
    place_IO_SEL();
    test_SER_CLK();
}

void TFPGA_place::place(const std::string& stem) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Netprint::sort_out_nets_all(*m.Net);
    if (options._verbose) m.print_FO_max_statistik(200);
    Fpga_generic::state.additional_space = 0;
    m.Write_CRF();

    auto center_line = [&m] {
        Console::writeln();
        Console::writeln("Centerpoint:  x: " + two_decimals(m.Center.x) + " y: " + two_decimals(m.Center.y));
    };
    place_calc_center();
    center_line();
    add_place_cnt = 0;
    place_pre_init();
    place_pre_new(1, -1);
    debug_dump(stem, "_place0");

    // Second round: the centre is computed again after the first solve, and start positions and
    // solver run anew from it.
    place_calc_center();
    center_line();
    Console::writeln();
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
    add_place_cnt = 0;
    place_pre_init();
    place_pre_new(1, -1);

    m.Calc_netlength(m.netlength, true, true);
    Console::writeln();
    Console::writeln("Netlength (initial): " + two_decimals(m.netlength));
    Console::writeln();
    Console::writeln(std::string("Quadratisches Placement: ") + (options._quadratic ? "TRUE" : "FALSE"));

    // pre_nets is discarded after the call. What lasts are the pseudo elements in the unit state
    // and the blocked entries in KPEpos.
    if (options._device_A >= 2) {
        std::vector<int32_t> pre_nets;
        int32_t net_no = 1;
        insert_d2d(pre_nets, net_no);
    }

    place_SERDES_init();
    place_serdes_KPEs();
    place_CFG_CTRL();
    place_rams_all();
    debug_dump(stem, "_place1");

    m.KPE_number_used();
    m.place_bound_box = {{1, 1}, {m.xsize, m.ysize}};
    // Integer division sets the margin: 1005 KPEs ask for 1105 sites, while fewer than 10 get no
    // margin at all.
    if (options._compact) Gen_bound_box(m.KPE_cnt + m.KPE_cnt / 10);
    // Handled last so that an explicit box overrides both the whole chip and the compact box.
    if (!options._pBox_XaYaXbYb.empty()) {
        check_param_box(m);
        m.place_bound_box = m.param_box;
    }

    // These early cuts fill whole sites (one_level 1). Once Define_KPE_layer has run, the later
    // cuts pass 0 and legalise layer by layer.
    place_cut(9, 1, 1);
    place_copy_placed2pre();
    place_pre_new(5, -1);
    place_cut(9, 1, 1);
    m.show_place(m.place_bound_box);

    m.Define_KPE_layer();
    m.KPE_number_used();
    m.Extract_clks();
    m.print_size();

    place_mults();
    debug_dump(stem, "_place2");
    const int32_t cut_mode = Fpga_generic::state.cut_mode;
    place_copy_placed2pre();
    place_pre_new(5, -1);
    place_cut(9, 0, cut_mode);
    place_cut_loop();
    place_copy_placed2pre();
    place_pre_new(1, -1);
    place_cut(9, 0, cut_mode);
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");

    // Inserting the chains disturbs a settled placement, so everything else is settled again
    // around them, with solver mode 1 instead of -1.
    if (chain_count(m) > 0) {
        insert_adder();
        m.show_place(m.place_bound_box);
        Console::writeln();
        Fpga_utils::print_elapsed("Time (s):");
        adder_cut_loop();
        place_copy_placed2pre();
        place_pre_new(2, 1);
        place_cut(9, 0, cut_mode);
    }
    if (options._compact) improve_place();
    m.Correct_double_seq(0);
    assign_IOs_after_place();

    m.print_KPE_FI_statistik();

    debug_dump(stem, "_place3");
    Save_CDF(stem + "pre");
    m.show_place(m.place_bound_box);
    if (options._write_pin_file) write_pin_file(stem, m.Pin_array);
}

// Solver sweeps and legalisations until the legal net length changes by
// less than the limit, which grows five-fold every 20 iterations. A length
// of 0 after 0 counts as settled, a jump to 0 does not.
void TFPGA_place::place_cut_loop() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t cut_mode = Fpga_generic::state.cut_mode;
    // The huge start value keeps the first iteration from counting as settled, so at least two are
    // run.
    m.netlength = 1e21;
    int32_t conv_cnt = 0;
    double conv_limit = 0.001;
    for (int32_t i = 1; conv_cnt < 1; ++i) {
        if (options._verbose) {
            Console::writeln();
            Console::writeln("place/cut   LOOPCNT: " + std::to_string(i));
        }
        place_copy_placed2pre();
        place_pre_new(1, -1);
        // Kept apart from m.netlength, which must still hold the previous legal length when it is
        // read as the reference below.
        double netl = 0;
        m.Calc_netlength(netl, true, true);
        if (options._verbose) Console::writeln("Netlength after pre_place: " + two_decimals(netl));
        place_cut(9, 0, cut_mode);
        const double prev_netlength = m.netlength;
        m.Calc_netlength(m.netlength, true, false);
        double rel_diff = 0;
        bool settled = false;
        if (m.netlength != 0) {
            // The change counts in either direction. From 1000 to 999.5 gives 0.0005 and settles
            // at once; from 1000 to 1010 gives about 0.0099 and passes only when the limit has
            // reached 0.025.
            rel_diff = std::fabs((prev_netlength - m.netlength) / m.netlength);
            settled = rel_diff < conv_limit;
        } else if (prev_netlength == 0) {
            settled = true;
        } else {
            rel_diff = std::numeric_limits<double>::infinity();
        }
        if (options._verbose)
            Console::writeln("Netlength after legalisation: " + two_decimals(m.netlength) + "   diff(%): " +
                             (std::isinf(rel_diff) ? std::string("inf") : Strings_::frealstr(100 * rel_diff, 0, 5)) +
                             Strings_::frstr(conv_cnt, 4));
        if (settled) ++conv_cnt;
        // Raised after the test, so iterations 1 to 20 use 0.001, 21 to 40 use 0.005 and 41 to 60
        // use 0.025.
        if (i % 20 == 0) conv_limit *= 5;
        m.show_place(m.place_bound_box);
    }
}

// Solver and legaliser around the fixed chains until the signed relative
// change of the legal length is below the limit; a worse iteration keeps the
// older reference. A length of 0 after 0 counts as settled.
void TFPGA_place::adder_cut_loop() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t cut_mode = Fpga_generic::state.cut_mode;
    m.netlength = 1e21;
    double rel_diff = -1, prev_netlength = 1e21, conv_limit = 0.01;
    int32_t conv_cnt = 0;
    for (int32_t i = 1;; ++i) {
        if (options._verbose) {
            Console::writeln();
            Console::writeln("place/cut   LOOPCNT: " + std::to_string(i));
        }
        place_copy_placed2pre();
        place_pre_new(2, 1);
        place_cut(9, 0, cut_mode);
        // Runs before Calc_netlength overwrites m.netlength, so it takes the previous iteration's
        // length. With reference 1000, a result of 1100 gives -0.09 and the reference stays; a
        // following 995 gives 0.005 and ends the loop.
        if (rel_diff >= 0) {
            prev_netlength = m.netlength;
            conv_cnt = 0;
        }
        m.Calc_netlength(m.netlength, true, false);
        // The first length has nothing to be compared with. The value 1 is above the limit, so the
        // loop goes on, and not negative, so iteration 2 adopts this length as its reference.
        if (i == 1) rel_diff = 1;
        else if (m.netlength != 0) rel_diff = (prev_netlength - m.netlength) / m.netlength;
        else rel_diff = prev_netlength == 0 ? 0 : 1;
        if (options._verbose)
            Console::writeln("Netlength after legalisation: " + two_decimals(m.netlength) +
                             "   diff(%): " + Strings_::frealstr(100 * rel_diff, 0, 5));
        // conv_cnt counts iterations since the reference last moved; the eleventh one after that
        // loosens the limit, first from 0.01 to 0.05.
        if (conv_cnt > 10) {
            conv_limit *= 5;
            conv_cnt = 0;
        }
        ++conv_cnt;
        m.show_place(m.place_bound_box);
        // the guard only matters for a length that keeps swinging
        if (std::fabs(rel_diff) < conv_limit || i >= 1000) break;
    }
}

void TFPGA_place::insert_d2d(std::vector<int32_t>& pre_nets, int32_t& net_no) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const Lib_fpga::Tvireon_pins& dev = device_row();
    // The sites are counted first so that both arrays have their final size before filling.
    // box_size has to count the same inclusive corners that the loops below walk.
    int32_t size = 0;
    for (int32_t k = 1; k <= dev.d2d_forbidden_cnt; ++k)
        size += Fpga_generic::box_size(dev.d2d_forbidden_arr[static_cast<size_t>(k)]);
    state.d2d_forbidden_size = size;
    const size_t want = static_cast<size_t>(Newnet::state.endnetindex) + static_cast<size_t>(size) + 1;
    if (pre_nets.size() < want) pre_nets.resize(want);
    // Covers a caller whose net_no already lies beyond the netlist's end index.
    if (pre_nets.size() <= static_cast<size_t>(net_no) + static_cast<size_t>(size))
        pre_nets.resize(static_cast<size_t>(net_no) + static_cast<size_t>(size) + 1);
    state.d2d_KPE_array.assign(static_cast<size_t>(size) + 1, Td2d_KPE_Elem{});
    // Incremented before use, so the first site gets d2d_base + 1 and lands in entry 1. For a box
    // from (10,5) to (11,6), site (10,5) is entry 1 and (11,6) is entry 4.
    int32_t idx = d2d_base;
    for (int32_t k = 1; k <= dev.d2d_forbidden_cnt; ++k) {
        const Lib_fpga::T_box& b = dev.d2d_forbidden_arr[static_cast<size_t>(k)];
        for (int32_t x = b.low.x; x <= b.high.x; ++x) {
            for (int32_t y = b.low.y; y <= b.high.y; ++y) {
                ++idx;
                pre_nets[static_cast<size_t>(net_no)] = idx;
                Td2d_KPE_Elem& d = state.d2d_KPE_array[static_cast<size_t>(idx - d2d_base)];
                d.area = 1;
                d.pre_pos = {static_cast<double>(x), static_cast<double>(y)};
                d.place_attrib |= 0x3;
                // Both layers of the site receive the pseudo index, so neither one looks empty.
                m.KPEpos(x, y) = {idx, idx};
                ++net_no;
            }
        }
    }
}

}  // namespace Fpga_place
