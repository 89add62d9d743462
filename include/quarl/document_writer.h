// From data to a document: QEL text written from nested mappings of values.
//
// A DocumentWriter takes what the typed view of a document (see json.h) gives back: sections by name
// holding fields and sections, and values that are integers, floats, booleans, strings that do not
// read as a number or a truth value, lists of two or more numbers and two or more rows of numbers; a name that the
// typed view maps to several occurrences is written as that many sections. The text it gives reads
// back, through the typed view, to exactly that data. Anything else is refused with an Error that
// names the path of the value and the reason, before any text of it is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quarl/error.h"
#include "quarl/value_text.h"

namespace quarl {

class DocumentWriter {
public:
    // Opens the section `name` inside the open one (written "[name]", its contents indented).
    // Throws Error naming the path when `name` cannot be written as a name.
    void begin_section(const std::string& name);
    // Closes the innermost open section ("[]").
    void end_section();
    // Writes the field `name` with `value`. Throws Error naming the path when the name cannot be
    // written or the value would not read back as itself (a string such as "40" or "true", a list
    // of fewer than two numbers or of anything but numbers, fewer than two rows or rows of anything
    // but numbers, a float that is not finite).
    void field(const std::string& name, const Value& value);
    // Throws Error naming the path of `name` in the open section, with `reason`.
    [[noreturn]] void refuse(const std::string& name, const std::string& reason) const;
    // Returns when `count` occurrences of `name` (a list of mappings) can be written as sections that
    // read back as a list; throws Error naming the path otherwise (fewer than two read back as one).
    void check_occurrences(const std::string& name, std::size_t count) const;

    // The text written so far, one item per line.
    const std::string& text() const { return _text; }

private:
    std::string path_of(const std::string& name) const;
    void indent();

    std::string _text;
    std::vector<std::string> _open;
};

// The QEL text of `json_text`, a JSON object, as DocumentWriter writes it: objects become sections,
// arrays of objects repeated sections. Throws Error for text that is not JSON (with the line and column
// where it stops, and no file name), for a top level that is not an object, and as DocumentWriter
// does, naming the path (null, for one).
std::string qel_from_json(const std::string& json_text);

}  // namespace quarl
