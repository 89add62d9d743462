/*
 * Builds document text from sections and values and refuses a value that would not read back as
 * itself. field turns the value into text, parses that text again and compares the typed reading
 * with what expected_reading derives from the value. The stack of open section names gives both
 * the indentation and the path in error messages, so begin_section and end_section have to be
 * called in pairs. The checks come before the text is touched, so a refused call adds nothing.
 */
#include "quarl/document_writer.h"

#include <functional>
#include <memory>

#include "typed_view.h"
#include "quarl/node.h"
#include "quarl/parse.h"

namespace quarl {

namespace {

using quarl_detail::TypedNumber;
using quarl_detail::TypedValue;

// The first member keeps integers and reals apart: 1 becomes {true, 1, 0.0} and 1.0 becomes
// {false, 0, 1.0}. For a bool or a string `number` is left as it was.
bool number_of(const Scalar& scalar, TypedNumber& number) {
    if (const auto* integer = std::get_if<long long>(&scalar)) {
        number = {true, *integer, 0.0};
        return true;
    }
    if (const auto* real = std::get_if<double>(&scalar)) {
        number = {false, 0, *real};
        return true;
    }
    return false;
}

bool numbers_of(const Value::List& list, std::vector<TypedNumber>& numbers) {
    numbers.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!number_of(list[i], numbers[i])) {
            return false;
        }
    }
    return true;
}

// What the typed view must read back for `value`; throws, with the reason, when it reads nothing so.
TypedValue expected_reading(const Value& value, const std::function<void(const std::string&)>& refuse) {
    TypedValue expected;
    const Value::Data& data = value.data();
    if (const auto* boolean = std::get_if<bool>(&data)) {
        expected.kind = TypedValue::Kind::Boolean;
        expected.boolean = *boolean;
    } else if (const auto* string = std::get_if<std::string>(&data)) {
        // The kind stays at TypedValue's default, so that default has to be the one for text.
        expected.text = *string;
    } else if (const auto* list = std::get_if<Value::List>(&data)) {
        // refuse must not return: the code after each call goes on as if the value had passed. An
        // empty list gets through numbers_of and is refused by the size check, with its own
        // reason.
        if (!numbers_of(*list, expected.list)) {
            refuse("a list is written only of numbers");
        }
        if (list->size() < 2) {
            refuse(list->empty() ? "an empty list reads back as an empty string"
                                 : "a list of one number reads back as that number");
        }
        expected.kind = TypedValue::Kind::List;
    } else if (const auto* rows = std::get_if<Value::Rows>(&data)) {
        for (const Value::List& row : *rows) {
            expected.rows.emplace_back();
            // An empty row is tested separately because numbers_of accepts it.
            if (row.empty() || !numbers_of(row, expected.rows.back())) {
                refuse("rows are written only of one or more numbers each");
            }
        }
        if (rows->size() < 2) {
            refuse(rows->empty() ? "an empty list reads back as an empty string"
                                 : "rows of one row read back as a list");
        }
        expected.kind = TypedValue::Kind::Rows;
    } else {
        // Only an integer or a real is expected here; std::get throws for another alternative.
        expected.kind = TypedValue::Kind::Number;
        number_of(std::holds_alternative<long long>(data) ? Scalar(std::get<long long>(data))
                                                          : Scalar(std::get<double>(data)),
                  expected.number);
    }
    return expected;
}

}  // namespace

// With sections a and b open, the name c gives a/b/c.
std::string DocumentWriter::path_of(const std::string& name) const {
    std::string path;
    for (const std::string& open : _open) {
        path += open + '/';
    }
    return path + name;
}

void DocumentWriter::refuse(const std::string& name, const std::string& reason) const {
    throw Error("cannot write '" + path_of(name) + "': " + reason);
}

// Writes nothing itself, so it has to be called before the first of the repeated sections is
// begun. Counts from 2 up pass.
void DocumentWriter::check_occurrences(const std::string& name, std::size_t count) const {
    if (count < 2) {
        refuse(name, count == 0 ? "an empty list reads back as an empty string"
                                : "a list of one section reads back as that section");
    }
}

void DocumentWriter::indent() { _text.append(_open.size() * 2, ' '); }

void DocumentWriter::begin_section(const std::string& name) {
    try {
        check_name(name);
    } catch (const Error& error) {
        refuse(name, error.what());
    }
    indent();
    _text += '[' + name + "]\n";
    _open.push_back(name);
}

void DocumentWriter::end_section() {
    // The name is popped before the indentation is written, so "[]" lines up with its "[name]",
    // which was written before the push. A section must be open.
    _open.pop_back();
    indent();
    _text += "[]\n";
}

void DocumentWriter::field(const std::string& name, const Value& value) {
    auto refuse_value = [&](const std::string& reason) { refuse(name, reason); };
    std::string text;
    try {
        check_name(name);
        text = to_qel_text(value);
    } catch (const Error& error) {
        refuse(name, error.what());
    }
    // Kept outside the try block: refuse throws an Error too, and caught there it would be wrapped
    // with the path a second time.
    const TypedValue expected = expected_reading(value, refuse_value);
    // The text is read back under the fixed name x, whatever the real name is. `read` owns the
    // tree, so it must live until the reading has been taken.
    const std::unique_ptr<Node> read = parse_text("x = " + text);
    const TypedValue reading = quarl_detail::typed_value(static_cast<const Field&>(*read->find("x")));
    if (!quarl_detail::same_value(reading, expected)) {
        refuse(name, std::string("the value would read back as ") + kind_name(quarl_detail::kind_of_value(reading)) + " (" +
                         quarl_detail::typed_json(reading) + ")");
    }
    indent();
    _text += name + " = " + text + '\n';
}

}  // namespace quarl
