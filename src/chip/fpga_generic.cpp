/*
 * Sets up the chip model over a loaded netlist and settles the chip dimensions. The constructor
 * sizes the element records from the netlist's last line, gives the hard-block lists their empty
 * form and then calls Get_size, which takes the dimensions from the constraints record, the device
 * table or an estimate by calc_die_size. Grid setup and wire-length totals work on those results
 * afterwards. Element access in the wire-length sum goes through rec, which stops the run on a bad
 * index.
 */
#include "chip/fpga_generic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "chip/fpga_generic_lib.h"
#include "common/console.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

[[noreturn]] void fatal(const std::string& text, bool empty_line = false) {
    if (empty_line) Console::writeln();
    Console::writeln("FATAL ERROR: " + text);
    Caeconst::halt_procedure(1);
}

// The negated comparison also rejects NaN, which fails every ordering test; converting such a
// value or one beyond int32_t would be undefined.
int32_t trunc_to_int(double v) {
    if (!(std::fabs(v) < 2147483647.0)) throw Exceptions::RangeError("chip size estimate out of range");
    return static_cast<int32_t>(v);
}

}  // namespace

TFPGA_generic* PTFPGA_generic::operator->() const {
    TFPGA_generic* p = get();
    if (!p) Caeconst::halt_internal("FATAL internal ERROR: chip model not found");
    return p;
}

std::string device_error(int32_t device) {
    const std::string name = "Device Type RUZI1Z" + std::to_string(device);
    // The range test comes first, so the table lookups after it see only numbers from 0 to
    // max_device.
    if (device < 0 || device > Lib_fpga::max_device || !Lib_fpga::in_RUZI1Z_devices(device))
        return name + " not supported!";
    if (!Lib_fpga::has_chip_size(device)) return name + " has no chip size!";
    return {};
}

void check_device(int32_t device) {
    const std::string e = device_error(device);
    if (!e.empty()) fatal(e, true);
}

TFPGA_generic::TFPGA_generic(Caeconst::Tnetmain* net, PTFPGA_generic nl_) : nl(nl_), Net(net) {
    Lib_fpga::state.nl_global = nl_;
    const auto& st = Newnet::state;

    // Leaves room for lines added after loading: 1000 lines give 3001 records, indices 0 to 3000.
    // The 64-bit type keeps the doubling from overflowing.
    const int64_t records = 2 * static_cast<int64_t>(st.endnetindex) + 1001;
    KPE_array.assign(static_cast<size_t>(records));
    if (options._crossref)
        for (int32_t i = 0; i < static_cast<int32_t>(records); ++i) Init_CRF_net(i, 0);

    // Copied once, so the command line's box must be in state before the model is created.
    param_box = state.place_box;
    Fpga_utils::init_arr(fix_list);
    cluster_arr.resize(1);
    adder_chains.assign(1, std::vector<int32_t>(2, 0));
    Fpga_utils::init_arr(comb_chains);
    Fpga_utils::init_arr(rams);
    mults.resize(1);
    bufgs.resize(1);
    plls.resize(1);
    state.newstartindex = st.endnetindex + 1;
    // Holds the design's element count only until Get_size has used it for the estimate; Get_size
    // then replaces it with the device's capacity.
    KPEsize = Newnet::component_end() - 1;
    Get_size(xsize, ysize);
    edge_arr.resize(1);
    RAM_KPE_arr_inputs.resize(RAM_cons_count);
    RAM_KPE_arr_outputs.resize(RAM_cons_count);
    FIFO_KPE_arr_inputs.resize(RAM_cons_count);
    FIFO_KPE_arr_outputs.resize(RAM_cons_count);
    SERDES_KPE_arr_inputs.resize(RAM_cons_count);
    SERDES_KPE_arr_outputs.resize(RAM_cons_count);
}

void TFPGA_generic::Get_size(int32_t& x, int32_t& y) {
    const int32_t device = options._device_A;
    // Must precede the RUZI1Z lookups below, which index the table by device unchecked.
    check_device(device);
    const bool chains = !adder_chains.empty() && adder_chains[0].size() >= 2 && adder_chains[0][0] > 0;
    const int32_t a = chains ? adder_chains[0][1] : 0;
    const auto& k = kvf_record;
    if (k.kvf_file_exists && k.kvf_file_ok && k.kvf_xsize > 0 && k.kvf_ysize > 0) {
        x = k.kvf_xsize;
        y = k.kvf_ysize;
        if (k.kvf_xsize % 2 != 0) fatal("X Size " + std::to_string(k.kvf_xsize) + " is not a multiple of 2");
        if (k.kvf_ysize % 2 != 0) fatal("Y Size " + std::to_string(k.kvf_ysize) + " is not a multiple of 2");
        if (chains && static_cast<int64_t>(y) < static_cast<int64_t>(a) + 6)
            fatal("Y-size too small, because of carry chains must be at least " +
                      std::to_string(static_cast<int64_t>(a) + 6),
                  true);
    } else {
        // The estimate starts from whatever KPEsize holds on entry, so a repeated call needs the
        // element count put back first. Fewer than 100 elements count as 100.
        if (KPEsize < 100) KPEsize = 100;
        calc_die_size(KPEsize, x, y);
        if (options._use_ZEDE_size) {
            x = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].xsize;
            y = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].ysize;
        }
    }
    KPEsize = Lib_fpga::RUZI1Z[static_cast<size_t>(device)].KPE_size;
}

