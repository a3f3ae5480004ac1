// The JSON checks of the job file reader: collected faults, and typed
// readers of values that report a fault with the value's JSON path, made
// into text only then (see job_reading.h).
#include <algorithm>
#include <cmath>
#include <limits>

#include "korvante/job_reading.h"

namespace korvante::job_reading {

namespace {
// More faults than this are summed up in one last line.
constexpr std::size_t max_faults = 50;

// Keys are short and mostly differ in their first byte: that is looked at
// before the rest.
inline bool same_key(std::string_view a, std::string_view b) {
    // The length test comes first so that the loop's index is valid in both views; two empty keys
    // count as equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

// Puts the fault together from the place, the path and the text. An empty path, the document
// itself, leaves out the path part.
void fault(Check &c, const Path &path, const std::string &what) {
    const std::string p = path.text();
    const std::string &file = file_of(c.origins, p, c.name);
    // Compares addresses, not texts: the machine file's document is taken when file_of hands back
    // a reference to machine_name itself, even if both files bear the same name. A copy of the
    // name here would send machine file faults to the job's document.
    const json_reading::Document *doc =
        &file == &c.origins.machine_name ? c.origins.machine_doc.get() : c.doc;
    // Without a document there is no line or column to give, so the bare file name leads the
    // fault.
    const std::string where = doc ? doc->place(doc->offset_of(path)) : file;
    c.faults.push_back(where + ": " + (p.empty() ? "" : p + ": ") + what);
}

// Records the path twice over: in the list of given paths, and in the origins that fault()
// consults to pick the file it names.
void note_given(Check &c, const std::string &path) {
    c.given.push_back(path);
    given_by_job(&c.origins, path);
}

std::string joined(const Check &c) {
    std::string out;
    std::size_t n = 0;
    for (const std::string &f : c.faults) {
        // n counts the lines written so far. With 53 faults, 50 are listed and the last line says
        // "... and 3 more faults"; with exactly 50 the loop ends first and no such line appears.
        if (n == max_faults) {
            out += "\n" + c.name + ": ... and " + std::to_string(c.faults.size() - n) +
                   " more faults";
            break;
        }
        // The break goes before each line but the first, so the result has none at its end and is
        // empty when there are no faults.
        if (n++) out += "\n";
        out += f;
    }
    return out;
}

std::string quoted(std::string_view s) { return "\"" + json_reading::escaped(s) + "\""; }

bool parse(Check &c, const char *text, std::size_t size, json_reading::Document *doc,
           json_reading::ElementSink *sink) {
    // c may hold faults from earlier reading, so the count is compared rather than tested against
    // zero.
    const std::size_t before = c.faults.size();
    const bool ok = doc->parse(text, size, c.name, &c.faults, sink);
    // Set on success only; *doc must then outlive the use of c, since fault() reads it to find
    // places.
    if (ok) c.doc = doc;
    if (c.faults.size() != before) c.key_twice = true;
    return ok;
}

// ---- Values ------------------------------------------------------------------

std::string found(const Value &v) { return std::string("found ") + v.type_name(); }

bool as_number(Check &c, const Value &v, const Where &at, double *out) {
    if (!v.is_number()) {
        fault(c, at.path(), "not a number (" + found(v) + ")");
        return false;
    }
    double d = v.as_double();
    if (!std::isfinite(d)) {
        fault(c, at.path(), "not a finite number");
        return false;
    }
    *out = d;
    return true;
}

// Takes the whole range of int: -2147483648 and 2147483647 pass, 2147483648 is a fault. *out is
// left alone on failure.
bool as_int(Check &c, const Value &v, const Where &at, int *out) {
    bool minus = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    if (v.integer(&minus, &i, &u)) {
        // Integers that do not fit a 64-bit int come as unsigned or float.
        const bool fits = minus ? i >= std::numeric_limits<int>::min()
                                : u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
        if (!fits) {
            fault(c, at.path(), "out of the range of a 32-bit integer");
            return false;
        }
        *out = minus ? static_cast<int>(i) : static_cast<int>(u);
        return true;
    }
    if (v.is_number_float())
        fault(c, at.path(), "not an integer");
    else
        fault(c, at.path(), "not an integer (" + found(v) + ")");
    return false;
}

bool as_bool(Check &c, const Value &v, const Where &at, bool *out) {
    if (!v.is_boolean()) {
        fault(c, at.path(), "not true or false (" + found(v) + ")");
        return false;
    }
    *out = v.as_bool();
    return true;
}

namespace {
bool has_control_character(std::string_view s) {
    // Read as unsigned char, since with a signed char the bytes of UTF-8 letters (0x80 and up)
    // would be negative and pass for control characters.
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7F) return true;
    return false;
}
}  // namespace

bool as_text(Check &c, const Value &v, const Where &at, std::size_t max_length,
             std::string *out) {
    if (!v.is_string()) {
        fault(c, at.path(), "not a text (" + found(v) + ")");
        return false;
    }
    const std::string_view s = v.as_string();
    if (has_control_character(s)) {
        fault(c, at.path(), "holds a control character (line break, tab, ...)");
        return false;
    }
    // Counts bytes, not characters: a letter that takes two bytes in UTF-8 uses up two of
    // max_length.
    if (s.size() > max_length) {
        fault(c, at.path(), "longer than " + std::to_string(max_length) + " bytes");
        return false;
    }
    out->assign(s.data(), s.size());
    return true;
}

bool as_point(Check &c, const Value &v, const Where &at, double *x, double *y) {
    if (!v.is_array() || v.size() != 2) {
        fault(c, at.path(), "not a pair of numbers [x, y]");
        return false;
    }
    // Held here until both numbers are good, so that a half-read pair leaves *x and *y as they
    // were.
    double a = 0, b = 0;
    bool ok = false;
    std::size_t i = 0;
    // as_number stands before "&& ok" for the second element, so that it runs even when the first
    // failed and both faults are reported at once.
    v.for_each([&](const Value &item, std::size_t k) {
        if (k == 0) ok = as_number(c, item, at.element(0), &a);
        else ok = as_number(c, item, at.element(1), &b) && ok;
        ++i;
    });
    if (ok && i == 2) *x = a, *y = b;
    return ok && i == 2;
}

// ---- Objects -----------------------------------------------------------------

namespace {
// Edits from a to b: inserts, deletes, replacements and swaps of
// neighbours, each one.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    // Cell (i, j) holds the distance from the first i characters of a to the first j of b, kept
    // row by row in one vector.
    std::vector<std::size_t> d((n + 1) * (m + 1));
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t & { return d[i * (m + 1) + j]; };
    // The edges: going from i characters to none takes i deletes, and from none to j characters j
    // inserts.
    for (std::size_t i = 0; i <= n; ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= m; ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // A swap of neighbours counts as one edit: "center" to "centre" reaches the last cell
            // from (4, 4) with 0 + 1 = 1, where two replacements would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, at(i - 2, j - 2) + 1);
            at(i, j) = best;
        }
    }
    return at(n, m);
}
}  // namespace

