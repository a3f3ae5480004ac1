// The job file reader's view of a JSON text (see json_value.h): one pass of
// RapidJSON's SAX reader over the text, which keeps the values and reports
// the faults of the text itself.
#include "korvante/json_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#define RAPIDJSON_HAS_STDSTRING 0
// Debian's RapidJSON (1.1.0) measures room on its work stack by adding to
// the stack's pointer while the stack is still empty (a null pointer); later
// releases compare sizes. Clang's pointer-overflow check is turned off for
// its code alone.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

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

std::string escaped(std::string_view text) {
    std::string s;
    append_key(s, text.data(), text.size());
    return s;
}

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

// ---- Values -----------------------------------------------------------------

namespace {
using Node = Document::Node;

// A number's text as the file gives it: integer when it has no fraction
// and no exponent and fits 64 bits.
bool integer_text(std::string_view s) {
    for (const char ch : s)
        if (ch == '.' || ch == 'e' || ch == 'E') return false;
    return true;
}
bool parse_int64(std::string_view s, std::int64_t *v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool parse_uint64(std::string_view s, std::uint64_t *v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
}  // namespace

bool Value::is_boolean() const {
    return doc_ && (doc_->node(index_).type == Document::true_v ||
                    doc_->node(index_).type == Document::false_v);
}
bool Value::streamed() const {
    return doc_ && doc_->node(index_).type == Document::array_v && doc_->node(index_).b != 0;
}
bool Value::is_null() const { return doc_ && doc_->node(index_).type == Document::null_v; }
bool Value::integer(bool *minus, std::int64_t *i, std::uint64_t *u) const {
    if (!is_number()) return false;
    const Document::Node &n = doc_->node(index_);
    if (n.number == Document::signed_v) {
        std::memcpy(i, n.number_bits, sizeof *i);
        *minus = true;  // a text with its sign: "-0" as well
        return true;
    }
    if (n.number == Document::unsigned_v) {
        std::memcpy(u, n.number_bits, sizeof *u);
        *minus = false;
        return true;
    }
    if (n.number == Document::double_v) return false;
    const std::string_view s = as_string();
    if (!integer_text(s)) return false;
    *minus = s[0] == '-';
    return *minus ? parse_int64(s, i) : parse_uint64(s, u);
}
bool Value::is_number_integer() const {
    bool minus = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    return integer(&minus, &i, &u);
}
bool Value::is_number_unsigned() const { return is_number_integer() && as_string()[0] != '-'; }
bool Value::is_number_float() const { return is_number() && !is_number_integer(); }

const char *Value::type_name() const {
    if (!doc_) return "null";
    switch (doc_->node(index_).type) {
    case Document::object_v: return "object";
    case Document::array_v: return "array";
    case Document::string_v: return "string";
    case Document::true_v:
    case Document::false_v: return "boolean";
    case Document::number_v: return "number";
    default: return "null";
    }
}

double Value::as_double() const {
    if (!is_number()) return 0;
    const Document::Node &n = doc_->node(index_);
    if (n.number == Document::double_v) {
        double d;
        std::memcpy(&d, n.number_bits, sizeof d);
        return d;
    }
    bool minus = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    if (integer(&minus, &i, &u)) return minus ? static_cast<double>(i) : static_cast<double>(u);
    const std::string_view s = as_string();
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond a double: infinity; below its smallest: zero.
        const std::size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        const bool minus = s[0] == '-';
        d = tiny ? (minus ? -0.0 : 0.0)
                 : (minus ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity());
    }
    return d;
}

std::int64_t Value::as_int64() const {
    const std::string_view s = as_string();
    std::int64_t v = 0;
    if (s.empty() || !parse_int64(s, &v)) {
        std::uint64_t u = 0;
        return parse_uint64(s, &u) ? static_cast<std::int64_t>(u) : 0;
    }
    return v;
}

std::uint64_t Value::as_uint64() const {
    const std::string_view s = as_string();
    std::uint64_t u = 0;
    if (s.empty() || !parse_uint64(s, &u)) return static_cast<std::uint64_t>(as_int64());
    return u;
}

bool Value::as_bool() const { return doc_ && doc_->node(index_).type == Document::true_v; }

std::size_t Value::offset() const { return doc_ ? doc_->node(index_).offset : 0; }

bool Value::find(std::string_view key, Value *out) const {
    bool found = false;
    for_each_member([&](std::string_view k, const Value &v) {
        if (k == key) {
            *out = v;  // the last of a key given twice
            found = true;
        }
    });
    return found;
}

std::vector<Value::Member> Value::members() const {
    std::vector<Member> all;
    for_each_member([&](std::string_view k, const Value &v) { all.push_back(Member{k, v}); });
    std::stable_sort(all.begin(), all.end(),
                     [](const Member &a, const Member &b) { return a.key < b.key; });
    // Each key once, with its last value.
    std::vector<Member> out;
    for (const Member &m : all) {
        if (!out.empty() && out.back().key == m.key) out.back().value = m.value;
        else out.push_back(m);
    }
    return out;
}

std::size_t Value::size() const {
    if (!doc_) return 0;
    const Node &n = doc_->node(index_);
    return n.type == Document::array_v || n.type == Document::object_v ? n.a : 0;
}

Value Value::at(std::size_t i) const {
    Value out;
    for_each([&](const Value &v, std::size_t k) {
        if (k == i) out = v;
    });
    return out;
}

// ---- The pass -------------------------------------------------------------------

// The text as RapidJSON reads it, in place: the text is followed by
// text_padding NUL bytes of its own buffer (a NUL ends every value; RapidJSON
// takes up to three bytes past it while it checks a UTF-8 character that the
// end cuts), so that no byte is looked at twice for the end of the text.
class Padded final {
public:
    typedef char Ch;
    Padded(const char *text, std::size_t begin) : head_(text), p_(text + begin) {}
    Ch Peek() const { return *p_; }
    Ch Take() { return *p_++; }
    std::size_t Tell() const { return static_cast<std::size_t>(p_ - head_); }
    // Writing is never asked of a stream that is not read in place.
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch *) { return 0; }

private:
    const char *head_;
    const char *p_;
};

}  // namespace korvante::json_reading

