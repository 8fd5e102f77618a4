// The replay time line of the window's score, shared by replay and the MIDI export, and the
// MIDI export action.

#include "mainwindow/KivMainWindow.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "resources/KivDialogRunner.h"
#include "resources/KivMidiEvent.h"
#include "score/KivPage.h"

// Builds the MIDI time line of the score and, for an export, writes it to a file. The channels are
// set up from the staff contexts, then the pages add their events, then time signatures and
// fermata tempo changes go in, and after that repeats are written out and jumps handled. The later
// steps work on what the earlier ones left in the list kept by KivResource, so their order
// matters. The export action settles the name and opens the file, and writeMidiFile rebuilds the
// time line before writing.
void KivMainWindow::prepareReplayTimeLine(bool keyEvents)
{
    int staffCount = m_staff_count < MAX_STAFFS ? m_staff_count : MAX_STAFFS;
    for (int i = 0; i < staffCount; i++) {
        StaffContext &context = m_staff_contexts[i];
        int channel = context.m_midi_channel & 0x0f;
        context.m_current_midi_channel = (unsigned char) channel;
        context.m_playback_octave_offset = 0;
        for (int k = 0; k < VOICES_PER_STAFF; k++) {
            StaffVoiceContext &voice = context.m_voices[k];
            voice.m_current_midi_program = voice.m_midi_program;
            // Unless the staff has different voices, voice 0 gives the volume for each of its
            // voices. The cap is 127 because a MIDI data byte holds seven bits.
            int volume = context.m_different_voices ? voice.m_volume : context.m_voices[0].m_volume;
            KivResource::setChannelVolume(channel, k, volume > 127 ? 127 : volume);
        }
    }
    for (int i = 0; i < staffCount; i++) {
        const StaffContext &context = m_staff_contexts[i];
        int channel = context.m_midi_channel & 0x0f;
        KivResource::sendController(10, channel, context.m_voices[0].m_pan);
        // Controller 42 is the fine part of pan, controller 10, so zeroing it leaves just the
        // coarse value sent above.
        KivResource::sendController(42, channel, 0);
        KivResource::sendController(91, channel, context.m_reverb);
        KivResource::sendController(93, channel, context.m_chorus);
    }
    KivResource::prepareMidiEventList(m_tempo_inverse);
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->collectMidiEvents(keyEvents);
    // Time-signature changes go into the time line, so that repeats move and copy them.
    for (GList *l = m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *record = (SpecialMeasure *) l->data;
        unsigned long long time = 0;
        if ((record->m_type & TIMSIG) && findTimeOfMeasure(record->m_measure_number, &time))
            KivResource::addTimesigEntry(time, record->m_numerator, record->m_denominator);
    }
    KivResource::addFermataTempoChanges();
    unrollRepeats();
    KivResource::handleJumps();
}

// Needs the special measures in rising order, since start comes from an earlier record than the
// close that uses it. With an open at 3, a first ending at 5 and a close at 6, the call is
// copyAllBetweenMeasures(3, 5, 6), and the next section starts at 6. A close without an open
// before it repeats from measure 1; -1 means no first ending.
void KivMainWindow::unrollRepeats()
{
    int start = 1, firstEnding = -1;
    for (GList *l = m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *record = (SpecialMeasure *) l->data;
        int m = record->m_measure_number;
        switch (record->m_type & SPEC_MEASURE_BAR_MASK) {
        case REPEAT_CLOSE:
            KivResource::copyAllBetweenMeasures(start, firstEnding, m);
            // The music after a close starts a new section.
            start = m;
            firstEnding = -1;
            break;
        case REPEAT_OPEN_CLOSE:
            KivResource::copyAllBetweenMeasures(start, -1, m);
            start = m;
            firstEnding = -1;
            break;
        case REPEAT_OPEN:
            start = m;
            break;
        default:
            break;
        }
        // Tested after the switch, so that a first ending starting in the same measure as a close
        // belongs to the next section and is not wiped by the reset.
        if ((record->m_type & SPEC_MEASURE_START_MASK) == REP1START) firstEnding = m;
    }
}

// Takes over the open file and closes it on success and failure alike. Buffered data may fail to
// reach the disk as late as fflush or fclose, so both results count. On failure the incomplete
// file is removed and the user is told.
bool KivMainWindow::writeMidiFile(FILE *out, const char *path)
{
    prepareReplayTimeLine(true);
    bool ok = KivResource::exportMidi(out, this);
    if (fflush(out) != 0 || ferror(out) != 0) ok = false;
    if (fclose(out) != 0) ok = false;
    if (!ok) {
        unlink(path);
        gchar *text = g_strdup_printf("Cannot write %s", path);
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, m_window);
        g_free(text);
    }
    return ok;
}

namespace {

// The name with a final ".kiv" replaced by ".mid".
std::string proposedMidiName(const char *fileName)
{
    // "song.kiv" becomes "song.mid", while "song.v2" keeps its ending and becomes "song.v2.mid".
    std::string name = fileName;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".kiv") == 0) name.erase(dot);
    return name + ".mid";
}

bool hasMidiSuffix(const std::string &name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    return name.compare(dot, std::string::npos, ".mid") == 0 || name.compare(dot, std::string::npos, ".midi") == 0;
}

} // namespace

std::string KivMainWindow::midiExportName(const std::string &chosen, bool midiFilter)
{
    if (midiFilter && !hasMidiSuffix(chosen)) return chosen + ".mid";
    return chosen;
}

void KivMainWindow::export_midi(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    // Replay uses the same time line, which an export would rebuild under it.
    if (window == nullptr || KivResource::m_playing) return;
    GtkWidget *chooser = gtk_file_chooser_dialog_new("Export MIDI", window->m_window, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                     "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-save",
                                                     GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter *midiFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(midiFilter, "*.mid (MIDI-Files)");
    gtk_file_filter_add_pattern(midiFilter, "*.mid");
    gtk_file_filter_add_pattern(midiFilter, "*.midi");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), midiFilter);
    GtkFileFilter *allFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(allFilter, "* (All Files)");
    gtk_file_filter_add_pattern(allFilter, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), allFilter);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), midiFilter);
    if (window->m_file_name[0] != '\0') {
        std::string proposed = proposedMidiName(window->m_file_name);
        // Setting the full path leads the chooser to the score's folder; the name is then set
        // separately because the proposed file need not exist yet.
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), proposed.c_str());
        gchar *base = g_path_get_basename(proposed.c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), base);
        g_free(base);
    }
    std::string name;
    int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &name);
    if (response != GTK_RESPONSE_ACCEPT || name.empty()) {
        gtk_widget_destroy(chooser);
        return;
    }
    // The filter has to be read while the chooser still exists.
    name = midiExportName(name, gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)) == midiFilter);
    gtk_widget_destroy(chooser);

    struct stat info;
    // Tests the final name, so choosing "song" under the MIDI filter asks about "song.mid".
    if (stat(name.c_str(), &info) == 0) {
        gchar *text = g_strdup_printf("File %s already exists. Overwrite ?", name.c_str());
        int answer = KivDialogRunner::runMessage(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, text, window->m_window);
        g_free(text);
        if (answer != GTK_RESPONSE_YES) return;
    }
    FILE *out = fopen(name.c_str(), "w");
    if (out == nullptr) {
        gchar *text = g_strdup_printf("Cannot open %s for writing", name.c_str());
        KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, window->m_window);
        g_free(text);
        return;
    }
    window->writeMidiFile(out, name.c_str());
}
