// quarl: check, query, render and convert QEL input files from the command line.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <iostream>
#include <new>

#include "arguments.h"
#include "commands.h"
#include "configuration.h"
#include "diagnostics.h"
#include "quarl/error.h"

namespace quarl_tool {

namespace {

// Raw string literals keep quotes, backslashes and line breaks as typed, so the layout here is the
// layout on the screen. The text starts right after the opening parenthesis and ends with its own
// line feed, since run prints it without adding anything. The literal ends at the first closing
// parenthesis directly followed by a double quote, so a help text must not hold that pair. The
// same goes for the help constants below.
constexpr const char* kCheckHelp = R"(usage: quarl check FILE... [--schema SCHEMA.json] [--pre LINE]... [--post LINE]... [--context] [--strict]
                   [--format text|json|github|gitlab|sarif]

Parses each FILE (with its !include files and the extra lines) and expands every value that holds a
${...} expression, also after duplicate fields, so that one run reports every problem. Every
diagnostic is printed on standard error as "file:line:column: message", warnings as
"file:line:column: warning: message" and notes as "file:line:column: note: message"; when standard
error is a terminal, or with --context, the source line and a caret follow each. Warnings: a ":=" or
--post line that overrides nothing (it creates a field), a ${env NAME} whose variable is not set.

With a schema (--schema, or a first line "#:schema PATH" in the file, PATH relative to the file's
directory), the effective document as "quarl json --typed" prints it is validated against it: each
value of the wrong type, out of range or not among the allowed ones, each required name missing (at
its section) and each name the schema does not allow (with the closest allowed one) is an error.
Schemas are JSON Schema (draft 2020-12) in local files; nothing is ever fetched.

A FILE that another FILE, or an entry point of the configuration file, includes is checked through
the files that include it, so that the names it uses resolve; its findings are reported once, under
it. When the configuration names entry points and none includes a FILE, the names it cannot resolve
are warnings, with a note that it was checked alone. The configuration file (see quarl config
--help) may also give schemas by glob (after --schema and a "#:schema" line) and warnings-as-errors
(as --strict).

  --schema FILE  validate every FILE against this schema (in place of any "#:schema" line)
  --pre LINE     a line of input placed before the file's text (repeatable)
  --post LINE    a line of input placed after it, e.g. "Mesh/nx := 40" (repeatable)
  --context      show the offending source line under each diagnostic
  --strict       exit with status 1 on warnings too
  --format FORMAT  print the findings on standard output for other programs, one record each
                 with file, line, column, end, severity, message, notes and a stable rule id
                 (syntax-error, duplicate-field, unresolved-reference, ...): json, github
                 (workflow commands), gitlab (code-quality report) or sarif (SARIF 2.1.0); text
                 (the default) prints them as above

Exit status: 0 every file is clean (or has warnings only, without --strict), 1 diagnostics, 2 usage
error, a file that cannot be opened or output that cannot be written.
)";

// The promise that nothing is printed unless every value reads rests on run_get, which has to hold
// its output back until the last value is read: run cannot take back what already went to
// std::cout.
constexpr const char* kGetHelp = R"(usage: quarl get FILE PATH... [--type TYPE] [--default VALUE] [--json] [--pre LINE]... [--post LINE]...

Prints the value at each PATH (e.g. Mesh/nx), in order, read as TYPE with ${...} expressions
expanded. Lists print one element per line; rows print one row per line with elements separated by
a space. The file is read and parsed once for all paths; nothing is printed unless every value reads.

  --type TYPE      bool, int, float, str (the default), list-int, list-float, list-str,
                   rows-int, rows-float or rows-str
  --default VALUE  printed, read as TYPE like a value in the file, when PATH does not exist
  --json           print one JSON object from each PATH to its value (lists and rows as arrays)
  --pre LINE, --post LINE   extra input lines, as for check

Exit status: 0 printed, 1 a missing path or a value that does not read as TYPE, 2 usage error, a
file that cannot be opened or output that cannot be written.
)";

