// Errors of the quarl library.
//
// Every failure the library reports is one exception type, quarl::Error. It carries a list of
// located diagnostics (ErrorMessage): a failed parse throws one Error holding everything it found,
// every other operation throws an Error with exactly one message, located at the node concerned
// when there is one.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace quarl {

class Node;

// The most diagnostics one parse of one text lists; past them a last entry (without a line) says how
// many more were found, so that a hostile text cannot make its report as large as itself.
constexpr std::size_t kMaxDiagnostics = 100;

// One diagnostic: where it lies (file, line and column; empty or 0 when unknown), what it says and,
// for a problem in a document, which kind of problem it is.
struct ErrorMessage {
    std::filesystem::path filename;
    int line = 0;
    int column = 0;
    std::string message;
    // A stable name of the kind of problem ("syntax-error", "duplicate-field", "unresolved-reference",
    // ...) that tools, editors and code-scanning reports key on; a note has the rule of what it explains.
    // Empty for a failure that is no finding about a document.
    std::string rule = {};

    // The one-line display form "file:line:column: message"; parts that are not known are left out,
    // and without a file name the result is the message alone.
    std::string str() const;
};

class Error : public std::exception {
public:
    // An error without location.
    explicit Error(const std::string& message);
    // An error located at `node` (file, line and column of the node); a null node gives the plain form.
    Error(const std::string& message, const Node* node);
    // An error carrying every diagnostic of `messages`; what() shows one per line.
    explicit Error(const std::vector<ErrorMessage>& messages);

    ~Error() override;

    // The display forms of all messages, joined by newlines.
    const char* what() const noexcept override;

    // The diagnostics, in the order in which they were found.
    const std::vector<ErrorMessage>& messages() const { return _messages; }

private:
    std::vector<ErrorMessage> _messages;
    std::string _what;
};

}  // namespace quarl
