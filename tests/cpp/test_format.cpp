// The formatter: a table of layouts and what they become, idempotence on each, refusals, and the
// read-back check that guards every result.
#include <gtest/gtest.h>

#include <string>

#include "same_meaning.h"
#include "quarl/format.h"

namespace {

// One row of the table. The options come last and have defaults, so a row states them only up to
// the last one it changes: the tab row has to give `align` as false to reach `indent_text`.
struct LayoutCase {
    const char* name;
    const char* input;
    const char* expected;
    bool align = false;
    const char* indent_text = "  ";
    bool keep_alignment = false;
};

// Takes the options in the order of LayoutCase and with the same defaults, so a call with a text
// alone means two blanks per level and no alignment.
std::string format(const std::string& text, bool align = false, const std::string& indent_text = "  ",
                   bool keep_alignment = false) {
    quarl::FormatOptions options;
    options.align = align;
    options.indent_text = indent_text;
    options.keep_alignment = keep_alignment;
    return quarl::format_text(text, options);
}

// Two rules are easier to read with numbers. Alignment lines up the ends of the operators: after
// `long_name` the `:=` fills columns 11 and 12, so the `=` after `a` goes to column 12; the values
// start at 14, and the widest, `'p q'`, puts the comments at 20. A comment line does not end such
// a run, but a blank line, a header, an include or a fmt off block does. Rows of an array go under
// the first character after the quote: `  m = '` is seven characters wide, so its rows get seven
// blanks.
const LayoutCase kLayouts[] = {
    {"spacing_around_operators", "a=1\nb   :=  2\nc:override=3\n", "a = 1\nb := 2\nc :override= 3\n"},
    {"indentation_by_depth_from_tabs_and_odd_blanks",
     "[A]\n\tx = 1\n      [./B]\ny = 2\n   []\n []\n", "[A]\n  x = 1\n  [./B]\n    y = 2\n  []\n[]\n"},
    {"indent_text_tab", "[A]\nx = 1\n[]\n", "[A]\n\tx = 1\n[]\n", false, "\t"},
    {"indent_text_empty", "[A]\n  x = 1\n[]\n", "[A]\nx = 1\n[]\n", false, ""},
    {"crlf_kept_throughout", "a=1\r\n\r\n\r\n[A]\r\nb=2\n[]", "a = 1\r\n\r\n[A]\r\n  b = 2\r\n[]\r\n"},
    {"lf_file_stays_lf", "a=1\nb=2\r\n", "a = 1\nb = 2\n"},
    {"cr_only_file_stays_cr", "a=1\r[A]\rb=2\r[]", "a = 1\r[A]\r  b = 2\r[]\r"},
    {"blank_runs_folded_and_ends_trimmed", "\n\n  \na = 1   \n\n\n\t\nb = 2\n\n\n", "a = 1\n\nb = 2\n"},
    {"final_line_feed_added", "a = 1", "a = 1\n"},
    {"only_blank_lines", "\n \n\t\n", ""},
    {"inline_comments_stay_on_their_line",
     "a = 1    # one  \n[A]   # sec\n  b=2#two\n[]  # end\n", "a = 1 # one\n[A] # sec\n  b = 2 #two\n[] # end\n"},
    {"comments_at_odd_indentation_and_commented_out_fields",
     "[A]\n        # note\n#b = 2\nc = 3\n   # trailing\n[]\n", "[A]\n  # note\n  #b = 2\n  c = 3\n  # trailing\n[]\n"},
    {"unaligned_block_without_align", "a    = 1\nlong = 2\n", "a = 1\nlong = 2\n"},
    {"align_operators_and_comments", "a=1 # x\nlong_name := 22 # y\n# between\nmid = 'p q' # z\n\nnext = 4 # w\n",
     "a          = 1     # x\nlong_name := 22    # y\n# between\nmid        = 'p q' # z\n\nnext = 4 # w\n", true},
    {"align_stops_at_headers_and_includes", "a = 1\n[S]\nbb = 2\nccc = 3\n[]\n!include x.i\ndddd = 4\n",
     "a = 1\n[S]\n  bb  = 2\n  ccc = 3\n[]\n!include x.i\ndddd = 4\n", true},
    {"multi_line_array_rows_under_the_first", "[A]\nm = '1 2 3   \n         4 5 6\n\t7 8 9'\n[]\n",
     "[A]\n  m = '1 2 3\n       4 5 6\n       7 8 9'\n[]\n"},
    {"multi_line_array_with_rows_and_lone_closing_quote", "m = \"1 2;\n 3 4\n    \"\n",
     "m = \"1 2;\n     3 4\n    \"\n"},
    {"multi_line_array_aligned_after_padding", "ab = 1\nm = '1 2\n 3 4'\n",
     "ab = 1\nm  = '1 2\n      3 4'\n", true},
    {"multi_line_array_opening_on_its_own_line", "m = '\n      1 2\n  3 4'\n", "m = '\n     1 2\n     3 4'\n"},
    {"multi_line_array_in_crlf_file", "m = '1 2\r\n     3 4'\r\n", "m = '1 2\r\n     3 4'\r\n"},
    {"triple_quotes_untouched_inside", "[A]\nt = '''  keep   \n\tall  of\n\n\nthis '''   # c\n[]\n",
     "[A]\n  t = '''  keep   \n\tall  of\n\n\nthis ''' # c\n[]\n"},
    {"include_override_and_paths_kept", "!include   base.i\n[a/b]\nc/d:=1\n[]\n",
     "!include base.i\n[a/b]\n  c/d := 1\n[]\n"},
    {"several_items_on_one_line_get_a_line_each", "[s] z = 3 []\n", "[s]\n  z = 3\n[]\n"},
    {"expression_spanning_lines_left_as_written", "n = 2\nv = '${n\n   } 4'\n", "n = 2\nv = '${n\n   } 4'\n"},
    {"stray_carriage_return_before_an_item", "a=1\n\r!include x.i\n", "a = 1\n!include x.i\n"},
    {"byte_order_mark_alone", "\xEF\xBB\xBF\n \n", "\xEF\xBB\xBF"},
    {"byte_order_mark_kept", "\xEF\xBB\xBF  a=1\n", "\xEF\xBB\xBF" "a = 1\n"},
    {"keep_alignment_keeps_wide_gaps_and_mends_missing_ones",
     "[A]\n    nx   = 40   # cells\n  ny\t=  8 # rows\n  z=1#c\n  m  = '1 2\n 3 4'   # m\n[]\n",
     "[A]\n  nx   = 40   # cells\n  ny\t=  8 # rows\n  z = 1 #c\n  m  = '1 2\n        3 4'   # m\n[]\n", false, "  ", true},
    {"align_wins_over_keep_alignment", "a   = 1\nbb = 2\n", "a  = 1\nbb = 2\n", true, "  ", true},
    {"fmt_off_block_copied_as_written",
     "a=1\n[A]\n      # quarl: fmt off\nb   =   2\n\n\n  c=3   \n   #quarl: fmt on\nd=4\n[]\n",
     "a = 1\n[A]\n  # quarl: fmt off\nb   =   2\n\n\n  c=3   \n  #quarl: fmt on\n  d = 4\n[]\n"},
    {"fmt_off_to_the_end_of_the_file", "a=1\n# quarl: fmt off\nb=2\n\n\nc=3", "a = 1\n# quarl: fmt off\nb=2\n\n\nc=3"},
    {"fmt_off_block_ends_alignment_runs", "a=1\n# quarl: fmt off\nlong_name=2\n# quarl: fmt on\nbb=3\nc=4\n",
     "a = 1\n# quarl: fmt off\nlong_name=2\n# quarl: fmt on\nbb = 3\nc  = 4\n", true},
    {"fmt_off_only_as_a_comment_line", "a=1 # quarl: fmt off\nb=2\n", "a = 1 # quarl: fmt off\nb = 2\n"},
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, FormatAsExpectedAndStayFormatted) {
    const LayoutCase& layout = GetParam();
    const std::string formatted = format(layout.input, layout.align, layout.indent_text, layout.keep_alignment);
    EXPECT_EQ(formatted, layout.expected);
    // The second pass must use the same options as the first. With the defaults, the layout
    // indented by a tab would be changed to two blanks and fail here, although the formatter did
    // nothing wrong.
    EXPECT_EQ(format(formatted, layout.align, layout.indent_text, layout.keep_alignment), formatted);
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Format, Layouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(Format, RefusesTextThatDoesNotParseWithItsDiagnostics) {
    try {
        quarl::format_text("[A]\nx = 1\nx = 2\n", {}, "dup.i");
        FAIL() << "a duplicate field must be refused";
    } catch (const quarl::Error& error) {
        EXPECT_EQ(error.messages().front().filename, "dup.i");
        EXPECT_EQ(error.messages().front().line, 3);
    }
    // A header without its closing bracket, then a second operator where a value should be: both
    // must throw and not come back half formatted.
    EXPECT_THROW(format("[A\nx = 1\n"), quarl::Error);
    EXPECT_THROW(format("x = = 1\n"), quarl::Error);
}

TEST(Format, RefusesIndentationThatIsNotBlank) {
    // Indented with `# `, the field would come out as `# x = 1`, a comment, and its value would be
    // lost.
    EXPECT_THROW(format("[A]\nx = 1\n[]\n", false, "# "), quarl::Error);
}

// The read-back check itself: given a text and a candidate, it names the first place where the
// candidate would say something else.
struct ReadBackCase {
    const char* name;
    const char* original;
    const char* candidate;
    // True when the two texts differ in layout alone, so that no difference may be found.
    bool same;
};

class ReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBack, FindsEveryChangeOfMeaningAndNoLayoutChange) {
    const ReadBackCase& c = GetParam();
    const std::string original = c.original;
    const std::string candidate = c.candidate;
    // Each text is read on its own and then handed to first_difference together with its reading,
    // so the two must stay paired: `a` with the original, `b` with the candidate.
    quarl_detail::FileReading a = quarl_detail::read_items({}, original);
    quarl_detail::FileReading b = quarl_detail::read_items({}, candidate);
    // A pair is only worth comparing when both sides gave a tree. A row with a typing error stops
    // here and does not pass as a difference.
    ASSERT_TRUE(a.tree.root && b.tree.root);
    EXPECT_EQ(!quarl_detail::first_difference(original, a, candidate, b).has_value(), c.same)
        << c.original << " -> " << c.candidate;
}

// The line between layout and meaning is fine in places. Moving the row `3 4` to another column is
// layout, but joining it to `1 2` is not; blanks inside triple quotes count as text; and `a/b = 1`
// differs from a bracketed `[a]` that holds `b = 1`, though both set the same field. New rows
// should keep such near pairs together.
INSTANTIATE_TEST_SUITE_P(
    Format, ReadBack,
    ::testing::Values(ReadBackCase{"blank_runs_folded", "a=1\n\n\nb=2\n", "a = 1\n\nb = 2\n", true},
                      ReadBackCase{"rows_moved", "m = '1 2\n    3 4'\n", "m = '1 2\n 3 4'\n", true},
                      ReadBackCase{"trailing_blanks_of_comment", "a = 1 # c  \n", "a = 1 # c\n", true},
                      ReadBackCase{"value_changed", "a = 1\n", "a = 2\n", false},
                      ReadBackCase{"operator_changed", "a = 1\n", "a := 1\n", false},
                      ReadBackCase{"order_changed", "a = 1\nb = 2\n", "b = 2\na = 1\n", false},
                      ReadBackCase{"rows_joined", "m = '1 2\n3 4'\n", "m = '1 2 3 4'\n", false},
                      ReadBackCase{"comment_moved_off_its_line", "a = 1 # c\n", "a = 1\n# c\n", false},
                      ReadBackCase{"path_made_section", "a/b = 1\n", "[a]\nb = 1\n[]\n", false},
                      ReadBackCase{"include_target_changed", "!include x.i\n", "!include y.i\n", false},
                      ReadBackCase{"triple_quoted_text_changed", "t = '''a\n  b'''\n", "t = '''a\nb'''\n", false},
                      ReadBackCase{"comment_added", "a = 1\n", "a = 1\n# new\n", false}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return info.param.name; });

}  // namespace
