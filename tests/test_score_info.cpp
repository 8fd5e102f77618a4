// The title block: the score-information dialog (answered by the test responder after typing
// into its entries), the measured height of the block and the room page 0 leaves for it.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivScoreInfo.h"
#include "dialogs/KivScoreInfoConfigDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/TraceCapture.h"

namespace {

// Heights and widths read from a text are in view pixels, so the tests divide them by this value
// to compare with the block's sizes in staff units. The fixture sets the window to the same zoom
// that put() hands to createText; if the two differed, the expected sizes would no longer match.
constexpr double ZOOM = 42.5;   // the view's default zoom level

// Finds an entry by the widget name the dialog class gives for that index. A missing entry fails
// the test without stopping it, and null is returned, so callers check before using the result.
GtkEntry *entryOf(GtkDialog *dialog, int index)
{
    GtkWidget *w = KivDialogRunner::findWidget(GTK_WIDGET(dialog), KivScoreInfoConfigDialog::getEntryName(index));
    EXPECT_NE(nullptr, w) << KivScoreInfoConfigDialog::getEntryName(index);
    return w != nullptr ? GTK_ENTRY(w) : nullptr;
}

// words repeated, blank-separated, without a trailing blank.
std::string longText(const char *word, int repeats)
{
    std::string s;
    for (int i = 0; i < repeats; i++) s += (i > 0 ? " " : "") + std::string(word);
    return s;
}

// Needs a score that has been laid out, with at least one page and one system, because neither
// list is checked for being empty.
KivSystem *firstSystem(KivMainWindow *w)
{
    KivPage *page = (KivPage *) w->m_pages->data;
    return (KivSystem *) page->m_systems->data;
}

// Runs the score-information action on a one-staff score holding a single whole rest. SetUp leaves
// that score laid out and in the saved state, put() fills title texts directly, and runAction()
// goes through the real dialog, with a responder hook doing the typing. The tests then compare the
// text slots, the changed state, the block height and the first system's position.
class ScoreInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running, but TearDown still runs afterwards.
        if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
        responder()->clear();
        m_b.voice(0, 0).rest(WHOLE_NOTE);
        m_b.layout();
        w()->m_current_zoom = ZOOM;
        // Settled and saved, as a loaded score is: a further whole layout moves nothing.
        KivCommandList *list = new KivCommandList(w());
        // The layout changes are collected in the list and enter the history as one step. The
        // saved position is set after that step is added; in the opposite order the score would
        // already count as changed when a test begins.
        w()->reposit(list, nullptr, nullptr, false);
        w()->m_command_history->addCommandList(list);
        w()->m_command_history->setSavedPosition();
    }
    void TearDown() override
    {
        responder()->clear();
        // The hook holds the fixture pointer and perhaps a pointer to a test's local map, so it
        // must not stay installed once the test is over.
        responder()->setBeforeAnswer(nullptr);
        responder()->setDefaultResponse(GTK_RESPONSE_OK);
    }

    KivMainWindow *w() { return m_b.window(); }
    // Returns a reference to the stored pointer itself, so a test can compare object identity as
    // well as assign a new text in place.
    KivPangoCairoText *&slot(int index) { return *w()->m_score_info->getTextSlot(index); }
    // Overwrites the slot without deleting what it held, so a filled slot has to be emptied first.
    // It bypasses the dialog and the command history, and therefore does not mark the score as
    // changed.
    void put(int index, const char *text) { slot(index) = KivScoreInfo::createText(index, nullptr, text, ZOOM); }

    // Runs the score_info action: the entries named in typed get those texts, the dialog is
    // answered with response; seen receives what the entries showed before typing.
    void runAction(int response, std::map<int, std::string> typed = {},
                   std::map<int, std::string> *seen = nullptr)
    {
        m_dialogs = 0;
        responder()->setDefaultResponse(response);
        // The typed texts are copied into the hook, but seen is kept as a raw pointer and must
        // outlive the action.
        responder()->setBeforeAnswer([this, typed, seen](GtkDialog *dialog, const char *) {
            if (dialog == nullptr) return;
            m_dialogs++;
            for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
                GtkEntry *entry = entryOf(dialog, i);
                if (entry == nullptr) continue;
                // Read before the new text is set, so seen holds what the dialog itself filled in.
                if (seen != nullptr) (*seen)[i] = gtk_entry_get_text(entry);
                auto it = typed.find(i);
                if (it != typed.end()) gtk_entry_set_text(entry, it->second.c_str());
            }
        });
        KivMainWindow::score_info(nullptr, w());
        // The hook has to have run exactly once, whatever the response; otherwise the checks that
        // follow could pass without a dialog having been shown.
        EXPECT_EQ(1, m_dialogs);
    }

    ScoreBuilder m_b{1};
    int m_dialogs = 0;
};

