/*
 * Shows the editor's message boxes, ends the program on a fatal error and keeps the list of
 * temporary files which that exit deletes. Messages go through KivDialogRunner, and the fatal one
 * then unlinks each path still listed before it exits. A path is therefore registered while its
 * file may need deleting and taken off the list once the file should stay or is gone. Beside these
 * stand small helpers for trace text, ASCII filtering and time differences, and a licence window
 * that closes itself through its response handler.
 */
#include "resources/KivResource.h"
#include "resources/KivTrace.h"

#include "resources/KivDialogRunner.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

KivMainWindow* KivResource::m_main_window = nullptr;
KivToolbox* KivResource::m_toolbox = nullptr;
int KivResource::m_toolboxX = 0;
int KivResource::m_toolboxY = 0;
bool KivResource::m_toolbox_offset_known = false;
// Owns its strings: each entry is a g_strdup copy, freed when the path is removed.
GList* KivResource::m_temp_files = nullptr;
#ifndef KIVO_BUG_REPORT
// A build may define its own address; it has to be a string literal, because it is joined to the
// literals around it below.
#define KIVO_BUG_REPORT "kivo-devel@example.org"
#endif
const char* KivResource::m_support_address = "the Kivo developers <" KIVO_BUG_REPORT ">";
bool KivResource::m_playing = false;
bool KivResource::m_midi_echo = true;

// General MIDI program names 0..127; 30 and 31 share their name.
const char* const KivResource::m_gm_instrument_names[KivResource::INSTRUMENT_COUNT] = {
    "Piano 1", "Piano 2", "Piano 3", "Honky-tonk", "E.Piano 1", "E.Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Organ 1", "Organ 2", "Organ 3", "Church Organ", "Reed Organ", "Accordion", "Harmonica", "Bandoneon",
    "Nylon Guitar", "Steel Guitar", "Jazz Guitar", "Clean Guitar", "Guitar Mutes", "Overdrive Guitar",
    "Guitar Harmonics", "Guitar Harmonics",
    "Acoustic Bass", "Fingered Bass", "Picked Bass", "Fretless Bass", "Slap Bass 1", "Slap Bass 2",
    "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato", "Harp", "Timpani",
    "Strings", "Slow Strings", "Synth Strings 1", "Synth Strings 2", "Choir Aahs", "Voice Oohs", "Synth Vox",
    "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Mute Trumpet", "French Horns", "Brass", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Bottle Chiff", "Shakuhachi", "Whistle", "Ocarina",
    "Square Wave", "Saw Wave", "Synth Calliope", "Chiffer Lead", "Charang", "Solo Vox", "5th Saw Wave",
    "Bass & Lead",
    "Fantasia", "Warm Pad", "Poly Synth", "Space Voice", "Bowed Glass", "Metal Pad", "Halo Pad", "Sweep Pad",
    "Ice Rain", "Soundtrack", "Crystal", "Atmosphere", "Brightness", "Goblin", "Echo Drops", "Star Theme",
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shenai",
    "Tinker Bell", "Agogo", "Steel Drum", "Wood Block", "Taiko Drum", "Melodic Tom", "Synth Drum",
    "Reverse Cymbal",
    "Fret Noise", "Breath Noise", "Seashore", "Bird", "Telephone", "Helicopter", "Applause", "Gun Shot",
};

