// The operations of a job file, their cross references (tools, stations,
// subprograms) and the checks of the whole job once it is read: a subprogram
// keeps one station, cuts end where their strokes end, clamp cycles keep one
// Y offset, and every number is one a press can carry out (see job_reading.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "korvante/cut_rule.h"
#include "korvante/job_reading.h"
#include "korvante/op_kinds.h"

namespace korvante::job_reading {
namespace {

using K = op_kinds::Key;

// Host table sizes (host/host.h): station records.
constexpr int max_stations = 128;
// Two radii of an arc count as the same within this distance, millimetres.
constexpr double radius_tolerance = 0.01;

// The punching tool of an operation, with its optional angle and index flag.
void read_tool_use(Check &c, const OpObject &o, Operation *op, References *refs,
                   bool laser_allowed = false) {
    if (integer(c, o, K::tool, required, &op->tool))
        refs->tools.push_back(ToolUse{refs->current, op->tool, laser_allowed});
}

// At an auto-index station the tool turns to the operation's angle (0 too:
// the station may stand elsewhere), or to its own when the operation gives
// none.
void auto_index(Check &c, const std::map<int, double> &tools, const Path &path, Operation *op,
                bool own_angle, bool index_false) {
    auto auto_index = tools.find(op->tool);
    if (auto_index == tools.end()) return;
    if (!own_angle) op->angle = auto_index->second;
    const bool turns = own_angle || op->angle != 0;
    if (index_false && turns)
        fault(c, member(path, "index"),
              "false, but the tool's station indexes: the angle would not be struck");
    else if (turns)
        op->index = 1;
}

void read_angle_and_index(Check &c, const OpObject &o, Operation *op) {
    const bool own_angle = angle(c, o, K::angle, optional, &op->angle);
    op->angle_given = own_angle;
    bool index = false;
    const bool index_given = flag(c, o, K::index, &index);
    if (index_given) op->index = index ? 1 : 0;
    c.angle_read = Check::AngleRead{true, own_angle, index_given && !index, c.faults.size()};
    auto_index(c, c.auto_index_tools, o.path, op, own_angle, index_given && !index);
}

void read_operation(Check &c, const Value &v, const Path &path, bool in_subprogram,
                    Operation *op, References *refs);

// The cuts of a list read before the job's tools and units, read again
// from their places in the text: each in its place in the list, its faults
// in the place of those it had (an index fault among them: it is not
// worked out again).
void read_cuts_again(Check &c, const Value &list, int sub, const Job *job, Streamed::List &l) {
    if (l.cuts.empty()) return;
    Check again{c.name, {}};
    again.doc = c.doc;
    again.lengths = c.lengths;
    again.auto_index_tools = c.auto_index_tools;
    json_reading::Document text;
    std::vector<std::string> faults;
    std::vector<long> shift;  // after each cut, how many faults more than before
    std::size_t kept = 0;
    long more = 0;
    for (const Streamed::List::Cut &cut : l.cuts) {
        for (; kept < cut.begin; ++kept) faults.push_back(std::move(l.check.faults[kept]));
        again.faults.clear();
        References refs;  // the same as the pass's
        refs.job = job;
        refs.current = Place{sub, cut.op};
        Operation op;
        read_operation(again, c.doc->element_again(list, cut.op, &text), l.path.element(cut.op),
                       sub >= 0, &op, &refs);
        l.ops[cut.op] = op;
        l.angles[cut.op] = 0;
        for (std::string &f : again.faults) faults.push_back(std::move(f));
        kept = cut.end;
        more += static_cast<long>(again.faults.size()) - static_cast<long>(cut.end - cut.begin);
        shift.push_back(more);
    }
    for (; kept < l.check.faults.size(); ++kept) faults.push_back(std::move(l.check.faults[kept]));
    l.check.faults.swap(faults);
    c.key_twice = c.key_twice || again.key_twice;
    // The places of the index faults still to be worked out.
    std::vector<std::pair<std::uint32_t, std::size_t>> index_false;
    std::size_t k = 0;
    for (const auto &f : l.index_false) {
        while (k < l.cuts.size() && l.cuts[k].op < f.first) ++k;
        if (k < l.cuts.size() && l.cuts[k].op == f.first) continue;  // a cut, read again
        index_false.emplace_back(f.first, static_cast<std::size_t>(static_cast<long>(f.second) +
                                                                   (k ? shift[k - 1] : 0)));
    }
    l.index_false.swap(index_false);
}

// The auto-index of a list read before the turret: each operation's angle
// and index as read_angle_and_index would have made them, its fault in its
// place among the list's faults.
void auto_index_list(const Check &c, Streamed::List &l) {
    if (c.auto_index_tools.empty()) return;
    std::vector<std::string> faults;
    std::size_t kept = 0, next = 0;  // faults of the list moved; the next index-false operation
    for (std::size_t i = 0; i < l.ops.size(); ++i) {
        Operation &op = l.ops[i];
        const std::uint8_t a = l.angles[i];
        if (a & 1) {
            const bool index_false = (a & 4) != 0;
            std::size_t at = 0;
            if (index_false) {
                at = l.index_false[next++].second;
                for (; kept < at; ++kept) faults.push_back(std::move(l.check.faults[kept]));
            }
            const std::size_t before = l.check.faults.size();
            auto_index(l.check, c.auto_index_tools, l.path.element(i), &op, (a & 2) != 0,
                       index_false);
            if (l.check.faults.size() != before) {
                faults.push_back(std::move(l.check.faults.back()));
                l.check.faults.pop_back();
            }
        }
    }
    for (; kept < l.check.faults.size(); ++kept) faults.push_back(std::move(l.check.faults[kept]));
    l.check.faults.swap(faults);
}

void read_nibble(Check &c, const OpObject &o, Operation *op, References *refs) {
    point(c, o, K::start, required, &op->x, &op->y);
    if (op->op != Op::nibble_circle) point(c, o, K::end, required, &op->ex, &op->ey);
    if (op->op != Op::nibble_line) {
        if (point(c, o, K::centre, required, &op->cx, &op->cy)) {
            double r1 = std::hypot(op->x - op->cx, op->y - op->cy);
            if (!(r1 > radius_tolerance)) {
                fault(c, member(o.path, "centre"), "lies on the start point");
            } else if (op->op == Op::nibble_arc) {
                double r2 = std::hypot(op->ex - op->cx, op->ey - op->cy);
                if (std::fabs(r1 - r2) > radius_tolerance) {
                    char buf[160];
                    const int decimals = c.lengths.mm == 1.0 ? 3 : 4;
                    std::snprintf(buf, sizeof buf,
                                  "start and end are not the same distance from the centre "
                                  "(%.*f and %.*f)",
                                  decimals, r1 / c.lengths.mm, decimals, r2 / c.lengths.mm);
                    fault(c, o.path, buf);
                }
            }
        }
        flag(c, o, K::ccw, &op->ccw);
    }
    read_tool_use(c, o, op, refs);
    if (length(c, o, K::pitch, required, &op->pitch)) positive(c, o, K::pitch, op->pitch);
    int select = 0;
    if (integer(c, o, K::nibble_select, optional, &select)) {
        in_range(c, o, K::nibble_select, select, 0, 3);
        op->nibble_select = static_cast<std::int8_t>(select & 3);
    }
    read_angle_and_index(c, o, op);
}

// A cut's count and step, as given or planned (korvante/cut_rule.h): both,
// one of them, or neither and the tool's footprint less the overlap. The
// step's old name `length` is still read; both names together are a fault.
void read_cut_numbers(Check &c, const OpObject &o, bool ends_read, Operation *op,
                      const References *refs) {
    Value v;
    const bool old_name = field(c, o, K::length, optional, &v);
    if (old_name && field(c, o, K::step, optional, &v)) {
        fault(c, member(o.path, "length"), "the old name of step: give only one of the two");
        return;
    }
    const K step_key = old_name ? K::length : K::step;
    CutGiven given;
    bool sound = true;
    if (length(c, o, step_key, optional, &given.step) && !(given.step > 0)) {
        positive(c, o, step_key, given.step);
        sound = false;
    }
    if (integer(c, o, K::count, optional, &given.count) && given.count < 1) {
        at_least(c, o, K::count, given.count, 1);
        sound = false;
    }
    if (length(c, o, K::overlap, optional, &given.overlap)) {
        if (given.overlap < 0) {
            not_negative(c, o, K::overlap, given.overlap);
            sound = false;
        } else if (given.count > 0 || given.step > 0) {
            fault(c, member(o.path, "overlap"),
                  "only for a cut planned from its tool, without count and step");
            sound = false;
        }
    }
    // The footprint along the cut is the tool's as it strikes: at an
    // auto-index station turned to its own angle when the cut gives none.
    if (!angle(c, o, K::angle, optional, &op->angle)) {
        auto auto_index = c.auto_index_tools.find(op->tool);
        if (auto_index != c.auto_index_tools.end()) op->angle = auto_index->second;
    }
    // A tool that is not in the library is reported with the references.
    if (!sound || !ends_read || !refs->job) return;
    given.x = op->x, given.y = op->y, given.ex = op->ex, given.ey = op->ey;
    given.tool_angle = op->angle;
    for (const Tool &t : refs->job->tools)
        if (t.number == op->tool) given.tool = &t;
    if (!given.tool && given.count == 0 && given.step == 0) return;
    const CutPlan plan = plan_cut(given, program_unit(refs->job->program.units), c.lengths);
    if (!plan.fault.empty()) {
        fault(c, o.path, plan.fault);
        return;
    }
    op->count = plan.count;
    op->length = plan.step;
}

// The keys that each operation takes, "op" included (korvante/op_kinds.h).
Keys op_keys(Op op) {
    static const std::vector<std::vector<std::string_view>> keys = [] {
        std::vector<std::vector<std::string_view>> all;
        for (const op_kinds::Kind &k : op_kinds::kinds) {
            std::vector<std::string_view> list = {"op"};
            for (const op_kinds::KeySpec &spec : op_kinds::keys_of(k.op)) {
                if (spec.has_old_name) list.push_back(op_kinds::name(spec.old_name));
                list.push_back(op_kinds::name(spec.key));
            }
            all.push_back(std::move(list));
        }
        return all;
    }();
    return keys[static_cast<std::size_t>(op)];
}

// Reads the "op" member: false when it is missing or names no operation.
bool op_kind(Check &c, const OpObject &o, Op *op) {
    Value it;
    if (!field(c, o, K::op, required, &it)) return false;
    if (!it.is_string()) {
        fault(c, member(o.path, "op"), "not a text (" + found(it) + ")");
        return false;
    }
    const std::string_view name = it.as_string();
    for (const op_kinds::Kind &k : op_kinds::kinds) {
        if (name == k.name) {
            *op = k.op;
            return true;
        }
    }
    std::string all;
    std::vector<std::string_view> names;
    for (const op_kinds::Kind &k : op_kinds::kinds) {
        all += (all.empty() ? "" : ", ") + std::string(k.name);
        names.push_back(k.name);
    }
    const std::string near = did_you_mean(name, names);
    fault(c, member(o.path, "op"), "unknown operation " + quoted(name) +
                                       (near.empty() ? " (one of " + all + ")" : near));
    return false;
}

void read_operation(Check &c, const Value &v, const Path &path, bool in_subprogram,
                    Operation *op, References *refs) {
    if (!v.is_object()) {
        fault(c, path, "not an object (" + found(v) + ")");
        return;
    }
    OpObject o(path);
    collect_operation(c, v, &o);
    if (!op_kind(c, o, &op->op)) return;
    // A key that this kind does not take: the faults as every object has them.
    if (o.odd || (o.given & ~op_kinds::keys_taken(op->op))) {
        Object all;
        open_object(c, v, path, op_keys(op->op), &all);
    }

    switch (op->op) {
    case Op::tool:
        if (integer(c, o, K::station, required, &op->tool)) {
            if (op->tool < 1)
                at_least(c, o, K::station, op->tool, 1);
            else
                refs->stations.push_back(StationUse{refs->current, op->tool});
        }
        break;
    case Op::hit: {
        length(c, o, K::x, required, &op->x);
        length(c, o, K::y, required, &op->y);
        read_tool_use(c, o, op, refs);
        read_angle_and_index(c, o, op);
        bool off = false;
        if (flag(c, o, K::hit_off, &off)) op->hit_off = off ? 1 : 0;
        break;
    }
    case Op::move:
    case Op::sheet_move:
        length(c, o, K::x, required, &op->x);
        length(c, o, K::y, required, &op->y);
        break;
    case Op::nibble_line:
    case Op::nibble_circle:
    case Op::nibble_arc: read_nibble(c, o, op, refs); break;
    case Op::cut: {
        const bool start = point(c, o, K::start, required, &op->x, &op->y);
        const bool end = point(c, o, K::end, required, &op->ex, &op->ey);
        read_tool_use(c, o, op, refs);
        read_cut_numbers(c, o, start && end, op, refs);
        int select = 0;
        if (integer(c, o, K::hit_select, optional, &select)) {
            in_range(c, o, K::hit_select, select, 0, 7);
            op->hit_select = static_cast<std::int8_t>(select & 7);
        }
        if (integer(c, o, K::hit_bit, optional, &select)) {
            in_range(c, o, K::hit_bit, select, 0, 1);
            op->hit_bit = static_cast<std::int8_t>(select & 1);
        }
        read_angle_and_index(c, o, op);
        break;
    }
    case Op::sub_call:
        if (in_subprogram) fault(c, path, "a subprogram cannot call a subprogram");
        read_tool_use(c, o, op, refs, true);
        if (integer(c, o, K::number, required, &op->number))
            refs->calls.push_back(CallUse{refs->current, op->number, op->tool});
        length(c, o, K::x, required, &op->x);
        length(c, o, K::y, required, &op->y);
        break;
    case Op::stop:
    case Op::trap_door:
    case Op::tab_break: break;
    case Op::nc: {
        std::string t;
        if (text(c, o, K::text, required, max_nc_text_length, &t)) op->text = t;
        break;
    }
    case Op::feedrate:
        if (number(c, o, K::value, required, &op->value)) not_negative(c, o, K::value, op->value);
        break;
    case Op::dwell:
        if (number(c, o, K::time, required, &op->value)) not_negative(c, o, K::time, op->value);
        break;
    case Op::reposition: {
        if (!in_subprogram) refs->repositions.push_back(refs->current.op);
        if (in_subprogram) fault(c, path, "a subprogram cannot reposition the sheet");
        point(c, o, K::at, required, &op->x, &op->y);
        length(c, o, K::shift, required, &op->shift);
        length(c, o, K::y_offset, optional, &op->y_offset);
        flag(c, o, K::move_y, &op->move_y);
        break;
    }
    case Op::grid: {
        length(c, o, K::x, required, &op->x);
        length(c, o, K::y, required, &op->y);
        Value n;
        if (field(c, o, K::count, required, &n)) {
            const Path p = member(path, "count");
            if (!n.is_array() || n.size() != 2) {
                fault(c, p, "not a pair of integers [nx, ny]");
            } else {
                if (as_int(c, n.at(0), element(p, 0), &op->nx) && op->nx < 1)
                    fault(c, element(p, 0), "must be 1 or more");
                if (as_int(c, n.at(1), element(p, 1), &op->ny) && op->ny < 1)
                    fault(c, element(p, 1), "must be 1 or more");
            }
        }
        point(c, o, K::pitch, required, &op->pitch_x, &op->pitch_y);
        read_tool_use(c, o, op, refs);
        read_angle_and_index(c, o, op);
        break;
    }
    case Op::bolt_hole_circle:
        point(c, o, K::centre, required, &op->cx, &op->cy);
        if (length(c, o, K::radius, required, &op->radius)) positive(c, o, K::radius, op->radius);
        if (integer(c, o, K::count, required, &op->count)) at_least(c, o, K::count, op->count, 1);
        angle(c, o, K::start_angle, optional, &op->start_angle);
        read_tool_use(c, o, op, refs);
        read_angle_and_index(c, o, op);
        break;
    }
}

}  // namespace

namespace {
// Large pages for the room of a long list, where the system gives them on
// asking: a job of a million operations touches some hundred of them in
// place of some ten thousand small ones.
void ask_large_pages(const void *room, std::size_t bytes) {
#if defined(__linux__)
    const std::uintptr_t large = std::uintptr_t(2) << 20;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(room);
    const std::uintptr_t begin = (at + large - 1) & ~(large - 1);
    const std::uintptr_t end = (at + bytes) & ~(large - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)room;
    (void)bytes;
#endif
}
}  // namespace

Path Place::path(const char *key) const {
    const Path op_path =
        sub < 0 ? Path("operations").element(op)
                : Path("subprograms").element(static_cast<std::size_t>(sub)).member("operations").element(op);
    return key ? op_path.member(key) : op_path;
}

void Streamed::element(int sub, std::uint32_t array, std::size_t index, const Value &v) {
    if (lists_.empty() || lists_.back().first != array) {
        lists_.emplace_back(array, List{Check{name_, {}}, {}, {}, {}, {}, {}, {}});
        List &l = lists_.back().second;
        l.check.doc = doc_;
        l.path = sub < 0 ? Path("operations")
                         : Path("subprograms").element(static_cast<std::size_t>(sub)).member("operations");
        // The job's own list holds most of the text: room for an operation
        // in every 48 bytes of what is left of it (a hit takes 40 to 70;
        // room never touched costs no memory), so that the list is mostly
        // not copied as it grows.
        if (sub < 0) {
            const std::size_t room = (text_size_ - v.offset()) / 48 + 1;
            l.ops.reserve(room);
            l.angles.reserve(room);
            l.refs.tools.reserve(room);
            ask_large_pages(l.ops.data(), room * sizeof(Operation));
        }
    }
    List &l = lists_.back().second;
    l.refs.current = Place{sub, static_cast<std::uint32_t>(index)};
    l.check.angle_read = {};
    const std::size_t before = l.check.faults.size();
    Operation &op = l.ops.emplace_back();
    read_operation(l.check, v, l.path.element(index), sub >= 0, &op, &l.refs);
    if (op.op == Op::cut)
        l.cuts.push_back(List::Cut{static_cast<std::uint32_t>(index), before, l.check.faults.size()});
    const Check::AngleRead &a = l.check.angle_read;
    l.angles.push_back(static_cast<std::uint8_t>((a.read ? 1 : 0) | (a.own_angle ? 2 : 0) |
                                                 (a.index_false ? 4 : 0)));
    if (a.read && a.index_false)
        l.index_false.emplace_back(static_cast<std::uint32_t>(index), a.faults);
}

Streamed::List *Streamed::list(std::uint32_t array) {
    for (auto &l : lists_)
        if (l.first == array) return &l.second;
    return nullptr;
}

namespace {
template <class T>
void append(std::vector<T> &to, std::vector<T> &from) {
    if (to.empty()) to.swap(from);
    else to.insert(to.end(), from.begin(), from.end());
}
}  // namespace

void read_operations(Check &c, const Value &list, const Path &path, int sub,
                     Operations *ops, References *refs) {
    if (c.streamed && list.streamed()) {
        Streamed::List *l = c.streamed->list(list.node_index());
        if (!l) return;  // no element
        // The pass read the list before the rest of the job: any length of a
        // file in inches depends on it; such a list is read again, from each
        // operation's place in the text, now that the rest is known.
        if (c.lengths.mm != file_mm.mm) {
            *l = Streamed::List{};  // its memory, before the list is read again
            ops->reserve(ops->size() + list.size());
            json_reading::Document read_again;
            for (std::size_t i = 0; i < list.size(); ++i) {
                refs->current = Place{sub, static_cast<std::uint32_t>(i)};
                Operation op;
                read_operation(c, c.doc->element_again(list, i, &read_again), element(path, i),
                               sub >= 0, &op, refs);
                ops->push_back(op);
            }
            return;
        }
        read_cuts_again(c, list, sub, refs->job, *l);
        auto_index_list(c, *l);
        append(c.faults, l->check.faults);
        c.key_twice = c.key_twice || l->check.key_twice;
        append(*ops, l->ops);
        append(refs->tools, l->refs.tools);
        append(refs->stations, l->refs.stations);
        append(refs->calls, l->refs.calls);
        append(refs->repositions, l->refs.repositions);
        return;
    }
    ops->reserve(ops->size() + list.size());
    list.for_each([&](const Value &v, std::size_t i) {
        refs->current = Place{sub, static_cast<std::uint32_t>(i)};
        Operation op;
        read_operation(c, v, element(path, i), sub >= 0, &op, refs);
        ops->push_back(op);
    });
}


namespace {

// ---- Cross references ------------------------------------------------------------

// Operations that work with a tool, and so with the station it sits in.
bool uses_tool(const Operation &op) { return op_kinds::of(op.op).tool_work; }

// The station an operation works with (0: none, or a tool in no station).
int station_used(const Operation &op, const std::map<int, int> &station_of_tool) {
    if (!uses_tool(op)) return 0;
    auto s = station_of_tool.find(op.tool);
    return s == station_of_tool.end() ? 0 : s->second;
}

// The station a list of operations begins with, as the host takes it.
int first_station(const Operations &ops, const std::map<int, int> &station_of_tool) {
    return op_kinds::first_station(ops, [&](int tool) {
        auto s = station_of_tool.find(tool);
        return s == station_of_tool.end() ? 0 : s->second;
    });
}

}  // namespace

void check_turret(Check &c, const Job &machine) {
    std::set<int> tools, stations;
    std::map<int, int> station_of_tool;
    for (std::size_t i = 0; i < machine.tools.size(); ++i) {
        const Tool &t = machine.tools[i];
        if (t.number >= 1 && !tools.insert(t.number).second)
            fault(c, member(element("tools", i), "number"),
                  "tool " + std::to_string(t.number) + " is in the library twice");
    }
    for (std::size_t i = 0; i < machine.stations.size(); ++i) {
        const Station &s = machine.stations[i];
        const Path p = element("stations", i);
        if (s.station < 1) continue;
        if (!stations.insert(s.station).second)
            fault(c, member(p, "station"), "station " + std::to_string(s.station) + " is given twice");
        auto in = station_of_tool.emplace(s.tool, s.station);
        if (!in.second)
            fault(c, member(p, "tool"),
                  "tool " + std::to_string(s.tool) + " is already in station " +
                      std::to_string(in.first->second));
    }
}

void check_references(Check &c, const Job &job, const References &refs) {
    std::map<int, const Tool *> tools;
    for (std::size_t i = 0; i < job.tools.size(); ++i) {
        const Tool &t = job.tools[i];
        if (t.number < 1) continue;
        if (!tools.emplace(t.number, &t).second)
            fault(c, member(element("tools", i), "number"),
                  "tool " + std::to_string(t.number) + " is in the library twice");
    }

    if (job.stations.size() > static_cast<std::size_t>(max_stations))
        fault(c, "stations", "more than " + std::to_string(max_stations) + " stations");
    std::map<int, int> station_of_tool, tool_of_station;
    for (std::size_t i = 0; i < job.stations.size(); ++i) {
        const Station &s = job.stations[i];
        const Path p = element("stations", i);
        if (s.station < 1) continue;
        if (!tool_of_station.emplace(s.station, s.tool).second)
            fault(c, member(p, "station"),
                  "station " + std::to_string(s.station) + " is given twice");
        if (!tools.count(s.tool)) {
            fault(c, member(p, "tool"), "no tool " + std::to_string(s.tool) + " in the library");
            continue;
        }
        auto in = station_of_tool.emplace(s.tool, s.station);
        if (!in.second)
            fault(c, member(p, "tool"),
                  "tool " + std::to_string(s.tool) + " is already in station " +
                      std::to_string(in.first->second));
    }

    // Operations come in runs of one tool: the last use found sound is not
    // looked up again.
    const ToolUse *sound = nullptr;
    for (const ToolUse &u : refs.tools) {
        if (sound && u.tool == sound->tool && u.laser_allowed == sound->laser_allowed) continue;
        auto t = tools.find(u.tool);
        if (t == tools.end()) {
            fault(c, u.at.path("tool"), "no tool " + std::to_string(u.tool) + " in the library");
        } else if (!station_of_tool.count(u.tool) && !(u.laser_allowed && t->second->laser)) {
            fault(c, u.at.path("tool"), "tool " + std::to_string(u.tool) + " is in no station");
        } else {
            sound = &u;
        }
    }
    for (const StationUse &u : refs.stations)
        if (!tool_of_station.count(u.station))
            fault(c, u.at.path("station"), "no station " + std::to_string(u.station) + " in the turret");

    std::set<int> numbers;
    for (std::size_t i = 0; i < job.subprograms.size(); ++i) {
        const int n = job.subprograms[i].number;
        const Path p = member(element("subprograms", i), "number");
        if (n <= job.program.number) {
            fault(c, p,
                  "must be above the program number " + std::to_string(job.program.number));
        } else if (!numbers.insert(n).second) {
            fault(c, p, "subprogram " + std::to_string(n) + " is given twice");
        }
    }
    for (const CallUse &u : refs.calls) {
        if (!numbers.count(u.number)) {
            fault(c, u.at.path("number"), "no subprogram " + std::to_string(u.number));
            continue;
        }
        // The host writes a subprogram once, for the station that its first
        // tool sits in, and the call loads the station of the call's tool: the
        // two must agree, or the subprogram punches with another tool.
        auto t = tools.find(u.tool);
        auto call_station = station_of_tool.find(u.tool);
        if (t == tools.end()) continue;
        for (const Subprogram &sub : job.subprograms) {
            if (sub.number != u.number) continue;
            int first = first_station(sub.operations, station_of_tool);
            // A laser call writes no T word: the press keeps the station it
            // holds, and the subprogram would punch with that tool.
            if (t->second->laser && first > 0)
                fault(c, u.at.path("tool"),
                      "subprogram " + std::to_string(u.number) + " begins with station " +
                          std::to_string(first) + "; the call's tool " +
                          std::to_string(u.tool) + " is a laser tool, which loads no station");
            else if (!t->second->laser && call_station != station_of_tool.end() && first > 0 &&
                     first != call_station->second)
                fault(c, u.at.path("tool"),
                      "subprogram " + std::to_string(u.number) + " begins with station " +
                          std::to_string(first) + "; the call's tool is in station " +
                          std::to_string(call_station->second));
            break;
        }
    }
}

// ---- What the press can do ---------------------------------------------------------

// A subprogram runs at whatever point it is called from: a tool change inside
// it would park the head from there, so it keeps one station throughout.
void check_subprogram_tools(Check &c, const Job &job) {
    std::map<int, int> station_of_tool;
    for (const Station &st : job.stations) station_of_tool.emplace(st.tool, st.station);
    for (std::size_t i = 0; i < job.subprograms.size(); ++i) {
        const Operations &ops = job.subprograms[i].operations;
        const Path p = member(element("subprograms", i), "operations");
        const int first = first_station(ops, station_of_tool);
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const int s = station_used(ops[k], station_of_tool);
            if (ops[k].op == Op::tool)
                fault(c, element(p, k), "a subprogram cannot change tools");
            else if (s > 0 && s != first)
                fault(c, member(element(p, k), "tool"),
                      "a subprogram cannot change tools: station " + std::to_string(s) +
                          " after station " + std::to_string(first));
        }
    }
}

