// Dynamics, tempo marks, free texts and signs: their values, what they draw, their context
// edits as undo steps, and the text dialog.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "dialogs/KivLinesDialog.h"
#include "dialogs/KivSignsDialog.h"
#include "dialogs/KivTextDialog.h"
#include "placeables/KivLine.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

// The table holds both sides of the steps at 18/19, 54/55, 72/73, 91/92 and 108/109, so a
// threshold moved by one fails here. The second half goes the other way, from kind to default
// volume.
TEST(VolumeSign, DetermineKindAndDefaultVolumes)
{
    struct Case {
        int volume, kind;
    } kinds[] = {{0, VOL_PPP}, {18, VOL_PPP}, {19, VOL_PP}, {54, VOL_P}, {55, VOL_MF}, {72, VOL_MF},
                 {73, VOL_F},  {91, VOL_F},   {92, VOL_FF}, {108, VOL_FF}, {109, VOL_FFF}, {127, VOL_FFF}};
    for (const Case &c : kinds) EXPECT_EQ(KivVolumeSign::determineKind(c.volume), c.kind) << c.volume;
    // The kinds sf, mp and sp are never chosen.
    for (int v = 0; v < 128; v++) {
        int k = KivVolumeSign::determineKind(v);
        EXPECT_TRUE(k != VOL_SF && k != VOL_MP && k != VOL_SP) << v;
    }
    // The array is indexed by kind, and entry 0 is only a filler since the loop starts at 1. Kinds
    // 4 to 7 share 72. For the kinds determineKind can return, the default is the upper end of
    // their range, for example 18 for ppp and 91 for f.
    int defaults[] = {0, 18, 36, 54, 72, 72, 72, 72, 91, 108, 127};
    for (int kind = 1; kind <= 10; kind++) EXPECT_EQ(KivVolumeSign(kind).m_volume, defaults[kind]) << kind;
    // Kind 11 lies outside 1 to 10. computeVolume has no default for it and must leave the volume
    // as it was set, here 40.
    KivVolumeSign odd(11);
    odd.m_volume = 40;
    odd.computeVolume();
    EXPECT_EQ(odd.m_volume, 40);
}

// The expected time is that of a quarter, whatever note the tempo counts: 60000 / tempo * NOTE_4 /
// beat. Sixty halves a minute last 1000 ms each, so a quarter is 500 ms; sixty dotted quarters
// give 1000 / 1.5 = 666.67 ms.
TEST(TempoSign, MillisecondsPerQuarterDigitsAndDots)
{
    struct Case {
        unsigned int beat, tempo;
        double ms;
        bool dotted;
        int digits;
    } cases[] = {
        {NOTE_4, 120, 500.0, false, 3},           {NOTE_2, 60, 500.0, false, 2},
        {NOTE_4 * 3 / 2, 60, 666.6666667, true, 2}, {NOTE_8, 9, 60000.0 / 9 * 2, false, 1},
        {NOTE_8 * 3 / 2, 99, 60000.0 / 99 * 4 / 3, true, 2}, {WHOLE_NOTE, 100, 150.0, false, 3},
        {NOTE_16, 999, 60000.0 / 999 * 4, false, 3},
    };
    for (const Case &c : cases) {
        // The beat goes in as a full length with the dot included. The constructor splits it into
        // the undotted note and a flag.
        KivTempoSign sign(c.beat, c.tempo);
        EXPECT_NEAR(sign.getTempoInverse(), c.ms, 1e-4) << c.beat << " " << c.tempo;
        EXPECT_EQ(sign.m_dotted, c.dotted) << c.beat;
        // A dotted length is one and a half times its note, so two thirds of it is the note
        // itself: NOTE_4 * 3 / 2 comes back as NOTE_4 with m_dotted set.
        EXPECT_EQ(sign.m_beat, c.dotted ? c.beat * 2 / 3 : c.beat);
        // getGivenBeat joins note and dot again and must return exactly what the constructor was
        // given.
        EXPECT_EQ(sign.getGivenBeat(), c.beat);
        EXPECT_EQ(sign.m_digit_count, c.digits) << c.tempo;
    }
    // The digits are stored from the left, and a digit's glyph is 49 plus its value: 1, 0, 0
    // become 50, 49, 49.
    KivTempoSign hundred(NOTE_4, 100);
    EXPECT_EQ(hundred.m_digit_glyphs[0], 50u);
    EXPECT_EQ(hundred.m_digit_glyphs[1], 49u);
    EXPECT_EQ(hundred.m_digit_glyphs[2], 49u);
    // Tempi from outside (a MIDI import) are held to what the digits and the file can take.
    EXPECT_EQ(KivTempoSign(NOTE_4, 1500).m_tempo, 999u);
    // The lower limit of 10 belongs to clampTempo. The constructor does not raise a low tempo, as
    // the case with tempo 9 and a single digit above shows.
    EXPECT_EQ(KivTempoSign::clampTempo(3), 10u);
    // MIDI gives microseconds per quarter: 60000000 / 50000 is 1200 a minute, which is held to
    // 999.
    EXPECT_EQ(KivTempoSign::clampTempo(60000000LL / 50000), 999u);
    // One unit off a note length is no beat, and the whole note is the longest base that takes no
    // dot here.
    EXPECT_FALSE(KivTempoSign::isValidBeat(NOTE_4 + 1));
    EXPECT_FALSE(KivTempoSign::isValidBeat(WHOLE_NOTE * 3 / 2));
}

