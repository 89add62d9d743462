// Independent pieces of work spread over a few threads, the calling one included.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace quarl_tool {

// Calls `work(i)` for every i below `count`, on up to four threads (one when `alone`: standard input
// is read by the calling thread only); returns when every call has.
template <typename Work>
void run_in_parallel(std::size_t count, bool alone, Work work) {
    std::atomic<std::size_t> next{0};
    auto take = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    const std::size_t threads =
        alone ? 1 : std::min<std::size_t>({count, std::max(2u, std::thread::hardware_concurrency()), 4});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(take);
    }
    take();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace quarl_tool
