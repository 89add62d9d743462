// The QEL grammar. Every action is a value hand-over or one call into the ParseDriver.
%require "3.8"
%language "c++"
%skeleton "lalr1.cc"

%define api.namespace {quarl_detail}
%define api.parser.class {Parser}
%define api.value.type variant
%define api.value.automove
%define api.location.type {quarl_detail::location}
%define parse.error verbose
%locations

%param {ParseDriver& driver}

%code requires {
#include <memory>
#include <string>
#include <vector>

#include "location.h"
#include "quarl/node.h"

namespace quarl_detail {
class ParseDriver;
using NodeList = std::vector<std::unique_ptr<quarl::Node>>;
}
}

%code {
#include "parse_driver.h"

namespace quarl_detail {

// The parser pulls its tokens from the driver, which runs the scanner.
inline int yylex(Parser::value_type* value, location* loc, ParseDriver& driver) { return driver.lex(value, loc); }

}  // namespace quarl_detail
}

// The token codes 258 to 274 follow from this order; ']' keeps its character code 93.
%token END 0 "end of file"
%token <std::string> SECTION_PATH "section path"
%token <std::string> IDENTIFIER "identifier"
%token <std::string> INTEGER "integer"
%token <std::string> FLOAT "floating-point number"
%token <std::string> UNQUOTED_STRING "unquoted string"
%token <std::string> ARRAY_ELEMENT "array element"
%token <std::string> BRACE_EXPRESSION "brace expression"
%token <std::string> COMMENT "comment"
%token <std::string> INCLUDE_PATH "include path"
%token SECTION_BEGIN "["
%token SECTION_END "[]"
%token ASSIGN "="
%token OVERRIDE ":="
%token QUOTE "'"
%token SEMICOLON ";"
%token INCLUDE_KEYWORD "!include"
%token BLANK_LINE "blank line"

%nterm start
%nterm <NodeList> items
%nterm <std::unique_ptr<quarl::Node>> item section field
%nterm <std::string> assign_op value scalar
%nterm <NodeList> array_rows array_row
%nterm <std::string> array_elem
%nterm <std::unique_ptr<quarl::Node>> include comment blank

%%

start: items                    { driver.set_root($1); }
     ;

items: %empty                   { }
     | items item               { $$ = $1; $$.push_back($2); }
     ;

item: section                   { $$ = $1; }
    | field                     { $$ = $1; }
    | comment                   { $$ = $1; }
    | blank                     { $$ = $1; }
    | include                   { $$ = $1; }
    ;

section: "[" SECTION_PATH ']' items "[]"    { $$ = driver.build_section($2, $4, @$); }
       ;

field: IDENTIFIER assign_op value           { $$ = driver.build_scanned_field($1, $2 == ":=", $3, @$, @3.begin); }
     ;

assign_op: "="                  { $$ = "="; }
         | ":="                 { $$ = ":="; }
         ;

value: scalar                   { $$ = $1; }
     | "'" array_rows "'"   { $$ = driver.build_array_value($2); }
     | "'" "'"          { $$ = "''"; }
     ;

scalar: INTEGER                 { $$ = $1; }
      | FLOAT                   { $$ = $1; }
      | UNQUOTED_STRING         { $$ = $1; }
      | BRACE_EXPRESSION        { $$ = $1; }
      ;

array_rows: array_row           { $$ = $1; }
          | array_rows ";" array_row    { $$ = $1; driver.append_array_row($$, $3); }
          ;

array_row: array_elem           { $$ = driver.begin_array_row($1); }
         | array_row array_elem { $$ = $1; driver.append_array_element($$, $2); }
         ;

array_elem: ARRAY_ELEMENT       { $$ = $1; }
          | INTEGER             { $$ = $1; }
          | FLOAT               { $$ = $1; }
          | BRACE_EXPRESSION    { $$ = $1; }
          ;

include: "!include" INCLUDE_PATH    { $$ = driver.build_include($2, @$); }
       ;

comment: COMMENT                { $$ = driver.build_comment($1, @1); }
       ;

blank: BLANK_LINE               { $$ = std::make_unique<quarl::Blank>(); }
       ;

%%

void quarl_detail::Parser::error(const location& loc, const std::string& message) {
    driver.report_error(loc, message);
}
