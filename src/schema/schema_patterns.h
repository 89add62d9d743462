// The patterns of schemas ("pattern", the names of "patternProperties"): checked when a schema is
// loaded and matched by RE2, whose time is linear in the length of the text, so no pattern can make
// validation hang or overflow the stack. RE2 reads patterns and texts as UTF-8 and has no
// backreferences or lookaround; a pattern that needs them is refused at load.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarl_detail {

// Why `pattern` cannot be used, or "" when it can: longer or nested deeper than a schema's pattern
// may be, not read by the engine (backreferences, lookaround, a repetition count out of range, bad
// syntax), or no pattern engine in this build.
std::string pattern_problem(const std::string& pattern);

// The compiled patterns of one schema.
class CompiledPatterns {
public:
    CompiledPatterns();
    ~CompiledPatterns();
    CompiledPatterns(const CompiledPatterns&) = delete;
    CompiledPatterns& operator=(const CompiledPatterns&) = delete;

    // Compiles `pattern`, which pattern_problem has accepted, once.
    void add(const std::string& pattern);
    // True when `pattern` (added before) matches somewhere in `text`.
    bool found(const std::string& pattern, std::string_view text) const;

private:
    struct Engine;
    std::unordered_map<std::string, std::unique_ptr<Engine>> _compiled;
};

}  // namespace quarl_detail