// There is no exit status section here, but run's mapping of exceptions applies as for the other
// commands: 2 for a usage or configuration error, 1 for any other quarl::Error.
constexpr const char* kRenderHelp = R"(usage: quarl render FILE [--pre LINE]... [--post LINE]... [--indent-text TEXT] [--show-origin]

Prints the effective document: includes spliced in, overrides applied, indentation rebuilt.

  --indent-text TEXT   one level of indentation (default: two spaces)
  --show-origin        follow each section header and field with a comment "# file:line:column"
                       naming where it was written
  --pre LINE, --post LINE   extra input lines, as for check
)";

// The array rule gives one name two possible shapes: a single section [a] maps to an object, two
// sections [a] to an array of two objects, and a reader of the output must expect both. What is
// said about invalid UTF-8 and control characters is also the contract of json_string in
// json_writer.h, so the two texts have to change together.
constexpr const char* kJsonHelp = R"(usage: quarl json FILE [--typed] [--compact] [--origins] [--pre LINE]... [--post LINE]...

Prints the effective document as JSON: sections become objects, fields their values as strings
(outer quotes removed, ${...} expanded); comments and blank lines are left out. A name used more
than once among siblings (two sections [a], or a section and a field) maps to an array of every
occurrence in document order. Text that is not valid UTF-8 is written with U+FFFD in place of each
invalid byte; control characters are escaped.

  --typed     write integers (as get --type int reads them), finite floating-point numbers in
              decimal notation, true/false and lists or rows of numbers as JSON numbers, booleans
              and arrays (triple-quoted values, 0x10 and digits beyond the integer range stay strings)
  --compact   no line breaks or indentation
  --origins   write each field as {"value": ..., "origin": "file:line:column"}, naming where it was
              written ("<pre>:N:C" or "<post>:N:C" for an extra line)
  --pre LINE, --post LINE   extra input lines, as for check
)";

// The words after FILE come in pairs, PATH then VALUE. The options --color, --config and
// --no-config are taken out by run before run_set sees the words, also between a PATH and its
// VALUE, so a VALUE spelt like one of them needs a "--" somewhere before it.
constexpr const char* kSetHelp = R"(usage: quarl set FILE PATH VALUE [PATH VALUE]... [--diff] [--json] [--raw] [--retype]

Sets the parameter at each PATH to VALUE in place, on the line that defines its effective value (the
":=" line that wins, or the line in the included file that holds it). Nothing else in the files
changes: comments, blank lines, alignment and line endings stay as written. VALUE is the value as
"quarl get" prints it back: a number or a word is written as given, any other text as a string
quoted as it needs. A value keeps its kind (integer, float, boolean, string, list, rows): an integer
may replace a float and is written as one (80 as 80.0), any other change of kind is refused. A float
is written in the old value's notation where that writes it exactly, and rows written one per line
stay so. A VALUE may start with "-" (set FILE Loads/gravity -9.80665); a word after "--" is never an
option. A PATH must exist ("quarl add" adds one). Files are written atomically, and only when every
value reads back as given.

  --diff    print the unified diff of the change instead of writing it
  --json    print {"written": ..., "files": [...], "edits": [...]} (with --diff, the diff as "diff")
  --raw     write VALUE as QEL value text, exactly as given (it must read back as itself)
  --retype  let a value change its kind

Exit status: 0 written, 1 a missing path or a value that cannot be written (nothing is written),
2 usage error.
)";

// The mirror of set: an existing PATH is the failure here, a missing one there. The shared options
// are described only by reference to set, so a change of their meaning there changes this text
// too.
constexpr const char* kAddHelp = R"(usage: quarl add FILE PATH VALUE [--before NAME | --after NAME] [--diff] [--json] [--raw]

Adds the parameter PATH (its last component is the new name) with VALUE, written as "quarl set"
writes values, at the end of its section or before or after the sibling NAME; sections that do not
exist yet are added around it. The new line takes the indentation, spacing and line ending of its
neighbours. A VALUE may start with "-".

  --before NAME, --after NAME   place the new line next to this sibling
  --diff, --json, --raw         as for set

