/*
 * Checks brace expressions from the bare parser up to whole parameter reads. Text is parsed into
 * nodes, nodes are evaluated against a tree, and a referenced value is expanded in turn, so the
 * later tests build chains, cycles and deep nestings out of ordinary fields. Trees come either
 * from add_field, whose fields carry no location here, or from parse_text where line and column
 * matter. Most tests are tables of input and expected result, with the input or path printed on
 * failure. The size limit and the environment are shared by the whole process, so tests that lower
 * the limit put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "brace_detail.h"
#include "quarl/brace.h"
#include "quarl/node.h"
#include "quarl/parse.h"
#include "support.h"

using namespace quarl;

namespace {

// n = 3, q = 'hello', v = '''x' ${n}''' (verbatim), section a { b = 7 }, section other { here = 0 }.
struct Doc {
    // The root owns every node; the two pointers below only look into it and stay valid because
    // moving a unique_ptr does not move the node.
    Root root;
    Section* a = nullptr;
    Field* here = nullptr;

    Doc() {
        add_field(root, "n", "3");
        add_field(root, "q", "'hello'");
        add_field(root, "v", "'x' ${n}", true);
        auto sa = std::make_unique<Section>("a");
        // The only location set in this tree. It shows up as "in.i:4:1" when an expression names
        // the section itself.
        sa->_set_location("in.i", 4, 1);
        a = sa.get();
        add_field(*a, "b", "7");
        root.add_child(std::move(sa));
        auto other = std::make_unique<Section>("other");
        // The default starting point for lookups. It sits in a sibling of a, so names such as n
        // and a/b must be found from outside their own section.
        here = add_field(*other, "here", "0");
        root.add_child(std::move(other));
    }
};

// Wraps core in the given number of expressions: nest("raw ", 2, "x") is "${raw ${raw x}}".
std::string nest(const std::string& head, std::size_t levels, const std::string& core) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) {
        s += "${" + head;
    }
    s += core;
    s.append(levels, '}');
    return s;
}

}  // namespace

TEST(BraceExpressions, HasBraceExpr) {
    // Only the adjacent pair "${" counts, and it need not be closed: "a${" is true, "$ {x}" is
    // false.
    const std::pair<std::string, bool> cases[] = {
        {"plain", false}, {"$", false}, {"{}", false}, {"$ {x}", false}, {"a${", true}, {"${x}", true},
    };
    for (const auto& [text, has] : cases) {
        EXPECT_EQ(has_brace_expr(text), has) << text;
    }
}

TEST(BraceExpressions, ParseIntoCommandArgsAndNested) {
    struct Case {
        std::string text;
        std::string command;
        std::vector<std::string> args;
        std::vector<std::string> nested_commands;
    };
    // A nested expression ends the word before it, so "${x${y}}" has command x, while "${${y}z}"
    // has no command and z becomes an argument. A carriage return is not a blank and stays in the
    // name. Parsing stops at the matching brace, ignoring " tail}", and a lone "$" or "{" is plain
    // text that opens no level.
    const Case cases[] = {
        {"${a}", "a", {}, {}},
        {"${ \t\na \n}", "a", {}, {}},
        {"${raw 1 2 3}", "raw", {"1", "2", "3"}, {}},
        {"${raw a ${b} c}", "raw", {"a", "c"}, {"b"}},
        {"${x${y}}", "x", {}, {"y"}},
        {"${${y}z}", "", {"z"}, {"y"}},
        {"${${y} ${z}}", "", {}, {"y", "z"}},
        {"${}", "", {}, {}},
        {"${a\rb}", "a\rb", {}, {}},
        {"${a} tail}", "a", {}, {}},
        {"${a $b {c}", "a", {"$b", "{c"}, {}},
    };
    for (const Case& c : cases) {
        const BraceNode node = parse_brace_expr(c.text);
        EXPECT_EQ(node.command, c.command) << c.text;
        EXPECT_EQ(node.args, c.args) << c.text;
        // Only the commands of the direct children are compared here; the expression after the
        // loop checks two levels down.
        std::vector<std::string> nested;
        for (const BraceNode& child : node.nested) {
            nested.push_back(child.command);
        }
        EXPECT_EQ(nested, c.nested_commands) << c.text;
    }
    const BraceNode deep = parse_brace_expr("${env ${raw A ${raw B}}}");
    ASSERT_EQ(deep.nested.size(), 1u);
    EXPECT_EQ(deep.nested[0].args, std::vector<std::string>{"A"});
    ASSERT_EQ(deep.nested[0].nested.size(), 1u);
    EXPECT_EQ(deep.nested[0].nested[0].args, std::vector<std::string>{"B"});
}

TEST(BraceExpressions, ParseErrors) {
    // The parser wants "${" as the very first bytes, unlike expansion, which copies text around an
    // expression. In "${a ${b}" the single brace closes the inner expression and leaves the outer
    // one open.
    const std::pair<std::string, std::string> cases[] = {
        {"", "expected '${' at position 0"},
        {"x${a}", "expected '${' at position 0"},
        {"$", "expected '${' at position 0"},
        {"${a", "unterminated brace expression"},
        {"${a ${b}", "unterminated brace expression"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(error_of([&] { parse_brace_expr(text); }), message) << text;
    }
}

TEST(BraceExpressions, ExpandValues) {
    set_environment("QUARL_TEST_VAR", "val");
    // Removed explicitly, so that a value inherited from the calling shell cannot change the
    // result.
    set_environment("QUARL_TEST_UNSET", nullptr);
    Doc doc;
    // The raw command joins its own arguments first and nested results after them, so "${raw a
    // ${n} b}" is "ab3". In "${replace ${raw a/ b}}" it builds the path a/b, whose value is 7.
    // "${raw $ {n}}" closes at its first brace, giving "${n" plus a literal "}"; the result is not
    // expanded again. A reference drops the quotes of 'hello', but the verbatim v keeps those that
    // belong to its text.
    const std::pair<std::string, std::string> cases[] = {
        {"no expression", "no expression"},
        {"size${n}x", "size3x"},
        {"${a/b}", "7"},
        {"  ${n} - ${ n }  ", "  3 - 3  "},
        {"${n}}", "3}"},
        {"$ {n} {n}", "$ {n} {n}"},
        {"${q}", "hello"},
        {"${v}", "'x' 3"},
        {"${replace a/b}", "7"},
        {"${replace ${raw a/ b}}", "7"},
        {"${n${raw ignored}}", "3"},
        {"${raw 1 2 3}", "123"},
        {"${raw a ${n} b}", "ab3"},
        {"${raw}", ""},
        {"${raw $ {n}}", "${n}"},
        {"${env QUARL_TEST_VAR}", "val"},
        {"${env QUARL_TEST_VAR ignored}", "val"},
        {"${env QUARL_TEST_UNSET}", ""},
        {"${env ${raw QUARL_TEST_ VAR}}", "val"},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(expand_brace_expr(text, doc.here), value) << text;
    }
    // No context node is passed: raw looks nothing up, so it needs none.
    EXPECT_EQ(expand_brace_expr("${raw a}"), "a");
}

TEST(BraceExpressions, Messages) {
    Doc doc;
    add_field(doc.root, "broken", "${n");
    add_field(doc.root, "bad", "x");
    // "${env ${raw}}" fails like "${env}" because raw without arguments yields empty text. With no
    // command, a nested result is not taken as a name, so "${${n}}" fails although n exists. Words
    // after an unknown command become part of the name looked up, hence 'a b'. The last case
    // parses well itself; the error comes from the value it refers to.
    const std::pair<std::string, std::string> cases[] = {
        {"${env}", "${env} requires a variable name"},
        {"${env ${raw}}", "${env} requires a variable name"},
        {"${${n}}", "brace expression: cannot determine variable name"},
        {"${replace}", "brace expression: cannot determine variable name"},
        {"${}", "brace expression: cannot determine variable name"},
        {"${zz}", "brace expression: no parameter 'zz' found in tree"},
        {"${a b}", "brace expression: no parameter 'a b' found in tree\nnote: did you mean 'a/b'?"},
        {"${a}", "in.i:4:1: node has no value"},
        {"x ${n", "unterminated brace expression"},
        {"${broken}", "unterminated brace expression"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(error_of([&] { expand_brace_expr(text, doc.here); }), message) << text;
    }
    // Without a context there is no tree to search, which is reported differently from a name that
    // was searched for and not found.
    EXPECT_EQ(error_of([] { expand_brace_expr("${n}"); }),
              "brace expression: no context for parameter lookup of 'n'");
    // A failing expression makes the typed read fail.
    add_field(doc.root, "uses", "'${zz} 1'");
    EXPECT_EQ(error_of([&] { doc.root.param_list<long long>("uses"); }),
              "brace expression: no parameter 'zz' found in tree");
    add_field(doc.root, "quoted_ref", "${q}");
    // The integer reader puts the quotes in this message around the text it was given, so it
    // received hello, already stripped by the reference.
    EXPECT_EQ(error_of([&] { doc.root.param<long long>("quoted_ref"); }), "'hello' is not a valid integer");
}

TEST(BraceExpressions, Evaluators) {
    Doc doc;
    // Refers to a missing parameter on purpose: the default evaluator throws on this value, while
    // Custom would quietly return "E", so the outcome shows which one expanded it.
    add_field(doc.root, "m", "${zz}");

    // Answers "m" with the default meaning and everything else with "E".
    struct Custom : Evaluator {
        std::string evaluate(const BraceNode& node, const Node* context) override {
            if (node.command == "m") {
                return DefaultEvaluator().evaluate(node, context);
            }
            return "E";
        }
    } custom;
    // Text outside the expression is copied as it stands and never reaches the evaluator.
    EXPECT_EQ(expand_brace_expr("<${anything}>", doc.here, &custom), "<E>");
    EXPECT_EQ(eval_brace_expr(parse_brace_expr("${raw a b}")), "ab");
    EXPECT_EQ(eval_brace_expr(parse_brace_expr("${raw a b}"), nullptr, &custom), "E");
    // A referenced value is expanded by the default evaluator, not by the caller's.
    EXPECT_EQ(error_of([&] { expand_brace_expr("${m}", doc.here, &custom); }),
              "brace expression: no parameter 'zz' found in tree");
}

TEST(BraceExpressions, ChainsResolveAndCyclesAreReported) {
    Root root;
    // Reaching e twice side by side is not a cycle; only a name met again while it is still being
    // resolved is one.
    add_field(root, "d", "'${e} ${e}'");
    add_field(root, "e", "${f}");
    add_field(root, "f", "'1'");
    add_field(root, "a", "${b}");
    // The reference back to a is inside a nested expression, which must count as a link like any
    // other.
    add_field(root, "b", "x${raw ${a}}");
    add_field(root, "self", "${self}");
    add_field(root, "c", "${a}");
    auto s = std::make_unique<Section>("s");
    add_field(*s, "loop", "${s/loop}");
    root.add_child(std::move(s));

    EXPECT_EQ(root.param_list<long long>("d"), (std::vector<long long>{1, 1}));
    // The message holds the loop alone, starting at the first name that repeats: reading c goes c,
    // a, b, a, and c is left out.
    const std::pair<std::string, std::string> cycles[] = {
        {"a", "brace expression: reference cycle a -> b -> a"},
        {"b", "brace expression: reference cycle b -> a -> b"},
        {"self", "brace expression: reference cycle self -> self"},
        {"c", "brace expression: reference cycle a -> b -> a"},
        {"s/loop", "brace expression: reference cycle s/loop -> s/loop"},
    };
    for (const auto& [path, message] : cycles) {
        EXPECT_EQ(error_of([&] { root.param<std::string>(path); }), message) << path;
        EXPECT_EQ(error_of([&] { root.param_list<std::string>(path); }), message) << path;
    }
    // The same cycle must be found when it is entered from a bare text rather than from a field.
    EXPECT_EQ(error_of([&] { expand_brace_expr("${self}", &root); }),
              "brace expression: reference cycle self -> self");
}

TEST(BraceExpressions, LongChainsUseBoundedStack) {
    // Long enough that a resolver using a call frame or more for each link would risk exhausting
    // the stack.
    constexpr int kLinks = 10000;
    Root root;
    for (int i = 0; i < kLinks; ++i) {
        add_field(root, "p" + std::to_string(i), "${p" + std::to_string(i + 1) + "}");
        // The same chain with text around every reference and each reference inside a nested expression.
        add_field(root, "t" + std::to_string(i), "x${raw ${t" + std::to_string(i + 1) + "}}");
    }
    add_field(root, "p" + std::to_string(kLinks), "1");
    add_field(root, "t" + std::to_string(kLinks), "'y'");
    EXPECT_EQ(root.param<long long>("p0"), 1);
    // Each link adds one x, so t0 has 10000 of them before the y, and t9000 has 1000.
    EXPECT_EQ(root.param<std::string>("t0"), std::string(kLinks, 'x') + "y");
    EXPECT_EQ(root.param<std::string>("t9000"), std::string(kLinks - 9000, 'x') + "y");

    // Closing the chain into a cycle is reported, not followed forever.
    static_cast<Field*>(root.find("p" + std::to_string(kLinks)))->set_val("${p0}");
    // p0 read as 1 above, so a result kept from that read would hide the new cycle.
    const std::string message = error_of([&] { root.param<long long>("p0"); });
    EXPECT_EQ(message.rfind("brace expression: reference cycle p0 -> p1 -> p2 -> ", 0), 0u);
    // Tests the ending: the last occurrence of the suffix must lie exactly its own length, 16
    // characters, before the end of the message.
    EXPECT_EQ(message.size() - message.rfind(" -> p10000 -> p0"), std::string(" -> p10000 -> p0").size());
}

TEST(BraceExpressions, DeepNesting) {
    Doc doc;
    EXPECT_EQ(expand_brace_expr(nest("raw ", 1000, "x")), "x");
    // 999 levels of raw plus the reference itself make 1000, the deepest nesting accepted.
    EXPECT_EQ(expand_brace_expr(nest("raw ", 999, "${n}"), doc.here), "3");
    EXPECT_EQ(error_of([] { expand_brace_expr(nest("raw ", 1001, "x")); }),
              "brace expression: nested deeper than 1000 levels");
    // Far past the limit, so the parser must give up by count instead of recursing until the stack
    // runs out.
    EXPECT_EQ(error_of([] { parse_brace_expr(nest("", 1000000, "")); }),
              "brace expression: nested deeper than 1000 levels");
    std::string unclosed;
    for (int i = 0; i < 1000000; ++i) {
        unclosed += "${";
    }
    // With no closing brace at all, the missing end is reported rather than the depth.
    EXPECT_EQ(error_of([&] { parse_brace_expr(unclosed); }), "unterminated brace expression");

    // Deeply nested values along a chain of references.
    Root root;
    // The depth limit applies to each value by itself: every link here is 1000 levels deep, and
    // 300 of them in a row still resolve.
    constexpr int kLinks = 300;
    for (int i = 0; i < kLinks; ++i) {
        add_field(root, "p" + std::to_string(i), nest("raw ", 999, "${p" + std::to_string(i + 1) + "}"));
    }
    add_field(root, "p" + std::to_string(kLinks), "end");
    EXPECT_EQ(root.param<std::string>("p0"), "end");
}

// A failure while reading a parsed value is located at the "${" that failed, inside the value, with a
// note when a close name exists; the same in every read form.
TEST(BraceExpressions, FailuresAreLocatedAtTheExpression) {
    const std::string text =
        "n = 3\n"
        "a = x${nn}\n"
        "t = '''line one\n"
        "  and ${zz}'''\n"
        "q = '''v ${n} ${n'''\n"
        "c1 = ${c2}\n"
        "c2 =   ${c1}\n"
        "[Mesh]\n"
        "  nx = 4\n"
        "  w = ${Mesh/nz}\n"
        "[]\n"
        "r = '1 2 ${raw ${}}'\n";
    auto root = quarl::parse_text(text);
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a", {"2:6 brace expression: no parameter 'nn' found in tree", "2:6 note: did you mean 'n'?"}},
        {"t", {"4:7 brace expression: no parameter 'zz' found in tree"}},
        {"q", {"5:15 unterminated brace expression"}},
        {"c1", {"7:8 brace expression: reference cycle c1 -> c2 -> c1"}},
        {"Mesh/w", {"10:7 brace expression: no parameter 'Mesh/nz' found in tree", "10:7 note: did you mean 'Mesh/nx'?"}},
        {"r", {"12:10 brace expression: cannot determine variable name"}},
    };
    for (const auto& [path, expected] : cases) {
        for (int form = 0; form < 2; ++form) {
            std::vector<std::string> got;
            try {
                // Both branches are cast to void because the two reads return different types.
                form == 0 ? (void)root->param<std::string>(path) : (void)root->param_list<std::string>(path);
            } catch (const Error& e) {
                for (const ErrorMessage& m : e.messages()) {
                    got.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.message);
                }
            }
            // The triple-quoted values are compared in the single-value form only. If a read does
            // not throw, got stays empty and the comparison fails.
            if ((path != "t" && path != "q") || form == 0) {
                EXPECT_EQ(got, expected) << path << " form " << form;
            }
        }
    }
}

// One value may not expand past the configured size: the read fails, naming the parameter, instead of
// building gigabytes from a few hundred bytes.
TEST(BraceExpressions, ExpansionSizeIsCapped) {
    std::string text = "l0 = ha\n";
    // Every line doubles the one before: l0 has 2 bytes, so the value of l39 would have 2 to the
    // power 40.
    for (int i = 1; i < 40; ++i) {
        text += "l" + std::to_string(i) + " = ${l" + std::to_string(i - 1) + "}${l" + std::to_string(i - 1) + "}\n";
    }
    auto root = quarl::parse_text(text);
    std::size_t saved = max_expanded_size();
    set_max_expanded_size(1000);
    // 2 bytes doubled 8 times is 512, within the limit; l9 would be 1024 and is the first to pass
    // it.
    EXPECT_EQ(root->param<std::string>("l8").size(), 512u);
    std::vector<ErrorMessage> messages;
    try {
        root->param<std::string>("l39");
    } catch (const Error& e) {
        messages = e.messages();
    }
    // Literal text counts towards the limit too: the 2000 x's exceed it whatever the expression
    // yields.
    EXPECT_EQ(error_of([] { expand_brace_expr(std::string(2000, 'x') + "${raw y}"); }),
              "brace expression: the text expands to more than 1000 bytes");
    // Restored before the assertions below, since a failing ASSERT leaves the test at once.
    set_max_expanded_size(saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, "brace expression: the value of 'l9' expands to more than 1000 bytes");
    EXPECT_EQ(std::make_pair(messages[0].line, messages[0].column), std::make_pair(10, 11));
}

// Reads inside one SharedExpansions scope share resolved references: the values are the same as
// without it, and a long chain stays readable link by link.
TEST(BraceExpressions, SharedExpansionsGiveTheSameValues) {
    constexpr int kLinks = 3000;
    Root root;
    for (int i = 0; i < kLinks; ++i) {
        add_field(root, "p" + std::to_string(i), "x${p" + std::to_string(i + 1) + "}");
    }
    add_field(root, "p" + std::to_string(kLinks), "end");
    add_field(root, "bad", "${p1} ${missing}");
    // Stays in force until the end of the test, so all the reads below share it.
    SharedExpansions shared;
    // Goes from the end of the chain towards its start, so each read meets links already resolved
    // plus 7 new ones. The last index is 4, which leaves p0 for the read after the failure.
    for (int i = kLinks; i >= 0; i -= 7) {
        EXPECT_EQ(root.param<std::string>("p" + std::to_string(i)), std::string(kLinks - i, 'x') + "end");
    }
    // The first reference resolves and the second fails; the read of p0 that follows shows that a
    // failure inside the scope does not spoil later reads.
    EXPECT_EQ(error_of([&] { root.param<std::string>("bad"); }), "brace expression: no parameter 'missing' found in tree");
    EXPECT_EQ(root.param<std::string>("p0").size(), kLinks + 3u);
}

// The checks skip expanding a value that certainly reads: only plain references to plain values
// qualify, and whatever it vouches for does read.
TEST(BraceExpressions, PlainExpansionsAreKnownWithoutExpanding) {
    auto root = quarl::parse_text(
        "n = 3\n"
        "[S]\n  x = 'a b'\n  y = '${n}'\n[]\n"
        "plain = '${n} and ${S/x}'\n"
        "verbatim = '''${S/x}'''\n"
        "chained = ${S/y}\n"
        "missing = ${nope}\n"
        "section = ${S}\n"
        "spaced = '${ n}'\n"
        "command = '${raw n}'\n"
        "empty = '${}'\n"
        "nested = '${${n}}'\n"
        "large = '${S/x}${S/x}${S/x}'\n");
    // False means only that the check does not vouch for the value, not that reading fails: "${
    // n}" and a reference to a value that itself holds an expression are both refused here, though
    // such forms do expand.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain", true},    {"verbatim", true}, {"chained", false}, {"missing", false}, {"section", false},
        {"spaced", false},  {"command", false}, {"empty", false},   {"nested", false},
        {"S/y", true},
    };
    for (const auto& [path, plain] : cases) {
        const auto& field = static_cast<const Field&>(*root->find(path));
        EXPECT_EQ(quarl_detail::expands_plainly(field), plain) << path;
        if (plain) {
            EXPECT_NO_THROW(Node::_raw_string(&field)) << path;
        }
    }
    // Within the size limit only: the text with every referenced value in place.
    const auto& large = static_cast<const Field&>(*root->find("large"));
    std::size_t saved = max_expanded_size();
    set_max_expanded_size(20);
    // The expanded text holds just three copies of "a b", well under 20 bytes, so the check
    // estimates high; with room for 40 it agrees.
    EXPECT_FALSE(quarl_detail::expands_plainly(large));
    set_max_expanded_size(40);
    EXPECT_TRUE(quarl_detail::expands_plainly(large));
    set_max_expanded_size(saved);
}
