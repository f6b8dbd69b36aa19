#include "dataobj/entities/EmpDetail.h"

#include <gtest/gtest.h>

using varelta::EmpDetail;

TEST(EmpDetail, PositionKeepsWholeMillisecondsOnly) {
    EmpDetail d;
    d.setPosition(99.9);
    EXPECT_EQ(d.position(), 99);
    // Through the property table too, as the framework writes it.
    d.set("position", 1234.75);
    EXPECT_EQ(d.get("position").toNumber(), 1234);
    d.set("position", "5000.5");
    EXPECT_EQ(d.position(), 5000);
}
