// What the fuzz targets share: parsing arbitrary bytes without ever reaching outside an empty
// scratch directory through "!include".
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "quarl/node.h"
#include "quarl/parse.h"

namespace quarl_fuzz {

// Moves the process into a fresh empty directory, once, so that an include path without a slash
// can never name an existing file.
inline void enter_scratch_directory() {
    static const bool done = [] {
        auto dir = std::filesystem::temp_directory_path() / ("quarl-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        return true;
    }();
    (void)done;
}

// True when some "!include" of `text` could name a file outside the scratch directory.
inline bool may_include_outside(const std::string& text) {
    for (std::size_t at = text.find("!include"); at != std::string::npos; at = text.find("!include", at + 1)) {
        std::size_t end = text.find('\n', at);
        if (text.find('/', at) < end) {
            return true;
        }
    }
    return false;
}

// Runs `read`; an Error is an acceptable outcome for any input, anything else reaches the fuzzer.
template <class Read>
void ignore_errors(Read read) {
    try {
        read();
    } catch (const quarl::Error&) {
    }
}

// The parsed document, or null when the text is rejected (with an Error) or may reach outside.
inline std::unique_ptr<quarl::Node> parse_or_null(const std::string& text) {
    enter_scratch_directory();
    if (may_include_outside(text)) {
        return nullptr;
    }
    try {
        return quarl::parse_text(text, {}, {});
    } catch (const quarl::Error&) {
        return nullptr;
    }
}

}  // namespace quarl_fuzz
