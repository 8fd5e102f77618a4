#ifndef KIV_MEASURE_H
#define KIV_MEASURE_H

// One measure of a system: its time span, its x range and the bar line at its start. The
// bar line is described by the window's special-measure record of the measure's number
// (a repeat sign, a double or end bar, the marks of alternative endings "1." and "2.", a
// change of time signature), so renumbering the measures moves those marks along.

#include <cairo.h>
#include <glib.h>

#include "score/KivPositionArray.h"

struct SpecialMeasure;
class KivSystem;

class KivMeasure {
public:
    KivMeasure() = default;
    KivMeasure(const KivMeasure &) = delete;
    KivMeasure &operator=(const KivMeasure &) = delete;

    int getSpecType() const;
    bool getHideFollowing() const;
    bool isNearStart(double x) const;
    bool isNearEnd(double x) const;
    double getSpaceBefore() const; // start bar line to the first column
    double getSpaceAfter() const; // previous measure's end to the start bar line

    unsigned int getPositionArrayLen() const { return m_position_array.getLen(); }
    void setPositionArrayLen(unsigned int n) { m_position_array.setLen(n); }

    void setMeasureNumber(int number, GList *special_measures, bool force);

    // Places the columns from x, where the previous measure ended; returns the end x.
    double placeElements(double x, int *column_counter, double *accidental_overflow, bool *no_column);
    // Spreads extra room; returns the shift for the next measure.
    double spread(double share, double shift);

    bool hitsBarLine(double device_x, double device_y) const;

    // position: 1 for measure 0 of the system, 2 for the last slot drawn, 0 otherwise.
    void draw(cairo_t *cr, int position, double bar_pos, double xorigin, double system_y, double bar_top,
              double bar_bottom, double staff_bottom, double scroll_x, double scroll_y, double staff_top_extent,
              double zoom, int zoom_level, bool alternative_open, bool courtesy);

    // What the timing of a system's records writes comes first, together: layouts time every
    // record on every pass.
    unsigned long long m_midi_start = 0, m_midi_end = 0; // ticks from the start of the system
    int m_measure_number = 1;
    bool m_own_spread = false;
    bool m_hide_following = false;
    double m_spread = 1.0; // factor on every column width
    SpecialMeasure *m_special_measure = nullptr;

    double m_keysig_room = 0.0; // room for a key change that opens the measure, staff units
    bool m_no_chord_columns = false;
    double m_start_x = 0.0; // start bar line, staff units from the page content's left edge
    double m_end_x = 0.0;
    // Running totals of the system's last measuring pass after this measure: x, accidental
    // overflow and columns, so that a pass after dropping the last measure can reuse them.
    double m_after_x = 0.0;
    double m_after_overflow = 0.0;
    int m_after_columns = 0;
    KivPositionArray m_position_array;
    // The number as drawn, written when asked for: layouts renumber every record on every pass.
    const char *getMeasureNumberText();

private:
    char m_measure_number_str[8] = "1";
    int m_text_number = 1;  // the number m_measure_number_str holds

public:
    KivSystem *m_system = nullptr;
};

#endif
