#ifndef KIV_TIME_SIGNATURE_GROUP_H
#define KIV_TIME_SIGNATURE_GROUP_H

// The time-signature chooser shared by the staff-context and measure-type dialogs: a
// numerator, a denominator of 2, 4, 8 or 16, and the common-time (4/4) and cut-time (2/2)
// symbols, which fix the numbers while chosen.

#include <gtk/gtk.h>

class KivTimeSignatureGroup {
public:
    // Builds the frame "time signature"; symbol 0 digits, 1 common time, 2 cut time.
    // Widgets are named "numerator", "denominator", "common-time", "cut-time".
    GtkWidget* build(int numerator, int denominator, int symbol);
    void read(int* numerator, int* denominator, int* symbol) const;

    // Combo index of a denominator: 0 below 4, 1 below 8, 2 below 16, else 3.
    static int denominatorIndex(int denominator);
    // Denominator of a combo index: 2, 4, 8, and 16 otherwise (also for -1).
    static int denominatorOfIndex(int index);

    GtkWidget* getNumeratorSpin() const { return m_numerator_spin; }
    GtkWidget* getDenominatorCombo() const { return m_denominator_combo; }
    GtkWidget* getCommonToggle() const { return m_common_toggle; }
    GtkWidget* getCutToggle() const { return m_cut_toggle; }

    static void OnCommonTimeToggled(GtkToggleButton* button, gpointer data);
    static void OnCutTimeToggled(GtkToggleButton* button, gpointer data);

private:
    void symbolToggled(GtkWidget* toggled, GtkWidget* other, int numerator, int index);

    GtkWidget* m_numerator_spin = nullptr;
    GtkWidget* m_denominator_combo = nullptr;
    GtkWidget* m_common_toggle = nullptr;
    GtkWidget* m_cut_toggle = nullptr;
};

#endif
