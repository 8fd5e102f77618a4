#ifndef KIV_LINE3_H
#define KIV_LINE3_H

// A line with a middle point that carries its text ("accel." over the middle of the run).

#include "placeables/KivLine.h"

class KivLine3 : public KivLine {
public:
    KivLinePoint *m_middle = nullptr;
    GList *m_staves_1 = nullptr;   // KivStaff*, start to middle
    GList *m_staves_2 = nullptr;   // middle to end
    bool m_spans_1 = false;
    bool m_spans_2 = false;
    double m_middle_x = 0.0, m_middle_y = 0.0;

    KivLine3(KivLinePoint *start, KivLinePoint *middle, KivLinePoint *end);
    ~KivLine3() override;

    void computeParams() override;
    bool isActive() override;
    bool hasMiddlePoint() override { return true; }
    KivLinePoint *getMiddle() override { return m_middle; }
    void forgetPoint(KivLinePoint *point) override;
};

#endif
