// The backward search of the timing analysis and the per-output memo that
// lets later searches complete their paths without walking a cone again.
// The search keeps its own frame stack: chains of tens of thousands of
// elements must not grow the call stack.
#include <cstdint>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_delay.h"
#include "common/console.h"
#include "common/hash.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_sta.h"

namespace Fpga_sdf {

using Fpga_generic::add_delays;
using Fpga_generic::sub_delays;
using Fpga_utils::line;
using Fpga_utils::Pin;
using Fpga_utils::Tarr;
using Lib_fpga::T_delay;
using Lib_fpga::T_STA_inp_arr;
using Lib_fpga::T_STA_minmax;
using Lib_fpga::T_STA_minmax_rec;
using Lib_fpga::T_STA_rec;

// Returns the delay from the clock input to the output for the start of a path. It reads
// n_from_ref (output pin a) and n_from_clk_inp (clock input c), so callers must fill both before
// the call. A clock input outside 1..19 gives a zero delay instead of indexing the table.
T_delay TFPGA_sdf::del_KPE_clk_to_out(const T_STA_rec& rec) const {
    const Tdel_all_rec& db = del_file();
    const int32_t c = rec.n_from_clk_inp;
    const int32_t a = Pin(rec.n_from_ref & 0x1FF);
    T_delay d{};
    if (c < 1 || c > 19) return d;
    if (a == 2) {
        add_delays(d, db.KPE_del_tile_arr[Lib_fpga::SEQ][c][2].val, false);
        add_delays(d, db.del_KPE_timing_mod[19].val, false);
        return d;
    }
    add_delays(d, db.KPE_del_tile_arr[Lib_fpga::SEQ][c][1].val, false);
    add_delays(d, db.del_KPE_timing_mod[15].val, false);
    // Outputs above 1 swap the [18] term for their own entry: a = 3 adds entry 23 and subtracts
    // entry 18. The bound keeps the index at 42 or below, so a = 22 is the last output handled
    // this way.
    if (a != 1 && a + 20 <= 42) {
        add_delays(d, db.del_KPE_timing_mod[a + 20].val, false);
        sub_delays(d, db.del_KPE_timing_mod[18].val, false);
    }
    return d;
}

// Replays a path's input numbers from component E backwards, moving at each step to the component
// that drives the named input. An open or constant input means that the list does not match the
// netlist, so the whole list is printed and the halt routine is called.
void TFPGA_sdf::test_con_array(const Tarr& list, int32_t E, int32_t count) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    if (list.empty()) return;
    int32_t n = list[0];
    // A negative last entry is an end mark, not an input number, so it is left out of the walk.
    if (n > 0 && static_cast<size_t>(n) < list.size() && list[static_cast<size_t>(n)] < 0) --n;
    int32_t e = E;
    for (int32_t j = 1; j <= n && static_cast<size_t>(j) < list.size(); ++j) {
        const int32_t y = Sta::input_ref(m, e, list[static_cast<size_t>(j)]);
        if (Newnet::is_open_or_const(y)) {
            std::string text = "FATAL ERROR: SDF Path no " + std::to_string(count) + " path: ";
            for (int32_t q = 1; q <= list[0] && static_cast<size_t>(q) < list.size(); ++q)
                text += std::to_string(list[static_cast<size_t>(q)]) + " ";
            Console::writeln();
            Console::writeln(text + "has error at index " + std::to_string(j));
            Caeconst::halt_procedure(5);
        }
        e = line(y);
    }
}