TEST_F(ScoreInfo, OkReplacesOnlyTheChangedTextsAndMarksTheScoreChanged)
{
    put(KivScoreInfo::TITLE, "Sonata");
    put(KivScoreInfo::COMPOSER, "Brahms");
    // Kept to compare addresses later: an untouched entry must leave the very same object in its
    // slot, not an equal copy.
    KivPangoCairoText *title = slot(KivScoreInfo::TITLE);
    ASSERT_FALSE(w()->isScoreChanged());

    std::map<int, std::string> seen;
    runAction(GTK_RESPONSE_OK,
              {{KivScoreInfo::SUBJECT, "Andante"}, {KivScoreInfo::COMPOSER, ""}, {KivScoreInfo::COPYRIGHT, "\\c 2026"}},
              &seen);
    EXPECT_EQ("Sonata", seen[KivScoreInfo::TITLE]);
    EXPECT_EQ("Brahms", seen[KivScoreInfo::COMPOSER]);
    EXPECT_EQ("", seen[KivScoreInfo::SUBJECT]);

    EXPECT_EQ(title, slot(KivScoreInfo::TITLE));          // unchanged entry: the same object
    EXPECT_EQ(nullptr, slot(KivScoreInfo::COMPOSER));     // emptied entry: text removed
    EXPECT_EQ(nullptr, slot(KivScoreInfo::ARRANGER));
    ASSERT_NE(nullptr, slot(KivScoreInfo::SUBJECT));
    EXPECT_STREQ("Andante", slot(KivScoreInfo::SUBJECT)->getText());
    // New texts take the one font table the score reader uses too.
    for (int i : {KivScoreInfo::SUBJECT, KivScoreInfo::COPYRIGHT}) {
        const KivScoreInfoFont &font = KivScoreInfo::getFont(i);
        EXPECT_STREQ(font.m_family, slot(i)->getFamily()) << i;
        EXPECT_EQ(font.m_style, slot(i)->getStyle()) << i;
        EXPECT_EQ(font.m_weight, slot(i)->getWeight()) << i;
        // The font table holds unscaled sizes while a text reports its size with the Pango scale
        // applied, hence the factor.
        EXPECT_DOUBLE_EQ(font.m_size * KivPangoCairoText::pangoScale(), slot(i)->getSize()) << i;
    }
    // Checked against a literal as well, since the loop above would still pass if the table itself
    // changed.
    EXPECT_STREQ("Serif", slot(KivScoreInfo::COPYRIGHT)->getFamily());
    // Not undoable, but Close and Exit must ask before dropping it.
    EXPECT_TRUE(w()->isScoreChanged());
    EXPECT_GT(w()->m_score_info_height, 0.0);
}

TEST_F(ScoreInfo, CancelOrUnchangedOkLeavesRecordAndSavedState)
{
    struct Case {
        const char *name;
        int response;
        bool type;
    } cases[] = {
        {"cancel after typing", GTK_RESPONSE_CANCEL, true},
        {"window closed after typing", GTK_RESPONSE_DELETE_EVENT, true},
        {"ok without typing", GTK_RESPONSE_OK, false},
    };
    put(KivScoreInfo::TITLE, "Sonata");
    put(KivScoreInfo::ARRANGER, "arr. X");
    KivPangoCairoText *before[SCORE_INFO_TEXT_COUNT];
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) before[i] = slot(i);
    for (const Case &c : cases) {
        std::map<int, std::string> typed;
        // Each entry gets a text that differs from its slot: the title is emptied, and slots
        // without a text get one too. Had a cancelled dialog been applied, every slot would show
        // it.
        if (c.type)
            for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) typed[i] = i == KivScoreInfo::TITLE ? "" : "changed";
        runAction(c.response, typed);
        // In the case without typing, the empty entries must also leave their null slots null
        // instead of creating empty texts.
        for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) EXPECT_EQ(before[i], slot(i)) << c.name << " " << i;
        EXPECT_STREQ("Sonata", slot(KivScoreInfo::TITLE)->getText()) << c.name;
        EXPECT_STREQ("arr. X", slot(KivScoreInfo::ARRANGER)->getText()) << c.name;
        EXPECT_FALSE(w()->isScoreChanged()) << c.name;
    }
}

