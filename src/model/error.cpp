/*
 * Builds the exception that carries one or more located messages. The full text is put together in
 * the constructors, so what() only hands out a stored string and cannot fail.
 */
#include "quarl/error.h"

#include "quarl/node.h"

namespace quarl {

std::string ErrorMessage::str() const {
    if (filename.empty()) {
        return message;
    }
    std::string out = filename.u8string();
    if (line > 0) {
        out += ':' + std::to_string(line);
        if (column > 0) {
            out += ':' + std::to_string(column);
        }
    }
    out += ": ";
    out += message;
    return out;
}

Error::Error(const std::string& message) : _messages{ErrorMessage{{}, 0, 0, message}}, _what(message) {}

// With a null node the error keeps the bare message.
Error::Error(const std::string& message, const Node* node) : Error(message) {
    if (node != nullptr) {
        ErrorMessage& entry = _messages.front();
        entry.filename = node->filename();
        entry.line = node->line();
        entry.column = node->column();
        _what = entry.str();
    }
}

Error::Error(const std::vector<ErrorMessage>& messages) : _messages(messages) {
    for (std::size_t i = 0; i < _messages.size(); ++i) {
        if (i > 0) {
            _what += '\n';
        }
        _what += _messages[i].str();
    }
}

Error::~Error() = default;

const char* Error::what() const noexcept { return _what.c_str(); }

}  // namespace quarl
