/*
 * Searches and edits on netlines, the integer arrays that hold a line's driver references followed
 * by its output groups. Every walk starts from first_header, which checks the input count, and
 * steps over the groups by their end marks -2 and -4. Change_outputs edits a fresh copy and hands
 * it to Replace_Net, which trims it, sets the byte count and drops the line from the fan-out
 * index. The shared state supplies the highest line in use. A netline that breaks the layout ends
 * in halt_internal, so callers get no error code to test.
 */
#include "netlist/newnet.h"

#include <string>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/outerror.h"
#include "netlist/fanout_index.h"

namespace Newnet {

namespace {

// -2 closes a group that has another behind it; -4 closes the last group and with it the netline.
bool is_end(int32_t v) { return v == -2 || v == -4; }

[[noreturn]] void bad_netline(const Tnetline& nl) {
    int32_t l = nl.size() > 1 ? static_cast<int32_t>(static_cast<uint32_t>(nl[1]) >> 9) : 0;
    Caeconst::halt_internal("FATAL internal ERROR: end of the netline of line " + std::to_string(l) +
                            " not found");
}

[[noreturn]] void bad_index(int32_t i) {
    Caeconst::halt_internal("FATAL internal ERROR: netline index " + std::to_string(i) + " not found");
}

// A new block holding line's netline up to its -4.
TPnetline copy_of(Tnetmain& net, int32_t line);

// Index of the first header; the input count must leave room for it.
// Reads through noted fan-out edits (Tnetline::peek), as Cnt_out_idx does,
// so the end of a netline is found without putting them in place.
int32_t first_header(const Tnetline& nl) {
    // With n inputs the first header is entry n + 1 and its second word entry n + 2, so n = 3
    // needs at least 6 entries.
    if (nl.peek_size() == 0 || nl.peek(0) < 0 || static_cast<size_t>(nl.peek(0)) + 2 >= nl.peek_size()) bad_netline(nl);
    return nl.peek(0) + 1;
}

}  // namespace

Tnetline& netline_of(Tnetmain& net, int32_t l) {
    Tnetline* nl = net.netline(l);
    if (nl == nullptr) Caeconst::halt_internal("FATAL internal ERROR: netline of line " + std::to_string(l) + " not found");
    return *nl;
}

const Tnetline& netline_of(const Tnetmain& net, int32_t l) {
    const Tnetline* nl = net.netline(l);
    if (nl == nullptr) Caeconst::halt_internal("FATAL internal ERROR: netline of line " + std::to_string(l) + " not found");
    return *nl;
}

namespace {
TPnetline copy_of(Tnetmain& net, int32_t line) {
    auto fresh = std::make_shared<Tnetline>();
    int32_t count = 0;
    l_copy(netline_of(net, line), *fresh, count);
    return fresh;
}
}  // namespace

void InitNet(Tnetmain& net) { net.clear(); }

// Hops from header to header. The -4 reached without a match means the line has no such output,
// which stops the program.
int32_t Search_output(const Tnetline& nl, int32_t p) {
    const auto size = static_cast<int32_t>(nl.size());
    int32_t i = first_header(nl);
    for (;;) {
        int32_t pin = nl[i] & 511;
        if (pin == p || (pin == 0 && p == 1)) return i;
        i += 2;  // header and second word
        while (i < size && !is_end(nl[i])) ++i;
        if (i >= size) bad_netline(nl);
        if (nl[i] == -4) {
            int32_t l = static_cast<int32_t>(static_cast<uint32_t>(nl[nl[0] + 1]) >> 9);
            Caeconst::halt_internal("FATAL ERROR! Outpin " + std::to_string(p) + " at Component " +
                                    std::to_string(l) + ", netline[" + std::to_string(i) + "] not found!");
        }
        // Steps from the -2 to the next header; header and second word must both lie inside the
        // netline.
        ++i;
        if (i + 1 >= size) bad_netline(nl);
    }
}

// The count starts behind the header and second word, so an empty group gives 0 and the returned
// index is where its first entry would go.
int32_t Search_end_output(const Tnetline& nl, int32_t p, int32_t& count) {
    const auto size = static_cast<int32_t>(nl.size());
    count = 0;
    int32_t index = Search_output(nl, p) + 2;
    while (index < size && !is_end(nl[index])) {
        ++index;
        ++count;
    }
    if (index >= size) bad_netline(nl);
    return index;
}

// Starts with one group and adds one for each -2. In [0][h][t][a][-2][h2][t2][-4] the index runs
// 3, 4, 7, which gives 2 groups and idx 7.
int32_t Cnt_out_idx(const Tnetline* nl, int32_t& idx) {
    if (nl == nullptr) return 0;
    const auto size = static_cast<int32_t>(nl->peek_size());
    int32_t k = first_header(*nl) + 2;
    int32_t groups = 1;
    while (k < size && nl->peek(static_cast<size_t>(k)) != -4) {
        if (nl->peek(static_cast<size_t>(k)) == -2) {
            ++groups;
            // Skips the -2, the next header and its second word, so that neither is tested as an
            // end mark.
            k += 3;
        } else {
            ++k;
        }
    }
    if (k >= size) bad_netline(*nl);
    idx = k;
    return groups;
}

int32_t Cnt_out(const Tnetline* nl) {
    int32_t idx = 0;
    return Cnt_out_idx(nl, idx);
}

void l_del(Tnetline& nl, int32_t i) { l_delete(nl, i, 1); }

// The last entry is refused, so the closing -4 cannot be erased.
void l_erase_entry(Tnetline& nl, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) + 1 >= nl.peek_size()) bad_index(i);
    nl.erase_entry(static_cast<size_t>(i));
}

