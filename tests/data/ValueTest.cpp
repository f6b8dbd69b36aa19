/*
 * Pins down the rules of the value types: when two values are equal, how they turn into text and
 * integers, how a record orders its fields, and when a blob shares or copies its bytes.
 */
#include "data/Record.h"
#include "data/Value.h"

#include <gtest/gtest.h>

#include <limits>

using namespace varelta::data;

TEST(Value, EqualityByValueForPlainKindsAndByIdentityForSharedOnes) {
    EXPECT_EQ(Value(3), Value(3.0));
    EXPECT_NE(Value(3), Value("3"));
    EXPECT_EQ(Value("a"), Value(std::string("a")));
    EXPECT_EQ(Value(), Value(nullptr));
    EXPECT_NE(Value(), Value(false));
    EXPECT_EQ(Value(DateTime{5}), Value(DateTime{5}));

    Blob one(std::string("abc"));
    // Copying a Blob keeps the same block, so it compares equal to the original, while twin has
    // its own block.
    Blob same = one;
    Blob twin(std::string("abc"));
    EXPECT_EQ(Value(one), Value(same));
    EXPECT_NE(Value(one), Value(twin)) << "another block with equal bytes counts as a change";

    auto r = Record::make({{"uid", "X"}});
    EXPECT_EQ(Value(r), Value(r));
    EXPECT_NE(Value(r), Value(Record::make({{"uid", "X"}})));
    EXPECT_TRUE(Value(RecordPtr{}).isNone()) << "a null record pointer is none";
}

TEST(Value, TextForms) {
    struct Case { const char* name; Value value; std::string text; };
    const Case cases[] = {
        {"none", Value(), ""},
        {"true", Value(true), "true"},
        {"int", Value(-42), "-42"},
        {"real", Value(2.5), "2.5"},
        {"text", Value("x y"), "x y"},
        {"list", Value(List{"a", 2, ""}), "a,2,"},
        {"empty list", Value(List{}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toString(), c.text) << c.name;
}

TEST(Value, IntegerFormOnlyForNumbersInsideTheIntegerRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; Value value; std::optional<std::int64_t> integer; };
    // The range is -2^63 up to but not including 2^63. Doubles just below 2^63 are 1024 apart, so
    // the largest that fits is 9223372036854775808 - 1024 = 9223372036854774784. The lower limit
    // is itself a double and is accepted.
    const Case cases[] = {
        {"int", Value(std::int64_t{-7}), -7},
        {"real, truncated", Value(42.9), 42},
        {"negative real, truncated", Value(-42.9), -42},
        {"the largest double below 2^63", Value(9223372036854774784.0), 9223372036854774784LL},
        {"the smallest integer", Value(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {"2^63", Value(9223372036854775808.0), std::nullopt},
        {"9.3e18", Value(9.3e18), std::nullopt},
        {"1e300", Value(1e300), std::nullopt},
        {"-1e300", Value(-1e300), std::nullopt},
        {"infinity", Value(inf), std::nullopt},
        {"no number", Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {"text", Value("12"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toInteger(), c.integer) << c.name;
}

TEST(Record, KeepsInsertionOrderAndReplacesInPlace) {
    Record r{{"b", 1}, {"a", 2}};
    r.set("c", 3);
    r.set("b", 9);
    // An assertion that stops the test, because the lines below index into the fields.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.fields()[0].first, "b");
    EXPECT_EQ(r.get("b"), Value(9));
    EXPECT_TRUE(r.get("missing").isNone());
    // Removal closes the gap: b, a, c becomes b, c, so c moves from index 2 to index 1.
    EXPECT_TRUE(r.remove("a"));
    EXPECT_FALSE(r.remove("a"));
    EXPECT_EQ(r.fields()[1].first, "c");
}

TEST(Blob, AdoptsBytesWithoutCopying) {
    std::vector<std::byte> bytes(1000, std::byte{7});
    // The address has to be noted before the move, after which the vector no longer owns the
    // block.
    const std::byte* where = bytes.data();
    Blob b(std::move(bytes));
    EXPECT_EQ(b.data(), where);
    EXPECT_EQ(b.size(), 1000u);
    Blob c = Blob::copyOf(b.data(), b.size());
    EXPECT_NE(c.data(), b.data());
    EXPECT_TRUE(c.contentEquals(b));
}
