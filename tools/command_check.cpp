#include <iostream>
#include <unistd.h>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "quarl/check.h"

namespace quarl_tool {

namespace {

// The findings as diagnostics to print: warnings and notes say so before their message. As a parse
// does, lists the first quarl::kMaxDiagnostics and then only how many more there were (a parse's own
// list, already cut to that length and a line saying so, is printed as it is).
std::vector<quarl::ErrorMessage> as_diagnostics(const std::vector<quarl::Finding>& findings) {
    std::vector<quarl::ErrorMessage> out;
    for (const quarl::Finding& finding : findings) {
        if (out.size() == quarl::kMaxDiagnostics && findings.size() > quarl::kMaxDiagnostics + 1) {
            std::size_t unlisted = findings.size() - out.size();
            out.push_back(quarl::ErrorMessage{{}, 0, 0,
                                              std::to_string(unlisted) + " more diagnostic" +
                                                  (unlisted == 1 ? "" : "s") + " not listed"});
            break;
        }
        quarl::ErrorMessage message = finding.where;
        if (finding.severity == quarl::Severity::Warning) {
            message.message = "warning: " + message.message;
        } else if (finding.severity == quarl::Severity::Note) {
            message.message = "note: " + message.message;
        }
        out.push_back(std::move(message));
    }
    return out;
}

}  // namespace

int run_check(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--context", "--strict"}, {}, {"--pre", "--post"}});
    if (args.positional.empty()) {
        throw UsageError("check: missing FILE");
    }
    bool context = args.has("--context") || isatty(STDERR_FILENO);
    std::vector<std::string> pre = args.list("--pre");
    std::vector<std::string> post = args.list("--post");
    int status = 0;
    for (const std::string& file : args.positional) {
        Document document;
        try {
            document = read_document(file, pre, post);
        } catch (const CannotOpen& error) {
            std::cerr << "quarl: " << error.what() << '\n';
            status = 2;
            continue;
        }
        // The text read is the text checked: no input is read a second time.
        std::vector<quarl::Finding> findings = file == "-"
                                                   ? quarl::check_text(document.main_text, pre, post)
                                                   : quarl::check_file_content(file, document.main_text, pre, post);
        print_diagnostics(std::cerr, as_diagnostics(findings), document, context);
        for (const quarl::Finding& finding : findings) {
            if (finding.severity == quarl::Severity::Error ||
                (finding.severity == quarl::Severity::Warning && args.has("--strict"))) {
                status = std::max(status, 1);
            }
        }
    }
    return status;
}

}  // namespace quarl_tool