// The strings are C literals, so each backslash in the text is written twice. A backslash pair is
// taken as one unit and copied, which is why the S after it in the fourth case stays a letter
// instead of turning into a segno sign.
TEST(FreeText, LilyTextSubstitutesSignsAndKeepsEscapes)
{
    struct Case {
        const char *text, *lily;
    } cases[] = {
        {"\\S D.S.", "\\musicglyph #\"scripts.segno\" D.S."},
        {"al \\O", "al \\musicglyph #\"scripts.coda\""},
        {"a\\\\b", "a\\\\b"},
        {"\\\\S", "\\\\S"},
        {"rit.", "rit."},
    };
    char buffer[KivFreeText::LILY_BUFFER_SIZE];
    for (const Case &c : cases) {
        KivFreeText text(c.text, nullptr, KivFreeTextSettings());
        text.getLilyText(buffer);
        EXPECT_STREQ(buffer, c.lily) << c.text;
    }
    // A long text of segno signs stops before a piece that would not fit.
    std::string many;
    // Each two-character sign grows to 28 characters, so 40 of them would need 1120. With room for
    // 1023 plus the terminator, 36 whole pieces fit and the result is 1008 long; a piece is never
    // cut in the middle.
    for (int i = 0; i < 40; i++) many += "\\S";
    KivFreeText text(many.c_str(), nullptr, KivFreeTextSettings());
    text.getLilyText(buffer);
    size_t piece = strlen("\\musicglyph #\"scripts.segno\"");
    EXPECT_EQ(strlen(buffer), (1023 / piece) * piece);
    // An empty string is kept as no text at all, so getText returns null. getLilyText still has to
    // write a terminated empty string, since the buffer holds the previous result.
    KivFreeText none("", nullptr, KivFreeTextSettings());
    EXPECT_EQ(none.getText(), nullptr);
    none.getLilyText(buffer);
    EXPECT_STREQ(buffer, "");
}

