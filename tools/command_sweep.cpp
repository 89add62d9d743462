/*
 * Turns a base file and PATH=V1,V2,... words into sweep axes, hands them to quarl::sweep and
 * prints the variants it returns. run_sweep checks the word count first, then builds the axes in
 * the order given, copies the options over and prints either JSON or one line per variant.
 * Printing starts once the whole sweep has returned, so an error from the sweep leaves standard
 * output empty and goes to standard error with status 1.
 */
#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"
#include "quarl/json.h"
#include "quarl/sweep.h"
#include "value_word.h"

namespace quarl_tool {

namespace {

// "PATH=V1,V2,..." as an axis; each value is written as "quarl set" writes one, or as given when `raw`.
quarl::SweepAxis axis_of(const std::string& word, bool raw) {
    std::size_t equals = word.find('=');
    // The first '=' splits the word, so a value may itself hold '='; an '=' in front would mean an
    // empty path.
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("sweep: expected PATH=V1,V2,... but got '" + word + "'");
    }
    quarl::SweepAxis axis{word.substr(0, equals), {}};
    std::size_t start = equals + 1;
    // For "A/b=1,2" the '=' is at 3 and start is 4; the comma at 5 gives "1" and moves start to 6,
    // where no comma is left, so "2" is the last value. "A/b=1," throws, as its last value is
    // empty. Quotes do not shield a comma: it splits there too.
    for (;;) {
        std::size_t comma = word.find(',', start);
        std::string value = word.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (value.empty()) {
            throw UsageError("sweep: empty value for '" + axis.path + "'");
        }
        axis.value_texts.push_back(raw ? value : value_text_of_word(value));
        if (comma == std::string::npos) {
            return axis;
        }
        start = comma + 1;
    }
}

// The variants written as one JSON array: each file, the included files copied for it, and each swept
// path's typed value.
void print_json(const std::vector<quarl::SweepVariant>& variants) {
    std::cout << '[';
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const quarl::SweepVariant& variant = variants[i];
        std::cout << (i ? ",\n " : "\n ") << "{\"file\": " << quarl::json_string(variant.file.generic_string())
                  << ", \"copies\": [";
        for (std::size_t c = 0; c < variant.copies.size(); ++c) {
            std::cout << (c ? ", " : "") << quarl::json_string(variant.copies[c].generic_string());
        }
        std::cout << "], \"values\": {";
        for (std::size_t v = 0; v < variant.typed_json.size(); ++v) {
            // The second member is already JSON text and is written as it stands; passing it
            // through json_string would turn numbers into strings.
            std::cout << (v ? ", " : "") << quarl::json_string(variant.typed_json[v].first) << ": "
                      << variant.typed_json[v].second;
        }
        std::cout << "}}";
    }
    // With no variants the array closes on the same line, giving "[]".
    std::cout << (variants.empty() ? "]\n" : "\n]\n");
}

}  // namespace

int run_sweep(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--zip", "--raw", "--json"}, {"--out", "--name", "--schema"}, {}});
    if (args.positional.size() < 2) {
        throw UsageError(args.positional.empty() ? "sweep: missing BASE" : "sweep: missing PATH=V1,V2,...");
    }
    if (args.positional[0] == "-") {
        throw UsageError("sweep: the base must be a file (its includes are shared with the variants)");
    }
    try {
        std::vector<quarl::SweepAxis> axes;
        for (std::size_t i = 1; i < args.positional.size(); ++i) {
            axes.push_back(axis_of(args.positional[i], args.has("--raw")));
        }
        quarl::SweepOptions options;
        options.zip = args.has("--zip");
        // An option not given leaves the member of SweepOptions at its default, which is why each
        // is assigned under a test.
        if (const std::string* out = args.value("--out")) {
            options.out_dir = *out;
        }
        if (const std::string* name = args.value("--name")) {
            options.name_template = *name;
        }
        if (const std::string* schema = args.value("--schema")) {
            options.schema = *schema;
        }
        std::vector<quarl::SweepVariant> variants = quarl::sweep(file_path(args.positional[0]), axes, options);
        if (args.has("--json")) {
            print_json(variants);
            return 0;
        }
        for (const quarl::SweepVariant& variant : variants) {
            std::cout << variant.file.generic_string();
            for (const auto& [path, value] : variant.values) {
                std::cout << "  " << path << '=' << value;
            }
            std::cout << '\n';
        }
    } catch (const quarl::Error& error) {
        // One error can carry several messages, and each gets a line of its own.
        for (const quarl::ErrorMessage& message : error.messages()) {
            std::cerr << display_form(message) << '\n';
        }
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
