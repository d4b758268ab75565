#include "convert/fkt_ag.h"

namespace Fkt_ag {

namespace {

// scan_without_open: the "{" and "/" forms scan from the text's start even
// when the open character is absent; callers of those forms rely on it.
std::string extract(std::string_view s, char open, char close, bool scan_without_open,
                    int& anf, int& ende) {
    const std::size_t first = s.find(open);
    const std::size_t a = first == std::string_view::npos ? 0 : first + 1;  // 1-based
    anf = 0;
    ende = 0;
    if (a == 0 && !scan_without_open) return std::string(s);
    int depth = 1;
    std::size_t i = a + 1;
    while (depth > 0 && i <= s.size()) {
        const char c = s[i - 1];
        if (c == open)
            depth += 1;
        else if (c == close)
            depth -= 1;
        i += 1;
    }
    if (depth != 0) return std::string(s);
    anf = static_cast<int>(a + 1);
    ende = static_cast<int>(i - 2);
    return std::string(s.substr(a, i - 2 - a));
}

}  // namespace

std::string extract_ausdruck_rund_kl(std::string_view s, int& anf, int& ende) {
    return extract(s, '(', ')', false, anf, ende);
}

std::string extract_ausdruck_geschw_kl(std::string_view s, int& anf, int& ende) {
    return extract(s, '{', '}', true, anf, ende);
}

std::string extract_ausdruck_slash(std::string_view s, int& anf, int& ende) {
    return extract(s, '/', '\\', true, anf, ende);
}

}  // namespace Fkt_ag
