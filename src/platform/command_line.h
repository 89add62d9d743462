// The words of the command line a program was started with, in UTF-8 on every platform.
#pragma once

#include <string>
#include <vector>

namespace quarl_detail {

// The arguments after the program's name. On Windows they are taken from the wide command line, so
// that names outside the console's code page arrive whole; elsewhere they are argv as given.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace quarl_detail
