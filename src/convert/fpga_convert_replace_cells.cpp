// The family tables of the replacement: gates, multiplexers, flip-flops and
// latches of the ISE, Vivado and own primitive libraries rewritten in place
// into generic cells, and the carry block expanded into gates.
#include <array>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/fpga_convert_replace.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

namespace {

using Newnet::const0;
using Newnet::const1;


// Input slot i of line L becomes r, registered at r's driver; the slot must
// not hold a driver yet.
void connect(int32_t L, int32_t i, int32_t r) {
    if (is_unconnected(r) || Newnet::is_open_or_const(r))
        netline_of(L)[static_cast<size_t>(i)] = r;
    else
        Reduce::Insert_Pinref_net(*state.Net, L, i, r);
}

// Input i of line Ls moves to input j of line Ld; the old slot opens.
void move_input(int32_t Ls, int32_t i, int32_t Ld, int32_t j) {
    Caeconst::Tnetline& S = netline_of(Ls);
    Caeconst::Tnetline& T = netline_of(Ld);
    if (is_unconnected(S[static_cast<size_t>(i)])) {
        T[static_cast<size_t>(j)] = S[static_cast<size_t>(i)];
        S[static_cast<size_t>(i)] = 0;
        return;
    }
    Reduce::Move_Pinref(*state.Net, S, i, T, j);
}

int32_t input(int32_t L, int32_t i) { return netline_of(L)[static_cast<size_t>(i)]; }

// Inputs k.. go, and their drivers' entries with them.
void drop_inputs_from(int32_t L, int32_t k) {
    Caeconst::Tnetline& nl = netline_of(L);
    for (int32_t i = nl[0]; i >= k; --i) {
        if (!is_unconnected(nl[static_cast<size_t>(i)])) Reduce::Delete_input_ref(*state.Net, nl, i);
        Newnet::l_del(nl, i);
        nl[0] -= 1;
    }
}

// The DDR output multiplexer: a DS selected by CE; its clocks have no pin there.
void ddr_mux(int32_t L) {
    arrange_inputs(L, {3, 2, 1, 4, 5});
    drop_inputs_from(L, 4);
    set_type(L, state.MX2_pos);
}

// What an unconnected input of a register or latch means once it is rewritten:
// a data or clock input reads 0 (1 when inverted), a set or reset input is
// inactive, an enable is on (off when inverted). No reference to line 0 is left.
enum class Role { data, set_reset, enable };
constexpr std::array<Role, 5> drse_roles{Role::set_reset, Role::set_reset, Role::data, Role::data, Role::enable};
constexpr std::array<Role, 5> dltrse_roles{Role::data, Role::data, Role::set_reset, Role::set_reset, Role::enable};

void become_register(int32_t L, const TPos& pos, const std::array<Role, 5>& roles) {
    Caeconst::Tnetline& nl = netline_of(L);
    for (size_t i = 1; i <= roles.size(); ++i) {
        const int32_t r = nl[i];
        if (!is_unconnected(r)) continue;
        const bool inv = r != 0;
        switch (roles[i - 1]) {
            case Role::data: nl[i] = inv ? const1 : const0; break;
            case Role::set_reset: nl[i] = const1; break;
            case Role::enable: nl[i] = inv ? const0 : const1; break;
        }
    }
    set_type(L, pos);
}

void become_flipflop(int32_t L) { become_register(L, state.DRSE_pos, drse_roles); }
void become_latch(int32_t L) { become_register(L, state.DLTRSE_pos, dltrse_roles); }

// An open clock or gate enable of a Vivado register: in the cell models it
// floats and the register never loads, which no enable setting builds; it
// stays open, so the mapping stops on it as on an open enable of DRSE.
void keep_enable_open(int32_t L) { netline_of(L)[5] = 0; }

// Inversion parameters of the Vivado flip-flops and latches, on the vendor
// pin order: data 1, clock or gate 2, set, reset, preset or clear 4.
void vivado_inversions(int32_t L) {
    for (const TParam& p : params_of(L)) {
        if (p.typ_str.find("_INVERTED") == std::string::npos || p.wert != 1) continue;
        const std::string& t = p.typ_str;
        if (t == ".IS_D_INVERTED")
            invert_input(L, 1);
        else if (t == ".IS_C_INVERTED" || t == ".IS_G_INVERTED")
            invert_input(L, 2);
        else if (t == ".IS_S_INVERTED" || t == ".IS_R_INVERTED" || t == ".IS_PRE_INVERTED" || t == ".IS_CLR_INVERTED")
            invert_input(L, 4);
    }
}

// "V_FDRE" / "V_FDSE", already DRSE with inputs 0, R (S), D, C, CE: the
// synchronous reset (set) goes into the data input and the enable.
void synchronous_set_reset(int32_t L, bool set) {
    if (is_unconnected(input(L, 2))) netline_of(L)[2] = input(L, 2) == 0 ? const0 : const1;
    if (input(L, 2) != const0) {
        const int32_t ce = input(L, 5);
        const int32_t gate = new_gate(L, set ? state.OR_pos : state.AND_pos);
        const int32_t or_gate = ce == const0 || ce == const1 || is_unconnected(ce) ? 0 : new_gate(L, state.OR_pos);
        move_input(L, 3, gate, 1);
        move_input(L, 2, gate, 2);
        const int32_t rs = input(gate, 2);
        if (!set) invert_input(gate, 2);
        connect(L, 3, gate * 512);
        if (ce == const0) {
            connect(L, 5, rs);
        } else if (or_gate != 0) {
            move_input(L, 5, or_gate, 1);
            connect(or_gate, 2, rs);
            connect(L, 5, or_gate * 512);
        }
    }
    set_const(L, 1, const1);
    set_const(L, 2, const1);
    become_flipflop(L);
}

// "X_SFF" after its rewrite to DRSE, inputs 6 and 7 still SSET and SRST:
// D' = (D or SSET) and not SRST.
void ise_synchronous_set_reset(int32_t L) {
    auto quiet = [](int32_t r) { return r == const0 || r == 0; };
    const bool sset = !quiet(input(L, 6));
    const bool srst = !quiet(input(L, 7));
    const int32_t or_gate = sset ? new_gate(L, state.OR_pos) : 0;
    const int32_t and_gate = srst ? new_gate(L, state.AND_pos) : 0;
    if (sset) {
        move_input(L, 3, or_gate, 1);
        move_input(L, 6, or_gate, 2);
        connect(L, 3, or_gate * 512);
    }
    if (srst) {
        move_input(L, 3, and_gate, 1);
        move_input(L, 7, and_gate, 2);
        invert_input(and_gate, 2);
        connect(L, 3, and_gate * 512);
    }
    drop_inputs_from(L, 6);
    become_flipflop(L);
}

// Distributed RAM: dummy components would keep its connections but not its
// function, a wrong device reported as success; the run stops instead.
[[noreturn]] void refuse_lut_ram(const Treplace_line& s) {
    const bool own = s.line >= 1 && static_cast<size_t>(s.line) < state.array_comp.size();
    const TComponent& c = own ? state.array_comp[static_cast<size_t>(s.line)] : TComponent{};
    parse_stop(c.quellzeile, (c.typ.empty() ? s.name : c.typ) + " " + Strings_::rtrim(c.name) +
                                 " is distributed (LUT) RAM, which the fabric does not have: synthesise with "
                                 "synth_xilinx -nolutram, which makes block RAM or registers of it");
}

bool is_ram(const std::string& n, const char* prefix) {
    const std::string p = prefix;
    return n == p + "RAMB16BWE" || n == p + "RAMB16BWER" || n == p + "RAMB36E1" || n == p + "RAMB18E1";
}

// Gate families keep their inputs; false when the name is none of them.
bool gate_family(Treplace_line& s, const std::string& prefix) {
    const std::pair<const char*, const TPos*> gates[] = {
        {"AND", &state.AND_pos}, {"OR", &state.OR_pos}, {"XOR", &state.XOR_pos}};
    for (const auto& [g, pos] : gates)
        if (s.name.starts_with((prefix + g).c_str())) {
            set_type(s.line, *pos);
            return true;
        }
    return false;
}

}  // namespace

