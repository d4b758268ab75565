// IO registers in the IO cells: DDR primitives and flip-flops next to the
// pads move into an IO_SEL element between the pad buffer and the fabric,
// clocked from a global clock or through a clock-forwarding KPE; the ODDRs of
// one IO bank share the bank's DDR-select KPE.
#include <algorithm>
#include <cstdint>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ddr.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/caeconst.h"
#include "netlist/fanout_index.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"
#include "reduce/reduce_unused.h"

namespace Fpga_place {

namespace {

using Caeconst::Tnetline;
using Fpga_generic::options;
using Fpga_generic::TFPGA_generic;
using Fpga_utils::line;

// Handed to locate for each KPE placed beside a pad. Its low two bits mark the element as fixed
// for improve_place.
constexpr int32_t io_site = 0x8003;
constexpr uint32_t inv_bit = 0x80000000u;
constexpr int32_t forward_kpe_word = static_cast<int32_t>(0xC0000002u);  // half 1: AND

inline int32_t pin_of(int32_t ref) { return Fpga_utils::Pin(ref & 0x1FF); }
inline bool is_signal(int32_t ref) { return !Newnet::is_open_or_const(ref); }
inline bool inverted(int32_t ref) { return (static_cast<uint32_t>(ref) & inv_bit) != 0; }
// Drops the inversion bit, so two references to the same output compare equal whatever their
// polarity.
inline int32_t plain(int32_t ref) { return static_cast<int32_t>(static_cast<uint32_t>(ref) & ~inv_bit); }

int32_t pin_count(const Tpin_array& pins) {
    return pins.empty() ? 0 : std::min<int32_t>(pins[0].pin_die_no, static_cast<int32_t>(pins.size()) - 1);
}

// One pass over the pin records of a netlist. For each pin, run decides what can move into the IO
// cell, build_io_sel splices an IO_SEL line between buffer and fabric, and the two Implement
// methods transfer the DDR cells or flip-flops into it. N_ and oddr_link_ belong to the pin in
// hand, while the looked-up cell data is kept for all pins. The class holds references, so netlist
// and pins must outlive it.
class IoSelPass {
public:
    IoSelPass(TFPGA_generic& m, Tpin_array& pins) : m_(m), pins_(pins) {}
    void run();

private:
    TFPGA_generic& m_;
    Tpin_array& pins_;
    Libconst::TNameTabEntry cell_;
    // row_ is 0 until the first IO_SEL is built. build_io_sel then looks the cell up once and
    // keeps the result.
    int32_t cell_inputs_ = 0, cell_outputs_ = 0, row_ = 0;
    int32_t N_ = 0;  // the IO_SEL line of the current pin