// RapidJSON reads a string or a number through a copy of the stream (its
// place kept in a register), and writes the place back once the value is
// read: while the handler hears of a string or a number, the stream still
// stands at the value's first byte.
template <>
struct rapidjson::StreamTraits<korvante::json_reading::Padded> {
    enum { copyOptimization = 1 };
};

namespace korvante::json_reading {
namespace {

bool starts_with_bom(const char *text, std::size_t size) {
    return size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
           static_cast<unsigned char>(text[1]) == 0xBB &&
           static_cast<unsigned char>(text[2]) == 0xBF;
}

// What stands at offset of the text, for a syntax fault.
std::string found_at(const char *text, std::size_t size, std::size_t offset) {
    if (offset >= size) return "the end of the text";
    const unsigned char ch = static_cast<unsigned char>(text[offset]);
    if (ch == 0) return "a NUL byte";
    if (ch < 0x20 || ch == 0x7f) return "a control character";
    if (ch >= 0x80) return "a byte that is no UTF-8 character";
    if (ch == '\'') return "\"'\"";
    return std::string("'") + static_cast<char>(ch) + "'";
}

const char *expected(rapidjson::ParseErrorCode code) {
    switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
    case rapidjson::kParseErrorValueInvalid: return "a value";
    case rapidjson::kParseErrorDocumentRootNotSingular: return "the end of the text";
    case rapidjson::kParseErrorObjectMissName: return "a key in double quotes";
    case rapidjson::kParseErrorObjectMissColon: return "':'";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket: return "',' or '}'";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket: return "',' or ']'";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex: return "four hexadecimal digits";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid: return "a surrogate pair";
    case rapidjson::kParseErrorStringEscapeInvalid: return "an escape or a character";
    case rapidjson::kParseErrorStringMissQuotationMark: return "'\"'";
    case rapidjson::kParseErrorStringInvalidEncoding: return "a UTF-8 character";
    case rapidjson::kParseErrorNumberMissFraction:
    case rapidjson::kParseErrorNumberMissExponent: return "a digit";
    default: return "a JSON text";
    }
}

}  // namespace