Exit status: 0 written, 1 the path exists or the value cannot be written (nothing is written),
2 usage error.
)";

// Overrides have to go together with the line they replace. With "nx = 10" and a later "nx := 40",
// removing only the winning line would bring 10 back instead of removing the parameter.
constexpr const char* kRemoveHelp = R"(usage: quarl remove FILE PATH... [--diff] [--json]

Removes the parameter or section at each PATH: every line that writes it (overrides included), each
with the comment on its line; a section with everything in it.

  --diff, --json   as for set

Exit status: 0 written, 1 a missing path (nothing is written), 2 usage error.
)";

// Definitions and lookups are renamed in one step because a ${...} expression left with the old
// name would no longer find its parameter.
constexpr const char* kRenameHelp = R"(usage: quarl rename FILE PATH NEW_NAME [--diff] [--json]

Renames the parameter or section at PATH to NEW_NAME on every line that writes it and in every
${...} expression that looks it up, across the included files.

  --diff, --json   as for set

Exit status: 0 written, 1 a missing path or a name that cannot be written (nothing is written),
2 usage error.
)";

// For the indentation the order of precedence is --indent-text, the configuration's indent,
// .editorconfig, then two spaces. With --check, status 1 is an answer (a file would change) as
// well as a failure (a file with errors), so a caller that must tell them apart has to read the
// findings.
constexpr const char* kFmtHelp = R"(usage: quarl fmt FILE|DIR... [--check [--format FORMAT]] [--diff] [--indent-text TEXT]
                [--align | --no-align | --keep-alignment] [--ext EXT]...

Formats each FILE in place, changing layout only: items indented by nesting depth, one blank around
"=" and ":=", trailing blanks removed, runs of blank lines folded to one, one final line feed, each
file's line ending kept. Comments stay on their lines, the rows of a quoted array over several lines
stay one per line under the first, and names, values, quotes, paths and include lines are kept as
written. A formatted text is written (atomically) only after it reads back to what the file said; a
file with syntax errors is reported and left untouched. A DIR is searched for *.i files (and the
endings given with --ext or the configuration's extensions); "-" reads standard input and writes
standard output. The lines between a comment line "# quarl: fmt off" and one "# quarl: fmt on" (or
the end of the file) are left as written. The configuration file (see quarl config --help) may set
indent, align and extensions; these options win over it.

  --check             write nothing; list the files that would change, exit status 1 if any would
  --format FORMAT     with --check: report each file that would change (at the first line that
                      would, rule "formatting") and each syntax error as check --format does
  --diff              write nothing; print the unified diff of each change
  --indent-text TEXT  one level of indentation (blanks and tabs; default: the configuration's
                      indent, else .editorconfig's indent_style and indent_size for the file, else
                      two spaces)
  --align             line up the "=" of consecutive fields in a block, and their comments
  --no-align          one blank around each "=" (the default)
  --keep-alignment    one blank around each "=", but blanks of more than one space between a
                      field's name, operator, value and comment stay (columns aligned by hand)
  --ext EXT           also format files ending in .EXT in directories (repeatable)

Exit status: 0 formatted (or nothing to change), 1 a file with errors or, with --check, a file that
would change, 2 usage error, a file that cannot be opened or written.
)";

// Status 1 means "different" here, while run turns a quarl::Error that reaches it into 1. The
// promised 2 for a file that cannot be parsed therefore depends on run_diff dealing with that
// failure itself and not letting the quarl::Error through.
constexpr const char* kDiffHelp = R"(usage: quarl diff OLD NEW [--json] [--pre LINE]... [--post LINE]... [--old-pre LINE]...
                  [--old-post LINE]... [--new-pre LINE]... [--new-post LINE]... [--read-as PATH]