namespace {

// Selects the half of a memo record that a start belongs to: reg goes to Q, pad to I. Starts at
// components that are not followed are filed under reg as well.
enum Kind { reg, pad };

// The minimum begins at the largest delay so that the first real candidate replaces it. Only the
// min delays and the two lists are set here; the max delays and the refs keep the defaults of
// their type.
Lib_fpga::T_STA_minmax_rec fresh_memo() {
    T_STA_minmax_rec r;
    for (T_STA_minmax* part : {&r.Q, &r.I}) {
        part->del_minmax.min = Lib_fpga::del_max_tri;
        part->del_minmax.min_n = {Lib_fpga::del_max_tri, Lib_fpga::del_max_tri};
        Fpga_utils::init_arr(part->min.d);
        Fpga_utils::init_arr(part->max.d);
    }
    return r;
}

// Difference at the run's column, widened so that the reset values cannot overflow.
int64_t diff(int32_t a, int32_t b) { return static_cast<int64_t>(a) - b; }

// One level of the search, standing in for a recursive call. k is the number of inputs already on
// the path before C, which is also how many leading list entries belong to the prefix.
struct Frame {
    int32_t C, o, k;
    T_delay D;  // prefix delay from output o of C to the capture
    // enter tests for loops and memo hits, loop works through the inputs, and resume folds in the
    // result of a driver whose frame has just been popped.
    enum Stage { enter, loop, resume } stage = enter;
    int32_t n = 0, i = 1;
    bool has_arc = false;
    T_delay seg{};  // of the input whose driver is being searched
    int32_t l = 0, p = 0;
};

// Walks from one output back to the path starts. Finished and open paths collect in paths_, whose
// element 0 holds the count in clk_ref, and the newest record is the one being extended. Apart
// from paths_, the search changes the memo of the elements, the component marks in Hash and the
// stack of active outputs in state.netref_STA_arr.
class Search {
public:
    Search(TFPGA_sdf& sdf, int32_t r, int32_t N, int32_t E, T_STA_inp_arr& paths)
        : sdf_(sdf), m_(*sdf.nl), db_(del_file()), r_(r), N_(N), E_(E), paths_(paths) {}

    // Runs until the frame stack is empty. Frames are reached by index because a push can move the
    // vector's storage.
    void run(int32_t o) {
        std::vector<Frame> st;
        st.push_back(Frame{E_, o, 0, Lib_fpga::del_0});
        while (!st.empty()) {
            const size_t top = st.size() - 1;
            switch (st[top].stage) {
                case Frame::enter: {
                    const Frame f = st[top];
                    // loop_test adds nothing when it finds a loop, so this exit drops the frame
                    // without calling pop(); the other exits must call it.
                    if (loop_test(f.C, f.o)) {
                        mark_loop(f.C);
                        st.pop_back();
                        break;
                    }
                    // An output searched before is not walked again. Its stored extremes complete
                    // the current path, but for the outermost frame (k = 0) there is no path to
                    // complete and no record is added.
                    if (memo(f.C, f.o).STA_calculated) {
                        if (f.k > 0) use_prev_STA(f.C, f.o);
                        pop(f.C);
                        st.pop_back();
                        break;
                    }
                    st[top].n = inputs_followed(f.C);
                    st[top].stage = Frame::loop;
                    break;
                }
                case Frame::resume: {
                    Frame& f = st[top];
                    // The driver's frame is gone by now, so its memo can be read. This must come
                    // before the increment, because f.i is still the input that led to the driver.
                    save_delay_comp(f.seg, f.C, f.o, f.l, f.p, f.i);
                    ++f.i;
                    f.stage = Frame::loop;
                    break;
                }
                case Frame::loop: {
                    if (step_inputs(st[top])) {
                        const Frame& f = st[top];
                        // The new frame takes the current record's delay as its prefix D, which
                        // already includes the segment just added. The temporary Frame is built
                        // before push_back can move the storage that f refers to.
                        st.push_back(Frame{f.l, f.p, f.k + 1, cur().del});
                    } else {
                        finish(st[top]);
                        st.pop_back();
                    }
                    break;
                }
            }
        }
    }

private:
    int32_t count() const { return paths_[0].clk_ref; }
    T_STA_rec& cur() { return paths_[static_cast<size_t>(count())]; }
    // A list is complete when its last counted entry is -1. Lists ending in -3 or -4 do not count
    // as complete.
    static bool complete_list(const Tarr& d) {
        return d[0] > 0 && static_cast<size_t>(d[0]) < d.size() && d[static_cast<size_t>(d[0])] == -1;
    }
    // Keeps d[0] equal to the number of entries after it: {0} becomes {1,7} when 7 is pushed.
    static void push(Tarr& d, int32_t v) {
        d.push_back(v);
        d[0] = static_cast<int32_t>(d.size()) - 1;
    }
    void add_inp(int32_t v) {
        push(cur().d, v);
        cur().idx = count();
    }

    // The slots are created on first use, with the output number as index. Growing the vector
    // invalidates references into the same component's memo, so do not hold one across a call for
    // another output.
    T_STA_minmax_rec& memo(int32_t C, int32_t o) {
        auto& v = Sta::elem(m_, C).p_STA_minmax_arr.vec();
        if (static_cast<size_t>(o) >= v.size()) v.resize(static_cast<size_t>(o) + 1, fresh_memo());
        return v[static_cast<size_t>(o)];
    }

