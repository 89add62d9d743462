// How a parameter got its value: every line that wrote it, in the order they took effect, the
// parameters and environment variables its ${...} expressions use, and the value it reads as.
#pragma once

#include <string>
#include <vector>

#include "quarl/origin.h"

namespace quarl {

struct Explanation {
    // One line that wrote the parameter: where, its operator ("=" or ":="), and its value as written.
    struct Write {
        WrittenAt written_at;
        std::string op;
        std::string value_text;
    };
    // A name that one of the value's ${...} expressions uses: a parameter (its value as read and where
    // it was written) or an environment variable (its value; `is_set` false when it is not set).
    struct Reference {
        std::string name;
        bool is_environment = false;
        bool is_set = true;
        std::string value;
        WrittenAt written_at;
    };

    std::string path;
    std::vector<Write> writes;           // the first line, then each override that replaced it
    std::vector<Reference> references;   // in the order they appear in the value, each once
    std::string value;                   // the final value as read (outer quotes removed, expanded)
    std::string type;                    // "integer", "float", "boolean", "list", "rows" or "string"
    std::string typed_json;              // the final value in its typed form, as JSON text

    // As JSON: {"path", "value", "type", "typed", "writes": [...], "references": [...]}.
    std::string json() const;
};

// How the field at `path` of `document` got its value. Throws Error when there is no field at `path`
// (a section is not a parameter), when an included file cannot be read again, and when the value's
// expressions fail.
Explanation explain(const LoadedDocument& document, const std::string& path);

}  // namespace quarl
