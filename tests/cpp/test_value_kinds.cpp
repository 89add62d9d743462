#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarl/json.h"
#include "quarl/parse.h"
#include "quarl/source.h"
#include "quarl/typed_reader.h"
#include "quarl/value_kind.h"
#include "quarl/value_text.h"

namespace {

// The text of `text` after assign_raw(path, value) (or the error's message).
std::string assigned(const std::string& text, const std::string& path, const std::string& value,
                     bool retype = false) {
    quarl::SourceDocument doc = quarl::SourceDocument::from_text(text);
    try {
        doc.assign_raw(path, value, retype);
    } catch (const quarl::Error& error) {
        return std::string("error: ") + error.what();
    }
    return doc.files().front().text();
}

TEST(ValueKinds, KindsAsTheTypedViewReadsThem) {
    std::unique_ptr<quarl::Node> root = quarl::parse_text(
        "i = 40\nf = 40.0\ne = 4e1\nb = true\ns = forty\nl = '1 2.5'\nr = '1 2; 3 4'\nv = '''40'''\nx = ${i}\n");
    const std::vector<std::pair<std::string, quarl::ValueKind>> cases = {
        {"i", quarl::ValueKind::Integer}, {"f", quarl::ValueKind::Float}, {"e", quarl::ValueKind::Float},
        {"b", quarl::ValueKind::Boolean}, {"s", quarl::ValueKind::String}, {"l", quarl::ValueKind::List},
        {"r", quarl::ValueKind::Rows},    {"v", quarl::ValueKind::String}, {"x", quarl::ValueKind::Integer},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(quarl::kind_of(static_cast<const quarl::Field&>(*root->find(path))), kind) << path;
    }
}

TEST(ValueKinds, FloatsReadBackAsFloats) {
    std::unique_ptr<quarl::Node> root = quarl::parse_text("a = 100.0\nb = 1.2e-5\nc = '1 2.0'\nd = 7\n");
    EXPECT_EQ(quarl::to_json(*root, true, true), "{\"a\":100.0,\"b\":1.2e-5,\"c\":[1, 2.0],\"d\":7}\n");
    EXPECT_EQ(quarl::float_text(1.2e-5), "1.2e-5");
    EXPECT_EQ(quarl::float_text(1e20), "1e+20");
}

// Lists are read token by token in place: a token that is not in the plain form (an exponent without
// a point, more digits than fit, a leading point) is read the long way between plain ones, and a token
// that is no number makes the whole value a string.
TEST(ValueKinds, ListsReadEachTokenAsAWholeValueReadsIt) {
    std::unique_ptr<quarl::Node> root = quarl::parse_text(
        "a = '1.5 1e3 -2'\nb = '1.5e3x 2'\nc = '12345678901234567890 1'\nd = '1.0000000000000000000001 +3'\n"
        "e = '-0.0 0.25e-3; 007 1.5E+2'\nf = '2 .5'\ng = '1.5\t2.5e12345'\n");
    EXPECT_EQ(quarl::to_json(*root, true, true),
              "{\"a\":[1.5, 1000.0, -2],\"b\":\"1.5e3x 2\",\"c\":\"12345678901234567890 1\",\"d\":[1.0, 3],"
              "\"e\":[[-0.0, 0.00025], [7, 150.0]],\"f\":[2, 0.5],\"g\":\"1.5\\t2.5e12345\"}\n");
}

// A reference reads as the value it names, whether the field named holds its text plainly (read where
// it stands) or has expressions of its own; a reference that fails fails the read.
TEST(ValueKinds, ReferencesReadAsTheValuesTheyName) {
    std::unique_ptr<quarl::Node> root = quarl::parse_text(
        "n = 4\nl = '1 2.5'\nv = '''7'''\nc = ${n}\n[s]\n  x = 1.0\n[]\n"
        "a = ${n}\nb = ${l}\nw = ${v}\nd = ${c}\nt = a${n}b\ny = ${s/x}\n");
    EXPECT_EQ(quarl::to_json(*root, true, true),
              "{\"n\":4,\"l\":[1, 2.5],\"v\":\"7\",\"c\":4,\"s\":{\"x\":1.0},\"a\":4,\"b\":[1, 2.5],\"w\":7,\"d\":4,"
              "\"t\":\"a4b\",\"y\":1.0}\n");
    for (const char* text : {"s = ${S}\n[S]\n[]\n", "a = ${b}\nb = ${a}\n", "a = ${missing}\n"}) {
        EXPECT_THROW(quarl::to_json(*quarl::parse_text(text), true, true), quarl::Error) << text;
    }
}

// A reader that does not take a list of numbers in one piece is given it number by number.
TEST(ValueKinds, AReaderIsGivenListsNumberByNumber) {
    struct Recorder : quarl::TypedReader {
        std::string events;
        void begin_section(std::string_view name) override { events += "[" + std::string(name); }
        void end_section() override { events += "]"; }
        void field(std::string_view name) override { events += " " + std::string(name) + "="; }
        void string(std::string_view text) override { events += "'" + std::string(text) + "'"; }
        void boolean(bool value) override { events += value ? "true" : "false"; }
        void integer(long long value) override { events += std::to_string(value) + "i"; }
        void real(double value) override { events += quarl::float_text(value) + "f"; }
        void begin_list(std::size_t size) override { events += "(" + std::to_string(size) + ":"; }
        void end_list() override { events += ")"; }
    };
    std::unique_ptr<quarl::Node> root =
        quarl::parse_text("[s]\n  l = '1 2.5'\n  r = '1; 2 -3e2'\n  n = 4\n  w = '1 x'\n[]\n");
    Recorder recorder;
    quarl::read_document(*root, true, recorder);
    EXPECT_EQ(recorder.events, "[s l=(2:1i2.5f) r=(2:(1:1i)(2:2i-300.0f)) n=4i w='1 x']");
}

TEST(ValueKinds, AnAssignmentKeepsTheKindAndTheNotation) {
    struct Case {
        std::string text, value, expected;
    };
    const std::vector<Case> cases = {
        {"x = 40\n", "80", "x = 80\n"},
        {"x = 400.0\n", "80", "x = 80.0\n"},                  // an integer where a float was
        {"x = 400.0\n", "400.0", "x = 400.0\n"},
        {"x = 0.50\n", "0.25", "x = 0.25\n"},
        {"x = 0.50\n", "2", "x = 2.00\n"},                    // the old number's decimals
        {"x = 1.5e-03\n", "2e-3", "x = 2.0e-03\n"},           // and its exponent
        {"x = 1.0\n", "1.2e-5", "x = 0.000012\n"},
        {"x = 1.0\n", "1e300", "x = 1e+300\n"},               // too long in the old notation
        {"x = '1.0 2.0'\n", "'1 2 3'", "x = '1.0 2.0 3.0'\n"}, // a list may change length
        {"x = '1 2'\n", "5", "x = 5\n"},
        {"x = true\n", "false", "x = false\n"},
        {"x = ${y}\ny = 2.5\n", "3", "x = 3.0\ny = 2.5\n"},   // the kind of the expansion
        {"x = 40\n", "4.5", "error: 'x' holds an integer and '4.5' is a float: a value keeps its kind unless it is retyped"},
        {"x = 40\n", "forty", "error: 'x' holds an integer and 'forty' is a string: a value keeps its kind unless it is retyped"},
        {"x = run\n", "5", "error: 'x' holds a string and '5' is an integer: a value keeps its kind unless it is retyped"},
        {"x = '1 2; 3 4'\n", "'1 2'", "error: 'x' holds rows and '1 2' is a list: a value keeps its kind unless it is retyped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assigned(c.text, "x", c.value), c.expected) << c.text << " <- " << c.value;
    }
    EXPECT_EQ(assigned("x = 40\n", "x", "forty", true), "x = forty\n");
}

TEST(ValueKinds, RowsOverSeveralLinesKeepTheirLinesAndAlignment) {
    struct Case {
        std::string text, value, expected;
    };
    const std::vector<Case> cases = {
        // left-aligned columns widen together
        {"m = '1 22 3;\n     4 5  66'\n", "'100 2 3; 4 5 6'", "m = '100 2 3;\n     4   5 6'\n"},
        // right-aligned columns too, the first row moving right on its line
        {"m = '  1.0  2.5;\n      10.0  3.0'\n", "'1 2; 300 4.25'", "m = '   1.0  2.0;\n      300.0  4.25'\n"},
        // unaligned rows keep their own spacing
        {"m = '1 2;\n  3   4'\n", "'5 6; 7 8'", "m = '5 6;\n  7   8'\n"},
        // another shape is written on one line
        {"m = '1 2;\n     3 4'\n", "'1 2 3; 4 5 6'", "m = '1 2 3; 4 5 6'\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assigned(c.text, "m", c.value), c.expected) << c.text;
    }
}

}  // namespace