    // Looks for the pair (C, o) among the outputs being searched and registers it if it is absent.
    // The key is C * 512 + o, so outputs 1 and 2 of component 3 (1537 and 1538) are different and
    // do not form a loop. The hash mark on C avoids the linear scan for unmarked components.
    bool loop_test(int32_t C, int32_t o) {
        Tarr& s = state.netref_STA_arr;
        const int32_t key = C * 512 + o;
        if (Hash::test_bool_hash(C))
            for (int32_t q = 1; q <= s[0]; ++q)
                if (s[static_cast<size_t>(q)] == key) return true;
        Hash::set_bool_hash(C);
        ++s[0];
        // s[0] is the stack depth, and the array grows before the write so that the new slot
        // exists.
        if (static_cast<size_t>(s[0]) + 10 > s.size()) s.resize(static_cast<size_t>(s[0]) + 10, 0);
        s[static_cast<size_t>(s[0])] = key;
        return false;
    }
    // Undoes one successful loop_test. Calls must come in reverse order of the registrations,
    // because the newest entry is dropped without comparing it with C.
    void pop(int32_t C) {
        Hash::res_bool_hash(C);
        --state.netref_STA_arr[0];
    }

    // Ends the current record with -4. An end mark already in last place is overwritten; otherwise
    // the start is set to C with pin 0 and the mark is appended. The non-zero n_from_ref then
    // makes the next input open a new record.
    void mark_loop(int32_t C) {
        Console::writeln("WARNING: combinatorical loop at component " + std::to_string(C));
        if (count() == 0) return;
        T_STA_rec& rec = cur();
        rec.loop = true;
        if (rec.d[0] >= 1 && rec.d[static_cast<size_t>(rec.d[0])] < 1) {
            rec.d[static_cast<size_t>(rec.d[0])] = -4;
        } else {
            rec.n_from_ref = C * 512;
            rec.n_from_type = 0;
            rec.n_from_clk_inp = 0;
            push(rec.d, -4);
        }
    }

    // The number of leading inputs to search, zero without a netline. For special_comp -10 with 3
    // or 4 inputs, the low four type bits cut off the last ones: kind 15 with 4 inputs leaves
    // inputs 1 and 2.
    int32_t inputs_followed(int32_t C) const {
        const Caeconst::Tnetline* nl = m_.Net->netline(C);
        int32_t n = nl ? (*nl)[0] : 0;
        if (Sta::elem(m_, C).special_comp == -10 && (n == 3 || n == 4)) {
            const int32_t kind = Sta::type_word(m_, C) & 0xF;
            if (kind == 7) n -= 1;
            else if (kind == 15) n -= 2;
        }
        return n;
    }

