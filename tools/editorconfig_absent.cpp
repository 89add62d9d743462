// The tool built without libeditorconfig: no .editorconfig file is read, and the first one found above
// a formatted file is named in a warning, so that its settings are not silently passed over.
#include <iostream>

#include "editorconfig.h"

namespace quarl_tool {

std::optional<std::string> editorconfig_indent_text(const std::filesystem::path& file) {
    static bool warned = false;
    if (warned) {
        return std::nullopt;
    }
    std::error_code ignored;
    for (std::filesystem::path directory = std::filesystem::absolute(file).lexically_normal().parent_path();;
         directory = directory.parent_path()) {
        std::filesystem::path config = directory / ".editorconfig";
        if (std::filesystem::exists(config, ignored)) {
            std::cerr << "quarl: warning: this build of quarl reads no .editorconfig files (built without "
                         "libeditorconfig): '"
                      << config.u8string() << "' is ignored; give the indentation with --indent-text\n";
            warned = true;
            return std::nullopt;
        }
        if (directory == directory.parent_path()) {
            return std::nullopt;
        }
    }
}

}  // namespace quarl_tool
