/*
 * Tells how a field's value reads, by way of the typed view, and words each kind with its article
 * so that it fits into a sentence.
 */
#include "quarl/value_kind.h"

#include "typed_view.h"
#include "quarl/node.h"

namespace quarl {

const char* kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::Integer:
            return "an integer";
        case ValueKind::Float:
            return "a float";
        case ValueKind::Boolean:
            return "a boolean";
        case ValueKind::List:
            return "a list";
        case ValueKind::Rows:
            return "rows";
        // String leaves the switch to share the last return, which also answers for a value
        // outside the enumeration.
        case ValueKind::String:
            break;
    }
    return "a string";
}

ValueKind kind_of(const Field& field) { return quarl_detail::kind_of_value(quarl_detail::typed_value(field)); }

}  // namespace quarl
