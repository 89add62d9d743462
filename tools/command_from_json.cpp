#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "document.h"
#include "quarl/document_writer.h"

namespace quarl_tool {

int run_from_json(const std::vector<std::string>& args) {
    Arguments parsed = parse_arguments(args, {});
    if (parsed.positional.size() != 1) {
        throw UsageError("from-json needs one FILE");
    }
    Document input;
    try {
        input = read_document(parsed.positional[0], {}, {});
    } catch (const CannotOpen& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
    try {
        std::cout << quarl::qel_from_json(input.main_text);
    } catch (const quarl::Error& error) {
        std::cerr << input.display_name << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
