// The job reader's numbers: each comes out of the pass with the value that a
// correctly rounded conversion of its own text gives, bit for bit, whether
// the pass keeps the parser's value or converts the text itself.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvante/json_value.h"

namespace {

using korvante::json_reading::Document;
using korvante::json_reading::padded;
using korvante::json_reading::Value;

std::uint64_t bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Parses "[t0, t1, ...]" and holds each element's value to from_chars of
// its text (an integer text to its integer, so that "-0" is 0).
void expect_exact(const std::vector<std::string> &texts) {
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) json += (i ? "," : "") + texts[i];
    json += "]";
    const std::string text = padded(json);
    Document doc;
    std::vector<std::string> faults;
    ASSERT_TRUE(doc.parse(text.data(), json.size(), "numbers.json", &faults));
    ASSERT_TRUE(faults.empty());
    doc.root().for_each([&](const Value &v, std::size_t i) {
        const std::string &t = texts[i];
        const bool integer_text = t.find_first_of(".eE") == std::string::npos;
        double want = 0;
        std::from_chars(t.data(), t.data() + t.size(), want);
        // An integer is the integer's value: "-0" is 0.
        if (integer_text && want == 0) want = 0;
        EXPECT_EQ(bits(v.as_double()), bits(want)) << t;
        EXPECT_EQ(v.as_string(), t);
        if (integer_text && t.size() < 19) {
            EXPECT_TRUE(v.is_number_integer()) << t;
            EXPECT_EQ(v.as_int64(), std::stoll(t)) << t;
        } else if (!integer_text) {
            EXPECT_FALSE(v.is_number_integer()) << t;
        }
    });
}

TEST(JsonNumbers, ShortDecimalsLongOnesAndExponentsAreTheirCorrectlyRoundedValue) {
    expect_exact({"0", "-0", "0.0", "-0.0", "1", "-1", "3.0", "0.1", "0.2", "0.3", "2.675", "1.005",
                  "1234.5", "-1234.5", "0.000001", "999999999999999", "99999999999999.9",
                  "0.99999999999999", "123456789012345", "1234567890123456", "0.1234567890123456789",
                  "4294967295", "4294967296", "-2147483648", "-2147483649", "18446744073709551615",
                  "9223372036854775807", "-9223372036854775808", "18446744073709551616",
                  "123456789012345678901234567890", "1e5", "1E-7", "2.5e-3", "1e308", "4.9e-324",
                  "5e-325", "0.30000000000000004", "1.7976931348623157e308", "25.4", "-0.005",
                  "100000.0001", "0.01", "12.713"});
}

// Random decimals of up to 15 characters, with a sign and leading zeros: the
// cases where the parser's own value is kept.
TEST(JsonNumbers, RandomShortDecimalsKeepTheirCorrectlyRoundedValue) {
    std::mt19937_64 random(20270104);
    std::vector<std::string> texts;
    for (int n = 0; n < 200000; ++n) {
        const int digits = 1 + static_cast<int>(random() % 14);
        const int point = static_cast<int>(random() % digits);
        std::string t = random() % 4 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) t += '.';
            t += static_cast<char>('0' + random() % 10);
        }
        // A leading zero only before the point, as JSON has it.
        if ((t[0] == '0' || (t[0] == '-' && t[1] == '0')) && t.find('.') != (t[0] == '-' ? 2u : 1u))
            continue;
        texts.push_back(t);
    }
    expect_exact(texts);
}

}  // namespace
