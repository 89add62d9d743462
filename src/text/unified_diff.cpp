#include "unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarl_detail {

namespace {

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

enum class Op { keep, remove, add };

// The shortest edit script between a and b (Myers' algorithm), as one operation per line. Edits made
// through the source view are few and local, so the common head and tail are taken off first.
std::vector<Op> edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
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
    std::vector<Op> middle;
    if (found_d < 0) {
        middle.assign(static_cast<std::size_t>(m), Op::add);
        middle.insert(middle.end(), static_cast<std::size_t>(n), Op::remove);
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
                middle.push_back(Op::keep);
                --x;
                --y;
            }
            middle.push_back(x == prev_x ? Op::add : Op::remove);
            x = prev_x;
            y = prev_y;
        }
        while (x > 0 && y > 0) {
            middle.push_back(Op::keep);
            --x;
            --y;
        }
    }
    std::vector<Op> ops(head, Op::keep);
    ops.insert(ops.end(), middle.rbegin(), middle.rend());
    ops.insert(ops.end(), tail, Op::keep);
    return ops;
}

void append_line(std::string& out, char mark, std::string_view line) {
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') {
        out += "\n\\ No newline at end of file\n";
    }
}

std::string range(std::size_t start, std::size_t count) {
    // A hunk that adds to an empty range names the line before it.
    std::size_t first = count == 0 ? start : start + 1;
    return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, const std::string& label_before,
                         const std::string& label_after, int context) {
    if (before == after) {
        return {};
    }
    std::vector<std::string_view> a = split_lines(before);
    std::vector<std::string_view> b = split_lines(after);
    std::vector<Op> ops = edit_script(a, b);
    std::string out = "--- " + label_before + "\n+++ " + label_after + "\n";
    const std::size_t reach = static_cast<std::size_t>(std::max(context, 0));
    std::size_t i = 0;
    while (i < ops.size()) {
        if (ops[i] == Op::keep) {
            ++i;
            continue;
        }
        // A hunk: from `reach` kept lines before this change to `reach` after the last change that is
        // no more than 2 * reach kept lines from the one before it.
        std::size_t start = i >= reach ? i - reach : 0;
        std::size_t end = i;
        std::size_t kept_run = 0;
        for (std::size_t j = i; j < ops.size(); ++j) {
            if (ops[j] == Op::keep) {
                if (++kept_run > 2 * reach) {
                    break;
                }
            } else {
                kept_run = 0;
                end = j + 1;
            }
        }
        end = std::min(ops.size(), end + reach);
        std::size_t a_line = 0;
        std::size_t b_line = 0;
        for (std::size_t j = 0; j < start; ++j) {
            a_line += ops[j] != Op::add;
            b_line += ops[j] != Op::remove;
        }
        std::size_t a_count = 0;
        std::size_t b_count = 0;
        for (std::size_t j = start; j < end; ++j) {
            a_count += ops[j] != Op::add;
            b_count += ops[j] != Op::remove;
        }
        out += "@@ -" + range(a_line, a_count) + " +" + range(b_line, b_count) + " @@\n";
        std::size_t ai = a_line;
        std::size_t bi = b_line;
        for (std::size_t j = start; j < end; ++j) {
            switch (ops[j]) {
                case Op::keep: append_line(out, ' ', a[ai++]); ++bi; break;
                case Op::remove: append_line(out, '-', a[ai++]); break;
                case Op::add: append_line(out, '+', b[bi++]); break;
            }
        }
        i = end;
    }
    return out;
}

}  // namespace quarl_detail
