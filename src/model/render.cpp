#include "quarl/node.h"

#include <algorithm>
#include <limits>

#include "node_access.h"
#include "render_checks.h"

namespace quarl {

namespace {

// Depths are counted in a type wider than the caller's int, so that a section at the largest int
// depth still has a depth for its children.
using Depth = long long;

void append_prefix(std::string& out, Depth indent, const std::string& indent_text) {
    if (indent_text.empty()) {
        return;
    }
    for (Depth i = 0; i < indent; ++i) {
        out += indent_text;
    }
}

// Render writes nothing that would read back as something else: a node whose text would not is
// refused, named with the reason.
void refuse_if(std::string_view fault, const Node& node) {
    if (!fault.empty()) {
        bool comment = node.type() == NodeType::Comment;
        std::string kind = comment ? "comment" : node.type() == NodeType::Field ? "field" : "section";
        std::string name = comment ? static_cast<const Comment&>(node).text() : node.fullpath();
        throw Error("cannot render " + kind + " '" + name + "': " + std::string(fault), &node);
    }
}

void check_indent_text(const std::string& indent_text) {
    std::string_view fault = quarl_detail::indent_fault(indent_text);
    if (!fault.empty()) {
        throw Error("cannot render with indent text '" + indent_text + "': " + std::string(fault));
    }
}

// The type test first: the cast alone would be paid for every node.
bool is_blank(const Node* node) {
    return node->type() == NodeType::Blank && dynamic_cast<const Blank*>(node) != nullptr;
}

void append_field(std::string& out, const Field& field, Depth indent, const std::string& indent_text) {
    refuse_if(quarl_detail::field_name_fault(field.name()), field);
    refuse_if(field.is_verbatim() ? quarl_detail::verbatim_fault(field.raw_val(), field.quote())
                                  : quarl_detail::raw_value_fault(field.raw_val()),
              field);
    append_prefix(out, indent, indent_text);
    // A line that starts with the include keyword reads as an include; a leading slash keeps the
    // name a field name, and reading drops it again.
    if (field.name() == "!include") {
        out += '/';
    }
    out += field.name();
    out += " = ";
    if (field.is_verbatim()) {
        out.append(3, field.quote());
        out += field.raw_val();
        out.append(3, field.quote());
    } else {
        out += field.raw_val();
    }
    out += '\n';
}

void append_comment(std::string& out, const Comment& comment, Depth indent, const std::string& indent_text) {
    refuse_if(quarl_detail::comment_fault(comment.text()), comment);
    if (comment.is_inline()) {
        out += ' ';
    } else {
        append_prefix(out, indent, indent_text);
    }
    out += comment.text();
    out += '\n';
}

}  // namespace

// Sections and roots are rendered from an explicit stack of open containers, so that a tree of any
// depth renders without recursion. Fields and comments are appended to the one output text; other
// nodes render through their own render().
std::string Node::_render_tree(int indent, const std::string& indent_text) const {
    struct Open {
        const Node* node;
        Depth child_indent;
        std::size_t next;
    };
    check_indent_text(indent_text);
    std::string out;
    std::vector<Open> stack;
    auto enter = [&](const Node* node, Depth depth) {
        switch (node->type()) {
            case NodeType::Section:
                refuse_if(quarl_detail::section_name_fault(static_cast<const Section*>(node)->name()), *node);
                append_prefix(out, depth, indent_text);
                out += '[';
                out += static_cast<const Section*>(node)->name();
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
                if (node->type() == NodeType::Field) {
                    append_field(out, *static_cast<const Field*>(node), depth, indent_text);
                } else if (node->type() == NodeType::Comment) {
                    append_comment(out, *static_cast<const Comment*>(node), depth, indent_text);
                } else {
                    out += node->render(static_cast<int>(std::min<Depth>(depth, std::numeric_limits<int>::max())),
                                        indent_text);
                }
        }
    };
    enter(this, indent);
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next < top.node->_child_nodes().size()) {
            const auto& siblings = top.node->_child_nodes();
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
    return quarl_detail::NodeAccess::render_tree(*this, indent, indent_text);
}

std::string Section::render(int indent, const std::string& indent_text) const {
    return quarl_detail::NodeAccess::render_tree(*this, indent, indent_text);
}

std::string Field::render(int indent, const std::string& indent_text) const {
    check_indent_text(indent_text);
    std::string out;
    append_field(out, *this, indent, indent_text);
    return out;
}

std::string Comment::render(int indent, const std::string& indent_text) const {
    check_indent_text(indent_text);
    std::string out;
    append_comment(out, *this, indent, indent_text);
    return out;
}

std::string Blank::render(int, const std::string&) const { return "\n"; }

}  // namespace quarl
