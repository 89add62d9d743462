// A number as the typed view reads it, for readers that take a list of numbers in one piece.
#pragma once

namespace quarl {

// An integer when the text reads as a 64-bit integer (`integer` holds it), else a finite double
// (`real` holds it).
struct TypedNumber {
    bool is_integer = false;
    long long integer = 0;
    double real = 0.0;
};

}  // namespace quarl
