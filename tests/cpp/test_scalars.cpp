/*
 * Checks how the text of a value becomes a bool, an integer or a floating-point number, from the
 * removal of quotes up to the registry's conversions to narrower types. Accepted texts are
 * compared by exact value, and refused ones by the full message, with its location where a context
 * node is passed. Decimal reading is also compared with the C library on many generated texts. A
 * fixture then switches the process to a locale with a decimal comma, under which reading and
 * writing must give the same results.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quarl/json.h"
#include "quarl/node.h"
#include "quarl/parse.h"
#include "support.h"
#include "quarl/value.h"
#include "unquote.h"

using namespace quarl;

TEST(Unquote, RemovesOneMatchingPair) {
    // One outer pair goes, so ''x'' keeps its inner quotes. A single quote character is no pair,
    // and in " 'x' " the blanks stand outside the quotes, so nothing is removed.
    const std::pair<std::string, std::string> cases[] = {
        {"'abc'", "abc"},       {"\"abc\"", "abc"},   {"''x''", "'x'"},  {"''", ""},
        {"'", "'"},             {"\"", "\""},         {"'x\"", "'x\""},  {"'x", "'x"},
        {"x'", "x'"},           {" 'x' ", " 'x' "},   {"' x '", " x "},  {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(quarl_detail::unquote(in), out) << in;
    }
}

TEST(ParseBool, OnlyExactWords) {
    EXPECT_TRUE(parse_bool("true"));
    EXPECT_TRUE(parse_bool("'true'"));
    EXPECT_FALSE(parse_bool("\"false\""));
    EXPECT_FALSE(parse_bool("false"));
    // Quotes are removed before the comparison, but blanks and letter case are not adjusted. The
    // message repeats the text as it was given.
    for (const char* bad : {"True", "TRUE", " true", "true ", "1", "yes", "on", "", "'true"}) {
        EXPECT_EQ(error_of([&] { parse_bool(bad); }),
                  std::string("'") + bad + "' is not a boolean value (expected 'true' or 'false')");
    }
}

TEST(ParseInt, AcceptsOneDecimalInteger) {
    // Blanks are skipped before the number but not after it, as "42 " below shows. The smallest
    // value comes from numeric_limits because the literal 9223372036854775808 does not fit long
    // long before the minus sign is applied.
    const std::pair<const char*, long long> good[] = {
        {"42", 42},   {"'42'", 42},  {"+42", 42},  {"  42", 42},        {"007", 7}, {"\t-42", -42},
        {"-0", 0},    {"-17", -17},  {"\"5\"", 5}, {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
    };
    for (const auto& [text, value] : good) {
        EXPECT_EQ(parse_int(text), value) << text;
    }
    for (const char* bad : {"42 ", "4.2", "1e3", "0x1A", "", "+", "-", "''", "9223372036854775808",
                            "-9223372036854775809", "12abc", "' 7 '", "+-1", "- 1"}) {
        EXPECT_EQ(error_of([&] { parse_int(bad); }), std::string("'") + bad + "' is not a valid integer");
    }
    // A NUL inside the text is left over, not the end of the number.
    const std::string with_nul("4\0" "2", 3);
    try {
        parse_int(with_nul);
        ADD_FAILURE() << "no Error thrown";
    } catch (const Error& e) {
        // The stored message is compared instead of what(), whose C string would end at the NUL.
        EXPECT_EQ(e.messages()[0].message, "'" + with_nul + "' is not a valid integer");
    }
}

TEST(ParseDouble, AcceptsOneNumber) {
    // Thirteen hexadecimal digits fill the 52 fraction bits, so a fourteenth digit of 8 is exactly
    // half a unit. After an even last bit it rounds down to 1.0, after an odd one it rounds up,
    // and a nonzero digit further on breaks the tie upwards.
    const std::pair<const char*, double> good[] = {
        {"1e3", 1000.0}, {"'2.5'", 2.5}, {"  -0.5", -0.5}, {"0x1p3", 8.0}, {".5", 0.5}, {"7", 7.0},
        {"\t\v+1.", 1.0}, {"-0X.8P1", -1.0}, {"0x1p-1074", 4.9406564584124654e-324},
        // Hexadecimal digits beyond a double's 53 bits round to nearest, ties to even, also below
        // the normal range.
        {"0x1.00000000000008p0", 1.0}, {"0x1.00000000000018p0", 1.0000000000000004},
        {"0x1.000000000000080000000001p0", 1.0000000000000002},
        {"0x1.8p-1074", 9.8813129168249309e-324}, {"0x1.fffffffffffffp1023", 1.7976931348623157e308},
    };
    for (const auto& [text, value] : good) {
        EXPECT_EQ(parse_double(text), value) << text;
    }
    EXPECT_TRUE(std::isinf(parse_double("inf")));
    EXPECT_TRUE(std::isinf(parse_double("-Infinity")));
    // A NaN is unequal to itself, so it cannot go into the table that is compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(parse_double("nan")));
    // Values out of range are errors, not infinity or zero. Decimals below the normal range, such
    // as 1e-310, are refused too, although the hexadecimal 0x1p-1074 above is accepted.
    for (const char* bad : {"2.5x", "1e999", "-1e999", "", "2.5 ", "1,5", "e3", "'1'2", "+-1", "--1", "0x-1",
                            "0xinf", "0x", "0x1p", "0x1p+-2", "0x1.8p1024", "0x1p-1076", "1e-400", "1e-310",
                            "nan(", "+ 1"}) {
        EXPECT_EQ(error_of([&] { parse_double(bad); }), std::string("'") + bad + "' is not a valid number");
    }
}

// Decimal texts of every length of mantissa and power of ten around the limits of exact reading,
// read as the C library reads them in the classic locale: bit for bit the same double.
TEST(ParseDouble, DecimalsReadAsTheClassicLocaleReadsThem) {
    // The starting state must not be zero, because shifts and exclusive ors would then yield zero
    // for ever.
    std::uint64_t state = 88172645463325252u;  // xorshift: the same texts on every run
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int n = 0; n < 200000; ++n) {
        const int length = 1 + static_cast<int>(next() % 20);
        std::string digits;
        for (int k = 0; k < length; ++k) {
            digits += static_cast<char>('0' + next() % 10);
        }
        // The point falls after digit number point + 1, so there is a digit on both sides: "1234"
        // with point 1 becomes "12.34", and with point 3 it becomes "1234.0".
        const std::size_t point = next() % digits.size();
        std::string text = (next() % 2 ? "-" : "") + digits.substr(0, point + 1) + "." +
                           (point + 1 < digits.size() ? digits.substr(point + 1) : "0");
        // About a third of the texts get an exponent from -30 to 30. With at most 20 digits the
        // values stay far from overflow and underflow, so strtod gives a usable reference.
        if (next() % 3 == 0) {
            text += (next() % 2 ? "e" : "E") + std::to_string(static_cast<int>(next() % 61) - 30);
        }
        // strtod follows the process locale, so the comparison relies on the "C" locale that a
        // program starts in.
        EXPECT_EQ(parse_double(text), std::strtod(text.c_str(), nullptr)) << text;
    }
    // Chosen edges: 9007199254740993 is 2^53 + 1, halfway between two doubles, and 1e22 is the
    // largest power of ten that a double holds exactly.
    for (const char* text : {"9007199254740993.0", "9007199254740992.5", "1.0e22", "1.0e23", "0.000001e-17",
                             "123456789012345678.9", "1.7976931348623157e308", "0.5e", "1.5e+", "00000000000000000000001.5"}) {
        double expected = 0;
        // The two texts ending in 'e' or '+' lack exponent digits. strtod would stop early and
        // return 0.5 or 1.5, so they are expected to throw instead.
        const bool reads = std::string(text).back() != 'e' && std::string(text).back() != '+';
        if (reads) {
            expected = std::strtod(text, nullptr);
            EXPECT_EQ(parse_double(text), expected) << text;
        } else {
            EXPECT_THROW(parse_double(text), Error) << text;
        }
    }
}

TEST(ParseFloat, RoundsToSinglePrecision) {
    EXPECT_EQ(parse_float("0.1"), 0.1f);
    EXPECT_EQ(static_cast<double>(parse_float("0.1")), 0.10000000149011612);
    // A number that fits double but not float becomes infinity, while 1e999, which does not fit
    // double either, is an error in the table of NarrowingRules.
    EXPECT_EQ(parse_float("1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(parse_float("-1e300"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(error_of([] { parse_float("x"); }), "'x' is not a valid number");
}

TEST(Conversions, ErrorsAreLocatedAtTheContext) {
    Field field("a", "x", false, '\'');
    field._set_location("f", 3, 5);
    EXPECT_EQ(error_of([&] { parse_int("x", &field); }), "f:3:5: 'x' is not a valid integer");
    EXPECT_EQ(error_of([&] { parse_bool("x", &field); }),
              "f:3:5: 'x' is not a boolean value (expected 'true' or 'false')");
    EXPECT_EQ(error_of([&] { parse_double("x", &field); }), "f:3:5: 'x' is not a valid number");
    try {
        parse_float("x", &field);
        FAIL();
    } catch (const Error& e) {
        // The location is kept in fields of its own, and the stored message lacks the "f:3:5: "
        // prefix seen in the texts above.
        ASSERT_EQ(e.messages().size(), 1u);
        EXPECT_EQ(e.messages()[0].message, "'x' is not a valid number");
        EXPECT_EQ(e.messages()[0].line, 3);
        EXPECT_EQ(e.messages()[0].column, 5);
    }
}

TEST(BuiltinParsers, NarrowingRules) {
    EXPECT_EQ(TypeRegistry::convert<int>("2147483647", nullptr), 2147483647);
    EXPECT_EQ(TypeRegistry::convert<int>("-2147483648", nullptr), -2147483647 - 1);
    EXPECT_EQ(TypeRegistry::convert<unsigned int>("4294967295", nullptr), 4294967295u);
    EXPECT_EQ(TypeRegistry::convert<unsigned int>("0", nullptr), 0u);
    // The largest size_t accepted here is the maximum of long long. 18446744073709551615 would fit
    // a 64-bit size_t, yet below it is refused as an invalid integer, not as an overflow.
    EXPECT_EQ(TypeRegistry::convert<std::size_t>("9223372036854775807", nullptr), 9223372036854775807ULL);
    EXPECT_EQ(TypeRegistry::convert<float>("0.1", nullptr), 0.1f);
    // Strings pass through unchanged, with their quotes and outer blanks.
    EXPECT_EQ(TypeRegistry::convert<std::string>(" 'a b' ", nullptr), " 'a b' ");

    const std::pair<std::string, std::string> errors[] = {
        {error_of([] { TypeRegistry::convert<int>("2147483648", nullptr); }), "'2147483648' overflows int"},
        {error_of([] { TypeRegistry::convert<int>("-2147483649", nullptr); }), "'-2147483649' overflows int"},
        {error_of([] { TypeRegistry::convert<int>("'3000000000'", nullptr); }), "''3000000000'' overflows int"},
        {error_of([] { TypeRegistry::convert<unsigned int>("-1", nullptr); }),
         "'-1' cannot be read as unsigned int (value is negative)"},
        {error_of([] { TypeRegistry::convert<unsigned int>("4294967296", nullptr); }),
         "'4294967296' overflows unsigned int"},
        {error_of([] { TypeRegistry::convert<std::size_t>("-1", nullptr); }),
         "'-1' cannot be read as size_t (value is negative)"},
        {error_of([] { TypeRegistry::convert<std::size_t>("18446744073709551615", nullptr); }),
         "'18446744073709551615' is not a valid integer"},
        {error_of([] { TypeRegistry::convert<int>("x", nullptr); }), "'x' is not a valid integer"},
        {error_of([] { TypeRegistry::convert<float>("1e999", nullptr); }), "'1e999' is not a valid number"},
    };
    for (const auto& [got, expected] : errors) {
        EXPECT_EQ(got, expected);
    }

    Field field("a", "x", false, '\'');
    field._set_location("f", 2, 1);
    EXPECT_EQ(error_of([&] { TypeRegistry::convert<int>("-2147483649", &field); }),
              "f:2:1: '-2147483649' overflows int");
}

// A process locale whose decimal point is a comma, generated for the test where the machine has
// none installed; the previous locale is restored when the test ends.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The name is copied into a std::string because later setlocale calls may overwrite the
        // buffer returned here. It must be saved before any skip below, since TearDown also runs
        // after a skipped SetUp.
        _previous = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            const std::string dir = ::testing::TempDir() + "quarl_locales";
            const std::string locale = dir + "/de_DE.UTF-8";
            // A directory left by an earlier run is used again; otherwise localedef builds the
            // locale there. Its output is discarded, so the exit status is what tells success from
            // failure.
            const std::string command = "test -d '" + locale + "' || { mkdir -p '" + dir +
                                        "' && localedef -i de_DE -f UTF-8 '" + locale + "' >/dev/null 2>&1; }";
            if (std::system(command.c_str()) != 0) {
                GTEST_SKIP() << "no comma-decimal locale is installed and localedef cannot make one";
            }
            ::setenv("LOCPATH", dir.c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
                GTEST_SKIP() << "the generated comma-decimal locale cannot be set";
            }
        }
        // Without this check a locale that uses a point would let the test pass without proving
        // anything.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_ALL, _previous.c_str()); }

private:
    std::string _previous;
};

TEST_F(CommaDecimalLocale, NumbersReadAndWriteAsInTheClassicLocale) {
    EXPECT_EQ(parse_double("1.5"), 1.5);
    EXPECT_EQ(parse_double(" -0x1.8p1"), -3.0);
    // The comma stays refused even though the active locale would take it as the decimal point.
    EXPECT_EQ(error_of([] { parse_double("1,5"); }), "'1,5' is not a valid number");
    const std::unique_ptr<Node> root = parse_text("x = 1.5\nv = '0.25 2.5e1'\n");
    EXPECT_EQ(root->param<double>("x"), 1.5);
    EXPECT_EQ(root->param_list<double>("v"), (std::vector<double>{0.25, 25.0}));
    // JSON needs a point whatever the locale. The value 2.5e1 is written as 25.0, so it remains
    // recognisable as a floating-point number.
    EXPECT_EQ(to_json(*root, true, true), "{\"x\":1.5,\"v\":[0.25, 25.0]}\n");
}
