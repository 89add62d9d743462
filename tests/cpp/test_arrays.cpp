// Quoted arrays: the value text rebuilt from the elements, keeping the spacing inside rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parse_driver.h"
#include "quarl/parse.h"

namespace {

std::string array_value(const std::string& text) {
    auto root = quarl::parse_text("x = " + text);
    return static_cast<const quarl::Field*>(root->find("x"))->raw_val();
}

}  // namespace

TEST(Arrays, ValueText) {
    struct Case {
        std::string input;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"'1 2; 3'", "'1 2; 3'"},
        {"' 1   2 ;\n  3\t4 '", "'1   2; 3\t4'"},
        {"\"a b\"", "'a b'"},
        {"'${a}b c${d} e'", "'${a}b c${d} e'"},
        {"' '", "''"},
        {"''", "''"},
        {"\"\"", "''"},
        {"'\n'", "''"},
        {"'1   2'", "'1   2'"},
        {"'1\n  2'", "'1\n  2'"},
        {"'1;2;3'", "'1; 2; 3'"},
        {"'a\r\nb'", "'a\r\nb'"},
        {"'1.5 -2 x1 ${v w}'", "'1.5 -2 x1 ${v w}'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        EXPECT_EQ(array_value(c.input), c.value);
    }
}

TEST(Arrays, SpacingAfterTheLastElementIsNotKept) {
    // The reduction of an element runs before the token after it is read, so the spacing that
    // follows the last element of a row never reaches a separator.
    EXPECT_EQ(array_value("'1 2   ;   3   '"), "'1 2; 3'");
}

TEST(Arrays, BuildArrayValueFromCarriers) {
    quarl_detail::ParseDriver driver("", "");
    auto element = [](const std::string& separator, const std::string& value) {
        return std::make_unique<quarl::Field>(separator, value, false, '\'');
    };
    quarl_detail::NodeList entries;
    entries.push_back(element("", "1"));
    entries.push_back(element(" ", "2"));
    entries.push_back(nullptr);
    entries.push_back(element(" ", "3"));
    entries.push_back(element("  ", "4"));
    EXPECT_EQ(driver.build_array_value(std::move(entries)), "'1 2; 3  4'");

    quarl_detail::NodeList same;
    same.push_back(element("", "1"));
    same.push_back(element(" ", "2"));
    same.push_back(nullptr);
    same.push_back(element("", "3"));
    same.push_back(element("  ", "4"));
    EXPECT_EQ(driver.build_array_value(std::move(same)), "'1 2; 3  4'");

    EXPECT_EQ(driver.build_array_value({}), "''");
}
