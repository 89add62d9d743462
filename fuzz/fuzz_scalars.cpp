// The scalar conversions take any bytes: they return a value or throw quarl::Error, nothing else. A
// decimal number they read is the double the C library reads from it (the fuzzer runs in the classic
// locale), whichever of their ways read it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "quarl/value.h"

namespace {

bool is_decimal_text(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    quarl_fuzz::ignore_errors([&] { quarl::parse_bool(text, nullptr); });
    quarl_fuzz::ignore_errors([&] { quarl::parse_int(text, nullptr); });
    quarl_fuzz::ignore_errors([&] {
        const double value = quarl::parse_double(text, nullptr);
        if (is_decimal_text(text) && value != std::strtod(text.c_str(), nullptr)) {
            std::abort();
        }
    });
    quarl_fuzz::ignore_errors([&] { quarl::parse_float(text, nullptr); });
    return 0;
}