void l_insert_entry(Tnetline& nl, int32_t v, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= nl.peek_size()) bad_index(i);
    nl.insert_entry(static_cast<size_t>(i), v);
}

// The range must end before the last entry, which keeps the -4: of 8 entries, i = 5 with c = 2 is
// accepted, c = 3 stops.
void l_delete(Tnetline& nl, int32_t i, int32_t c) {
    if (c <= 0) return;
    if (i < 0 || static_cast<size_t>(i) + static_cast<size_t>(c) >= nl.size()) bad_index(i);
    nl.erase(nl.begin() + i, nl.begin() + i + c);
}

void l_insert(Tnetline& nl, int32_t v, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) > nl.size()) bad_index(i);
    nl.insert(nl.begin() + i, v);
}

void l_copy(const Tnetline& src, Tnetline& dst, int32_t& count) {
    int32_t idx = 0;
    Cnt_out_idx(&src, idx);
    dst.assign(src.begin(), src.begin() + idx + 1);
    count = idx + 1;
}

// nl must not be null and must hold its -4. The byte count is four per entry, so a -4 at index 7
// gives 32.
void Replace_Net(Tnetmain& net, int32_t line, TPnetline nl) {
    int32_t idx = 0;
    Cnt_out_idx(nl.get(), idx);
    nl->resize(static_cast<size_t>(idx) + 1);  // the netline ends at its -4
    Tline& l = net[line];
    l.mem = 4 * (idx + 1);
    l.p = std::move(nl);
    Fanout_index::forget(line);
}

// A line already free is left alone, so a second call does nothing. References to the line held by
// other lines stay as they are.
void Del_net_line(Tnetmain& net, int32_t line) {
    if (net.netline(line) == nullptr) return;
    Fanout_index::forget(line);
    Tline& l = net[line];
    l.p.reset();
    l.mem = 0;
    net.freed(line);
}

// The entries are read to find the sinks before they are removed; header, second word and end mark
// of the group stay, so the output still exists without sinks.
void Del_out(Tnetmain& net, Tnetline& nl, int32_t p) {
    Fanout_index::forget(Fpga_utils::line(nl[static_cast<size_t>(first_header(nl))]));
    const int32_t first = Search_output(nl, p) + 2;
    int32_t i = first;
    while (static_cast<size_t>(i) < nl.size() && !is_end(nl[i])) {
        int32_t sink_line = Fpga_utils::line(nl[i]);
        int32_t pin = Fpga_utils::Pin(nl[i] & 511);
        Tnetline* sink = net.netline(sink_line);
        if (sink == nullptr || pin > (*sink)[0])
            Caeconst::halt_internal("FATAL internal ERROR: input " + std::to_string(pin) + " of line " +
                                    std::to_string(sink_line) + " not found");
        (*sink)[pin] = 0;
        ++i;
    }
    // the group's entries go at once, not one move of the rest each
    l_delete(nl, first, i - first);
}

