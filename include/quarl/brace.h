// Brace expressions.
//
// A value may hold expressions "${...}" that are replaced when the value is read:
//   ${env NAME}      the environment variable NAME (empty when it is not set)
//   ${raw a b ${x}}  the words joined without separator, nested expressions evaluated
//   ${replace p}     the parameter at path p from the top of the tree
//   ${p}             the same, shorter
// The tree is never changed; expansion happens on the text being read. Words are separated by
// space, tab and line feed. A parameter's value is read as a string, with its own expressions
// expanded; a chain of references resolves fully, and a reference cycle is reported as an Error.
// A failure while reading a field's value is located at the "${" that failed (file, line and column
// inside the value), and an expansion longer than max_expanded_size() bytes is an Error.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarl/error.h"

namespace quarl {

class Node;
class Field;

// One parsed expression: its first plain word, the other plain words, and the nested expressions.
struct BraceNode {
    std::string command;             // empty when the expression is empty or starts with a nested one
    std::vector<std::string> args;   // the other plain words, in order
    std::vector<BraceNode> nested;   // the nested expressions, in order
};

// What an expression stands for. `context` is the node whose value is expanded, or null.
class Evaluator {
public:
    virtual ~Evaluator();
    // The value of `node`.
    virtual std::string evaluate(const BraceNode& node, const Node* context) = 0;
};

// The built-in meaning: env, raw, replace, and parameter lookup for any other command.
class DefaultEvaluator : public Evaluator {
public:
    // The value of `node`. Throws Error for a missing name, a lookup without context, a parameter not
    // in the tree, a reference cycle, and whatever reading the referenced parameter throws.
    std::string evaluate(const BraceNode& node, const Node* context) override;
};

// True when `s` contains "${".
bool has_brace_expr(const std::string& s);
// The expression that starts at the first character of `s` (text after it is ignored). Throws Error
// when `s` does not start with "${", when the expression is not closed, or when it nests deeper than
// 1000 levels.
BraceNode parse_brace_expr(const std::string& s);
// The value of `node` by `evaluator` (a DefaultEvaluator when null). Throws what the evaluator throws.
std::string eval_brace_expr(const BraceNode& node, const Node* context = nullptr, Evaluator* evaluator = nullptr);
// `s` with every expression replaced by its value (by a DefaultEvaluator when `evaluator` is null);
// values are not scanned again. Throws as parse_brace_expr and the evaluator.
std::string expand_brace_expr(const std::string& s, const Node* context = nullptr, Evaluator* evaluator = nullptr);

// One expression written in a text, by byte offsets into it.
struct BraceLocation {
    std::size_t begin = 0;       // the '$' of "${"
    std::size_t end = 0;         // just past the closing '}'
    std::size_t path_begin = 0;  // the written path of the parameter it looks up ("${a/b}",
    std::size_t path_end = 0;    // "${replace a/b}"); empty when it looks up none
};

// Every expression of `text`, nested ones too, in the order they open, each with the path it looks up
// as written. An expression that is not closed ends the list. Never throws.
std::vector<BraceLocation> locate_brace_exprs(std::string_view text);

// Sets the longest text, in bytes, that the expansion of one value may reach (64 MiB unless set);
// a read that would go past it throws Error naming the parameter. Applies to every thread.
void set_max_expanded_size(std::size_t bytes);
// The longest text, in bytes, that the expansion of one value may reach.
std::size_t max_expanded_size();

// While an object of this class lives, the reads of values on this thread share the values of the
// parameters they refer to, so that reading every value of a tree costs time in proportion to the
// tree, however long its chains of references. The tree must not change while it lives. Nested
// objects share the outermost one's values.
class SharedExpansions {
public:
    SharedExpansions();
    ~SharedExpansions();
    SharedExpansions(const SharedExpansions&) = delete;
    SharedExpansions& operator=(const SharedExpansions&) = delete;

private:
    std::unique_ptr<std::unordered_map<const Field*, std::string>> _values;
};

}  // namespace quarl
