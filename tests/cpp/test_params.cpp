/*
 * Checks how field values are read as typed scalars, lists and rows, and which message comes back
 * when a read fails. The tests build small trees by hand with add_field instead of parsing text,
 * so the line numbers in the expected messages come from arguments given here. A read finds a node
 * by path, expands ${...} expressions, splits the text if a list or rows are wanted, and converts
 * the pieces with built-in readers or a parser from TypeRegistry. Registrations outlive a single
 * test, so Point is registered once, before its first read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarl/node.h"
#include "support.h"
#include "quarl/type_registry.h"

using namespace quarl;

namespace {

// n = 3, and section s (in.i line 1) holding fields on the lines given, one per kind of value.
struct Doc {
    Root root;
    // Points into the tree owned by root, so it is valid only as long as this Doc and must not be
    // deleted.
    Section* s = nullptr;

    Doc() {
        // Added without a line argument. It is the target of the ${n} expressions below.
        add_field(root, "n", "3");
        auto section = std::make_unique<Section>("s");
        // Gives the section a place, so errors about it start with "in.i:1:1:". The root gets
        // none, and its errors carry no prefix.
        section->_set_location("in.i", 1, 1);
        // The pointer has to be taken before std::move hands the section to the root and leaves
        // the unique_ptr empty.
        s = section.get();
        root.add_child(std::move(section));
        add_field(*s, "i", "42", false, 2);
        add_field(*s, "x", "x", false, 3);
        add_field(*s, "list", "'1 2 3'", false, 4);
        add_field(*s, "rows", "'1 2; 3 4'", false, 5);
        add_field(*s, "empty", "''", false, 6);
        // The flag true makes this field verbatim: its quotes belong to the value, and typed reads
        // refuse it.
        add_field(*s, "verb", "'a' ${n}", true, 7);
        add_field(*s, "words", "\"a  b\tc\"", false, 8);
        add_field(*s, "quoted", "'a \"b\" c'", false, 9);
        add_field(*s, "flags", "'true false'", false, 10);
        // Names s/pair, which is added only three lines further down. That works because
        // expressions are expanded when the value is read, not when the field is added.
        add_field(*s, "expanded", "'${n} ${s/pair}'", false, 11);
        add_field(*s, "semi", "'1 2; 3'", false, 12);
        add_field(*s, "pi", "'3.5'", false, 13);
        add_field(*s, "pair", "'4 5'", false, 14);
    }
};

struct Point {
    int x;
    int y;
};

// Parser for the registry: splits at the first comma, so "3,4" becomes {3, 4}. The node serves
// only to place the error message.
Point read_point(const std::string& text, const Node* node) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        // This call has to leave by throwing. With no comma found, comma + 1 would wrap to 0 and
        // both halves below would be the whole text.
        TypeRegistry::_throw_parse_error(text, typeid(Point).name(), "expected x,y", node);
    }
    return {std::stoi(text.substr(0, comma)), std::stoi(text.substr(comma + 1))};
}

// Registers Point on the first call and does nothing later, because a static local is initialised
// once per process. A second registration would throw, for instance when the tests are repeated in
// one run.
void register_point_once() {
    static const bool registered = [] {
        TypeRegistry::register_parser<Point>(&read_point);
        return true;
    }();
    (void)registered;
}

}  // namespace

TEST(Param, ScalarForms) {
    Doc doc;
    EXPECT_EQ(doc.root.param<long long>("s/i"), 42);
    EXPECT_EQ(doc.root.param<int>("s/i"), 42);
    EXPECT_EQ(doc.root.param<double>("s/pi"), 3.5);
    EXPECT_EQ(doc.root.param<std::string>("s/list"), "1 2 3");
    // An empty quoted value is still a value: it reads as an empty string and is not reported as
    // missing.
    EXPECT_EQ(doc.root.param<std::string>("s/empty"), "");
    // Without a path, param reads the node it is called on.
    EXPECT_EQ(doc.root.find("s/i")->param<long long>(), 42);
    EXPECT_EQ(doc.s->param<std::string>("i"), "42");
    // A verbatim value keeps its quotes and still has its expressions expanded.
    EXPECT_EQ(doc.root.param<std::string>("s/verb"), "'a' 3");
}

// Every integer type reads, whichever standard type a fixed-width one is on this platform, and
// each checks its own range.
TEST(Param, IntegerTypesOfEveryWidth) {
    Root root;
    // One below the smallest int8_t, -128, so it fails there but fits in int16_t.
    add_field(root, "n", "-129");
    // This is 2^32, one more than the largest uint32_t, so only the 64-bit types can hold it.
    add_field(root, "big", "4294967296");
    add_field(root, "list", "'1 2'");
    EXPECT_EQ(root.param<std::int64_t>("big"), 4294967296);
    EXPECT_EQ(root.param<std::uint64_t>("big"), 4294967296u);
    EXPECT_EQ(root.param<std::int32_t>("n"), -129);
    EXPECT_EQ(root.param<std::int16_t>("n"), -129);
    EXPECT_EQ(root.param<long>("n"), -129);
    EXPECT_EQ(root.param_list<std::uint8_t>("list"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(root.param_optional<std::int64_t>("none", 5), 5);
    // Without a semicolon the whole value is a single row.
    EXPECT_EQ(root.param_rows<std::int32_t>("list"), (std::vector<std::vector<std::int32_t>>{{1, 2}}));
    // Messages name the underlying standard type, such as signed char for int8_t, while size_t
    // keeps its own name. A negative value read as unsigned is reported as negative, not as an
    // overflow.
    const std::pair<std::string, std::string> cases[] = {
        {error_of([&] { root.param<std::int8_t>("n"); }), "'-129' overflows signed char"},
        {error_of([&] { root.param<std::uint16_t>("n"); }), "'-129' cannot be read as unsigned short (value is negative)"},
        {error_of([&] { root.param<std::uint32_t>("big"); }), "'4294967296' overflows unsigned int"},
        {error_of([&] { root.param<std::int32_t>("big"); }), "'4294967296' overflows int"},
        {error_of([&] { root.param<std::size_t>("n"); }), "'-129' cannot be read as size_t (value is negative)"},
    };
    for (const auto& [got, expected] : cases) {
        EXPECT_EQ(got, expected);
    }
}

TEST(Param, ListAndRowForms) {
    Doc doc;
    EXPECT_EQ(doc.root.param_list<long long>("s/list"), (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(doc.root.param_list<bool>("s/flags"), (std::vector<bool>{true, false}));
    // A run of blanks or a tab separates like one blank, so two spaces between a and b give no
    // empty element.
    EXPECT_EQ(doc.root.param_list<std::string>("s/words"), (std::vector<std::string>{"a", "b", "c"}));
    // Only the outer quotes are removed; inner ones stay part of their element.
    EXPECT_EQ(doc.root.param_list<std::string>("s/quoted"), (std::vector<std::string>{"a", "\"b\"", "c"}));
    // The list form splits at blanks alone, so the semicolon stays attached as "2;". Only the row
    // form treats it as a separator.
    EXPECT_EQ(doc.root.param_list<std::string>("s/rows"), (std::vector<std::string>{"1", "2;", "3", "4"}));
    EXPECT_TRUE(doc.root.param_list<long long>("s/empty").empty());
    EXPECT_TRUE(doc.root.param_rows<long long>("s/empty").empty());
    // Expansion comes before splitting: blanks from an expression split the value like written ones.
    EXPECT_EQ(doc.root.param_list<long long>("s/expanded"), (std::vector<long long>{3, 4, 5}));
    EXPECT_EQ(doc.root.param_rows<long long>("s/rows"), (std::vector<std::vector<long long>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(doc.root.param_rows<double>("s/list"), (std::vector<std::vector<double>>{{1, 2, 3}}));
}

TEST(Param, RowsDropEmptyRows) {
    const std::pair<std::string, std::vector<std::vector<std::string>>> cases[] = {
        {"'1 2;'", {{"1", "2"}}},
        {"'; 1 2'", {{"1", "2"}}},
        {"'1 2; ; 3'", {{"1", "2"}, {"3"}}},
        {"';;'", {}},
        {"'a;b'", {{"a"}, {"b"}}},
        {"' a b '", {{"a", "b"}}},
    };
    for (const auto& [raw, rows] : cases) {
        // A field outside any tree can be read as well, since these values need no lookup of other
        // nodes.
        Field field("v", raw, false, '\'');
        EXPECT_EQ(field.param_rows<std::string>(), rows) << raw;
    }
}

TEST(Param, OptionalForm) {
    Doc doc;
    // The default stands in only for a path that leads to no node.
    EXPECT_EQ(doc.root.param_optional<long long>("s/missing", 5), 5);
    EXPECT_EQ(doc.root.param_optional<long long>("s/i", 5), 42);
    EXPECT_EQ(doc.root.param_optional<std::string>("nothing/here", "d"), "d");
    // An existing node is read, never replaced by the default.
    EXPECT_EQ(error_of([&] { doc.root.param_optional<long long>("s/x", 5); }), "in.i:3:3: 'x' is not a valid integer");
    // A section exists but holds no value, so this is an error and not a case for the default.
    EXPECT_EQ(error_of([&] { doc.root.param_optional<long long>("s", 5); }), "in.i:1:1: node has no value");
    EXPECT_EQ(error_of([&] { doc.root.param_optional<bool>("s/verb", true); }),
              "in.i:7:3: verbatim (triple-quoted) field 's/verb' can only be read as a string via param_str()");
}

TEST(Param, ErrorsAndTheirLocations) {
    Doc doc;
    // A failed lookup is placed at the node where the search began: 1:1 for the section, no place
    // for the root. A failed conversion is placed at the field and quotes only the offending
    // element, as with '2;' from s/semi. An empty path means the node itself.
    const std::pair<std::string, std::string> cases[] = {
        {error_of([&] { doc.root.param<bool>("a/b"); }), "no parameter 'a/b'"},
        {error_of([&] { doc.s->param<bool>("zz"); }), "in.i:1:1: no parameter 'zz'"},
        {error_of([&] { doc.s->param_list<bool>("zz"); }), "in.i:1:1: no parameter 'zz'"},
        {error_of([&] { doc.s->param_rows<bool>("zz"); }), "in.i:1:1: no parameter 'zz'"},
        {error_of([&] { doc.s->param<long long>(""); }), "in.i:1:1: node has no value"},
        {error_of([&] { doc.root.param<std::string>(); }), "node has no value"},
        {error_of([&] { doc.root.param_list<std::string>("s"); }), "in.i:1:1: node has no value"},
        {error_of([&] { doc.root.param<long long>("s/list"); }), "in.i:4:3: '1 2 3' is not a valid integer"},
        {error_of([&] { doc.root.param_list<long long>("s/semi"); }), "in.i:12:3: '2;' is not a valid integer"},
        {error_of([&] { doc.root.param_rows<long long>("s/words"); }), "in.i:8:3: 'a' is not a valid integer"},
        {error_of([&] { doc.root.param<int>("s/x"); }), "in.i:3:3: 'x' is not a valid integer"},
        {error_of([&] { doc.root.param<long long>("s/verb"); }),
         "in.i:7:3: verbatim (triple-quoted) field 's/verb' can only be read as a string via param_str()"},
        {error_of([&] { doc.root.param_list<std::string>("s/verb"); }),
         "in.i:7:3: verbatim (triple-quoted) field 's/verb' can only be read as a string via param_str()"},
        {error_of([&] { doc.root.param_rows<std::string>("s/verb"); }),
         "in.i:7:3: verbatim (triple-quoted) field 's/verb' can only be read as a string via param_str()"},
    };
    for (const auto& [got, expected] : cases) {
        EXPECT_EQ(got, expected);
    }
}

// The built-in types read a value without expressions in place; whatever the raw value, a typed
// read gives what converting the expanded text gives, value or message.
TEST(Param, TypedReadsAgreeWithConvertingTheExpandedText) {
    // Forty digits are far beyond the range of long long, though a double can still hold the
    // value.
    const std::string long_digits(40, '7');
    // Covers both edges of long long (9223372036854775807 fits, one more does not), signs, blanks,
    // nested quotes and stray dollar signs. The last entry has a NUL between 4 and 2: the explicit
    // length 3 keeps it, and the literal is split because \02 would be read as one octal escape.
    const std::string raws[] = {
        "42", "'42'", "\"'42'\"", "+7", "-0", "007", "999999999999999999", "-999999999999999999",
        "9223372036854775807", "9223372036854775808", "-9223372036854775809", "'  5'", "'5 '", "4.25",
        "'1e3'", "0x1p3", "nan", "'-inf'", "1e999", "true", "'false'", "\"'true'\"", "True", "''", "'",
        "x", "${n}", "'${n}0'", "'$ {n}'", "'$'", long_digits, "'" + long_digits + ".5'",
        std::string("4\0" "2", 3),
    };
    // Turns either outcome into text, so a value can be compared with a value and a message with a
    // message. Comparing text also lets nan equal nan, which == on doubles would deny. Doubles are
    // compared to the six decimals that std::to_string prints.
    auto same = [](auto read, auto convert) {
        std::string got, expected;
        try {
            got = "value " + std::to_string(read());
        } catch (const Error& e) {
            got = e.what();
        }
        try {
            expected = "value " + std::to_string(convert());
        } catch (const Error& e) {
            expected = e.what();
        }
        return got == expected ? testing::AssertionSuccess() : testing::AssertionFailure() << got << " != " << expected;
    };
    for (const std::string& raw : raws) {
        // A fresh root for each raw value keeps the names f and v from piling up in one tree.
        Root root;
        add_field(root, "n", "3");
        const Field* field = add_field(root, "f", raw, false, 2);
        // The reference text, with quotes removed and expressions expanded: '${n}0' becomes 30.
        // The call is outside any error check, so a raw value added above must expand without an
        // error.
        const std::string text = Node::_raw_string(field);
        // The field is passed on so that a failing conversion reports the same place, in.i:2:3, as
        // the typed read.
        EXPECT_TRUE(same([&] { return root.param<long long>("f"); }, [&] { return parse_int(text, field); })) << raw;
        EXPECT_TRUE(same([&] { return root.param<double>("f"); }, [&] { return parse_double(text, field); })) << raw;
        EXPECT_TRUE(same([&] { return root.param<bool>("f"); }, [&] { return parse_bool(text, field); })) << raw;
        EXPECT_EQ(root.param<std::string>("f"), text) << raw;
        // A verbatim field is refused by every read but the string one, which keeps its quotes.
        const Field* verbatim = add_field(root, "v", raw, true, 3);
        EXPECT_EQ(error_of([&] { root.param<long long>("v"); }),
                  "in.i:3:3: verbatim (triple-quoted) field 'v' can only be read as a string via param_str()");
        EXPECT_EQ(root.param<std::string>("v"), Node::_raw_string(verbatim)) << raw;
    }
}

// A path need not be a std::string, nor end where its text does.
TEST(Param, PathAsAView) {
    Doc doc;
    const std::string text = "s/i/and more";
    // The view is "s/i", but the bytes after it go on with "/and more". A lookup that ran to a
    // terminator would search for the longer path and fail.
    EXPECT_EQ(doc.root.param<long long>(std::string_view(text).substr(0, 3)), 42);
    EXPECT_EQ(doc.root.param_optional<long long>(std::string_view("s/iz").substr(0, 3), 5), 42);
    // A name must match in full: "iz" does not find the field i, so the default comes back.
    EXPECT_EQ(doc.root.param_optional<long long>(std::string_view("s/iz"), 5), 5);
}

TEST(Param, UnderscoreHelpers) {
    Doc doc;
    const Node* list = doc.root.find("s/list");
    EXPECT_EQ(Node::_raw_string(list), "1 2 3");
    EXPECT_EQ(Node::_token_list(list), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Node::_row_list(doc.root.find("s/rows")), (std::vector<std::vector<std::string>>{{"1", "2"}, {"3", "4"}}));
    // The token and row readers do not look at the verbatim flag; the typed forms check it first.
    EXPECT_EQ(Node::_token_list(doc.root.find("s/verb")), (std::vector<std::string>{"'a'", "3"}));
    // A null node, a section and a plain field all pass. The check refuses verbatim fields only
    // and leaves a missing value to the readers.
    EXPECT_NO_THROW(Node::_assert_not_verbatim(nullptr));
    EXPECT_NO_THROW(Node::_assert_not_verbatim(doc.s));
    EXPECT_NO_THROW(Node::_assert_not_verbatim(list));
    EXPECT_EQ(error_of([] { Node::_raw_string(nullptr); }), "node has no value");
    EXPECT_EQ(error_of([] { Node::_token_list(nullptr); }), "node has no value");
    EXPECT_EQ(error_of([] { Node::_row_list(nullptr); }), "node has no value");
}

TEST(TypeRegistry, UserTypeReadThroughParam) {
    // Must come before the first param<Point>, which would otherwise fail for want of a parser.
    register_point_once();
    Root root;
    add_field(root, "p", "'1,2'", false, 4);
    // Blanks split the list, so the commas stay inside the elements and read_point gets "1,2" and
    // then "3,4".
    add_field(root, "ps", "'1,2 3,4'", false, 5);
    add_field(root, "bad", "x", false, 6);
    const Point p = root.param<Point>("p");
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    const std::vector<Point> ps = root.param_list<Point>("ps");
    // ASSERT ends the test here on a wrong size, before ps[1] is touched.
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[1].x, 3);
    EXPECT_EQ(root.param_optional<Point>("none", Point{7, 8}).y, 8);
    // What typeid(...).name() returns depends on the compiler, so the expected text is built with
    // the same call.
    EXPECT_EQ(error_of([&] { root.param<Point>("bad"); }),
              std::string("in.i:6:3: failed to parse 'x' as type '") + typeid(Point).name() + "': expected x,y");
    EXPECT_EQ(error_of([] { TypeRegistry::register_parser<Point>(&read_point); }),
              "quarl::TypeRegistry: type '(anonymous namespace)::Point' is already registered (built-in types cannot "
              "be re-registered).");
}

TEST(TypeRegistry, Messages) {
    // A type local to this test body cannot be named by other tests, so none of them can register
    // it.
    struct Unregistered {};
    Root root;
    add_field(root, "a", "1");
    EXPECT_EQ(error_of([&] { root.param<Unregistered>("a"); }),
              "quarl::TypeRegistry: no parser registered for type 'TypeRegistry_Messages_Test::TestBody()::Unregistered'. Call quarl::TypeRegistry::register_parser<T>() before using param<T>().");
    EXPECT_EQ(error_of([] { TypeRegistry::register_parser<bool>([](const std::string&, const Node*) { return true; }); }),
              "quarl::TypeRegistry: type 'bool' is already registered (built-in types cannot be re-registered).");
    // Without a node the message has no file and line in front.
    EXPECT_EQ(error_of([] { TypeRegistry::_throw_parse_error("t", "T", "why", nullptr); }),
              "failed to parse 't' as type 'T': why");
    // A lower bound, because Point is in the store only if its test has already run in this
    // process.
    EXPECT_GE(TypeRegistry::_store().size(), 8u);
}
