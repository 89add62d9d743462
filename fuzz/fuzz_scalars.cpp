// The scalar conversions take any bytes: they return a value or throw quarl::Error, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "quarl/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    quarl_fuzz::ignore_errors([&] { quarl::parse_bool(text, nullptr); });
    quarl_fuzz::ignore_errors([&] { quarl::parse_int(text, nullptr); });
    quarl_fuzz::ignore_errors([&] { quarl::parse_double(text, nullptr); });
    quarl_fuzz::ignore_errors([&] { quarl::parse_float(text, nullptr); });
    return 0;
}
