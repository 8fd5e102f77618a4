// The chord-name dialog: in main-window mode it stays open, arms the window's placing of a
// chord name at each change and goes when cancelled or when its window goes; in modal mode it
// answers like any dialog.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstring>
#include <functional>
#include <string>

#include "dialogs/KivChordNameDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "score/KivScoreConstants.h"
#include "support/InputWindow.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"

namespace {

GtkWidget *find(GtkWidget *dialog, const char *name)
{
    return KivDialogRunner::findWidget(dialog, name);
}

void setText(GtkWidget *dialog, const char *entry, const char *text)
{
    gtk_entry_set_text(GTK_ENTRY(find(dialog, entry)), text);
}

void keyRelease(GtkWidget *dialog, const char *entry)
{
    GtkWidget *widget = find(dialog, entry);
    GdkEventKey event = {};
    event.type = GDK_KEY_RELEASE;
    event.window = gtk_widget_get_window(widget);
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "key-release-event", &event, &handled);
}

struct ChordNameDialog : ::testing::Test {
    void SetUp() override
    {
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
        responder()->clear();
        remembered_chord_name_size = 0.4;
        remembered_chord_name_position = 0.4;
    }
    void TearDown() override
    {
        responder()->clear();
        InputWindow::runPendingEvents();
    }
    void answer(int response, std::function<void(GtkWidget *)> hook = nullptr)
    {
        responder()->setDefaultResponse(response);
        responder()->setBeforeAnswer([hook](GtkDialog *d, const char *) {
            if (hook && d) hook(GTK_WIDGET(d));
        });
    }
    static std::string text(intptr_t word) { return word != 0 ? (const char *) word : "(null)"; }
};

} // namespace

TEST_F(ChordNameDialog, MenuDialogArmsEachChangeAndClosesOnCancel)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    InputWindow iw(b);
    KivMainWindow *w = iw.w;

    answer(GTK_RESPONSE_OK, [](GtkWidget *d) {
        setText(d, "root", "C");
        setText(d, "modifier", "maj7");
    });
    gtk_action_activate(w->findAction("insert_chord_name"));
    KivChordNameDialog *dialog = KivChordNameDialog::openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(chord_name_dialog_open);
    EXPECT_EQ(w->m_placing_kind, INSERT_CHORD_NAME);
    EXPECT_EQ(text(w->m_placing_param), "C");
    EXPECT_EQ(text(w->m_placing_modifier), "maj7");
    EXPECT_EQ(w->m_placing_extension, 0);
    EXPECT_DOUBLE_EQ(w->m_placing_size, 0.4);
    EXPECT_TRUE(gtk_toggle_action_get_active(w->m_insert_mode_erease_action));
    EXPECT_TRUE(gtk_widget_get_sensitive(find(dialog->getDialog(), "position")));
    // A second dialog is not opened while one exists.
    size_t shown = responder()->shown().size();
    gtk_action_activate(w->findAction("insert_chord_name"));
    EXPECT_EQ(responder()->shown().size(), shown);

    // Typing re-arms with the entries, the spin buttons likewise.
    GtkWidget *d = dialog->getDialog();
    setText(d, "root", "F#");
    setText(d, "extension", "b9");
    keyRelease(d, "extension");
    EXPECT_EQ(text(w->m_placing_param), "F#");
    EXPECT_EQ(text(w->m_placing_extension), "b9");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, "position")), 1.0);
    EXPECT_DOUBLE_EQ(w->m_placing_position, 1.0);
    EXPECT_DOUBLE_EQ(remembered_chord_name_position, 1.0);
    // An empty root arms nothing new.
    setText(d, "root", "");
    keyRelease(d, "root");
    EXPECT_EQ(text(w->m_placing_param), "F#");

    // OK with an empty root closes the dialog and clears the placing.
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_EQ(w->m_placing_param, 0);
    EXPECT_FALSE(chord_name_dialog_open);
    EXPECT_EQ(KivChordNameDialog::openDialog(), nullptr);
    InputWindow::runPendingEvents();   // the object deletes itself here

    // Cancel at the first response: closed at once, nothing armed.
    answer(GTK_RESPONSE_CANCEL, [](GtkWidget *dd) { setText(dd, "root", "G"); });
    gtk_action_activate(w->findAction("insert_chord_name"));
    EXPECT_EQ(KivChordNameDialog::openDialog(), nullptr);
    EXPECT_FALSE(chord_name_dialog_open);
    EXPECT_EQ(w->m_placing_kind, -1);
    // The next dialog starts from the remembered height.
    answer(GTK_RESPONSE_OK, [](GtkWidget *dd) {
        EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(find(dd, "position"))), 1.0);
        setText(dd, "root", "D");
    });
    gtk_action_activate(w->findAction("insert_chord_name"));
    ASSERT_NE(KivChordNameDialog::openDialog(), nullptr);
    gtk_dialog_response(GTK_DIALOG(KivChordNameDialog::openDialog()->getDialog()), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(w->m_placing_kind, -1);
}

