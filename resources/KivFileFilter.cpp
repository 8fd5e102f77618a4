/*
 * Opens a file chooser in a given folder, falling back to the current working directory.
 */
#include "resources/KivFileFilter.h"

bool KivFileFilter::openIn(GtkWidget *chooser, const char *folder)
{
    if (folder != nullptr && folder[0] != '\0') {
        // Opening serves only as a test that the folder exists and is readable.
        GDir *dir = g_dir_open(folder, 0, nullptr);
        if (dir != nullptr) {
            g_dir_close(dir);
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
            return true;
        }
    }
    gchar *cwd = g_get_current_dir();
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), cwd);
    g_free(cwd);
    return false;
}
