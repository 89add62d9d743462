#include <iostream>
#include <unistd.h>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "quarl/brace.h"

namespace quarl_tool {

namespace {

// Expands every value holding a brace expression, so that a broken reference is found before a
// long run reads it. Errors without a location of their own are placed at the field. As a parse does,
// lists the first quarl::kMaxDiagnostics and then only how many more there were.
std::vector<quarl::ErrorMessage> check_expressions(const quarl::Node& root) {
    quarl::SharedExpansions shared;
    std::vector<quarl::ErrorMessage> found;
    std::size_t unlisted = 0;
    std::vector<const quarl::Node*> pending{&root};
    while (!pending.empty()) {
        const quarl::Node* node = pending.back();
        pending.pop_back();
        if (node->type() == quarl::NodeType::Field) {
            const auto* field = static_cast<const quarl::Field*>(node);
            if (!quarl::has_brace_expr(field->raw_val())) {
                continue;
            }
            try {
                quarl::Node::_raw_string(field);
            } catch (const quarl::Error& error) {
                for (quarl::ErrorMessage message : error.messages()) {
                    if (found.size() == quarl::kMaxDiagnostics) {
                        ++unlisted;
                        continue;
                    }
                    if (message.filename.empty() && message.line <= 0) {
                        message.filename = field->filename();
                        message.line = field->line();
                        message.column = field->column();
                    }
                    found.push_back(std::move(message));
                }
            }
            continue;
        }
        auto children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(*it);
        }
    }
    if (unlisted > 0) {
        found.push_back(quarl::ErrorMessage{{}, 0, 0,
                                            std::to_string(unlisted) + " more diagnostic" + (unlisted == 1 ? "" : "s") +
                                                " not listed"});
    }
    return found;
}

}  // namespace

int run_check(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--context"}, {}, {"--pre", "--post"}});
    if (args.positional.empty()) {
        throw UsageError("check: missing FILE");
    }
    bool context = args.has("--context") || isatty(STDERR_FILENO);
    std::vector<std::string> pre = args.list("--pre");
    std::vector<std::string> post = args.list("--post");
    int status = 0;
    for (const std::string& file : args.positional) {
        Document document;
        try {
            document = read_document(file, pre, post);
        } catch (const CannotOpen& error) {
            std::cerr << "quarl: " << error.what() << '\n';
            status = 2;
            continue;
        }
        try {
            parse_document(document, pre, post);
            std::vector<quarl::ErrorMessage> problems = check_expressions(*document.root);
            if (!problems.empty()) {
                print_diagnostics(std::cerr, problems, document, context);
                status = std::max(status, 1);
            }
        } catch (const quarl::Error& error) {
            print_diagnostics(std::cerr, error.messages(), document, context);
            status = std::max(status, 1);
        }
    }
    return status;
}

}  // namespace quarl_tool