Compares the effective documents (includes spliced in, overrides applied) by path and value, not by
text: prints each parameter added (+), removed (-) or changed (~) with where it was written. Values
compare as typed values (1e-3 equals 0.001, '1 2' equals '1  2'; 40 and 40.0 differ); order,
comments, spacing and quoting do not matter. A name repeated among siblings is compared occurrence
by occurrence ("name[2]" is its second occurrence).

  --json                  print {"equal": ..., "differences": [...]} instead
  --pre LINE, --post LINE extra input lines for both sides, as for check
  --old-pre, --old-post, --new-pre, --new-post LINE   extra lines for one side only
  --read-as PATH          read both texts as if they were the file PATH (includes resolve from its
                          directory; places name it): for temporary copies, as git hands them over
  --git                   run as git's diff driver (git config diff.qel.command 'quarl diff --git'):
                          takes the seven arguments git hands over, reads both versions as the
                          tracked file, prints a text diff with a note for a version that does not
                          parse, and exits 0 whatever the difference

Exit status: 0 equal, 1 different, 2 usage error, or a file that cannot be read or parsed.
)";

// Status 1 for a file that does not parse agrees with what run returns for a quarl::Error. This
// differs from diff, which needs 1 for its answer and documents 2 for that case.
constexpr const char* kExplainHelp = R"(usage: quarl explain FILE PATH [--json] [--pre LINE]... [--post LINE]...

Shows how the parameter at PATH got its value: the line that first wrote it, each override that
replaced it (in included files and --pre/--post lines too), the parameters and environment variables
its ${...} expressions use with their values and origins, and the final typed value.

  --json      print the same as one JSON object
  --pre LINE, --post LINE   extra input lines, as for check

Exit status: 0 explained, 1 no such parameter or a file that does not parse, 2 usage error or a
file that cannot be opened.
)";

// Without --zip the lists multiply: one of 2 values and one of 3 stand for 6 files. With --zip
// they are walked side by side, so two lists of 3 values stand for 3 files and lists of unequal
// length have no meaning. The comma separates the values, which is why a value cannot hold one.
constexpr const char* kSweepHelp = R"(usage: quarl sweep BASE PATH=V1,V2,... [PATH=V1,V2,...]... [--zip] [--raw] [--out DIR] [--name TEMPLATE] [--schema FILE] [--json]

Writes one input file per combination of the values (or, with --zip, per position in the lists),
each a copy of BASE that differs only in the swept lines: comments and include lines stay. Included
files are shared (include lines point at them) unless a swept value lives in one; that file is then
copied beside the variant. Every variant is checked before anything is written. A manifest,
sweep.csv and sweep.json, lists each file with its values. Values are written as "quarl set" writes
them; a value cannot hold a comma.

  --zip            pair the n-th values of every list (all lists of one length)
  --raw            write each value as QEL value text, exactly as given (as set --raw)
  --out DIR        where the variants and the manifest go (default: the current directory)
  --name TEMPLATE  the variant file names: {index}, {base} (BASE without extension) and {PATH}
                   or its last component ({Mesh/nx} or {nx}) for a value; default
                   "{base}_{index}" with BASE's extension. Values are made safe as names.
  --schema FILE    every variant must satisfy this JSON schema (default: the schema a "#:schema"
                   first line of BASE names, if any)
  --json           print the variants as a JSON array of {"file", "copies", "values"} (each swept
                   path's typed value) instead of one line each

Exit status: 0 written, 1 a variant or name that fails (nothing is written), 2 usage error.
)";

// The command name that run looks up is "schema" alone; "infer" reaches run_schema as an ordinary
// word after it.
constexpr const char* kSchemaHelp = R"(usage: quarl schema infer FILE... [--pre LINE]... [--post LINE]...

Prints a JSON Schema (draft 2020-12) learnt from the effective documents of the FILEs, for
"quarl check --schema": every section and field that occurs, each field's type (integer, number,
boolean, string, a list or rows of numbers, or a choice of these where the files differ), a field's
strings as an enum when they are few and some repeat, the range of numbers seen and the comment
written directly above a field as its description, the names every file has as required, and no
other names allowed. Every FILE validates against the schema printed.

  --pre LINE, --post LINE   extra input lines, as for check

Exit status: 0 printed, 1 a file with problems (nothing is printed), 2 usage error or a file that
cannot be opened.
)";

