// Reading a JSON text, as schemas and from-json read theirs: a text that does not read is refused with
// the reader's reason, without its exception's tag, and the place where the reading stopped. The
// reader places a syntax error, but reports a number too large for a double without a place; that
// place is found by reading the text again through the reader's events, which carry it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

namespace quarl_detail {

// Why a text is not JSON: the reader's reason ("syntax error while parsing value - ...", "number
// overflow parsing '3E3333'") and where (line and column from 1).
struct JsonRefusal {
    int line = 1;
    int column = 1;
    std::string reason;
};

// The line and column of byte `offset` of `text`, both from 1.
inline std::pair<int, int> line_and_column(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    int line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return {line, static_cast<int>(offset - line_start) + 1};
}

// The events of a reading that only wants to know where it stops: the first byte of the token the
// reader refused.
template <class Json>
class RefusedTokenPlace : public nlohmann::json_sax<Json> {
public:
    using Base = nlohmann::json_sax<Json>;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(typename Base::number_integer_t) override { return true; }
    bool number_unsigned(typename Base::number_unsigned_t) override { return true; }
    bool number_float(typename Base::number_float_t, const typename Base::string_t&) override { return true; }
    bool string(typename Base::string_t&) override { return true; }
    bool binary(typename Base::binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(typename Base::string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // `position` is just past the refused token, which the reader hands over as `last_token`.
    bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception&) override {
        offset = position - std::min(position, last_token.size());
        return false;
    }

    std::size_t offset = 0;
};

// Reads `text` into `out`; the refusal when it is not JSON.
template <class Json>
std::optional<JsonRefusal> read_json(const std::string& text, Json& out) {
    std::size_t offset = 0;
    std::string reason;
    try {
        out = Json::parse(text);
        return std::nullopt;
    } catch (const typename Json::parse_error& error) {
        // The reader counts the refused byte as read.
        offset = error.byte == 0 ? 0 : error.byte - 1;
        reason = error.what();
        std::size_t syntax = reason.find("syntax error");
        reason.erase(0, syntax == std::string::npos ? 0 : syntax);
    } catch (const typename Json::exception& error) {
        RefusedTokenPlace<Json> place;
        Json::sax_parse(text, &place);
        offset = place.offset;
        reason = error.what();
        std::size_t tag_end = reason.find("] ");
        reason.erase(0, tag_end == std::string::npos ? 0 : tag_end + 2);
    }
    JsonRefusal refusal;
    std::tie(refusal.line, refusal.column) = line_and_column(text, offset);
    refusal.reason = std::move(reason);
    return refusal;
}

}  // namespace quarl_detail