void Change_outputs(Tnetmain& net, int32_t line, int32_t v, int32_t mode, int32_t e) {
    TPnetline fresh = copy_of(net, line);
    Tnetline& nl = *fresh;
    int32_t f = 0;
    int32_t g = Cnt_out_idx(&nl, f);
    // The shared cursor is left on the header of what was the last group before the call.
    state.lineindex = Search_output(nl, g);
    if (g < e) {
        int32_t& last = nl[state.lineindex];
        // An implicit pin 0 is made 1 first, because the new headers are counted up from this one;
        // from 0 the second group would again get pin 1.
        if ((last & 511) == 0) last += 1;
        int32_t h = last;
        int32_t t = nl[state.lineindex + 1];
        // The pin has 9 bits in a header; a larger one would carry into the line number.
        if ((h & 511) + (e - g) > 511)
            Caeconst::halt_internal("FATAL internal ERROR: output " + std::to_string((h & 511) + (e - g)) +
                                    " of line " + std::to_string(line) + " exceeds the pin range");
        // Cuts off the -4. Each new group then adds -2 to close its predecessor, a header and the
        // second word of the last group; going from 2 to 4 groups appends six entries before the
        // new -4.
        nl.resize(static_cast<size_t>(f));
        nl.reserve(nl.size() + 3 * static_cast<size_t>(e - g) + 1);
        for (int32_t k = 1; k <= e - g; ++k) {
            nl.push_back(-2);
            nl.push_back(h + k);
            nl.push_back(t);
        }
        nl.push_back(-4);
    }
    if (mode == 2) l_insert(nl, v, Search_output(nl, e) + 2);
    Replace_Net(net, line, std::move(fresh));
}

// Inputs 1 to n keep their numbers and the new ones become n + 1 to n + k, while the output groups
// move back by k. With n = 2 and k = 1 the first header moves from index 3 to 4. No driver gains
// an entry, since constants have none.
void Insert_inputs(Tnetmain& net, int32_t line, int32_t k) {
    if (k <= 0) return;
    TPnetline fresh = copy_of(net, line);
    int32_t n = (*fresh)[0];
    fresh->insert(fresh->begin() + n + 1, static_cast<size_t>(k), const0);
    (*fresh)[0] = n + k;
    Tline& l = net[line];
    l.mem = 4 * static_cast<int32_t>(fresh->size());
    l.p = std::move(fresh);
}

void FreeNewNet(TPnetmain& net) {
    if (net) {
        for (int32_t l = 1; l <= state.endnetindex && l < net->size(); ++l) Del_net_line(*net, l);
        net.reset();
    }
}

// Signal id s is record s - 1. Every later record moves down one place; the file keeps its record
// count, so the last record then stands there twice.
void Delete_Signal(int32_t s) {
    Getsig::TIdFile& names = Getsig::state.idhelp;
    uint16_t res = names.read(s - 1, Getsig::state.id);
    if (res != 0) {
        Outerror::IoResFileError(res, Outerror::level_fatal, 0, names.path());
        return;
    }
    if (!state.quiet) {
        Console::write(Getsig::state.id.name + std::string(10, ' ') + "\r");
        Console::flush();
    }
    Caeconst::IDkomp rec;
    for (int32_t k = s; k < names.filesize(); ++k) {
        names.read(k, rec);
        res = names.write(k - 1, rec);
        if (res != 0) {
            Outerror::IoResFileError(res, Outerror::level_fatal, 0, names.path());
            return;
        }
    }
}

// Keeps the ids in step with the records that Delete_Signal moves down: with s = 5, id 7 becomes
// 6. The id is the low half of the type word, and as it is above s the subtraction does not borrow
// from the type in the upper half.
void Delete_adjust_Signal(Tnetmain& net, int32_t s) {
    const auto limit = static_cast<uint32_t>(s);
    for (int32_t l = 1; l <= state.endnetindex; ++l) {
        Tnetline* nl = net.netline(l);
        if (nl == nullptr) continue;
        int32_t& w = (*nl)[first_header(*nl) + 1];
        if ((static_cast<uint32_t>(w) & 0xFFFFu) > limit) w -= 1;
    }
    Delete_Signal(s);
}

// Two passes, so that both orders of the pair collapse: "\r\n\r\n" first becomes "\r\n\n" and then
// two line feeds.
void Write_out(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // "\n\r" first, then "\r\n": each pair becomes one line feed.
    std::string pass1;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' && k + 1 < text.size() && text[k + 1] == '\r') {
            pass1 += '\n';
            ++k;
        } else {
            pass1 += text[k];
        }
    }
    for (size_t k = 0; k < pass1.size(); ++k) {
        if (pass1[k] == '\r' && k + 1 < pass1.size() && pass1[k + 1] == '\n') {
            out += '\n';
            ++k;
        } else {
            out += pass1[k];
        }
    }
    if (state.quiet) return;
    Console::write(out);
    Console::flush();
}

}  // namespace Newnet
