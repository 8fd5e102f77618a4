// The kivorc file in a temporary HOME: the round trip, the warnings of bad lines, the
// re-subscription of the stored ports, and the recent files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "support/Responder.h"

namespace {

// The members own g_malloc memory, so the old string is freed and the new one copied with
// g_strdup; null leaves the member unset. value must not point into the string the member holds,
// since that is freed before the copy is taken.
void setString(char** member, const char* value)
{
    g_free(*member);
    *member = value ? g_strdup(value) : nullptr;
}

// A std::string cannot be built from a null pointer. The marker also keeps an unset member
// ("(null)") apart from one set to an empty value, which stays "".
std::string str(const char* s) { return s ? s : "(null)"; }

// KivResource keeps its settings in static members that outlive a test, so the fixture puts them
// back to known values before and after each one and gives each test a HOME folder of its own.
class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = getenv("HOME");
        // The value is copied here because the pointer from getenv may no longer hold after the
        // setenv below.
        m_old_home = old ? old : "";
        gchar* dir = g_dir_make_tmp("kivo-config-XXXXXX", nullptr);
        // A failed g_dir_make_tmp returns null, which must not reach the std::string assignment;
        // the assertion leaves SetUp first.
        ASSERT_NE(dir, nullptr);
        m_home = dir;
        g_free(dir);
        setenv("HOME", m_home.c_str(), 1);
        // warnings() returns what the responder has collected, so dialogs of an earlier test must
        // be gone before this one counts its own.
        responder()->clear();
        reset();
    }

    void TearDown() override
    {
        reset();
        // The order goes from the inside out: subscriptions end while the sequencer is still open,
        // the sequencer closes while its backend is still set, and the backend is taken away last.
        KivResource::endSubscriptions();
        KivResource::closeSequencer();
        KivSequencer::setBackend(nullptr);
        setenv("HOME", m_old_home.c_str(), 1);
        std::filesystem::remove_all(m_home);
        responder()->clear();
    }

    // These are the starting values that the case tables expect wherever a line leaves a setting
    // alone: 1023 by 767, toolbox at 0 0, "lpr %s" and eight empty slots.
    static void reset()
    {
        setString(&KivResource::m_print_cmd, "lpr %s");
        setString(&KivResource::m_last_folder, nullptr);
        setString(&KivResource::m_last_xml_dir, nullptr);
        setString(&KivResource::m_last_midi_dir, nullptr);
        // The loop variable is a reference to the slot's pointer; with a plain copy, setString
        // would free the string and leave the slot pointing at it.
        for (char*& name : KivResource::m_recent_files) setString(&name, nullptr);
        KivResource::m_width = 1023;
        KivResource::m_height = 767;
        KivResource::m_toolboxX = 0;
        KivResource::m_toolboxY = 0;
        KivResource::m_toolbox_offset_known = false;
        // Default addresses keep a client or port that one case stored from being carried over
        // into the next.
        KivResource::m_out_dest_addr = KivSeqAddr();
        KivResource::m_in_source_addr = KivSeqAddr();
    }

    std::string path() const { return m_home + "/.kivo/kivorc"; }

    void writeFile(const std::string& text)
    {
        std::filesystem::create_directories(m_home + "/.kivo");
        // The stream is a temporary that closes at the end of the statement, so the text is
        // complete on disk before a test calls readConfig. Opening it also drops what an earlier
        // case wrote. Binary mode keeps \r, NUL and 0xFF bytes as given.
        std::ofstream(path(), std::ios::binary) << text;
    }

    // A file that cannot be opened gives an empty string here, so a missing file shows up as a
    // failed comparison in the calling test.
    std::string readFile() const
    {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The texts come in the order the dialogs were shown since the last clear(), so index 0 is the
    // oldest warning.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> texts;
        for (const KivShownDialog& shown : responder()->shown()) texts.push_back(shown.m_text);
        return texts;
    }

    std::string m_home;
    std::string m_old_home;
};

}   // namespace

