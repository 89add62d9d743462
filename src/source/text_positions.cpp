// The line table: one pass over the text records where each line starts and ends and every character
// of more than one byte; conversions then search those records.
#include "quarl/text_positions.h"

#include <algorithm>
#include <cstring>

#include "lexical_rules.h"
#include "utf8.h"

namespace quarl {

namespace {

// True when no byte of `text` is above 0x7F; eight bytes are tested at a time.
bool is_ascii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

void LineTable::record_wide(std::string_view text, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end;) {
        const std::size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : quarl_detail::utf8_sequence_length(text, i);
        if (length > 1) {
            _wide.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(length),
                             static_cast<std::uint8_t>(length == 4 ? 2 : 1)});
            i += length;
        } else {
            ++i;  // ASCII, or a byte that begins no UTF-8 sequence: one byte, one unit
        }
    }
}

LineTable::LineTable(std::string_view text) {
    // Most texts are ASCII throughout: one test of the whole text spares the test of each line.
    const std::size_t mark = quarl_detail::byte_order_mark_size(text);
    const bool ascii = is_ascii(text.substr(mark));
    _starts.push_back(0);
    if (mark != 0) {
        _wide.push_back({0, static_cast<std::uint8_t>(mark), 0});
    }
    for (std::size_t i = mark; i <= text.size();) {
        const char* feed = static_cast<const char*>(std::memchr(text.data() + i, '\n', text.size() - i));
        const std::size_t end = feed != nullptr ? static_cast<std::size_t>(feed - text.data()) : text.size();
        if (!ascii && !is_ascii(text.substr(i, end - i))) {
            record_wide(text, i, end);
        }
        if (feed == nullptr) {
            break;
        }
        _ends.push_back(static_cast<std::uint32_t>(end > _starts.back() && text[end - 1] == '\r' ? end - 1 : end));
        _starts.push_back(static_cast<std::uint32_t>(end + 1));
        i = end + 1;
    }
    _ends.push_back(static_cast<std::uint32_t>(text.size()));
}

std::pair<std::size_t, std::size_t> LineTable::wide_between(std::size_t begin, std::size_t end) const {
    auto at = [](const Wide& wide, std::size_t offset) { return wide.offset < offset; };
    std::size_t first = static_cast<std::size_t>(std::lower_bound(_wide.begin(), _wide.end(), begin, at) - _wide.begin());
    std::size_t last = static_cast<std::size_t>(std::lower_bound(_wide.begin() + first, _wide.end(), end, at) - _wide.begin());
    return {first, last};
}

TextPosition LineTable::position(std::size_t offset) const {
    offset = std::min<std::size_t>(offset, _ends.back());
    const std::size_t line = static_cast<std::size_t>(std::upper_bound(_starts.begin(), _starts.end(), offset) - _starts.begin()) - 1;
    const std::size_t start = _starts[line];
    auto [first, last] = wide_between(start, offset);
    // A character that holds the offset begins before it: the offset goes back to its first byte.
    if (first != last && _wide[last - 1].offset + _wide[last - 1].bytes > offset) {
        offset = _wide[--last].offset;
    }
    std::size_t character = offset - start;
    for (std::size_t k = first; k < last; ++k) {
        character -= _wide[k].bytes - _wide[k].units;
    }
    return {line, character};
}

std::optional<std::size_t> LineTable::offset(TextPosition position) const {
    if (position.line >= _starts.size()) {
        return std::nullopt;
    }
    const std::size_t end = _ends[position.line];
    std::size_t byte = _starts[position.line];
    std::size_t unit = 0;
    auto [first, last] = wide_between(byte, end);
    for (std::size_t k = first; k < last; ++k) {
        const Wide& wide = _wide[k];
        const std::size_t gap = wide.offset - byte;
        // Column 0 of the first line is after a byte-order mark, which takes no unit.
        if (position.character < unit + gap || (position.character == unit + gap && wide.units != 0)) {
            break;
        }
        unit += gap;
        if (position.character < unit + wide.units) {
            return wide.offset;  // inside a surrogate pair: the character's first byte
        }
        unit += wide.units;
        byte = wide.offset + wide.bytes;
    }
    return std::min(byte + (position.character - unit), end);
}

std::size_t LineTable::offset_of_location(int line, int column) const {
    if (line < 1 || static_cast<std::size_t>(line) > _starts.size()) {
        return line < 1 ? 0 : _ends.back();
    }
    const std::size_t index = static_cast<std::size_t>(line - 1);
    std::size_t start = _starts[index];
    if (index == 0 && !_wide.empty() && _wide.front().offset == 0 && _wide.front().units == 0) {
        start += _wide.front().bytes;
    }
    return std::min(start + static_cast<std::size_t>(std::max(column, 1) - 1), std::max<std::size_t>(start, _ends[index]));
}

}  // namespace quarl
