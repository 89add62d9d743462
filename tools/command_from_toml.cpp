// from-toml: a TOML document printed as QEL text by the writer from-json uses. Tables become sections
// and arrays of tables sections of one name, in the order the file writes them (toml++ keeps a
// table's keys sorted; the order is taken back from where each was written).
#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include <toml++/toml.h>

#include "commands.h"
#include "document.h"
#include "quarl/document_writer.h"

namespace quarl_tool {

namespace {

using Entry = std::pair<const toml::key*, const toml::node*>;

// The entries of `table` in the order the text wrote them.
std::vector<Entry> entries_in_order(const toml::table& table) {
    std::vector<Entry> entries;
    for (const auto& [key, node] : table) {
        entries.emplace_back(&key, &node);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const toml::source_position& first = a.second->source().begin;
        const toml::source_position& second = b.second->source().begin;
        return first.line != second.line ? first.line < second.line : first.column < second.column;
    });
    return entries;
}

quarl::Scalar scalar_of(const toml::node& node, const std::string& name, const quarl::DocumentWriter& writer) {
    switch (node.type()) {
        case toml::node_type::boolean:
            return *node.value<bool>();
        case toml::node_type::integer:
            return *node.value<std::int64_t>();
        case toml::node_type::floating_point:
            return *node.value<double>();
        case toml::node_type::string:
            return *node.value<std::string>();
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            writer.refuse(name, "a date or time has no value of its own in QEL (write it as a string)");
        default:
            writer.refuse(name, "a table or an array is written only at the top of a value");
    }
}

quarl::Value value_of(const toml::node& node, const std::string& name, const quarl::DocumentWriter& writer) {
    const toml::array* array = node.as_array();
    if (array == nullptr) {
        return std::visit([](auto&& held) { return quarl::Value(held); }, scalar_of(node, name, writer));
    }
    if (array->empty() || !array->front().is_array()) {
        quarl::Value::List list;
        for (const toml::node& element : *array) {
            list.push_back(scalar_of(element, name, writer));
        }
        return quarl::Value(std::move(list));
    }
    quarl::Value::Rows rows;
    for (const toml::node& row : *array) {
        if (!row.is_array()) {
            writer.refuse(name, "rows are written only of lists of numbers");
        }
        rows.emplace_back();
        for (const toml::node& element : *row.as_array()) {
            rows.back().push_back(scalar_of(element, name, writer));
        }
    }
    return quarl::Value(std::move(rows));
}

// The QEL text of `document`, walked from an explicit stack so that any depth converts; each table but
// the top one is a section, opened when it is first reached and closed when it is done.
std::string qel_from_toml(const toml::table& document) {
    quarl::DocumentWriter writer;
    struct Open {
        std::vector<Entry> entries;
        std::size_t next;
        std::string section;  // empty for the top
        bool opened;
    };
    std::vector<Open> stack;
    stack.push_back({entries_in_order(document), 0, {}, true});
    while (!stack.empty()) {
        Open& top = stack.back();
        if (!top.opened) {
            writer.begin_section(top.section);
            top.opened = true;
        }
        if (top.next == top.entries.size()) {
            if (stack.size() > 1) {
                writer.end_section();
            }
            stack.pop_back();
            continue;
        }
        const auto [key, node] = top.entries[top.next++];
        const std::string name(key->str());
        if (const toml::table* table = node->as_table()) {
            stack.push_back({entries_in_order(*table), 0, name, false});
        } else if (const toml::array* array = node->as_array(); array != nullptr && array->is_array_of_tables()) {
            writer.check_occurrences(name, array->size());
            for (std::size_t i = array->size(); i-- > 0;) {
                stack.push_back({entries_in_order(*array->get(i)->as_table()), 0, name, false});
            }
        } else {
            writer.field(name, value_of(*node, name, writer));
        }
    }
    return writer.text();
}

}  // namespace

int run_from_toml(const std::vector<std::string>& args) {
    std::optional<Document> read = read_conversion_input(args, "from-toml");
    if (!read) {
        return 2;
    }
    const Document& input = *read;
    try {
        toml::table document = toml::parse(input.main_text, input.display_name);
        std::cout << qel_from_toml(document);
    } catch (const toml::parse_error& error) {
        const toml::source_position& at = error.source().begin;
        std::cerr << input.display_name << ':' << at.line << ':' << at.column << ": " << error.description() << '\n';
        return 1;
    } catch (const quarl::Error& error) {
        std::cerr << input.display_name << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
