// What the job file reader sees of a JSON text: a value of the parsed
// document, and the JSON path of a value, made into text only when a fault
// names it.
//
// The reader parses with simdjson (Debian's libsimdjson-dev), which reads a
// job at hundreds of megabytes a second. Where simdjson and the reader's
// rules part (a text that is no JSON, numbers beyond a double or beyond 64
// bits, keys given twice, nesting deeper than simdjson's limit), the text is
// read again by nlohmann's parser, whose messages and places the faults
// carry. A Value stands for a value of either document, so that every check
// is written once. A build without simdjson (the Windows build, which takes
// header-only libraries only) reads with nlohmann's parser alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include <nlohmann/json.hpp>
#if KORVANTE_SIMDJSON
#include <simdjson.h>
#endif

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
    // A key at the top level; "" is the document itself.
    Path(const char *key) {  // a literal stands for its path
        if (key && *key) push(key, std::char_traits<char>::length(key), 0);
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

inline Path member(const Path &p, std::string_view key) { return p.member(key); }
inline Path element(const Path &p, std::size_t i) { return p.element(i); }

// ---- Values -----------------------------------------------------------------

// A value of the document, simdjson's or nlohmann's, with the questions the
// checks ask (named as nlohmann names them, with its number kinds: an integer
// without fraction or exponent is unsigned when it is not negative).
class Value {
public:
    Value() = default;
#if KORVANTE_SIMDJSON
    // twice: the document gives some key twice somewhere, so that find must
    // look for the last of a key.
    explicit Value(simdjson::dom::element e, bool twice = false) : e_(e), twice_(twice) {}
#endif
    explicit Value(const nlohmann::json *j) : j_(j) {}

    bool is_object() const;
    bool is_array() const;
    bool is_string() const;
    bool is_boolean() const;
    bool is_null() const;
    bool is_number() const;
    bool is_number_integer() const;
    bool is_number_unsigned() const;
    bool is_number_float() const;
    const char *type_name() const;  // "object", "array", "string", "boolean", "null", "number"

    double as_double() const;
    std::int64_t as_int64() const;
    std::uint64_t as_uint64() const;
    bool as_bool() const;
    std::string_view as_string() const;

    // Objects. find gives the member's value (the last one of a key given
    // twice, as nlohmann keeps it); false when there is none.
    bool find(std::string_view key, Value *out) const;
    struct Member;
    // Every key once, in the order of the bytes of the keys.
    std::vector<Member> members() const;
    // f(key, value) for each member in the order of the text (nlohmann's: of
    // the keys), a key given twice as often as it is given.
    template <class F>
    void for_each_member(F &&f) const {
        if (j_) {
            for (auto it = j_->begin(); it != j_->end(); ++it) f(std::string_view(it.key()), Value(&*it));
            return;
        }
#if KORVANTE_SIMDJSON
        simdjson::dom::object o;
        if (e_.get_object().get(o)) return;
        for (simdjson::dom::key_value_pair kv : o) f(kv.key, Value(kv.value, twice_));
#endif
    }

    // Arrays. at(i) walks from the start: for short arrays; long ones are
    // walked with for_each.
    std::size_t size() const;
    Value at(std::size_t i) const;
    template <class F>
    void for_each(F &&f) const {  // f(Value, index)
        std::size_t i = 0;
        if (j_) {
            for (const auto &x : *j_) f(Value(&x), i++);
            return;
        }
#if KORVANTE_SIMDJSON
        simdjson::dom::array a;
        if (e_.get_array().get(a)) return;
        for (simdjson::dom::element x : a) f(Value(x, twice_), i++);
#endif
    }

private:
#if KORVANTE_SIMDJSON
    simdjson::dom::element e_;
    bool twice_ = false;
#endif
    const nlohmann::json *j_ = nullptr;
};

struct Value::Member {
    std::string_view key;
    Value value;
};

// ---- Parsing ------------------------------------------------------------------

// One parsed document and what the reading of its text found: the faults of
// the text itself (syntax, with line and column; numbers beyond a double;
// keys given twice), in the order of the text.
class Document {
public:
    // Parses text (size bytes; at least padding readable bytes behind it when
    // padded). name is the file as faults name it; duplicate is called with
    // the path of each key given twice, in the order of the text. True when
    // there is a document to read (keys given twice leave one); false after a
    // syntax fault.
    bool parse(const char *text, std::size_t size, bool padded, const std::string &name,
               const std::function<void(const std::string &path)> &duplicate,
               std::vector<std::string> *faults);
    // The same, leaving keys given twice unlooked for: a reader that meets
    // every object of a clean document sees them itself, and asks
    // any_key_twice() when it found one or a fault.
    bool parse_unchecked(const char *text, std::size_t size, bool padded, const std::string &name,
                         const std::function<void(const std::string &path)> &duplicate,
                         std::vector<std::string> *faults);
    // Whether some object of a document parsed unchecked gives a key twice.
    bool any_key_twice() const;
#if KORVANTE_SIMDJSON
    // The fast parse alone, keys given twice unlooked for: false at any
    // fault of the text, which then wants parse() for its messages.
    bool parse_quiet(const char *text, std::size_t size, bool padded);
#endif
    Value root() const { return root_; }

private:
    bool read(const char *text, std::size_t size, bool padded, const std::string &name,
              const std::function<void(const std::string &path)> &duplicate,
              std::vector<std::string> *faults, bool check_keys);
    bool unchecked_ = false;
#if KORVANTE_SIMDJSON
    // The parsed document alone: the parser and its index of the text are
    // let go as soon as the text is parsed.
    simdjson::dom::document parsed_;
#endif
    nlohmann::json doc_;
    Value root_;
};

#if KORVANTE_SIMDJSON
// ---- A long array read in pieces ------------------------------------------------
//
// A job of millions of operations is one array of the top-level object. Its
// document would take several times the text; read in pieces of about a
// quarter megabyte, each parsed on its own into one reused document, the
// reading stays in the cache and its memory does not grow with the job; the
// pieces can be read on several threads at once.
// Only for a clean, simple text: whatever the pieces cannot follow is left
// to the reading of the whole document, with its messages.

// The array the top-level object gives for key: [begin, end) of the text,
// its brackets included. False when the key is not found so (not at the top
// level, not an array, or the text is no object the scan can follow).
bool find_top_level_array(const char *text, std::size_t size, std::string_view key,
                          std::size_t *begin, std::size_t *end);

class ArrayPieces {
public:
    // The array's text, its brackets included.
    ArrayPieces(const char *text, std::size_t size) : text_(text), size_(size) {}
    // Bytes of the array's text.
    std::size_t bytes() const { return size_; }
    // Finds where the pieces end; false when the text cannot be so cut.
    bool split();
    // Pieces (after split()).
    std::size_t count() const { return cuts_.size() - 1; }

    // What parsing a piece needs; one for each thread that reads pieces.
    struct Parser {
        std::string text;
        simdjson::dom::parser parser;
        simdjson::dom::document doc;
    };
    // f(Value, index in the piece) for each element of piece k; false when
    // the piece does not parse, or gives no element where one must be.
    template <class F>
    bool read(std::size_t k, Parser &parser, F &&f) const {
        simdjson::dom::element root;
        simdjson::dom::array a;
        if (!parse_piece(k, parser, &root) || root.get_array().get(a)) return false;
        std::size_t n = 0;
        for (simdjson::dom::element x : a) f(Value(x), n++);
        return n > 0 || count() == 1;  // a piece of nothing but space: "[1,]" cut at its comma
    }

private:
    bool parse_piece(std::size_t k, Parser &parser, simdjson::dom::element *root) const;
    const char *text_;
    std::size_t size_;
    std::vector<std::size_t> cuts_;  // offsets of the pieces' first bytes, and the body's end
};
#endif

// Asks the system to back size bytes at data with large pages where it can
// (Linux; nothing elsewhere): a job of millions of operations fills hundreds
// of megabytes once, and the many faults of small pages would cost more
// than the reading itself.
void advise_large_pages(const void *data, std::size_t size);

// Readable bytes that a padded text has behind its end.
#if KORVANTE_SIMDJSON
constexpr std::size_t padding = simdjson::SIMDJSON_PADDING;
#else
constexpr std::size_t padding = 0;
#endif

}  // namespace korvante::json_reading