    Tnetline& nl(int32_t L) { return Newnet::netline_of(*m_.Net, L); }
    // True for a component line that still exists. Signal lines and removed lines fail, so callers
    // test this before reading a type or an input.
    bool alive(int32_t L) const { return L > 0 && L < Newnet::component_end() && m_.Net->netline(L) != nullptr; }
    int32_t input(int32_t L, int32_t k) {
        const Tnetline& S = nl(L);
        return k >= 1 && k <= S[0] ? S[static_cast<size_t>(k)] : 0;
    }
    // Changes the load's side alone. The driver's load list has to be brought in line separately,
    // through the Reduce calls or Insert_output, or the two ends of the net disagree.
    void set_input(int32_t L, int32_t k, int32_t ref) { nl(L).at(static_cast<size_t>(k)) = ref; }
    int32_t type_of(int32_t L) { return m_.KPE_type_val(L); }
    void set_type(int32_t L, int32_t w) {
        Tnetline& S = nl(L);
        // The type word is stored with each output, right after the output's position, so all
        // copies have to change together.
        for (int32_t o = 1; o <= Newnet::Cnt_out(&S); ++o) S.at(static_cast<size_t>(Newnet::Search_output(S, o)) + 1) = w;
    }
    // The first load of output o of L; 0 when it has none.
    int32_t first_load(int32_t L, int32_t o) {
        const Tnetline& S = nl(L);
        if (Newnet::Cnt_out(&S) < o) return 0;
        const int32_t r = S.at(static_cast<size_t>(Newnet::Search_output(S, o)) + 2);
        // The loads start two places after the output's position. An end mark there means the list
        // is empty.
        return r == -2 || r == -4 ? 0 : r;
    }
    bool generic_named(int32_t L, const std::string& name) {
        if (!alive(L)) return false;
        const int32_t w = type_of(L);
        if (Lib_fpga::type_form(w) != Lib_fpga::TypeForm::generic) return false;
        const int32_t row = Lib_fpga::generic_row(w);
        // The row is checked before it indexes the name table. The name to compare with has to be
        // given in lower case.
        if (row < 1 || row > Lib_generic::l_generic.Name_cnt) return false;
        return Strings_::lower(Lib_generic::l_generic.NameTab[static_cast<size_t>(row)][0].Name) == name;
    }
    // New lines may move the signal lines up: the pin records follow them.
    template <class F>
    int32_t inserting(F&& f) {
        // f must do the insertion and return the new line. The first signal index is read before
        // and after it, and the difference is the distance by which signal references in the pin
        // records move.
        const int32_t old_first = Newnet::state.firstsignetindex;
        const int32_t e = f();
        const int32_t delta = Newnet::state.firstsignetindex - old_first;
        if (old_first > 0 && delta != 0) {
            auto shift = [&](int32_t& ref) {
                if (Newnet::is_open_or_const(ref) || line(ref) < old_first) return;
                ref = static_cast<int32_t>(static_cast<uint32_t>(ref) + (static_cast<uint32_t>(delta) << 9));
            };
            for (Tpin& r : pins_)
                for (int32_t* ref : {&r.netref_in, &r.netref_out, &r.netref_buf, &r.netref_outsig, &r.netref_en,
                                     &r.netref_clk})
                    shift(*ref);
        }
        return e;
    }
    void dump(const std::string& suffix) {
        if (!options._debug) return;
        const auto& g = Fpga_generic::state;
        Netprint::only_PrintNet(*m_.Net, g.output_file_path + g.output_file_name + suffix);
    }
    // Prints the message and halts with code 2. As it does not return, code after a call may rely
    // on the tested condition.
    [[noreturn]] static void stop(const std::string& text) {
        Console::writeln(text);
        Caeconst::halt_procedure(2);
    }
    static std::string pin_name(const Tpin& p) { return p.package_io_name.empty() ? p.gpio_name : p.package_io_name; }
    void unfix(int32_t L) {
        auto& list = m_.fix_list;
        if (list.empty()) return;
        const int32_t n = std::min<int32_t>(list[0], static_cast<int32_t>(list.size()) - 1);
        for (int32_t i = 1; i <= n; ++i)
            if (list[static_cast<size_t>(i)] == L) {
                list.erase(list.begin() + i);
                // Element 0 is the count and must shrink with the list, otherwise loops over it
                // would read one entry too many.
                list[0] = n - 1;
                return;
            }
    }
    void remove_line(int32_t L) {
        Tnetline& S = nl(L);
        // The inputs are disconnected first, so no driver keeps a load entry for a line that is
        // gone. After that the fix list and the site table are cleared of L, and the line itself
        // goes last because the steps before it still read its data.
        for (int32_t k = S[0]; k >= 1; --k) Reduce::Delete_input_ref(*m_.Net, S, k);
        unfix(L);
        const Tpos at = m_.KPE_array.at(static_cast<size_t>(L)).place_pos;
        // A line without a site has no entry in the table, and its position must not be used as an
        // index.
        if (at.x > 0 && at.y > 0 && at.x <= m_.xsize && at.y <= m_.ysize)
            for (int32_t& e : m_.KPEpos(at.x, at.y))
                if (e == L) e = 0;
        Newnet::Del_net_line(*m_.Net, L);
    }

