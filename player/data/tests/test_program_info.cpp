/*
 * Checks that a default-constructed BaseProgramInfo starts with videostandard 16.
 */
#include <gtest/gtest.h>
#include "player/data/program_info.h"
TEST(BaseProgramInfo, Builds) { KORVAN::PROGRAM::BaseProgramInfo r; EXPECT_EQ(r.videostandard, 16); }
