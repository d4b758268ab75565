// Character access of the LUT text procedures: 1-based positions as the texts
// are described, and a position outside the text matches no character.
#pragma once
#include <string_view>

namespace Lut::detail {

inline char at(std::string_view s, long pos) {
    return pos >= 1 && pos <= static_cast<long>(s.size()) ? s[pos - 1] : '\0';
}

// Letters of the bracket reduction: inputs A..E in either case.
inline bool is_letter(char c) { return (c >= 'A' && c <= 'E') || (c >= 'a' && c <= 'e'); }

inline bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char other_case(char c) {
    if (c >= 'A' && c <= 'Z') return lower(c);
    return upper(c);
}

}  // namespace Lut::detail