// The refusals protect the round trip through "quarl json --typed". The string "40", for instance,
// would come back as the number 40, so it is turned down instead of silently changing type.
constexpr const char* kFromJsonHelp = R"(usage: quarl from-json FILE

Prints the JSON object in FILE ("-" for standard input) as a QEL document: objects become sections,
arrays of objects sections of one name, and values are written so that "quarl json --typed" gives
the same JSON back: integers, floats (written with a point or an exponent), booleans, strings that do
not read as a number or a truth value, arrays of two or more numbers and arrays of arrays of numbers
(rows). Anything else (null, an array of strings, the string "40") is refused, naming its path.

Exit status: 0 printed, 1 a value that cannot be written or text that is not a JSON object (nothing is
printed), 2 usage error or a file that cannot be opened.
)";

// Values follow the rules of from-json, so the two texts have to stay in step. Dates and times
// fall outside them because JSON, the other end of the round trip, has no such type.
constexpr const char* kFromTomlHelp = R"(usage: quarl from-toml FILE

Prints the TOML document in FILE ("-" for standard input) as a QEL document, written as from-json
writes one, in the order of the file: tables become sections, arrays of tables sections of one name,
and integers, floats, booleans, strings, arrays of two or more numbers and arrays of arrays of numbers
(rows) are written so that "quarl json --typed" reads them back. Anything else (a date or time, an
array of strings, the string "40") is refused, naming its path.

Exit status: 0 printed, 1 a value that cannot be written or text that is not TOML (nothing is printed),
2 usage error or a file that cannot be opened.
)";

// The file names matter: zsh and fish find a completion script by its name, "_quarl" and
// "quarl.fish", so a script saved under another name is not picked up for quarl.
constexpr const char* kCompletionHelp = R"(usage: quarl completion bash|zsh|fish

Prints the shell's completion script for quarl: commands, each command's options, and file names.

  bash   source it, or put it in bash-completion's completions directory as "quarl"
  zsh    put it on $fpath as "_quarl"
  fish   put it in ~/.config/fish/completions as "quarl.fish"
)";

// --config and --no-config are handled by take_configuration_options before a command is chosen,
// so they work for every command although the usage lines do not list them. Status 2 for a mistake
// in the configuration matches run's handler for ConfigurationError.
constexpr const char* kConfigHelp = R"(usage: quarl config [FILE|DIR]

Prints, as one JSON object, the configuration that applies to FILE (or the files of DIR; default: the
current directory): the configuration file read ("file", null for none), "indent", "align",
"extensions", "warnings_as_errors", the files the entry points name ("entry_points") and the schema
that [schemas] gives FILE ("schema"). Editors read their settings from it.

The configuration file is the nearest quarl.toml, or [tool.quarl] table of a pyproject.toml (a
quarl.toml wins in the same folder; a pyproject.toml without the table is passed over), in the
file's folder or the folders above it, up to a folder holding .git. --config PATH names one for
every file and --no-config reads none (both taken by every command). Options given on the command
line win over the file, and the file over .editorconfig.

Exit status: 0 printed, 2 usage error or a configuration file that cannot be read or holds a mistake.
)";

// As the pages are made from the help texts, a change to the wording or layout of the constants
// above shows in the man pages as well.
constexpr const char* kManHelp = R"(usage: quarl man [COMMAND] [--out DIR]

Prints the man page of quarl, or of quarl COMMAND (section 1, made from the help texts); with --out,
writes every page into DIR as quarl.1 and quarl-COMMAND.1.

  --out DIR   write all pages into this directory
)";

}  // namespace