    void calc_FI_comb_1_2(int32_t L, int32_t& fi1, int32_t& fi2, int32_t& in1, int32_t& in2);
    bool qualifies(int32_t D, int32_t h, int32_t& in_pin);
    void insert_clk_KPE(int32_t S, int32_t& k);
    void connect_clock(Tpin& p, int32_t k, bool out_side, bool move, int32_t from_line);
    void build_io_sel(int32_t i);
    void Implement_IO_sel_DDR(int32_t i);
    void Implement_IO_sel_FF(int32_t i);
    void absorb(Tpin& p, const Lib_fpga::Tnetout& f);
    int32_t oddr_link_ = 0;  // direct KPE between an ODDR and its buffer
};

// Counts the signal inputs of each half of a KPE that has a register but no logic in front of it.
// fi1 and fi2 are the counts, in1 and in2 the last signal input found, so with a count of 1 that
// input is the register's data. A half with logic bits set reports 0, which makes qualifies refuse
// it.
void IoSelPass::calc_FI_comb_1_2(int32_t L, int32_t& fi1, int32_t& fi2, int32_t& in1, int32_t& in2) {
    fi1 = fi2 = in1 = in2 = 0;
    const auto t = static_cast<uint32_t>(type_of(L));
    auto count = [&](int32_t from, int32_t to, int32_t& fi, int32_t& last) {
        for (int32_t k = from; k <= to; ++k)
            if (is_signal(input(L, k))) {
                ++fi;
                last = k;
            }
    };
    const bool seq2 = (t & 0x0FC00000u) != 0;
    if ((t & 0x3Fu) == 0 && (t & 0xFC0u) != 0) {
        // Without a register in half 2, or with the eight-input flag, half 1 owns inputs 1 to 8.
        // Otherwise inputs 1 to 4 belong to half 2 and just 5 to 8 are counted.
        if ((t & Lib_fpga::type_in8) != 0 || !seq2)
            count(1, 8, fi1, in1);
        else
            count(5, 8, fi1, in1);
    }
    if ((t & 0x3F0000u) == 0 && seq2) count(1, 4, fi2, in2);
}

// Half h of KPE D holds a D or DRS flip-flop fed by one signal and always
// enabled; in_pin names that input. A set/reset signal keeps it in the fabric.
bool IoSelPass::qualifies(int32_t D, int32_t h, int32_t& in_pin) {
    in_pin = 0;
    if (!alive(D) || !Lib_fpga::is_kpe_word(type_of(D))) return false;
    int32_t fi1 = 0, fi2 = 0, in1 = 0, in2 = 0;
    calc_FI_comb_1_2(D, fi1, fi2, in1, in2);
    const uint32_t s = Fpga_generic::seq_kind(static_cast<uint32_t>(type_of(D)), h);
    const int32_t fi = h == 1 ? fi1 : fi2;
    // Besides a single data signal, this wants register kind 1 or 4 and an enable tied to constant
    // 1.
    if (fi != 1 || (s != 1 && s != 4) || input(D, 10) != Newnet::const1) return false;
    const int32_t sr = input(D, 11);
    if (is_signal(sr)) {
        Console::writeln("WARNING: FF net " + std::to_string(D) +
                         " has a Set/Reset connection on input pin 11 and stays in the fabric");
        return false;
    }
    if (sr == Newnet::const0) return false;  // held in reset
    // the IO cell's register starts at 0
    if (m_.KPE_array.at(static_cast<size_t>(D)).FF_init == 17) return false;
    // Set at the end, so in_pin is 0 after each refusal.
    in_pin = h == 1 ? in1 : in2;
    return true;
}

// Puts a forwarding KPE between the driver of k and input 5 of line S. The driver must already
// list S input 5 as a load, because that entry is searched for and redirected. On return k names
// output 9 of the new KPE; a constant or open k is left as it is.
void IoSelPass::insert_clk_KPE(int32_t S, int32_t& k) {
    if (!is_signal(k)) return;
    const int32_t d = line(k);
    const int32_t q = pin_of(k);
    int32_t slot = 0;
    const int32_t K = inserting([&] {
        return m_.Insert_netline(forward_kpe_word, Newnet::component_end() - 1, 0, 1, 19, slot, 9);
    });
    Lib_fpga::TKPE_Elem& r = m_.KPE_array.at(static_cast<size_t>(K));
    r.special_comp = 0;
    m_.KPE_out1_cnt += 1;
    m_.KPE_cnt += 1;
    // the driver's entry for the IO_SEL input now names the KPE's input 5
    Tnetline& Dn = nl(d);
    // The driver's load list is about to be edited in place, so its indexed fan-out must be
    // dropped.
    Fanout_index::forget(d);
    size_t at = 0;
    for (size_t x = static_cast<size_t>(Newnet::Search_output(Dn, q)) + 2; x < Dn.size() && Dn[x] != -2 && Dn[x] != -4; ++x)
        if (line(Dn[x]) == S && pin_of(Dn[x]) == 5) {
            at = x;
            break;
        }
    Tnetline& Kn = nl(K);
    Kn[static_cast<size_t>(slot)] = S * 512 + 5;
    // the clock passes uninverted: the IO cell applies the inversion
    Kn[5] = plain(k);
    for (size_t j = 1; j <= 4; ++j) Kn[j] = 0;
    // Half 1 is an AND, so ones on inputs 6 to 8 let input 5 through. Half 2 is unused and its
    // inputs are 0.
    Kn[6] = Kn[7] = Kn[8] = Newnet::const1;
    if (at != 0) Dn[at] = K * 512 + 5;
    k = K * 512 + 9;
    m_.Calc_FO_FI_net(K);
    auto& tab = r.p_netline_arr;
    if (tab.size() > 1 && !tab[1].empty()) tab[1][0].refline = 1;
    // The routing flag that goes with output 9, as 0x80000 goes with output 10.
    r.route |= 0x40000;
}

// The register clock k reaches the IO_SEL: a global clock on its input 1..4,
// any other through a forwarding KPE on input 5. With move, k is the
// reference on input 1 of from_line and moves over.
void IoSelPass::connect_clock(Tpin& p, int32_t k, bool out_side, bool move, int32_t from_line) {
    const bool global = m_.glbout != 0 && line(k) == m_.glbout && pin_of(k) >= 1 && pin_of(k) <= 4;
    // The global outputs 1 to 4 connect to the input of the same number and are recorded as source
    // 0 to 3; any other clock takes input 5 and source 12. Global output 3, for instance, gives
    // input 3 and source 2.
    const int32_t at = global ? pin_of(k) : 5;
    (out_side ? p.clk_out_source : p.clk_in_source) = global ? pin_of(k) - 1 : 12;
    if (global && input(N_, at) == plain(k)) {
        // the other register's clock: the IO_SEL takes it once
        if (move) {
            // A moved reference must still leave its old cell, or the clock would keep a load
            // there. Without move the old register keeps its clock and there is nothing to undo.
            Reduce::Delete_input_ref(*m_.Net, nl(from_line), 1);
            set_input(from_line, 1, 0);
        }
        return;
    }
    if (move)
        Reduce::Move_Pinref(*m_.Net, nl(from_line), 1, nl(N_), at);
    else
        Reduce::Insert_Pinref(*m_.Net, nl(N_), at, k);
    // the inversion is the IO cell's setting, not the connection's
    set_input(N_, at, plain(input(N_, at)));
    if (global) return;
    int32_t ref = input(N_, at);
    // Relies on the connection made above, since it redirects the load entry for input 5 in the
    // driver's list.
    insert_clk_KPE(N_, ref);
    set_input(N_, at, ref);
    p.pos_clk = out_side ? p.pos_out : p.pos_in;
    int32_t error = 0;
    // A pin whose position was cleared gives the KPE no site here.
    if (p.pos_clk.x > 0 && p.pos_clk.y > 0) m_.locate(line(ref), p.pos_clk, io_site, error);
}

// Splices the IO_SEL into the pin's paths: buffer output 1 feeds its input 9 and its output 1
// takes over the fabric loads, data passes from input 6 to output 3, and the enable from input 8
// to output 4. The Implement methods change this plain wiring afterwards.
void IoSelPass::build_io_sel(int32_t i) {
    Tpin& p = pins_[static_cast<size_t>(i)];
    const int32_t B = line(p.netref_buf);
    if (row_ == 0) {
        m_.Search_comp("kv_io_sel", 0, cell_);
        cell_inputs_ = cell_.Inp;
        // The output names follow the input names, so counting up to the first empty name gives
        // the number of outputs.
        cell_outputs_ = 0;
        while (!cell_.pin(static_cast<size_t>(cell_.Inp + cell_outputs_ + 1)).empty()) ++cell_outputs_;
        row_ = Reduce::Search_Repl_part("kv_io_sel");
    }
    const int32_t word =
        static_cast<int32_t>(static_cast<uint32_t>(Lib_fpga::NameReplTab.at(static_cast<size_t>(row_)).func) | 0x80000000u);
    int32_t slot = 0;
    N_ = inserting([&] {
        return m_.Insert_netline(word, Newnet::state.firstsignetindex - 1, Newnet::const0, 0, cell_inputs_ - 1, slot,
                                 cell_outputs_);
    });
    p.IO_SEL_net = N_;
    Lib_fpga::TKPE_Elem& r = m_.KPE_array.at(static_cast<size_t>(N_));
    r.area = 0;
    r.special_comp = Lib_fpga::sc_io_sel;
    // Leads from the IO_SEL element back to its pin record.
    r.pinarr_idx = i;
    r.place_pos = m_.KPE_array.at(static_cast<size_t>(B)).place_pos;
    m_.Calc_FO_FI_net(N_);
    if (p.pin_type & Lib_fpga::io_input) {
        // The loads must leave the buffer before the IO_SEL is added as its load. In the other
        // order the new entry would be moved to the IO_SEL as well.
        Reduce::Move_Output(*m_.Net, B, 1, N_, 1);
        set_input(N_, 9, B * 512 + 1);
        Newnet::Insert_output(*m_.Net, B, N_ * 512 + 9, 1);
    }
    if (p.pin_type & Lib_fpga::io_output) {
        // The old driver of the buffer input goes to the IO_SEL first; the freed input is then
        // wired to output 3, with the matching load entry added.
        Reduce::Move_Pinref(*m_.Net, nl(B), 1, nl(N_), 6);
        set_input(B, 1, N_ * 512 + 3);
        Newnet::Insert_output(*m_.Net, N_, B * 512 + 1, 3);
    }
    if (p.pin_type & Lib_fpga::io_tristate) {
        Reduce::Move_Pinref(*m_.Net, nl(B), 2, nl(N_), 8);
        set_input(B, 2, N_ * 512 + 4);
        Newnet::Insert_output(*m_.Net, N_, B * 512 + 2, 4);
    }
    dump("_IO_SEL_pre_DDR");
}

// Moves the pin's IDDR and ODDR into the IO_SEL: clocks and DDR select first, then data and
// enable, and at the end the emptied cells are removed. build_io_sel must have set N_ for this
// pin.
void IoSelPass::Implement_IO_sel_DDR(int32_t i) {
    Tpin& p = pins_[static_cast<size_t>(i)];
    const int32_t I = p.IDDR, O = p.ODDR;
    const int32_t ki = I > 0 ? input(I, 1) : 0, ko = O > 0 ? input(O, 1) : 0;
    auto fabric = [&](int32_t k) { return is_signal(k) && (m_.glbout == 0 || line(k) != m_.glbout); };
    // Just one IO_SEL input, number 5, takes a clock from the fabric, so two different ones cannot
    // both be served.
    if (I > 0 && O > 0 && ki != ko && fabric(ki) && fabric(ko))
        stop("FATAL ERROR: IDDR and ODDR on " + pin_name(p) + " are clocked by two different fabric clocks");
    // With a common clock the IDDR's load is dropped and its input set to 0. The clock is then
    // connected once, through the ODDR, and the IDDR part below finds nothing to connect.
    if (I > 0 && O > 0 && ki == ko && is_signal(ki)) {
        Reduce::Delete_output(*m_.Net, line(ki), I * 512 + 1);
        set_input(I, 1, 0);
    }
    Fpga_generic::Tddr_pos_rec* bank = nullptr;
    if (O > 0) {
        auto& banks = Fpga_generic::state.ddr_pos_arr;
        for (int32_t j = 1; j <= banks[0].x && bank == nullptr; ++j) {
            const size_t at = p.gpio_name.find(banks[static_cast<size_t>(j)].bank_name);
            // The bank name must start at index 4 or later in the GPIO name: at = 3 gives 4 > 4,
            // which fails, and at = 4 passes. Element 0 of the table holds the number of banks in
            // x.
            if (at != std::string::npos && at + 1 > 4) bank = &banks[static_cast<size_t>(j)];
        }
        if (bank == nullptr)
            stop("FATAL ERROR: ODDR on " + pin_name(p) + " lies in no IO bank with a DDR select (GPIO " + p.gpio_name +
                 ")");
        if (p.pin_type & Lib_fpga::io_tristate) {
            const int32_t e = input(N_, 8);
            const int32_t q = is_signal(e) ? pin_of(e) : 0;
            // The enable is later rearranged as a direct output of a KPE, moving from output 10 to
            // 9 where needed, which works for these two outputs alone.
            if (q != 9 && q != 10)
                stop("FATAL ERROR: Output enable of the ODDR on " + pin_name(p) +
                     " comes from no direct output (RAM_O1/RAM_O2) of a KPE");
        }
        p.FF_out_path = 3;
        Reduce::Move_Pinref(*m_.Net, nl(O), 4, nl(N_), 11);
        // Polarity is taken from ko, which was read at the start, because connect_clock strips the
        // inversion from the connection. Here 2 means inverted and 1 not inverted.
        p.clk_out_inv = inverted(ko) ? 2 : 1;
        if (is_signal(ko)) connect_clock(p, ko, true, true, O);
        const int32_t src = input(N_, 11);
        if (!is_signal(src)) {
            // a constant select needs no connection KPE
        } else if (bank->KPE_drv[0] != 0) {
            // The bank has a single select KPE, so a later ODDR must use the same source as the
            // first one.
            if (bank->source_drv != Lib_fpga::Tnet{line(src), pin_of(src)})
                stop("FATAL ERROR: ODDR on " + pin_name(p) + " has DDR pin input conflict with other ODDR");
            // The pin's own connection to the source is given up for the output of the KPE the
            // bank already has.
            Reduce::Delete_input_ref(*m_.Net, nl(N_), 11);
            Reduce::Insert_Pinref(*m_.Net, nl(N_), 11, bank->KPE_drv[0] * 512 + bank->KPE_drv[1]);
        } else {
            // Noted before the insertion, because input 11 names the new KPE afterwards and no
            // longer the source. The KPE's output is read back from that input and kept for the
            // next ODDR of the bank.
            bank->source_drv = {line(src), pin_of(src)};
            inserting([&] { return m_.Insert_KPE_RAMI(N_, N_, 11, bank->_12, {bank->x, bank->y}); });
            const int32_t k = input(N_, 11);
            bank->KPE_drv = {line(k), pin_of(k)};
        }
    }
    if (I > 0) {
        p.FF_in_path = 3;
        const int32_t k = input(I, 1);
        if (k != 0) {
            // The codes are the other way round from the output side: 1 means inverted, 2 not
            // inverted.
            p.clk_in_inv = inverted(k) ? 1 : 2;
            if (is_signal(k)) connect_clock(p, k, false, true, I);
        }
    }
    if (O > 0) {
        if (p.pin_type & Lib_fpga::io_tristate) {
            p.en_OUT_from = 3;
            // The enable gives up input 8, which the ODDR's second data signal needs below.
            Reduce::Move_Pinref(*m_.Net, nl(N_), 8, nl(N_), 7);
            const int32_t E = line(input(N_, 7));
            if (pin_of(input(N_, 7)) == 10) {
                const auto t = static_cast<uint32_t>(type_of(E));
                // Moves the twelve type bits of half 2 down to half 1 and clears the upper ones:
                // 0xC0020000 becomes 0xC0000002. Inputs, output and routing flag follow in the
                // next steps. This frees half 2 of the enable's site, where the driver of the
                // second data signal is to be located.
                set_type(E, static_cast<int32_t>((t & 0xF000F000u) | ((t >> 16) & 0xFFFu)));
                m_.Swap_KPE_inputs(E);
                Reduce::Move_Output(*m_.Net, E, 10, E, 9);
                Lib_fpga::TKPE_Elem& re = m_.KPE_array.at(static_cast<size_t>(E));
                re.route = (re.route & ~uint64_t{0x80000}) | 0x40000;
                // the element now takes the first half of its site
                const Tpos at = re.place_pos;
                if (at.x > 0 && at.y > 0) {
                    auto& site = m_.KPEpos(at.x, at.y);
                    // The old slot is emptied before locate enters the element again, or it would
                    // appear in both halves.
                    if (site[1] == E) site[1] = 0;
                    int32_t error = 0;
                    m_.locate(E, at, io_site, error);
                }
            }
        }
        // the direct KPE between the ODDR and the buffer goes with the ODDR
        if (oddr_link_ != 0) {
            // Has to happen before the ODDR's data moves to input 6, since this KPE still drives
            // that input.
            Reduce::Delete_input_ref(*m_.Net, nl(N_), 6);
            set_input(N_, 6, 0);
            remove_line(oddr_link_);
            oddr_link_ = 0;
        }
        // The two data inputs of the ODDR go to IO_SEL inputs 6 and 8, and their drivers are
        // placed at the output and enable sites of the pad.
        Reduce::Move_Pinref(*m_.Net, nl(O), 2, nl(N_), 6);
        Reduce::Move_Pinref(*m_.Net, nl(O), 3, nl(N_), 8);
        int32_t error = 0;
        if (is_signal(input(N_, 6))) m_.locate(line(input(N_, 6)), p.pos_out, io_site, error);
        if (is_signal(input(N_, 8))) m_.locate(line(input(N_, 8)), p.pos_en, io_site, error);
        // Last, because remove_line disconnects whatever inputs the ODDR still has.
        remove_line(O);
    }
    if (I > 0) {
        // The loads of both IDDR outputs pass to the IO_SEL outputs of the same number before the
        // cell is removed.
        Reduce::Move_Output(*m_.Net, I, 1, N_, 1);
        Reduce::Move_Output(*m_.Net, I, 2, N_, 2);
        remove_line(I);
    }
}

// Takes the register out of its KPE once the IO_SEL has its function. f holds the line, the data
// input and the half. The other half of the KPE may stay in use, so the line is removed only when
// neither half has type bits left.
void IoSelPass::absorb(Tpin& p, const Lib_fpga::Tnetout& f) {
    (void)p;
    const int32_t D = f[0], q = f[1], h = f[2];
    const auto t = static_cast<uint32_t>(type_of(D));
    // Clears the twelve type bits of half h: the low ones for half 1, bits 16 to 27 for half 2.
    set_type(D, static_cast<int32_t>(h == 1 ? (t & ~0xFFFu) : (t & ~0x0FFF0000u)));
    Reduce::DeChain_out_KPE(*m_.Net, q, h, D, false);
    // Cleared after DeChain_out_KPE, which is given q and works on that connection.
    set_input(D, q, 0);
    // Half 1 owns inputs 5 to 8 and half 2 inputs 1 to 4, so the other half's inputs are not
    // touched.
    for (int32_t k = h == 1 ? 5 : 1, e = k + 3; k <= e; ++k) {
        Reduce::Delete_input_ref(*m_.Net, nl(D), k);
        set_input(D, k, 0);
    }
    const auto w = static_cast<uint32_t>(type_of(D));
    if ((w & 0x0FFF0FFFu) == 0)
        remove_line(D);
    else
        m_.Calc_FO_FI_net(D);
}

// Moves the accepted output and input flip-flops of the pin into the IO_SEL. Both clocks are
// connected before absorb runs, because absorb can remove the KPE that the clock reference is read
// from.
void IoSelPass::Implement_IO_sel_FF(int32_t i) {
    Tpin& p = pins_[static_cast<size_t>(i)];
    const Lib_fpga::Tnetout O = p.net_FF_OBF1, I = p.net_FF_IBF1;
    if (O[0] > 0 && I[0] > 0 && input(O[0], 9) == input(I[0], 9) && is_signal(input(I[0], 9)) && O[0] != I[0]) {
        // Two KPEs with the same clock: the input register gives up its connection, so the clock
        // is attached once, through the output register.
        Reduce::Delete_output(*m_.Net, line(input(I[0], 9)), I[0] * 512 + 9);
        set_input(I[0], 9, 0);
    }
    if (O[0] > 0) {
        p.FF_out_path = 3;
        const int32_t k = input(O[0], 9);
        if (k != 0) {
            if (inverted(k)) p.clk_out_inv = 3;
            // Called without move, since the other half of the KPE may still need its clock. The
            // IO_SEL gets a connection of its own.
            if (is_signal(k)) connect_clock(p, k, true, false, 0);
        }
    }
    if (I[0] > 0) {
        p.FF_in_path = 3;
        const int32_t k = input(I[0], 9);
        // one KPE with both registers keeps one clock for the pair
        const bool shared = O[0] == I[0];
        if (k != 0 && !shared) {
            if (inverted(k)) p.clk_in_inv = 3;
            if (is_signal(k)) connect_clock(p, k, false, false, 0);
        }
    }
    // If both registers share one KPE, the first call leaves the type bits of the other half, so
    // the line still exists for the second call.
    if (O[0] > 0) absorb(p, O);
    if (I[0] > 0) absorb(p, I);
}

// For each pin it looks for DDR cells first and considers flip-flops just when there are none. A
// pin with something to put in gets an IO_SEL, and the fan-in and fan-out counts are renewed at
// the end.
void IoSelPass::run() {
    dump("_IO_SEL");
    // the bank table with no DDR-select KPE yet
    Fpga_generic::state.ddr_pos_arr = Fpga_generic::initial_ddr_pos_arr();
    for (int32_t i = 1; i <= pin_count(pins_); ++i) {
        Tpin& p = pins_[static_cast<size_t>(i)];
        const int32_t B = line(p.netref_buf);
        // only a pin on a pad of the die has an IO cell
        if (!alive(B) || (p.pos_pin.x == 0 && p.pos_pin.y == 0)) continue;
        oddr_link_ = 0;
        if (p.pin_type & Lib_fpga::io_input) {
            const int32_t s = first_load(B, 1);
            // Input 1 of an IDDR is its clock, so a buffer that drives that input is not taken as
            // its data source.
            if (s != 0 && pin_of(s) != 1 && generic_named(line(s), "iddr")) p.IDDR = line(s);
        }
        if (p.pin_type & Lib_fpga::io_output) {
            const int32_t r = input(B, 1);
            const int32_t d = is_signal(r) ? line(r) : 0;
            if (generic_named(d, "oddr")) {
                p.ODDR = d;
            } else if (alive(d) && (pin_of(r) == 9 || pin_of(r) == 10) && Lib_fpga::is_kpe_word(type_of(d))) {
                // the hookup put a direct KPE between the ODDR and the buffer
                const int32_t a = input(d, 1);
                // The KPE may go with the ODDR only if the buffer is its sole load; with others it
                // has to stay.
                if (is_signal(a) && generic_named(line(a), "oddr") && m_.FO(d, pin_of(r)) == 1) {
                    p.ODDR = line(a);
                    oddr_link_ = d;
                }
            }
        }
        if (p.IDDR == 0 && p.ODDR == 0) {
            if (p.FF_OBF > 0) {
                const int32_t C = is_signal(p.netref_outsig) ? line(p.netref_outsig) : 0;
                const int32_t c = pin_of(p.netref_outsig);
                if (C > 0 && c != 9 && c != 10) {
                    // the driver itself stands next to the pad (option KPE_outpin)
                    if (!options._locate_KPE_outpin)
                        stop("FATAL INTERNAL ERROR: Output Buffer is nor diven by RAM_O12");
                } else if (C > 0 && alive(C)) {
                    // hookup put a direct KPE C before the buffer, so the flip-flop is one step
                    // further back, at C's input 1. It must have no other load, because its output
                    // disappears from the fabric.
                    const int32_t r = input(C, 1);
                    const int32_t D = is_signal(r) ? line(r) : 0;
                    const int32_t h = pin_of(r);
                    int32_t in_pin = 0;
                    if (alive(D) && (h == 1 || h == 2) && m_.FO(D, h) == 1 && qualifies(D, h, in_pin))
                        p.net_FF_OBF1 = {D, in_pin, h};
                }
                // A register that was refused stays in the fabric, and the flag must say so.
                if (p.net_FF_OBF1[0] == 0) p.FF_OBF = 0;
            }
            if (p.FF_IBF > 0) {
                const int32_t s = first_load(B, 1);
                const int32_t D = s != 0 ? line(s) : 0;
                const int32_t q = pin_of(s);
                if (alive(D) && q >= 1 && q <= 8 && m_.FO(B, 1) == 1 && Lib_fpga::is_kpe_word(type_of(D))) {
                    // Input q belongs to half 2 only if that half is in use and q is at most 4: q
                    // = 3 then gives half 2, q = 6 gives half 1. With half 2 empty, q = 3 belongs
                    // to half 1.
                    const int32_t h = (static_cast<uint32_t>(type_of(D)) & 0x0FFF0000u) != 0 && q <= 4 ? 2 : 1;
                    int32_t in_pin = 0;
                    // The register's single data input must be the very pin that the buffer
                    // drives.
                    if (qualifies(D, h, in_pin) && in_pin == q) p.net_FF_IBF1 = {D, q, h};
                }
                const int32_t ko = p.net_FF_OBF1[0] > 0 ? input(p.net_FF_OBF1[0], 9) : 0;
                const int32_t ki = p.net_FF_IBF1[0] > 0 ? input(p.net_FF_IBF1[0], 9) : 0;
                auto from_glb = [&](int32_t k) { return m_.glbout != 0 && is_signal(k) && line(k) == m_.glbout; };
                // Two different clocks fit only if at least one is global, as the IO_SEL has one
                // input for a fabric clock. Unlike the DDR case this is no error: the input
                // register simply stays in the fabric.
                if (p.net_FF_OBF1[0] > 0 && p.net_FF_IBF1[0] > 0 && ko != ki && !from_glb(ko) && !from_glb(ki))
                    p.net_FF_IBF1 = {0, 0, 0};
                if (p.net_FF_IBF1[0] == 0) p.FF_IBF = 0;
            }
        }
        const bool ff = p.net_FF_OBF1[0] > 0 || p.net_FF_OBF2[0] > 0 || p.net_FF_IBF1[0] > 0 || p.net_FF_IBF2[0] > 0;
        // A delay setting on either path is reason enough for an IO_SEL, even without a register.
        if (!ff && p.delay_IBF <= 0 && p.delay_OBF <= 0 && p.IDDR <= 0 && p.ODDR <= 0) continue;
        // Must come first, since both Implement methods work on the N_ it sets.
        build_io_sel(i);
        if (p.IDDR > 0 || p.ODDR > 0) Implement_IO_sel_DDR(i);
        if (ff) Implement_IO_sel_FF(i);
        m_.Calc_FO_FI_net(N_);
        m_.Calc_FO_FI_net(B);
    }
    dump("_IO_SEL_end");
}

}  // namespace

void TFPGA_place::place_IO_SEL() {
    // Without pin records there is nothing to do, and the pass needs a valid reference.
    if (nl->Pin_array == nullptr) return;
    IoSelPass(*nl, *nl->Pin_array).run();
}

}  // namespace Fpga_place
