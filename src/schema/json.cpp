/*
 * Writes a tree as one JSON object, with sections as nested objects and fields as values. json_of
 * takes the children of a section grouped by name, and each pass of its loop does one step on the
 * innermost open object: close it, finish a group or write one node. A name with several nodes
 * becomes one key with an array. to_json is the same walk without origins.
 */
#include "quarl/json.h"

#include "json_writing.h"
#include "read_tracking.h"
#include "typed_view.h"
#include "quarl/brace.h"
#include "quarl/node.h"

namespace quarl_detail {

using quarl::Field;
using quarl::Node;
using quarl::NodeType;
using quarl::SharedExpansions;

namespace {

// The value of field `node` appended to `out`; `scratch` keeps its room from one field to the next.
void append_field(std::string& out, const Node& node, bool typed, quarl_detail::TypedValue& scratch) {
    // The cast relies on the caller: json_of passes on whatever is not a Section, so
    // group_children must give only sections and fields.
    const auto& field = static_cast<const Field&>(node);
    if (typed) {
        quarl_detail::read_typed_value(field, scratch, false);
        quarl_detail::append_typed_json(out, scratch);
    } else {
        out += quarl::json_string(Node::_raw_string(&field));
    }
}

}  // namespace

// Written from an explicit stack of open objects, so that documents of any depth convert. The reads
// share resolved references, so that chains of references cost time in proportion to their length.
std::string json_of(const Node& root, bool typed, bool compact, const OriginOf& origin_of) {
    quarl_detail::UntrackedReads untracked;
    SharedExpansions shared;
    struct Open {
        std::vector<NamedGroup> groups;
        std::size_t group;
        std::size_t item;
        int depth;
    };
    std::string out;
    quarl_detail::TypedValue scratch;
    auto newline = [&](int depth) {
        if (!compact) {
            out += '\n';
            out.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
    };
    out += '{';
    std::vector<Open> stack{{quarl_detail::group_children(root), 0, 0, 0}};
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.group == top.groups.size()) {
            // An object without members stays "{}" on one line.
            if (!top.groups.empty()) {
                newline(top.depth);
            }
            out += '}';
            stack.pop_back();
            continue;
        }
        const NamedGroup& group = top.groups[top.group];
        bool many = group.nodes.size() > 1;
        // `item` is 0 only before the first node of a group, so the name and the bracket are
        // written once. A group needs at least one node, or its name would stand without a value.
        if (top.item == 0) {
            out += top.group ? "," : "";
            newline(top.depth + 1);
            out += quarl::json_string(group.name) + (compact ? ":" : ": ");
            out += many ? "[" : "";
        }
        if (top.item == group.nodes.size()) {
            if (many) {
                newline(top.depth + 1);
                out += ']';
            }
            ++top.group;
            top.item = 0;
            continue;
        }
        // The counter moves on before the push below, which may reallocate the stack and
        // invalidate `top` and `group`.
        const Node* node = group.nodes[top.item++];
        int depth = top.depth + 1;
        if (many) {
            out += top.item > 1 ? "," : "";
            // Array elements sit one level deeper: under the root, names are indented by 2 spaces
            // and elements by 4. A section pushed from here takes that depth, so its closing brace
            // lines up with its opening one.
            newline(++depth);
        }
        if (node->type() == NodeType::Section) {
            out += '{';
            stack.push_back({quarl_detail::group_children(*node), 0, 0, depth});
        } else {
            // An empty std::function, as to_json passes, tests as false.
            if (!origin_of) {
                append_field(out, *node, typed, scratch);
            } else {
                out += compact ? "{\"value\":" : "{\"value\": ";
                append_field(out, *node, typed, scratch);
                out += (compact ? ",\"origin\":" : ", \"origin\": ") + quarl::json_string(origin_of(*node)) + "}";
            }
        }
    }
    out += '\n';
    return out;
}

}  // namespace quarl_detail

namespace quarl {

std::string to_json(const Node& root, bool typed, bool compact) { return quarl_detail::json_of(root, typed, compact, {}); }

}  // namespace quarl
