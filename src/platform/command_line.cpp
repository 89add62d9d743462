/*
 * Gives the program's arguments as strings, converting the wide command line on Windows and
 * copying argv elsewhere.
 */
#include "command_line.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace quarl_detail {

#if defined(_WIN32)

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        // The size counts the terminating null, so "abc" gives 4 and a word of 3; a failed
        // conversion gives 0 and an empty word, which keeps later arguments in place.
        const int size = WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) {
            WideCharToMultiByte(CP_UTF8, 0, words[i], -1, &word[0], size, nullptr, nullptr);
        }
        arguments.push_back(std::move(word));
    }
    LocalFree(words);
    return arguments;
}

#else

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

}  // namespace quarl_detail
