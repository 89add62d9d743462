/*
 * Runs one in-place edit from start to report: opens the file, lets the caller's function change
 * the document in memory, then writes it or shows the diff. Everything that can throw quarl::Error
 * comes before the first output, so standard output stays empty when an edit or the writing fails.
 */
#include "edit_command.h"

#include <iostream>

#include "diagnostics.h"
#include "document.h"
#include "file_replacement.h"
#include "quarl/json.h"
#include "value_word.h"

namespace quarl_tool {

std::string edit_value_text(const std::string& word, const Arguments& args) {
    return args.has("--raw") ? word : value_text_of_word(word);
}

int run_edit(const std::string& file, const Arguments& args,
             const std::function<void(quarl::SourceDocument&, std::vector<EditMade>&)>& edit) {
    // Thrown outside the try block, so it reaches the caller instead of becoming status 1.
    if (file == "-") {
        throw UsageError("an edit changes a file in place; standard input cannot be edited");
    }
    try {
        quarl_detail::require_regular_file(file_path(file));
        quarl::SourceDocument document = quarl::SourceDocument::open(file_path(file));
        std::vector<EditMade> made;
        edit(document, made);
        const bool write = !args.has("--diff");
        // Files and diff are collected while the edits are still pending, and the report below
        // uses these copies after write().
        std::vector<std::filesystem::path> changed = document.changed_files();
        std::string diff = document.diff();
        if (write) {
            document.write();
        }
        if (args.has("--json")) {
            // "written" is false with --diff, and also when the edits left every file as it was.
            std::cout << "{\"written\": " << (write && !changed.empty() ? "true" : "false") << ", \"files\": [";
            for (std::size_t i = 0; i < changed.size(); ++i) {
                std::cout << (i ? ", " : "") << quarl::json_string(changed[i].generic_u8string());
            }
            std::cout << "], \"edits\": [";
            for (std::size_t i = 0; i < made.size(); ++i) {
                // The op goes out without escaping, so it must stay a plain word such as "set".
                std::cout << (i ? ", " : "") << "{\"op\": \"" << made[i].op
                          << "\", \"path\": " << quarl::json_string(made[i].path);
                // An empty value leaves the key out, as for a removal; a rename reports its value
                // as "new_name".
                if (!made[i].value.empty()) {
                    std::cout << ", \"" << (made[i].op == "rename" ? "new_name" : "value")
                              << "\": " << quarl::json_string(made[i].value);
                }
                std::cout << '}';
            }
            std::cout << ']';
            if (!write) {
                std::cout << ", \"diff\": " << quarl::json_string(diff);
            }
            std::cout << "}\n";
        } else if (!write) {
            std::cout << diff;
        }
        std::cout.flush();
        // The flush brings out a late output error, such as a full disk. Status 1 here does not
        // undo files already written.
        return std::cout ? 0 : 1;
    } catch (const quarl::Error& error) {
        for (const quarl::ErrorMessage& message : error.messages()) {
            std::cerr << display_form(message) << '\n';
        }
        return 1;
    }
}

}  // namespace quarl_tool
