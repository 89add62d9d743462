#include "schema_patterns.h"

#include <algorithm>

#ifdef QUARL_WITH_RE2
#include <re2/re2.h>
#endif

namespace quarl_detail {

namespace {

// Bounds on a pattern's text, on how deeply its groups nest and on its repetition counts: longer or
// deeper ones are no pattern a schema needs, and only cost memory and time at load. The engine's own
// bound on counts is the same; past it, a count it cannot read would be taken as literal text.
[[maybe_unused]] constexpr std::size_t kLongestPattern = 10000;  // without RE2 no pattern is read
constexpr int kDeepestGroups = 100;
constexpr unsigned long kMostRepetitions = 1000;

// The largest count of the quantifier ("{n}", "{n,}" or "{n,m}") whose "{" is at `pattern[at - 1]`,
// or 0 when no quantifier starts there.
unsigned long largest_count(const std::string& pattern, std::size_t at) {
    unsigned long largest = 0;
    unsigned long count = 0;
    bool digits = false;
    for (std::size_t i = at; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c >= '0' && c <= '9') {
            count = std::min(count * 10 + static_cast<unsigned long>(c - '0'), kMostRepetitions + 1);
            digits = true;
        } else if (c == ',' && digits && largest == 0) {
            largest = count;
            count = 0;
        } else if (c == '}' && digits) {
            return std::max(largest, count);
        } else {
            return 0;
        }
    }
    return 0;
}

// Groups nested too deep or a repetition count out of range, or "" for neither. Escaped characters
// and bracketed classes hold neither.
[[maybe_unused]] std::string structure_problem(const std::string& pattern) {
    int depth = 0;
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (in_class) {
            in_class = c != ']';
        } else if (c == '[') {
            in_class = true;
            // A "]" first in a class (after an optional "^") is a literal, not its end.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
                ++i;
            }
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') {
                ++i;
            }
        } else if (c == '(' && ++depth > kDeepestGroups) {
            return "nests groups more than " + std::to_string(kDeepestGroups) + " deep";
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == '{' && largest_count(pattern, i + 1) > kMostRepetitions) {
            return "repeats more than " + std::to_string(kMostRepetitions) + " times";
        }
    }
    return {};
}

#ifdef QUARL_WITH_RE2

RE2::Options engine_options() {
    RE2::Options options;
    options.set_log_errors(false);
    return options;
}

#endif

}  // namespace

#ifdef QUARL_WITH_RE2

struct CompiledPatterns::Engine {
    explicit Engine(const std::string& pattern) : regex(pattern, engine_options()) {}
    RE2 regex;
};

bool CompiledPatterns::found(const std::string& pattern, std::string_view text) const {
    auto it = _compiled.find(pattern);
    return it != _compiled.end() && RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), it->second->regex);
}

#else

// Without an engine no pattern is compiled: every one is refused at load.
struct CompiledPatterns::Engine {
    explicit Engine(const std::string&) {}
};

bool CompiledPatterns::found(const std::string&, std::string_view) const { return false; }

#endif

std::string pattern_problem(const std::string& pattern) {
#ifndef QUARL_WITH_RE2
    (void)pattern;
    return "cannot be used: this build of quarl has no pattern engine (it was built without RE2)";
#else
    if (pattern.size() > kLongestPattern) {
        return "is " + std::to_string(pattern.size()) + " bytes long (at most " + std::to_string(kLongestPattern) + ")";
    }
    std::string problem = structure_problem(pattern);
    if (!problem.empty()) {
        return problem;
    }
    const RE2 regex(pattern, engine_options());
    if (!regex.ok()) {
        return "cannot be used: " + regex.error() + " (patterns have no backreferences or lookaround)";
    }
    return {};
#endif
}

CompiledPatterns::CompiledPatterns() = default;
CompiledPatterns::~CompiledPatterns() = default;

void CompiledPatterns::add(const std::string& pattern) {
    if (_compiled.find(pattern) == _compiled.end()) {
        _compiled.emplace(pattern, std::make_unique<Engine>(pattern));
    }
}

}  // namespace quarl_detail