namespace {

// The rows that the ISE and Vivado tables share, by the name after the family
// prefix ("X_" or "V_"); false when none matches.
bool vendor_common(Treplace_line& s, const std::string& prefix) {
    const std::string n = s.name.substr(prefix.size());
    const int32_t L = s.line;
    if (n == "MUX2" || n == "BUFGMUX") {
        arrange_inputs(L, {3, 2, 1});
        set_type(L, state.MX2_pos);
    } else if (n == "MUXDDR") {
        ddr_mux(L);
    } else if (n == "AND2B1L") {
        invert_input(L, 2);
        set_type(L, state.AND_pos);
    } else if (gate_family(s, prefix)) {
    } else if (is_ram(s.name, prefix.c_str())) {
        replace_ram_generic_ram(s, s.name);
    } else if (n == "MULT18X18") {
        replace_mult(s, s.name);
    } else if (n == "CARRY4") {
        replace_carry4(s);
    } else if (n == "DCM_SP") {
        set_type(L, state.DCM_pos);
    } else if (n == "RAMD16") {
        refuse_lut_ram(s);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void replace_comp(Treplace_line& s) {
    const std::string& n = s.name;
    const int32_t L = s.line;
    if (vendor_common(s, "X_")) {
    } else if (n == "X_LATCHE") {  // I, CLK, SET, RST, GE
        arrange_inputs(L, {1, 2, 4, 3, 5});
        invert_input(L, 3);
        invert_input(L, 4);
        become_latch(L);
    } else if (n == "X_FF" || n == "X_SFF") {  // I, CLK, SET, RST, CE, and SSET, SRST
        arrange_inputs(L, n == "X_FF" ? std::vector<int32_t>{3, 4, 1, 2, 5} : std::vector<int32_t>{3, 4, 1, 2, 5, 6, 7});
        invert_input(L, 1);
        invert_input(L, 2);
        if (n == "X_SFF")
            ise_synchronous_set_reset(L);
        else
            become_flipflop(L);
    } else if (n == "X_ZHOLD_DELAY" || n == "X_IODELAY2") {
        replace_by_wire(s);
    } else {
        cannot_replace(n, L);
    }
}

void replace_comp_vivado(Treplace_line& s) {
    const std::string& n = s.name;
    const int32_t L = s.line;
    if (n == "V_MUXF7" || n == "V_MUXF8" || n == "V_MUXF9") {  // I0, I1, S
        arrange_inputs(L, {3, 2, 1});
        set_type(L, state.MX2_pos);
    } else if (vendor_common(s, "V_")) {
    } else if (n == "V_LDCE") {  // D, G, GE, CLR
        const bool ge_open = is_unconnected(input(L, 3));
        vivado_inversions(L);
        Newnet::Insert_inputs(*state.Net, L, 1);
        arrange_inputs(L, {1, 2, 4, 5, 3});
        invert_input(L, 3);
        set_const(L, 4, const1);
        become_latch(L);
        if (ge_open) keep_enable_open(L);
    } else if (n == "V_FDCE" || n == "V_FDPE" || n == "V_FDRE" || n == "V_FDSE") {  // D, C, CE, and R S PRE CLR
        const bool ce_open = is_unconnected(input(L, 3));
        vivado_inversions(L);
        Newnet::Insert_inputs(*state.Net, L, 1);
        if (n == "V_FDCE") {
            arrange_inputs(L, {5, 4, 1, 2, 3});
            set_const(L, 1, const1);
            invert_input(L, 2);
            become_flipflop(L);
        } else if (n == "V_FDPE") {
            arrange_inputs(L, {4, 5, 1, 2, 3});
            invert_input(L, 1);
            set_const(L, 2, const1);
            become_flipflop(L);
        } else {
            arrange_inputs(L, {5, 4, 1, 2, 3});
            synchronous_set_reset(L, n == "V_FDSE");
        }
        if (ce_open) keep_enable_open(L);
    } else if (n == "V_BUFG") {
        set_type(L, state.BUFG_pos);
    } else if (n == "V_OBUF") {
        set_type(L, state.OBF_pos);
    } else if (n == "V_IOBUF_") {
        set_type(L, state.IOBF_pos);
    } else {
        cannot_replace(n.substr(2), L);
    }
}

void replace_ZEDE_Vireon(Treplace_line& s) {
    const std::string& n = s.name;
    const int32_t L = s.line;
    auto& net = *state.Net;
    if (n == "KV_MX2") {  // S0, D0, D1: D1 passes when S0 is 1
        arrange_inputs(L, {1, 3, 2});
        set_type(L, state.MX2_pos);
    } else if (gate_family(s, "KV_")) {
    } else if (n.starts_with("KV_NAND") || n.starts_with("KV_NOR")) {
        set_type(L, n.starts_with("KV_NAND") ? state.AND_pos : state.OR_pos);
        Reduce::Invert_Output(net, netline_of(L), 1);
    } else if (n == "KV_ADDF") {
        set_type(L, state.ADDF_pos);
    } else if (n == "KV_MX4") {
        set_type(L, state.MX4_pos);
    } else if (n == "KV_DFF") {  // D, CLK, EN, SR
        bool set_mode = false;
        bool enable_is_set = false;
        for (const TParam& p : params_of(L)) {
            if (p.typ_str.find("_INV") != std::string::npos && p.wert == 1) {
                if (p.typ_str == ".CLK_INV") invert_input(L, 2);
                if (p.typ_str == ".EN_INV") invert_input(L, 3);
                if (p.typ_str == ".SR_INV") invert_input(L, 4);
            }
            if (p.typ_str == ".SR_VAL" && p.wert <= 1) set_mode = p.wert == 1;
            if (p.typ_str == ".EN_IS_SET" && p.wert == 1) enable_is_set = true;
        }
        // an open enable enables; used as a set input it never sets
        if (!enable_is_set && is_unconnected(input(L, 3))) netline_of(L)[3] = input(L, 3) == 0 ? const1 : const0;
        Newnet::Insert_inputs(net, L, 1);
        if (enable_is_set) {
            arrange_inputs(L, {3, 4, 1, 2, 5});
            invert_input(L, 1);
            invert_input(L, 2);
            set_const(L, 5, const1);
        } else if (set_mode) {
            arrange_inputs(L, {4, 5, 1, 2, 3});
            invert_input(L, 1);
            set_const(L, 2, const1);
        } else {
            arrange_inputs(L, {5, 4, 1, 2, 3});
            set_const(L, 1, const1);
            invert_input(L, 2);
        }
        become_flipflop(L);
    } else if (n == "KV_DLT") {  // D, G, SR
        bool set_mode = false;
        for (const TParam& p : params_of(L)) {
            if (p.typ_str.find("_INV") != std::string::npos && p.wert == 1) {
                if (p.typ_str == ".G_INV") invert_input(L, 2);
                if (p.typ_str == ".SR_INV") invert_input(L, 3);
            }
            if (p.typ_str == ".SR_VAL" && p.wert <= 1) set_mode = p.wert == 1;
        }
        Newnet::Insert_inputs(net, L, 2);
        netline_of(L)[5] = const1;
        if (set_mode) arrange_inputs(L, {1, 2, 4, 3, 5});
        invert_input(L, 3);
        invert_input(L, 4);
        become_latch(L);
    } else if (is_ram(n, "KV_") || n == "KV_BRAM_40K" || n == "KV_BRAM_20K") {
        replace_ram_generic_ram(s, n);
    } else if (n == "KV_FIFO_40K") {
        replace_fifo_generic_fifo(s, n);
    } else if (n == "KV_MULT") {
        replace_mult(s, n);
    } else if (n == "KV_CARRY4") {
        replace_carry4(s);
    } else if (n == "KV_RAMD16") {
        refuse_lut_ram(s);
    } else if (n == "KV_BUFG") {
        set_type(L, state.BUFG_pos);
    } else if (n == "KV_CFG_CTRL" || n == "KV_USR_RSTN" || n == "KV_FREQ_CNT" || n == "KV_PLL" || n == "KV_SERDES") {
    } else if (n == "KV_IDDR" || n == "KV_ODDR") {
        for (const TParam& p : params_of(L))
            if (p.typ_str == ".CLK_INV" && p.wert == 1) invert_input(L, 1);
        set_type(L, n == "KV_IDDR" ? state.IDDR_pos : state.ODDR_pos);
    } else if (n == "KV_L2T4" || n == "KV_L2T5") {
        set_type(L, n == "KV_L2T4" ? state.L2T4_pos : state.L2T5_pos);
    } else {
        cannot_replace(n, L);
    }
}

// ---- carry block ----

namespace {

// Nine generic lines of a carry block. A row: input count n, n inputs, own
// row number, kind (1 OR, 3 XOR, 4 DS), fan-out, -4. Values above 100000 name
// vendor pin v - 100000 (inputs 1 CI, 2 CYINIT, 3-6 DI[3:0], 7-10 S[3:0];
// pins 11-18 the outputs CO[3:0], O[3:0]); smaller inputs name the row whose
// output they read, smaller fan-out values row * 512 + input.
using Tcarry_row = std::array<int32_t, 11>;
const std::array<Tcarry_row, 9> carry4_net{{
    {2, 100010, 9, 1, 3, 100018, -4, 0, 0, 0, 0},
    {2, 100009, 5, 2, 3, 100017, -4, 0, 0, 0, 0},
    {2, 100008, 6, 3, 3, 100016, -4, 0, 0, 0, 0},
    {2, 100007, 7, 4, 3, 100015, -4, 0, 0, 0, 0},
    {3, 100010, 9, 100006, 5, 4, 1026, 100014, -4, 0, 0},
    {3, 100009, 5, 100005, 6, 4, 1538, 100013, -4, 0, 0},
    {3, 100008, 6, 100004, 7, 4, 2050, 100012, -4, 0, 0},
    {3, 100007, 7, 100003, 8, 4, 100011, -4, 0, 0, 0},
    {2, 100002, 100001, 9, 1, 514, 2562, -4, 0, 0, 0},
}};
constexpr int32_t vendor_pin = 100000;
constexpr int32_t vendor_inputs = 10;

const TPos& carry_kind(int32_t k) { return k == 1 ? state.OR_pos : k == 3 ? state.XOR_pos : state.MX2_pos; }

// The row that takes over vendor output o.
int32_t row_of_output(int32_t o) {
    for (size_t j = 0; j < carry4_net.size(); ++j) {
        const auto& row = carry4_net[j];
        for (size_t k = static_cast<size_t>(row[0]) + 3; row[k] != -4; ++k)
            if (row[k] == vendor_pin + vendor_inputs + o) return static_cast<int32_t>(j) + 1;
    }
    return 0;
}

}  // namespace

void replace_carry4(Treplace_line& s) {
    auto& net = *state.Net;
    const int32_t L = s.line;
    Newnet::Add_output(net, L, 8);
    {
        Caeconst::Tnetline& v = netline_of(L);
        for (int32_t i = 1; i <= v[0]; ++i) Reduce::Delete_input_ref(net, v, i);
    }
    std::array<int32_t, 10> rows{};  // rows[1..9]
    for (size_t j = 1; j <= 9; ++j) rows[j] = gen_line(L, 24);
    // read after the new lines exist: they can move the signal lines
    const Caeconst::Tnetline& v = netline_of(L);
    std::array<int32_t, vendor_inputs + 1> vin{};
    for (int32_t i = 1; i <= vendor_inputs; ++i) {
        int32_t r = i <= v[0] ? v[static_cast<size_t>(i)] : 0;
        if (r == 0) r = const0;
        if (is_unconnected(r)) r = const1;
        if (!Newnet::is_open_or_const(r) && Fpga_utils::line(r) == L)  // a loop through the block itself
            r = static_cast<int32_t>((static_cast<uint32_t>(r) & 0x80000000u) |
                                     static_cast<uint32_t>(rows[static_cast<size_t>(
                                                               row_of_output(Fpga_utils::Pin(r & 0x1FF)))] *
                                                           512));
        vin[static_cast<size_t>(i)] = r;
    }
    for (size_t j = 1; j <= 9; ++j) {
        const Tcarry_row& row = carry4_net[j - 1];
        const int32_t self = rows[j];
        const int32_t n = row[0];
        auto nl = std::make_shared<Caeconst::Tnetline>();
        nl->push_back(n);
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t x = row[static_cast<size_t>(i)];
            nl->push_back(x > vendor_pin ? vin[static_cast<size_t>(x - vendor_pin)] : rows[static_cast<size_t>(x)] * 512);
        }
        nl->push_back(self * 512);
        nl->push_back(carry_kind(row[static_cast<size_t>(n) + 2]).type_word());
        for (size_t k = static_cast<size_t>(n) + 3; row[k] != -4; ++k) {
            const int32_t x = row[k];
            if (x <= vendor_pin) {
                nl->push_back(rows[static_cast<size_t>(x / 512)] * 512 + x % 512);
                continue;
            }
            const int32_t o = x - vendor_pin - vendor_inputs;
            for (auto e = static_cast<size_t>(Newnet::Search_output(v, o)) + 2; v[e] != -2 && v[e] != -4; ++e) {
                nl->push_back(v[e]);
                int32_t& in = netline_of(Fpga_utils::line(v[e]))[static_cast<size_t>(Fpga_utils::Pin(v[e] & 0x1FF))];
                in = static_cast<int32_t>((static_cast<uint32_t>(in) & 0x80000000u) | static_cast<uint32_t>(self * 512));
            }
        }
        nl->push_back(-4);
        // entries that earlier rows registered here are dropped with the old netline
        Newnet::Replace_Net(net, self, nl);
        for (int32_t i = 1; i <= n; ++i) Reduce::Insert_Pinref(net, *nl, i, (*nl)[static_cast<size_t>(i)]);
    }
    Newnet::Del_net_line(net, L);
}

}  // namespace Fpga_convert