TEST_F(ScoreInfo, LongTextsSurviveTheDialogAndTheFile)
{
    // Texts far over 100 characters, as a file or an import may hold them.
    const std::string title = longText("Grande Fantaisie élégante", 6);   // 155 characters
    const std::string copyright = longText("\\c Verlag Übermaß", 8);
    // Counts characters, not bytes: the accented letters take two bytes each in UTF-8, so the
    // title's 155 characters are 167 bytes.
    ASSERT_GT(g_utf8_strlen(title.c_str(), -1), 100);
    const std::string header = "KIVO version 24\nHEAD\nTITLE : " + title + "\nCOPYRIGHT : " + copyright + "\n";
    const std::string rest =
        "MEDIA A4\nORIENTATION Portrait\nSPACEMENT 1.000000\nSCALE 50\nNUMERATOR 4\nDENOMINATOR 4\n"
        "TIMESIG_SYMBOL 0\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nMEASURE_NUMBERS On\nSTAFFS 1\n"
        "STAFF 0: NAME: 0 NAME_SHORT_NAME: 0 GROUP_NAME: 0 GROUP_SHORT_NAME: 0  KEY: 0 CLEF: TREBLE 0 "
        "CHANNEL: 0 DIFFERENT: Off VOL: 64 64 64 64 MIDIPGM: 0 0 0 0 PAN: 64 64 64 64 CHORUS: 0 REVERB: 0 "
        "FLAGS: 0\nPLAY_TRANSPOSED: 0\nMUSIC\n";
    // The music section is the writer's, of the plain score.
    auto load = [](KivMainWindow *window, const std::string &text) {
        FILE *in = tmpfile();
        fwrite(text.data(), 1, text.size(), in);
        // The stream stands at its end after writing, so without this the reader would find
        // nothing.
        rewind(in);
        captureTrace();
        const bool ok = window->restoreScore(in, "long.kiv");
        const std::string out = takeTrace();
        fclose(in);
        EXPECT_TRUE(ok) << out;
        return ok;
    };
    auto save = [](KivMainWindow *window) {
        FILE *out = tmpfile();
        std::string text;
        // saveScore closes its stream; write through a duplicate descriptor to read it back.
        FILE *copy = fdopen(dup(fileno(out)), "w");
        EXPECT_TRUE(window->saveScore(copy));
        // The duplicate descriptor shares its file offset with the original, which therefore
        // stands at the end of the written text.
        rewind(out);
        int ch;
        while ((ch = getc(out)) != EOF) text.push_back((char) ch);
        fclose(out);
        return text;
    };
    const std::string plain = save(w());
    // Six is the length of the marker with its newline; the header built above ends with its own
    // marker, so the two parts join without repeating it.
    const std::string music = plain.substr(plain.find("MUSIC\n") + 6);
    w()->reposit(nullptr, nullptr, nullptr, false);
    // Where the first system sits without a title block, the base for the check after loading.
    const double bare = firstSystem(w())->m_ypos;

    ASSERT_TRUE(load(w(), header + rest + music));
    KivPangoCairoText *loaded = slot(KivScoreInfo::TITLE);
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(title, loaded->getText());
    ASSERT_FALSE(w()->isScoreChanged());
    // The reader measured the block and laid page 0 out below it.
    const double height = w()->m_score_info_height;
    EXPECT_GT(height, 0.5);
    w()->computeScoreInfoHeight();
    EXPECT_DOUBLE_EQ(height, w()->m_score_info_height);
    EXPECT_NEAR(bare + height, firstSystem(w())->m_ypos, 1e-9);

    std::map<int, std::string> seen;
    runAction(GTK_RESPONSE_OK, {}, &seen);
    // The entry must show the whole text: a cut one would differ from the slot, and OK would then
    // store the shortened version.
    EXPECT_EQ(loaded->getText(), seen[KivScoreInfo::TITLE]);
    EXPECT_EQ(loaded, slot(KivScoreInfo::TITLE));
    EXPECT_EQ(copyright, slot(KivScoreInfo::COPYRIGHT)->getText());
    EXPECT_FALSE(w()->isScoreChanged());
    const std::string again = save(w());
    EXPECT_NE(std::string::npos, again.find("TITLE : " + title + "\n"));

    // A long text typed in is stored whole as well.
    const std::string subject = longText("sehr langsam und ausdrucksvoll", 5);
    runAction(GTK_RESPONSE_OK, {{KivScoreInfo::SUBJECT, subject}});
    ASSERT_NE(nullptr, slot(KivScoreInfo::SUBJECT));
    EXPECT_EQ(subject, slot(KivScoreInfo::SUBJECT)->getText());
    EXPECT_TRUE(w()->isScoreChanged());
}

