/*
 * A single test that passes whenever the binary builds, links and starts.
 */
#include <gtest/gtest.h>

TEST(Build, LinksTheLibrary)
{
    SUCCEED();
}