namespace {

const char* const LICENSE_TEXT =
    "Kivo, a music notation editor.\n\n"
    "This program is free software; you can redistribute it and/or modify it under the terms of the "
    "GNU General Public License as published by the Free Software Foundation; either version 2 of the "
    "License, or (at your option) any later version.\n\n"
    "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without "
    "even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU "
    "General Public License for more details.\n\n"
    "The music font KivoMusic is derived from LilyPond's Emmentaler font and is licensed under the SIL "
    "Open Font License 1.1.\n";

// Runs for every response, the OK button as well as closing the window, so the dialog is destroyed
// either way.
void licenseResponse(GtkDialog* dialog, gint, gpointer)
{
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}   // namespace

void KivResource::Info(const char* text)
{
    // Comes before the box opens: while a modal box has the keyboard, the release of Control does
    // not reach a score window.
    clearControlPressed();
    KivDialogRunner::runMessage(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text ? text : "");
}

void KivResource::Warning(const char* text)
{
    clearControlPressed();
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    gchar* message = g_strdup_printf("Internal problem detected: %s. Please contact %s", text ? text : "",
                                     m_support_address);
    KivDialogRunner::runMessage(GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, message);
    g_free(message);
    fprintf(stderr, "Warning: %s\n", text ? text : "");
}

void KivResource::Abort(const char* text)
{
    // Traced before the box, which waits for the user, so the message is already written while the
    // box is open.
    KivTrace::printf("%s\n", text ? text : "");
    gchar* message = g_strdup_printf(
        "Internal error detected: %s. Excuse the program must be terminated :-((( Please contact %s",
        text ? text : "", m_support_address);
    KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, message);
    g_free(message);
    // The print spool files would otherwise stay behind.
    for (GList* node = m_temp_files; node; node = node->next) unlink(static_cast<const char*>(node->data));
    // Exit code 10 tells the caller of a fatal end; exit still runs the atexit handlers and
    // flushes stdio.
    exit(10);
}

void KivResource::debugMessage(int level, const char* format, ...)
{
    // Levels 0 and 1 are dropped before any formatting is done; 2 and above are written.
    if (level < 2) return;
    va_list args;
    va_start(args, format);
    gchar* text = g_strdup_vprintf(format, args);
    va_end(args);
    KivTrace::write(text);
    g_free(text);
}

void KivResource::addTempFile(const char* path)
{
    if (path == nullptr) return;
    // Copied, so the caller may free its path. Duplicates are kept: a path added twice must be
    // removed twice.
    m_temp_files = g_list_append(m_temp_files, g_strdup(path));
}

void KivResource::removeTempFile(const char* path)
{
    if (path == nullptr) return;
    for (GList* node = m_temp_files; node; node = node->next) {
        // Compares the characters, not the pointers, since the list holds copies.
        if (strcmp(static_cast<const char*>(node->data), path) != 0) continue;
        g_free(node->data);
        // The head changes when the first link goes, so the result must be stored. The node is
        // freed here, and the loop must not step on from it.
        m_temp_files = g_list_delete_link(m_temp_files, node);
        return;
    }
}

void KivResource::removeNonAsciiChars(char* text)
{
    if (text == nullptr) return;
    // Compacts in place: out never passes in, so no unread byte is overwritten. Each byte of a
    // multi-byte UTF-8 character has its high bit set, so such a character vanishes whole: "Café
    // 1" becomes "Caf 1".
    char* out = text;
    for (const char* in = text; *in; ++in)
        if ((static_cast<unsigned char>(*in) & 0x80) == 0) *out++ = *in;
    *out = '\0';
}

long long KivResource::subtractTimevals(const struct timeval* a, const struct timeval* b)
{
    // A negative microsecond part borrows from the seconds: 5 s 100 us minus 4 s 999900 us is
    // 1000000 - 999800 = 200. The casts come before the multiplication, so it is done in 64 bits
    // even where time_t is narrower.
    const long long diff = (static_cast<long long>(a->tv_sec) - static_cast<long long>(b->tv_sec)) * 1000000LL +
                           (static_cast<long long>(a->tv_usec) - static_cast<long long>(b->tv_usec));
    return diff > 0 ? diff : 0;
}

void KivResource::showLicense(GtkWindow* parent)
{
    // Modal, but not run in a loop of its own: the function returns once the dialog is shown, and
    // the response handler ends it later. The button list must end with NULL.
    GtkWidget* dialog = gtk_dialog_new_with_buttons("LICENSE", parent,
                                                    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                                                GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    "gtk-ok", GTK_RESPONSE_ACCEPT, NULL);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scrolled, 500, 300);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), LICENSE_TEXT, -1);
    // A text view scrolls natively, so it goes straight into the scrolled window without a
    // viewport.
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    // Expand and fill let the text area grow when the user enlarges the dialog.
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), scrolled, TRUE, TRUE, 0);
    g_signal_connect(dialog, "response", G_CALLBACK(licenseResponse), nullptr);
    KivDialogRunner::makeOkDefault(GTK_DIALOG(dialog));
    // Shows the children too; widgets created here start hidden.
    gtk_widget_show_all(dialog);
}
