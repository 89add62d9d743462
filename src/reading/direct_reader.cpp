// A direct reader for the documents most files are: sections, fields with numbers, words, ${...}
// expressions, triple-quoted text or quoted arrays, include lines, comments and blank lines, without
// a single diagnostic. It follows the scanner's rules byte for byte and builds the tree through the same
// driver operations as the grammar's reductions, in the same order, so the tree, its positions and
// its duplicate-field reports are the ones the scanner and parser would make. It gives up at the
// first byte the scanner would report or the parser would reject; the driver then parses the whole
// text again the long way, so that every message stays exact.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "byte_scan.h"
#include "lexical_rules.h"
#include "parse_driver.h"

namespace quarl_detail {

namespace {

// The blanks that may stand between the elements of an array row.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Every item starts at least this many bytes before the end of the text held, unless the whole text
// is held: the reader looks at most a few bytes past the end of an item to decide where it ends.
constexpr std::ptrdiff_t kLookahead = 16;

class SimpleReader {
public:
    // Reads the whole of `text`.
    SimpleReader(ParseDriver& driver, std::string_view text)
        : _driver(driver), _p(text.data()), _end(text.data() + text.size()), _line_start(_p), _safe_end(_end),
          _text_start(_p) {}

    // Reads the text that `source` hands out, holding only the part from the current line on.
    SimpleReader(ParseDriver& driver, const TextSource& source, std::size_t piece_size)
        : _driver(driver), _source(&source), _piece_size(piece_size), _at_end(false) {
        _p = _end = _line_start = _safe_end = _text_start = _held.data();
        take_more();
    }

    // The items of the whole text, or false where the long way must take over. An item that does not
    // fit in the text held is read again once more text has come.
    bool read() {
        _open.push_back({});
        while (true) {
            skip(true);
            if (_p >= _safe_end && !_at_end) {
                take_more();
                continue;
            }
            if (_p == _end) {
                break;
            }
            const char* item = _p;
            const char* item_line_start = _line_start;
            int item_line = _line;
            if (!read_item()) {
                if (_at_end) {
                    return false;
                }
                _p = item;
                _line_start = item_line_start;
                _line = item_line;
                take_more();
            }
        }
        if (_open.size() != 1) {
            return false;
        }
        _driver.set_root(take_items(0));
        return true;
    }

private:
    // One item at _p: false where the long way must take over, or where the text held ends inside it.
    bool read_item() {
        char c = *_p;
        if (c == '\n') {
            return newline_or_blank();
        }
        if (c == '#') {
            const char* start = _p;
            location loc = here();
            const char* stop = static_cast<const char*>(std::memchr(_p, '\n', static_cast<std::size_t>(_end - _p)));
            if (stop == nullptr && !_at_end) {
                return false;
            }
            _p = stop != nullptr ? stop : _end;
            loc.end = here().begin;
            add(SyntaxEvent::Kind::comment, loc, [&] { return _driver.build_comment(std::string(start, _p), loc); });
            return true;
        }
        if (c == '[') {
            return section_bracket();
        }
        if (c == '!' && starts_include_keyword()) {
            return include_line();
        }
        if (has_class(c, kNameChar) && c != '!') {
            return field();
        }
        return false;
    }

    // "!include" as the scanner takes it: a keyword unless a name character follows (then the longer
    // match is a name, which the long way reads).
    bool starts_include_keyword() const {
        static constexpr std::size_t kLength = sizeof "!include" - 1;
        return static_cast<std::size_t>(_end - _p) > kLength && std::memcmp(_p, "!include", kLength) == 0 &&
               !has_class(_p[kLength], kNameChar);
    }

    // "!include path": the path runs to a line ending or '#', its trailing blanks dropped; the item's
    // location ends where the path's match does. A missing path is an error: the long way reports it.
    bool include_line() {
        location loc = here();
        _p += sizeof "!include" - 1;
        while (_p < _end && (*_p == ' ' || *_p == '\t')) {
            ++_p;
        }
        if (_p == _end || *_p == '\n' || *_p == '\r' || *_p == '#') {
            return false;
        }
        const char* path = _p;
        while (_p < _end && *_p != '\n' && *_p != '\r' && *_p != '#') {
            ++_p;
        }
        if (_p == _end && !_at_end) {
            return false;
        }
        loc.end = here().begin;
        const char* path_end = _p;
        while (path_end[-1] == ' ' || path_end[-1] == '\t') {
            --path_end;
        }
        add(SyntaxEvent::Kind::include, loc, [&] { return _driver.build_include(std::string(path, path_end), loc); });
        return true;
    }

