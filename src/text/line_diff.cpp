#include "line_diff.h"

#include <algorithm>

namespace quarl_detail {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t feed = text.find('\n', start);
        std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Edits made through the source view are few and local, so the common head and tail are taken off
// before the search.
std::vector<LineOp> line_edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const long n = static_cast<long>(a.size() - head - tail);
    const long m = static_cast<long>(b.size() - head - tail);
    auto A = [&](long i) { return a[head + static_cast<std::size_t>(i)]; };
    auto B = [&](long j) { return b[head + static_cast<std::size_t>(j)]; };
    // Each step's frontier is saved for the walk back (only its diagonals -d..d); past kMaxSteps the
    // middle is shown as removed and added whole, which keeps time and memory bounded.
    constexpr long kMaxSteps = 2048;
    const long offset = std::min(n + m, kMaxSteps) + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    long found_d = -1;
    for (long d = 0; d <= n + m && d < kMaxSteps; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        bool done = false;
        for (long k = -d; k <= d; k += 2) {
            long x;
            if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) {
                x = v[offset + k + 1];
            } else {
                x = v[offset + k - 1] + 1;
            }
            long y = x - k;
            while (x < n && y < m && A(x) == B(y)) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
        if (done) {
            found_d = d;
            break;
        }
    }
    std::vector<LineOp> middle;
    if (found_d < 0) {
        middle.assign(static_cast<std::size_t>(m), LineOp::add);
        middle.insert(middle.end(), static_cast<std::size_t>(n), LineOp::remove);
    } else {
        // Walk back from the end through the saved frontiers (trace[d] holds diagonal k at k + d).
        long x = n;
        long y = m;
        for (long d = found_d; d > 0; --d) {
            const std::vector<long>& prev = trace[static_cast<std::size_t>(d)];
            auto at = [&](long k) { return prev[static_cast<std::size_t>(k + d)]; };
            long k = x - y;
            long prev_k = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
            long prev_x = at(prev_k);
            long prev_y = prev_x - prev_k;
            while (x > prev_x && y > prev_y) {
                middle.push_back(LineOp::keep);
                --x;
                --y;
            }
            middle.push_back(x == prev_x ? LineOp::add : LineOp::remove);
            x = prev_x;
            y = prev_y;
        }
        while (x > 0 && y > 0) {
            middle.push_back(LineOp::keep);
            --x;
            --y;
        }
    }
    std::vector<LineOp> ops(head, LineOp::keep);
    ops.insert(ops.end(), middle.rbegin(), middle.rend());
    ops.insert(ops.end(), tail, LineOp::keep);
    return ops;
}

}  // namespace quarl_detail
