/*
 * Turns a placed netline and the record of its element into configuration words, and a pin record
 * into configuration bytes. Cell finds the element and type of a netline and answers questions
 * about its inputs. Gen_KPE_CFG builds one word for the lookup tables and one for the registers,
 * folding constant and inverted inputs into the tables on the way; its steps overwrite each
 * other's bits, so their order matters. The global output and clock input words are plain copies
 * of the element's route, and the hv functions format words as hex text.
 */
#include "netlist/netprint_cfg.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"

namespace Netprint {

namespace {

constexpr uint32_t const0 = 16;
// Differs from const0 in bit 31 alone, so flipping inv_bit turns one constant into the other. An
// inversion mark on a constant input therefore needs no case of its own.
constexpr uint32_t const1 = 0x80000010u;
constexpr uint32_t unfolded = 100;  // an input value the LUT folding leaves alone
constexpr uint32_t inv_bit = 0x80000000u;

bool connected(uint32_t ref) { return ref != 0 && ref != const0 && ref != const1; }

constexpr uint64_t bit(int b) { return uint64_t{1} << b; }

bool test(uint64_t w, int b) { return (w & bit(b)) != 0; }

void put(uint64_t& w, int b, bool v) { w = v ? (w | bit(b)) : (w & ~bit(b)); }

void swap_bits(uint64_t& w, int a, int b) {
    const bool va = test(w, a);
    put(w, a, test(w, b));
    put(w, b, va);
}

// The nibble at bits at..at+3 set to v.
void set_nibble(uint64_t& w, int at, uint64_t v) { w = (w & ~(uint64_t{0xF} << at)) | ((v & 0xF) << at); }

// One element's netline as the word generators see it.
class Cell {
public:
    // Keeps a reference to the netline and a pointer into kpe, so both must outlive the Cell. The
    // words after the inputs give the element line and the type; kpe must have a row for that
    // line. An empty netline ends in the halt of word().
    Cell(const Caeconst::Tnetline& P, const Lib_fpga::TKPE_array& kpe, bool use_inp_inv)
        : P_(P), n_(P.empty() ? 0 : P[0]), use_inp_inv_(use_inp_inv) {
        e_ = Fpga_utils::line(word(n_ + 1));
        t_ = static_cast<uint32_t>(word(n_ + 2));
        elem_ = &kpe[static_cast<size_t>(e_)];
    }
    int32_t inputs() const { return n_; }
    uint32_t type() const { return t_; }
    const Lib_fpga::TKPE_Elem& elem() const { return *elem_; }
    // Input k's reference; a missing input reads as open.
    uint32_t input(int32_t k) const { return k >= 1 && k <= n_ ? static_cast<uint32_t>(word(k)) : 0; }
    // The element's own inversion mark of input k.
    bool marked(int32_t k) const {
        if (!use_inp_inv_) return false;
        const auto& inp = elem_->p_inp_arr;
        return k >= 0 && static_cast<size_t>(k) < inp.size() && inp[static_cast<size_t>(k)].inv != 0;
    }
    // The inversion in the reference and the element's own mark cancel each other when both are
    // set.
    bool inverted(int32_t k) const { return ((input(k) & inv_bit) != 0) != marked(k); }

private:
    int32_t word(int32_t i) const {
        if (i < 0 || static_cast<size_t>(i) >= P_.size())
            Caeconst::halt_internal("FATAL internal ERROR: netline word " + std::to_string(i) + " not found");
        return P_[static_cast<size_t>(i)];
    }
    const Caeconst::Tnetline& P_;
    int32_t n_;
    bool use_inp_inv_;
    int32_t e_ = 0;
    uint32_t t_ = 0;
    const Lib_fpga::TKPE_Elem* elem_ = nullptr;
};

// Folds one input of a LUT2 table into it: (a0, a1) and (b0, b1) are the
// bit pairs that differ only in that input, the first of each for value 0.
void fold_input(uint64_t& conf, uint32_t D, int a0, int a1, int b0, int b1) {
    // A constant input makes the entries of its unused value copies of the used ones; an inverted
    // input swaps them. Example for the first input of an AND table, 1000 in binary: const1 copies
    // bit 1 to 0 and bit 3 to 2, giving 1100, which is the second input alone; an inverted input
    // gives 0100.
    if (D == const0) {
        put(conf, a1, test(conf, a0));
        put(conf, b1, test(conf, b0));
    } else if (D == const1) {
        put(conf, a0, test(conf, a1));
        put(conf, b0, test(conf, b1));
    } else if ((D & inv_bit) != 0) {
        swap_bits(conf, a0, a1);
        swap_bits(conf, b0, b1);
    }
}

// Rewrites the LUT2 table at bits m..m+3 for a constant or inverted input:
// D0 is the table's first argument, D1 its second.
void KPE_conf_inputs_LUT2(uint64_t& conf, uint64_t start_m, uint32_t D0, uint32_t D1) {
    // Turns the one-bit mask back into its position, 0x10 into 4; the bound of 63 ends the search
    // for a mask of zero.
    int m = 0;
    while (m < 63 && (start_m >> m) != 1) ++m;
    fold_input(conf, D0, m, m + 1, m + 2, m + 3);
    fold_input(conf, D1, m, m + 2, m + 1, m + 3);
}

// Folds constants and inversions of inputs 1..8 into the four first-level tables.
void KPE_conf_inputs(const Cell& c, uint64_t& conf, uint64_t route, bool no_inv) {
    for (int32_t k = 2; k <= 8; k += 2) {
        const int table = (k / 2) - 1;
        uint32_t D0 = c.input(k - 1);
        // Route bits 32 to 35 take the second argument of tables 0 to 3 out of the folding; bit
        // 33, for example, leaves input 4 of the table at bits 4-7 alone.
        uint32_t D1 = test(route, 32 + table) ? unfolded : c.input(k);
        if (c.marked(k - 1)) D0 ^= inv_bit;
        // The marker must not be flipped, since with bit 31 set fold_input would take it for an
        // inverted input.
        if (D1 != unfolded && c.marked(k)) D1 ^= inv_bit;
        if (no_inv) {
            // Clearing the bit of const1 would make it const0, so constants keep their value when
            // inversions are ignored.
            if (D0 != const1) D0 &= ~inv_bit;
            if (D1 != const1) D1 &= ~inv_bit;
        }
        KPE_conf_inputs_LUT2(conf, uint64_t{1} << (4 * table), D0, D1);
    }
}

// Selection (C) and inversion (X) nibbles of a 4:1 multiplexer on inputs
// 1..4 (ab = 0) or 5..8 (ab = 1); the group's first input ends in bit 0.
void KPE_conf_MX4(const Cell& c, int ab, uint64_t& conf) {
    uint64_t C = 0;
    uint64_t X = 0;
    for (int32_t k = 1 + 4 * ab; k <= 4 + 4 * ab; ++k) {
        C >>= 1;
        X >>= 1;
        const uint32_t ref = c.input(k);
        if (connected(ref)) C |= 8;
        // A constant 1 is not selected but marked as inverted. With inputs 1 and 3 connected, 2 at
        // const1 and 4 open, none inverted, C is 5 and X is 2, which for ab = 0 puts 0x25 at bits
        // 16-23.
        if (ref == const1 || (connected(ref) && c.inverted(k))) X |= 8;
    }
    if (ab == 0) {
        conf &= ~uint64_t{0xFF00FF};
        conf |= (C << 16) | (X << 20);
    } else {
        // The second group has the two nibbles the other way round, X below C.
        conf &= ~uint64_t{0xFFFF00};
        conf |= (X << 16) | (C << 20);
    }
}

bool in(uint32_t v, std::initializer_list<uint32_t> set) {
    for (uint32_t s : set)
        if (v == s) return true;
    return false;
}

// Set/reset moves of the control word: A takes the enable pair (bits 10-11)
// into bits 14-15, B the set/reset pair (bits 12-13) and marks bit 21.
void move_A(uint64_t& S) {
    // The old pair is copied before its place is filled with ones: 0xC400 becomes 0x4C00.
    S = (S & ~uint64_t{0xC000}) | (((S >> 10) & 3) << 14);
    S |= 0xC00;
}
void move_B(uint64_t& S) {
    S = (S & ~uint64_t{0xC000}) | (((S >> 12) & 3) << 14);
    S |= 0x3000 | bit(21);
}

}  // namespace

// Builds W, the table word, and S, the register word, from the kinds of both halves: first the
// tables, then input folding and output inversion, then register controls, and last the route
// bits. An unknown c or co kind halts before it is used as an index.
void Gen_KPE_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array, bool use_inp_inv,
                 bool no_inv, uint64_t& cfg_seq, uint64_t& cfg_comb) {
    const Cell c(Pnetline, KPE_array, use_inp_inv);
    const uint32_t t = c.type();
    const uint64_t R = c.elem().route;
    const uint64_t lut = c.elem().comb_LUT_value;
    const int32_t inv_out = c.elem().inv_LUT_out;
    const uint32_t c1 = t & 0x3F;
    uint32_t s1 = (t >> 6) & 0x3F;
    const uint32_t co = (t >> 12) & 0xF;
    const uint32_t c2 = (t >> 16) & 0x3F;
    uint32_t s2 = (t >> 22) & 0x3F;
    const bool flag29 = (t & bit(29)) != 0;
    // These kinds are handled below exactly like an empty register slot.
    if (s2 == 15 || s2 == 32) s2 = 0;
    if (s1 == 31) s1 = 0;
    if (c1 >= Lib_fpga::n_KPE_c_arr.size() || c2 >= Lib_fpga::n_KPE_c_arr.size() ||
        co >= Lib_fpga::n_KPE_co_arr.size())
        Caeconst::halt_internal("FATAL internal ERROR: KPE kind of type word " + Strings_::h32(t) + " not found");
    const auto conf_c = [](uint32_t k) { return Lib_fpga::n_KPE_c_arr[k].KPE_conf; };

    uint64_t W = 0;
    uint64_t S = 0;

    // Unused first-level tables are filled with ones; with half 2 in use only bits 8-15 are, so
    // that the lower tables stay free for it.
    if (c1 == 0) W |= c2 == 0 ? 0xFFFF : 0xFF00;
    if (c1 >= 1 && c1 <= 36) {
        W |= conf_c(c1);
    } else if (c1 == 37) {
        W |= lut | 0x0C000000;
    } else if (c1 == 38) {
        W |= lut;
        if (c2 == 0) W |= 0x000A000A;
    }
    if (c2 >= 1 && c2 <= 36) {
        W = with_half2_tables(W, conf_c(c2));
        // an L2T5 reads the half-2 function as its fifth input through its own top table
        if (c1 != 38) set_nibble(W, 24, 0xC);
    } else if (c2 == 37 && c1 != 38) {
        // half 2's own tables: beside a half-1 kind they replace that kind's
        // tables there as a kind of half 2 does, instead of ORing into them
        if (c1 >= 1 && c1 <= 36) W = with_half2_tables(W, lut);
        else W |= lut;
    } else if (c2 == 0 && !flag29) {
        // 0xC sets entries 2 and 3, those where the second argument is 1, so the table passes that
        // argument on.
        set_nibble(W, 24, 0xC);
    }

    if (c1 > 0 || c2 > 0) {
        KPE_conf_inputs(c, W, R, no_inv);
        // Runs after the folding because it replaces the first-level tables of its group, and
        // before the output inversion because it clears bits 16-23, where the inversion of half 2
        // is applied.
        if (c1 == 7 || c1 == 9) KPE_conf_MX4(c, 0, W);
        if (c1 == 8 || c1 == 10) KPE_conf_MX4(c, 1, W);
        if (inv_out & 1) W ^= 0x0F000000;
        if (c2 > 0 && (inv_out & 2)) W ^= 0x000F0000;
    }

    if (s1 > 0 || s2 > 0) {
        const auto flipflop = [](uint32_t s) { return in(s, {1, 3, 4, 5, 6}); };
        if (flipflop(s1) || flipflop(s2)) S = 0xC000;
        // Inputs 9, 10 and 11 own the bit pairs 8-9, 10-11 and 12-13. Open or const0 leaves 00,
        // const1 sets both, an inverted input the lower bit and a straight one the upper; an
        // inverted input 10 thus sets 0x400.
        for (int32_t k = 9; k <= 11 && k <= c.inputs(); ++k) {
            const int p = 8 + 2 * (k - 9);
            const uint32_t ref = c.input(k);
            if (ref == 0 || ref == const0) continue;
            if (ref == const1) {
                S |= bit(p) | bit(p + 1);
            } else {
                S |= c.inverted(k) ? bit(p) : bit(p + 1);
            }
        }
        // Route bits 22 and 23 replace the pairs derived from inputs 9 and 10 by the inversion of
        // inputs 14 and 17. This must precede move_A, which copies the pair at bits 10-11.
        if (test(R, 22)) S = c.inverted(14) ? (S | 0x300) : (S & ~uint64_t{0x300});
        if (test(R, 23)) S = c.inverted(17) ? (S | 0xC00) : (S & ~uint64_t{0xC00});
    }

    // The pair may be moved once only: a second move_A would copy the ones it left behind, turning
    // 0x4C00 into 0xCC00.
    bool moved = false;
    if (s1 == 0) {
        // Half 1 without a register sets bits 3-4; half 2 does the same below with bits 5-6.
        if (c1 > 0 && c1 != 17) S |= 0x18;
    } else {
        if (s1 == 3 || s1 == 5) S |= bit(20);
        if (in(s1, {4, 5, 24})) {
            move_A(S);
            moved = true;
        } else if (s1 == 6) {
            move_B(S);
            moved = true;
        }
        if (in(s1, {25, 27, 29})) S |= bit(4);
        if (s1 == 27) W |= bit(54);
        if (s1 == 26) S |= bit(3);
    }

    if (s2 == 0) {
        if (c2 > 0 && c2 != 17) S |= 0x60;
    } else {
        if (s2 == 3 || s2 == 5) S |= bit(20);
        if (!moved) {
            if (in(s2, {4, 5, 24}))
                move_A(S);
            else if (s2 == 6)
                move_B(S);
        }
        const bool storage = in(s2, {1, 3, 4, 5, 6, 24});
        if (c2 == 0 && !flag29) {
            // Slot 2 stores one of the LUT inputs directly.
            S &= ~uint64_t{7};
            int32_t k = 1;
            while (k <= c.inputs() && !connected(c.input(k))) ++k;
            // The low three bits of S can name inputs 1 to 8 only; if none of these is connected,
            // input 1 is taken. A first connected input 3 is stored as 2.
            if (k > 8 || k > c.inputs()) k = 1;
            // No table lies in this path to absorb an inversion, so bit 55 carries it. With a used
            // half 2 the same bit is set for each storage kind instead.
            if (storage && c.inverted(k)) W |= bit(55);
            if (s2 == 26) S |= bit(7);
            S |= static_cast<uint64_t>(k - 1);
        }
        if (in(s2, {25, 28, 30})) S |= bit(6);
        if (s2 == 26) S |= bit(5);
        if (storage && c2 > 0) W |= bit(55);
    }

    // A register without LUT of its own reads the input the mapper gave it; where
    // the rest of the word would read as another data source, the unused tables
    // pass that input: half 1's register beside a used half 2 takes input 5
    // (L02, L11), half 2's register on an inverted input 1 beside used tables
    // takes it through L00 and L10 (what bit 55 reads then).
    const auto data_register = [](uint32_t s) { return in(s, {1, 3, 4, 5, 6}); };
    // KPE_conf_inputs has already run, so the marks and the folding are applied here again. From
    // 0xA, a straight input keeps 0xA, an inverted one gives 0x5, const0 gives 0 and const1 gives
    // 0xF.
    const auto pass_input = [&](int at, int32_t k) {
        uint64_t t = 0xA;  // the first argument
        uint32_t D = c.input(k);
        if (c.marked(k)) D ^= inv_bit;
        if (no_inv && D != const1) D &= ~inv_bit;
        fold_input(t, D, 0, 1, 2, 3);
        set_nibble(W, at, t);
    };
    if (data_register(s1) && c1 == 0 && (c2 > 0 || s2 > 0)) {
        pass_input(8, 5);
        set_nibble(W, 20, 0xA);
    }
    // S & 7 equal to 0 means input 1 is selected, and 0xFFFF is the state where no table is in
    // use. The block above changes bits 20-23, so a register it has just served counts as used
    // tables here.
    if (data_register(s2) && c2 == 0 && !flag29 && (S & 7) == 0 && test(W, 55) && (W & 0xFFFFFF) != 0xFFFF) {
        pass_input(0, 1);
        set_nibble(W, 16, 0xA);
    }

    if (c1 > 0 && c2 > 0 && c1 != 38) {
        // This overwrites the inversion applied earlier to the top table, so it is applied again:
        // 0xC becomes 0x3.
        set_nibble(W, 24, 0xC);
        if (inv_out & 1) W ^= 0x0F000000;
    }
    if (((R >> 36) & 7) == 5) W &= ~uint64_t{0xF000};
    if (co > 0) W |= Lib_fpga::n_KPE_co_arr[co].KPE_conf;
    // The route word is split: bits 24 and up go to the table word, the low 24 to the register
    // word. Being ORed in, it can add bits but not clear them.
    W |= R & ~uint64_t{0xFFFFFF};
    S |= R & 0xFFFFFF;

    cfg_comb = W;
    cfg_seq = S;
    // Done last so that bits 3-4 are cleared even when the route word has set them.
    if ((c1 == 0 && s1 == 0) || c1 == 26) cfg_seq &= ~uint64_t{0x18};
}