    // Drops the text before the current line, appends the next piece of the source (at least as much
    // as is held, so that an item longer than a piece is read again only a few times) and finds where
    // the items that fit in the text held end.
    void take_more() {
        std::size_t line_offset = static_cast<std::size_t>(_p - _line_start);
        _dropped += static_cast<std::size_t>(_line_start - _held.data());
        _held.erase(0, static_cast<std::size_t>(_line_start - _held.data()));
        if ((*_source)(_held, std::max(_piece_size, _held.size())) == 0) {
            _at_end = true;
        }
        _line_start = _text_start = _held.data();
        _p = _line_start + line_offset;
        _end = _held.data() + _held.size();
        _safe_end = _at_end ? _end : safe_end();
    }

    // Just after the last line feed that has kLookahead bytes after it, or the start of the text held.
    // An item that starts before it has its line feed in the text held, and the bytes past its end.
    const char* safe_end() const {
        if (_end - _held.data() <= kLookahead) {
            return _held.data();
        }
        const char* p = _end - kLookahead;
        while (p > _held.data()) {
            if (*--p == '\n') {
                return p + 1;
            }
        }
        return _held.data();
    }

    // True when the text held ends too close after an item that ends at _p to be sure where it ends.
    bool too_near_the_end() const { return !_at_end && _end - _p < kLookahead; }

    // A section whose "[]" has not come yet; its items are those of _items from `first` on.
    struct OpenSection {
        std::string path;
        location loc;
        std::size_t first = 0;
    };

    location here() const {
        position at{_line, static_cast<int>(_p - _line_start) + 1,
                    static_cast<std::uint32_t>(_dropped + static_cast<std::size_t>(_p - _text_start))};
        return {at, at};
    }

    // Adds the node `build` makes for an item at `loc`, or only its record when the driver reads for
    // the items alone.
    template <class Build>
    void add(SyntaxEvent::Kind kind, const location& loc, Build build) {
        if (_driver.build() == ParseDriver::Build::tree) {
            _items.push_back(build());
        } else {
            _driver.note_unbuilt(kind, loc);
        }
    }

    // The items from `first` on, in a list of their own and exactly their size; _items keeps the rest.
    NodeList take_items(std::size_t first) {
        NodeList items;
        items.reserve(_items.size() - first);
        for (std::size_t i = first; i < _items.size(); ++i) {
            items.push_back(std::move(_items[i]));
        }
        _items.resize(first);
        return items;
    }

    // Moves past blanks and tabs, and carriage returns too when `with_return`.
    void skip(bool with_return) {
        _p = skip_blanks(_p, _end, with_return);
    }

    // Moves over [_p, to), counting the line feeds in it.
    void advance_to(const char* to) {
        for (const char* nl; (nl = static_cast<const char*>(std::memchr(_p, '\n', static_cast<std::size_t>(to - _p))));) {
            ++_line;
            _p = nl + 1;
            _line_start = _p;
        }
        _p = to;
    }

    // A line feed, or a line feed with one or more empty lines after it: one blank-line item. Ends
    // past the blanks that start the next line, which belong to no item.
    bool newline_or_blank() {
        const char* last = nullptr;
        const char* q = _p + 1;
        while (true) {
            q = skip_blanks(q, _end, false);
            if (q < _end && *q == '\n') {
                last = ++q;
            } else {
                break;
            }
        }
        if (q == _end && !_at_end) {
            return false;
        }
        if (last == nullptr) {
            ++_line;
            _line_start = _p + 1;
        } else {
            advance_to(last);
            if (_driver.build() == ParseDriver::Build::tree) {
                _items.push_back(std::make_unique<quarl::Blank>());
            }
        }
        _p = q;
        return true;
    }