// Keys and texts are short: compared here, byte by byte.
inline bool same_bytes(const char *a, const char *b, std::size_t n) {
    if (n > 32) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
inline bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

// Builds the document's nodes as RapidJSON meets the values, and finds keys
// given twice; the path of a value is made only for a fault.
class PassHandler {
public:
    PassHandler(Document &doc, Padded &is, std::vector<std::string> *faults, ElementSink *sink)
        : d_(doc), is_(is), faults_(faults), sink_(sink) {}

    // The stream has passed the literal.
    bool Null() { return scalar(Document::null_v, 4); }
    bool Bool(bool b) { return scalar(b ? Document::true_v : Document::false_v, b ? 4 : 5); }
    // A number is kept as its own text, where it stands in the file, and
    // with RapidJSON's value where that is the number's exact value: an
    // integer (a text without fraction or exponent that fits 64 bits comes
    // as one), or a decimal of at most 15 characters without exponent (its
    // digits, fewer than 2^53, divided by a power of ten of at most 15: one
    // rounding, as a correctly rounded conversion of the text makes). Any
    // other number is converted from its text when it is read. The stream
    // stands at its first byte; it ends before the first byte that no number
    // holds (RapidJSON has read it as a number: what follows is a space, ',',
    // ']' or '}', or a fault of the text that ends the pass).
    bool Int(int i) { return number(Document::signed_v, static_cast<std::int64_t>(i)); }
    bool Uint(unsigned u) { return number(Document::unsigned_v, static_cast<std::uint64_t>(u)); }
    bool Int64(std::int64_t i) { return number(Document::signed_v, i); }
    bool Uint64(std::uint64_t u) { return number(Document::unsigned_v, u); }
    bool Double(double d) { return number(Document::double_v, d); }
    // Asked only when numbers come as texts, which they do not.
    bool RawNumber(const char *, rapidjson::SizeType, bool) {
        return number(Document::text_only, std::uint64_t(0));
    }
    template <class T>
    bool number(Document::Number kind, T value) {
        const std::size_t at = is_.Tell();
        std::size_t end = at;
        while (end < d_.size_ && number_byte(d_.text_[end])) ++end;
        element();
        Node &node = add_node();
        node.type = Document::number_v;
        node.in_text = true;
        node.offset = static_cast<std::uint32_t>(at);
        node.next = static_cast<std::uint32_t>(d_.nodes_.size());
        node.a = static_cast<std::uint32_t>(at);
        node.b = static_cast<std::uint32_t>(end - at);
        if (kind == Document::double_v && !short_decimal(d_.text_ + at, end - at))
            kind = Document::text_only;
        node.number = kind;
        static_assert(sizeof value == sizeof node.number_bits, "a number's value in 64 bits");
        std::memcpy(node.number_bits, &value, sizeof value);
        if (in_stream())
            deliver(static_cast<std::uint32_t>(d_.nodes_.size() - 1),
                    static_cast<std::uint32_t>(d_.store_.size()));
        return true;
    }
    // At most 15 characters (its sign aside), no exponent.
    static bool short_decimal(const char *s, std::size_t n) {
        if (n > 0 && s[0] == '-') ++s, --n;
        if (n > 15) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (s[i] == 'e' || s[i] == 'E') return false;
        return true;
    }
    static bool number_byte(char ch) {
        return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e' ||
               ch == 'E';
    }
    bool String(const char *s, rapidjson::SizeType n, bool) {
        return text(Document::string_v, s, n);
    }
    bool Key(const char *s, rapidjson::SizeType n, bool) {
        Frame &f = frames_.back();
        const std::uint32_t at = static_cast<std::uint32_t>(is_.Tell());
        const std::uint32_t index = static_cast<std::uint32_t>(d_.nodes_.size());
        push(Document::key_v, at, s, n);
        const std::string_view key(s, n);
        bool twice = false;
        if (f.keys >= 0) {
            twice = !key_sets_[static_cast<std::size_t>(f.keys)].insert(std::string(key)).second;
        } else {
            // A mark for the key's length and first byte: a key whose mark
            // no key before it made is not given twice.
            const std::uint64_t mark = std::uint64_t(1)
                                       << ((n * 31u + (n ? static_cast<unsigned char>(s[0]) : 0u)) & 63u);
            if (f.key_marks & mark)
                for (std::uint32_t i = f.node + 1; i < index; i = d_.nodes_[i + 1].next)
                    if (same_text(d_.text_of(d_.nodes_[i]), key)) twice = true;
            f.key_marks |= mark;
            if (f.members >= 32) {
                // A large object: its keys in a set from now on.
                f.keys = static_cast<int>(key_sets_.size());
                std::unordered_set<std::string> &set = key_sets_.emplace_back();
                for (std::uint32_t i = f.node + 1; i <= index; i = d_.nodes_[i + 1].next) {
                    set.insert(std::string(d_.text_of(d_.nodes_[i])));
                    if (i == index) break;
                }
            }
        }
        ++f.members;
        f.key = index;
        if (twice && faults_) fault_here(at, "key given twice");
        return true;
    }
    bool StartObject() { return open(Document::object_v); }
    bool EndObject(rapidjson::SizeType n) { return close(n); }
    bool StartArray() { return open(Document::array_v); }
    bool EndArray(rapidjson::SizeType n) { return close(n); }

    // A syntax fault at offset; a number beyond a double names its value.
    void syntax(rapidjson::ParseErrorCode code, std::size_t offset) {
        if (code == rapidjson::kParseErrorTermination && too_deep_) {
            faults_->push_back(d_.place(offset - 1) + ": syntax error: found " +
                               found_at(d_.text_, d_.size_, offset - 1) + ", expected at most " +
                               std::to_string(max_nesting) + " levels of nesting");
            return;
        }
        if (code == rapidjson::kParseErrorNumberTooBig) {
            fault_here(offset, "not a finite number", true);
            return;
        }
        faults_->push_back(d_.place(offset) + ": syntax error: found " +
                           found_at(d_.text_, d_.size_, offset) + ", expected " + expected(code));
    }

private:
    struct Frame {
        std::uint32_t node;
        std::uint32_t members = 0;  // members or elements so far
        std::uint32_t key = 0;      // objects: the node of the current key
        std::uint64_t key_marks = 0;  // objects: the marks of the keys so far (Key)
        int keys = -1;              // a large object: its keys' set in key_sets_
        int sub = 0;                // a streamed array: its subprogram (-1: the job's list)
        std::uint32_t store_at = 0; // the store's size when the container began
        bool array = false;
        bool streamed = false;      // an operation list whose elements go to the sink
    };

    // Whether the array about to open is an operation list that goes to the
    // sink: "operations" of the top-level object or of an element of its
    // "subprograms"; *sub gets its subprogram's index (-1: the job's own).
    bool operation_list(int *sub) const {
        const auto keyed = [&](const Frame &f, std::string_view key) {
            return d_.nodes_[f.node].type == Document::object_v && f.members > 0 &&
                   d_.text_of(d_.nodes_[f.key]) == key;
        };
        if (frames_.size() == 1 && keyed(frames_[0], "operations")) {
            *sub = -1;
            return true;
        }
        if (frames_.size() == 3 && keyed(frames_[0], "subprograms") &&
            d_.nodes_[frames_[1].node].type == Document::array_v && keyed(frames_[2], "operations")) {
            *sub = static_cast<int>(frames_[1].members) - 1;
            return true;
        }
        return false;
    }
    bool in_stream() const { return !frames_.empty() && frames_.back().streamed; }
    // The element at node (its texts from store_at on) of the streamed array
    // on top goes to the sink, and out of the document.
    void deliver(std::uint32_t node, std::uint32_t store_at) {
        const Frame &list = frames_.back();
        const std::uint32_t index = list.members - 1;
        d_.streamed_[d_.nodes_[list.node].b - 1].push_back(d_.nodes_[node].offset);
        d_.live_array_ = list.node;
        d_.live_index_ = index;
        d_.live_node_ = node;
        sink_->element(list.sub, list.node, index, Value(&d_, node));
        d_.live_array_ = Document::none;
        d_.nodes_.resize(node);
        d_.store_.resize(store_at);
    }

    // A node at the end of the list, written in its place (a node made
    // aside and copied in is read back before its last bytes are stored).
    Node &add_node() {
        d_.nodes_.emplace_back();
        return d_.nodes_.back();
    }
    void push(Document::Type t, std::uint32_t at, const char *s, std::size_t n) {
        Node &node = add_node();
        node.type = t;
        node.in_text = false;
        node.number = Document::text_only;
        node.offset = at;
        node.next = static_cast<std::uint32_t>(d_.nodes_.size());
        node.a = node.b = 0;
        if (s) {
            node.b = static_cast<std::uint32_t>(n);
            // A string or key stands at its opening quote: its bytes there,
            // when it has no escape, are the text itself.
            if (at + 1 + n <= d_.size_ && same_bytes(d_.text_ + at + 1, s, n)) {
                node.in_text = true;
                node.a = at + 1;
            } else {
                node.a = static_cast<std::uint32_t>(d_.store_.size());
                d_.store_.append(s, n);
            }
        }
    }
    void element() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().members;
    }
    // A literal of length bytes that the stream has just passed.
    bool scalar(Document::Type t, std::size_t length) {
        return value(t, static_cast<std::uint32_t>(is_.Tell() - length), nullptr, 0);
    }
    // A string or a number: the stream stands at its first byte.
    bool text(Document::Type t, const char *s, std::size_t n) {
        return value(t, static_cast<std::uint32_t>(is_.Tell()), s, n);
    }
    bool value(Document::Type t, std::uint32_t at, const char *s, std::size_t n) {
        element();
        const std::uint32_t store_at = static_cast<std::uint32_t>(d_.store_.size());
        push(t, at, s, n);
        if (in_stream()) deliver(static_cast<std::uint32_t>(d_.nodes_.size() - 1), store_at);
        return true;
    }
    bool open(Document::Type t) {
        // The reader reads a value inside a value by calling itself: the
        // nesting is bounded, so that no text runs it out of stack.
        if (frames_.size() >= max_nesting) {
            too_deep_ = true;
            return false;
        }
        int sub = 0;
        const bool list = sink_ && t == Document::array_v && operation_list(&sub);
        element();
        // The reader calls when it has taken the bracket.
        push(t, static_cast<std::uint32_t>(is_.Tell() - 1), nullptr, 0);
        Node &node = d_.nodes_.back();
        node.next = Document::open_next;
        if (list) {
            d_.streamed_.emplace_back();
            node.b = static_cast<std::uint32_t>(d_.streamed_.size());
        }
        Frame &f = frames_.emplace_back();
        f.node = static_cast<std::uint32_t>(d_.nodes_.size() - 1);
        f.sub = sub;
        f.store_at = static_cast<std::uint32_t>(d_.store_.size());
        f.array = t == Document::array_v;
        f.streamed = list;
        return true;
    }
    bool close(rapidjson::SizeType n) {
        const std::uint32_t at = frames_.back().node;
        const std::uint32_t store_at = frames_.back().store_at;
        Node &node = d_.nodes_[at];
        node.next = static_cast<std::uint32_t>(d_.nodes_.size());
        node.a = n;
        // The sets of keys are a stack, as the objects are.
        if (frames_.back().keys >= 0) key_sets_.pop_back();
        frames_.pop_back();
        if (in_stream()) deliver(at, store_at);
        return true;
    }

    // The path of the value being read; pending: a value that failed to
    // parse, not yet counted by its array.
    std::string path(bool pending) const {
        std::string p;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame &f = frames_[i];
            if (d_.nodes_[f.node].type == Document::object_v) {
                if (f.members == 0) break;
                if (!p.empty()) p += '.';
                const std::string_view k = d_.text_of(d_.nodes_[f.key]);
                append_key(p, k.data(), k.size());
            } else {
                const bool innermost = i + 1 == frames_.size();
                const std::uint32_t index = innermost && pending ? f.members : f.members - 1;
                p += "[" + std::to_string(index) + "]";
            }
        }
        return p;
    }
    void fault_here(std::size_t offset, const char *what, bool pending = false) {
        const std::string p = path(pending);
        faults_->push_back(d_.place(offset) + ": " + (p.empty() ? "" : p + ": ") + what);
    }

    static constexpr std::size_t max_nesting = 4096;
    bool too_deep_ = false;
    Document &d_;
    Padded &is_;
    std::vector<std::string> *faults_;  // null: a value read again, its faults already told
    ElementSink *sink_;
    std::vector<Frame> frames_;
    std::vector<std::unordered_set<std::string>> key_sets_;
};

