/*
 * Checks that a new sink replaces the current one and that setSink returns the replaced sink, so
 * temporary sinks can be nested.
 */
#include "data/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using varelta::data::Diagnostics;

TEST(Diagnostics, InstalledSinkReceivesLinesAndPreviousSinkComesBack) {
    std::vector<std::string> outer, inner;
    auto original = Diagnostics::setSink([&](const std::string& l) { outer.push_back(l); });
    auto previous = Diagnostics::setSink([&](const std::string& l) { inner.push_back(l); });
    Diagnostics::write("one");
    Diagnostics::setSink(std::move(previous));
    Diagnostics::write("two");
    // Restored last, because the outer sink refers to a local vector.
    Diagnostics::setSink(std::move(original));

    EXPECT_EQ(inner, std::vector<std::string>{"one"});
    EXPECT_EQ(outer, std::vector<std::string>{"two"});
}
