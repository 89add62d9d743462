/*
 * Asks libeditorconfig for the settings that apply to a file and reduces them to the text of one
 * indentation level. The library's name and value pairs are copied into a map, from which the
 * style is looked at first and the sizes after it. An empty optional means that the settings
 * decide nothing, which leaves the choice to the caller.
 */
#include "editorconfig.h"

#include <editorconfig/editorconfig.h>

#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "quarl/error.h"

namespace quarl_tool {

namespace {

// A count of columns as .editorconfig writes it; nothing for "unset" or no value.
std::optional<std::size_t> columns_setting(const std::map<std::string, std::string>& settings, const std::string& name,
                                           const std::filesystem::path& file) {
    auto found = settings.find(name);
    if (found == settings.end() || found->second == "unset") {
        return std::nullopt;
    }
    const std::string& value = found->second;
    // At most three digits pass, so the value lies between 0 and 999 and std::stoul cannot throw.
    // "4" gives 4; "-1", "4px" and "1000" are errors.
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) {
        throw quarl::Error(".editorconfig gives " + name + " = " + value + " for '" + file.u8string() +
                           "', which is not a number of columns");
    }
    return static_cast<std::size_t>(std::stoul(value));
}

}  // namespace

std::optional<std::string> editorconfig_indent_text(const std::filesystem::path& file) {
    // The library's own function frees the handle, on the throwing paths too. Its return type is
    // int, hence the deleter's type.
    std::unique_ptr<std::remove_pointer_t<editorconfig_handle>, int (*)(editorconfig_handle)> handle(
        editorconfig_handle_init(), editorconfig_handle_destroy);
    if (!handle) {
        throw quarl::Error("out of memory reading .editorconfig");
    }
    // The library wants an absolute path, since it looks for .editorconfig files in the
    // directories above it.
    const std::string full_path = std::filesystem::absolute(file).lexically_normal().u8string();
    int status = editorconfig_parse(full_path.c_str(), handle.get());
    // A positive status is the number of the line that could not be parsed, so it becomes the
    // message's line; a negative one is an error code with a text of its own.
    if (status > 0) {
        const char* config = editorconfig_handle_get_err_file(handle.get());
        throw quarl::Error(std::vector<quarl::ErrorMessage>{
            {config != nullptr ? config : ".editorconfig", status, 0, "cannot read this .editorconfig file"}});
    }
    if (status < 0) {
        throw quarl::Error(std::string("cannot read .editorconfig for '") + file.u8string() +
                           "': " + editorconfig_get_error_msg(status));
    }
    std::map<std::string, std::string> settings;
    for (int i = 0, count = editorconfig_handle_get_name_value_count(handle.get()); i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
        if (name != nullptr && value != nullptr) {
            settings[name] = value;
        }
    }
    auto style = settings.find("indent_style");
    if (style != settings.end() && style->second == "tab") {
        // Returning here means that the sizes are not checked for tab indentation.
        return std::string("\t");
    }
    auto size_setting = settings.find("indent_size");
    // With indent_size = tab and tab_width = 8 the result is eight spaces. Without a tab_width,
    // size stays empty and the style decides below.
    std::optional<std::size_t> size = size_setting != settings.end() && size_setting->second == "tab"
                                          ? columns_setting(settings, "tab_width", file)
                                          : columns_setting(settings, "indent_size", file);
    // This tests for presence, not for zero: a size of 0 gives an empty indentation, not "nothing
    // set".
    if (size) {
        return std::string(*size, ' ');
    }
    if (style != settings.end() && style->second == "space") {
        // Spaces are asked for without a usable width, so two are taken.
        return std::string("  ");
    }
    return std::nullopt;
}

}  // namespace quarl_tool
