// json_libraries: one forward pass over a job file with each of four JSON
// libraries, visiting every key and every number's text (as text where the
// library hands it over), timed best of 5; then each library's answer to a
// syntax fault, to the numbers korvante refuses by their text (3.0 where an
// integer is due, 1e999) and to a UTF-8 byte-order mark.
//
//   json_libraries JOB.json...      (built by bench/json_libraries.sh)
//
// Every pass adds up the same tally (keys, numbers, strings and their
// lengths) so that the passes can be compared and none is optimised away.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
#include <nlohmann/json.hpp>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <simdjson.h>

namespace {

// Keys are measured after their escapes are decoded and numbers by their digits as handed over, so
// two libraries agree only if they decode keys alike and keep the number texts. Strings are
// counted without their bytes.
struct Tally {
    std::uint64_t keys = 0, key_bytes = 0, numbers = 0, number_bytes = 0, strings = 0;
    bool operator==(const Tally &o) const {
        return keys == o.keys && key_bytes == o.key_bytes && numbers == o.numbers &&
               number_bytes == o.number_bytes && strings == o.strings;
    }
};

// What one pass reports: a clean text, or the byte offset of the fault (-1
// when the library gives none) and its message; the number texts seen.
struct Outcome {
    bool ok = true;
    long offset = -1;
    std::string message;
    // Filled only when the pass is called with keep set. The timed passes leave it empty, so they
    // pay for no copies of the texts.
    std::vector<std::string> number_texts;
    Tally tally;
};

// ---- RapidJSON: Reader, numbers as strings, iterative ----------------------
struct RapidHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidHandler> {
    // Neither member has a default: rapid_pass must set both before the reader runs. Callbacks not
    // defined here, such as those for null, booleans and the starts and ends of objects and
    // arrays, come from the base, which accepts them.
    Outcome *out;
    bool keep;
    bool Key(const char *, rapidjson::SizeType n, bool) {
        ++out->tally.keys;
        out->tally.key_bytes += n;
        return true;
    }
    bool String(const char *, rapidjson::SizeType, bool) {
        ++out->tally.strings;
        return true;
    }
    // Called in place of the typed number callbacks because of the numbers-as-strings flag in
    // rapid_pass. The text is not terminated at n, so it is copied by length.
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) {
        ++out->tally.numbers;
        out->tally.number_bytes += n;
        if (keep) out->number_texts.emplace_back(s, n);
        return true;
    }
};

Outcome rapid_pass(const std::string &text, bool keep) {
    Outcome out;
    RapidHandler h;
    h.out = &out;
    h.keep = keep;
    rapidjson::Reader reader;
    // The stream gets no length and ends at the first NUL. Bytes after an embedded NUL are
    // therefore not seen by this library, which matters for the last probe in main.
    rapidjson::StringStream ss(text.c_str());
    // Numbers as strings hands over each number's source text instead of a converted value. The
    // iterative flag keeps the nesting on the reader's own stack rather than on the call stack.
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    const rapidjson::ParseResult r = reader.Parse<flags>(ss, h);
    if (r.IsError()) {
        out.ok = false;
        out.offset = static_cast<long>(r.Offset());
        out.message = rapidjson::GetParseError_En(r.Code());
    }
    return out;
}

// ---- Boost.JSON: basic_parser with a handler -------------------------------
struct BoostHandler {
    // basic_parser requires these four limits of its handler. The largest std::size_t, which is
    // what -1 converts to, means no limit in practice.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    Outcome *out = nullptr;
    bool keep = false;
    std::string part;  // a number's text across the pieces of a split input

    using sv = boost::json::string_view;
    using ec_t = boost::json::error_code;
    bool on_document_begin(ec_t &) { return true; }
    bool on_document_end(ec_t &) { return true; }
    bool on_object_begin(ec_t &) { return true; }
    bool on_object_end(std::size_t, ec_t &) { return true; }
    bool on_array_begin(ec_t &) { return true; }
    bool on_array_end(std::size_t, ec_t &) { return true; }
    // A key may arrive in pieces: the earlier ones here, the last one in on_key. Both add their
    // own size, but only on_key counts the key, so "ab" then "cd" gives one key of 4 bytes.
    bool on_key_part(sv s, std::size_t, ec_t &) {
        out->tally.key_bytes += s.size();
        return true;
    }
    bool on_key(sv s, std::size_t, ec_t &) {
        ++out->tally.keys;
        out->tally.key_bytes += s.size();
        return true;
    }
    bool on_string_part(sv, std::size_t, ec_t &) { return true; }
    bool on_string(sv, std::size_t, ec_t &) {
        ++out->tally.strings;
        return true;
    }
    // Holds back the first pieces of a number until one of the typed callbacks brings the rest.
    // Nothing is counted yet, or a split number would count twice.
    bool on_number_part(sv s, ec_t &) {
        part.append(s.data(), s.size());
        return true;
    }
    // Completes a number from the held pieces and the last one: "12" held and ".5" arriving count
    // as one number of 4 bytes, "12.5". The held text must be cleared afterwards, or it would be
    // put in front of the next number.
    bool number(sv s) {
        ++out->tally.numbers;
        out->tally.number_bytes += part.size() + s.size();
        if (keep) out->number_texts.push_back(part + std::string(s.data(), s.size()));
        part.clear();
        return true;
    }
    // The parser picks one of three callbacks by the number's type. All of them drop the converted
    // value and pass on the text, so the tally does not depend on the type.
    bool on_int64(std::int64_t, sv s, ec_t &) { return number(s); }
    bool on_uint64(std::uint64_t, sv s, ec_t &) { return number(s); }
    bool on_double(double, sv s, ec_t &) { return number(s); }
    bool on_bool(bool, ec_t &) { return true; }
    bool on_null(ec_t &) { return true; }
    bool on_comment_part(sv, ec_t &) { return true; }
    bool on_comment(sv, ec_t &) { return true; }
};