std::string did_you_mean(std::string_view given, Keys choices) {
    // Long texts are no near miss of a key; nor worth the table.
    if (given.size() > 64) return "";
    std::string_view best;
    // One above the largest distance accepted, as the test below is strict; among equally near
    // choices the first one stays.
    std::size_t best_distance = 3;
    for (std::string_view k : choices) {
        const std::size_t e = edit_distance(given, k);
        // The second test keeps short keys from matching nearly anything: 4 letters allow 1 edit,
        // 5 letters allow 2.
        if (e < best_distance && 2 * e < given.size()) {
            best = k;
            best_distance = e;
        }
    }
    return best.empty() ? "" : "; did you mean " + quoted(best) + "?";
}

// Unknown keys and a bad comment are reported but still give true, so the caller can go on reading
// the members and collect further faults.
bool open_object(Check &c, const Value &v, const Path &path, Keys keys, Object *obj) {
    if (!v.is_object()) {
        fault(c, path, "not an object (" + found(v) + ")");
        return false;
    }
    obj->value = v;
    obj->path = path;
    obj->count = 0;
    obj->all = true;
    const auto known = [&](std::string_view key) {
        if (key == "comment") return true;
        for (std::string_view k : keys)
            if (same_key(key, k)) return true;
        return false;
    };
    // Most objects hold only keys they take and a text as their comment:
    // nothing to report.
    bool clean = true;
    v.for_each_member([&](std::string_view key, const Value &value) {
        if (!known(key) || (key == "comment" && !value.is_string())) clean = false;
        // Past the limit the members are no longer collected, but the walk goes on so that the
        // later keys are still checked against the known ones.
        if (!obj->all) return;
        for (std::size_t i = 0; i < obj->count; ++i) {
            if (same_key(obj->members[i].m.key, key)) {
                obj->members[i].m.value = value;  // a key given twice: its last value
                c.key_twice = true;
                return;
            }
        }
        // Reached by the 13th different key. The 12 kept so far are then ignored, and field()
        // searches the value itself.
        if (obj->count == Object::kept) {
            obj->all = false;
            c.key_twice = true;  // too many keys to tell here
            return;
        }
        obj->members[obj->count++].m = Object::Member{key, value};
    });
    if (clean) return true;
    for (const Value::Member &m : v.members()) {
        if (!known(m.key)) {
            fault(c, member(path, m.key), "unknown key" + did_you_mean(m.key, keys));
        } else if (m.key == "comment" && !m.value.is_string()) {
            fault(c, member(path, m.key), "not a text (" + found(m.value) + ")");
        }
    }
    return true;
}

void collect_operation(Check &c, const Value &v, OpObject *o) {
    // given tells which slots hold a value; clearing it is enough to empty the object, as field()
    // reads no slot whose bit is unset.
    o->given = 0;
    o->odd = false;
    v.for_each_member([&](std::string_view key, const Value &value) {
        op_kinds::Key k{};
        if (!op_kinds::key_of(key, &k)) {
            // Only marked here, without a fault; the walk continues with the remaining keys.
            o->odd = true;
            return;
        }
        const op_kinds::KeySet b = op_kinds::bit(k);
        if (o->given & b) c.key_twice = true;  // its last value
        o->given |= b;
        o->slots[static_cast<std::size_t>(k)].v = value;
        if (k == op_kinds::Key::comment && !value.is_string()) o->odd = true;
    });
}

bool field(Check &c, const Object &o, std::string_view key, Need need, Value *out) {
    if (o.all) {
        for (std::size_t i = 0; i < o.count; ++i) {
            if (same_key(o.members[i].m.key, key)) {
                *out = o.members[i].m.value;
                return true;
            }
        }
    } else if (o.value.find(key, out)) {
        return true;
    }
    // A missing optional member also gives false, but without a fault. The typed readers in the
    // header pass that on, so their false alone does not tell a missing member from a malformed
    // one.
    if (need == required) fault(c, member(o.path, key), "missing");
    return false;
}

bool array(Check &c, const Object &o, std::string_view key, Need need, Value *out) {
    if (!field(c, o, key, need, out)) return false;
    // *out already holds the value by now, so a caller must go by the result and not by *out.
    if (!out->is_array()) {
        fault(c, member(o.path, key), "not an array (" + found(*out) + ")");
        return false;
    }
    return true;
}

}  // namespace korvante::job_reading
