#include "quarl/node.h"

namespace quarl {

namespace {

void append_prefix(std::string& out, int indent, const std::string& indent_text) {
    if (indent_text.empty()) {
        return;
    }
    for (int i = 0; i < indent; ++i) {
        out += indent_text;
    }
}

bool is_blank(const Node* node) { return dynamic_cast<const Blank*>(node) != nullptr; }

}  // namespace

// Sections and roots are rendered from an explicit stack of open containers, so that a tree of any
// depth renders without recursion; every other node renders through its own render().
std::string Node::_render_tree(int indent, const std::string& indent_text) const {
    struct Open {
        const Node* node;
        int child_indent;
        std::size_t next;
    };
    std::string out;
    std::vector<Open> stack;
    auto enter = [&](const Node* node, int depth) {
        switch (node->type()) {
            case NodeType::Section:
                append_prefix(out, depth, indent_text);
                out += '[';
                out += node->path();
                out += "]\n";
                stack.push_back({node, depth + 1, 0});
                break;
            case NodeType::Root:
                stack.push_back({node, depth, 0});
                break;
            default:
                // A document's first empty line is skipped when it is read, so a document that
                // starts with a blank line starts with two line feeds: it then reads back the same.
                if (out.empty() && type() == NodeType::Root && is_blank(node)) {
                    out += '\n';
                }
                out += node->render(depth, indent_text);
        }
    };
    enter(this, indent);
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next < top.node->_children.size()) {
            const auto& siblings = top.node->_children;
            const Node* child = siblings[top.next++].get();
            // A run of blank-line nodes is one empty line when read, so it is written as one.
            bool repeated_blank = top.next >= 2 && is_blank(child) && is_blank(siblings[top.next - 2].get());
            if (!repeated_blank) {
                enter(child, top.child_indent);
            }
            continue;
        }
        if (top.node->type() == NodeType::Section) {
            append_prefix(out, top.child_indent - 1, indent_text);
            out += "[]\n";
        }
        stack.pop_back();
    }
    return out;
}

std::string Root::render(int indent, const std::string& indent_text) const {
    return _render_tree(indent, indent_text);
}

std::string Section::render(int indent, const std::string& indent_text) const {
    return _render_tree(indent, indent_text);
}

std::string Field::render(int indent, const std::string& indent_text) const {
    std::string out;
    append_prefix(out, indent, indent_text);
    // A line that starts with the include keyword reads as an include; a leading slash keeps the
    // name a field name, and reading drops it again.
    if (_name == "!include") {
        out += '/';
    }
    out += _name;
    out += " = ";
    if (_verbatim) {
        out.append(3, _quote);
        out += _val;
        out.append(3, _quote);
    } else {
        out += _val;
    }
    out += '\n';
    return out;
}

std::string Comment::render(int indent, const std::string& indent_text) const {
    std::string out;
    if (_inline) {
        out += ' ';
    } else {
        append_prefix(out, indent, indent_text);
    }
    out += _text;
    out += '\n';
    return out;
}

std::string Blank::render(int, const std::string&) const { return "\n"; }

}  // namespace quarl
