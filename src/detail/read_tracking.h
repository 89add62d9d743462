// Read flags of fields: the typed accessors and find mark each field they reach, so that an
// application can ask which parameters it never read (see quarl/usage.h).
#pragma once

namespace quarl_detail {

// While one lives, reads on this thread made to look at a document (its JSON form, its validation,
// a schema learnt from it) leave the fields' read flags, and the Root's missed paths, as they are.
class UntrackedReads {
public:
    UntrackedReads() : _outer(_untracked) { _untracked = true; }
    ~UntrackedReads() { _untracked = _outer; }
    UntrackedReads(const UntrackedReads&) = delete;
    UntrackedReads& operator=(const UntrackedReads&) = delete;
    // True while an UntrackedReads lives on this thread.
    static bool active() { return _untracked; }

private:
    static inline thread_local bool _untracked = false;
    bool _outer;
};

}  // namespace quarl_detail