// The carriage moves by the Y offset at the first clamp cycle only and keeps
// it: every cycle carries the same offset, and a first cycle that makes no Y
// move cannot have one.
void check_clamp_cycles(Check &c, const Job &job, const References &refs) {
    bool seen = false;
    double first_offset = 0;
    for (const std::uint32_t i : refs.repositions) {
        const Operation &op = job.operations[i];
        const Path p = element("operations", i);
        if (!seen) {
            seen = true;
            first_offset = op.y_offset;
            if (!op.move_y && op.y_offset != 0.0)
                fault(c, member(p, "y_offset"),
                      "the first clamp cycle makes no Y move (move_y false): its y_offset must be 0");
        } else if (op.y_offset != first_offset) {
            fault(c, member(p, "y_offset"),
                  "every clamp cycle keeps the Y offset of the first (" +
                      length_text(first_offset, c.lengths) + ")");
        }
    }
}

namespace {
// ---- Magnitudes no press has ------------------------------------------------------

// Every number of a job is a value that a press can carry out, written with
// all its digits: positions and lengths within max_position, angles within
// max_angle_degrees, feed rates and dwells within their ranges, and a length
// that is not 0 at least one unit of the program (0.01 mm, 0.001 inch), so
// that it is not written as 0. The host expands grids and bolt-hole circles
// into single hits: the whole job holds at most max_hits of them.
constexpr double max_position = 100000.0;       // mm
constexpr double max_angle_degrees = 3600.0;
constexpr double max_feed = 100000.0;            // host feed-rate units
constexpr double min_max_feedrate = 1.0;         // 0 also allowed: every S word is S100
constexpr double max_dwell_seconds = 1000.0;
constexpr long long max_hits = 10000000;
constexpr int max_line_number_increment = 1000;

// Where a value stands: base, then an element of it, a key and an element of
// that, each when given. Its path is made only when a fault names it.
struct At {
    const Path *base;
    std::size_t elem = npos;
    const char *key = nullptr;
    std::size_t index = npos;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    Path path() const {
        Path p = *base;
        if (elem != npos) p = p.element(elem);
        if (key) p = p.empty() ? Path(key) : p.member(key);  // a top-level literal: its steps
        if (index != npos) p = p.element(index);
        return p;
    }
    At member(const char *k) const { return At{base, elem, k, npos}; }
    At element(std::size_t i) const { return At{base, elem, key, i}; }
};

const Path document;

// A value at the top level: "machine.table[0]" stands as one key.
At top(const char *key) { return At{&document, At::npos, key, At::npos}; }

struct Limits {
    Check &c;
    double unit_mm;          // one unit of the program, in millimetres
    const char *unit_text;   // the same, as the fault names it
    double decimal;          // the last decimal of a length word: 0.01 or 0.001

