/*
 * Checks how byte counts are turned into short texts in KB, MB or GB, including the values next to
 * each change of unit.
 */
#include "ui/utils/ByteSize.h"

#include <gtest/gtest.h>

using namespace varelta;

TEST(ByteSize, ShowsEachRangeInItsUnitJoinedByANoBreakSpace) {
    const struct {
        std::int64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {27 * 1048576 + 524288, "27.5 MB"},
        {1023 * 1048576LL, "1023.0 MB"},
        {1073741824LL - 10000, "1.0 GB"}, // would round to 1024.0 MB
        {5LL * 1073741824LL + 107374182LL, "5.1 GB"},
        {-5, "0 KB"},
    };
    for (const auto& c : cases) {
        const QString text = ByteSize::text(c.bytes);
        EXPECT_EQ(text, QString::fromUtf8(c.shown).replace(QLatin1Char(' '), QChar(0x00A0))) << c.bytes;
        EXPECT_FALSE(text.contains(QLatin1Char(' '))) << "a plain space may break the line: " << c.bytes;
    }
}