// Adds a sixteenth and a quadratic reserve to n, then picks even, nearly square sides. For n =
// 1000, m = 1000 + 62 + 1 = 1063, giving x = 34, y = 32 and, recomputed, x = 34: 1088 sites.
int32_t TFPGA_generic::calc_die_size(int32_t n, int32_t& x, int32_t& y) const {
    const uint64_t u = static_cast<uint32_t>(n);
    const double m = static_cast<double>(u + u / 16 + (u / 512) * (u / 512));
    x = 2 * trunc_to_int(std::sqrt(m) / 2 + 1);
    y = 2 * trunc_to_int(m / (2.0 * x) + 1);
    const bool chains = !adder_chains.empty() && adder_chains[0].size() >= 2 && adder_chains[0][0] > 0;
    if (chains) {
        const int64_t a = adder_chains[0][1];
        // A chain length of 41 needs 45 rows, rounded up to 46 to stay even.
        if (y < a + 4) {
            y = trunc_to_int(static_cast<double>(a + 4));
            if (y % 2 != 0) y += 1;
        }
    }
    // Recomputed from the final y, so a die made taller for a chain becomes narrower instead of
    // keeping surplus columns.
    x = 2 * trunc_to_int(m / (2.0 * y) + 1);
    return x;
}

// Needs xsize and ysize already set; the upper bounds reach past the die edge.
void TFPGA_generic::Init_pos_arr(T2arr_2lint& grid) const { grid.init(0, xsize + 9, 0, ysize + 9); }

// Sums driver-to-input distances over inputs 1 to 8 only; higher inputs and elements with a
// nonzero special_comp add nothing. An offset of (3, 4) counts 7 with manhattan, otherwise 5.
void TFPGA_generic::Calc_netlength(double& total, bool manhattan, bool use_pre_pos) const {
    total = 0;
    const int32_t end = Newnet::component_end();
    auto pos_of = [&](int32_t k) {
        const auto& r = rec(k);
        return use_pre_pos ? r.pre_pos : Tpos_db{static_cast<double>(r.place_pos.x), static_cast<double>(r.place_pos.y)};
    };
    for (int32_t k = 1; k < end; ++k) {
        const Caeconst::Tnetline* S = Net->netline(k);
        if (S == nullptr || rec(k).special_comp != 0) continue;
        const Tpos_db p = pos_of(k);
        const int32_t n = std::min((*S)[0], 8);
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t ref = (*S)[static_cast<size_t>(i)];
            if (Newnet::is_open_or_const(ref)) continue;
            const int32_t d = Fpga_utils::line(ref);
            if (d >= end) continue;  // a port signal
            const Tpos_db q = pos_of(d);
            const double dx = p.x - q.x, dy = p.y - q.y;
            total += manhattan ? std::fabs(dx) + std::fabs(dy) : std::sqrt(dx * dx + dy * dy);
        }
    }
}

int32_t TFPGA_generic::Search_comp(const std::string& name, int32_t column, Libconst::TNameTabEntry& entry) const {
    return Fpga_generic::Search_comp(name, column, entry);
}

int32_t TFPGA_generic::Search_pin(const Libconst::TNameTabEntry& entry, const std::string& name) const {
    return Fpga_generic::Search_pin(entry, name);
}

Lib_fpga::TKPE_Elem& TFPGA_generic::rec(int32_t e) {
    if (e < 0 || static_cast<size_t>(e) >= KPE_array.size())
        Caeconst::halt_internal("FATAL internal ERROR: element record " + std::to_string(e) + " not found");
    return KPE_array[static_cast<size_t>(e)];
}

const Lib_fpga::TKPE_Elem& TFPGA_generic::rec(int32_t e) const {
    // The cast only reuses the bounds check; the other overload modifies nothing, and the result
    // is const again.
    return const_cast<TFPGA_generic*>(this)->rec(e);
}

}  // namespace Fpga_generic