// The one list of commands: each row holds the name, the summary for main_help, the full help text
// and the function that does the work. A new command needs a row here to be found by run and
// listed by main_help, which keeps the order of the rows. Names must be unique, since run acts on
// the first match.
const std::vector<Command>& commands() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // pointers to its rows stay valid. The table is const, so callers can share it.
    static const std::vector<Command> table = {
        {"check", "report every problem in the files, with file, line and column", kCheckHelp, run_check},
        {"get", "print values, typed", kGetHelp, run_get},
        {"render", "print the effective document (includes and overrides applied)", kRenderHelp, run_render},
        {"json", "print the effective document as JSON", kJsonHelp, run_json},
        {"set", "change values in place, keeping the rest of the files as written", kSetHelp, run_set},
        {"add", "add a parameter in place", kAddHelp, run_add},
        {"remove", "remove parameters or sections in place", kRemoveHelp, run_remove},
        {"rename", "rename a parameter or section wherever it is written or looked up", kRenameHelp, run_rename},
        {"fmt", "format files in place, changing layout only", kFmtHelp, run_fmt},
        {"diff", "compare two documents by value, with where each value was written", kDiffHelp, run_diff},
        {"explain", "show how a parameter got its value", kExplainHelp, run_explain},
        {"sweep", "write one input file per point of a parameter study", kSweepHelp, run_sweep},
        {"schema", "learn a JSON Schema from input files (schema infer)", kSchemaHelp, run_schema},
        {"from-json", "print a JSON object as a QEL document", kFromJsonHelp, run_from_json},
        {"from-toml", "print a TOML document as a QEL document", kFromTomlHelp, run_from_toml},
        {"config", "print the configuration that applies to a file, as JSON", kConfigHelp, run_config},
        {"completion", "print the shell completion script (bash, zsh or fish)", kCompletionHelp, run_completion},
        {"man", "print or write the man pages", kManHelp, run_man},
    };
    return table;
}

// Builds the command list from the table on each call, so it cannot drift from what run accepts.
// The result ends with a line feed and is printed as it is.
std::string main_help() {
    std::string out = "usage: quarl COMMAND [OPTIONS] FILE...\n\n"
                      "Check, query and convert QEL input files. FILE may be \"-\" for standard input.\n\ncommands:\n";
    // A first pass finds the longest name, since the column of the summaries has to be known
    // before the first row is written. With the present table that is "completion", 10 characters.
    std::size_t width = 0;
    for (const Command& command : commands()) {
        width = std::max(width, std::strlen(command.name));
    }
    for (const Command& command : commands()) {
        // Pads each name to width + 2, so the summaries line up with at least two blanks before
        // them. With width 10, "get" is followed by 10 + 2 - 3 = 9 blanks and "completion" by 2;
        // both summaries start after 14 characters, the leading two included. The subtraction is
        // unsigned and cannot wrap, because width is at least the length of every name.
        out += "  " + std::string(command.name) + std::string(width + 2 - std::strlen(command.name), ' ') +
               command.summary + '\n';
    }
    // The options named here are the ones run strips from the words for all commands, so this text
    // has to follow take_colour_option and take_configuration_options.
    return out + "\nEvery command takes --color=auto|always|never: diagnostics are coloured when standard error is a\n"
                 "terminal (auto) and NO_COLOR is not set, always or never. Every command reads the nearest\n"
                 "quarl.toml (or [tool.quarl] of a pyproject.toml) above each file; --config PATH names the\n"
                 "configuration file and --no-config reads none (see quarl config --help).\n\n"
                 "quarl COMMAND --help describes a command; quarl --version prints the version.\n";
}

}  // namespace quarl_tool

