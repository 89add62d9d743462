#include <algorithm>
#include <iostream>
#include <limits>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"

namespace quarl_tool {

namespace {

// Where a node of the document was written. Lines of the main file count in the joined text of the
// pre lines, the file and the post lines; a pre or post line is named as such, and a line of the file
// by its own number.
class Origins {
public:
    Origins(const Document& document, std::size_t pre_lines, bool has_post)
        : _main(document.display_name == kStdinName ? std::string() : document.display_name),
          _pre_lines(static_cast<long long>(pre_lines)),
          _first_post_line(has_post ? _pre_lines + std::count(document.main_text.begin(), document.main_text.end(), '\n') + 2
                                    : std::numeric_limits<long long>::max()) {}

    std::string of(const quarl::Node& node) const {
        const long long line = node.line();
        std::string where;
        if (node.filename().string() != _main) {
            where = display_file(node.filename().string()) + ':' + std::to_string(line);
        } else if (line <= _pre_lines) {
            where = "<pre>:" + std::to_string(line);
        } else if (line >= _first_post_line) {
            where = "<post>:" + std::to_string(line - _first_post_line + 1);
        } else {
            where = display_file(_main) + ':' + std::to_string(line - _pre_lines);
        }
        return "  # " + where + ':' + std::to_string(node.column()) + '\n';
    }

private:
    std::string _main;
    long long _pre_lines;
    long long _first_post_line;
};

// The rendering of the whole tree with each section header and field line followed by a comment
// naming where it was written. The comments keep the output valid input text.
std::string render_with_origin(const quarl::Node& root, const std::string& indent_text, const Origins& origins) {
    struct Open {
        const quarl::Node* section;
        std::vector<const quarl::Node*> children;
        std::size_t next;
        int depth;
    };
    auto origin = [&](const quarl::Node& node) { return origins.of(node); };
    auto prefix = [&](int depth) {
        std::string out;
        for (int i = 0; i < depth; ++i) {
            out += indent_text;
        }
        return out;
    };
    std::string out;
    std::vector<Open> stack{{nullptr, root.children(), 0, 0}};
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.children.size()) {
            if (top.section != nullptr) {
                out += prefix(top.depth - 1) + "[]\n";
            }
            stack.pop_back();
            continue;
        }
        const quarl::Node* node = top.children[top.next++];
        int depth = top.depth;
        if (node->type() == quarl::NodeType::Section) {
            out += prefix(depth) + '[' + node->path() + ']' + origin(*node);
            stack.push_back({node, node->children(), 0, depth + 1});
        } else if (node->type() == quarl::NodeType::Field) {
            std::string line = node->render(depth, indent_text);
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
    Document document;
    if (int status = load_document(document, args.positional[0], args.list("--pre"), args.list("--post"))) {
        return status;
    }
    std::cout << (args.has("--show-origin")
                      ? render_with_origin(*document.root, indent_text,
                                           Origins(document, args.list("--pre").size(), !args.list("--post").empty()))
                      : document.root->render(0, indent_text));
    return 0;
}

}  // namespace quarl_tool
