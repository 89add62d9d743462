// A file's text as read, kept as what the edits since replaced: edits are diffed and merged against
// it, and most documents are edited in a few places, so it is not kept as a second copy of the text.
#include <algorithm>

#include "quarl/source.h"

namespace quarl {

void SourceFile::replace_text(Span span, std::string_view with) {
    const std::size_t begin = span.begin;
    const std::size_t end = span.end;
    // The earlier edits that this one overlaps or touches become one with it.
    auto first = std::lower_bound(_replaced.begin(), _replaced.end(), begin,
                                  [](const Replaced& earlier, std::size_t at) { return earlier.now.end < at; });
    auto last = first;
    while (last != _replaced.end() && last->now.begin <= end) {
        ++last;
    }
    std::size_t merged_begin = begin;
    std::size_t merged_end = end;
    if (first != last) {
        merged_begin = std::min<std::size_t>(begin, first->now.begin);
        merged_end = std::max<std::size_t>(end, std::prev(last)->now.end);
    }
    std::string before;
    std::size_t at = merged_begin;
    for (auto earlier = first; earlier != last; ++earlier) {
        before.append(_text, at, earlier->now.begin - at);
        before += earlier->before;
        at = earlier->now.end;
    }
    before.append(_text, at, merged_end - at);
    _text.replace(begin, end - begin, with);
    const std::size_t merged_now_end = merged_end - (end - begin) + with.size();
    auto merged = _replaced.erase(first, last);
    merged = _replaced.insert(merged, Replaced{Span(merged_begin, merged_now_end), std::move(before)});
    // The edits after it move with the bytes after it.
    for (auto later = std::next(merged); later != _replaced.end(); ++later) {
        later->now = Span(later->now.begin - (end - begin) + with.size(), later->now.end - (end - begin) + with.size());
    }
}

std::string SourceFile::text_as_read() const {
    std::string text;
    std::size_t at = 0;
    for (const Replaced& edit : _replaced) {
        text.append(_text, at, edit.now.begin - at);
        text += edit.before;
        at = edit.now.end;
    }
    text.append(_text, at, std::string::npos);
    return text;
}

bool SourceFile::changed() const {
    // Outside the spans the edits replaced, the text is as read.
    return std::any_of(_replaced.begin(), _replaced.end(),
                       [&](const Replaced& edit) { return slice(edit.now) != edit.before; });
}

}  // namespace quarl