    // "[]" closes the innermost section; "[path]" opens one.
    bool section_bracket() {
        location loc = here();
        if (_p + 1 < _end && _p[1] == ']') {
            _p += 2;
            if (_open.size() == 1) {
                return false;
            }
            _driver.note_item(SyntaxEvent::Kind::section_end, loc.begin, here().begin);
            OpenSection done = std::move(_open.back());
            _open.pop_back();
            if (_driver.build() == ParseDriver::Build::tree) {
                _items.push_back(_driver.build_section(done.path, take_items(done.first), done.loc));
            }
            return true;
        }
        ++_p;
        skip(false);
        const char* start = _p;
        const char* p = _p;
        const char* end = _end;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '[' && *p != ']') {
            ++p;
        }
        _p = p;
        if (_p == start) {
            return false;
        }
        std::string path(start, _p);
        skip(false);
        if (_p == _end || *_p != ']') {
            return false;
        }
        ++_p;
        _driver.note_item(SyntaxEvent::Kind::section_header, loc.begin, here().begin);
        _open.push_back({std::move(path), loc, _items.size()});
        return true;
    }

    bool field() {
        location loc = here();
        const char* start = _p;
        _p = skip_name(_p, _end);
        std::string name(start, _p);
        skip(true);
        bool is_override = false;
        if (_p < _end && *_p == '=') {
            ++_p;
        } else if (_end - _p >= 2 && _p[0] == ':' && _p[1] == '=') {
            _p += 2;
            is_override = true;
        } else if (_end - _p >= 10 && std::memcmp(_p, ":override=", 10) == 0) {
            _p += 10;
            is_override = true;
        } else {
            return false;
        }
        skip(true);
        position value_at = here().begin;
        std::string value;
        bool verbatim = false;
        char quote = '\'';
        if (_p == _end) {
            return false;
        }
        char c = *_p;
        if ((c == '\'' || c == '"') && _end - _p >= 3 && _p[1] == c && _p[2] == c) {
            if (!verbatim_text(c, value)) {
                return false;
            }
            verbatim = true;
            quote = c;
        } else if (c == '\'' || c == '"') {
            if (!quoted_array(c, value)) {
                return false;
            }
        } else if (!scalar(value)) {
            return false;
        }
        if (too_near_the_end()) {
            return false;
        }
        loc.end = here().begin;
        add(SyntaxEvent::Kind::field, loc, [&] {
            return _driver.build_field(std::move(name), is_override, std::move(value), loc, value_at,
                                       ValueQuoting{verbatim, quote});
        });
        return true;
    }

    // A number, or an unquoted string that runs up to its terminator, ${...} expressions included.
    bool scalar(std::string& value) {
        const char* start = _p;
        _p = skip_to_stop(_p, _end, kValueStops, kValueStop);
        if (_p > start && is_number_text(start, _p)) {
            value.assign(start, _p);
            return true;
        }
        while (_end - _p >= 2 && _p[0] == '$' && _p[1] == '{') {
            if (!brace_expression()) {
                return false;
            }
            _p = skip_to_stop(_p, _end, kValueStops, kValueStop);
        }
        if (_p == start) {
            return false;
        }
        value.assign(start, _p);
        return true;
    }

    // Just after the "${...}" that starts at `p`, nested ones included; null when the text ends inside it.
    const char* brace_end(const char* p) const {
        int depth = 0;
        while (p < _end) {
            if (p[0] == '$' && p + 1 < _end && p[1] == '{') {
                ++depth;
                p += 2;
            } else if (*p == '}') {
                ++p;
                if (--depth == 0) {
                    return p;
                }
            } else {
                // "$" and the byte after it go together, so "$}" closes nothing.
                p += *p == '$' && p + 1 < _end ? 2 : 1;
            }
        }
        return nullptr;
    }

    // Moves past the "${...}" at _p; false when the text ends inside it.
    bool brace_expression() {
        const char* end = brace_end(_p);
        if (end == nullptr) {
            return false;
        }
        advance_to(end);
        return true;
    }

