/*
 * Prints a whole document as JSON, passing --typed and --compact on to the library. Once the words
 * are checked, one of two routes is taken: the plain one loads a document tree and converts it,
 * while --origins goes through with_loaded_document, whose result becomes the exit status.
 */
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
    const std::vector<std::string> pre = args.list("--pre");
    const std::vector<std::string> post = args.list("--post");
    if (!args.has("--origins")) {
        Document document;
        if (int status = load_document(document, args.positional[0], pre, post)) {
            return status;
        }
        try {
            // The text is complete before it goes to the stream, so a conversion that throws
            // leaves nothing on standard output.
            std::cout << quarl::to_json(*document.root, args.has("--typed"), args.has("--compact"));
        } catch (const quarl::Error& error) {
            print_diagnostics(std::cerr, error.messages(), document, false);
            return 1;
        }
        return 0;
    }
    // Where each value was written is the document model's to tell: it reads the text once.
    return with_loaded_document(args.positional[0], pre, post, [&](const quarl::LoadedDocument& loaded) {
        std::cout << quarl::to_json_with_origins(loaded, args.has("--typed"), args.has("--compact"));
    });
}

}  // namespace quarl_tool