    // Runs the frame's inputs from f.i on; true when it stopped at a driver
    // to be searched (f.seg, f.l, f.p set, f.i at that input).
    bool step_inputs(Frame& f) {
        const auto& e = Sta::elem(m_, f.C);
        const uint64_t route = e.route;
        const int32_t tC = Sta::type_word(m_, f.C);
        for (; f.i <= f.n; ++f.i) {
            const int32_t i = f.i;
            const int32_t x = Sta::input_ref(m_, f.C, i);
            if (Newnet::is_open_or_const(x)) continue;
            // For these elements the route and type bits decide which inputs matter to output f.o.
            // Inputs 9 to 11 are skipped in every case, while inputs from 18 on pass all of these
            // tests.
            if (e.special_comp == 0) {
                if (i == 9 || i == 10 || i == 11) continue;
                if (i == 14 && (route & 0x400000u)) continue;
                if (i == 17 && (route & 0x800000u)) continue;
                if (f.o == 1 && i < 18 && (route & 0x40000u)) continue;
                if (f.o == 2 && i < 18 && (route & 0x80000u)) continue;
                if (!(tC & 0x20000000) && ((f.o == 1 && i <= 4) || (f.o == 2 && i >= 5 && i <= 8))) continue;
            }
            int32_t code = 0;
            Tdel_rec arc;
            sdf_.get_IOPATH_delay(f.C, i, f.o, code, arc);
            // Code 0 means there is no delay arc from this input to output f.o. If no input has
            // one, has_arc stays false and finish() closes the path here.
            if (code == 0) continue;
            f.has_arc = true;

            // A record with n_from_ref set already has its start, so a further input needs a
            // record of its own. The first input found on a fresh path extends the open record
            // instead.
            if (count() == 0 || cur().n_from_ref != 0) new_record(f, i);
            // The estimate is stored before con_del is asked for the same input below.
            if (state.pre_place_STA) preplace_estimate(f.C, i);

            // seg covers only the stretch from the driver to output f.o. The record receives it on
            // top of its prefix, while the memo needs it alone, so the two sums are kept apart.
            T_delay seg{};
            add_delays(seg, Sta::con_del(m_, f.C, i), (static_cast<uint32_t>(x) & 0x80000000u) != 0);
            add_delays(seg, arc.val, false);
            add_delays(cur().del, seg, false);
            add_inp(i);

            const int32_t l = line(x), p = Pin(x & 0x1FF);
            const int32_t t = Sta::type_word(m_, l);
            const int32_t sc = Sta::elem(m_, l).special_comp;
            bool follow = false;
            // Decides whether the driver can be searched further. Type 4 is followed only through
            // outputs 5, 10, 15 and 20 to 24; a -10 element with type bit 0 set starts the path as
            // a pad; kinds not listed end it.
            switch (sc) {
                case 0:
                case 5: follow = true; break;
                case 4: follow = p == 5 || p == 10 || p == 15 || (p >= 20 && p <= 24); break;
                case -10:
                    if (t & 1) {
                        pad_start(f, x, t, seg);
                        continue;
                    }
                    follow = true;
                    break;
                default: break;
            }
            if (!follow) {
                stop_start(f, x, t, seg);
                continue;
            }
            // A driver output that belongs to a clock input is a register output, so the path
            // starts there and the walk goes no deeper.
            const int32_t c = m_.Get_clk_input_o(l, p);
            if (c != 0) {
                register_start(f, x, t, c, l, seg);
            } else if (Sta::is_io_word(t) && (t & 1)) {
                pad_start(f, x, t, seg);
            } else {
                f.seg = seg;
                f.l = l;
                f.p = p;
                // f.i is not advanced here; the resume stage still needs it for the memo list and
                // then moves on.
                f.stage = Frame::resume;
                return true;
            }
        }
        return false;
    }

    // A component without any usable arc ends an open path with -3 and becomes its start. The test
    // for a positive last entry leaves records that already carry an end mark untouched. Nothing
    // is saved to the memo in this case.
    void finish(const Frame& f) {
        if (!f.has_arc && count() > 0) {
            T_STA_rec& rec = cur();
            if (rec.d[0] >= 1 && rec.d[static_cast<size_t>(rec.d[0])] > 0) {
                rec.n_from_ref = f.C * 512;
                rec.n_from_type = 0;
                rec.n_from_clk_inp = 0;
                push(rec.d, -3);
            }
        }
        pop(f.C);
    }

    // Opens a record for input i of the frame. Below the outermost level it takes the endpoint and
    // the first k inputs from the newest record, which shares them because the search is depth
    // first. With k = 2 and a previous list {4,3,1,5,-1} the new list starts as {2,3,1}.
    void new_record(const Frame& f, int32_t i) {
        T_STA_rec rec;
        Fpga_utils::init_arr(rec.d);
        rec.clk_ref = r_;
        rec.n_to_ref = E_ * 512 + i;
        rec.n_to_outpin = r_ > 0 ? E_ * 512 + f.o : 0;
        rec.n_to_type = Sta::type_word(m_, f.C);
        rec.n_to_clk_inp = m_.Get_clk_input_o(f.C, f.o);
        const bool prefix = f.k > 0 && count() > 0;
        if (prefix) {
            const T_STA_rec& prev = cur();
            rec.n_to_ref = prev.n_to_ref;
            rec.n_to_type = prev.n_to_type;
            rec.n_to_clk_inp = prev.n_to_clk_inp;
            rec.n_to_outpin = prev.n_to_outpin;
            rec.del = f.D;
            for (int32_t q = 1; q <= f.k && static_cast<size_t>(q) < prev.d.size(); ++q)
                push(rec.d, prev.d[static_cast<size_t>(q)]);
        }
        paths_.push_back(std::move(rec));
        // The count must follow the push, since cur() finds the newest record through it.
        paths_[0].clk_ref = static_cast<int32_t>(paths_.size()) - 1;
        // A copied prefix is checked against the netlist before more inputs are added to it.
        if (prefix) sdf_.test_con_array(cur().d, E_, count());
    }

