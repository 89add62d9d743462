/*
 * Puts new texts into files through FileReplacement objects, in two passes: each text is staged
 * before the first commit, so a failure to stage leaves all targets untouched. The lock comes
 * before both, taken by write_file_atomically or by stage() itself when none is held. The path
 * checks settle which file is written and whether it may be, and the name helpers give stage() its
 * temporary names.
 */
#include "file_replacement.h"

#include <random>
#include <system_error>

#include "quarl/error.h"

namespace quarl_detail {

namespace fs = std::filesystem;

fs::path final_target(const fs::path& path) {
    std::error_code error;
    fs::file_status link = fs::symlink_status(path, error);
    if (error || !fs::is_symlink(link)) {
        return path;
    }
    // canonical() follows the whole chain of links; a dangling link must throw, as a commit onto
    // it would replace the link itself.
    fs::path target = fs::canonical(path, error);
    if (error) {
        throw quarl::Error("cannot write '" + path.u8string() + "': it is a link to a file that does not exist");
    }
    return target;
}

void require_regular_file(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    // A failed status lookup passes, so that a file yet to be made is not refused; lock() meets
    // any real trouble on opening.
    if (!error && !fs::is_regular_file(status)) {
        throw quarl::Error("cannot write '" + path.u8string() + "': it is not a regular file");
    }
}

void replace_all(std::vector<FileReplacement>& replacements, const std::vector<std::string_view>& texts) {
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        replacements[i].stage(texts[i]);
    }
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        try {
            replacements[i].commit();
        } catch (const quarl::Error& error) {
            if (replacements.size() == 1) {
                throw;
            }
            auto names = [&](std::size_t from, std::size_t to) {
                std::string out;
                for (std::size_t j = from; j < to; ++j) {
                    out += (j == from ? "'" : ", '") + replacements[j].path().u8string() + "'";
                }
                return out;
            };
            std::string message = error.what();
            // With files a, b and c and a failure at b (i = 1), the message adds "already
            // replaced: 'a'; left as they were: 'c'".
            message += i == 0 ? "; no file was changed" : "; already replaced: " + names(0, i);
            if (i + 1 < replacements.size()) {
                message += "; left as they were: " + names(i + 1, replacements.size());
            }
            throw quarl::Error(message);
        }
    }
}

void write_file_atomically(const fs::path& path, std::string_view text) {
    std::vector<FileReplacement> replacement;
    replacement.emplace_back(path);
    replacement.front().lock();
    replace_all(replacement, {text});
}

std::string random_suffix() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[generator() % (sizeof kLetters - 1)];
    }
    return suffix + ".tmp";
}

std::string temporary_name(std::string_view file_name, std::string_view suffix, std::size_t max_bytes) {
    // One byte is for the leading dot: a limit of 255 and a 13-byte suffix leave 241 for the file
    // name.
    const std::size_t room = max_bytes > suffix.size() + 1 ? max_bytes - suffix.size() - 1 : 0;
    std::size_t keep = std::min(file_name.size(), room);
    // A cut inside a UTF-8 sequence moves back to the byte that starts it.
    while (keep > 0 && keep < file_name.size() && (static_cast<unsigned char>(file_name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    std::string name = ".";
    name.append(file_name.substr(0, keep));
    name.append(suffix);
    return name;
}

}  // namespace quarl_detail