TEST_F(ScoreInfo, BlockHeightStacksThePresentTexts)
{
    w()->computeScoreInfoHeight();
    EXPECT_DOUBLE_EQ(0.0, w()->m_score_info_height);

    const char *texts[SCORE_INFO_TEXT_COUNT] = {"Sonata", "Andante", "J. Brahms", "arr. K.", "\\c 2026"};
    struct Case {
        const char *name;
        int scale;
        std::initializer_list<int> present;
    } cases[] = {
        {"title", 50, {KivScoreInfo::TITLE}},
        {"title and subject", 50, {KivScoreInfo::TITLE, KivScoreInfo::SUBJECT}},
        {"composer and copyright", 50, {KivScoreInfo::COMPOSER, KivScoreInfo::COPYRIGHT}},
        {"all five at scale 40", 40,
         {KivScoreInfo::TITLE, KivScoreInfo::SUBJECT, KivScoreInfo::COMPOSER, KivScoreInfo::ARRANGER,
          KivScoreInfo::COPYRIGHT}},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
            delete slot(i);
            slot(i) = nullptr;
        }
        w()->m_current_scale = c.scale;
        // Scale 50 counts as 1, so the last case, at scale 40, has a factor of 0.8.
        const double s = c.scale / 50.0;
        double expected = 0.0;
        for (int i : c.present) {
            put(i, texts[i]);
            const double h = slot(i)->getHeight() / ZOOM / s;
            ASSERT_GT(h, 0.0) << c.name;
            // Each text adds its height and a gap of 0.1 / s, except the subject, which adds no
            // gap. Title and subject at scale 50 give both heights plus 0.1; all five at scale 40
            // give their heights plus four gaps of 0.125, which is 0.5.
            expected += h + (i == KivScoreInfo::SUBJECT ? 0.0 : 0.1 / s);
        }
        w()->computeScoreInfoHeight();
        EXPECT_NEAR(expected, w()->m_score_info_height, 1e-9) << c.name;
        for (int i : c.present) {
            EXPECT_NEAR(slot(i)->getWidth() / ZOOM / s, w()->m_score_info->m_widths[i], 1e-9) << c.name;
            EXPECT_GT(w()->m_score_info->m_widths[i], 0.0) << c.name;
        }
    }

    // A zoom change re-lays out the titles; the block keeps its size in staff units.
    const double height = w()->m_score_info_height;
    w()->m_current_zoom = 55.9;
    w()->zoomTexts();
    // Text laid out at another zoom need not scale exactly, so the total may differ by five
    // percent.
    EXPECT_NEAR(height, w()->m_score_info_height, 0.05 * height);
    // The 0.8 is the factor of scale 40, which the last case above left set.
    EXPECT_NEAR(slot(KivScoreInfo::TITLE)->getHeight() / 55.9 / 0.8,
                w()->m_score_info->m_heights[KivScoreInfo::TITLE], 1e-9);
}

TEST_F(ScoreInfo, PageZeroLeavesRoomForTheTitleBlock)
{
    w()->reposit(nullptr, nullptr, nullptr, false);
    const double bare = firstSystem(w())->m_ypos;

    runAction(GTK_RESPONSE_OK, {{KivScoreInfo::TITLE, "Sonata"}, {KivScoreInfo::SUBJECT, "Andante"}});
    const double height = w()->m_score_info_height;
    ASSERT_GT(height, 0.5);
    // No layout is requested here, so the action itself must have measured the block and moved the
    // system down by its height.
    EXPECT_NEAR(bare + height, firstSystem(w())->m_ypos, 1e-9);

    // Emptying both entries removes the texts and gives the room back.
    runAction(GTK_RESPONSE_OK, {{KivScoreInfo::TITLE, ""}, {KivScoreInfo::SUBJECT, ""}});
    EXPECT_EQ(nullptr, slot(KivScoreInfo::TITLE));
    EXPECT_EQ(nullptr, slot(KivScoreInfo::SUBJECT));
    EXPECT_DOUBLE_EQ(0.0, w()->m_score_info_height);
    EXPECT_NEAR(bare, firstSystem(w())->m_ypos, 1e-9);
}

}   // namespace
