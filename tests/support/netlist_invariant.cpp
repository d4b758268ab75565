/*
 * Verifies that the input references and fan-out entries of a netlist store mirror each other, and
 * reports the first mismatch as text. check_two_way takes the lines in rising order, runs
 * check_shape before indexing into a line, then follows its inputs to their drivers and its
 * fan-out entries to their sinks. A netline holds the input count, that many references, then
 * output groups of header, type word and fan-out entries, separated by -2 and closed by -4.
 */
#include "support/netlist_invariant.h"

#include "common/fpga_utils.h"
#include "netlist/newnet.h"

namespace TestSupport {

namespace {

using Caeconst::Tnetline;

std::string at(int32_t L, int32_t i) { return "line " + std::to_string(L) + " input " + std::to_string(i); }

// Index of the header of the group whose pin is o (pin 0 counting as 1); -1 if none.
int32_t group_of(const Tnetline& nl, int32_t o) {
    // The line handed in may be a higher one that check_shape has not reached yet, so each step of
    // this scan tests the bounds.
    size_t k = static_cast<size_t>(nl[0]) + 1;
    while (k < nl.size()) {
        if (Fpga_utils::Pin(nl[k] & 511) == o) return static_cast<int32_t>(k);
        k += 2;
        while (k < nl.size() && nl[k] != -2 && nl[k] != -4) ++k;
        if (k >= nl.size() || nl[k] == -4) return -1;
        ++k;
    }
    return -1;
}

std::string check_shape(const Tnetline& nl, int32_t L) {
    // The shortest accepted line has n + 4 words: the count, n inputs, a header, a type word and
    // -4. With 2 inputs that makes 6; 5 words fail because 2 + 3 >= 5.
    if (nl.empty() || nl[0] < 0 || static_cast<size_t>(nl[0]) + 3 >= nl.size())
        return "line " + std::to_string(L) + ": netline too short";
    // The final -4 is what stops the inner scan below, which has no bounds test of its own.
    if (nl.back() != -4) return "line " + std::to_string(L) + ": netline does not end with -4";
    size_t k = static_cast<size_t>(nl[0]) + 1;
    while (true) {
        if (Fpga_utils::line(nl[k]) != L)
            return "line " + std::to_string(L) + ": header " + std::to_string(nl[k]) + " names another line";
        k += 2;
        while (nl[k] != -2 && nl[k] != -4) ++k;
        if (nl[k] == -4) return k + 1 == nl.size() ? "" : "line " + std::to_string(L) + ": words after -4";
        ++k;
        // A further group needs room for header, type word and terminator, or the next k += 2
        // would step past the end.
        if (k + 2 >= nl.size()) return "line " + std::to_string(L) + ": group cut short";
    }
}

}  // namespace

std::string check_two_way(const Caeconst::Tnetmain& net, int32_t endnetindex) {
    for (int32_t L = 1; L <= endnetindex; ++L) {
        const Tnetline* S = net.netline(L);
        if (S == nullptr) continue;
        if (std::string bad = check_shape(*S, L); !bad.empty()) return bad;
        // inputs -> fan-out entries
        for (int32_t i = 1; i <= (*S)[0]; ++i) {
            int32_t r = (*S)[static_cast<size_t>(i)];
            if (Newnet::is_open_or_const(r)) continue;
            int32_t D = Fpga_utils::line(r);
            int32_t o = Fpga_utils::Pin(r & 511);
            const Tnetline* Dn = net.netline(D);
            if (Dn == nullptr) return at(L, i) + ": driver line " + std::to_string(D) + " is free";
            int32_t h = group_of(*Dn, o);
            if (h < 0) return at(L, i) + ": driver " + std::to_string(D) + " has no output " + std::to_string(o);
            int count = 0;
            for (size_t k = static_cast<size_t>(h) + 2; (*Dn)[k] != -2 && (*Dn)[k] != -4; ++k) {
                int32_t e = (*Dn)[k];
                if (Fpga_utils::line(e) == L && Fpga_utils::Pin(e & 511) == i) ++count;
            }
            if (count != 1)
                return at(L, i) + ": " + std::to_string(count) + " fan-out entries at line " + std::to_string(D) +
                       " output " + std::to_string(o);
        }
        // fan-out entries -> inputs
        size_t k = static_cast<size_t>((*S)[0]) + 1;
        while (true) {
            int32_t o = Fpga_utils::Pin((*S)[k] & 511);
            for (k += 2; (*S)[k] != -2 && (*S)[k] != -4; ++k) {
                int32_t e = (*S)[k];
                std::string where = "line " + std::to_string(L) + " output " + std::to_string(o) + " entry " +
                                    std::to_string(e);
                // Inversion is kept in the input's reference. The terminators are negative too,
                // but they have already ended the loop.
                if (e < 0) return where + ": carries the inversion bit";
                int32_t M = Fpga_utils::line(e);
                int32_t in = Fpga_utils::Pin(e & 511);
                const Tnetline* Mn = net.netline(M);
                if (Mn == nullptr) return where + ": sink line is free";
                if (in > (*Mn)[0]) return where + ": sink has only " + std::to_string((*Mn)[0]) + " inputs";
                // Catches an entry left behind after its input was tied to a constant or moved to
                // another output, which the pass over the inputs cannot see.
                int32_t back = (*Mn)[static_cast<size_t>(in)];
                if (Newnet::is_open_or_const(back) || Fpga_utils::line(back) != L ||
                    Fpga_utils::Pin(back & 511) != o)
                    return where + ": sink input holds " + std::to_string(back);
            }
            if ((*S)[k] == -4) break;
            ++k;
        }
    }
    return "";
}

}  // namespace TestSupport
