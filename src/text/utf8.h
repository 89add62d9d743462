// UTF-8 sequences: what the JSON text, the typed view and editors' columns agree a character is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarl_detail {

// The length of the valid UTF-8 sequence at byte `i` of `text`, or 0 when the bytes there are not one
// (a stray continuation byte, a sequence cut short, an overlong form, a surrogate, beyond U+10FFFF).
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t min_code;
    std::uint32_t code;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min_code = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min_code = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min_code = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < min_code || code > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace quarl_detail