// One staff of four quarters; placeables are hung on them.
class PlaceableKinds : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every test starts from its own
    // score. w and v point into what this builder made and are filled by SetUp.
    ScoreBuilder b{1};
    KivMainWindow *w = nullptr;
    KivVoice *v = nullptr;

    void SetUp() override
    {
        // The music font has to be there before the layout and the drawing that use it.
        loadMusicFont();
        w = b.window();
        // The level and the factor looked up for it are separate fields. Drawing is given the
        // level while the coordinate sums in these tests use the factor, so both are set together.
        w->m_zoom_level = 10;
        w->m_current_zoom = KivResource::getZoomLevel(10);
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        b.layout();
        LayoutDriver::layout(w, nullptr);
        v = b.staff(0)->m_voices[0];
        // The responder is shared by all tests; answers or callbacks armed by an earlier one must
        // not reach this one.
        responder()->clear();
    }
    // Some callbacks capture local variables of their test by reference, so none may stay armed
    // once the test is over.
    void TearDown() override { responder()->clear(); }

    // The zero line for a placeable's y: the middle of the element's staff in page units. A
    // placeable's m_y is its distance from here, positive downwards.
    double refY(KivChordOrRest *e) { return e->getSystem()->m_ypos + e->getStaff()->getMidPos(); }

    // Places through a click with the placing kind and parameter armed.
    KivFreeReplaceable *placeAt(KivChordOrRest *e, int kind, intptr_t param, double dx, double dy)
    {
        // Kind and parameter are read from the window when the click arrives, so they are armed
        // first.
        w->m_placing_kind = kind;
        w->m_placing_param = param;
        KivPage *page = b.page();
        // Page units become window pixels in the order zoom, scroll, scale. The scroll is taken
        // off between the two factors because it is counted in zoomed but unscaled pixels.
        double s = w->m_current_scale / 50.0, z = w->m_current_zoom;
        double wx = ((e->m_xpos + dx + page->getContentXpos()) * z - w->getScrollX()) * s;
        double wy = ((refY(e) + dy) * z - w->getScrollY()) * s;
        // An ASSERT cannot stand here, since it returns without a value and this function has one
        // to return.
        EXPECT_TRUE(page->insertOrErase(wx, wy, 0, nullptr, nullptr, false));
        // The new placeable is taken from the end of the element's list. This relies on the click
        // having found the element e and not a neighbour, so the offsets passed in have to stay
        // small.
        return (KivFreeReplaceable *) g_list_last(e->m_free_placeables)->data;
    }

    // Draws the page with a glyph recorder; the view at scroll 0. A name writes a PNG.
    void drawPage(GlyphRecorder *rec, const char *png = nullptr)
    {
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
        cairo_t *cr = cairo_create(surface);
        // A new image surface starts out black. Without the white ground the black glyphs could
        // not be seen in the PNG.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        KivResource::setMusicFont(cr, w->m_zoom_level);
        // Glyphs of an earlier drawing are dropped, so counts taken afterwards belong to this page
        // alone.
        rec->clear();
        b.page()->draw(cr, false, 800);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        // The picture is written after the context is gone but while the surface still lives.
        if (png != nullptr) GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, png);
        cairo_surface_destroy(surface);
    }
};

