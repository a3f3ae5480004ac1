// What the job file reader sees of a JSON text: a value of the parsed
// document, and the JSON path of a value, made into text only when a fault
// names it.
//
// Every file korvante reads (job, machine file, message file) is read in one
// forward pass by RapidJSON's SAX reader (Debian's rapidjson-dev, header-only,
// the same on Linux and Windows), which gives the byte offset of each value
// and of a syntax fault. The pass keeps the values in a flat list, each with
// the offset of its first byte; a number and a text without escapes are kept
// as views of the file's text (a number is converted from its own text, when
// it is read). The elements of a job's operation lists go to an ElementSink
// as the pass meets them, and out of the list again. The pass reports the
// faults of the text itself as it goes: syntax (file, line, column, what was
// found and what was expected), text after the value, keys given twice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvante::json_reading {

// ---- JSON paths ------------------------------------------------------------

// A JSON path ("operations[12].start[0]"): up to max_depth keys and indexes,
// kept as they are and written out only when a fault names them. Keys are
// views of texts that outlive the path (the reader's literals, the parsed
// document's keys).
class Path {
public:
    static constexpr int max_depth = 7;
    Path() = default;
    // A literal stands for its path: "" is the document itself, "sheet" a
    // key at the top level, "machine.table[0]" its steps.
    Path(const char *literal) {
        if (!literal) return;
        const char *p = literal;
        while (*p) {
            if (*p == '[') {
                std::uint32_t index = 0;
                for (++p; *p >= '0' && *p <= '9'; ++p) index = index * 10 + static_cast<std::uint32_t>(*p - '0');
                if (*p == ']') ++p;
                push(nullptr, 0, index + 1);
                continue;
            }
            if (*p == '.') ++p;
            const char *k = p;
            while (*p && *p != '.' && *p != '[') ++p;
            push(k, static_cast<std::size_t>(p - k), 0);
        }
    }
    Path(const std::string &key) = delete;  // keys must outlive the path: a literal or a view

    Path member(std::string_view key) const {
        Path p = *this;
        p.push(key.data(), key.size(), 0);
        return p;
    }
    Path element(std::size_t index) const {
        Path p = *this;
        p.push(nullptr, 0, static_cast<std::uint32_t>(index + 1));
        return p;
    }
    bool empty() const { return depth_ == 0; }
    std::string text() const;

private:
    friend class Document;
    struct Step {
        const char *key;
        std::uint32_t length;
        std::uint32_t index;  // 0: a key; else the element index + 1
    };
    void push(const char *key, std::size_t length, std::uint32_t index) {
        if (depth_ < max_depth) steps_[depth_++] = Step{key, static_cast<std::uint32_t>(length), index};
    }
    Step steps_[max_depth] = {};
    int depth_ = 0;
};

// A text of the file as a fault shows it: a control character escaped as
// JSON writes it, so that every fault stays on its own line.
std::string escaped(std::string_view text);

inline Path member(const Path &p, std::string_view key) { return p.member(key); }
inline Path element(const Path &p, std::size_t i) { return p.element(i); }

// ---- Values -----------------------------------------------------------------

class Document;

// A value of the document, with the questions the checks ask (an integer
// without fraction or exponent is unsigned when it is not negative, and
// becomes a float beyond 64 bits).
class Value {
public:
    Value() = default;
    Value(const Document *doc, std::uint32_t index) : doc_(doc), index_(index) {}

    bool is_object() const;
    bool is_array() const;
    bool is_string() const;
    bool is_boolean() const;
    bool is_null() const;
    bool is_number() const;
    bool is_number_integer() const;
    bool is_number_unsigned() const;
    bool is_number_float() const;
    // A number written as an integer that fits 64 bits: *minus, and its
    // value in *i (minus) or *u.
    bool integer(bool *minus, std::int64_t *i, std::uint64_t *u) const;
    const char *type_name() const;  // "object", "array", "string", "boolean", "null", "number"

    double as_double() const;  // a number beyond a double: infinity
    std::int64_t as_int64() const;
    std::uint64_t as_uint64() const;
    bool as_bool() const;
    std::string_view as_string() const;  // a string's text, a number's own text

    // Byte offset of the value's first character in the text.
    std::size_t offset() const;

    // Objects. find gives the member's value (the last one of a key given
    // twice); false when there is none.
    bool find(std::string_view key, Value *out) const;
    struct Member;
    // Every key once, in the order of the bytes of the keys.
    std::vector<Member> members() const;
    // f(key, value) for each member in the order of the text, a key given
    // twice as often as it is given.
    template <class F>
    void for_each_member(F &&f) const;

    // Arrays.
    std::size_t size() const;
    Value at(std::size_t i) const;
    template <class F>
    void for_each(F &&f) const;  // f(Value, index)

    bool valid() const { return doc_ != nullptr; }
    // An array whose elements went to an ElementSink as the pass met them:
    // the document keeps only their count and the offset of each.
    bool streamed() const;
    std::uint32_t node_index() const { return index_; }

private:
    friend class Document;
    const Document *doc_ = nullptr;
    std::uint32_t index_ = 0;
};

struct Value::Member {
    std::string_view key;
    Value value;
};

// ---- Parsing ------------------------------------------------------------------

// The NUL bytes that follow every text the pass reads, in its own buffer:
// the pass never looks for the end of the text, the first NUL ends every
// value, and a UTF-8 character cut by the end is still read within the
// buffer.
constexpr std::size_t text_padding = 8;
// text and its padding.
std::string padded(std::string_view text);

// Takes the elements of a job's operation lists ("operations" at the top
// and in each of "subprograms") one by one as the pass meets them, so that
// the document never holds them all: element(sub, array, index, value),
// sub -1 for the job's own list, else the subprogram's index; array is the
// list's node (Value::node_index()). The value is valid during the call
// only (the place of its faults included).
class ElementSink {
public:
    virtual void element(int sub, std::uint32_t array, std::size_t index, const Value &v) = 0;

protected:
    ~ElementSink() = default;
};

