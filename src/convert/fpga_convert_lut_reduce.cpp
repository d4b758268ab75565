// LUT reduction (inputs that do not matter or are tied to a constant leave
// the cell) and the choice of the select inputs of five- and six-input LUTs.
#include <string>

#include "common/console.h"
#include "common/strings_.h"
#include "convert/_lut.h"
#include "convert/fpga_convert.h"
#include "convert/fpga_convert_lut.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

using Caeconst::Tnetline;

namespace {

// The rows of an n-input table that mask selects, in order, as a table of
// n - 1 inputs.
uint64_t keep_rows(uint64_t value, uint64_t mask, int32_t n) {
    uint64_t out = 0;
    const uint64_t bit = LUT_size[static_cast<size_t>(n)];
    for (uint32_t step = 0; step < (1u << n); ++step) {
        if (mask & 1u) {
            if (value & 1u) out += bit;
            out >>= 1;
        }
        value >>= 1;
        mask >>= 1;
    }
    return out;
}

std::string where(const TComponent& cell, const std::string& typ) {
    return "(" + std::to_string(cell.quellzeile) + ") " + typ + " netline " + std::to_string(cell.nr);
}

}  // namespace

void reduce_LUT(T_LUT_work& w) {
    auto& st = state;
    auto& net = *st.Net;
    TComponent& cell = st.array_comp[static_cast<size_t>(w.comp)];
    std::string typ = cell.typ;
    const Caeconst::TPnetline held = net[cell.nr].p;
    Tnetline& nl = *held;
    const std::string old_type = typ;
    std::string new_type;
    w.lut_value = 0;

    TParam* init = nullptr;
    for (TParam& p : cell.param)
        if (p.typ_str == ".INIT") {
            init = &p;
            break;
        }
    const int32_t n0 = nl[0];
    if (init != nullptr) {
        // a truth table is a number: a string or a real has no rows
        const std::string text = Strings_::lrtrim(init->wert_str);
        const bool number = !init->quoted && literal_form(text, false, true) == Tliteral::sound;
        if (!number)
            parse_stop(cell.quellzeile, "Invalid literal " + (init->quoted ? "\"" + text + "\"" : text) +
                                            " in parameter .INIT of " + typ + " " + Strings_::rtrim(cell.name) +
                                            ": the INIT of a LUT is its truth table, a number");
        // a negative value is the two's complement in the parameter's width
        if (text.starts_with("-") && n0 >= 0 && n0 <= 5) {
            const uint64_t mask = (uint64_t{1} << (1u << n0)) - 1;
            if ((0 - init->wert) & ~mask)
                Console::writeln("WARNING: " + where(cell, typ) + ": INIT bits above its " +
                                 std::to_string(1u << n0) + " rows are ignored");
            init->wert &= mask;
        }
    }
    if (init == nullptr) {
        Console::writeln("WARNING: " + where(cell, typ) + " has no INIT value; taken as constant 0");
    } else if (n0 >= 0 && n0 <= 5) {
        // rows beyond the cell's inputs cannot be selected and would fall outside the tables
        const uint64_t mask = (uint64_t{1} << (1u << n0)) - 1;
        if (init->wert & ~mask) {
            Console::writeln("WARNING: " + where(cell, typ) + ": INIT bits above its " + std::to_string(1u << n0) +
                             " rows are ignored");
            init->wert &= mask;
        }
    }

    for (;;) {
        const int32_t n = nl[0];
        w.inputs = n;
        if (init != nullptr) w.lut_value = init->wert;
        if (n < 1 || n > 6) break;
        const std::string expr = n <= 4 ? Lut::row(n, static_cast<uint32_t>(w.lut_value)).bool_str : "ABCDEF";
        int32_t i = 0;
        for (int32_t k = 1; k <= n && i == 0; ++k) {
            const int32_t r = nl[static_cast<size_t>(k)];
            const bool named = expr.find(static_cast<char>('@' + k)) != std::string::npos ||
                               expr.find(static_cast<char>('`' + k)) != std::string::npos;
            // an open input reads 0, as in the expressions of the smaller LUTs
            if (!named || r == Newnet::const0 || r == Newnet::const1 || r == 0) i = k;
        }
        if (i == 0) break;
        uint64_t mask = LUT_value_masks[static_cast<size_t>(i)];
        if (nl[static_cast<size_t>(i)] == Newnet::const0 || nl[static_cast<size_t>(i)] == 0) mask = ~mask;
        const uint64_t reduced = keep_rows(w.lut_value, mask, n);
        w.lut_value = reduced;
        if (init != nullptr) init->wert = reduced;
        Reduce::Delete_input_ref(net, nl, i);
        for (int32_t k = i; k <= n - 1; ++k) {
            const int32_t r = nl[static_cast<size_t>(k + 1)];
            nl[static_cast<size_t>(k)] = r;
            Reduce::Change_Pinref(net, nl, k + 1, nl, k);
        }
        Newnet::l_del(nl, n);
        nl[0] = n - 1;
        net[cell.nr].mem -= 4;
        const auto lut = typ.find("LUT");
        if (lut != std::string::npos && lut + 3 < typ.size()) typ[lut + 3] = static_cast<char>(typ[lut + 3] - 1);
        nl[static_cast<size_t>(n - 1) + 2] = st.LUT_pos_arr[static_cast<size_t>(n - 1)].type_word();
        new_type = typ;
    }
    if (!new_type.empty())
        Console::writeln("(" + std::to_string(cell.quellzeile) + ") " + old_type + " reduced to " + new_type +
                         "   netline: " + std::to_string(cell.nr));
}