TEST_F(PlaceableKinds, PlacingKindsMakeTheirPlaceables)
{
    KivChordOrRest *e = at(v, 1);
    KivFreeReplaceable *p = placeAt(e, INSERT_VOLUME_SIGN, VOL_MF, 0.0, 1.0);
    ASSERT_EQ(p->getType(), FREE_PLACEABLE_VOLUME_SIGN);
    EXPECT_EQ(((KivVolumeSign *) p)->m_kind, VOL_MF);
    EXPECT_NEAR(p->m_y, 1.0, 1e-9);
    // One click uses up the armed kind: -1 means that nothing is being placed, and the parameter
    // goes back to 0.
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_EQ(w->m_placing_param, 0);
    // A dotted quarter at 60: 3 x 720720 / 720720 in the low half, the tempo in the high half.
    p = placeAt(e, INSERT_TEMPO_SIGN, (intptr_t) 48 | ((intptr_t) 60 << 16), 0.0, -1.5);
    ASSERT_EQ(p->getType(), FREE_PLACEABLE_TEMPO_SIGN);
    EXPECT_EQ(((KivTempoSign *) p)->m_beat, NOTE_4);
    EXPECT_TRUE(((KivTempoSign *) p)->m_dotted);
    EXPECT_EQ(((KivTempoSign *) p)->m_tempo, 60u);
    p = placeAt(at(v, 3), INSERT_FREE_SIGN, SIGN_CODA, 0.0, -1.2);
    ASSERT_EQ(p->getType(), FREE_PLACEABLE_SIGN);
    EXPECT_EQ(((KivFreeSign *) p)->m_kind, SIGN_CODA);
    // A tempo parameter that is no beat places nothing and records no step.
    int before = (int) g_list_length(e->m_free_placeables);
    // The history's current entry serves as a mark. If the same pointer is current after the
    // click, no step was added.
    KivCommandList *current = w->m_command_history->getCurrent();
    w->m_placing_kind = INSERT_TEMPO_SIGN;
    // The low half must be a note length in the packed unit, where 32 is a quarter and 48 a dotted
    // quarter. 7 matches none. placeAt cannot be used for this click, as it expects something to
    // be placed.
    w->m_placing_param = 7 | (60 << 16);
    double s = w->m_current_scale / 50.0, z = w->m_current_zoom;
    b.page()->insertOrErase(((e->m_xpos + b.page()->getContentXpos()) * z) * s, (refY(e) * z) * s, 0, nullptr, nullptr,
                            false);
    EXPECT_EQ((int) g_list_length(e->m_free_placeables), before);
    EXPECT_EQ(w->m_command_history->getCurrent(), current);
    // Disarmed by hand, because this click placed nothing that would vouch for it.
    w->m_placing_kind = -1;
}