Outcome boost_pass(const std::string &text, bool keep) {
    Outcome out;
    boost::json::basic_parser<BoostHandler> p{boost::json::parse_options{}};
    p.handler().out = &out;
    p.handler().keep = keep;
    boost::json::error_code ec;
    // The false says that no more input follows, so an unfinished value is a fault instead of a
    // pause. The return value is the count of bytes consumed, which at a fault serves as its
    // offset.
    const std::size_t n = p.write_some(false, text.data(), text.size(), ec);
    if (ec) {
        out.ok = false;
        out.offset = static_cast<long>(n);
        out.message = ec.message();
    }
    return out;
}

// ---- nlohmann: SAX ---------------------------------------------------------
struct NlohmannSax : nlohmann::json_sax<nlohmann::json> {
    Outcome *out = nullptr;
    bool keep = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    // Integers come as values only: their text is gone.
    bool number_integer(number_integer_t v) override { return integer(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return integer(std::to_string(v)); }
    // Formats the value again, so the length can differ from the source: "-0" is 2 bytes in the
    // file but comes back as 0 and counts 1. The "(value)" mark keeps such a number from being
    // taken for source text in the probes' output.
    bool integer(const std::string &shown) {
        ++out->tally.numbers;
        out->tally.number_bytes += shown.size();
        if (keep) out->number_texts.push_back("(value) " + shown);
        return true;
    }
    // Unlike integers, floats come with their token, so "-0.50" keeps its last zero. Integers too
    // large for 64 bits also arrive here, as the library falls back to a float for them.
    bool number_float(number_float_t, const string_t &s) override {
        ++out->tally.numbers;
        out->tally.number_bytes += s.size();
        if (keep) out->number_texts.push_back(s);
        return true;
    }
    bool string(string_t &) override {
        ++out->tally.strings;
        return true;
    }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &s) override {
        ++out->tally.keys;
        out->tally.key_bytes += s.size();
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Records the fault in the shared Outcome, which is why nlohmann_pass can ignore the result of
    // sax_parse. Returning false ends the parse.
    bool parse_error(std::size_t position, const std::string &, const nlohmann::json::exception &e) override {
        out->ok = false;
        out->offset = static_cast<long>(position);
        out->message = e.what();
        return false;
    }
};

Outcome nlohmann_pass(const std::string &text, bool keep) {
    Outcome out;
    NlohmannSax sax;
    sax.out = &out;
    sax.keep = keep;
    nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
    return out;
}

// ---- simdjson: On-Demand, every field -------------------------------------
void simd_walk(simdjson::ondemand::value v, Outcome &out, bool keep) {
    // On-Demand parses lazily and moves only forward, so each value has to be used up before its
    // next sibling is asked for. Errors surface as exceptions when a result is converted, and
    // simd_pass catches them. Recursion goes as deep as the document nests.
    switch (v.type()) {
    case simdjson::ondemand::json_type::object:
        for (auto field : v.get_object()) {
            const std::string_view k = field.unescaped_key();
            ++out.tally.keys;
            out.tally.key_bytes += k.size();
            simd_walk(field.value(), out, keep);
        }
        break;
    case simdjson::ondemand::json_type::array:
        for (auto element : v.get_array()) simd_walk(element.value(), out, keep);
        break;
    case simdjson::ondemand::json_type::number: {
        // The raw token is taken without converting the number, so 1e999 stays as written. It runs
        // up to the next token and can carry white space: "12 \n" must be cut to "12", or
        // number_bytes would differ from the other libraries.
        std::string_view t = v.raw_json_token();
        while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r' || t.back() == '\t'))
            t.remove_suffix(1);
        ++out.tally.numbers;
        out.tally.number_bytes += t.size();
        if (keep) out.number_texts.emplace_back(t);
        break;
    }
    // The conversion makes the library unescape the string and throws if it can't. Without it the
    // string would merely be skipped, and the timing would leave that work out.
    case simdjson::ondemand::json_type::string:
        (void)std::string_view(v.get_string());
        ++out.tally.strings;
        break;
    case simdjson::ondemand::json_type::boolean:
        (void)bool(v.get_bool());
        break;
    case simdjson::ondemand::json_type::null:
        (void)v.is_null();
        break;
    }
}

simdjson::ondemand::parser &simd_parser() {
    // One parser serves all the passes, so its buffers are reused instead of allocated on each
    // run. A document depends on its parser's buffers, so only one may be in use at a time; here
    // each lives within a single simd_pass.
    static simdjson::ondemand::parser parser;
    return parser;
}

Outcome simd_pass(const simdjson::padded_string &text, bool keep) {
    Outcome out;
    // Declared outside the try block so that the handler can still ask it where parsing stopped.
    // If it gives no location, offset stays -1 and the fault is shown at "?".
    simdjson::ondemand::document doc;
    try {
        doc = simd_parser().iterate(text);
        simdjson::ondemand::value root = doc.get_value();
        simd_walk(root, out, keep);
    } catch (const simdjson::simdjson_error &e) {
        out.ok = false;
        out.message = e.what();
        const char *at = nullptr;
        if (doc.current_location().get(at) == simdjson::SUCCESS) out.offset = at - text.data();
    }
    return out;
}

std::string read_file(const char *path) {
    // Binary mode keeps the bytes as they are in the file, so sizes and fault offsets refer to the
    // file itself.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps the shortest of the five times, as the one least disturbed by other work on the machine.
// The tally is that of the last run.
double best_of_5(const std::function<Tally()> &pass, Tally &tally) {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        tally = pass();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count());
    }
    return best;
}

