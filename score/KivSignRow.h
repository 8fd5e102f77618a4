#ifndef KIV_SIGN_ROW_H
#define KIV_SIGN_ROW_H

// The y positions of a chord's stacked signs on one side. Most chords and every rest stack
// none, so the row is allocated with its first sign; an empty row reads as zeros.

#include <cstring>

class KivSignRow {
public:
    static constexpr int SIZE = 15;

    KivSignRow() = default;
    KivSignRow(const KivSignRow &other) : m_y(other.m_y ? new double[SIZE] : nullptr)
    {
        if (m_y) memcpy(m_y, other.m_y, sizeof(double) * SIZE);
    }
    KivSignRow &operator=(const KivSignRow &) = delete;
    ~KivSignRow() { delete[] m_y; }

    double operator[](int i) const { return m_y ? m_y[i] : 0.0; }
    double &operator[](int i)
    {
        if (!m_y) m_y = new double[SIZE]();
        return m_y[i];
    }

private:
    double *m_y = nullptr;
};

#endif