// One parsed document: its values in the order of the text, each followed
// by what it holds (a member's key node, then its value).
class Document {
public:
    enum Type : std::uint8_t { null_v, false_v, true_v, number_v, string_v, array_v, object_v, key_v };
    // A number's value as RapidJSON worked it out, where it is the number's
    // exact value (number_bits hold it).
    enum Number : std::uint8_t { text_only, signed_v, unsigned_v, double_v };
    struct Node {
        Type type;
        bool in_text;          // a text that stands as it is in the file's text (a, b there)
        Number number;         // numbers: what number_bits hold
        std::uint32_t offset;  // first byte of the value in the text
        std::uint32_t next;    // the node after this value and all it holds
        std::uint32_t a;       // texts: place in the store or the text; containers: element count
        std::uint32_t b;       // texts: length; a streamed array: 1 + its list of offsets
        std::uint32_t number_bits[2];  // numbers: an int64, uint64 or double, bit for bit
    };
    // The next of a container still open in the pass.
    static constexpr std::uint32_t open_next = 0xFFFFFFFFu;

    // Reads size bytes of text (a UTF-8 byte-order mark at its start is
    // skipped); text_padding NUL bytes of the same buffer follow them. name is the file as faults name it; the faults of the text
    // itself go to *faults in the order of the text. True when there is a
    // document to read (keys given twice leave one); false after a syntax
    // fault.
    // With a sink, the elements of the operation lists go to it (see
    // ElementSink); a later fault at one of them reads that element again.
    bool parse(const char *text, std::size_t size, const std::string &name,
               std::vector<std::string> *faults, ElementSink *sink = nullptr);
    // The same with a copy of the text kept by the document (with its
    // padding), also for faults named later (a machine file's values
    // checked with its job).
    bool parse_copy(std::string_view text, const std::string &name, std::vector<std::string> *faults);
    Value root() const { return Value(this, 0); }
    bool empty() const { return nodes_.empty(); }

    // The value that a path names, or the deepest one on its way that the
    // document has (a missing key: its object); its offset.
    std::size_t offset_of(const Path &path) const;
    // Element k of a streamed array of this document, read again into
    // *again (which must outlive the value); an invalid value when there is
    // none.
    Value element_again(const Value &array, std::size_t k, Document *again) const;
    // "name:line:column" of a byte offset (line and column from 1, the column
    // in characters). Faults mostly come in the order of the text: the count
    // goes on from the last one asked.
    std::string place(std::size_t offset) const;

    const Node &node(std::uint32_t i) const { return nodes_[i]; }
    // A number's text and a text without escapes stand in the file's text,
    // the others in the store.
    std::string_view text_of(const Node &n) const {
        return std::string_view((n.in_text ? text_ : store_.data()) + n.a, n.b);
    }

private:
    friend class PassHandler;
    friend class Value;
    // Reads the one value at offset begin of text (the re-reading of a
    // streamed element for the place of a fault).
    void parse_value(const char *text, std::size_t size, std::size_t begin);
    std::vector<Node> nodes_;
    // Streamed arrays: the offset of each element.
    std::vector<std::vector<std::uint32_t>> streamed_;
    // The element being handed to the sink: its array's node, index, node.
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    std::uint32_t live_array_ = none, live_index_ = 0, live_node_ = 0;
    bool utf8_ = false;  // the text is UTF-8 throughout
    std::string store_;  // texts of strings, keys and numbers
    std::string owned_;
    const char *text_ = nullptr;
    std::size_t size_ = 0;
    std::string name_;
    mutable std::size_t last_offset_ = 0;
    mutable int last_line_ = 1, last_column_ = 1;
};

inline bool Value::is_object() const { return doc_ && doc_->node(index_).type == Document::object_v; }
inline bool Value::is_array() const { return doc_ && doc_->node(index_).type == Document::array_v; }
inline bool Value::is_string() const { return doc_ && doc_->node(index_).type == Document::string_v; }
inline bool Value::is_number() const { return doc_ && doc_->node(index_).type == Document::number_v; }
inline std::string_view Value::as_string() const {
    if (!doc_) return {};
    const Document::Node &n = doc_->node(index_);
    if (n.type != Document::string_v && n.type != Document::number_v) return {};
    return doc_->text_of(n);
}

template <class F>
void Value::for_each_member(F &&f) const {
    if (!is_object()) return;
    const Document::Node &o = doc_->node(index_);
    // An object still open in the pass: the members so far, each complete
    // but the last, which ends the walk.
    const std::uint32_t end = std::min<std::uint32_t>(o.next, static_cast<std::uint32_t>(doc_->nodes_.size()));
    for (std::uint32_t i = index_ + 1; i < end && i + 1 < end;) {
        const Document::Node &k = doc_->node(i);
        f(doc_->text_of(k), Value(doc_, i + 1));
        i = doc_->node(i + 1).next;
    }
}

template <class F>
void Value::for_each(F &&f) const {
    if (!is_array()) return;
    const Document::Node &a = doc_->node(index_);
    std::size_t n = 0;
    const std::uint32_t end = std::min<std::uint32_t>(a.next, static_cast<std::uint32_t>(doc_->nodes_.size()));
    for (std::uint32_t i = index_ + 1; i < end; i = doc_->node(i).next) f(Value(doc_, i), n++);
}

// Line and column (both from 1, columns in characters) of the byte at
// offset (from 0) of size bytes at text.
void line_and_column(const char *text, std::size_t size, std::size_t offset, int *line,
                     int *column);

}  // namespace korvante::json_reading
