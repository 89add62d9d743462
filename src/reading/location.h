// Source positions of tokens and grammar symbols, used by the scanner, the parser and the driver.
// Lines and columns count from 1; a column counts bytes. The file name lives in the driver, not here.
#pragma once

#include <cstdint>

namespace quarl_detail {

struct position {
    int line = 1;
    int column = 1;
    // The same place in bytes from the start of the text parsed (texts are under 2 GiB), so that the
    // items of the text as written are cut where the parse met them.
    std::uint32_t offset = 0;
};

// The span of a token or grammar symbol: `begin` is its first byte, `end` just after its last.
struct location {
    position begin;
    position end;
};

}  // namespace quarl_detail