namespace {

// What the command wrote, flushed. Output that did not arrive (a full disk, a closed or broken standard
// output) is no success: the status becomes 2, with a message.
int finish(int status) {
    // Flushing comes before the test because buffered output may fail only when it is really
    // written; a full disk would go unnoticed if the stream were tested first.
    std::cout.flush();
    // The error state of a stream stays set until it is cleared, so this also catches a write that
    // failed earlier in the command. It replaces any status, a 1 for diagnostics included.
    if (!std::cout) {
        std::cerr << "quarl: cannot write standard output\n";
        status = 2;
    }
    // main turns off the flush after each write to std::cerr, so the diagnostics, and the message
    // just above, are pushed out here.
    std::cerr.flush();
    return status;
}

// Takes "--color=WHEN" (or "--color WHEN") out of `words` wherever it stands before "--": every
// command prints its diagnostics the same way. Returns false, with a message, for an unknown WHEN.
bool take_colour_option(std::vector<std::string>& words) {
    using quarl_tool::ColourChoice;
    // The size is read again on each turn because the body erases words. The first "--" ends the
    // search, so what follows it reaches the command untouched.
    for (std::size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
        std::string when;
        std::size_t taken = 1;
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // prefix has 8 characters, so substr(8) is the part after "=", empty for a bare
        // "--color=".
        if (words[i].rfind("--color=", 0) == 0) {
            when = words[i].substr(8);
        } else if (words[i] == "--color") {
            // When "--color" is the last word, the empty text stands in for the absent WHEN. It
            // matches none of the choices and so ends in the error below.
            when = i + 1 < words.size() ? words[i + 1] : std::string();
            taken = 2;
        } else {
            continue;
        }
        static const std::pair<const char*, ColourChoice> kChoices[] = {
            {"auto", ColourChoice::Auto}, {"always", ColourChoice::Always}, {"never", ColourChoice::Never}};
        // The comparison is exact, capitals included: "Always" is refused.
        auto known = std::find_if(std::begin(kChoices), std::end(kChoices), [&](const auto& c) { return when == c.first; });
        // This check has to come before known->second is read, as the end iterator points at no
        // choice. It also keeps the range erased below inside the vector when "--color" has no
        // word after it.
        if (known == std::end(kChoices) || i + taken > words.size()) {
            std::cerr << "quarl: --color takes auto, always or never, not '" << when << "'\n";
            return false;
        }
        // Takes effect at once, so when the option is given more than once the last one wins.
        quarl_tool::set_colour_choice(known->second);
        // Takes out the option and, in the two-word form, its value. From {"check", "--color",
        // "never", "a.i"} with i = 1 and taken = 2, {"check", "a.i"} remains.
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i + taken));
        // The next word has moved into position i, so the index steps back to meet it after ++i;
        // otherwise two options in a row would leave the second in place. At i = 0 the unsigned
        // index wraps to its largest value and ++i brings it back to 0, which is well defined.
        --i;
    }
    return true;
}

// Takes "--config PATH" (or "--config=PATH") and "--no-config" out of `words` wherever they stand before
// "--": every command reads its files' configuration the same way. Returns false, with a message, for
// a missing PATH or both options.
bool take_configuration_options(std::vector<std::string>& words) {
    using quarl_tool::ConfigurationChoice;
    // Relies on a default-constructed ConfigurationChoice having the source Search, which stands
    // for "no option seen yet" in the test for repeats below. With another default, the first
    // option would already count as a second one.
    ConfigurationChoice choice;
    for (std::size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
        std::size_t taken = 1;
        ConfigurationChoice given;
        if (words[i] == "--no-config") {
            given.source = ConfigurationChoice::Source::None;
        } else if (words[i].rfind("--config=", 0) == 0) {
            // The prefix "--config=" has 9 characters, so the PATH starts at index 9.
            given = {ConfigurationChoice::Source::File, words[i].substr(9)};
        } else if (words[i] == "--config") {
            // The PATH is left empty when no word follows, which the next check turns into an
            // error.
            given = {ConfigurationChoice::Source::File, i + 1 < words.size() ? words[i + 1] : std::string()};
            taken = 2;
        } else {
            continue;
        }
        // Covers "--config" as the last word, "--config=" with nothing after it and an empty word
        // as PATH. Because the first of these returns here, the two-word erase below cannot run
        // past the end.
        if (given.source == ConfigurationChoice::Source::File && given.file.empty()) {
            std::cerr << "quarl: --config requires a PATH\n";
            return false;
        }
        // Any earlier --config or --no-config has already changed the source, so a second one is
        // refused, even the same option repeated. This is stricter than --color, where the last
        // one wins.
        if (choice.source != ConfigurationChoice::Source::Search) {
            std::cerr << "quarl: give --config PATH once, or --no-config\n";
            return false;
        }
        choice = given;
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i + taken));
        // Stay on the same position after the erase, as in take_colour_option, with the same
        // harmless wrap at 0.
        --i;
    }
    // Set once, after all words have passed, and also when no option was given, so the default
    // choice is then stored explicitly. After an error the choice is not touched.
    quarl_tool::set_configuration_choice(choice);
    return true;
}

