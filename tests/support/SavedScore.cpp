// Saves a window's score to a temporary file and reads the text back.

#include "support/SavedScore.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <cstdio>

#include "mainwindow/KivMainWindow.h"

std::string savedScoreText(KivMainWindow *window)
{
    gchar *path = nullptr;
    int fd = g_file_open_tmp("kivo-saved-XXXXXX.kiv", &path, nullptr);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(window->saveScore(fdopen(fd, "w")));
    gchar *contents = nullptr;
    gsize length = 0;
    EXPECT_TRUE(g_file_get_contents(path, &contents, &length, nullptr));
    std::string text(contents != nullptr ? contents : "", length);
    g_free(contents);
    g_unlink(path);
    g_free(path);
    return text;
}
