// The job reader's pass reads a text that is UTF-8 throughout without
// RapidJSON's check of every character: a text it so reads must be one that
// the check accepts, and a text the check refuses keeps the check's fault.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/reader.h>

#include "korvante/json_value.h"

namespace {

using korvante::json_reading::Document;
using korvante::json_reading::padded;

bool checked_by_rapidjson(const std::string &json) {
    rapidjson::BaseReaderHandler<> h;
    rapidjson::Reader reader;
    rapidjson::StringStream s(json.c_str());
    return !reader.Parse<rapidjson::kParseValidateEncodingFlag>(s, h).IsError();
}

bool read_by_the_pass(const std::string &json) {
    const std::string text = padded(json);
    Document doc;
    std::vector<std::string> faults;
    return doc.parse(text.data(), json.size(), "t.json", &faults) && faults.empty();
}

// Short strings of bytes mostly at and above 0x80 (lead bytes, continuation
// bytes, overlong forms, surrogates, past U+10FFFF, cut sequences) inside a
// JSON string: the pass and RapidJSON's check agree on each.
TEST(JsonText, ThePassAcceptsTheUtf8ThatRapidJsonsCheckAcceptsAndNoOther) {
    std::mt19937_64 random(4);
    for (int n = 0; n < 300000; ++n) {
        std::string json = "[\"";
        const int length = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) {
            unsigned char b = random() % 4 == 0 ? static_cast<unsigned char>(0x20 + random() % 0x5f)
                                                : static_cast<unsigned char>(0x80 + random() % 0x80);
            if (b == '"' || b == '\\') b = 'a';
            json += static_cast<char>(b);
        }
        json += "\"]";
        ASSERT_EQ(read_by_the_pass(json), checked_by_rapidjson(json)) << testing::PrintToString(json);
    }
}

TEST(JsonText, ABadByteIsTheCheckedFaultWhereverItStands) {
    const struct {
        const char *what;
        std::string json;
        const char *fault;
    } cases[] = {
        {"a continuation byte alone", "{\"a\": \"x\x80y\"}",
         "t.json:1:9: syntax error: found a byte that is no UTF-8 character, expected a UTF-8 character"},
        {"an overlong slash", "{\"a\": \"\xc0\xaf\"}",
         "t.json:1:8: syntax error: found a byte that is no UTF-8 character, expected a UTF-8 character"},
        {"a surrogate", "{\"a\": \"\xed\xa0\x80\"}",
         "t.json:1:8: syntax error: found a byte that is no UTF-8 character, expected a UTF-8 character"},
        {"a character cut by the end of the text", "{\"a\": \"\xe2\x82",
         "t.json:1:8: syntax error: found a byte that is no UTF-8 character, expected a UTF-8 character"},
        {"a bad byte in a key", "{\"\xff\": 1}",
         "t.json:1:3: syntax error: found a byte that is no UTF-8 character, expected a UTF-8 character"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = padded(c.json);
        Document doc;
        std::vector<std::string> faults;
        EXPECT_FALSE(doc.parse(text.data(), c.json.size(), "t.json", &faults));
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0], c.fault);
    }
}

}  // namespace