TEST_F(PlaceableKinds, SignsDrawTheirGlyphsAtTheirPlace)
{
    KivChordOrRest *e = at(v, 2);
    placeAt(e, INSERT_VOLUME_SIGN, VOL_MF, 0.3, 1.0);
    placeAt(at(v, 0), INSERT_VOLUME_SIGN, VOL_PPP, 0.0, 1.0);
    // 16 is half of the 32 that stands for a quarter, so this is an eighth at 132.
    placeAt(at(v, 1), INSERT_TEMPO_SIGN, (intptr_t) 16 | ((intptr_t) 132 << 16), 0.0, -1.5);
    placeAt(at(v, 3), INSERT_FREE_SIGN, SIGN_SEGNO, 0.0, -1.2);
    // A text is too big for the integer parameter. It waits in the window's pending field and the
    // click hangs it on the element, so it must be set before placeAt.
    w->m_pending_free_placeable = new KivFreeText("\\S D.S. al Coda", nullptr, KivFreeTextSettings());
    placeAt(at(v, 3), INSERT_FREE_TEXT, 0, -1.0, 1.6);
    GlyphRecorder rec;
    drawPage(&rec, "signs_and_texts");
    double z = w->m_current_zoom, left = b.page()->getContentXpos();
    // "mf": m raised by 0.05 at x - 0.2, f at x.
    const RecordedGlyph *m = rec.first(105);
    ASSERT_NE(m, nullptr) << rec.describe();
    // The 0.3 is the click's offset from the element and the 0.2 the room the m takes before the
    // f. Both are page units and are multiplied by the zoom together with the margin.
    EXPECT_NEAR(m->x, z * (left + e->m_xpos + 0.3 - 0.2), 1e-6);
    EXPECT_NEAR(m->y, z * (refY(e) + 1.0 - 0.05), 1e-6);
    EXPECT_EQ(rec.count(103), 1);   // the f of mf
    EXPECT_EQ(rec.count(106), 3);   // ppp
    // Tempo: a quarter head, digits 1 3 2; the segno glyph.
    const RecordedGlyph *head = nullptr;
    // The tempo sign moves the origin before it draws its note, so its head is recorded at 0, 0.
    // Heads of the staff's own notes stand elsewhere and are passed over.
    for (const RecordedGlyph &g : rec.all(70))
        if (g.x == 0.0 && g.y == 0.0) head = &g;   // at the origin of its own frame
    EXPECT_NE(head, nullptr);
    // By the rule 49 plus digit, the 1 of 132 is glyph 50 and the 3 is glyph 52.
    EXPECT_GE(rec.count(50), 1);
    EXPECT_EQ(rec.count(52), 1);
    EXPECT_EQ(rec.count(114), 2);   // the sign, and the segno of the text
    // A selected sign is drawn red and the colour is black again afterwards.
    KivFreeReplaceable *segno = (KivFreeReplaceable *) at(v, 3)->m_free_placeables->data;
    w->m_selected_free_placeable = segno;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    KivResource::setMusicFont(cr, w->m_zoom_level);
    segno->draw(cr, 0.0, 0.0, z, w->m_zoom_level, 1.0);
    double r, g, bl, a;
    cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &bl, &a);
    // Red has a red component above 0, so reading 0 here shows that draw put the colour back. The
    // pattern is borrowed from the context and is not released.
    EXPECT_EQ(r, 0.0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(PlaceableKinds, ContextEditsAreOneUndoStepEach)
{
    // The dialogs are real GTK windows and cannot be built without a display.
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    KivVolumeSign *sf = (KivVolumeSign *) placeAt(at(v, 0), INSERT_VOLUME_SIGN, VOL_SF, 0.0, 1.0);
    // 32 in the low half is a plain quarter, here at 120.
    KivTempoSign *tempo = (KivTempoSign *) placeAt(at(v, 1), INSERT_TEMPO_SIGN, 32 | (120 << 16), 0.0, -1.5);
    EXPECT_EQ(sf->m_volume, 72);
    // One callback serves both dialogs and tells them apart by title. It changes the widgets just
    // before the scripted response is given, as a user would before pressing OK.
    responder()->setBeforeAnswer([](GtkDialog *dialog, const char *title) {
        if (strcmp(title, "Set Volume") == 0)
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "volume")), 20);
        if (strcmp(title, "Set Tempo") == 0) {
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "tempo")), 60);
            gtk_toggle_button_set_active(
                GTK_TOGGLE_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "beat4")), TRUE);
        }
    });
    responder()->answer("Set Volume", GTK_RESPONSE_OK);
    responder()->answer("Set Tempo", GTK_RESPONSE_OK);
    // Cleared so that the check further down proves that the edit itself set the flag.
    w->m_config_changed = false;
    sf->startContextDialog(nullptr);
    EXPECT_EQ(sf->m_volume, 20);
    // determineKind never yields sf, so a kind worked out anew from volume 20 would have replaced
    // the sign.
    EXPECT_EQ(sf->m_kind, VOL_SF);   // the glyphs stay
    EXPECT_TRUE(w->m_config_changed);
    tempo->startContextDialog(nullptr);
    EXPECT_TRUE(tempo->m_dotted);
    EXPECT_NEAR(tempo->getTempoInverse(), 666.6666667, 1e-4);
    // The last edit goes first. Note, dot and tempo return in a single step while the volume edit
    // made before it stays.
    w->m_command_history->undo();
    EXPECT_EQ(tempo->m_beat, NOTE_4);
    EXPECT_FALSE(tempo->m_dotted);
    EXPECT_EQ(tempo->m_tempo, 120u);
    EXPECT_EQ(sf->m_volume, 20);
    w->m_command_history->undo();
    EXPECT_EQ(sf->m_volume, 72);
    w->m_command_history->redo();
    w->m_command_history->redo();
    EXPECT_EQ(sf->m_volume, 20);
    EXPECT_TRUE(tempo->m_dotted);
    // Cancel changes nothing and records nothing.
    responder()->answer("Set Volume", GTK_RESPONSE_CANCEL);
    KivCommandList *current = w->m_command_history->getCurrent();
    sf->startContextDialog(nullptr);
    EXPECT_EQ(w->m_command_history->getCurrent(), current);
}