    // Overwrites the stored delay of this input with a fixed estimate chosen by input number: 12
    // to 14 take the carry value, 15 to 17 the prop value and the others the general one. Input
    // 13, for example, gets del_CP_carry_path.
    void preplace_estimate(int32_t C, int32_t i) {
        auto& a = Sta::elem(m_, C).p_inp_arr;
        if (static_cast<size_t>(i) >= a.size()) a.resize(static_cast<size_t>(i) + 1);
        const Tdel_rec& est = i >= 12 && i <= 14   ? db_.del_CP_carry_path
                              : i >= 15 && i <= 17 ? db_.del_CP_prop_path
                                                   : db_.del_preplace;
        a[static_cast<size_t>(i)].del = est.val;
    }

    // Ends the current record at its start; the memo list runs from C's input on.
    Tarr end_get_delay(int32_t k) {
        push(cur().d, -1);
        const Tarr& d = cur().d;
        Tarr list{0};
        // Skips the k prefix entries, which belong to this endpoint only. With k = 2, {4,3,1,5,-1}
        // yields {2,5,-1}.
        for (size_t q = static_cast<size_t>(k) + 1; q < d.size(); ++q) push(list, d[q]);
        return list;
    }

    // Completes the record at a register output. The memo receives only seg, without clock terms,
    // because those depend on the endpoint and combine_del_n adds them when the memo is used.
    void register_start(const Frame& f, int32_t x, int32_t t, int32_t c, int32_t l, const T_delay& seg) {
        T_STA_rec& rec = cur();
        rec.n_from_ref = x;
        rec.n_from_type = t;
        rec.n_from_clk_inp = c;
        // rec must have its n_from fields set by now, since del_KPE_clk_to_out reads them.
        if (c == 9 || c == 14) add_delays(rec.del, sdf_.del_KPE_clk_to_out(rec), false);
        const int32_t y = Sta::input_ref(m_, l, c);
        // Only when the launching register hangs on the searched clock r_ is the delay turned into
        // a skew figure. The data delay is scaled first so that the clock delays count in full:
        // 800 after scaling, plus 300 at the launch, minus 250 at the capture gives 850.
        if (line(y) == line(r_) && Pin(y & 0x1FF) == (r_ & 0x1FF)) {
            Fpga_generic::mult_delays(rec.del, Fpga_generic::options._skew_factor);
            add_delays(rec.del, Sta::con_del(m_, l, c), false);
            sub_delays(rec.del, Sta::con_del(m_, E_, N_), false);
        }
        save_delay(seg, x, f.C, f.o, end_get_delay(f.k), reg);
    }
    // The input buffer delay goes into the record but not into seg; combine_del_n adds it again
    // for each path rebuilt from the memo.
    void pad_start(const Frame& f, int32_t x, int32_t t, const T_delay& seg) {
        T_STA_rec& rec = cur();
        rec.n_from_ref = x;
        rec.n_from_type = t;
        add_delays(rec.del, db_.del_IBF.val, false);
        save_delay(seg, x, f.C, f.o, end_get_delay(f.k), pad);
    }
    // Ends the path at a driver that is not followed, without any extra start delay.
    void stop_start(const Frame& f, int32_t x, int32_t t, const T_delay& seg) {
        T_STA_rec& rec = cur();
        rec.n_from_ref = x;
        rec.n_from_type = t;
        save_delay(seg, x, f.C, f.o, end_get_delay(f.k), reg);
    }

    // Tells whether starts a and b are clocked by the same reference, and if so sets d to the
    // clock connection delay of a minus that of b. In the other cases d is zero, including a ref
    // of 0, which marks an empty memo entry.
    bool check_common_clk_del(int32_t a, int32_t b, T_delay& d) const {
        d = Lib_fpga::del_0;
        if (a == 0 || b == 0) return false;
        const int32_t la = line(a), lb = line(b);
        const int32_t ca = m_.Get_clk_input(la), cb = m_.Get_clk_input(lb);
        if (ca <= 0 || cb <= 0) return false;
        if (Sta::input_ref(m_, la, ca) != Sta::input_ref(m_, lb, cb)) return false;
        d = Sta::con_del(m_, la, ca);
        sub_delays(d, Sta::con_del(m_, lb, cb), false);
        return true;
    }

