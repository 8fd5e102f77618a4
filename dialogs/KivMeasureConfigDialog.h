#ifndef KIV_MEASURE_CONFIG_DIALOG_H
#define KIV_MEASURE_CONFIG_DIALOG_H

// Edits what a bar line carries: its kind (browsed with arrows and previewed), the marks of
// the first and second alternative, the hide-following flag and a time-signature change.

#include <cairo.h>
#include <gtk/gtk.h>

#include "dialogs/KivTimeSignatureGroup.h"

class KivMeasureConfigDialog {
public:
    static constexpr int BAR_KIND_COUNT = 6;

    KivMeasureConfigDialog(GtkWindow* parent, int bar_kind, bool alternative1, bool alternative2,
                           bool alternatives_allowed, bool hide_following, int numerator, int denominator,
                           int symbol);
    void getValues(bool* accepted, int* bar_kind, bool* alternative1, bool* alternative2, bool* hide_following,
                   bool* timesig_enabled, bool* delete_timesig, int* numerator, int* denominator, int* symbol) const;

    // The preview of a bar kind on any cairo context (100 x 100 pixels).
    static void drawPreview(cairo_t* cr, int bar_kind);

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);
    static void OnTypeUp(GtkWidget* button, gpointer data);
    static void OnTypeDown(GtkWidget* button, gpointer data);
    static void OnAlternative1Toggled(GtkToggleButton* button, gpointer data);
    static void OnEnableTimesigToggled(GtkToggleButton* button, gpointer data);
    static void OnDeleteTimesigToggled(GtkToggleButton* button, gpointer data);
    static gboolean drawMeasureType(GtkWidget* area, GdkEventExpose* event, gpointer data);

private:
    void kindChanged();

    GtkWidget* m_drawing_area = nullptr;   // "measure-preview"
    GtkWidget* m_up_button = nullptr;      // "type-up"
    GtkWidget* m_down_button = nullptr;    // "type-down"
    GtkWidget* m_alternative1 = nullptr;   // "alternative1"
    GtkWidget* m_alternative2 = nullptr;   // "alternative2"
    GtkWidget* m_hide_following_check = nullptr;   // "hide-following"
    KivTimeSignatureGroup m_time_group;
    GtkWidget* m_enable_timesig = nullptr; // "enable-timesig"
    GtkWidget* m_delete_timesig = nullptr; // "delete-timesig"
    bool m_accepted = false;
    int m_bar_kind = 0;
    int m_initial_kind = 0;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_symbol = 0;
    bool m_alternative1_result = false;
    bool m_alternative2_result = false;
    bool m_hide_following = false;
    bool m_alternatives_allowed = false;
    bool m_timesig_enabled = false;
    bool m_delete_timesig_flag = false;
};

#endif
