// Splitting spans into note values: unaligned, aligned and whole-measure forms.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "resources/KivResource.h"
#include "score/KivScoreConstants.h"

namespace {

using Parts = std::vector<std::pair<unsigned int, int>>;   // value, dots

constexpr unsigned int DOTTED_HALF = NOTE_2 + NOTE_4;
constexpr unsigned int MEASURE_3_4 = 3 * NOTE_4;
constexpr unsigned int MEASURE_5_4 = 5 * NOTE_4;

// Runs the splitter to its end (bounded, so a wrap shows as a failure, not a hang).
template <typename Split>
Parts collect(Split split)
{
    Parts parts;
    // A split of the test spans needs far fewer than 50 parts, so a longer result means that the
    // length wrapped.
    for (int i = 0; i < 50; i++) {
        // Starts at a value that is no dot count, so a splitter that does not set it shows in the
        // comparison.
        int dots = -1;
        const unsigned int v = split(&dots);
        // A value of 0 ends the split and is not a part of the result.
        if (v == 0) break;
        parts.push_back({v, dots});
    }
    return parts;
}

Parts unaligned(unsigned int length)
{
    // The length to split is static state that each call reduces. What cannot be expressed stays
    // there, and the tests read it afterwards.
    KivResource::m_remaining_length = length;
    return collect([](int* d) { return KivResource::getPartLength(d); });
}

Parts unalignedOrWhole(unsigned int length, bool whole_mode, bool at_start, unsigned int measure)
{
    KivResource::m_remaining_length = length;
    // Only the first part can lie at the start of the measure, so the flag is dropped after one
    // call.
    bool first = true;
    return collect([&](int* d) {
        const unsigned int v = KivResource::getPartLengthOrWhole(d, whole_mode, at_start && first, measure);
        first = false;
        return v;
    });
}

Parts aligned(unsigned int start, unsigned int end)
{
    // The last argument is a length and not an end, hence the subtraction.
    KivResource::setAlignedSpan(0, start, end - start);
    return collect([](int* d) { return KivResource::getAlignedPartLength(d); });
}

Parts alignedOrWhole(unsigned int start, unsigned int end, bool whole_mode, unsigned int measure)
{
    KivResource::setAlignedSpan(0, start, end - start);
    return collect([&](int* d) {
        return KivResource::getAlignedPartLengthOrWhole(d, whole_mode, true, measure);
    });
}

}   // namespace