namespace {
// RapidJSON checks each character of a text for UTF-8 as it reads it, at
// half its speed; a text that is UTF-8 throughout, as nearly every job is,
// is read without that check.
constexpr unsigned pass_flags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag;
constexpr unsigned utf8_pass_flags = rapidjson::kParseStopWhenDoneFlag;

// Whether the size bytes at text are UTF-8 throughout: each character the
// shortest form of a code point up to U+10FFFF, none a surrogate.
bool is_utf8(const char *text, std::size_t size) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + size;
    while (p < end) {
        // Eight ASCII bytes at a time.
        if (end - p >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, p, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= n) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i <= n; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += n + 1;
    }
    return true;
}
}  // namespace

void Document::parse_value(const char *text, std::size_t size, std::size_t begin) {
    nodes_.clear();
    store_.clear();
    streamed_.clear();
    text_ = text;
    size_ = size;
    Padded is(text, begin);
    PassHandler handler(*this, is, nullptr, nullptr);
    rapidjson::Reader reader;
    const bool failed = utf8_ ? reader.Parse<utf8_pass_flags>(is, handler).IsError()
                              : reader.Parse<pass_flags>(is, handler).IsError();
    if (failed) nodes_.clear();
}

bool Document::parse(const char *text, std::size_t size, const std::string &name,
                     std::vector<std::string> *faults, ElementSink *sink) {
    nodes_.clear();
    store_.clear();
    streamed_.clear();
    text_ = text;
    size_ = size;
    name_ = name;
    last_offset_ = 0;
    last_line_ = last_column_ = 1;
    const std::size_t begin = starts_with_bom(text, size) ? 3 : 0;
    // Room for what a job's text usually holds, so that the lists are not
    // copied as they grow: room never touched costs no memory.
    // The operation lists (a job's bulk) go to the sink: their elements
    // take the same few places over and over.
    nodes_.reserve(sink ? 256 : size / 6 + 16);
    store_.reserve(sink ? 256 : size / 3 + 16);
    Padded is(text, begin);
    PassHandler handler(*this, is, faults, sink);
    rapidjson::Reader reader;
    utf8_ = is_utf8(text + begin, size - begin);
    const rapidjson::ParseResult r = utf8_ ? reader.Parse<utf8_pass_flags>(is, handler)
                                           : reader.Parse<pass_flags>(is, handler);
    if (r.IsError()) {
        handler.syntax(r.Code(), r.Offset());
        nodes_.clear();
        return false;
    }
    // Only space may follow the value: a NUL byte or any other text is a fault.
    std::size_t p = is.Tell();
    while (p < size && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r'))
        ++p;
    if (p < size) {
        handler.syntax(rapidjson::kParseErrorDocumentRootNotSingular, p);
        nodes_.clear();
        return false;
    }
    return true;
}

bool Document::parse_copy(std::string_view text, const std::string &name,
                          std::vector<std::string> *faults) {
    owned_ = padded(text);
    return parse(owned_.data(), text.size(), name, faults);
}

std::string padded(std::string_view text) {
    std::string s;
    s.reserve(text.size() + text_padding);
    s.append(text.data(), text.size());
    s.append(text_padding, '\0');
    return s;
}

Value Document::element_again(const Value &array, std::size_t k, Document *again) const {
    if (!array.streamed() || array.doc_ != this) return Value();
    const std::vector<std::uint32_t> &starts = streamed_[node(array.index_).b - 1];
    if (k >= starts.size()) return Value();
    again->utf8_ = utf8_;
    again->parse_value(text_, size_, starts[k]);
    return again->empty() ? Value() : again->root();
}

std::size_t Document::offset_of(const Path &path) const {
    if (nodes_.empty()) return starts_with_bom(text_, size_) ? 3 : 0;
    Value v = root();
    Document again;  // a streamed element read again
    for (int i = 0; i < path.depth_; ++i) {
        const Path::Step &st = path.steps_[i];
        Value next;
        if (st.index == 0) {
            if (!v.find(std::string_view(st.key, st.length), &next)) break;
        } else if (v.streamed()) {
            const std::uint32_t k = st.index - 1;
            const std::vector<std::uint32_t> &starts = streamed_[node(v.index_).b - 1];
            if (v.index_ == live_array_ && k == live_index_) {
                next = Value(this, live_node_);
            } else if (k < starts.size()) {
                again.utf8_ = utf8_;
                again.parse_value(text_, size_, starts[k]);
                if (again.empty()) break;
                next = again.root();
            } else {
                break;
            }
        } else {
            if (!v.is_array()) break;
            next = v.at(st.index - 1);
            if (!next.valid()) break;
        }
        v = next;
    }
    return v.offset();
}

namespace {
// Counts lines and columns over the bytes [from, to) of text.
void count_places(const char *text, std::size_t from, std::size_t to, int *line, int *column) {
    for (std::size_t i = from; i < to; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            ++*line;
            *column = 1;
        } else if ((ch & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
            ++*column;
        }
    }
}
}  // namespace

std::string Document::place(std::size_t offset) const {
    if (offset > size_) offset = size_;
    const std::size_t begin = starts_with_bom(text_, size_) ? 3 : 0;
    if (offset < begin) offset = begin;
    if (offset < last_offset_ || last_offset_ < begin) {
        last_offset_ = begin;
        last_line_ = last_column_ = 1;
    }
    count_places(text_, last_offset_, offset, &last_line_, &last_column_);
    last_offset_ = offset;
    return name_ + ":" + std::to_string(last_line_) + ":" + std::to_string(last_column_);
}

void line_and_column(const char *text, std::size_t size, std::size_t offset, int *line,
                     int *column) {
    *line = *column = 1;
    const std::size_t begin = starts_with_bom(text, size) ? 3 : 0;
    count_places(text, begin, std::max(begin, std::min(offset, size)), line, column);
}

}  // namespace korvante::json_reading
