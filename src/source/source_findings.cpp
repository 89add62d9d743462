// The findings of a document: what a check of its main file reports, with the texts it holds.
#include "findings.h"
#include "source_state.h"

namespace quarl {

std::vector<Finding> SourceDocument::findings() const {
    const SourceFile& main = _state->files.front();
    return quarl_detail::findings_of(quarl_detail::parse_text_of_file_keeping_going(
        main._path, State::without_mark(main._text), _state->included_texts(), _state->limits));
}

}  // namespace quarl