// Without whole notes the largest part is a dotted half: a whole note of four quarters becomes
// three and one, two of them become 3 + 3 + 2. A double dot is used from the quarter down to the
// 16th. Quarter, 8th, 16th and 32nd are 15 32nds: the double-dotted quarter takes 14 and a 32nd is
// left.
TEST(ResourceDurations, UnalignedSplit)
{
    struct Case {
        const char* name;
        unsigned int length;
        Parts parts;
        // What is shorter than a 64th and so stays behind; 360360 is half a 64th.
        unsigned int left;
    } cases[] = {
        {"quarter+8th+16th+32nd", NOTE_4 + NOTE_8 + NOTE_16 + NOTE_32, {{NOTE_4, 2}, {NOTE_32, 0}}, 0},
        {"dotted 32nd", NOTE_32 + NOTE_64, {{NOTE_32, 1}}, 0},
        {"no double dot below a 16th", NOTE_32 + NOTE_64 + NOTE_64 / 2, {{NOTE_32, 1}}, 360360},
        {"double-dotted 16th", NOTE_16 + NOTE_32 + NOTE_64, {{NOTE_16, 2}}, 0},
        {"16th and 64th", NOTE_16 + NOTE_64, {{NOTE_16, 0}, {NOTE_64, 0}}, 0},
        {"whole", WHOLE_NOTE, {{NOTE_2, 1}, {NOTE_4, 0}}, 0},
        {"double-dotted half", NOTE_2 + NOTE_4 + NOTE_8, {{NOTE_2, 1}, {NOTE_8, 0}}, 0},
        {"two wholes", 2 * WHOLE_NOTE, {{NOTE_2, 1}, {NOTE_2, 1}, {NOTE_2, 0}}, 0},
        {"below a 64th", 100, {}, 100},
        {"nothing", 0, {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unaligned(c.length), c.parts) << c.name;
        EXPECT_EQ(KivResource::m_remaining_length, c.left) << c.name;
    }
}

TEST(ResourceDurations, UnalignedSplitWithWholeNotes)
{
    // Plain mode answers whole notes.
    EXPECT_EQ(unalignedOrWhole(WHOLE_NOTE, false, false, 0), (Parts{{WHOLE_NOTE, 0}}));
    EXPECT_EQ(unalignedOrWhole(WHOLE_NOTE + NOTE_4, false, false, 0), (Parts{{WHOLE_NOTE, 0}, {NOTE_4, 0}}));
    // Whole-measure mode takes a measure at a measure start only.
    EXPECT_EQ(unalignedOrWhole(WHOLE_NOTE, true, false, WHOLE_NOTE), (Parts{{NOTE_2, 1}, {NOTE_4, 0}}));
    // The first WHOLE_NOTE stands for a whole-measure rest and uses up three quarters, not four.
    // The second measure is not taken that way and comes out as a dotted half.
    EXPECT_EQ(unalignedOrWhole(2 * MEASURE_3_4, true, true, MEASURE_3_4),
              (Parts{{WHOLE_NOTE, 0}, {NOTE_2, 1}}));
    EXPECT_EQ(KivResource::m_remaining_length, 0u);
}

TEST(ResourceDurations, WholeMeasureLongerThanWhatRemainsDoesNotWrap)
{
    // A 5/4 measure with only a whole note left: one whole-measure rest, then nothing.
    EXPECT_EQ(unalignedOrWhole(WHOLE_NOTE, true, true, MEASURE_5_4), (Parts{{WHOLE_NOTE, 0}}));
    // The lengths are unsigned, so taking five quarters from the four that remain would wrap to a
    // huge number. The split has to stop at 0.
    EXPECT_EQ(KivResource::m_remaining_length, 0u);
    EXPECT_EQ(alignedOrWhole(0, WHOLE_NOTE, true, MEASURE_5_4), (Parts{{WHOLE_NOTE, 0}}));
    EXPECT_EQ(KivResource::m_span_start, KivResource::m_span_end);
}

TEST(ResourceDurations, AlignedSplit)
{
    // Here parts depend on where they start. From the first quarter to the whole, a quarter leads
    // up to the half and a half fills the rest; the unaligned split would give a dotted half. A
    // remainder below a 64th, as the 100 in one case, gives no part.
    struct Case {
        const char* name;
        unsigned int start;
        unsigned int end;
        Parts parts;
    } cases[] = {
        {"dotted quarter from 0", 0, NOTE_4 + NOTE_8, {{NOTE_4, 1}}},
        {"quarter to whole", NOTE_4, WHOLE_NOTE, {{NOTE_4, 0}, {NOTE_2, 0}}},
        {"eighth to half", NOTE_8, NOTE_2, {{NOTE_8, 0}, {NOTE_4, 0}}},
        {"3/4 measure", 0, MEASURE_3_4, {{NOTE_2, 1}}},
        {"whole without whole notes", 0, WHOLE_NOTE, {{NOTE_2, 0}, {NOTE_2, 0}}},
        {"no dots at 32nds", 0, NOTE_32 + NOTE_64, {{NOTE_32, 0}, {NOTE_64, 0}}},
        {"off the 64th grid", 0, NOTE_64 + 100, {{NOTE_64, 0}}},
        {"empty", NOTE_4, NOTE_4, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(aligned(c.start, c.end), c.parts) << c.name;
}

// In the second case the whole-measure rest covers quarters 0 to 3. From there a quarter reaches
// the whole note at 4, and a half goes on to the end at 6.
TEST(ResourceDurations, AlignedSplitWithWholeNotes)
{
    EXPECT_EQ(alignedOrWhole(0, 2 * WHOLE_NOTE, false, 0), (Parts{{WHOLE_NOTE, 0}, {WHOLE_NOTE, 0}}));
    // Two 3/4 measures: a whole-measure rest, then the second measure split on the beat grid.
    EXPECT_EQ(alignedOrWhole(0, 2 * MEASURE_3_4, true, MEASURE_3_4),
              (Parts{{WHOLE_NOTE, 0}, {NOTE_4, 0}, {NOTE_2, 0}}));
}

TEST(ResourceDurations, AlignedSpanIsCountedFromTheOffset)
{
    // The ULL makes the multiplication itself run in 64 bits. The span is kept relative to this
    // offset: it starts at NOTE_4 and ends at NOTE_4 + NOTE_4 = NOTE_2.
    const unsigned long long offset = 1000ULL * WHOLE_NOTE;   // beyond 32 bits
    KivResource::setAlignedSpan(offset, offset + NOTE_4, NOTE_4);
    EXPECT_EQ(KivResource::m_span_start, NOTE_4);
    EXPECT_EQ(KivResource::m_span_end, NOTE_2);
    int dots = -1;
    EXPECT_EQ(KivResource::getAlignedPartLength(&dots), NOTE_4);
    EXPECT_EQ(dots, 0);
}

TEST(ResourceDurations, SpanStartPastItsEndEndsTheSplit)
{
    // The fields are set by hand, since setAlignedSpan takes a length and so does not ask for an
    // end before the start.
    KivResource::m_span_start = NOTE_2;
    KivResource::m_span_end = NOTE_4;
    int dots = -1;
    EXPECT_EQ(KivResource::getAlignedPartLengthOrWhole(&dots, false, true, WHOLE_NOTE), 0u);
    // Besides answering 0, the call brings start and end together, so the span counts as used up.
    EXPECT_EQ(KivResource::m_span_start, KivResource::m_span_end);
}

TEST(ResourceDurations, GridTests)
{
    EXPECT_TRUE(KivResource::isGridLength(0));
    EXPECT_TRUE(KivResource::isGridLength(3 * NOTE_64));
    EXPECT_TRUE(KivResource::isGridLength(WHOLE_NOTE));
    EXPECT_FALSE(KivResource::isGridLength(STROKEN_GRACE));
    EXPECT_FALSE(KivResource::isGridTime(360360));
    EXPECT_TRUE(KivResource::isGridTime(100000ULL * WHOLE_NOTE));
    // The large multiple lies on the grid, so the grace length added to it alone decides; it must
    // not be lost in a time beyond 32 bits.
    EXPECT_FALSE(KivResource::isGridTime(100000ULL * WHOLE_NOTE + GRACE_16));
}
