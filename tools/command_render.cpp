/*
 * Prints a document's tree as input text, either by the root's own render or, with --show-origin,
 * by a walk that adds to section headers and field lines the place they were written. run_render
 * checks the words, takes the default indent of two spaces, and picks one of the two routes. Both
 * load the file with the same --pre and --post lines, and the plain route returns a nonzero load
 * status before printing anything.
 */
#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"
#include "quarl/origin.h"

namespace quarl_tool {

namespace {

// The rendering of the whole tree with each section header and field line followed by a comment
// naming where it was written. The comments keep the output valid input text.
std::string render_with_origin(const quarl::LoadedDocument& document, const std::string& indent_text) {
    struct Open {
        const quarl::Node* section;
        std::vector<const quarl::Node*> children;
        std::size_t next;
        int depth;
    };
    auto origin = [&](const quarl::Node& node) { return "  # " + document.written_at(node).str() + '\n'; };
    auto prefix = [&](int depth) {
        std::string out;
        for (int i = 0; i < depth; ++i) {
            out += indent_text;
        }
        return out;
    };
    std::string out;
    // The root entry has no section, so it gets neither a header nor a closing "[]", and its
    // children start at depth 0.
    std::vector<Open> stack{{nullptr, document.tree().children(), 0, 0}};
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.children.size()) {
            if (top.section != nullptr) {
                // An entry holds its children's depth, one more than its header's: a top-level
                // section has depth 1 here and closes with no indent.
                out += prefix(top.depth - 1) + "[]\n";
            }
            stack.pop_back();
            continue;
        }
        // The node and depth are taken out before the push_back below, which may reallocate the
        // stack and leave `top` dangling.
        const quarl::Node* node = top.children[top.next++];
        int depth = top.depth;
        if (node->type() == quarl::NodeType::Section) {
            out += prefix(depth) + '[' + node->path() + ']' + origin(*node);
            stack.push_back({node, node->children(), 0, depth + 1});
        } else if (node->type() == quarl::NodeType::Field) {
            std::string line = node->render(depth, indent_text);
            // The rendered text ends in a newline, which is dropped so that the comment lands on
            // the field's last line; origin adds a newline back.
            line.pop_back();
            out += line + origin(*node);
        } else {
            out += node->render(depth, indent_text);
        }
    }
    return out;
}

}  // namespace

int run_render(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--show-origin"}, {"--indent-text"}, {"--pre", "--post"}});
    if (args.positional.size() != 1) {
        throw UsageError(args.positional.empty() ? "render: missing FILE"
                                                 : "render: unexpected argument '" + args.positional[1] + "'");
    }
    std::string indent_text = args.value("--indent-text") ? *args.value("--indent-text") : "  ";
    if (args.has("--show-origin")) {
        // Where-written places count each file's own lines and name pre and post lines as such.
        return with_loaded_document(args.positional[0], args.list("--pre"), args.list("--post"),
                                    [&](const quarl::LoadedDocument& loaded) {
                                        std::cout << render_with_origin(loaded, indent_text);
                                    });
    }
    Document document;
    if (int status = load_document(document, args.positional[0], args.list("--pre"), args.list("--post"))) {
        return status;
    }
    std::cout << document.root->render(0, indent_text);
    return 0;
}

}  // namespace quarl_tool
