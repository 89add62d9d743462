// SharedFileName: one reference-counted file name for the nodes read from one file.
#include "quarl/node.h"

#include <atomic>
#include <utility>

namespace quarl_detail {

// The count starts at 1 for the handle that creates the block, and the release that takes off the
// last reference deletes it.
struct SharedFileName::Shared {
    std::atomic<std::size_t> references{1};
    std::filesystem::path path;
};

SharedFileName::SharedFileName(const std::filesystem::path& path)
    : _shared(path.empty() ? nullptr : new Shared{{1}, path}) {}

// Relaxed order is enough for the add: `other` already holds a reference, so the count cannot
// reach zero meanwhile.
SharedFileName::SharedFileName(const SharedFileName& other) noexcept : _shared(other._shared) {
    if (_shared != nullptr) {
        _shared->references.fetch_add(1, std::memory_order_relaxed);
    }
}

// The copy takes its reference before the old one is dropped at scope end, so self-assignment
// cannot free the block.
SharedFileName& SharedFileName::operator=(const SharedFileName& other) noexcept {
    SharedFileName copy(other);
    std::swap(_shared, copy._shared);
    return *this;
}

SharedFileName& SharedFileName::operator=(SharedFileName&& other) noexcept {
    std::swap(_shared, other._shared);
    return *this;
}

// A separate load and store, not one atomic step: the caller must ensure that no other thread
// changes the count meanwhile.
SharedFileName SharedFileName::_copy_unshared() const {
    SharedFileName copy;
    if (_shared != nullptr) {
        _shared->references.store(_shared->references.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        copy._shared = _shared;
    }
    return copy;
}

SharedFileName::~SharedFileName() {
    if (_shared != nullptr) {
        release(_shared, 1);
    }
}

void SharedFileName::release(Shared* shared, std::size_t count) noexcept {
    // fetch_sub returns the count before the subtraction: 3 references released with `count` 3
    // give 3, so the block goes.
    if (shared->references.fetch_sub(count, std::memory_order_acq_rel) == count) {
        delete shared;
    }
}

void SharedFileName::ReleaseBatch::take(SharedFileName& handle) noexcept {
    if (handle._shared == nullptr) {
        return;
    }
    // Handles of one block in a row cost a single subtraction; another block first flushes the
    // batch.
    if (handle._shared != _shared) {
        give_back();
        _shared = handle._shared;
    }
    ++_count;
    // The reference now belongs to the batch, so the handle's destructor must not release it
    // again.
    handle._shared = nullptr;
}

void SharedFileName::ReleaseBatch::give_back() noexcept {
    if (_shared != nullptr) {
        release(_shared, _count);
        _shared = nullptr;
        _count = 0;
    }
}

const std::filesystem::path& SharedFileName::path() const {
    static const std::filesystem::path empty;
    return _shared ? _shared->path : empty;
}

}  // namespace quarl_detail