void split_LUT(uint64_t value, int32_t i, uint64_t& out0, uint64_t& out1, int32_t n) {
    const uint64_t mask = LUT_value_masks[static_cast<size_t>(i)];
    out1 = keep_rows(value, mask, n);
    out0 = keep_rows(value, ~mask, n);
}

namespace {

// Cost of the candidate whose parts are entries first .. first + count - 1:
// the lengths of their expressions, cheaper where parts are single letters or
// constants.
int32_t split_cost(const T_LUT_arr& w, size_t first, size_t count) {
    int32_t cost = 0;
    int32_t constants = 0;
    for (size_t p = first; p < first + count; ++p) {
        const std::string& s = w[p].bool_str;
        cost += static_cast<int32_t>(s.size());
        const bool konst = !s.empty() && (s[0] == '0' || s[0] == '1');
        if (count == 2) {
            if (s.size() == 1) cost -= 1;
            if (konst) {
                cost -= 1;
                constants += 1;
            }
        } else if (s.size() == 1) {
            cost -= 1;
            if (konst) {
                cost -= 1;
                constants += 1;
            }
        }
    }
    if (count == 2 && constants == 1) cost -= 2;
    if (count == 4 && constants == 2) cost -= 2;
    if (count == 4 && constants == 3) cost -= 4;
    return cost;
}

const std::string& text4(uint64_t value) { return Lut::row(4, static_cast<uint32_t>(value & 0xFFFFu)).bool_str; }

}  // namespace

void optimized_split_LUT(uint64_t value, int32_t n, T_LUT_arr& parts) {
    parts.resize(n == 5 ? 3 : 7);
    T_LUT_arr w = parts;
    int32_t best = 2147483647;
    // The parts first .. first + count - 1 of w as the candidate with selects x (and y).
    const auto consider = [&](size_t first, size_t count, int32_t x, int32_t y) {
        for (size_t p = first; p < first + count; ++p) w[p].bool_str = text4(w[p].LUT_value);
        const int32_t cost = split_cost(w, first, count);
        if (cost >= best) return;
        best = cost;
        w[first].complexity = cost;
        w[1].inpin = x;
        if (y > 0) w[3].inpin = y;
        parts = w;
    };
    if (n == 5) {
        for (int32_t x = 1; x <= 5; ++x) {
            split_LUT(value, x, w[1].LUT_value, w[2].LUT_value, 5);
            consider(1, 2, x, 0);
        }
        return;
    }
    for (int32_t x = 1; x <= 6; ++x) {
        split_LUT(value, x, w[1].LUT_value, w[2].LUT_value, 6);
        for (int32_t y = 1; y <= 5; ++y) {
            split_LUT(w[1].LUT_value, y, w[3].LUT_value, w[5].LUT_value, 5);
            split_LUT(w[2].LUT_value, y, w[4].LUT_value, w[6].LUT_value, 5);
            consider(3, 4, x, y);
        }
    }
}

}  // namespace Fpga_convert
