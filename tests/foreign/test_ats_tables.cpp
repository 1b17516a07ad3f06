#include <gtest/gtest.h>
#include "foreign/Ats2009.h"
TEST(AtsTables, Placeholder) { foreign::AtsPoleSet p; EXPECT_EQ(p.PoleCount(), 0); }
