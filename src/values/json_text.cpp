/*
 * Turns stored bytes into valid UTF-8 and JSON text. Both string functions walk their input one
 * UTF-8 sequence at a time, and a sequence length of zero marks a byte that starts no valid
 * sequence. Such a byte becomes U+FFFD and the walk moves on by that one byte, so valid text right
 * after it is kept.
 */
#include "quarl/json_text.h"

#include <cstdint>

#include "json_text.h"
#include "number_text.h"
#include "utf8.h"

namespace quarl_detail {

std::string valid_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace quarl_detail

namespace quarl {

std::string json_string(const std::string& bytes) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = quarl_detail::utf8_sequence_length(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(bytes, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string json_number(double value) {
    char buffer[quarl_detail::kNumberRoom];
    // With false no ".0" is added, so 2.0 is written as 2.
    return std::string(buffer, quarl_detail::shortest_number(buffer, value, false));
}

}  // namespace quarl
