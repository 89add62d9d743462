// Writing typed values and names as QEL text.
//
// A Value is what the typed accessors of node.h read back: a boolean, an integer, a floating-point
// number, a string, a list of scalars or rows of scalars. to_qel_text gives the value text that
// reads back to exactly that value: after `name = <text>` is parsed, param<T> (for a scalar),
// param_list<T> (for a list) and param_rows<T> (for rows) give the value again, element by element
// with the element's own type. Text that would not read back so is never produced: the value is
// refused with an Error instead. check_name and check_section_path do the same for names.
//
// The forms written:
//   true, false                     booleans
//   -12                             integers, in decimal
//   0.1, 2.0, 1e+20                 floats, in the shortest form that reads back as the same double,
//                                   always with a point or an exponent
//   word                            a string of one word that does not read as a number or boolean
//   'two words', '1.5', ''          a string with blanks, one that reads as a number, the empty string
//   '''a "quoted" #1'''             a string with quotes, '#', ';' or line feeds ("""...""" when it
//                                   holds ''' or ends with ')
//   '1 2 3', '1 2; 3 4'             lists and rows
#pragma once

#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "quarl/error.h"

namespace quarl {

// One element of a list: a boolean, an integer, a floating-point number or a string.
using Scalar = std::variant<bool, long long, double, std::string>;

class Value {
public:
    using List = std::vector<Scalar>;
    using Rows = std::vector<List>;
    using Data = std::variant<bool, long long, double, std::string, List, Rows>;

    Value(bool value) : _data(value) {}
    // Any integer type but bool. Throws Error for an unsigned value beyond the range of long long.
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I value) : _data(checked_integer(value)) {}
    Value(double value) : _data(value) {}
    Value(std::string value) : _data(std::move(value)) {}
    Value(const char* value) : _data(std::string(value)) {}
    Value(List list) : _data(std::move(list)) {}
    Value(Rows rows) : _data(std::move(rows)) {}
    // A list from a vector of any element type a Scalar is made from (std::vector<double>, ...).
    template <class T, std::enable_if_t<std::is_constructible_v<Scalar, const T&>, int> = 0>
    Value(const std::vector<T>& list) : _data(to_list(list)) {}
    // Rows from a vector of such vectors.
    template <class T, std::enable_if_t<std::is_constructible_v<Scalar, const T&>, int> = 0>
    Value(const std::vector<std::vector<T>>& rows) : _data(to_rows(rows)) {}

    // The value held.
    const Data& data() const { return _data; }

private:
    template <class I>
    static long long checked_integer(I value) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(long long)) {
            if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
                throw Error("the integer " + std::to_string(value) + " is beyond the range of long long");
            }
        }
        return static_cast<long long>(value);
    }
    template <class T>
    static List to_list(const std::vector<T>& list) {
        return List(list.begin(), list.end());
    }
    template <class T>
    static Rows to_rows(const std::vector<std::vector<T>>& rows) {
        Rows out;
        out.reserve(rows.size());
        for (const std::vector<T>& row : rows) {
            out.push_back(to_list(row));
        }
        return out;
    }

    Data _data;
};

// The QEL value text that reads back as `value` (see above). Throws Error naming the value and the
// reason when no text does: a float that is not finite, a string holding "${" (it would be expanded),
// a string that no triple quote can enclose (it holds ''' and """, or holds one and ends with the
// other quote), a list element that is empty or holds a blank, a quote, '#', ';', '$' or '\', and an
// empty row.
std::string to_qel_text(const Value& value);

// `value` in the shortest decimal form that reads back as the same double, always in floating-point
// form ("2.0", "0.1", "1.2e-5", "1e+20"); "inf", "-inf" and "nan" for those.
std::string float_text(double value);

// Returns when `name` can be written as one field name, a component of a path; throws Error naming it
// otherwise: when it is empty, when it holds a character other than letters, digits and
// _ . * < > ~ + - ! (a blank, '=', '[', '#', '/', ...), or when it is "!include".
void check_name(const std::string& name);

// Returns when `path` can be written as a section header "[path]" that opens the sections its
// slash-separated components name; throws Error naming it otherwise: when a component is empty
// or holds a blank, a line feed, a carriage return, '[' or ']'.
void check_section_path(const std::string& path);

}  // namespace quarl