struct Library {
    const char *name;
    std::function<Outcome(const std::string &, bool)> pass;
};

// Puts an outcome on one line, with the message cut to 70 characters. Numbers are listed after a
// fault too: they are the ones seen before the parser stopped.
std::string shown(const Outcome &o) {
    std::string s = o.ok ? "accepted" : "fault at " + (o.offset < 0 ? std::string("?") : std::to_string(o.offset));
    if (!o.ok) s += " (" + o.message.substr(0, 70) + ")";
    if (!o.number_texts.empty()) {
        s += "; numbers:";
        for (const auto &t : o.number_texts) s += " [" + t + "]";
    }
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    // The order matters: the loop below takes entry 0 as the reference tally, entry 2 as nlohmann
    // and entry 3 as simdjson. Moving an entry means changing those indices.
    const std::vector<Library> libraries = {
        {"RapidJSON Reader", rapid_pass},
        {"Boost.JSON basic_parser", boost_pass},
        {"nlohmann SAX", nlohmann_pass},
        {"simdjson On-Demand",
         [](const std::string &text, bool keep) { return simd_pass(simdjson::padded_string(text), keep); }},
    };
    int status = 0;
    for (int a = 1; a < argc; ++a) {
        const std::string text = read_file(argv[a]);
        const simdjson::padded_string padded(text);  // simdjson's padding, made once outside the timing
        std::printf("%s: %zu bytes\n", argv[a], text.size());
        Tally first;
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            Tally tally;
            // Entry 3 bypasses its table function, which would make a padded copy of the text on
            // every run and count it in the time.
            const double seconds =
                i == 3 ? best_of_5([&] { return simd_pass(padded, false).tally; }, tally)
                       : best_of_5([&] { return libraries[i].pass(text, false).tally; }, tally);
            if (i == 0) first = tally;
            const bool same = i == 0 || tally == first ||
                              // nlohmann shows integers by value, not by their text
                              (i == 2 && tally.keys == first.keys && tally.numbers == first.numbers &&
                               tally.strings == first.strings);
            if (!same) status = 1;
            // Megabytes are 10^6 bytes: 50,000,000 bytes in 0.25 s print as 200.0 MB/s and 250.0
            // ms.
            std::printf("  %-24s %8.1f MB/s  %7.1f ms  keys %llu numbers %llu%s\n", libraries[i].name,
                        text.size() / seconds / 1e6, seconds * 1e3,
                        static_cast<unsigned long long>(tally.keys),
                        static_cast<unsigned long long>(tally.numbers), same ? "" : "  DIFFERENT TALLY");
        }
    }
    // Offsets count from 0: in the first probe the comma after 2 is byte 11 and the second comma
    // byte 12. The last probe needs its explicit length of 10 (8 bytes of JSON, the NUL and an x),
    // since a plain literal would end at the NUL.
    const struct {
        const char *what;
        std::string text;
    } probes[] = {
        {"syntax fault at byte 12", "{\"a\": [1, 2,, 3]}"},
        {"number texts", "{\"count\": 3.0, \"x\": 1e999, \"y\": -0.50, \"n\": 12}"},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}"},
        {"NUL after the value", std::string("{\"a\": 1}\0x", 10)},
    };
    for (const auto &p : probes) {
        // Prints up to the first NUL, so the last probe shows only its JSON value.
        std::printf("%s: %s\n", p.what, p.text.c_str());
        // Probes run with keep set so that the number texts can be shown. Their outcomes are for
        // reading only and leave the exit status alone; that changes only when tallies differ.
        for (const auto &lib : libraries) std::printf("  %-24s %s\n", lib.name, shown(lib.pass(p.text, true)).c_str());
    }
    return status;
}