// Carries out one command line (without the program name) and returns the exit status, which
// finish may still change. The words are taken by value because the options common to all commands
// are erased from them before the rest is looked at. That order lets those options stand before
// the command: in "quarl --color=never check a.i", words[0] is "check" by the time it is compared.
int run(std::vector<std::string> words) {
    using namespace quarl_tool;
    // Both functions print their own message, so only the status is left to give. The second is
    // not called when the first fails, so one mistake is reported at a time.
    if (!take_colour_option(words) || !take_configuration_options(words)) {
        return 2;
    }
    // Also reached when the command line held nothing but common options, for example "quarl
    // --no-config". The accesses to words[0] below depend on this check.
    if (words.empty()) {
        std::cerr << "quarl: missing command (try 'quarl --help')\n";
        return 2;
    }
    // Only the first word counts here. A --help after a command name goes to that command, which
    // answers by throwing HelpRequested.
    if (words[0] == "--help" || words[0] == "-h") {
        std::cout << main_help();
        return 0;
    }
    if (words[0] == "--version") {
        std::cout << "quarl " << QUARL_VERSION << '\n';
        return 0;
    }
    // A linear search by exact name; abbreviations are not accepted.
    for (const Command& command : commands()) {
        if (words[0] != command.name) {
            continue;
        }
        // The handlers turn every expected failure into a message and a status, so that main still
        // reaches finish and the buffered streams are flushed. They are tried from top to bottom,
        // so a handler for a derived class has to stand above the one for its base.
        try {
            // The command gets only the words after its name, and its return value is the exit
            // status.
            return command.run(std::vector<std::string>(words.begin() + 1, words.end()));
        } catch (const HelpRequested&) {
            // Help that was asked for is a result and not an error: it goes to standard output
            // with status 0.
            std::cout << command.help;
            return 0;
        } catch (const UsageError& error) {
            // Names the command in the hint, so that the user is sent to the help text that
            // describes the option or argument in question.
            std::cerr << "quarl: " << visible(error.what()) << " (try 'quarl " << command.name << " --help')\n";
            return 2;
        } catch (const std::bad_alloc&) {
            // A fixed text, since building a message could need memory again.
            std::cerr << "quarl: out of memory\n";
            return 1;
        } catch (const ConfigurationError& error) {
            // Status 2 and not 1: a mistake in the configuration counts as a wrong call, not as a
            // finding about the input files. The message is printed without the "quarl: " prefix
            // and without a hint at --help.
            std::cerr << visible(error.what()) << '\n';
            return 2;
        } catch (const quarl::Error& error) {
            // A failure past the reading of the input (a value that cannot be written, say), already
            // located by the library.
            std::cerr << visible(error.what()) << '\n';
            return 1;
        }
    }
    // Reached only when no row of the table has this name, since a matching row either returns or
    // lets an exception out of the function.
    std::cerr << "quarl: unknown command '" << visible(words[0]) << "' (try 'quarl --help')\n";
    return 2;
}

}  // namespace

// The program name is dropped by starting at argv + 1. Since run returns its status instead of
// calling exit, each status it gives passes through finish, those for usage errors and for --help
// included.
int main(int argc, char** argv) {
    // Has to come before any input or output, as its effect afterwards is implementation-defined.
    // The C++ streams then keep their own buffers, so output through C stdio (printf, say) could
    // appear out of order with theirs.
    std::ios::sync_with_stdio(false);
    // Diagnostics are written in blocks rather than a system call each, and flushed at the end.
    std::cerr.unsetf(std::ios::unitbuf);
    // run is evaluated completely before finish starts, so the flush and the check of standard
    // output see all that the command wrote.
    return finish(run(std::vector<std::string>(argv + 1, argv + argc)));
}
