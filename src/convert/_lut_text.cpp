// Normalisations of assembled expression texts: unneeded parentheses go, and
// the letters of every product are put in alphabetical order. Both follow a
// fixed character procedure, because the resulting text decides the gates the
// LUT replacement builds.
#include <string>

#include "convert/_lut.h"
#include "convert/_lut_chars.h"
#include "convert/fkt_ag.h"

namespace Lut {

using detail::at;
using detail::is_letter;

namespace {

bool holds_mux(std::string_view s) {
    return s.find(':') != std::string_view::npos || s.find('?') != std::string_view::npos;
}

// Deletes the "(" before inner position st and the ")" after en (1-based).
void delete_pair(std::string& s, long st, long en) {
    s.erase(static_cast<std::size_t>(st - 2), 1);
    s.erase(static_cast<std::size_t>(en - 1), 1);
}

}  // namespace

std::string replace_kl_variable(const std::string& s) {
    int a = 0;
    int e = 0;
    Fkt_ag::extract_ausdruck_rund_kl(s, a, e);
    if (a == 0) {
        Fkt_ag::extract_ausdruck_slash(s, a, e);
        // the "/" finder also answers for a lone "\"; that is no group
        if (a != 0 && at(s, a - 1) != '/') a = 0;
    }
    if (a == 0) return s;
    return s.substr(0, static_cast<std::size_t>(a - 2)) + "a" + s.substr(static_cast<std::size_t>(e + 1));
}

std::string Reduce_kl(const std::string& text) {
    std::string s = text;
    int gst = 0;
    int gen = 0;
    const std::string inner = Fkt_ag::extract_ausdruck_rund_kl(s, gst, gen);
    if (gst == 0) return s;
    long st = gst;
    long en = gen;
    const long L = static_cast<long>(s.size());  // kept even when step 3 shortens s
    bool reduce_inner = true;                     // W is the reduced inner text
    std::string W;

    // first data operand of a multiplexer
    if (st > 3 && at(s, st - 2) == '?' && at(s, en + 2) == ':' && !holds_mux(inner))
        delete_pair(s, st, en);

    // last data part
    const std::size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
        const long p = static_cast<long>(colon) + 1;
        const std::string tail = s.substr(colon);
        int a = 0;
        int e = 0;
        std::string tail_inner = Fkt_ag::extract_ausdruck_rund_kl(tail, a, e);
        reduce_inner = false;
        if (a != 0) {
            st = p - 1 + a;
            en = p - 1 + e;
            W = std::move(tail_inner);
            const bool closes_part =
                en + 1 == static_cast<long>(s.size()) || at(s, en + 2) == ')';
            if (st > 2 && at(s, st - 2) == ':' && closes_part) {
                if (!holds_mux(W)) delete_pair(s, st, en);
                return s;
            }
        } else {
            st = 0;
            en = 0;
            W = tail;
        }
    }
    if (reduce_inner) W = Reduce_kl(inner);

    // operand test
    const std::string V = replace_kl_variable(W);
    bool go = false;
    bool letters_only = true;
    for (char c : V) letters_only = letters_only && is_letter(c);
    if (letters_only) {
        go = (st == 2 || is_letter(at(s, st - 2))) &&
             (en == L - 1 || (en < L - 1 && is_letter(at(s, L - 1))));
    } else if (V.size() >= 2) {
        const char c = V[1];
        const long n = static_cast<long>(V.size());
        long i = 4;
        while (i < n && at(V, i) == c) i += 2;
        if (i > n)
            go = (st == 2 || at(s, st - 2) == c) &&
                 (en == L - 1 || (en < L - 1 && at(s, L - 1) == c));
    }
    if (go && st >= 2) delete_pair(s, st, en);
    return s;
}

void sort_bool_str(std::string& s) {
    const long n = static_cast<long>(s.size());
    std::string key(s.size(), ' ');
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd')) key[i] = detail::upper(c);
    }
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (long i = 1; i <= n - 1; ++i) {
            if (i < n - 1 && at(s, i + 2) == '?') continue;  // selects of a 4:1 form
            const auto k = static_cast<std::size_t>(i - 1);
            if (key[k] == ' ' || key[k + 1] == ' ') continue;
            if (key[k + 1] < key[k]) {
                std::swap(s[k], s[k + 1]);
                std::swap(key[k], key[k + 1]);
                exchanged = true;
            }
        }
    }
}

}  // namespace Lut
