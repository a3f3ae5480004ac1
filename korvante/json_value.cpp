// The job file reader's view of a JSON text (see json_value.h).
#include "korvante/json_value.h"

#include <algorithm>
#include <set>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "korvante/job_file.h"

namespace korvante::json_reading {

namespace {
// A key as a fault shows it: a control character escaped as JSON writes it,
// so that every fault stays on its own line.
void append_key(std::string &s, const char *key, std::size_t length) {
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 0x80 up pass the test below and UTF-8 letters stay
        // readable, and so that the shift gives a valid index into hex.
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c >= 0x20 && c != 0x7f) {
            s += static_cast<char>(c);
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c == '\t') {
            s += "\\t";
        } else {
            s += "\\u00";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
}
}  // namespace

std::string Path::text() const {
    std::string s;
    for (int i = 0; i < depth_; ++i) {
        const Step &st = steps_[i];
        // An array index is stored one higher, so that 0 can mark a step by key. The steps
        // operations, 4 and tool give "operations[3].tool"; a path with no steps gives the empty
        // text that stands for the document.
        if (st.index == 0) {
            if (!s.empty()) s += '.';
            append_key(s, st.key, st.length);
        } else {
            s += '[';
            s += std::to_string(st.index - 1);
            s += ']';
        }
    }
    return s;
}

void advise_large_pages(const void *data, std::size_t size) {
#if defined(__linux__)
    constexpr std::uintptr_t page = 4096;
    // madvise wants a start on a page boundary, so the start is rounded up and the end down, which
    // keeps the range inside the buffer. Data at 0x1010 with 0x3000 bytes would give 0x2000 to
    // 0x4000.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    // Buffers under 8 MiB are left alone. The second test keeps to - from from wrapping.
    if (size >= (8u << 20) && to > from) {
        // Only advice: where large pages cannot be had, small ones serve.
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

// ---- Values -----------------------------------------------------------------

#if KORVANTE_SIMDJSON
using simdjson::dom::element_type;
#endif

// Without simdjson every value is nlohmann's (below).
#if KORVANTE_SIMDJSON
bool Value::is_object() const { return j_ ? j_->is_object() : e_.type() == element_type::OBJECT; }
// When j_ is set the value belongs to nlohmann's document, otherwise e_ holds simdjson's element.
// Both kinds occur in one build, because Document::read falls back to nlohmann for texts that
// simdjson refuses, so each reader here has to handle both.
bool Value::is_array() const { return j_ ? j_->is_array() : e_.type() == element_type::ARRAY; }
bool Value::is_string() const { return j_ ? j_->is_string() : e_.type() == element_type::STRING; }
bool Value::is_boolean() const { return j_ ? j_->is_boolean() : e_.type() == element_type::BOOL; }
bool Value::is_null() const { return j_ ? j_->is_null() : e_.type() == element_type::NULL_VALUE; }
bool Value::is_number() const {
    if (j_) return j_->is_number();
    const element_type t = e_.type();
    return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
}
bool Value::is_number_integer() const {
    if (j_) return j_->is_number_integer();
    const element_type t = e_.type();
    return t == element_type::INT64 || t == element_type::UINT64;
}
bool Value::is_number_unsigned() const {
    if (j_) return j_->is_number_unsigned();
    const element_type t = e_.type();
    // nlohmann counts a parsed integer that is not negative as unsigned, while simdjson gives
    // INT64 whenever the value fits. Taking 5 as unsigned here makes both sides answer alike, and
    // as_int relies on that to choose its comparison.
    return t == element_type::UINT64 || (t == element_type::INT64 && as_int64() >= 0);
}
bool Value::is_number_float() const {
    return j_ ? j_->is_number_float() : e_.type() == element_type::DOUBLE;
}

const char *Value::type_name() const {
    if (j_) return j_->type_name();
    switch (e_.type()) {
    case element_type::OBJECT: return "object";
    case element_type::ARRAY: return "array";
    case element_type::STRING: return "string";
    case element_type::BOOL: return "boolean";
    case element_type::NULL_VALUE: return "null";
    default: return "number";
    }
}

double Value::as_double() const {
    if (j_) return j_->get<double>();
    // Integers are converted too, exactly up to 2^53 and rounded beyond. A value that is no number
    // gives 0, so is_number has to be asked first.
    switch (e_.type()) {
    case element_type::INT64: return static_cast<double>(as_int64());
    case element_type::UINT64: return static_cast<double>(as_uint64());
    default: {
        double d = 0;
        if (e_.get_double().get(d)) return 0;
        return d;
    }
    }
}

std::int64_t Value::as_int64() const {
    if (j_) return j_->get<std::int64_t>();
    std::int64_t v = 0;
    // simdjson uses UINT64 only above the largest int64, so this cast wraps to a negative number;
    // as_int compares as_uint64 before it gets here. The two integer readers call each other, but
    // each passes on only the type the other reads directly, so the calls end.
    if (e_.type() == element_type::UINT64) return static_cast<std::int64_t>(as_uint64());
    if (e_.get_int64().get(v)) return 0;
    return v;
}

std::uint64_t Value::as_uint64() const {
    if (j_) return j_->get<std::uint64_t>();
    if (e_.type() == element_type::INT64) return static_cast<std::uint64_t>(as_int64());
    std::uint64_t v = 0;
    if (e_.get_uint64().get(v)) return 0;
    return v;
}

bool Value::as_bool() const {
    if (j_) return j_->get<bool>();
    bool b = false;
    if (e_.get_bool().get(b)) return false;
    return b;
}

// The view points into the document's own storage and is good only as long as that document is
// kept and not parsed again. Code that needs the text longer copies it, as as_text does.
std::string_view Value::as_string() const {
    if (j_) return j_->get_ref<const std::string &>();
    std::string_view s;
    if (e_.get_string().get(s)) return {};
    return s;
}

bool Value::find(std::string_view key, Value *out) const {
    if (j_) {
        auto it = j_->find(key);
        if (it == j_->end()) return false;
        *out = Value(&*it);
        return true;
    }
    simdjson::dom::object o;
    if (e_.get_object().get(o)) return false;
    bool found = false;
    for (simdjson::dom::key_value_pair kv : o) {
        if (kv.key.size() == key.size() && kv.key == key) {
            *out = Value(kv.value, twice_);
            // Only a document marked as having repeated keys pays for the walk to the end:
            // {"a":1,"a":2} then gives 2, as nlohmann would. The mark is handed on to the value
            // found, so that lookups in nested objects follow the same rule.
            if (!twice_) return true;
            found = true;  // the last of a key given twice
        }
    }
    return found;
}

std::vector<Value::Member> Value::members() const {
    std::vector<Member> out;
    // nlohmann's object is a map sorted by key that holds one value for each, so it needs no
    // sorting or merging.
    if (j_) {
        for (auto it = j_->begin(); it != j_->end(); ++it)
            out.push_back(Member{it.key(), Value(&*it)});
        return out;
    }
    simdjson::dom::object o;
    if (e_.get_object().get(o)) return out;
    for (simdjson::dom::key_value_pair kv : o) out.push_back(Member{kv.key, Value(kv.value, twice_)});
    // In the order of the keys, each once with its last value.
    std::stable_sort(out.begin(), out.end(),
                     [](const Member &a, const Member &b) { return a.key < b.key; });
    std::vector<Member> unique;
    // The stable sort kept equal keys in the order of the text, so overwriting the last entry
    // leaves the last value: b:1, a:2, b:3 becomes a:2, b:3.
    for (const Member &m : out) {
        if (!unique.empty() && unique.back().key == m.key)
            unique.back() = m;
        else
            unique.push_back(m);
    }
    return unique;
}

std::size_t Value::size() const {
    if (j_) return j_->size();
    if (e_.type() == element_type::ARRAY) {
        simdjson::dom::array a;
        if (e_.get_array().get(a)) return 0;
        return a.size();
    }
    if (e_.type() == element_type::OBJECT) {
        simdjson::dom::object o;
        if (e_.get_object().get(o)) return 0;
        return o.size();
    }
    return 0;
}

Value Value::at(std::size_t i) const {
    // nlohmann's operator[] does not check the index, so i has to be below size(). The simdjson
    // side walks from the first element and gives an empty Value past the end; calling this for
    // each index of a long array would take quadratic time.
    if (j_) return Value(&(*j_)[i]);
    simdjson::dom::array a;
    if (e_.get_array().get(a)) return Value();
    std::size_t k = 0;
    for (simdjson::dom::element x : a)
        if (k++ == i) return Value(x, twice_);
    return Value();
}

// ---- Keys given twice ------------------------------------------------------

namespace {
// Whether any object of the document gives a key twice.
bool has_duplicate_keys(simdjson::dom::element e) {
    switch (e.type()) {
    case element_type::ARRAY: {
        simdjson::dom::array a;
        if (e.get_array().get(a)) return false;
        for (simdjson::dom::element x : a)
            if (has_duplicate_keys(x)) return true;
        return false;
    }
    case element_type::OBJECT: {
        simdjson::dom::object o;
        if (e.get_object().get(o)) return false;
        // The first 16 keys are compared one by one in a fixed array, so a small object needs no
        // heap memory. Later keys are only gathered in many and settled after the loop.
        std::string_view keys[16];
        std::size_t n = 0;
        std::vector<std::string_view> many;
        for (simdjson::dom::key_value_pair kv : o) {
            if (n < 16) {
                for (std::size_t i = 0; i < n; ++i)
                    if (keys[i] == kv.key) return true;
                keys[n++] = kv.key;
            } else {
                many.push_back(kv.key);
            }
            // Nested objects are searched as they are met, so a repeat deep inside ends the whole
            // search at once.
            if (has_duplicate_keys(kv.value)) return true;
        }
        if (!many.empty()) {
            // The first 16 keys join the rest, since a later key may repeat one of them; after
            // sorting, equal keys are neighbours.
            many.insert(many.end(), keys, keys + n);
            std::sort(many.begin(), many.end());
            return std::adjacent_find(many.begin(), many.end()) != many.end();
        }
        return false;
    }
    default: return false;
    }
}
}  // namespace
#else
// In this build j_ is followed without a test, so a Value must have been filled from a document
// before it is asked anything.
bool Value::is_object() const { return j_->is_object(); }
bool Value::is_array() const { return j_->is_array(); }
bool Value::is_string() const { return j_->is_string(); }
bool Value::is_boolean() const { return j_->is_boolean(); }
bool Value::is_null() const { return j_->is_null(); }
bool Value::is_number() const { return j_->is_number(); }
bool Value::is_number_integer() const { return j_->is_number_integer(); }
bool Value::is_number_unsigned() const { return j_->is_number_unsigned(); }
bool Value::is_number_float() const { return j_->is_number_float(); }
const char *Value::type_name() const { return j_->type_name(); }
double Value::as_double() const { return j_->get<double>(); }
std::int64_t Value::as_int64() const { return j_->get<std::int64_t>(); }
std::uint64_t Value::as_uint64() const { return j_->get<std::uint64_t>(); }
bool Value::as_bool() const { return j_->get<bool>(); }
std::string_view Value::as_string() const { return j_->get_ref<const std::string &>(); }
bool Value::find(std::string_view key, Value *out) const {
    // No care for repeats is needed here: nlohmann's document has already kept just the last value
    // of a key.
    auto it = j_->find(key);
    if (it == j_->end()) return false;
    *out = Value(&*it);
    return true;
}
std::vector<Value::Member> Value::members() const {
    std::vector<Member> out;
    for (auto it = j_->begin(); it != j_->end(); ++it) out.push_back(Member{it.key(), Value(&*it)});
    return out;
}
std::size_t Value::size() const { return j_->size(); }
Value Value::at(std::size_t i) const { return Value(&(*j_)[i]); }
#endif

// ---- nlohmann's reading: syntax faults, numbers beyond a double, keys given twice

namespace {

using nlohmann::json;

// Keeps the path of the value being read, and reports syntax errors, numbers
// out of the range of a double and keys given twice.
class Scanner : public nlohmann::json_sax<json> {
public:
    // The name, the callback and the fault list are held by reference or pointer and must outlive
    // the scanner. The text is copied, for working out lines and columns.
    Scanner(const std::string &name, const char *text, std::size_t size,
            const std::function<void(const std::string &path)> &duplicate,
            std::vector<std::string> *faults)
        : name_(name), text_(text, size), duplicate_(duplicate), faults_(faults) {}

    bool syntax_error = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override {
        // The object counts as an element of the array around it, and value() looks at the
        // innermost frame, so this must run before the new frame is pushed. start_array keeps the
        // same order.
        value();
        frames_.push_back(Frame{true, 0, {}, {}});
        return true;
    }
    bool key(string_t &k) override {
        Frame &f = frames_.back();
        // The key is stored before the repeat is reported, so that the path ends with it. A key
        // given three times is reported twice, once for each insert that fails.
        f.key = k;
        if (!f.keys.insert(k).second) duplicate_(path(false));
        return true;
    }
    bool end_object() override {
        // The outer frame needs no update: it counted this object when the object began.
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        value();
        frames_.push_back(Frame{false, 0, {}, {}});
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string &last_token,
                     const nlohmann::detail::exception &ex) override {
        syntax_error = true;
        // position counts the characters read, the faulty one included; a
        // number out of range is placed at its first character.
        std::size_t offset = position > 0 ? position - 1 : 0;
        // With position 6 and the token 1e999, as in [1e999], offset starts as 5 and becomes 5 + 1
        // - 5 = 1, the index of the digit 1. The comparison keeps the subtraction from going below
        // zero.
        if (ex.id == 406 && offset + 1 >= last_token.size()) offset = offset + 1 - last_token.size();
        int line = 0, column = 0;
        line_and_column(text_, offset, &line, &column);
        std::string where = name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
        // A number out of range arrives here instead of at number_float, so its array has not
        // counted it; hence path(true). In [1, 1e999] one element is counted, and the path is [1].
        if (ex.id == 406) {
            // A number too large for a double: it would read as infinity.
            std::string p = path(true);
            faults_->push_back(where + (p.empty() ? "" : p + ": ") + "not a finite number");
        } else {
            faults_->push_back(where + syntax_message(ex.what()));
        }
        // False stops the parse, so a text yields at most one such fault, though repeated keys met
        // before it have been reported.
        return false;
    }

private:
    // One open object or array. The stack of frames is the path of the current value, and each
    // object has its own set of keys, so equal keys in different objects do not clash.
    struct Frame {
        bool object;
        std::size_t next;  // arrays: index of the next element
        std::string key;   // objects: the key of the current member
        std::set<std::string> keys;
    };

    bool value() {
        if (!frames_.empty() && !frames_.back().object) ++frames_.back().next;
        return true;
    }

    // The path of the current value. `pending`: the innermost array has not
    // yet counted the value (it failed to parse).
    std::string path(bool pending) const {
        std::string p;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame &f = frames_[i];
            if (f.object) {
                p = p.empty() ? f.key : p + "." + f.key;
            } else {
                bool innermost = i + 1 == frames_.size();
                // An array around an open frame has already counted the element it is in, so its
                // index is next - 1. Only the innermost array can still be waiting for its value,
                // and then next itself is the index.
                std::size_t index = innermost && pending ? f.next : f.next - 1;
                p += "[" + std::to_string(index) + "]";
            }
        }
        return p;
    }

    // The library's text without its exception name and its own position.
    static std::string syntax_message(const std::string &what) {
        std::string s = what;
        std::size_t bracket = s.find("] ");
        if (bracket != std::string::npos) s = s.substr(bracket + 2);
        const std::string lead = "parse error";
        if (s.compare(0, lead.size(), lead) == 0) {
            std::size_t colon = s.find(": ");
            if (colon != std::string::npos) s = s.substr(colon + 2);
        }
        return s;
    }

    const std::string &name_;
    std::string text_;
    const std::function<void(const std::string &path)> &duplicate_;
    std::vector<std::string> *faults_;
    std::vector<Frame> frames_;
};

#if KORVANTE_SIMDJSON
bool starts_with_bom(const char *text, std::size_t size) {
    // The size is tested first so that a shorter text is not read past its end; the casts matter
    // where char is signed.
    return size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
           static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}
#endif

}  // namespace

bool Document::parse(const char *text, std::size_t size, bool padded, const std::string &name,
                     const std::function<void(const std::string &path)> &duplicate,
                     std::vector<std::string> *faults) {
    return read(text, size, padded, name, duplicate, faults, true);
}

bool Document::parse_unchecked(const char *text, std::size_t size, bool padded,
                               const std::string &name,
                               const std::function<void(const std::string &path)> &duplicate,
                               std::vector<std::string> *faults) {
    return read(text, size, padded, name, duplicate, faults, false);
}

bool Document::any_key_twice() const {
#if KORVANTE_SIMDJSON
    // Repeats are searched for only if the reading left them unchecked. In the other cases they
    // were reported while reading, so false does not mean that the text had none.
    if (unchecked_) return has_duplicate_keys(parsed_.root());
#endif
    return false;
}

#if KORVANTE_SIMDJSON
// ---- A long array read in pieces ---------------------------------------------

namespace {

bool json_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

std::size_t skip_space(const char *t, std::size_t size, std::size_t i) {
    while (i < size && json_space(t[i])) ++i;
    // This is size when only white space is left, so callers compare the result with size before
    // they read a byte.
    return i;
}

// The byte after the string that starts at i (a '"'), or npos.
std::size_t skip_string(const char *t, std::size_t size, std::size_t i) {
    for (++i; i < size; ++i) {
        // The byte after a backslash is skipped, so an escaped quote does not end the string. A
        // backslash as the last byte moves i past size, which ends the loop with npos.
        if (t[i] == '\\') ++i;
        else if (t[i] == '"') return i + 1;
    }
    return std::string::npos;
}

// The byte after the value that starts at i, or npos; the scan follows
// strings and brackets only (the parse checks the rest).
std::size_t skip_value(const char *t, std::size_t size, std::size_t i) {
    if (i >= size) return std::string::npos;
    if (t[i] == '"') return skip_string(t, size, i);
    // A number or a literal runs up to the next comma, closing bracket or white space. Its
    // spelling is not looked at, and it may be empty.
    if (t[i] != '[' && t[i] != '{') {
        while (i < size && t[i] != ',' && t[i] != '}' && t[i] != ']' && !json_space(t[i])) ++i;
        return i;
    }
    int depth = 0;
    for (; i < size; ++i) {
        const char ch = t[i];
        if (ch == '"') {
            i = skip_string(t, size, i);
            if (i == std::string::npos) return i;
            // skip_string gives the byte after the quote; one step back makes up for the loop's
            // own ++i.
            --i;
        } else if (ch == '[' || ch == '{') {
            // Both kinds of bracket share one depth, so a mismatched pair is passed over here and
            // left to the parse.
            ++depth;
        } else if (ch == ']' || ch == '}') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

bool find_top_level_array(const char *t, std::size_t size, std::string_view key, std::size_t *begin,
                          std::size_t *end) {
    std::size_t i = starts_with_bom(t, size) ? 3 : 0;
    i = skip_space(t, size, i);
    if (i >= size || t[i] != '{') return false;
    ++i;
    for (;;) {
        i = skip_space(t, size, i);
        if (i >= size || t[i] != '"') return false;
        const std::size_t key_begin = i + 1;
        i = skip_string(t, size, i);
        if (i == std::string::npos) return false;
        // i is one past the closing quote. In {"ab":1} the key begins at 2 and i is 5, which gives
        // a length of 5 - 1 - 2 = 2.
        const std::string_view raw(t + key_begin, i - 1 - key_begin);
        i = skip_space(t, size, i);
        if (i >= size || t[i] != ':') return false;
        i = skip_space(t, size, i + 1);
        // Keys are compared as they are written, without undoing escapes, and the first match ends
        // the search.
        if (raw == key) break;
        i = skip_value(t, size, i);
        if (i == std::string::npos) return false;
        i = skip_space(t, size, i);
        // A closing brace also ends up here: the object is over and the key was not in it.
        if (i >= size || t[i] != ',') return false;
        ++i;
    }
    if (i >= size || t[i] != '[') return false;
    *begin = i;
    // The array most often ends the object: its end is then read from the
    // text's end ("]" and "}"), and a wrong guess makes a piece that does
    // not parse. Else the scan follows the array to its end.
    std::size_t e = size;
    while (e > i && json_space(t[e - 1])) --e;
    if (e > i && t[e - 1] == '}') {
        --e;
        while (e > i && json_space(t[e - 1])) --e;
        // *end is one past the bracket, and e > i + 1 makes sure that it follows the opening one.
        // For the key a in {"a":[1],"b":[2]} the guess takes [1],"b":[2], which is no JSON value,
        // so its parse fails.
        if (e > i + 1 && t[e - 1] == ']') {
            *end = e;
            return true;
        }
    }
    *end = skip_value(t, size, i);
    return *end != std::string::npos;
}

// Pieces end at a comma between two objects ("}" before it, "{" after it).
// A comma so placed inside a string or a nested array makes pieces that do
// not parse, and the whole text is read as one document.
bool ArrayPieces::split() {
    constexpr std::size_t piece_bytes = 256 * 1024;
    if (size_ < 2 || text_[0] != '[' || text_[size_ - 1] != ']') return false;
    const std::size_t body_end = size_ - 1;
    // Piece k runs from cuts_[k] to cuts_[k + 1]. The first cut is just inside the opening
    // bracket, the last one at the closing bracket.
    cuts_.assign(1, 1);
    std::size_t at = 1;
    // Cutting stops once 512 KiB or less are left, so no small remainder becomes a piece of its
    // own. A body of 600 KiB is cut once a little past 256 KiB, and the rest stays whole.
    while (body_end - at > 2 * piece_bytes) {
        std::size_t i = at + piece_bytes;
        bool cut = false;
        while (i < body_end) {
            const void *comma = std::memchr(text_ + i, ',', body_end - i);
            if (!comma) break;
            i = static_cast<std::size_t>(static_cast<const char *>(comma) - text_);
            std::size_t before = i, after = i + 1;
            while (before > at && json_space(text_[before - 1])) --before;
            while (after < body_end && json_space(text_[after])) ++after;
            if (before > at && text_[before - 1] == '}' && after < body_end && text_[after] == '{') {
                cut = true;
                break;
            }
            ++i;
        }
        // No fitting comma is left, so the rest becomes one piece, whatever its length.
        if (!cut) break;
        cuts_.push_back(i + 1);
        at = i + 1;
    }
    cuts_.push_back(body_end);
    return true;
}

bool ArrayPieces::parse_piece(std::size_t k, Parser &p, simdjson::dom::element *root) const {
    // The piece without the comma that ends it, in brackets of its own.
    std::size_t from = cuts_[k], to = cuts_[k + 1];
    // A cut lies just behind its comma, so every piece but the last ends with one. With three
    // cuts, k = 0 drops a byte and k = 1 does not.
    if (k + 2 < cuts_.size()) --to;
    // The parse below is told not to copy the text, so the bytes that simdjson may read past the
    // end have to be there. The reserve covers the two brackets and that padding.
    p.text.reserve(to - from + 2 + padding);
    p.text.assign(1, '[');
    p.text.append(text_ + from, to - from);
    p.text.push_back(']');
    // The root refers to p.doc, so it is good only until p parses its next piece. The negation
    // turns simdjson's error code, 0 on success, into true.
    return !p.parser.parse_into_document(p.doc, reinterpret_cast<const std::uint8_t *>(p.text.data()),
                                         p.text.size(), false)
                .get(*root);
}
#endif

#if KORVANTE_SIMDJSON
bool Document::parse_quiet(const char *text, std::size_t size, bool padded) {
    const std::size_t skip = starts_with_bom(text, size) ? 3 : 0;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse_into_document(parsed_, reinterpret_cast<const std::uint8_t *>(text + skip),
                                   size - skip, !padded)
            .get(root))
        return false;
    // The root refers to parsed_, which is a member, so it outlives the local parser. No fault is
    // recorded on failure; the caller learns of it only from the false result.
    root_ = Value(root);
    unchecked_ = true;
    return true;
}
#endif

bool Document::read(const char *text, std::size_t size, bool padded, const std::string &name,
                    const std::function<void(const std::string &path)> &duplicate,
                    std::vector<std::string> *faults, bool check_keys) {
#if KORVANTE_SIMDJSON
    // nlohmann's parser skips a byte order mark at the start; so does this one.
    const std::size_t skip = starts_with_bom(text, size) ? 3 : 0;
    simdjson::dom::element root;
    // The buffers are allocated ahead of the parse so that the advice reaches them before they are
    // filled. The tape takes 8 bytes for each byte of text, so a text of 1 MiB already brings it
    // to the 8 MiB limit. If this fails, the parse is skipped and nlohmann reads the text.
    simdjson::error_code error = parsed_.allocate(size - skip);
    if (!error) {
        // The document's tape and its texts, as simdjson sizes them.
        advise_large_pages(parsed_.tape.get(), (size - skip + 3) * sizeof(std::uint64_t));
        advise_large_pages(parsed_.string_buf.get(), 5 * (size - skip) / 3);
    }
    if (!error) {
        simdjson::dom::parser parser;
        error = parser.parse_into_document(parsed_, reinterpret_cast<const std::uint8_t *>(text + skip),
                                           size - skip, !padded)
                    .get(root);
    }
    // Repeated keys send a text that simdjson took to the scanner as well, because only the
    // scanner knows the paths to report.
    const bool duplicates = !error && check_keys && has_duplicate_keys(root);
    if (!error && !duplicates) {
        root_ = Value(root);
        unchecked_ = !check_keys;
        return true;
    }
#else
    (void)padded;
    (void)check_keys;  // nlohmann's reading below always finds keys given twice
#endif
    // The text's own faults, with nlohmann's messages and places.
    Scanner scanner(name, text, size, duplicate, faults);
    // The arguments after the format ask for nothing but white space behind the value and refuse
    // comments. This pass builds no document; it serves for the faults and for repeated keys.
    json::sax_parse(text, text + size, &scanner, json::input_format_t::json, true, false);
    if (scanner.syntax_error) return false;
#if KORVANTE_SIMDJSON
    // No error means that repeated keys alone led here. They are reported by now, and simdjson's
    // document is kept.
    if (!error) {
        root_ = Value(root, true);  // keys given twice: their last values, as nlohmann keeps them
        return true;
    }
    // A text that simdjson does not take but nlohmann does (an integer beyond
    // 64 bits, nesting deeper than simdjson's limit): nlohmann's document.
    parsed_ = simdjson::dom::document();
#endif
    doc_ = json::parse(text, text + size, nullptr, false, false);
    // Exceptions are turned off in the parse above, so a failure shows only as a discarded value.
    if (doc_.is_discarded()) {
        faults->push_back(name + ": not a JSON text");
        return false;
    }
    // The root is a pointer to doc_, so it holds only while this document stays in place.
    root_ = Value(&doc_);
    return true;
}

}  // namespace korvante::json_reading
