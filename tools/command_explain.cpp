/*
 * Shows how one parameter of a document came to its value: the value and its type, the places that
 * wrote it and the references it uses. The command checks its words, loads the document through
 * with_loaded_document and asks quarl::explain for one explanation. That result is printed either
 * as JSON or as indented text, so both forms come from the same data.
 */
#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"
#include "quarl/explain.h"

namespace quarl_tool {

namespace {

void print_explanation(const quarl::Explanation& explanation) {
    std::cout << explanation.path << " = " << explanation.typed_json << "  (" << explanation.type << ")\n";
    for (std::size_t i = 0; i < explanation.writes.size(); ++i) {
        const quarl::Explanation::Write& write = explanation.writes[i];
        // The first write is labelled written and the later ones overridden, so the list must come
        // with the write in effect first.
        std::cout << (i == 0 ? "  written    " : "  overridden ") << write.written_at.str() << ": " << write.op << ' '
                  << write.value_text << '\n';
    }
    for (const quarl::Explanation::Reference& reference : explanation.references) {
        if (reference.is_environment) {
            // An unset variable prints as (not set), which keeps it apart from one set to an empty
            // string.
            std::cout << "  uses env   " << reference.name << " = "
                      << (reference.is_set ? reference.value : std::string("(not set)")) << '\n';
        } else {
            std::cout << "  uses       " << reference.name << " = " << reference.value << "  ("
                      << reference.written_at.str() << ")\n";
        }
    }
}

}  // namespace

int run_explain(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--json"}, {}, {"--pre", "--post"}});
    if (args.positional.size() != 2) {
        // Below two words the first message is chosen, so positional[2] is read only when a third
        // word exists.
        throw UsageError(args.positional.size() < 2 ? "explain: needs FILE and PATH"
                                                    : "explain: unexpected argument '" + args.positional[2] + "'");
    }
    return with_loaded_document(args.positional[0], args.list("--pre"), args.list("--post"),
                                [&](const quarl::LoadedDocument& loaded) {
                                    quarl::Explanation explanation = quarl::explain(loaded, args.positional[1]);
                                    if (args.has("--json")) {
                                        std::cout << explanation.json();
                                    } else {
                                        print_explanation(explanation);
                                    }
                                });
}

}  // namespace quarl_tool