    // Offers one start as the new minimum and maximum of output o, comparing at the column of the
    // current mode. For a common clock the difference in clock delay is included: a candidate of
    // 500 against a stored 520 looks 20 shorter, but a clock arriving 30 later makes it +10, and
    // the minimum stays.
    void save_delay(const T_delay& cand, int32_t s, int32_t C, int32_t o, const Tarr& list, Kind kind) {
        T_STA_minmax_rec& rec = memo(C, o);
        rec.STA_calculated = true;
        T_STA_minmax& M = kind == reg ? rec.Q : rec.I;
        const int32_t md = Sta::mode();
        auto at = [md](const Lib_fpga::T_delay_tri& t) { return t[static_cast<size_t>(md)]; };
        T_delay dd{};
        bool common = kind == reg && check_common_clk_del(s, M.min.ref, dd);
        int64_t tr = diff(at(cand.rise), at(M.del_minmax.min_n.rise)) + (common ? at(dd.rise) : 0);
        int64_t tf = diff(at(cand.fall), at(M.del_minmax.min_n.fall)) + (common ? at(dd.fall) : 0);
        // One better edge is enough to replace the whole entry. 100/200 replaces a stored 120/150,
        // since the rise is 20 shorter although the fall is longer. Ties keep the earlier start.
        if (std::min(tr, tf) < 0) {
            M.del_minmax.min = at(cand.fall) < at(cand.rise) ? cand.fall : cand.rise;
            M.del_minmax.min_n = cand;
            M.min.ref = s;
            M.min.d = list;
        }
        // The clock difference is computed again because the stored maximum may have a different
        // start from the minimum.
        common = kind == reg && check_common_clk_del(s, M.max.ref, dd);
        tr = diff(at(cand.rise), at(M.del_minmax.max_n.rise)) + (common ? at(dd.rise) : 0);
        tf = diff(at(cand.fall), at(M.del_minmax.max_n.fall)) + (common ? at(dd.fall) : 0);
        if (std::max(tr, tf) > 0) {
            M.del_minmax.max = at(cand.rise) < at(cand.fall) ? cand.fall : cand.rise;
            M.del_minmax.max_n = cand;
            M.max.ref = s;
            M.max.d = list;
        }
    }

    // Derives candidates for output o of C from the extremes of its driver, adding seg to each. A
    // later search reaching C can then stop there without visiting the driver.
    void save_delay_comp(const T_delay& seg, int32_t C, int32_t o, int32_t l, int32_t p, int32_t i) {
        const T_STA_minmax_rec drv = memo(l, p);  // a copy: C may be l
        struct Entry {
            const Lib_fpga::T_STA_ref_rec* e;
            const T_delay* del;
            Kind kind;
        };
        const Entry entries[] = {{&drv.Q.min, &drv.Q.del_minmax.min_n, reg},
                                 {&drv.Q.max, &drv.Q.del_minmax.max_n, reg},
                                 {&drv.I.min, &drv.I.del_minmax.min_n, pad},
                                 {&drv.I.max, &drv.I.del_minmax.max_n, pad}};
        for (const Entry& en : entries) {
            // A ref of 0 means that the driver has no start of this kind.
            if (en.e->ref == 0) continue;
            T_delay cand = *en.del;
            add_delays(cand, seg, false);
            Tarr list{0};
            // The list runs from the endpoint side to the start, so C's own input comes first:
            // input 4 before {2,7,-1} gives {3,4,7,-1}.
            push(list, i);
            for (int32_t q = 1; q <= en.e->d[0] && static_cast<size_t>(q) < en.e->d.size(); ++q)
                push(list, en.e->d[static_cast<size_t>(q)]);
            save_delay(cand, en.e->ref, C, o, list, en.kind);
        }
    }