// Unset settings leave no line: the XML folder, recent slot 1 and the input address are not filled
// here and do not appear in the expected text. Slots keep their number, so slot 2 is written as 2
// although 1 is empty.
TEST_F(Config, WrittenInTheFormatsOrderAndReadBack)
{
    setString(&KivResource::m_print_cmd, "lp -d office %s");
    setString(&KivResource::m_last_folder, "/home/u/scores");
    setString(&KivResource::m_last_midi_dir, "/home/u/midi files");
    setString(&KivResource::m_recent_files[0], "/home/u/a.kiv");
    setString(&KivResource::m_recent_files[2], "/home/u/c d.kiv");
    KivResource::m_toolboxX = -40;
    KivResource::m_toolboxY = 300;
    KivResource::m_width = 800;
    // A height of 0 is not stored as it is: the expected file has HEIGHT = 767, and 767 is also
    // what the reading gives back below.
    KivResource::m_height = 0;
    KivResource::m_out_dest_addr = {20, 1};
    KivResource::writeConfig();
    EXPECT_TRUE(warnings().empty());
    // The whole text is compared, so a changed order, an extra line or a different space counts as
    // a failure. Values with spaces are written without quotes.
    EXPECT_EQ(readFile(), "ALSACLIENT = 20\nALSAPORT = 1\n"
                          "LASTFOLDER = /home/u/scores\n"
                          "LASTMIDIDIR = /home/u/midi files\n"
                          "PRINTCMD = lp -d office %s\n"
                          "TOOLBOXAT -40 300\n"
                          "WIDTH = 800\nHEIGHT = 767\n"
                          "RECENTFILE 0 = /home/u/a.kiv\n"
                          "RECENTFILE 2 = /home/u/c d.kiv\n");
    struct stat st;
    ASSERT_EQ(stat((m_home + "/.kivo").c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission bits for the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The text is written to a neighbour with the ending .new first, and a successful write must
    // not leave that file behind.
    EXPECT_FALSE(std::filesystem::exists(path() + ".new"));

    // Without this the members would still hold the values set above, and the checks below would
    // pass even if readConfig read nothing.
    reset();
    KivResource::readConfig();
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(str(KivResource::m_print_cmd), "lp -d office %s");
    EXPECT_EQ(str(KivResource::m_last_folder), "/home/u/scores");
    EXPECT_EQ(str(KivResource::m_last_xml_dir), "(null)");
    EXPECT_EQ(str(KivResource::m_last_midi_dir), "/home/u/midi files");
    EXPECT_EQ(str(KivResource::m_recent_files[0]), "/home/u/a.kiv");
    EXPECT_EQ(str(KivResource::m_recent_files[1]), "(null)");
    EXPECT_EQ(str(KivResource::m_recent_files[2]), "/home/u/c d.kiv");
    EXPECT_EQ(KivResource::m_toolboxX, -40);
    EXPECT_EQ(KivResource::m_toolboxY, 300);
    EXPECT_EQ(KivResource::m_width, 800);
    EXPECT_EQ(KivResource::m_height, 767);
}

// A line that cannot be read gives one warning with its line number and ends the reading, while
// the settings read before it stay. Unknown words are passed over without a warning.
TEST_F(Config, LinesAndTheirWarnings)
{
    struct Case {
        const char* text;
        const char* warning;   // null: none
        const char* print;
        // The value after the reading, which need not be a valid one: 100001 is stored before its
        // range check fails, so the case expects 100001 together with toolboxKnown false.
        int toolboxX;
        int width;
        bool toolboxKnown;   // the first start chooses the toolbox's place when false
    };
    const Case cases[] = {
        {"WIDTH blah 640\n", nullptr, "lpr %s", 0, 640, false},
        {"some lower case words 17 here\nWIDTH = 641\n", nullptr, "lpr %s", 0, 641, false},
        // An empty value is an empty setting; the next line is still read.
        {"PRINTCMD =\nTOOLBOXAT 5 6\n", nullptr, "", 5, 1023, true},
        {"PRINTCMD = lpr\r\n", nullptr, "lpr\r", 0, 1023, false},
        {"PRINTCMD = a\nRECENTFILE 8 = /x.kiv\nWIDTH = 9\n", "cannot read config: line 2: index of recent file expected",
         "a", 0, 1023, false},
        {"RECENTFILE -1 = /x.kiv\n", "cannot read config: line 1: index of recent file expected", "lpr %s", 0, 1023, false},
        {"\nTOOLBOXAT 100001 0\nWIDTH = 9\n", "cannot read config: line 2: m_toolboxX expected", "lpr %s", 100001, 1023, false},
        {"TOOLBOXAT -100000 100000\n", nullptr, "lpr %s", -100000, 1023, true},
        {"TOOLBOXAT 0 100001\n", "cannot read config: line 1: m_toolboxY expected", "lpr %s", 0, 1023, false},
        {"WIDTH = wide\n", "cannot read config: line 1: width size expected", "lpr %s", 0, 1023, false},
        {"ALSACLIENT = x\n", "cannot read config: line 1: client number expected", "lpr %s", 0, 1023, false},
        {"ALSAPORT_IN = x\n", "cannot read config: line 1: port number expected", "lpr %s", 0, 1023, false},
        {"WIDTH", "cannot read config: line 1: '=' expected", "lpr %s", 0, 1023, false},
        // Sizes are kept within what a window can be.
        {"WIDTH = -5\n", nullptr, "lpr %s", 0, 100, false},
        {"WIDTH = 0\n", nullptr, "lpr %s", 0, 100, false},
        {"WIDTH = 2147483647\n", nullptr, "lpr %s", 0, 32767, false},
        {"WIDTH = 32767\n", nullptr, "lpr %s", 0, 32767, false},
        {"WIDTH = 100\n", nullptr, "lpr %s", 0, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the defaults and an empty warning list; otherwise a width read by
        // one case would stand in for the untouched 1023 of the next.
        reset();
        responder()->clear();
        writeFile(c.text);
        KivResource::readConfig();
        if (c.warning) {
            // This is an assertion that stops the test because the next line indexes the list.
            ASSERT_EQ(warnings().size(), 1u);
            // A search is enough here, as the dialog's text holds more than the warning itself.
            EXPECT_NE(warnings()[0].find(c.warning), std::string::npos) << warnings()[0];
        } else {
            EXPECT_TRUE(warnings().empty());
        }
        EXPECT_EQ(str(KivResource::m_print_cmd), c.print);
        EXPECT_EQ(KivResource::m_toolboxX, c.toolboxX);
        EXPECT_EQ(KivResource::m_toolbox_offset_known, c.toolboxKnown);
        EXPECT_EQ(KivResource::m_width, c.width);
    }
}

// A recent file whose name is not valid UTF-8 is dropped without a warning, and the lines after it
// are still read.
TEST_F(Config, HeightsOutOfRangeAndRecentFilesThatAreNoUtf8)
{
    // The first name has the bare byte E9 for an accented letter, which is not valid UTF-8 before
    // a "t"; the second has the same letter as the pair C3 A9 and is kept. The height is the
    // smallest int, which must be raised to 100 without overflowing.
    writeFile("HEIGHT = -2147483648\nRECENTFILE 0 = /home/u/\xe9t\xe9.kiv\nRECENTFILE 1 = /home/u/\xc3\xa9t\xc3\xa9.kiv\n"
              "RECENTFILE 2 = /home/u/b.kiv\n");
    KivResource::readConfig();
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(KivResource::m_height, 100);
    EXPECT_EQ(str(KivResource::m_recent_files[0]), "(null)");
    EXPECT_EQ(str(KivResource::m_recent_files[1]), "/home/u/\xc3\xa9t\xc3\xa9.kiv");
    EXPECT_EQ(str(KivResource::m_recent_files[2]), "/home/u/b.kiv");
    writeFile("HEIGHT = 99999\n");
    KivResource::readConfig();
    EXPECT_EQ(KivResource::m_height, 32767);
}

TEST_F(Config, AWriteThatFailsSaysWhyAndKeepsTheOldFile)
{
    // This also creates the .kivo folder, which the symbolic link below needs.
    writeFile("PRINTCMD = old\n");
    // The new file lands on a full disk.
    ASSERT_EQ(symlink("/dev/full", (path() + ".new").c_str()), 0);
    KivResource::writeConfig();
    ASSERT_EQ(warnings().size(), 1u);
    // The reason is the system's own text for ENOSPC, the error that writing to /dev/full gives.
    // The path named is that of kivorc, not of the .new file.
    EXPECT_NE(warnings()[0].find("cannot write config:  " + path() + ": " + g_strerror(ENOSPC)), std::string::npos)
        << warnings()[0];
    // The old text survives because the failure comes while the .new file is being written, before
    // it could take the place of kivorc.
    EXPECT_EQ(readFile(), "PRINTCMD = old\n");
    // symlink_status looks at the link itself. A plain exists() on the path would follow a link to
    // /dev/full, so this form tests whether the name .new is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path() + ".new")));
}

TEST_F(Config, MissingFileOrHome)
{
    // The fresh HOME has no .kivo folder yet; a first start like this must be silent.
    KivResource::readConfig();
    EXPECT_TRUE(warnings().empty());
    unsetenv("HOME");
    KivResource::readConfig();
    KivResource::writeConfig();
    // Without HOME there is no path to build, so reading and writing each report it, in the order
    // they were called.
    ASSERT_EQ(warnings().size(), 2u);
    EXPECT_NE(warnings()[0].find("cannot read config: HOME not found"), std::string::npos);
    EXPECT_NE(warnings()[1].find("cannot write config: HOME not found"), std::string::npos);
    // HOME must be back before the next part, or writeConfig would stop at the missing variable
    // and not get as far as the folder.
    setenv("HOME", m_home.c_str(), 1);

    // A file where the folder should be.
    responder()->clear();
    std::ofstream(m_home + "/.kivo") << "x";
    chmod((m_home + "/.kivo").c_str(), 0);
    KivResource::writeConfig();
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("cannot write config:  cannot access dir(1)"), std::string::npos);
}

// An address takes effect as a pair: a client without a port gives no subscription. In the last
// case the pair is complete but a later line is bad, and the expected 0 shows that subscribing
// waits until the whole file has been read.
TEST_F(Config, StoredPortsAreSubscribedOnlyWhenClientAndPortWereRead)
{
    struct Case {
        const char* text;
        size_t subscriptions;
    };
    const Case cases[] = {
        {"ALSACLIENT = 20\n", 0},
        {"ALSACLIENT = 20\nALSAPORT = 1\n", 1},
        {"ALSACLIENT = 20\nALSAPORT = 1\nALSACLIENT_IN = 24\nALSAPORT_IN = 0\n", 2},
        {"ALSACLIENT = 20\nALSAPORT = 1\nWIDTH = x\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        KivRecordingSequencer seq;
        // The recording backend must be in place before openSequencer, so that opening and
        // subscribing go to seq and not to a real sequencer.
        KivSequencer::setBackend(&seq);
        KivResource::openSequencer();
        writeFile(c.text);
        KivResource::readConfig();
        // The count is asserted first because the checks below index the list.
        ASSERT_EQ(seq.m_subscriptions.size(), c.subscriptions);
        if (c.subscriptions >= 1) {
            // For output the program's own port is the sender and the stored address 20:1 the
            // destination.
            EXPECT_EQ(seq.m_subscriptions[0].m_sender.m_client, KivResource::m_own_out_addr.m_client);
            EXPECT_EQ(seq.m_subscriptions[0].m_dest.m_client, 20);
            EXPECT_EQ(seq.m_subscriptions[0].m_dest.m_port, 1);
        }
        if (c.subscriptions == 2) {
            // Input runs the other way: the stored client 24 sends and the program's own input
            // port receives.
            EXPECT_EQ(seq.m_subscriptions[1].m_sender.m_client, 24);
            EXPECT_EQ(seq.m_subscriptions[1].m_dest.m_client, KivResource::m_own_in_addr.m_client);
        }
        KivResource::endSubscriptions();
        KivResource::closeSequencer();
        // seq ends with this pass of the loop, so the backend pointer to it has to be cleared
        // here.
        KivSequencer::setBackend(nullptr);
    }
}

TEST_F(Config, RecentFilesKeepTheirSlotAndDropTheOldest)
{
    // Counting down puts each new name at the front, so /f0, added last, lands in slot 0 and /f7,
    // added first, in slot 7.
    for (int i = 7; i >= 0; i--) KivResource::addToRecentFiles(("/f" + std::to_string(i)).c_str());
    // A name that is already listed keeps its place: /f3 stays in slot 3 and nothing is doubled or
    // moved.
    KivResource::addToRecentFiles("/f3");
    for (int i = 0; i < 8; i++) EXPECT_EQ(str(KivResource::m_recent_files[i]), "/f" + std::to_string(i));
    KivResource::addToRecentFiles("/new");
    EXPECT_EQ(str(KivResource::m_recent_files[0]), "/new");
    // The new name pushes the others down by one, so /f6 moves from slot 6 to 7 and /f7 falls out.
    EXPECT_EQ(str(KivResource::m_recent_files[7]), "/f6");
}

// A 0xFF byte ends a token like the end of the file: the name must not be cut there and kept
// as its first part (here a folder), nor may the rest of its line be read as settings.
TEST_F(Config, RecentFilesWithA0xFFByteAreSkippedWhole)
{
    // Slot 3 ends in a lone C3, the first half of a two-byte character, and the HEIGHT line behind
    // it must still be read. Slot 4 has its 0xFF as the last byte of the file, with no newline
    // after it.
    writeFile("RECENTFILE 0 = /tmp/\xff\xfe.kiv\nRECENTFILE 1 = /tmp/ok.kiv\nRECENTFILE 2 = /tmp/a\xff\n"
              "RECENTFILE 3 = /tmp/\xc3\nHEIGHT = 500\nRECENTFILE 4 = /tmp/end\xff");
    KivResource::readConfig();
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(str(KivResource::m_recent_files[0]), "(null)");
    EXPECT_EQ(str(KivResource::m_recent_files[1]), "/tmp/ok.kiv");
    EXPECT_EQ(str(KivResource::m_recent_files[2]), "(null)");
    EXPECT_EQ(str(KivResource::m_recent_files[3]), "(null)");
    EXPECT_EQ(str(KivResource::m_recent_files[4]), "(null)");
    EXPECT_EQ(KivResource::m_height, 500);
    KivResource::writeConfig();
    const std::string written = readFile();
    // A name cut at the 0xFF byte would be written as "/tmp/" followed by the line end, so that
    // text is searched for.
    EXPECT_EQ(written.find("/tmp/\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("RECENTFILE 0"), std::string::npos) << written;
    EXPECT_NE(written.find("RECENTFILE 1 = /tmp/ok.kiv\n"), std::string::npos) << written;
}

// Cut at a NUL byte, "/home/u/dir\0/score.kiv" would come back as the folder "/home/u/dir"; an
// empty name is no file. Both lines are skipped whole and not written back, and the reading goes on.
TEST_F(Config, RecentFilesWithANulByteOrNoNameAreSkipped)
{
    // An array and not a pointer, so that sizeof counts the NUL bytes inside the text as well.
    const char text[] = "RECENTFILE 0 = /home/u/dir\0/score.kiv\nRECENTFILE 1 = \nRECENTFILE 2 =   \t\n"
                        "RECENTFILE 3 = /home/u/ok.kiv\nRECENTFILE 4 = \0\nRECENTFILE 5 = /x\0\nWIDTH = 640\n";
    // The length is passed because a string built from the pointer alone would end at the first
    // NUL. The 1 taken off is the terminator that the compiler adds.
    writeFile(std::string(text, sizeof(text) - 1));
    KivResource::readConfig();
    EXPECT_TRUE(warnings().empty());
    for (int i : {0, 1, 2, 4, 5}) EXPECT_EQ(str(KivResource::m_recent_files[i]), "(null)") << "slot " << i;
    EXPECT_EQ(str(KivResource::m_recent_files[3]), "/home/u/ok.kiv");
    EXPECT_EQ(KivResource::m_width, 640);
    KivResource::writeConfig();
    const std::string written = readFile();
    EXPECT_EQ(written.find("/home/u/dir"), std::string::npos) << written;
    // The one-character string is needed for the search: the literal "\0" would be taken as an
    // empty string, which is found in any text.
    EXPECT_EQ(written.find(std::string(1, '\0')), std::string::npos) << written;
    EXPECT_EQ(written.find("RECENTFILE 1"), std::string::npos) << written;
    EXPECT_EQ(written.find("RECENTFILE 2"), std::string::npos) << written;
    EXPECT_NE(written.find("RECENTFILE 3 = /home/u/ok.kiv\n"), std::string::npos) << written;
}

// Every range of the reader on both sides of each bound: slot indexes and toolbox offsets
// beyond their bounds stop the reading with the line's warning; window sizes are kept within
// 100 .. 32767.
TEST_F(Config, EveryRangeOnBothSidesOfItsBounds)
{
    struct Case {
        const char* text;
        const char* warning;   // null: read
        int slot;              // the recent file slot that holds "/r.kiv", or -1
        int toolboxX, toolboxY, width, height;
    };
    // The two kinds of range differ: an offset of 100001 ends the reading and is still stored,
    // while a width of 32768 is lowered to 32767 and one of 99 raised to 100, both without a
    // warning.
    const Case cases[] = {
        {"RECENTFILE -1 = /r.kiv\n", "cannot read config: line 1: index of recent file expected", -1, 0, 0, 1023, 767},
        {"RECENTFILE 0 = /r.kiv\n", nullptr, 0, 0, 0, 1023, 767},
        {"RECENTFILE 7 = /r.kiv\n", nullptr, 7, 0, 0, 1023, 767},
        {"RECENTFILE 8 = /r.kiv\n", "cannot read config: line 1: index of recent file expected", -1, 0, 0, 1023, 767},
        {"TOOLBOXAT -100001 0\n", "cannot read config: line 1: m_toolboxX expected", -1, -100001, 0, 1023, 767},
        {"TOOLBOXAT -100000 -100000\n", nullptr, -1, -100000, -100000, 1023, 767},
        {"TOOLBOXAT 100000 100000\n", nullptr, -1, 100000, 100000, 1023, 767},
        {"TOOLBOXAT 100001 0\n", "cannot read config: line 1: m_toolboxX expected", -1, 100001, 0, 1023, 767},
        {"TOOLBOXAT 0 -100001\n", "cannot read config: line 1: m_toolboxY expected", -1, 0, -100001, 1023, 767},
        {"TOOLBOXAT 0 100001\n", "cannot read config: line 1: m_toolboxY expected", -1, 0, 100001, 1023, 767},
        {"WIDTH = 99\nHEIGHT = 99\n", nullptr, -1, 0, 0, 100, 100},
        {"WIDTH = 100\nHEIGHT = 100\n", nullptr, -1, 0, 0, 100, 100},
        {"WIDTH = 101\nHEIGHT = 101\n", nullptr, -1, 0, 0, 101, 101},
        {"WIDTH = 32766\nHEIGHT = 32766\n", nullptr, -1, 0, 0, 32766, 32766},
        {"WIDTH = 32767\nHEIGHT = 32767\n", nullptr, -1, 0, 0, 32767, 32767},
        {"WIDTH = 32768\nHEIGHT = 32768\n", nullptr, -1, 0, 0, 32767, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        responder()->clear();
        writeFile(c.text);
        KivResource::readConfig();
        if (c.warning != nullptr) {
            ASSERT_EQ(warnings().size(), 1u);
            // The colon before and the full stop after pin both ends of the warning, so a longer
            // or a shortened message would not match.
            EXPECT_NE(warnings()[0].find(std::string(": ") + c.warning + "."), std::string::npos) << warnings()[0];
        } else {
            EXPECT_TRUE(warnings().empty());
        }
        // All slots are looked at, not just the expected one, so a name stored under a wrong index
        // is noticed too.
        for (int i = 0; i < KivResource::RECENT_FILE_COUNT; i++)
            EXPECT_EQ(str(KivResource::m_recent_files[i]), i == c.slot ? "/r.kiv" : "(null)") << i;
        EXPECT_EQ(KivResource::m_toolboxX, c.toolboxX);
        EXPECT_EQ(KivResource::m_toolboxY, c.toolboxY);
        EXPECT_EQ(KivResource::m_width, c.width);
        EXPECT_EQ(KivResource::m_height, c.height);
    }
}
