/*
 * Walks a configuration tree and collects findings: fields that an override created, expressions
 * that fail to expand and environment variables that are not set. check_tree visits the nodes in
 * document order and hands each field that needs it to the helpers, which append to one shared
 * vector. add_errors turns the entries of a caught Error into the same kind of finding.
 * findings_of uses it for the diagnostics of reading, then adds what the walk finds.
 */
#include "quarl/check.h"

#include <cstdlib>

#include "brace_detail.h"
#include "findings.h"
#include "read_tracking.h"
#include "suggest.h"
#include "path_suggestion.h"
#include "quarl/brace.h"
#include "quarl/node.h"
#include "unquote.h"
#include "node_access.h"

namespace quarl {

using quarl_detail::NodeAccess;

namespace {

// Cut off in add_errors and put back in Finding::str, so both have to use the same text.
constexpr const char* kNotePrefix = "note: ";

// The findings of the diagnostics of an Error: entries that begin with "note: " are notes. Entries
// without a location of their own are placed at `field` when one is given; entries without a rule
// take `rule`.
void add_errors(const std::vector<ErrorMessage>& messages, std::vector<Finding>& out, const char* rule,
                const Field* field = nullptr) {
    for (const ErrorMessage& message : messages) {
        Finding finding{Severity::Error, message};
        // Both must be missing: an entry that names a file or a line keeps its own place.
        if (field != nullptr && message.filename.empty() && message.line <= 0) {
            finding.where = ErrorMessage{field->filename(), field->line(), field->column(), message.message, message.rule};
        }
        if (finding.where.rule.empty()) {
            finding.where.rule = rule;
        }
        // rfind from position 0 can match only at the start, so "note: see a" becomes a Note with
        // the text "see a", while "see note: a" stays an Error.
        if (message.message.rfind(kNotePrefix, 0) == 0) {
            finding.severity = Severity::Note;
            finding.where.message.erase(0, std::char_traits<char>::length(kNotePrefix));
        }
        out.push_back(std::move(finding));
    }
}

Finding at_field(Severity severity, const Field& field, std::string message, const char* rule) {
    return {severity, ErrorMessage{field.filename(), field.line(), field.column(), std::move(message), rule}};
}

// A field that a ":=" or post line created: the override that matched nothing, and the closest name.
void warn_created(const Node& root, const Field& field, std::vector<Finding>& out) {
    const char* rule = "override-creates-field";
    std::string path = field.fullpath();
    out.push_back(at_field(Severity::Warning, field,
                           "'" + path + "' overrides nothing: no such field was set before, so this creates it", rule));
    std::vector<std::string> candidates;
    // The created field is itself in the tree by now and would be its own closest name at distance
    // 0, so its path is left out.
    for (std::string& candidate : quarl_detail::paths_below(root)) {
        if (candidate != path) {
            candidates.push_back(std::move(candidate));
        }
    }
    // The distance is measured between full paths but limited by the length of the name alone: for
    // a field "port" a path three edits away is suggested, one four edits away is not.
    std::string closest = quarl_detail::closest_name(path, candidates);
    // A slip changes part of a name; a whole other name of one or two letters is no suggestion.
    if (!closest.empty() && quarl_detail::edit_distance(path, closest) < field.name().size()) {
        out.push_back(at_field(Severity::Note, field, "did you mean '" + closest + "'?", rule));
    }
}

// The ${env NAME} expressions of the value of `field` whose variable is not set.
void warn_unset_variables(const Field& field, std::vector<Finding>& out) {
    // A verbatim value is scanned as it stands, any other is unquoted first. `start` counts in
    // this text, which is why expression_location is given the text as well.
    std::string text = field.is_verbatim() ? field.raw_val() : quarl_detail::unquote(field.raw_val());
    for (std::size_t start = text.find("${"); start != std::string::npos; start = text.find("${", start + 2)) {
        BraceNode top;
        try {
            quarl_detail::parse_brace_at(text, start, top);
        } catch (const Error&) {
            continue;  // reported by the read of the value
        }
        // Visits the parsed expression and those nested in it without recursion; the pointers lead
        // into `top`, which outlives the loop.
        std::vector<const BraceNode*> pending{&top};
        while (!pending.empty()) {
            const BraceNode* node = pending.back();
            pending.pop_back();
            // getenv stops at the first NUL, so a name that contains one would be looked up cut
            // short; it gets no warning. A variable set to an empty text is not null and counts as
            // set.
            if (node->command == "env" && !node->args.empty() && std::getenv(node->args.front().c_str()) == nullptr &&
                node->args.front().find('\0') == std::string::npos) {
                ErrorMessage where = quarl_detail::expression_location(field, text, start);
                where.message = "environment variable '" + node->args.front() + "' is not set: '${env " +
                                node->args.front() + "}' reads as an empty text";
                where.rule = "unset-environment-variable";
                out.push_back({Severity::Warning, std::move(where)});
            }
            for (const BraceNode& nested : node->nested) {
                pending.push_back(&nested);
            }
        }
    }
}

}  // namespace

const char* severity_name(Severity severity) {
    // There is no default label: a severity without a case of its own falls to the last return and
    // is named "error".
    switch (severity) {
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            return "note";
        case Severity::Error:
            break;
    }
    return "error";
}

std::string Finding::str() const {
    ErrorMessage shown = where;
    if (severity == Severity::Warning) {
        shown.message = "warning: " + shown.message;
    } else if (severity == Severity::Note) {
        shown.message = kNotePrefix + shown.message;
    }
    return shown.str();
}

std::vector<Finding> check_tree(const Node& root) {
    // These two objects are held for the whole walk and not used by name, so every expansion below
    // runs while they exist.
    quarl_detail::UntrackedReads untracked;
    SharedExpansions shared;
    std::vector<Finding> findings;
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (node->type() == NodeType::Field) {
            const auto& field = static_cast<const Field&>(*node);
            if (NodeAccess::created_by_override(field)) {
                warn_created(root, field, findings);
            }
            // Most references read a plain value; only the others are expanded to find what fails.
            if (quarl_detail::contains_brace_expr(field.raw_val()) && !quarl_detail::expands_plainly(field)) {
                try {
                    // Called for its exception alone; the text is dropped. A failure becomes
                    // findings and the walk goes on to the next field.
                    Node::_raw_string(&field);
                } catch (const Error& error) {
                    add_errors(error.messages(), findings, "invalid-expression", &field);
                }
                // Runs after a failed expansion too, so one field can yield both an error and a
                // warning.
                warn_unset_variables(field, findings);
            }
            continue;
        }
        const auto& children = NodeAccess::child_nodes(*node);
        // The stack gives back the last node pushed first, so children are pushed in reverse: for
        // a, b, c the order is c, b, a, and a is visited with all below it before b.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return findings;
}

}  // namespace quarl

namespace quarl_detail {

std::vector<quarl::Finding> findings_of(const std::vector<quarl::ErrorMessage>& diagnostics, const quarl::Node* root) {
    std::vector<quarl::Finding> findings;
    quarl::add_errors(diagnostics, findings, "unreadable-input");
    // Without a tree there is nothing to walk, and the diagnostics alone are returned.
    if (root != nullptr) {
        std::vector<quarl::Finding> more = quarl::check_tree(*root);
        findings.insert(findings.end(), more.begin(), more.end());
    }
    return findings;
}

}  // namespace quarl_detail
