/*
 * Reports a document to a TypedReader as a stream of calls, without building a JSON value.
 * read_document walks the sections in written order with its own stack instead of recursion, so
 * depth does not use up the call stack. Each field gives its name and then its value, typed or as
 * raw text. Repeated names are passed on as they come, not gathered.
 */
#include "quarl/typed_reader.h"

#include <vector>

#include "json_text.h"
#include "read_tracking.h"
#include "typed_view.h"
#include "quarl/brace.h"
#include "quarl/node.h"
#include "node_access.h"

namespace quarl {

using quarl_detail::NodeAccess;

namespace {

using quarl_detail::TypedNumber;
using quarl_detail::TypedValue;

bool is_ascii(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes beyond ASCII are negative, and without the cast the
        // comparison would never be true.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// `text` handed on as valid UTF-8; only text with bytes beyond ASCII is checked and mended.
template <class Call>
void as_utf8(std::string_view text, Call&& call) {
    if (is_ascii(text)) {
        call(text);
    } else {
        // The mended copy lives only until `call` returns, so a reader must copy any text it wants
        // to keep.
        const std::string valid = quarl_detail::valid_utf8(std::string(text));
        call(std::string_view(valid));
    }
}

void read_number(const TypedNumber& number, TypedReader& reader) {
    if (number.is_integer) {
        reader.integer(number.integer);
    } else {
        reader.real(number.real);
    }
}

void read_value(const TypedValue& value, TypedReader& reader) {
    switch (value.kind) {
        case TypedValue::Kind::Boolean:
            reader.boolean(value.boolean);
            return;
        case TypedValue::Kind::Number:
            read_number(value.number, reader);
            return;
        case TypedValue::Kind::List:
            reader.numbers(value.list.data(), value.list.size());
            return;
        case TypedValue::Kind::Rows:
            // Rows become a list of lists: [[1,2],[3]] gives begin_list(2), numbers with 2,
            // numbers with 1, end_list.
            reader.begin_list(value.rows.size());
            for (const std::vector<TypedNumber>& row : value.rows) {
                reader.numbers(row.data(), row.size());
            }
            reader.end_list();
            return;
        case TypedValue::Kind::String:
            break;
    }
    as_utf8(value.text, [&](std::string_view text) { reader.string(text); });
}

}  // namespace

void TypedReader::numbers(const TypedNumber* first, std::size_t count) {
    begin_list(count);
    // With a count of 0 the loop never reads `first`, so an empty row still gives an empty list.
    for (const TypedNumber* number = first; number != first + count; ++number) {
        read_number(*number, *this);
    }
    end_list();
}

void read_document(const Node& node, bool typed, TypedReader& reader) {
    NodeType kind = NodeAccess::kind(node);
    if (kind != NodeType::Root && kind != NodeType::Section) {
        return;
    }
    quarl_detail::UntrackedReads untracked;
    SharedExpansions shared;
    TypedValue scratch;
    // The sections open, each with the place of its next child: children are reached in place,
    // without copying any list of them.
    struct Open {
        const NodeAccess::NodeList* children;
        std::size_t next;
    };
    std::vector<Open> stack;
    stack.push_back({&NodeAccess::child_nodes(node), 0});
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.children->size()) {
            stack.pop_back();
            // The starting node got no begin_section, so it gets no end_section either; only
            // nested sections are closed.
            if (!stack.empty()) {
                reader.end_section();
            }
            continue;
        }
        // `next` must advance before a section is pushed: push_back may move the stack's storage
        // and leave `top` dangling.
        const Node* child = (*top.children)[top.next++].get();
        NodeType child_kind = NodeAccess::kind(*child);
        if (child_kind == NodeType::Section) {
            as_utf8(static_cast<const Section&>(*child).name(), [&](std::string_view name) { reader.begin_section(name); });
            stack.push_back({&NodeAccess::child_nodes(*child), 0});
        } else if (child_kind == NodeType::Field) {
            const auto& field = static_cast<const Field&>(*child);
            as_utf8(field.name(), [&](std::string_view name) { reader.field(name); });
            if (typed) {
                quarl_detail::read_typed_value(field, scratch, false);
                read_value(scratch, reader);
            } else {
                as_utf8(Node::_raw_string(&field), [&](std::string_view text) { reader.string(text); });
            }
        }
    }
}

}  // namespace quarl
