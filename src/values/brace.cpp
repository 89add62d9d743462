#include "quarl/brace.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brace_detail.h"
#include "node_access.h"
#include "path_suggestion.h"
#include "read_tracking.h"
#include "quarl/node.h"
#include "unquote.h"

namespace quarl_detail {

namespace {

using quarl::BraceNode;
using quarl::Error;
using quarl::Field;

std::string prepared_text(const Field& field) {
    return field.is_verbatim() ? field.raw_val() : unquote(field.raw_val());
}

std::atomic<std::size_t> max_expanded_size{std::size_t(64) << 20};

// The location of byte `offset` of `text`, a reading of the value of `field`: inside the value where
// the parse recorded where the value stands, else at the field (unknown for a field without one).
quarl::ErrorMessage location_in_value(const Field& field, const std::string& text, std::size_t offset) {
    quarl::ErrorMessage where{field.filename(), field.line(), field.column(), {}};
    const std::string& raw = field.raw_val();
    if (field.value_column() <= 0 || field.line() <= 0) {
        return where;
    }
    // A reading drops one pair of outer quotes at most; the text is otherwise the raw value's.
    std::size_t skipped = raw.size() > text.size() ? 1 : 0;
    std::size_t end = std::min(raw.size(), offset + skipped);
    std::size_t last_break = raw.rfind('\n', end == 0 ? 0 : end - 1);
    if (end == 0 || last_break == std::string::npos) {
        where.column = field.value_column() + static_cast<int>(end);
        return where;
    }
    where.line += static_cast<int>(std::count(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    where.column = static_cast<int>(end - last_break);
    return where;
}

// `error` with every entry that has no location of its own placed at `where`.
Error located(const Error& error, const quarl::ErrorMessage& where) {
    std::vector<quarl::ErrorMessage> messages = error.messages();
    for (quarl::ErrorMessage& message : messages) {
        if (message.filename.empty() && message.line <= 0) {
            message.filename = where.filename;
            message.line = where.line;
            message.column = where.column;
        }
    }
    return Error(messages);
}

void check_expanded_size(const std::string& value, const Field* field) {
    std::size_t limit = max_expanded_size.load(std::memory_order_relaxed);
    if (value.size() > limit) {
        std::string what = field != nullptr ? "the value of '" + field->fullpath() + "'" : std::string("the text");
        throw Error("brace expression: " + what + " expands to more than " + std::to_string(limit) + " bytes");
    }
}

// One read of a value whose expressions refer to other parameters.
//
// The value of a referenced parameter is its own text with its own references expanded, so a chain
// of references is as long as the document allows. Following it by plain recursion would use stack
// in proportion to the chain, so references are followed recursively only up to a small depth; a
// reference found deeper is deferred: every evaluation then returns at once, and resolve(), which
// keeps the fields still being worked on in a list, resolves the deepest first and redoes the ones
// that needed it. Finished values are kept for the rest of the read (or of a SharedExpansions scope),
// so every field is expanded a bounded number of times. The fields being worked on (the list plus
// the recursion above it) are exactly the chain of references from the field read to the one being
// expanded, which is what reveals a cycle.
class Resolution {
public:
    // `text`, a reading of the value of `field`, with all references followed.
    static std::string resolve(const Field& field, const std::string& text);
    // The read in progress on this thread, or null. Every typed read asks, so the count of reads in
    // progress on any thread is asked before the thread-local (see UntrackedReads::active).
    static Resolution* active() { return _living.load(std::memory_order_relaxed) != 0 ? _active : nullptr; }
    // True while the read in progress has put off a reference: what is evaluated meanwhile is discarded.
    static bool deferring() { return _active != nullptr && !_active->_needed.empty(); }

    // The value of `field`, a parameter referenced during this read.
    std::string value_of(const Field& field);

    // Counts the evaluation depth during this read, for as long as it lives.
    class Depth {
    public:
        Depth() : _resolution(_active) {
            if (_resolution != nullptr) {
                ++_resolution->_depth;
            }
        }
        ~Depth() {
            if (_resolution != nullptr) {
                --_resolution->_depth;
            }
        }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;

    private:
        Resolution* _resolution;
    };

    // The values shared by the reads of a SharedExpansions scope on this thread, or null.
    static thread_local std::unordered_map<const Field*, std::string>* shared_values;

private:
    // Evaluation depth (nested expressions and references) beyond which references are deferred.
    static constexpr int kMaxInlineDepth = 200;

    Resolution() : _values(shared_values != nullptr ? *shared_values : _own_values) {}

    void push(const Field* field) {
        _chain.push_back(field);
        _in_chain.insert(field);
    }
    void pop() {
        _in_chain.erase(_chain.back());
        _chain.pop_back();
    }
    [[noreturn]] void throw_cycle(const Field& field) const;

    static thread_local Resolution* _active;
    static inline std::atomic<int> _living{0};

    std::unordered_map<const Field*, std::string> _own_values;
    std::unordered_map<const Field*, std::string>& _values;
    std::vector<const Field*> _chain;
    std::unordered_set<const Field*> _in_chain;
    std::vector<const Field*> _needed;  // when deferring: the chain beyond the work list, ending with the field needed
    std::size_t _work = 0;  // _chain[0, _work) is resolve()'s work list, the rest is recursion
    int _depth = 0;
};

thread_local Resolution* Resolution::_active = nullptr;
thread_local std::unordered_map<const Field*, std::string>* Resolution::shared_values = nullptr;

// `text`, a reading of the value of `field`, with each expression replaced by its value. A failure
// is located at the "${" that failed; nothing is thrown while a reference is being put off.
std::string expand_in_field(const Field& field, const std::string& text) {
    quarl::DefaultEvaluator evaluator;
    std::string out;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = text.find("${", offset);
        if (start == std::string::npos) {
            out.append(text, offset, std::string::npos);
            break;
        }
        out.append(text, offset, start - offset);
        try {
            BraceNode node;
            offset = parse_brace_at(text, start, node);
            out += evaluator.evaluate(node, &field);
            if (Resolution::deferring()) {
                return {};
            }
            check_expanded_size(out, &field);
        } catch (const Error& error) {
            throw located(error, location_in_value(field, text, start));
        }
    }
    return out;
}

std::string Resolution::resolve(const Field& field, const std::string& text) {
    Resolution resolution;
    struct Activation {
        explicit Activation(Resolution* r) {
            _active = r;
            _living.fetch_add(1, std::memory_order_relaxed);
        }
        ~Activation() {
            _active = nullptr;
            _living.fetch_sub(1, std::memory_order_relaxed);
        }
    } activation(&resolution);

    resolution.push(&field);
    resolution._work = 1;
    while (true) {
        const Field* current = resolution._chain.back();
        resolution._depth = 0;
        // The field read is the first of the list; the caller may read its value differently
        // (the list forms unquote verbatim text too), and it is never taken from the values kept.
        std::string value = expand_in_field(*current, resolution._chain.size() == 1 ? text : prepared_text(*current));
        if (!resolution._needed.empty()) {
            for (const Field* pending : resolution._needed) {
                resolution.push(pending);
            }
            resolution._needed.clear();
            resolution._work = resolution._chain.size();
            continue;
        }
        resolution.pop();
        resolution._work = resolution._chain.size();
        if (resolution._chain.empty()) {
            return value;
        }
        resolution._values.emplace(current, std::move(value));
    }
}

std::string Resolution::value_of(const Field& field) {
    if (!_needed.empty()) {
        return {};
    }
    if (const auto it = _values.find(&field); it != _values.end()) {
        return it->second;
    }
    std::string text = prepared_text(field);
    if (!quarl::has_brace_expr(text)) {
        return text;
    }
    if (_in_chain.count(&field) != 0) {
        throw_cycle(field);
    }
    if (_depth >= kMaxInlineDepth) {
        _needed.assign(_chain.begin() + static_cast<std::ptrdiff_t>(_work), _chain.end());
        _needed.push_back(&field);
        return {};
    }
    struct Link {
        Link(Resolution& r, const Field& f) : resolution(r) {
            resolution.push(&f);
            ++resolution._depth;
        }
        ~Link() {
            --resolution._depth;
            resolution.pop();
        }
        Resolution& resolution;
    } link(*this, field);
    std::string value = expand_in_field(field, text);
    if (!_needed.empty()) {
        return {};
    }
    return _values.emplace(&field, std::move(value)).first->second;
}

void Resolution::throw_cycle(const Field& field) const {
    const auto start = std::find(_chain.begin(), _chain.end(), &field);
    std::string names;
    for (auto it = start; it != _chain.end(); ++it) {
        names += (*it)->fullpath() + " -> ";
    }
    names += field.fullpath();
    throw Error(std::vector<quarl::ErrorMessage>{{{}, 0, 0, "brace expression: reference cycle " + names, "reference-cycle"}});
}

// The value of the parameter `name`, a path from the top of the context's tree.
std::string lookup_parameter(const std::string& name, const quarl::Node* context) {
    if (Resolution::deferring()) {
        return {};
    }
    if (name.empty()) {
        throw Error("brace expression: cannot determine variable name");
    }
    if (context == nullptr) {
        throw Error("brace expression: no context for parameter lookup of '" + name + "'");
    }
    const quarl::Node* top = context->root();
    const quarl::Node* found = top->find(name);
    if (found == nullptr) {
        std::vector<quarl::ErrorMessage> messages{
            {{}, 0, 0, "brace expression: no parameter '" + name + "' found in tree", "unresolved-reference"}};
        std::string suggestion = suggest_path(*top, name);
        if (!suggestion.empty()) {
            messages.push_back({{}, 0, 0, "note: did you mean '" + suggestion + "'?", "unresolved-reference"});
        }
        throw Error(messages);
    }
    return quarl::Node::_raw_string(found);
}

}  // namespace

std::string field_value(const Field& field) {
    if (Resolution* resolution = Resolution::active()) {
        return resolution->value_of(field);
    }
    return expand_field_text(field, prepared_text(field));
}

namespace {

// True when "${name}" is a plain reference: one word of a path, with no separator, no nested
// expression and no command, which the expression looks up as it stands.
bool is_plain_reference(std::string_view name) {
    const bool word = std::none_of(name.begin(), name.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '$' || c == '{' || c == '}';
    });
    return !name.empty() && word && name != "env" && name != "raw" && name != "replace";
}

}  // namespace

bool plain_reference_value(const Field& field, std::string_view text, std::string_view& value) {
    constexpr std::size_t kBraces = 3;  // "${" and "}"
    if (references_being_read() || text.size() <= kBraces || text.compare(0, 2, "${") != 0 || text.back() != '}') {
        return false;
    }
    const std::string_view name = text.substr(2, text.size() - kBraces);
    if (!is_plain_reference(name)) {
        return false;
    }
    const quarl::Node* found = NodeAccess::find(*field.root(), name);
    if (found == nullptr || found->type() != quarl::NodeType::Field) {
        return false;
    }
    const Field& target = static_cast<const Field&>(*found);
    const std::string_view target_text = target.is_verbatim() ? std::string_view(target.raw_val()) : unquoted(target.raw_val());
    if (target_text.find("${") != std::string_view::npos || target_text.size() > max_expanded_size.load(std::memory_order_relaxed)) {
        return false;
    }
    value = target_text;
    return true;
}

bool expands_plainly(const Field& field) {
    const UntrackedReads untracked;
    const std::string_view text = field.is_verbatim() ? std::string_view(field.raw_val()) : unquoted(field.raw_val());
    const quarl::Node* top = field.root();
    std::size_t expanded = text.size();
    for (std::size_t start = text.find("${"); start != std::string_view::npos; start = text.find("${", start)) {
        const std::size_t close = text.find('}', start + 2);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view name = text.substr(start + 2, close - start - 2);
        if (!is_plain_reference(name)) {
            return false;
        }
        const quarl::Node* found = NodeAccess::find(*top, name);
        if (found == nullptr || found->type() != quarl::NodeType::Field) {
            return false;
        }
        const std::string& target = static_cast<const Field*>(found)->raw_val();
        if (quarl::has_brace_expr(target)) {
            return false;
        }
        expanded += target.size();
        start = close + 1;
    }
    return expanded <= max_expanded_size.load(std::memory_order_relaxed);
}

bool references_being_read() { return Resolution::active() != nullptr; }

bool plain_field_value(const Field& field, std::string_view& text) {
    if (references_being_read()) {
        return false;
    }
    const std::string_view value = field.is_verbatim() ? std::string_view(field.raw_val()) : unquoted(field.raw_val());
    if (contains_brace_expr(value)) {
        return false;
    }
    text = value;
    return true;
}

std::string expand_field_text(const Field& field, const std::string& text) {
    if (!quarl::has_brace_expr(text)) {
        return text;
    }
    if (Resolution::active() != nullptr) {
        return expand_in_field(field, text);
    }
    return Resolution::resolve(field, text);
}

quarl::ErrorMessage expression_location(const Field& field, const std::string& text, std::size_t offset) {
    return location_in_value(field, text, offset);
}

}  // namespace quarl_detail

