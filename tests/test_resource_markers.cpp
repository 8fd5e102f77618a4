// Marker numbers linking the records of a score file, with the kind each number stands for.

#include <gtest/gtest.h>

#include <string>

#include "resources/KivResource.h"
#include "support/TraceCapture.h"

namespace {

// Distinct addresses standing in for elements and notes; never dereferenced.
char storage[8];
// Elements use storage[0] to storage[3] and notes storage[4] to storage[7], so an index from 0 to
// 3 keeps the two kinds apart.
KivChordOrRest* element(int i) { return reinterpret_cast<KivChordOrRest*>(&storage[i]); }
KivNote* note(int i) { return reinterpret_cast<KivNote*>(&storage[4 + i]); }

// The marker table is static, so each test empties it first. A writer passes an address and gets a
// number; a reader passes the number it read along with the address and gets success or refusal.
class ResourceMarkers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
        KivResource::prepareAddrStruct();
    }
};

}   // namespace

TEST_F(ResourceMarkers, WriterNumbersCountFromOne)
{
    EXPECT_EQ(KivResource::addAddr(element(0)), 1);
    EXPECT_EQ(KivResource::addAddr(note(0)), 2);
    EXPECT_EQ(KivResource::addAddr(element(0)), 3);   // a second registration gets a second number
    // Elements and notes share one counter. The lookup by address finds the first number, 1,
    // although 3 was also given out for it.
    EXPECT_EQ(KivResource::getMarkerOfAddress(element(0)), 1);
    EXPECT_EQ(KivResource::getMarkerOfAddress(note(0)), 2);
    KivResource::prepareAddrStruct();
    EXPECT_EQ(KivResource::addAddr(note(1)), 1);
}

TEST_F(ResourceMarkers, ReaderNumbersAreTakenAsRead)
{
    ASSERT_TRUE(KivResource::addAddr(7, element(0)));
    ASSERT_TRUE(KivResource::addAddr(3, element(1)));
    ASSERT_TRUE(KivResource::addAddr(12, note(0)));
    EXPECT_EQ(KivResource::getElementOfMarker(3), element(1));
    EXPECT_EQ(KivResource::getElementOfMarker(7), element(0));
    EXPECT_EQ(KivResource::getNoteOfMarker(12), note(0));
    // Numbers that were read do not move the writer's counter: after 7, 3 and 12 the next written
    // number is still 1.
    EXPECT_EQ(KivResource::m_next_marker, 1);
    EXPECT_EQ(KivResource::addAddr(element(2)), 1);
}

TEST_F(ResourceMarkers, LookupsAnswerNullForUnknownNumbersAndOtherKinds)
{
    ASSERT_TRUE(KivResource::addAddr(5, note(0)));
    ASSERT_TRUE(KivResource::addAddr(6, element(0)));
    // A tie naming an element, or a beam naming a note, finds nothing.
    EXPECT_EQ(KivResource::getElementOfMarker(5), nullptr);
    EXPECT_EQ(KivResource::getNoteOfMarker(6), nullptr);
    EXPECT_EQ(KivResource::getAdressOfMarker(6, KIV_MARKER_CHORD_OR_REST), element(0));
    // Tracing is captured from here on, so the expected text covers the unknown number 99 and not
    // the wrong-kind lookups above.
    captureTrace();
    EXPECT_EQ(KivResource::getElementOfMarker(99), nullptr);
    EXPECT_EQ(takeTrace(), "marker = 99\n");
}

TEST_F(ResourceMarkers, ADuplicateNumberIsRefusedAndTheFirstStays)
{
    ASSERT_TRUE(KivResource::addAddr(4, element(0)));
    EXPECT_FALSE(KivResource::addAddr(4, element(1)));
    // Numbers are unique across both kinds, so a note cannot take an element's number.
    EXPECT_FALSE(KivResource::addAddr(4, note(0)));
    EXPECT_EQ(KivResource::getElementOfMarker(4), element(0));
    EXPECT_EQ(g_list_length(KivResource::m_marker_list), 1u);
}

TEST_F(ResourceMarkers, RestartEmptiesTheTable)
{
    KivResource::addAddr(element(0));
    KivResource::addAddr(9, note(0));
    KivResource::prepareAddrStruct();
    KivResource::prepareAddrStruct();
    EXPECT_EQ(KivResource::m_marker_list, nullptr);
    EXPECT_EQ(KivResource::m_next_marker, 1);
    // The failed lookup prints a trace line, which is caught and dropped here.
    captureTrace();
    EXPECT_EQ(KivResource::getNoteOfMarker(9), nullptr);
    takeTrace();
}

TEST_F(ResourceMarkers, WritingAnUnregisteredAddressIsAnInternalError)
{
    EXPECT_EXIT(
        {
            dup2(fileno(stderr), fileno(stdout));
            KivResource::getMarkerOfAddress(element(3));
        },
        ::testing::ExitedWithCode(10), "KivResource::getMarkerOfAddress\n");
}

TEST_F(ResourceMarkers, ManyMarkersStayFast)
{
    static char many[20000];
    for (int i = 0; i < 20000; i++) ASSERT_TRUE(KivResource::addAddr(i + 1, reinterpret_cast<KivNote*>(&many[i])));
    // Steps of 997 sample 21 markers across the whole range. The lookup by address then asks for
    // the last one added, number 20000.
    for (int i = 0; i < 20000; i += 997) EXPECT_EQ(KivResource::getNoteOfMarker(i + 1), reinterpret_cast<KivNote*>(&many[i]));
    EXPECT_EQ(KivResource::getMarkerOfAddress(&many[19999]), 20000);
}
