#include "document.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "diagnostics.h"
#include "quarl/parse.h"

namespace quarl_tool {

Document read_document(const std::string& file, const std::vector<std::string>& pre,
                       const std::vector<std::string>& post) {
    Document document;
    std::string text;
    if (file == "-") {
        document.display_name = kStdinName;
        text = read_stream(std::cin);
    } else {
        document.display_name = file;
        std::error_code ignored;
        std::ifstream in(file, std::ios::binary);
        if (!in || std::filesystem::is_directory(file, ignored)) {
            throw CannotOpen("cannot open file '" + file + "'");
        }
        text = read_stream(in);
        if (in.bad()) {
            throw CannotOpen("cannot read file '" + file + "'");
        }
    }
    document.joined_text = quarl::join_lines(pre, text, post);
    return document;
}

void parse_document(Document& document, const std::vector<std::string>& pre, const std::vector<std::string>& post) {
    if (document.display_name == kStdinName) {
        // The text is parsed as given, so that standard input can only be read once.
        document.root = quarl::parse_text(document.joined_text, {}, {});
    } else {
        document.root = quarl::parse_file(document.display_name, pre, post);
    }
}

int load_document(Document& document, const std::string& file, const std::vector<std::string>& pre,
                  const std::vector<std::string>& post) {
    try {
        document = read_document(file, pre, post);
    } catch (const CannotOpen& error) {
        std::cerr << "quarl: " << error.what() << '\n';
        return 2;
    }
    try {
        parse_document(document, pre, post);
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    return 0;
}

std::string read_stream(std::istream& in) {
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string display_file(const std::string& filename) { return filename.empty() ? kStdinName : filename; }

}  // namespace quarl_tool
