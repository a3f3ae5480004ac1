// The machine file read with RapidJSON's document, for the press's reading.
#include "ncplot/press_file.h"

#include <charconv>
#include <cmath>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace ncplot {
namespace {

using Value = rapidjson::Value;

// The first fault, with the key's path: "machine.clamps.at[1]: ...".
struct Fault {
    // The caller's string, written at the first fault without a null test, so it must point to a
    // real string.
    std::string *why;
    bool failed = false;
    // Returns false in all cases, so a reader can report and leave in one statement. Later faults
    // do not overwrite the first.
    bool fail(const std::string &path, const std::string &what) {
        if (!failed) *why = path + ": " + what;
        failed = true;
        return false;
    }
};

// Both limits are allowed values. out is written only on success, so a caller's default survives a
// fault. The message prints the limits as whole numbers, so a fractional limit would be shown cut
// off.
bool number(const Value &v, const std::string &path, double lo, double hi, double &out, Fault &f) {
    if (!v.IsNumber()) return f.fail(path, "a number expected");
    const double d = v.GetDouble();
    if (!std::isfinite(d) || d < lo || d > hi)
        return f.fail(path, "a number from " + std::to_string(static_cast<long long>(lo)) + " to " +
                                std::to_string(static_cast<long long>(hi)) + " expected");
    out = d;
    return true;
}

// [x, y] of numbers within lo to hi.
bool pair(const Value &v, const std::string &path, double lo, double hi, double out[2], Fault &f) {
    if (!v.IsArray() || v.Size() != 2) return f.fail(path, "a pair [x, y] expected");
    // The second number is not read when the first fails, so out may be half written when this
    // returns false.
    return number(v[0], path + "[0]", lo, hi, out[0], f) && number(v[1], path + "[1]", lo, hi, out[1], f);
}

// The value must already be known to be an object, as FindMember requires. The pointer leads into
// the document and holds only as long as that does; nullptr means the key is missing.
const Value *member(const Value &object, const char *key) {
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Needs the load offset worked out beforehand, because the clamps' places are stored with it
// added. Both "at" and "dead_zone" must be given.
bool clamps(const Value &v, Press &p, double load_offset, Fault &f) {
    if (!v.IsObject()) return f.fail("machine.clamps", "an object expected");
    const Value *at = member(v, "at");
    const Value *zone = member(v, "dead_zone");
    if (!at) return f.fail("machine.clamps", "\"at\" is missing");
    if (!zone) return f.fail("machine.clamps", "\"dead_zone\" is missing");
    if (!at->IsArray() || at->Empty()) return f.fail("machine.clamps.at", "an array of the clamps' x expected");
    // The list may hold clamps from the press passed in; the file's clamps replace them and are
    // not added to them.
    p.clamps.at.clear();
    for (rapidjson::SizeType i = 0; i < at->Size(); ++i) {
        double x = 0;
        if (!number((*at)[i], "machine.clamps.at[" + std::to_string(i) + "]", -100000, 100000, x, f))
            return false;
        // With a load offset of -1500, a clamp given at 300 is stored at -1200.
        p.clamps.at.push_back(x + load_offset);
    }
    double wd[2];
    if (!pair(*zone, "machine.clamps.dead_zone", 0, 100000, wd, f)) return false;
    // The pair's range lets 0 through, which is allowed for the depth but not for the width.
    if (!(wd[0] > 0)) return f.fail("machine.clamps.dead_zone[0]", "a width above 0 expected");
    p.clamps.width = wd[0];
    p.clamps.depth = wd[1];
    return true;
}

// Replaces the whole turret with the file's stations, in file order. An empty array is accepted
// and leaves no stations.
bool turret(const Value &v, Press &p, Fault &f) {
    if (!v.IsArray()) return f.fail("turret", "an array of stations expected");
    p.turret.clear();
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
        const std::string path = "turret[" + std::to_string(i) + "]";
        const Value &s = v[i];
        if (!s.IsObject()) return f.fail(path, "an object expected");
        Station st;
        const Value *n = member(s, "station");
        // IsInt is false for a number written with a fraction, so 1.0 is refused as well as 1.5.
        if (!n || !n->IsInt() || n->GetInt() < 1) return f.fail(path + ".station", "a station number of 1 or more expected");
        st.number = n->GetInt();
        // The key may be left out, and the station then keeps its default; a value that is present
        // must be valid.
        if (const Value *m = member(s, "max_tool"); m && !number(*m, path + ".max_tool", 0, 100000, st.max_tool, f))
            return false;
        if (const Value *a = member(s, "auto_index")) {
            if (!a->IsBool()) return f.fail(path + ".auto_index", "true or false expected");
            st.auto_index = a->GetBool();
        }
        if (const Value *a = member(s, "angle"); a && !number(*a, path + ".angle", -3600, 3600, st.angle, f))
            return false;
        // Only the stations already stored are compared, so the fault names the second of two
        // equal numbers.
        for (const Station &other : p.turret)
            if (other.number == st.number)
                return f.fail(path + ".station", "station " + std::to_string(st.number) + " stands twice");
        p.turret.push_back(st);
    }
    return true;
}

}  // namespace

