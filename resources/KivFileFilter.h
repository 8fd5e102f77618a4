#ifndef KIV_FILE_FILTER_H
#define KIV_FILE_FILTER_H

// Adds the named filters of a file chooser and sets the folder it opens in.

#include <gtk/gtk.h>

class KivFileFilter {
public:
    // A filter of one pattern, added to the chooser; the chooser owns it.
    static GtkFileFilter *add(GtkWidget *chooser, const char *name, const char *pattern)
    {
        GtkFileFilter *filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, name);
        gtk_file_filter_add_pattern(filter, pattern);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        return filter;
    }

    // The chooser opens in folder when that can be opened, else in the working directory
    // (never in GTK's "Recently Used", where a typed name has no folder). True: folder taken.
    static bool openIn(GtkWidget *chooser, const char *folder);
};

#endif
