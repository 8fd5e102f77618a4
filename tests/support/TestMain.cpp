#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests that need widgets check for a display themselves; model tests run without one.
    gtk_init_check(&argc, &argv);
    return RUN_ALL_TESTS();
}