void Gen_GLBOUT_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array,
                    uint64_t& cfg_glbout) {
    // Cell serves only to find the element; no input is read, so the inversion marks are switched
    // off.
    cfg_glbout = Cell(Pnetline, KPE_array, false).elem().route;
}

void Gen_CLKIN_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array, uint64_t& cfg_clkin) {
    cfg_clkin = Cell(Pnetline, KPE_array, false).elem().route;
}

// Collects the settings in I, and those of a differential pin in L. The low four bits of pin_type
// select the sections for input, output, tristate and LVDS, and several may apply to one pin.
Lib_fpga::Tbyte_arr Gen_gpio_pin_cfg(const Lib_fpga::Tpin& pin) {
    uint64_t I = 0;
    uint64_t L = 0;
    const auto setbit_cfg = [&I](int idx) { I |= bit(idx); };
    const auto setbits = [&](std::initializer_list<int> idx) {
        for (int b : idx) setbit_cfg(b);
    };
    const auto setbit_lvds = [&L](int idx) { L |= bit(idx); };
    // One bit per delay step: 3 becomes 8, which the input path shifts to bit 51. Step 0 also sets
    // a bit, while a value outside 0 to 15 sets none.
    const auto delay2CFG = [](int32_t delay) -> uint64_t {
        return delay >= 0 && delay <= 15 ? uint64_t{1} << delay : 0;
    };
    // Each pair maps a bit of the value to a configuration bit; a clk_in_source of 5 has bits 0
    // and 2 and so sets 28 and 14.
    const auto from_bits = [&](int32_t v, std::initializer_list<std::pair<int, int>> map) {
        for (const auto& [b, idx] : map)
            if ((static_cast<uint32_t>(v) >> b) & 1) setbit_cfg(idx);
    };
    const bool input = (pin.pin_type & 1) != 0;
    const bool output = (pin.pin_type & 2) != 0;
    const bool tristate = (pin.pin_type & 4) != 0;
    const bool lvds = (pin.pin_type & 8) != 0;

    if (input) {
        setbit_cfg(4);
        if (pin.PD > 0) setbit_cfg(5);
        if (pin.PU > 0) setbit_cfg(6);
        if (pin.Keeper > 0) setbits({5, 6});
        if (pin.Schmitt > 0) setbit_cfg(7);
        I |= delay2CFG(pin.delay_IBF) << 48;
        from_bits(pin.FF_in_path, {{0, 22}, {1, 23}});
        from_bits(pin.clk_in_source, {{0, 28}, {1, 29}, {2, 14}, {3, 9}});
        from_bits(pin.clk_in_inv, {{0, 30}, {1, 31}});
    }
    if (output) {
        if (pin.slew > 0) setbit_cfg(1);
        from_bits(pin.drive, {{0, 2}, {1, 3}});
        if (!tristate) setbit_cfg(16);
        I |= delay2CFG(pin.delay_OBF) << 32;
        from_bits(pin.FF_out_path, {{0, 20}, {1, 21}});
        from_bits(pin.clk_out_source, {{0, 24}, {1, 25}, {2, 15}, {3, 9}});
        from_bits(pin.clk_out_inv, {{0, 26}, {1, 27}});
        // With ODDR on, data_OUT_from is ignored.
        if (pin.ODDR > 0) {
            setbits({8, 9, 13});
        } else {
            switch (pin.data_OUT_from) {
                case 1: setbits({8}); break;
                case 2: setbits({8, 11}); break;
                case 3: setbits({8, 10, 11}); break;
                case 4: setbits({8, 9}); break;
                default: break;
            }
        }
    }
    if (tristate) {
        switch (pin.en_OUT_from) {
            case 1:
                Console::writeln("FATAL ERROR: Tristate enable source 1 not allowed on pin " + pin.gpio_name);
                Caeconst::halt_procedure(1);
            case 2: setbit_cfg(17); break;
            case 3: setbit_cfg(18); break;
            case 4: setbits({17, 18}); break;
            default: break;
        }
    }
    if (lvds) {
        // Must follow the input and output sections: it discards their drive, slew, pull and
        // Schmitt bits in the low byte, while the higher bytes stay.
        I &= ~uint64_t{0xFF};
        setbit_lvds(0);
        if (pin.l_boost > 0) setbit_lvds(1);
        if (pin.l_term > 0) setbit_lvds(3);
        if (input) setbit_lvds(2);
    }

    Lib_fpga::Tbyte_arr data;
    data.push_back(lvds ? 9 : 8);
    for (int b = 0; b < 8; ++b) data.push_back(static_cast<uint8_t>((I >> (8 * b)) & 0xFF));
    if (lvds) data.push_back(static_cast<uint8_t>(L & 0xFF));
    return data;
}