TEST_F(ChordNameDialog, ClosesWithItsWindow)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    InputWindow *iw = new InputWindow(b);
    answer(GTK_RESPONSE_OK, [](GtkWidget *d) { setText(d, "root", "A"); });
    gtk_action_activate(iw->w->findAction("insert_chord_name"));
    ASSERT_NE(KivChordNameDialog::openDialog(), nullptr);
    delete iw;   // the window goes with texts armed: ASan sees them and the dialog freed
    EXPECT_EQ(KivChordNameDialog::openDialog(), nullptr);
    EXPECT_FALSE(chord_name_dialog_open);
}

TEST_F(ChordNameDialog, ModalModeAnswersOnce)
{
    // A root of one non-ASCII letter is no root.
    answer(GTK_RESPONSE_OK, [](GtkWidget *d) { setText(d, "root", "\xc3\xa9"); });
    KivChordNameDialog *dialog = new KivChordNameDialog(nullptr, nullptr, "C", "7", nullptr, 0.3, -1.5, false);
    EXPECT_FALSE(chord_name_dialog_open);
    bool accepted = true;
    char *root = nullptr, *up = nullptr, *down = nullptr;
    double size = 0, position = 0;
    dialog->getValues(&accepted, &root, &up, &down, &size, &position);
    delete dialog;
    EXPECT_FALSE(accepted);
    EXPECT_EQ(root, nullptr);
    g_free(up);
    g_free(down);

    // Accepted: copies of the non-empty texts; the given size is remembered, the position
    // -1.5 keeps the remembered one and cannot be edited.
    answer(GTK_RESPONSE_OK, [](GtkWidget *d) {
        EXPECT_FALSE(gtk_widget_get_sensitive(find(d, "position")));
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(find(d, "modifier"))), "7");
        setText(d, "root", "Bb");
    });
    dialog = new KivChordNameDialog(nullptr, nullptr, "C", "7", "", 0.5, -1.5, false);
    dialog->getValues(&accepted, &root, &up, &down, &size, &position);
    delete dialog;
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(root, "Bb");
    EXPECT_STREQ(up, "7");
    EXPECT_EQ(down, nullptr);
    EXPECT_DOUBLE_EQ(size, 0.5);
    EXPECT_DOUBLE_EQ(position, 0.4);
    g_free(root);
    g_free(up);

    // Cancelled: not accepted; a stored text longer than ten characters is shown whole.
    answer(GTK_RESPONSE_CANCEL, [](GtkWidget *d) {
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(find(d, "extension"))), "add9add11add13");
        EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(find(d, "size"))), 0.5);
    });
    dialog = new KivChordNameDialog(nullptr, nullptr, "C", nullptr, "add9add11add13", -1, -1.5, false);
    dialog->getValues(&accepted, &root, &up, &down, &size, &position);
    delete dialog;
    EXPECT_FALSE(accepted);
    EXPECT_EQ(root, nullptr);
    EXPECT_FALSE(chord_name_dialog_open);
}
