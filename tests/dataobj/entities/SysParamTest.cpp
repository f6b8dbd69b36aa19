/*
 * Checks which parameter values count as true, first through the static function and then through
 * an object's own value.
 */
#include "dataobj/entities/SysParam.h"

#include <gtest/gtest.h>

using varelta::SysParam;

TEST(SysParam, IsParamValTrueAcceptsOnlyTheFourTrueWordsInAnyCase) {
    struct Case {
        std::optional<std::string> value;
        bool expected;
    };
    // The whole value must match: spaces are not trimmed, "y" and "t" are no short forms, and "11"
    // is not "1".
    const std::vector<Case> cases = {
        {"on", true},     {"Yes", true}, {"1", true},           {"TRUE", true},
        {"true", true},   {"oN", true},  {"FALSE", false},      {"0", false},
        {"no", false},    {"", false},   {std::nullopt, false}, {" TRUE", false},
        {"TRUE ", false}, {"y", false},  {"t", false},          {"11", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SysParam::isParamValTrue(c.value), c.expected)
            << (c.value ? "\"" + *c.value + "\"" : "none");
}

TEST(SysParam, IsTrueReadsItsOwnValue) {
    SysParam p;
    // A new object's value counts as false.
    EXPECT_FALSE(p.isTrue());
    p.setParamvalue("yes");
    EXPECT_TRUE(p.isTrue());
    p.setParamvalue("FALSE");
    EXPECT_FALSE(p.isTrue());
}