namespace quarl {

Evaluator::~Evaluator() = default;

std::string DefaultEvaluator::evaluate(const BraceNode& node, const Node* context) {
    const quarl_detail::Resolution::Depth depth;
    // While a read puts off a reference, what is evaluated is discarded: stop at once.
    if (quarl_detail::Resolution::deferring()) {
        return {};
    }
    // env and replace take their name from the first argument, else from the first nested expression.
    const auto name_argument = [&]() -> std::string {
        if (!node.args.empty()) {
            return node.args.front();
        }
        if (!node.nested.empty()) {
            return evaluate(node.nested.front(), context);
        }
        return {};
    };
    if (node.command == "env") {
        const std::string name = name_argument();
        if (quarl_detail::Resolution::deferring()) {
            return {};
        }
        if (name.empty()) {
            throw Error("${env} requires a variable name");
        }
        // A name with a NUL byte cannot name a variable; getenv would read a shorter name instead.
        if (name.find('\0') != std::string::npos) {
            return {};
        }
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? value : "";
    }
    if (node.command == "raw") {
        std::string out;
        for (const std::string& arg : node.args) {
            out += arg;
        }
        for (const BraceNode& child : node.nested) {
            out += evaluate(child, context);
            quarl_detail::check_expanded_size(out, dynamic_cast<const Field*>(context));
        }
        return out;
    }
    if (node.command == "replace") {
        return quarl_detail::lookup_parameter(name_argument(), context);
    }
    std::string name = node.command;
    if (!node.args.empty()) {
        name += ' ';
        name += node.args.front();
    }
    return quarl_detail::lookup_parameter(name, context);
}

bool has_brace_expr(const std::string& s) { return quarl_detail::contains_brace_expr(s); }

std::string eval_brace_expr(const BraceNode& node, const Node* context, Evaluator* evaluator) {
    if (evaluator != nullptr) {
        return evaluator->evaluate(node, context);
    }
    DefaultEvaluator fallback;
    return fallback.evaluate(node, context);
}

std::string expand_brace_expr(const std::string& s, const Node* context, Evaluator* evaluator) {
    DefaultEvaluator fallback;
    Evaluator& eval = evaluator != nullptr ? *evaluator : fallback;
    std::string out;
    std::size_t offset = 0;
    while (offset < s.size()) {
        const std::size_t start = s.find("${", offset);
        if (start == std::string::npos) {
            out.append(s, offset, std::string::npos);
            break;
        }
        out.append(s, offset, start - offset);
        BraceNode node;
        offset = quarl_detail::parse_brace_at(s, start, node);
        out += eval.evaluate(node, context);
        quarl_detail::check_expanded_size(out, dynamic_cast<const Field*>(context));
    }
    return out;
}

void set_max_expanded_size(std::size_t bytes) { quarl_detail::max_expanded_size.store(bytes); }

std::size_t max_expanded_size() { return quarl_detail::max_expanded_size.load(); }

SharedExpansions::SharedExpansions() {
    if (quarl_detail::Resolution::shared_values == nullptr) {
        _values = std::make_unique<std::unordered_map<const Field*, std::string>>();
        quarl_detail::Resolution::shared_values = _values.get();
    }
}

SharedExpansions::~SharedExpansions() {
    if (_values) {
        quarl_detail::Resolution::shared_values = nullptr;
    }
}

}  // namespace quarl