// Reads the file into a copy and assigns it to press at the very end, so a fault at any point
// leaves press as it was. On false, why holds the reason.
bool read_press(std::string_view text, Press &press, std::string *why) {
    rapidjson::Document doc;
    // Full precision makes RapidJSON round decimals correctly to the nearest double, at some cost
    // in speed.
    doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        // The parser gives a byte offset; the loop turns it into a line and column, both counted
        // from 1.
        const std::size_t at = std::min(doc.GetErrorOffset(), text.size());
        int line = 1, column = 1;
        for (std::size_t i = 0; i < at; ++i) {
            if (text[i] == '\n') {
                ++line;
                // UTF-8 continuation bytes have 10 as their top bits and are not counted, so a
                // two-byte letter takes one column.
                column = 1;
            } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                ++column;
            }
        }
        *why = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
               rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    Fault f{why};
    if (!doc.IsObject()) return f.fail("the file", "a JSON object expected");
    // What the file does not mention, such as clamps or turret, keeps the value the caller passed
    // in. The table does not: it is set below from the file or from the defaults.
    Press p = press;
    double table[2] = {2500, 1250}, load[2] = {1000, 500};
    if (const Value *program = member(doc, "program")) {
        if (!program->IsObject()) return f.fail("program", "an object expected");
        if (const Value *u = member(*program, "units")) {
            // GetString returns a char pointer, so one side must be a std::string for the texts,
            // not the addresses, to be compared.
            if (!u->IsString() || (u->GetString() != std::string("mm") && u->GetString() != std::string("inch")))
                return f.fail("program.units", "\"mm\" or \"inch\" expected");
            p.units_given = true;
            p.units = u->GetString() == std::string("inch") ? Units::inch : Units::mm;
        }
    }
    const Value *machine = member(doc, "machine");
    if (machine && !machine->IsObject()) return f.fail("machine", "an object expected");
    if (machine) {
        if (const Value *t = member(*machine, "table"); t && !pair(*t, "machine.table", 0, 100000, table, f))
            return false;
        if (!(table[0] > 0 && table[1] > 0)) return f.fail("machine.table", "sizes above 0 expected");
        if (const Value *l = member(*machine, "load_position");
            l && !pair(*l, "machine.load_position", -100000, 100000, load, f))
            return false;
    }
    // The table's right edge lies at the load position. With the defaults the offset is 1000 -
    // 2500 = -1500, and the table runs from x -1500 to 1000 and from y 0 to 1250.
    p.load_offset = load[0] - table[0];
    p.table = {p.load_offset, 0, load[0], table[1], true};
    if (machine) {
        // Must follow the load offset above, which is added to each clamp's x.
        if (const Value *c = member(*machine, "clamps"); c && !clamps(*c, p, p.load_offset, f)) return false;
        if (const Value *d = member(*machine, "dynamics")) {
            if (!d->IsObject()) return f.fail("machine.dynamics", "an object expected");
            for (auto m = d->MemberBegin(); m != d->MemberEnd(); ++m) {
                const std::string name = m->name.GetString();
                // A "comment" key may hold a value of any kind, so it is passed over before the
                // number test.
                if (name == "comment") continue;
                const std::string path = "machine.dynamics." + name;
                if (!m->value.IsNumber()) return f.fail(path, "a number expected");
                std::string reason;
                // set_dynamic decides whether the name and value are accepted; its reason is
                // reported under the key's path.
                if (!set_dynamic(p.dynamics, name, m->value.GetDouble(), &reason)) return f.fail(path, reason);
            }
        }
    }
    if (const Value *t = member(doc, "turret"); t && !turret(*t, p, f)) return false;
    press = p;
    return true;
}

// Reads the sheet's size from the program's second line, a comment such as "(PART - 2 x 1000 x
// 500)". Any departure from that form gives a default Extent and no error.
Extent sheet_of_program(std::string_view text, Units units, double load_offset) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
    end = text.find('\n');
    // The second line may be the last one and lack a line end; the rest of the text is then taken.
    std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 2 || line.front() != '(' || line.back() != ')') return {};
    line = line.substr(1, line.size() - 2);
    // The last separator is searched for, so the part before it may itself contain " - ".
    const std::size_t dash = line.rfind(" - ");
    if (dash == std::string_view::npos) return {};
    double v[3];
    const char *p = line.data() + dash + 3;
    const char *e = line.data() + line.size();
    // The three numbers must be parted by exactly " x ". The first must be readable, but only the
    // second and third give the extent.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (e - p < 3 || std::string_view(p, 3) != " x ") return {};
            p += 3;
        }
        // from_chars skips no leading blanks and ignores the locale, so an extra space before a
        // number rejects the line.
        auto r = std::from_chars(p, e, v[i]);
        if (r.ec != std::errc() || !std::isfinite(v[i])) return {};
        p = r.ptr;
    }
    // Nothing may follow the third number, and both sizes must be above 0 and at most 100000 in
    // the program's own units.
    if (p != e || !(v[1] > 0) || !(v[2] > 0) || v[1] > 1e5 || v[2] > 1e5) return {};
    const double scale = units == Units::inch ? 25.4 : 1.0;
    // Only the sizes are scaled; load_offset is added as given. In inches, 40 x 20 becomes 1016 by
    // 508 mm.
    return {load_offset, 0, load_offset + v[1] * scale, v[2] * scale, true};
}

}  // namespace ncplot
