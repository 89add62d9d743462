/*
 * Compares two documents by their values, not their text, and prints one line for each difference,
 * or JSON. The plain command loads both sides, each with the joined lines common to both followed
 * by its own, and exits with 0 for no difference, 1 for some and 2 when a side cannot be loaded or
 * the output cannot be written. With --git it acts as a diff driver instead: it takes git's seven
 * arguments, falls back to a text diff when the values cannot be compared, and returns 0 whether
 * or not there are differences.
 */
#include <iostream>
#include <optional>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"
#include "quarl/compare.h"
#include "quarl/json.h"
#include "unified_diff.h"

namespace quarl_tool {

namespace {

// A value on one line: as read when that is plain, else as a JSON string (line feeds, control
// characters, outer blanks and the empty string are then visible).
std::string shown(const std::string& value) {
    // The empty test must stay first, because front() and back() are undefined on an empty string.
    // For example, a value of 8080 is shown bare, while one with a blank before it is shown in
    // quotes.
    bool plain = !value.empty() && value.find('\t') == std::string::npos && visible(value) == value &&
                 value.front() != ' ' && value.back() != ' ';
    return plain ? value : quarl::json_string(value);
}

// The kind decides which sides are read: Added uses only new_value, Removed only old_value and
// Changed both. They are dereferenced without a check, so a new kind must read only the sides that
// are set for it.
void print_difference(const quarl::Difference& difference) {
    switch (difference.kind) {
        case quarl::Difference::Kind::Added:
            std::cout << "+ " << difference.path << " = " << shown(difference.new_value->value) << "  ("
                      << difference.new_value->written_at.str() << ")\n";
            break;
        case quarl::Difference::Kind::Removed:
            std::cout << "- " << difference.path << " = " << shown(difference.old_value->value) << "  ("
                      << difference.old_value->written_at.str() << ")\n";
            break;
        case quarl::Difference::Kind::Changed:
            std::cout << "~ " << difference.path << " = " << shown(difference.old_value->value) << " -> "
                      << shown(difference.new_value->value) << "  (" << difference.old_value->written_at.str()
                      << " -> " << difference.new_value->written_at.str() << ")\n";
            break;
    }
}

// One side of the comparison, read and parsed; nothing when it failed (reported on standard error).
std::optional<quarl::LoadedDocument> load_side(const std::string& file, const std::string* read_as,
                                               const std::vector<std::string>& pre,
                                               const std::vector<std::string>& post) {
    // Declared outside the try because the parse below needs its text, and its diagnostics are
    // printed against it.
    Document document;
    try {
        document = read_document(file, pre, post);
    } catch (const CannotOpen& error) {
        std::cerr << "quarl: " << visible(error.what()) << '\n';
        return std::nullopt;
    }
    // The text still comes from `file`; `read_as` changes only the name it is parsed under.
    std::string name = read_as != nullptr ? *read_as : document.display_name;
    try {
        return quarl::LoadedDocument::from_content(file_path(name), std::move(document.main_text), pre, post);
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return std::nullopt;
    }
}

// `both` is a copy, so the common lines can be extended for one side without changing the other.
// They come first: --pre A with --old-pre B gives A, B for the old side and only A for the new
// one.
std::vector<std::string> joined(std::vector<std::string> both, const std::vector<std::string>& one_side) {
    both.insert(both.end(), one_side.begin(), one_side.end());
    return both;
}

// As git's external diff driver: git hands over PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX
// NEW-MODE. Both texts are read as PATH; a side that does not parse is shown as a text diff with a
// note, so that one broken file never stops "git diff" (which gives up on a driver that fails).
int run_git_driver(const std::vector<std::string>& words, const Arguments& args) {
    // The exact count makes the fixed indexes below valid: 0 is the path, 1 the old file and 4 the
    // new file. The hashes and modes are not used.
    if (words.size() != 7) {
        throw UsageError("diff --git: expected the 7 arguments git hands a diff driver, got " +
                         std::to_string(words.size()));
    }
    const std::string& path = words[0];
    std::optional<std::string> old_text = read_regular_file(words[1]);
    std::optional<std::string> new_text = read_regular_file(words[4]);
    auto load = [&](const std::string& text, const std::vector<std::string>& pre,
                    const std::vector<std::string>& post) -> std::optional<quarl::LoadedDocument> {
        try {
            return quarl::LoadedDocument::from_content(file_path(path), text, pre, post);
        } catch (const quarl::Error&) {
            // The error's text is dropped here; the note printed below says only which side
            // failed.
            return std::nullopt;
        }
    };
    std::optional<quarl::LoadedDocument> old_document, new_document;
    // Both sides are parsed even when the first fails, so that the note can tell one broken
    // version from two. If either text is missing, neither is parsed.
    if (old_text && new_text) {
        old_document = load(*old_text, joined(args.list("--pre"), args.list("--old-pre")),
                            joined(args.list("--post"), args.list("--old-post")));
        new_document = load(*new_text, joined(args.list("--pre"), args.list("--new-pre")),
                            joined(args.list("--post"), args.list("--new-post")));
    }
    std::cout << "quarl diff " << visible(path) << '\n';
    if (old_document && new_document) {
        for (const quarl::Difference& difference : quarl::compare(*old_document, *new_document)) {
            print_difference(difference);
        }
    } else {
        // The unreadable case is tested first: nothing was parsed then, so the later tests would
        // wrongly end at "neither version parses". After it, a document that is present means the
        // other one failed.
        const char* why = !old_text || !new_text ? "a version cannot be read"
                          : old_document           ? "the new version does not parse"
                          : new_document           ? "the old version does not parse"
                                                   : "neither version parses";
        // A version that could not be read counts as empty text, so the other one shows as wholly
        // added or removed.
        std::cout << "note: " << why << "; the text diff follows\n"
                  << quarl_detail::unified_diff(old_text.value_or(""), new_text.value_or(""), "a/" + path, "b/" + path);
    }
    // Output is buffered, so a failed write may show only at the flush; the stream is tested after
    // it.
    std::cout.flush();
    return std::cout ? 0 : 2;
}

}  // namespace

int run_diff(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--json", "--git"},
                                             {"--read-as"},
                                             {"--pre", "--post", "--old-pre", "--old-post", "--new-pre", "--new-post"}});
    // Decided before the count of arguments is checked, since the driver takes seven and the plain
    // command two.
    if (args.has("--git")) {
        return run_git_driver(args.positional, args);
    }
    if (args.positional.size() != 2) {
        // Reading positional[2] is valid here: the count is neither 2 nor less, so there are at
        // least three.
        throw UsageError(args.positional.size() < 2 ? "diff: needs OLD and NEW"
                                                    : "diff: unexpected argument '" + args.positional[2] + "'");
    }
    // Both sides from standard input would be one text compared with itself, which says nothing.
    if (args.positional[0] == "-" && args.positional[1] == "-") {
        throw UsageError("diff: standard input can be only one of OLD and NEW");
    }
    const std::string* read_as = args.value("--read-as");
    std::optional<quarl::LoadedDocument> old_document =
        load_side(args.positional[0], read_as, joined(args.list("--pre"), args.list("--old-pre")),
                  joined(args.list("--post"), args.list("--old-post")));
    std::optional<quarl::LoadedDocument> new_document =
        load_side(args.positional[1], read_as, joined(args.list("--pre"), args.list("--new-pre")),
                  joined(args.list("--post"), args.list("--new-post")));
    // Tested only after both sides were loaded, so one run reports the errors of both.
    if (!old_document || !new_document) {
        return 2;
    }
    std::vector<quarl::Difference> differences = quarl::compare(*old_document, *new_document);
    if (args.has("--json")) {
        std::cout << quarl::differences_json(differences);
    } else {
        for (const quarl::Difference& difference : differences) {
            print_difference(difference);
        }
    }
    std::cout.flush();
    // A failed write takes precedence over the result: 2 is returned even when differences were
    // found.
    if (!std::cout) {
        return 2;
    }
    return differences.empty() ? 0 : 1;
}

}  // namespace quarl_tool
