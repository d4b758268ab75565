// Records and small tools shared by the Verilog import: here the finders of
// bracketed sub-expressions used by the instance parser and the LUT texts.
#pragma once
#include <string>
#include <string_view>

namespace Fkt_ag {

// Inner text of the first "(" ... matching ")" of s (nesting counted).
// anf/ende get the 1-based range of the inner text; without a "(" or a
// matching ")" the result is s itself with anf = ende = 0.
std::string extract_ausdruck_rund_kl(std::string_view s, int& anf, int& ende);

// The same for "{" ... "}". Unlike the "(" form, a text without "{" is
// scanned from its first character, so "ab}c" gives "ab" with range 1..2.
std::string extract_ausdruck_geschw_kl(std::string_view s, int& anf, int& ende);

// The same for the inverted groups "/" ... "\" of LUT expressions, with the
// behaviour of the "{" form when no "/" is present.
std::string extract_ausdruck_slash(std::string_view s, int& anf, int& ende);

}  // namespace Fkt_ag
