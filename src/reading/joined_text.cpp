/*
 * Builds the text that a parse sees when extra lines stand before and after a main text, either as
 * one string or in pieces pulled from a stream. Both ways put a line feed after each pre line and
 * before each post line, so the pieces add up to the same bytes. The line of the first post line
 * is counted from the line feeds ahead of it.
 */
#include "joined_text.h"

#include <algorithm>
#include <limits>

#include "parse_driver.h"
#include "quarl/parse.h"

namespace quarl {

std::string join_lines(const std::vector<std::string>& pre, const std::string& main_text,
                       const std::vector<std::string>& post) {
    std::size_t size = main_text.size();
    for (const auto& line : pre) {
        size += line.size() + 1;
    }
    for (const auto& line : post) {
        size += line.size() + 1;
    }
    std::string joined;
    joined.reserve(size);
    for (const auto& line : pre) {
        joined += line;
        joined += '\n';
    }
    joined += main_text;
    for (const auto& line : post) {
        joined += '\n';
        joined += line;
    }
    return joined;
}

}  // namespace quarl

namespace quarl_detail {

int first_post_line(const std::vector<std::string>& pre, const std::string& main_text,
                    const std::vector<std::string>& post) {
    // Without post lines the result is a line that no field reaches. Otherwise, one pre line "p"
    // and the main text "a\nb" give 1 + 2 + 1 = 4.
    if (post.empty()) {
        return std::numeric_limits<int>::max();
    }
    // Each pre line ends with a line feed of its own, and may hold more; the post lines start on the
    // line after the main text's last.
    std::size_t lines = static_cast<std::size_t>(std::count(main_text.begin(), main_text.end(), '\n')) + 2;
    for (const std::string& line : pre) {
        lines += static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n')) + 1;
    }
    return static_cast<int>(std::min<std::size_t>(lines, std::numeric_limits<int>::max()));
}

JoinedFileSource::JoinedFileSource(const std::vector<std::string>& pre, std::istream& in,
                                   const std::vector<std::string>& post, ParseDriver& driver)
    : _before(quarl::join_lines(pre, {}, {})), _in(in), _after(quarl::join_lines({}, {}, post)), _driver(driver),
      _lines_before_post(static_cast<std::size_t>(std::count(_before.begin(), _before.end(), '\n')) + 2) {}

std::size_t JoinedFileSource::operator()(std::string& held, std::size_t max) {
    std::size_t given = take(_before, _before_taken, held, max);
    // Room is left only once the pre text is used up, which keeps the order.
    if (given < max && !_file_done) {
        std::size_t old_size = held.size();
        held.resize(old_size + (max - given));
        _in.read(&held[old_size], static_cast<std::streamsize>(max - given));
        std::size_t read = static_cast<std::size_t>(_in.gcount());
        held.resize(old_size + read);
        given += read;
        _lines_before_post += static_cast<std::size_t>(std::count(held.end() - static_cast<std::ptrdiff_t>(read), held.end(), '\n'));
        // A short read does not end the file; only a read of zero bytes does. The driver thus
        // learns the line once, before any post byte is handed out.
        _file_done = read == 0;
        if (_file_done && !_after.empty()) {
            _driver.set_first_post_line(
                static_cast<int>(std::min<std::size_t>(_lines_before_post, std::numeric_limits<int>::max())));
        }
    }
    // Runs in the same call that finds the file's end, so 0 is not returned while post text
    // remains.
    if (given < max && _file_done) {
        given += take(_after, _after_taken, held, max - given);
    }
    return given;
}

std::size_t JoinedFileSource::take(const std::string& text, std::size_t& taken, std::string& held, std::size_t max) {
    std::size_t count = std::min(max, text.size() - taken);
    held.append(text, taken, count);
    taken += count;
    return count;
}

}  // namespace quarl_detail