void Gen_Buffer_CFG(const Caeconst::Tnetline& Pnetline, const Lib_fpga::TKPE_array& KPE_array,
                    const Lib_fpga::Tpin_array& Pin_array, Lib_fpga::Tbyte_arr& CFG_data) {
    const int32_t idx = Cell(Pnetline, KPE_array, false).elem().pinarr_idx;
    if (idx < 0 || static_cast<size_t>(idx) >= Pin_array.size())
        Caeconst::halt_internal("FATAL internal ERROR: pin record " + std::to_string(idx) + " not found");
    const Lib_fpga::Tpin& pin = Pin_array[static_cast<size_t>(idx)];
    // This die number yields ten zero bytes, so the leading count is 0 here and not 8 or 9.
    if (pin.pin_die_no == 50000)
        CFG_data.assign(10, 0);
    else
        CFG_data = Gen_gpio_pin_cfg(pin);
}

// ---- text forms ----

namespace {
std::string underscored(std::string s) {
    for (char& ch : s)
        if (ch == ' ') ch = '_';
    return s;
}
}  // namespace

std::string hv32(uint32_t inp) { return underscored(Strings_::h32(inp)); }
std::string hv24(uint32_t inp) { return hv32(inp).substr(2); }
std::string hv64(uint64_t inp) { return underscored(Strings_::h64(inp)); }
// The cut counts characters of the formatted text, separators included, so it depends on how h64
// groups its digits.
std::string hv48(uint64_t inp) { return hv64(inp).substr(5); }
std::string hv56(uint64_t inp) { return hv64(inp).substr(2); }

}  // namespace Netprint
