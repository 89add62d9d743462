// The text a parse reads when pre and post lines are joined around a file's or a caller's text: a
// file's joined text handed out in pieces, and the line on which the post lines start.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace quarl_detail {

class ParseDriver;

// The line of the joined text (join_lines) on which the first of `post` stands, after `pre` and
// `main_text`; past every line when there is no post line. Fields from there on are marked as
// created, as ":=" fields are, when they replace nothing.
int first_post_line(const std::vector<std::string>& pre, const std::string& main_text,
                    const std::vector<std::string>& post);

// The text of `pre`, the file `in` and `post` joined as quarl::join_lines joins them, handed out in
// pieces (a TextSource).
class JoinedFileSource {
public:
    // Once the file's text is all handed out, `driver` learns the line the post lines start on.
    JoinedFileSource(const std::vector<std::string>& pre, std::istream& in, const std::vector<std::string>& post,
                     ParseDriver& driver);

    // Appends up to `max` further bytes to `held` and returns how many; 0 at the end of the text.
    std::size_t operator()(std::string& held, std::size_t max);

private:
    // Appends up to `max` bytes of `text` from `taken` on.
    static std::size_t take(const std::string& text, std::size_t& taken, std::string& held, std::size_t max);

    std::string _before;
    std::size_t _before_taken = 0;
    std::istream& _in;
    bool _file_done = false;
    std::string _after;
    std::size_t _after_taken = 0;
    ParseDriver& _driver;
    std::size_t _lines_before_post;
};

}  // namespace quarl_detail