TEST_F(PlaceableKinds, FreeTextHitTestDrawAndContextEdit)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    KivChordOrRest *e = at(v, 2);
    KivFreeTextSettings settings;
    settings.m_anchor = TEXT_ANCHOR_RIGHT;
    w->m_pending_free_placeable = new KivFreeText("D.S. al Coda", nullptr, settings);
    KivFreeText *text = (KivFreeText *) placeAt(e, INSERT_FREE_TEXT, 0, 0.0, -1.5);
    // Placing builds the drawable text object, whose measured width the following lines need.
    ASSERT_NE(text->m_text, nullptr);
    double z = w->m_current_zoom, s = w->m_current_scale / 50.0;
    // The object measures in zoomed units; dividing by the zoom gives page units like the offsets
    // passed to hit.
    double width = text->m_text->getWidth() / z;
    ASSERT_GT(width, 0.2);
    KivPage *page = b.page();
    // Turns an offset from the text's position into window pixels, as placeAt does for elements,
    // and asks the text whether it is hit. The 1.7 is added after the zoom, so it does not grow
    // with it.
    auto hit = [&](double dx, double dy) {
        double px = ((text->getAbsX() + dx + page->getContentXpos()) * z - w->getScrollX()) * s;
        double py = ((text->getAbsY() + dy) * z - w->getScrollY() + 1.7) * s;
        return text->trySelect(px, py, z, s, w->getScrollX(), w->getScrollY());
    };
    // Right-anchored: hit only left of its position.
    EXPECT_TRUE(hit(-width / 2, -0.01));
    EXPECT_FALSE(hit(+0.1, -0.01));

    // An edit rebuilds the text object at the view's zoom, one undo step.
    w->m_current_zoom = KivResource::getZoomLevel(14);
    text->setZoom(w->m_current_zoom, s);
    double wideWidth = text->m_text->getWidth();
    responder()->setBeforeAnswer([](GtkDialog *dialog, const char *title) {
        if (strcmp(title, "Text") == 0)
            gtk_entry_set_text(GTK_ENTRY(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "text")), "D.C. al Coda");
    });
    // This answer stays armed for the title and also serves the second dialog further down.
    responder()->answer("Text", GTK_RESPONSE_OK);
    text->startContextDialog(nullptr);
    EXPECT_STREQ(text->getText(), "D.C. al Coda");
    EXPECT_NEAR(text->m_text->getWidth(), wideWidth, wideWidth * 0.1);
    w->m_command_history->undo();
    EXPECT_STREQ(text->getText(), "D.S. al Coda");
    w->m_command_history->redo();
    EXPECT_STREQ(text->getText(), "D.C. al Coda");

    // Emptied and accepted: the text goes, as an undo step.
    responder()->setBeforeAnswer([](GtkDialog *dialog, const char *title) {
        if (strcmp(title, "Text") == 0)
            gtk_entry_set_text(GTK_ENTRY(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "text")), "");
    });
    text->startContextDialog(nullptr);
    EXPECT_EQ(g_list_find(e->m_free_placeables, text), nullptr);
    // Undo has to bring back the same object, not a copy, so the removed text must stay alive as
    // long as the step can be undone.
    w->m_command_history->undo();
    EXPECT_NE(g_list_find(e->m_free_placeables, text), nullptr);
    EXPECT_STREQ(text->getText(), "D.C. al Coda");
}