    // A position or an offset: a press reaches no further.
    void position(const At &at, double v) const {
        if (std::fabs(v) > max_position)
            fault(c, at.path(), "outside " + span(max_position) + " mm: no press reaches it");
    }
    void point(const At &at, double x, double y) const {
        position(at.element(0), x);
        position(at.element(1), y);
    }
    // A length: at most max_position, and 0 or at least one unit.
    void length(const At &at, double v) const {
        if (std::fabs(v) > max_position) {
            fault(c, at.path(), "longer than " + limit(max_position) + " mm: no press has it");
        } else if (v != 0 && std::fabs(v) < unit_mm * (1 - 1e-9)) {
            fault(c, at.path(), std::string("shorter than one unit of the program (") + unit_text +
                                    "): it would be written as 0");
        }
    }
    // An angle in degrees.
    void degrees(const At &at, double v) const {
        if (std::fabs(v) > max_angle_degrees * (1 + 1e-12))
            fault(c, at.path(), "outside " + span(max_angle_degrees) + " degrees");
    }
    void radians(const At &at, double v) const { degrees(at, v * degrees_per_radian); }
    void feed(const At &at, double v) const {
        if (v > max_feed)
            fault(c, at.path(), "above " + limit(max_feed) + " (host feed-rate units)");
    }

