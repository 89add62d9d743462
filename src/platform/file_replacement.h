// Replacing files' content as an editor does: a reader sees either the old or the new text, never a
// part, and the file stays the file it was.
//
// Every writer of the library and the tool goes through here. A replacement writes through links to
// the file they name, keeps owner, group and mode where the process may set them, refuses anything
// that is not a regular file, and holds the writers' lock of the file (an advisory lock that every
// quarl writer takes) from reading the current text until the new one is in place, so that writers
// of one file take turns and each sees what the one before it wrote. The operating system's side sits
// in one file per platform (file_replacement_posix.cpp); the rest is common.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarl_detail {

class FileReplacement {
public:
    // The replacement of the file `path` names (links followed to the file they end at; a path where
    // nothing is yet names a new file). Throws quarl::Error for a link that leads nowhere.
    explicit FileReplacement(const std::filesystem::path& path);
    FileReplacement(FileReplacement&&) noexcept;
    FileReplacement& operator=(FileReplacement&&) noexcept;
    ~FileReplacement();

    // The path as given, and the file that is written.
    const std::filesystem::path& path() const { return _path; }
    const std::filesystem::path& target() const { return _target; }

    // Takes the writers' lock of the file and reads its text as it is now. Throws quarl::Error for
    // what is not a regular file and when it cannot be read.
    void lock();
    // Whether the file existed when it was locked, and its text then (empty for a new file).
    bool existed() const;
    const std::string& current_text() const;

    // Writes `text` to a temporary file beside the target, with the target's owner, group and mode,
    // flushed to disk. Throws quarl::Error naming the file; nothing is left behind then.
    void stage(std::string_view text);
    // Puts the staged text in place of the target. Throws quarl::Error; the target is then as it was.
    void commit();

    // The operating system's state of one replacement (defined by the platform).
    struct Native;

private:
    std::filesystem::path _path;
    std::filesystem::path _target;
    std::unique_ptr<Native> _native;
};

// Stages every replacement, then commits them in turn: no file is replaced before every new text is
// on disk. When a commit fails, the Error says which files were already replaced and which were left
// as they were.
void replace_all(std::vector<FileReplacement>& replacements, const std::vector<std::string_view>& texts);

// Replaces the file `path` names with `text` (locking, staging and committing it). Throws quarl::Error
// naming the file when any step fails; the file is then left as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view text);

// Throws quarl::Error when something that is not a regular file (a directory, a FIFO, a device) is at
// `path`, before anything opens it: an in-place writer refuses those rather than read them.
void require_regular_file(const std::filesystem::path& path);

// The file at the end of the links from `path`; `path` itself when it is no link (or nothing is
// there yet). Throws quarl::Error for a link that leads nowhere.
std::filesystem::path final_target(const std::filesystem::path& path);

// A random ending for the name of a temporary file: a dot, eight letters or digits, ".tmp".
std::string random_suffix();

// The name of a temporary file beside a file named `file_name`: hidden, recognisably the file's,
// ending in `suffix`, and no longer than `max_bytes` (the file name is cut at a character boundary).
std::string temporary_name(std::string_view file_name, std::string_view suffix, std::size_t max_bytes);

}  // namespace quarl_detail
