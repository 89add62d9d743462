// What a parse tells a reader of the text as written: each item it meets (a field, a comment, a
// section header or end, an include line), where its first token begins and its last one ends.
#pragma once

#include <cstdint>

#include "location.h"

namespace quarl_detail {

// One item as the parse met it. Both readers record the same items at the same positions.
struct SyntaxEvent {
    enum class Kind : unsigned char { field, comment, section_header, section_end, include };
    Kind kind;
    position begin;
    position end;
    // A field's: where its written name ends, and where its value begins (at its opening quotes).
    std::uint32_t name_end = 0;
    std::uint32_t value_begin = 0;
    // True when the parse vouches that only blanks and line endings lie between this item and the one
    // before it (it read the text without a syntax error), so that nobody need look.
    bool blank_before = false;
};

// Takes the items of one text in the order of the text, and names each: the nodes built for an
// item are tied to the name its record gave.
class ItemRecorder {
public:
    // The name that ties nothing (an item met twice, which no reader makes).
    static constexpr std::uint32_t kNoItem = static_cast<std::uint32_t>(-1);

    // Takes the next item of the text; returns its name.
    virtual std::uint32_t record(const SyntaxEvent& event) = 0;
    // Forgets every item taken: the parse starts the text again.
    virtual void restart() = 0;

protected:
    ~ItemRecorder() = default;
};

}  // namespace quarl_detail
