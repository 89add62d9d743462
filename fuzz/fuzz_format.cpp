// The formatter on any bytes: a text that parses is always formatted (the read-back check never
// refuses the formatter's own output), formatting the result changes nothing, and a text that does
// not parse is refused with an Error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "source_reading.h"
#include "quarl/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const kIndents[] = {"  ", "\t", "", "    "};
    quarl::FormatOptions options;
    options.align = (data[0] & 1) != 0;
    options.indent_text = kIndents[(data[0] >> 1) % 4];
    options.keep_alignment = (data[0] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const quarl_detail::FileReading reading = quarl_detail::read_items({}, text);
    const bool parses = reading.diagnostics.empty() && reading.tree.root;
    std::string formatted;
    try {
        formatted = quarl::format_text(text, options);
    } catch (const quarl::Error&) {
        if (parses) {
            std::abort();  // the formatter refused its own output, or failed on a text that parses
        }
        return 0;
    }
    // Every formatted text ends with a line ending (a carriage return alone in a text whose lines end
    // so), but for one with no items (empty, or a byte-order mark alone) and one whose end is left as
    // written (formatting switched off by a comment line).
    const bool no_items = formatted.empty() || formatted == "\xEF\xBB\xBF";
    const bool end_as_written = formatted.find("quarl: fmt off") != std::string::npos;
    if (!parses || (!no_items && !end_as_written && formatted.back() != '\n' && formatted.back() != '\r')) {
        std::abort();
    }
    if (quarl::format_text(formatted, options) != formatted) {
        std::abort();  // not idempotent
    }
    return 0;
}