    bool verbatim_text(char quote, std::string& value) {
        const char delimiter[3] = {quote, quote, quote};
        const char* start = _p + 3;
        for (const char* q = start; q + 3 <= _end; ++q) {
            q = static_cast<const char*>(std::memchr(q, quote, static_cast<std::size_t>(_end - q)));
            if (q == nullptr || _end - q < 3) {
                return false;
            }
            if (std::memcmp(q, delimiter, 3) == 0) {
                value.assign(start, q);
                advance_to(q + 3);
                return true;
            }
        }
        return false;
    }

    // A quoted array. Its value text keeps each row as written from its first element to its last and
    // writes the rows apart with "; ", as the grammar's array rules do. The bytes between two stops
    // (line feeds, quotes, ';' and the bytes an element cannot hold) are elements and the blanks
    // between them, so they are passed over in one tight loop. The rows are collected first, so that
    // the value is written once into a string of its exact size.
    bool quoted_array(char quote, std::string& value) {
        const char other = quote == '\'' ? '"' : '\'';
        const char* p = _p + 1;
        _rows.clear();
        const char* row_begin = nullptr;  // the current row's first element, null before it
        const char* row_end = nullptr;    // just after the current row's last element
        bool after_semicolon = false;
        const char* line_start = _line_start;
        int line = _line;
        while (true) {
            const char* run = p;
            p = skip_to_stop(p, _end, kArrayStops, kArrayStop);
            if (p > run) {
                const char* first = run;
                while (first < p && is_blank(*first)) {
                    ++first;
                }
                if (first < p) {
                    const char* last = p;
                    while (is_blank(last[-1])) {
                        --last;
                    }
                    if (row_begin == nullptr) {
                        row_begin = first;
                    }
                    row_end = last;
                }
            }
            if (p == _end) {
                return false;
            }
            char c = *p;
            if (c == '\n') {
                ++line;
                line_start = ++p;
                continue;
            }
            if (c == quote || c == ';') {
                if (row_begin == nullptr) {
                    // A ';' with no element before it, or right before the closing quote.
                    if (c == ';' || after_semicolon) {
                        return false;
                    }
                } else {
                    _rows.emplace_back(row_begin, row_end);
                    row_begin = nullptr;
                }
                ++p;
                if (c == quote) {
                    break;
                }
                after_semicolon = true;
                continue;
            }
            if (c == other || c == '#' || c == '\\' || !(p + 1 < _end && p[1] == '{')) {
                return false;
            }
            // A ${...} element, nested ones included.
            if (row_begin == nullptr) {
                row_begin = p;
            }
            const char* end = brace_end(p);
            if (end == nullptr) {
                return false;
            }
            for (; p < end; ++p) {
                if (*p == '\n') {
                    ++line;
                    line_start = p + 1;
                }
            }
            row_end = p;
        }
        std::size_t size = 2;
        for (const auto& [begin, end] : _rows) {
            size += static_cast<std::size_t>(end - begin) + 2;
        }
        value.clear();
        value.reserve(size);
        value += '\'';
        for (const auto& [begin, end] : _rows) {
            if (value.size() > 1) {
                value += "; ";
            }
            value.append(begin, end);
        }
        value += '\'';
        _p = p;
        _line = line;
        _line_start = line_start;
        return true;
    }

    ParseDriver& _driver;
    // The text held: the caller's whole text, or for a source the part from the current line on.
    const TextSource* _source = nullptr;
    std::size_t _piece_size = 0;
    bool _at_end = true;  // no more text to come
    std::string _held;
    const char* _p;
    const char* _end;
    const char* _line_start;
    const char* _safe_end;  // items start before it
    // Where the text held starts, and how many bytes of the text were dropped before it.
    const char* _text_start;
    std::size_t _dropped = 0;
    int _line = 1;
    std::vector<OpenSection> _open;
    // The items of every open section, innermost last: one list for all, so that each section's
    // children are moved once into a list of exactly their size.
    NodeList _items;
    // The rows of the quoted array being read, as spans of the text.
    std::vector<std::pair<const char*, const char*>> _rows;
};

}  // namespace

bool read_simple_document(ParseDriver& driver) {
    return SimpleReader(driver, driver.input()).read();
}

bool read_simple_document(ParseDriver& driver, const TextSource& source, std::size_t piece_size) {
    return SimpleReader(driver, source, piece_size).read();
}

}  // namespace quarl_detail
