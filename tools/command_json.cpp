#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"
#include "quarl/json.h"
#include "quarl/origin.h"

namespace quarl_tool {

int run_json(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--typed", "--compact", "--origins"}, {}, {"--pre", "--post"}});
    if (args.positional.size() != 1) {
        throw UsageError(args.positional.empty() ? "json: missing FILE"
                                                 : "json: unexpected argument '" + args.positional[1] + "'");
    }
    Document document;
    if (int status = load_document(document, args.positional[0], args.list("--pre"), args.list("--post"))) {
        return status;
    }
    try {
        if (args.has("--origins")) {
            quarl::LoadedDocument loaded = quarl::LoadedDocument::from_content(
                file_path(document.display_name), document.main_text, args.list("--pre"), args.list("--post"));
            std::cout << quarl::to_json_with_origins(loaded, args.has("--typed"), args.has("--compact"));
            return 0;
        }
        std::cout << quarl::to_json(*document.root, args.has("--typed"), args.has("--compact"));
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
