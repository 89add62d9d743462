/*
 * Checks that to_qel_text writes the expected text for a value and that the text, parsed as the
 * right side of a field, gives the same value back. read_back_failure serves both the table of
 * exact forms and the seeded random loop: it reads through the accessor that fits the type the
 * value holds and returns a reason, or an empty string when all is equal. Refusals are checked by
 * parts of their messages. The last tests cover float_text and the name and path checks, whose
 * accepted inputs are also given to parse_text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "quarl/parse.h"
#include "quarl/value.h"
#include "quarl/value_text.h"
#include "support.h"

using namespace quarl;

namespace {

// The text goes in as it stands, so any quotes a value needs must already be part of it.
std::unique_ptr<Node> field_of(const std::string& text) { return parse_text("x = " + text); }

// The failures of `text` to read back as `value` through the typed accessors, empty when it does.
std::string read_back_failure(const Value& value, const std::string& text) {
    std::unique_ptr<Node> root;
    try {
        // Parsing has its own try block, so a failure tells whether the text was rejected as a
        // document or only later by an accessor.
        root = field_of(text);
    } catch (const Error& e) {
        return std::string("does not parse: ") + e.what();
    }
    const Node& x = *root->find("x");
    // Elements of lists and rows are read as strings, so each token is converted here by the type
    // of the expected scalar: for an expected 2.5 the token "2.5" goes through parse_double, for
    // an expected "x" it is compared as it is.
    auto scalar_equal = [](const Scalar& expected, const std::string& token) {
        if (const auto* b = std::get_if<bool>(&expected)) {
            return parse_bool(token) == *b;
        }
        if (const auto* i = std::get_if<long long>(&expected)) {
            return parse_int(token) == *i;
        }
        if (const auto* d = std::get_if<double>(&expected)) {
            double read = parse_double(token);
            // Comparing bytes tells -0.0 from 0.0, which == would take as equal.
            return std::memcmp(&read, d, sizeof read) == 0;
        }
        return token == std::get<std::string>(expected);
    };
    try {
        const Value::Data& data = value.data();
        // The type held by the value picks the accessor, because the text alone does not tell it:
        // '1 2; 3 4' is the form of a string and also of two rows of integers.
        if (const auto* b = std::get_if<bool>(&data)) {
            return x.param<bool>() == *b ? "" : "another boolean";
        }
        if (const auto* i = std::get_if<long long>(&data)) {
            return x.param<long long>() == *i ? "" : "another integer";
        }
        if (const auto* d = std::get_if<double>(&data)) {
            double read = x.param<double>();
            // Bytes again, so that the -0.0 case of the table fails if the sign is lost.
            return std::memcmp(&read, d, sizeof read) == 0 ? "" : "another double";
        }
        if (const auto* s = std::get_if<std::string>(&data)) {
            return x.param<std::string>() == *s ? "" : "another string: " + x.param<std::string>();
        }
        std::vector<std::vector<std::string>> rows;
        Value::Rows expected;
        // A flat list is wrapped as a single row so that one loop compares both shapes. An empty
        // list thus becomes one row without elements, while empty rows must read back as no row at
        // all.
        if (const auto* list = std::get_if<Value::List>(&data)) {
            rows = {x.param_list<std::string>()};
            expected = {*list};
        } else {
            rows = x.param_rows<std::string>();
            expected = std::get<Value::Rows>(data);
        }
        // Sizes are compared before elements, as the loops index both sides with the same
        // unchecked positions.
        if (rows.size() != expected.size()) {
            return "another number of rows";
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].size() != expected[r].size()) {
                return "another number of elements";
            }
            for (std::size_t i = 0; i < rows[r].size(); ++i) {
                if (!scalar_equal(expected[r][i], rows[r][i])) {
                    return "another element: " + rows[r][i];
                }
            }
        }
        return "";
    } catch (const Error& e) {
        return std::string("does not read: ") + e.what();
    }
}

}  // namespace

// Each case pins the exact text and then reads it back, so a change of form shows up even when the
// new form would still parse.
TEST(ValueText, Forms) {
    struct Case {
        Value value;
        std::string text;
    };
    const Case cases[] = {
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {-12, "-12"},
        {std::numeric_limits<long long>::min(), "-9223372036854775808"},
        {std::numeric_limits<long long>::max(), "9223372036854775807"},
        {0.1, "0.1"},
        {2.0, "2.0"},
        {-0.0, "-0.0"},
        {1e20, "1e+20"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"word", "word"},
        {"a/b.c-d", "a/b.c-d"},
        {"", "''"},
        {"two words", "'two words'"},
        {"tab\tseparated", "'tab\tseparated'"},
        {"1.5", "'1.5'"},
        {"12", "'12'"},
        {"inf", "'inf'"},
        {"true", "'true'"},
        {"1 2; 3 4", "'1 2; 3 4'"},
        {"a;b", "'''a;b'''"},
        {" leading", "''' leading'''"},
        {"trailing ", "'''trailing '''"},
        {"run#1", "'''run#1'''"},
        {"it's", "'''it's'''"},
        {"say \"hi\"", "'''say \"hi\"'''"},
        {"two\nlines", "'''two\nlines'''"},
        {"back\\slash", "'''back\\slash'''"},
        {"cost $5", "'''cost $5'''"},
        {"[x]", "'[x]'"},
        {"x\n[evil]", "'''x\n[evil]'''"},
        {"ends with '", "\"\"\"ends with '\"\"\""},
        {"holds ''' inside", "\"\"\"holds ''' inside\"\"\""},
        {"'", "\"\"\"'\"\"\""},
        {std::vector<long long>{1, 2, 3}, "'1 2 3'"},
        {std::vector<double>{1.0, 0.5}, "'1.0 0.5'"},
        {std::vector<std::string>{"a", "b"}, "'a b'"},
        {std::vector<bool>{true, false}, "'true false'"},
        {Value::List{1LL, 2.5, "x", true}, "'1 2.5 x true'"},
        {Value::List{}, "''"},
        {std::vector<std::vector<long long>>{{1, 2}, {3, 4}}, "'1 2; 3 4'"},
        {std::vector<std::vector<double>>{{1.5}}, "'1.5'"},
        {Value::Rows{}, "''"},
    };
    for (const Case& c : cases) {
        const std::string text = to_qel_text(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(read_back_failure(c.value, text), "") << text;
    }
}

// Messages are matched by substring, so one case can pin a whole sentence and its neighbours just
// the part that differs.
TEST(ValueText, RefusedValues) {
    struct Case {
        Value value;
        std::string message;
    };
    // A string fails when neither triple quote fits: "''' and ends with \"" rules out ''' by what
    // it holds and """ by its last character. Lists are stricter, because blanks separate their
    // elements: "a b" has a quoted form alone but would read as two elements in a list. Row
    // numbers in messages count from one, so the empty second row is "row 2".
    const Case cases[] = {
        {std::numeric_limits<double>::infinity(), "cannot write the float inf as a value: it is not a finite number"},
        {-std::numeric_limits<double>::infinity(), "the float -inf"},
        {std::nan(""), "the float nan"},
        {"${HOME}", "cannot write the string \"${HOME}\" as a value: it holds \"${\""},
        {"a ${b} c", "would be read as an expression"},
        {"''' and \"\"\"", "no triple quote can enclose it"},
        {"''' and ends with \"", "no triple quote can enclose it"},
        {"a\nb\x01${", "the string \"a\\nb\\x01${\""},
        {std::string(100, '\'') + "\"\"\"", "\"... as a value: no triple quote"},
        {std::vector<std::string>{"a b"}, "the string \"a b\" in a list"},
        {std::vector<std::string>{""}, "the empty string in a list"},
        {std::vector<std::string>{"a;b"}, "in a list"},
        {std::vector<std::string>{"it's"}, "in a list"},
        {std::vector<std::string>{"#1"}, "in a list"},
        {std::vector<std::string>{"$x"}, "in a list"},
        {std::vector<std::string>{"a\vb"}, "in a list"},
        {std::vector<double>{1.0, NAN}, "the float nan"},
        {5e-324, "cannot write the float 5e-324 as a value: reading 5e-324 reports a range error"},
        {Value::Rows{{1LL}, {}}, "cannot write row 2 of rows as a value: an empty row"},
    };
    for (const Case& c : cases) {
        const std::string message = error_of([&] { to_qel_text(c.value); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " | " << message;
    }
    // Here the constructor itself refuses, before any text is asked for: 18446744073709551615 does
    // not fit a long long, whose largest value is 9223372036854775807.
    EXPECT_NE(error_of([] { Value(std::numeric_limits<unsigned long long>::max()); }).find("beyond the range"),
              std::string::npos);
}

// Random values built from the characters that matter to the scanner: every text given out reads
// back as its value, and the values that have a text are never refused.
TEST(ValueText, RandomValuesReadBack) {
    // The seed is fixed and the standard defines the engine's output, so a failing value comes up
    // again on the next run. Adding or reordering draws changes all values after them.
    std::mt19937_64 random(20261216);
    // The NUL is appended on its own because one inside the literal would end the string there. A
    // hex digit placed right after \x01 or \xff would be taken as part of that escape.
    const std::string alphabet = std::string("ab1.e+-_ \t\n\r;#'\"$\\[]{}=/\v\x01\xff") + '\0';
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    auto random_string = [&] {
        std::string s;
        // The length is drawn once, from 0 to 7, so empty strings come up too.
        for (std::size_t n = pick(8); n > 0; --n) {
            s += alphabet[pick(alphabet.size())];
        }
        return s;
    };
    auto random_double = [&] {
        // Raw bits reach the whole range of doubles, with infinities, NaNs and subnormals among
        // them.
        std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // The other half are multiples of 1/8 from -125 to 124.875, which are exact in binary. The
        // cast to long long comes before the subtraction, as an unsigned remainder below 1000
        // would wrap around.
        return pick(2) ? d : static_cast<double>(static_cast<long long>(random() % 2000) - 1000) / 8;
    };
    auto random_scalar = [&]() -> Scalar {
        switch (pick(4)) {
            case 0:
                return pick(2) == 1;
            case 1:
                return static_cast<long long>(random());
            case 2:
                return random_double();
            default:
                return random_string();
        }
    };
    auto random_list = [&] {
        Value::List list;
        for (std::size_t n = pick(4); n > 0; --n) {
            list.push_back(random_scalar());
        }
        return list;
    };
    // States independently of the writer when a lone string must have a text: it holds no "${" and
    // at least one triple quote neither occurs in it nor meets its own character at the end. For
    // a' the ''' form is out and """ remains. The empty test guards back(), which is undefined on
    // an empty string.
    auto has_text = [](const std::string& s) {
        bool single = s.find("'''") == std::string::npos && (s.empty() || s.back() != '\'');
        bool dbl = s.find("\"\"\"") == std::string::npos && (s.empty() || s.back() != '"');
        return s.find("${") == std::string::npos && (single || dbl);
    };
    int written = 0;
    for (int i = 0; i < 20000; ++i) {
        Value value = false;
        // When true, a refusal fails the test. When false, both outcomes are accepted, but a text
        // that is written must still read back.
        bool must_write = true;
        switch (pick(4)) {
            case 0: {
                Scalar scalar = random_scalar();
                if (const auto* d = std::get_if<double>(&scalar)) {
                    // Infinities, NaNs and subnormals may be refused. Both zeros must be written:
                    // they are not FP_NORMAL, and -0.0 == 0 holds.
                    must_write = std::fpclassify(*d) == FP_NORMAL || *d == 0;
                }
                if (const auto* s = std::get_if<std::string>(&scalar)) {
                    must_write = has_text(*s);
                }
                // The visit hands Value the held type itself, so a bool stays a bool and an
                // integer an integer.
                value = std::visit([](const auto& held) { return Value(held); }, scalar);
                break;
            }
            case 1:
                value = random_string();
                must_write = has_text(std::get<std::string>(value.data()));
                break;
            case 2:
                value = random_list();
                // A list may hold an element such as "a b" or an empty string, which has no form
                // inside a list, so refusal is allowed.
                must_write = false;
                break;
            default: {
                Value::Rows rows;
                // Gives 0 to 2 rows, and a row may be empty, which is one of the refused forms.
                for (std::size_t n = pick(3); n > 0; --n) {
                    rows.push_back(random_list());
                }
                value = rows;
                must_write = false;
            }
        }
        std::string text;
        try {
            text = to_qel_text(value);
        } catch (const Error& e) {
            EXPECT_FALSE(must_write) << e.what();
            // The read-back check of to_qel_text is a safety net: the forms never depend on it.
            EXPECT_EQ(std::string(e.what()).find("does not read back"), std::string::npos) << e.what();
            continue;
        }
        ++written;
        EXPECT_EQ(read_back_failure(value, text), "") << text;
    }
    // Keeps the loop from passing by refusing nearly everything: more than half of the 20000
    // values must have been written and read back.
    EXPECT_GT(written, 10000);
}

// 0.30000000000000004 needs all its digits, since 0.3 is a different double. Infinities and NaNs
// do get a text here; it is to_qel_text that refuses them.
TEST(ValueText, FloatTextIsShortestAndAlwaysAFloat) {
    EXPECT_EQ(float_text(3.0), "3.0");
    EXPECT_EQ(float_text(-2.5e-10), "-2.5e-10");
    EXPECT_EQ(float_text(0.30000000000000004), "0.30000000000000004");
    EXPECT_EQ(float_text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(float_text(-std::nan("")), "-nan");
}

// Accepted names are also parsed as real fields, which ties check_name to what the parser reads.
// "!included" passes while "!include" is refused, so a mere prefix match would be wrong.
TEST(ValueText, Names) {
    for (const char* name : {"a", "dt", "x_1", "a.b", "<in>", "~+-!*", "!included", "9"}) {
        EXPECT_NO_THROW(check_name(name)) << name;
        EXPECT_EQ(parse_text(std::string(name) + " = 1")->children().front()->path(), name);
    }
    const std::pair<const char*, const char*> refused[] = {
        {"", "cannot write \"\" as a field name: it is empty"},
        {"bad name", "it holds \" \""},
        {"a=b", "it holds \"=\""},
        {"a[0]", "it holds \"[\""},
        {"a#b", "it holds \"#\""},
        {"a\nb", "it holds \"\\n\""},
        {"a/b", "'/' separates the components of a path"},
        {"!include", "it would read as an include line"},
    };
    for (const auto& [name, message] : refused) {
        const std::string error = error_of([&] { check_name(name); });
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

// Section paths follow other rules than field names: '/' separates components, and "run#1" and
// "x=y" are fine between brackets although '#' and '=' are refused in a name.
TEST(ValueText, SectionPaths) {
    for (const char* path : {"a", "a/b/c", "run#1", "x=y", "'q'"}) {
        EXPECT_NO_THROW(check_section_path(path)) << path;
        // The "[]" line closes the section, so the path is tried in a complete document.
        EXPECT_NO_THROW(parse_text(std::string("[") + path + "]\n[]\n")) << path;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"", "cannot write \"\" as a section path: it is empty"},
        {"a//b", "it has an empty component"},
        {"/a", "it has an empty component"},
        {"a/", "it has an empty component"},
        {"a b", "it holds \" \""},
        {"a]", "it holds \"]\""},
        {"a[", "it holds \"[\""},
        {"a\nb", "it holds \"\\n\""},
        {"a\rb", "it holds \"\\x0d\""},
    };
    for (const auto& [path, message] : refused) {
        const std::string error = error_of([&] { check_section_path(path); });
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}