TEST_F(PlaceableKinds, TextDialogResultsAndRememberedFont)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    // The remembered font is static and would otherwise carry over from a dialog opened by an
    // earlier test.
    KivTextDialog::s_remembered = KivFreeTextSettings();
    // A first new text starts in Sans 0.5, pango size 12288.
    std::string font;
    // The font is read before it is changed, so the string holds what the dialog opened with.
    responder()->setBeforeAnswer([&font](GtkDialog *dialog, const char *) {
        GtkWidget *button = KivDialogRunner::findWidget(GTK_WIDGET(dialog), "font");
        font = gtk_font_button_get_font_name(GTK_FONT_BUTTON(button));
        gtk_font_button_set_font_name(GTK_FONT_BUTTON(button), "Serif Bold 6");
        // The dialog counts channels from 1 and the settings from 0: 10 is stored as 9.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "enable channel value")), 10);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "enable instrument")), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "D.S. al Fine")), TRUE);
    });
    responder()->answer("Text", GTK_RESPONSE_OK);
    KivFreeTextSettings given;
    given.m_segno = 0x40;
    // The dialog runs inside its constructor; getValues only hands out the result. A null text
    // means a new one.
    KivTextDialog first(nullptr, nullptr, given);
    // Filled beforehand so that the empty result is seen to be written.
    std::string text = "x";
    KivFreeTextSettings got;
    ASSERT_TRUE(first.getValues(&text, &got));
    // Sizes are kept as points divided by 24: 0.5 * 24 = 12, and 12 * 1024 is the pango size
    // 12288.
    EXPECT_EQ(font, "Sans 12");
    EXPECT_EQ(text, "");
    EXPECT_EQ(got.m_font_family, "Serif");
    EXPECT_EQ(got.m_weight, 700);
    EXPECT_NEAR(got.m_font_size, 0.25, 1e-9);   // 6 pt: 6144 / 1024 / 24
    EXPECT_EQ(got.m_channel, 9);
    EXPECT_EQ(got.m_program, 0);
    EXPECT_EQ(got.m_segno, SEGNO_DS_AL_FINE);
    // The next new text starts in Serif bold; an existing text keeps its own font.
    responder()->setBeforeAnswer([&font](GtkDialog *dialog, const char *) {
        font = gtk_font_button_get_font_name(GTK_FONT_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "font")));
    });
    KivTextDialog second(nullptr, nullptr, KivFreeTextSettings());
    EXPECT_EQ(font, "Serif Bold 6");
    KivTextDialog existing(nullptr, "p", KivFreeTextSettings());
    EXPECT_EQ(font, "Sans 12");
    // Cancel: every result as given; an unknown segno kind shows and returns none.
    responder()->answer("Text", GTK_RESPONSE_CANCEL);
    KivTextDialog cancelled(nullptr, "q", given);
    EXPECT_FALSE(cancelled.getValues(&text, &got));
    // Cancel returns the settings untouched, even the kind 0x40 that the dialog cannot show.
    EXPECT_EQ(got.m_segno, 0x40);
    responder()->answer("Text", GTK_RESPONSE_OK);
    KivTextDialog unchanged(nullptr, "q", given);
    EXPECT_TRUE(unchanged.getValues(&text, &got));
    EXPECT_EQ(got.m_segno, 0);
    // The instrument was not enabled in this dialog, and -1 stands for none. The first dialog had
    // it enabled and got program 0.
    EXPECT_EQ(got.m_program, -1);
}

} // namespace

namespace {

// Presses the pointer on the dialog's picture at (x, y).
void pressAt(GtkDialog *dialog, const char *area, double x, double y)
{
    // The area is found by its widget name, so the dialog has to keep the name given by the
    // caller.
    GtkWidget *widget = KivDialogRunner::findWidget(GTK_WIDGET(dialog), area);
    ASSERT_NE(widget, nullptr);
    // Zeroed first, so fields not set below are null or 0 for the handler.
    GdkEventButton event = {};
    event.type = GDK_BUTTON_PRESS;
    event.x = x;
    event.y = y;
    event.button = 1;
    // The signal returns a boolean, so the emission needs a place to store it.
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "button-press-event", &event, &handled);
}

struct Click {
    double x, y;
};

