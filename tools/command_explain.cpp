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
        std::cout << (i == 0 ? "  written    " : "  overridden ") << write.written_at.str() << ": " << write.op << ' '
                  << write.value_text << '\n';
    }
    for (const quarl::Explanation::Reference& reference : explanation.references) {
        if (reference.is_environment) {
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
        throw UsageError(args.positional.size() < 2 ? "explain: needs FILE and PATH"
                                                    : "explain: unexpected argument '" + args.positional[2] + "'");
    }
    std::vector<std::string> pre = args.list("--pre");
    std::vector<std::string> post = args.list("--post");
    Document document;
    try {
        document = read_document(args.positional[0], pre, post);
    } catch (const CannotOpen& error) {
        std::cerr << "quarl: " << visible(error.what()) << '\n';
        return 2;
    }
    try {
        quarl::LoadedDocument loaded =
            quarl::LoadedDocument::from_content(file_path(document.display_name), document.main_text, pre, post);
        quarl::Explanation explanation = quarl::explain(loaded, args.positional[1]);
        if (args.has("--json")) {
            std::cout << explanation.json();
        } else {
            print_explanation(explanation);
        }
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
