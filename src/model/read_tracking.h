// Read flags of fields: the typed accessors and find mark each field they reach, so that an
// application can ask which parameters it never read (see quarl/usage.h).
#pragma once

#include <atomic>

namespace quarl_detail {

// While one lives, reads on this thread made to look at a document (its JSON form, its validation,
// a schema learnt from it) leave the fields' read flags, and the Root's missed paths, as they are.
class UntrackedReads {
public:
    UntrackedReads() : _outer(_untracked) {
        _untracked = true;
        _living.fetch_add(1, std::memory_order_relaxed);
    }
    ~UntrackedReads() {
        _untracked = _outer;
        _living.fetch_sub(1, std::memory_order_relaxed);
    }
    UntrackedReads(const UntrackedReads&) = delete;
    UntrackedReads& operator=(const UntrackedReads&) = delete;
    // True while an UntrackedReads lives on this thread. Every find asks, and in a shared object a
    // thread-local costs a call, so the count of those living on any thread is asked first: a thread
    // always sees its own count, and nearly every read runs while there are none.
    static bool active() { return _living.load(std::memory_order_relaxed) != 0 && _untracked; }

private:
    static inline std::atomic<int> _living{0};
    static inline thread_local bool _untracked = false;
    bool _outer;
};

}  // namespace quarl_detail