// Runs a dialog answered with response after the clicks; accepted flag and value.
template <class Dialog>
std::pair<bool, int> choose(const char *area, std::vector<Click> clicks, int response)
{
    // The captures by reference hold only because the callback is dropped before this function
    // returns.
    responder()->setBeforeAnswer([&](GtkDialog *dialog, const char *) {
        for (const Click &c : clicks) pressAt(dialog, area, c.x, c.y);
    });
    // A default response fits whatever title the dialog has.
    responder()->setDefaultResponse(response);
    Dialog dialog(nullptr);
    bool accepted = false;
    // -1 is no cell, so a 0 in the result was written by getValues.
    int value = -1;
    dialog.getValues(&accepted, &value);
    responder()->clear();
    return {accepted, value};
}

TEST(LinesAndSignsDialogs, CellsClickedOutsideIgnoredAndCancel)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    using Lines = std::pair<bool, int>;
    // OK without a chosen cell counts as not accepted.
    EXPECT_EQ(choose<KivLinesDialog>("lines", {}, GTK_RESPONSE_OK), Lines(false, 0));
    // Cells are 100 wide and 40 high: (150, 50) is column 1, row 1.
    EXPECT_EQ(choose<KivLinesDialog>("lines", {{150, 50}}, GTK_RESPONSE_OK), Lines(true, LINE_TYPE_OCTAVATION_DOWN1));
    // The later click replaces the earlier one; y 90 is row 2.
    EXPECT_EQ(choose<KivLinesDialog>("lines", {{150, 50}, {10, 90}}, GTK_RESPONSE_OK),
              Lines(true, LINE_TYPE_OCTAVATION_UP2));
    EXPECT_EQ(choose<KivLinesDialog>("lines", {{10, 10}}, GTK_RESPONSE_OK), Lines(true, LINE_TYPE_CRESCENDO));
    // Outside the grid of two by three cells nothing is taken.
    EXPECT_EQ(choose<KivLinesDialog>("lines", {{201, 10}}, GTK_RESPONSE_OK), Lines(false, 0));
    // The grid ends at y 120, so the second press is ignored and the first choice stands.
    EXPECT_EQ(choose<KivLinesDialog>("lines", {{110, 10}, {10, 121}}, GTK_RESPONSE_OK),
              Lines(true, LINE_TYPE_DECRESCENDO));
    // Cancel clears the accepted flag, yet the clicked value is still reported. Callers have to
    // look at the flag first.
    EXPECT_EQ(choose<KivLinesDialog>("lines", {{10, 10}}, GTK_RESPONSE_CANCEL), Lines(false, LINE_TYPE_CRESCENDO));
    EXPECT_EQ(choose<KivSignsDialog>("signs", {{5, 5}}, GTK_RESPONSE_OK), Lines(true, SIGN_CODA));
    EXPECT_EQ(choose<KivSignsDialog>("signs", {{45, 5}, {161, 5}}, GTK_RESPONSE_OK), Lines(true, SIGN_SEGNO));
    EXPECT_EQ(choose<KivSignsDialog>("signs", {{125, 39}}, GTK_RESPONSE_OK), Lines(true, SIGN_BREATH2));

    // The frame marks the chosen cell.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 202, 126);
    cairo_t *cr = cairo_create(surface);
    // The arguments are row 2, column 1, which puts the cell's top left corner at (100, 80).
    KivLinesDialog::drawPicture(cr, 2, 1);
    cairo_destroy(cr);
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    // Row 84 times the stride, then 150 pixels of four bytes: the middle of the frame's upper
    // edge.
    uint32_t pixel = *(const uint32_t *) (data + (2 * 40 + 4) * cairo_image_surface_get_stride(surface) + (100 + 50) * 4);
    // The top byte of an RGB24 pixel is unused and is masked off.
    EXPECT_EQ(pixel & 0xffffff, 0xff0000u);
    cairo_surface_destroy(surface);
}

} // namespace