    static std::string limit(double v) { return std::to_string(static_cast<long long>(v)); }
    static std::string span(double v) { return "-" + limit(v) + " to " + limit(v); }
};

// How many single hits an operation gives once the host has expanded it.
long long hits_of(const Operation &op) {
    switch (op.op) {
    case Op::hit: return 1;
    case Op::grid: return op.nx < 1 || op.ny < 1 ? 0 : static_cast<long long>(op.nx) * op.ny;
    case Op::bolt_hole_circle: return op.count < 1 ? 0 : op.count;
    default: return 0;
    }
}

void check_operation_limits(const Limits &l, const Operation &op, const At &at) {
    const auto key = [&](const char *k) { return at.member(k); };
    switch (op.op) {
    case Op::hit:
    case Op::move:
    case Op::sheet_move:
    case Op::sub_call:
        l.position(key("x"), op.x);
        l.position(key("y"), op.y);
        break;
    case Op::nibble_line:
    case Op::nibble_circle:
    case Op::nibble_arc:
    case Op::cut:
        l.point(key("start"), op.x, op.y);
        if (op.op != Op::nibble_circle) l.point(key("end"), op.ex, op.ey);
        if (op.op == Op::nibble_circle || op.op == Op::nibble_arc)
            l.point(key("centre"), op.cx, op.cy);
        if (op.op == Op::cut)
            l.length(key("step"), op.length);
        else
            l.length(key("pitch"), op.pitch);
        break;
    case Op::reposition:
        l.point(key("at"), op.x, op.y);
        l.position(key("shift"), op.shift);
        l.position(key("y_offset"), op.y_offset);
        break;
    case Op::grid: {
        l.position(key("x"), op.x);
        l.position(key("y"), op.y);
        l.length(key("pitch").element(0), op.pitch_x);
        l.length(key("pitch").element(1), op.pitch_y);
        // The last hit of the grid is a position too.
        const double last_x = op.x + (op.nx - 1.0) * op.pitch_x;
        const double last_y = op.y + (op.ny - 1.0) * op.pitch_y;
        if (op.nx >= 1 && op.ny >= 1 &&
            (std::fabs(last_x) > max_position || std::fabs(last_y) > max_position))
            fault(l.c, key("count").path(),
                  "the grid's last hit lies outside " + Limits::span(max_position) +
                      " mm: no press reaches it");
        break;
    }
    case Op::bolt_hole_circle:
        l.point(key("centre"), op.cx, op.cy);
        l.length(key("radius"), op.radius);
        if (std::fabs(op.radius) <= max_position &&
            (std::fabs(op.cx) + op.radius > max_position ||
             std::fabs(op.cy) + op.radius > max_position))
            fault(l.c, key("radius").path(),
                  "the circle reaches outside " + Limits::span(max_position) +
                      " mm: no press reaches it");
        l.radians(key("start_angle"), op.start_angle);
        break;
    case Op::feedrate: l.feed(key("value"), op.value); break;
    case Op::dwell:
        // Seconds, written with the decimals of a length word.
        if (op.value > max_dwell_seconds)
            fault(l.c, key("time").path(),
                  "longer than " + Limits::limit(max_dwell_seconds) + " seconds");
        else if (op.value > 0 && op.value < l.decimal * (1 - 1e-9))
            fault(l.c, key("time").path(),
                  std::string("shorter than ") + (l.decimal < 0.005 ? "0.001" : "0.01") +
                      " s, the last decimal of the program: it would be written as 0");
        break;
    default: break;
    }
    // Every operation that works with a tool has its angle.
    if (uses_tool(op)) l.radians(key("angle"), op.angle);
}

}  // namespace