    // Completes the current path with up to four stored extremes, one record each. Minimum and
    // maximum are not compared, so the same start can appear twice.
    void use_prev_STA(int32_t C, int32_t o) {
        const int32_t c = count();
        const T_STA_minmax_rec mm = memo(C, o);
        std::vector<T_STA_rec> recs;
        auto take = [&](const Lib_fpga::T_STA_ref_rec& e, const T_delay& d, Kind kind) {
            // The records are collected outside paths_ because combine_del_n still reads the open
            // record c, which the first of them may replace.
            if (e.ref != 0) recs.push_back(combine_del_n(d, c, e.ref, e.d, kind));
        };
        take(mm.Q.min, mm.Q.del_minmax.min_n, reg);
        take(mm.Q.max, mm.Q.del_minmax.max_n, reg);
        take(mm.I.min, mm.I.del_minmax.min_n, pad);
        take(mm.I.max, mm.I.del_minmax.max_n, pad);
        const bool done = c > 0 && complete_list(paths_[static_cast<size_t>(c)].d);
        // An open record is overwritten and a complete one is kept. With c = 5 open and three
        // results, slots 5 to 7 are filled and the count becomes 7.
        const int32_t pos = done || c == 0 ? c + 1 : c;
        paths_.resize(static_cast<size_t>(pos) + recs.size());
        for (size_t j = 0; j < recs.size(); ++j) {
            recs[j].idx = pos + static_cast<int32_t>(j);
            paths_[static_cast<size_t>(pos) + j] = std::move(recs[j]);
        }
        paths_[0].clk_ref = static_cast<int32_t>(paths_.size()) - 1;
    }

    // Builds a full record from the current path and one memo entry. The endpoint comes from
    // record c; its inputs and delay are taken over only while that record is still open, as a
    // complete one is no prefix.
    T_STA_rec combine_del_n(const T_delay& delay, int32_t c, int32_t s, const Tarr& list, Kind kind) {
        T_STA_rec rec;
        Fpga_utils::init_arr(rec.d);
        rec.clk_ref = r_;
        if (c > 0) {
            const T_STA_rec& cr = paths_[static_cast<size_t>(c)];
            rec.n_to_ref = cr.n_to_ref;
            rec.n_to_type = cr.n_to_type;
            rec.n_to_clk_inp = cr.n_to_clk_inp;
            rec.n_to_outpin = cr.n_to_outpin;
            if (!complete_list(cr.d)) {
                rec.d = cr.d;
                rec.del = cr.del;
            }
        }
        rec.n_from_ref = s;
        rec.n_from_type = Sta::type_word(m_, line(s));
        rec.n_from_clk_inp = m_.Get_clk_input_o(line(s), Pin(s & 0x1FF));
        add_delays(rec.del, delay, false);
        for (int32_t q = 1; q <= list[0] && static_cast<size_t>(q) < list.size(); ++q)
            push(rec.d, list[static_cast<size_t>(q)]);
        if (kind == pad) {
            // Pad starts have no clock, so they leave before the clock terms.
            add_delays(rec.del, db_.del_IBF.val, false);
            return rec;
        }
        const int32_t f = rec.n_from_clk_inp;
        // The start delay depends on the clock input: 9 and 14 use the clock-to-output tables, 1
        // to 8 the RAM value, and others add nothing.
        if (f == 9 || f == 14)
            add_delays(rec.del, sdf_.del_KPE_clk_to_out(rec), false);
        else if (f >= 1 && f <= 8)
            add_delays(rec.del, db_.del_RAM_CLK_DO.val, false);
        // Adds the clock delay at the launch and subtracts the one at the capture, when both ends
        // have a clock input: 700 + 300 - 250 gives 750.
        if (rec.clk_ref != 0 && f > 0 && rec.n_to_clk_inp > 0) {
            add_delays(rec.del, Sta::con_del(m_, line(rec.n_from_ref), f), false);
            sub_delays(rec.del, Sta::con_del(m_, line(rec.n_to_ref), rec.n_to_clk_inp), false);
        }
        return rec;
    }

    TFPGA_sdf& sdf_;
    Fpga_generic::TFPGA_generic& m_;
    const Tdel_all_rec& db_;
    int32_t r_, N_, E_;
    T_STA_inp_arr& paths_;
};

}  // namespace

// Appends the paths ending at output o of component E to paths, whose element 0 must exist as the
// count holder. r is the capture clock reference and N the input of E whose connection delay is
// subtracted as the capture clock delay. The memo outlives the call, so later calls reuse its
// results.
void TFPGA_sdf::Get_delay_from_D_L(int32_t r, int32_t N, int32_t E, int32_t o, T_STA_inp_arr& paths) {
    Search(*this, r, N, E, paths).run(o);
}

}  // namespace Fpga_sdf
