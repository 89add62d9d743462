/*
 * Converts a JSON input to QEL text on standard output, with status 2 when no input could be
 * obtained and 1 when it could not be converted.
 */
#include <iostream>
#include <optional>

#include "commands.h"
#include "document.h"
#include "quarl/document_writer.h"

namespace quarl_tool {

int run_from_json(const std::vector<std::string>& args) {
    std::optional<Document> read = read_conversion_input(args, "from-json");
    if (!read) {
        return 2;
    }
    const Document& input = *read;
    try {
        std::cout << quarl::qel_from_json(input.main_text);
    } catch (const quarl::Error& error) {
        // The converter is given the text alone, so the input's name is put into a copy of each
        // message here.
        for (quarl::ErrorMessage message : error.messages()) {
            message.filename = input.display_name;
            std::cerr << message.str() << '\n';
        }
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