void check_limits(Check &c, const Job &job) {
    const bool inch = job.program.units == 1;
    const Limits l{c, inch ? 0.0254 : 0.01, inch ? "0.001 inch" : "0.01 mm", inch ? 0.001 : 0.01};

    if (job.program.line_number_increment > max_line_number_increment)
        fault(c, "program.line_number_increment",
              "must be from 1 to " + std::to_string(max_line_number_increment));

    const Machine &m = job.machine;
    l.length(top("machine.table[0]"), m.table_x);
    l.length(top("machine.table[1]"), m.table_y);
    l.point(top("machine.load_position"), m.load_x, m.load_y);
    l.point(top("machine.tool_change_offset"), m.tool_change_off_x, m.tool_change_off_y);
    l.point(top("machine.park_zone_adjust"), m.zone_adj_left, m.zone_adj_right);
    if (m.max_feedrate != 0 && m.max_feedrate < min_max_feedrate)
        fault(c, "machine.max_feedrate", "must be 0 or at least 1 (host feed-rate units)");
    l.feed(top("machine.max_feedrate"), m.max_feedrate);
    l.feed(top("machine.initial_feedrate"), m.initial_feedrate);

    l.length(top("sheet.size[0]"), job.sheet.x);
    l.length(top("sheet.size[1]"), job.sheet.y);
    l.length(top("sheet.thickness"), job.sheet.thickness);

    for (std::size_t i = 0; i < job.tools.size(); ++i) {
        const Tool &t = job.tools[i];
        const Path p = member(element("tools", i), "sizes");
        if (t.shape < 0 || t.shape > 14) continue;  // shape 15 holds a tool number
        for (int k = 0; k < 4; ++k) {
            const bool angle = (t.shape == 5 && k == 2) || (t.shape == 6 && k == 3);
            const At at{&p, At::npos, nullptr, static_cast<std::size_t>(k)};
            if (angle)
                l.degrees(at, t.sizes[k]);
            else if (t.shape >= 10)  // kept for the host, never written
                l.position(at, t.sizes[k]);
            else
                l.length(at, t.sizes[k]);
        }
    }

    long long hits = 0;
    bool too_many = false;
    const auto walk = [&](const Operations &ops, const Path &path) {
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const At p{&path, k};
            const Operation &op = ops[k];
            check_operation_limits(l, op, p);
            if (too_many) continue;
            hits += hits_of(op);  // at most max_hits before, so no overflow
            if (hits > max_hits) {
                too_many = true;
                fault(c, p.path(),
                      "more than " + std::to_string(max_hits) +
                          " hits in the job with this operation (" + std::to_string(hits) +
                          "; a grid or a bolt-hole circle counts each of its hits)");
            }
        }
    };
    for (std::size_t i = 0; i < job.subprograms.size(); ++i)
        walk(job.subprograms[i].operations, member(element("subprograms", i), "operations"));
    walk(job.operations, Path("operations"));
}


}  // namespace korvante::job_reading
