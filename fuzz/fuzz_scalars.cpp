// The scalar conversions take any bytes: they return a value or throw quarl::Error, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quarl/error.h"
#include "quarl/value.h"

namespace {

template <class Convert>
void convert_or_reject(Convert convert) {
    try {
        convert();
    } catch (const quarl::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    convert_or_reject([&] { quarl::parse_bool(text, nullptr); });
    convert_or_reject([&] { quarl::parse_int(text, nullptr); });
    convert_or_reject([&] { quarl::parse_double(text, nullptr); });
    convert_or_reject([&] { quarl::parse_float(text, nullptr); });
    return 0;
}
