// The token readers of every text-file reader, on in-memory streams.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "resources/KivResource.h"
#include "support/TraceCapture.h"

namespace {

// An in-memory stream over the given bytes; a fresh tokenizer state for each.
class Stream {
public:
    // The tokenizer keeps its line counter and pushed-back word in statics, so they are reset for
    // each stream. fmemopen reads straight from m_text, which is why the text is kept as a member
    // and not just passed through.
    explicit Stream(const std::string& text) : m_text(text)
    {
        KivResource::startTokenizer();
        m_fp = fmemopen(const_cast<char*>(m_text.data()), m_text.size(), "r");
        if (m_text.empty()) {
            m_fp = tmpfile();   // fmemopen refuses a zero size
        }
    }
    ~Stream() { if (m_fp) fclose(m_fp); }
    operator FILE*() const { return m_fp; }
    // Goes through readChar, so a newline taken here also moves the line counter.
    int next() { return KivResource::readChar(m_fp); }

private:
    std::string m_text;
    FILE* m_fp = nullptr;
};

// readChar gives 0xFF at the end of the stream, the same value as a byte 0xFF in the text, so
// either one ends a token.
constexpr int END = 0xFF;

}   // namespace

// Leading blanks and newlines are skipped and the character that ends a word goes back to the
// stream. A bracket or an equals sign is a word by itself, and a lowercase letter ends one. With
// numbers allowed, 1 and 2 are taken but 0 is not: AB10 gives AB1 and leaves 0.
TEST(ResourceTokenizer, Keywords)
{
    struct Case {
        const char* input;
        bool with_num;
        const char* word;
        int next;   // first character left in the stream
    } cases[] = {
        {"ABC_12", false, "ABC_", '1'},
        {"ABC_12", true, "ABC_12", END},
        {"AB10", true, "AB1", '0'},
        {"  \t\n= x", false, "=", ' '},
        {"(TIES", false, "(", 'T'},
        {"_x", false, "_", 'x'},
        {"PAGE\n", false, "PAGE", '\n'},
        {"KIVO version", false, "KIVO", ' '},
    };
    for (const Case& c : cases) {
        Stream s(c.input);
        char word[32];
        const bool ok = c.with_num ? KivResource::readKeywordWithNum(s, word, sizeof(word))
                                   : KivResource::readKeyword(s, word, sizeof(word));
        ASSERT_TRUE(ok) << c.input;
        EXPECT_STREQ(word, c.word) << c.input;
        EXPECT_EQ(s.next(), c.next) << c.input;
    }
    Stream empty(" \n\t");
    char word[8];
    EXPECT_FALSE(KivResource::readKeyword(empty, word, sizeof(word)));
}

TEST(ResourceTokenizer, Doubles)
{
    struct Case {
        const char* input;
        bool ok;
        double value;
        int next;
    } cases[] = {
        {".5", true, 0.5, END},
        {"-12.25x", true, -12.25, 'x'},
        {"  3 4", true, 3.0, ' '},
        {"12.3.4", false, 0, '4'},   // the second point is consumed
        {"x12", false, 0, END},
        {"-", false, 0, END},
        {"", false, 0, END},
    };
    for (const Case& c : cases) {
        Stream s(c.input);
        double v = -1;
        EXPECT_EQ(KivResource::readDouble(s, &v), c.ok) << c.input;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.input;
        }
        // What a failure leaves behind matters too: x12 is used up whole, while 12.3.4 stops after
        // the second point and leaves 4.
        EXPECT_EQ(s.next(), c.next) << c.input;
    }
}

// The limits of int are accepted and 2147483648, one above INT_MAX, fails instead of wrapping. The
// digits of a refused number are still consumed, so the next character is the end. An x fails at
// once and leaves the 1.
TEST(ResourceTokenizer, SignedIntegersWithRangeChecks)
{
    struct Case {
        const char* input;
        bool ok;
        int value;
        int next;
    } cases[] = {
        {"42 ", true, 42, ' '},
        {"\n-17)", true, -17, ')'},
        {"2147483647", true, INT_MAX, END},
        {"-2147483648", true, INT_MIN, END},
        {"2147483648", false, 0, END},
        {"99999999999999999999999", false, 0, END},
        {"x1", false, 0, '1'},   // a letter fails and is consumed
    };
    for (const Case& c : cases) {
        Stream s(c.input);
        int v = -1;
        captureTrace();
        EXPECT_EQ(KivResource::readInt(s, &v), c.ok) << c.input;
        takeTrace();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.input;
        }
        EXPECT_EQ(s.next(), c.next) << c.input;
    }
}

TEST(ResourceTokenizer, ReadIntReportsEndAndConversionFailures)
{
    {
        Stream s("   ");
        int v = 0;
        captureTrace();
        EXPECT_FALSE(KivResource::readInt(s, &v));
        EXPECT_EQ(takeTrace(), "Stelle 1\n");
    }
    {
        // The minus sign is collected and the blank ends the token, so the conversion fails and
        // the trace shows the token. With blanks alone no token begins, and a letter as the first
        // character fails without a trace.
        Stream s("- 5");
        int v = 0;
        captureTrace();
        EXPECT_FALSE(KivResource::readInt(s, &v));
        EXPECT_EQ(takeTrace(), "Stelle 2: -\n");
    }
    {
        Stream s("q");
        int v = 0;
        captureTrace();
        EXPECT_FALSE(KivResource::readInt(s, &v));
        EXPECT_EQ(takeTrace(), "");
    }
}

TEST(ResourceTokenizer, UnsignedIntegers)
{
    {
        Stream s("-1 4294967295 4294967296");
        unsigned int v = 0;
        ASSERT_TRUE(KivResource::readUnsignedInt(s, &v));
        EXPECT_EQ(v, 4294967295u);   // "-1" wraps as with "%u"
        ASSERT_TRUE(KivResource::readUnsignedInt(s, &v));
        EXPECT_EQ(v, UINT_MAX);
        EXPECT_FALSE(KivResource::readUnsignedInt(s, &v));
    }
    {
        // The first number is the largest that fits 64 bits, the second is one more. The refused
        // number is consumed, so the last call meets the letter and consumes that as well, which
        // leaves the end.
        Stream s("18446744073709551615 18446744073709551616 a");
        unsigned long long v = 0;
        ASSERT_TRUE(KivResource::readUnsignedLongLong(s, &v));
        EXPECT_EQ(v, ULLONG_MAX);
        EXPECT_FALSE(KivResource::readUnsignedLongLong(s, &v));
        EXPECT_FALSE(KivResource::readUnsignedLongLong(s, &v));
        EXPECT_EQ(s.next(), END);
    }
}

// Digits of either case are taken up to the first other character, which stays in the stream: 1a2g
// gives 0x1a2 and leaves g. The nine digits of 100000000 need 33 bits and fail with the whole
// number consumed; a leading byte 0xFF is consumed too.
TEST(ResourceTokenizer, Hex)
{
    struct Case {
        const char* input;
        bool ok;
        unsigned int value;
        int next;
    } cases[] = {
        {"  38000000 ", true, 0x38000000u, ' '},
        {"fFfFfFfF", true, 0xffffffffu, END},
        {"1a2g", true, 0x1a2u, 'g'},
        {"100000000", false, 0, END},   // more than 32 bits
        {"zz", false, 0, 'z'},
        {"", false, 0, END},
        {"\xff" "12", false, 0, '1'},
    };
    for (const Case& c : cases) {
        Stream s(c.input);
        unsigned int v = 0;
        EXPECT_EQ(KivResource::readHex(s, &v), c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.input;
        }
        EXPECT_EQ(s.next(), c.next) << c.input;
    }
}

// A string is a length, one separator and that many characters. In the third case the newline
// after the 3 is the separator and the next three characters are a, newline, b; two newlines take
// the counter from 1 to 3. A length of 256 is refused because the buffer holds 256 bytes including
// the terminating zero, and a text cut off by the end is kept.
TEST(ResourceTokenizer, Strings)
{
    struct Case {
        const char* input;
        bool ok;
        const char* value;
        int lines;   // line counter afterwards
    } cases[] = {
        {"3 abc", true, "abc", 1},
        {"0 x", true, "", 1},
        {"3\na\nb", true, "a\nb", 3},
        {"5 ab", true, "ab", 1},   // truncated at the end: kept
        {"3", true, "", 1},
        {"256 x", false, "", 1},
        {"-1 x", false, "", 1},
        {"abc", false, "", 1},
    };
    for (const Case& c : cases) {
        Stream s(c.input);
        char buffer[256];
        captureTrace();
        EXPECT_EQ(KivResource::readString(s, buffer, sizeof(buffer)), c.ok) << c.input;
        takeTrace();
        if (c.ok) {
            EXPECT_STREQ(buffer, c.value) << c.input;
        }
        EXPECT_EQ(KivResource::m_input_line, c.lines) << c.input;
    }
}

TEST(ResourceTokenizer, TokensLongerThanTheBufferFailWithoutOverrun)
{
    // Exactly sized buffers: the sanitizer reports any write past them.
    char four[4];
    {
        Stream s("5 abcde");
        EXPECT_FALSE(KivResource::readString(s, four, sizeof(four)));
    }
    {
        Stream s("3 abc");
        EXPECT_TRUE(KivResource::readString(s, four, sizeof(four)));
        EXPECT_STREQ(four, "abc");
    }
    {
        Stream s("ABCDEFG");
        EXPECT_FALSE(KivResource::readKeyword(s, four, sizeof(four)));
    }
    {
        Stream s("ABC");
        EXPECT_TRUE(KivResource::readKeyword(s, four, sizeof(four)));
    }
    {
        Stream s("abcdef");
        EXPECT_FALSE(KivResource::readWord(s, four, sizeof(four)));
    }
    {
        Stream s("lpr -P x\n");
        EXPECT_FALSE(KivResource::readTillEnd(s, four, sizeof(four)));
    }
    {
        Stream s("= lpr -P x\n");
        // The equals sign is taken off first, so the limit applies to the value alone.
        char word[4];
        ASSERT_TRUE(KivResource::readKeyword(s, word, sizeof(word)));
        EXPECT_FALSE(KivResource::readLineValue(s, four, sizeof(four)));
    }
    {
        Stream s("<<<<<<");
        EXPECT_FALSE(KivResource::readNonBlankWord(s, four, sizeof(four)));
    }
    {
        // Longer than the pushed-back word itself: refused.
        EXPECT_FALSE(KivResource::unreadWord(std::string(200, 'A').c_str()));
        EXPECT_TRUE(KivResource::unreadWord("LONGWORD"));
        Stream s("x");
        // Creating the stream cleared the pushed-back word, so it is pushed again. It does not fit
        // into four bytes, and the failed read still uses it up.
        KivResource::unreadWord("LONGWORD");
        EXPECT_FALSE(KivResource::readKeyword(s, four, sizeof(four)));
        EXPECT_STREQ(KivResource::m_word_buffer, "");
    }
    {
        // 200 sevens would be a finite double, about 7.8e199, so readDouble fails on the length of
        // the token and not on its value.
        std::string digits(200, '7');
        Stream s(digits);
        int v = 0;
        captureTrace();
        EXPECT_FALSE(KivResource::readInt(s, &v));
        takeTrace();
        double d = 0;
        Stream t(digits);
        EXPECT_FALSE(KivResource::readDouble(t, &d));
    }
}

TEST(ResourceTokenizer, PushedBackWord)
{
    Stream s("42 XYZ");
    // Pushed after the stream is created, since the constructor clears it. readKeyword, readDouble
    // and readString take the pushed-back word before the stream; readInt and readWord pass it by.
    KivResource::unreadWord("HELLO");
    int v = 0;
    ASSERT_TRUE(KivResource::readInt(s, &v));   // ignores the pushed-back word
    EXPECT_EQ(v, 42);
    char word[16];
    ASSERT_TRUE(KivResource::readKeyword(s, word, sizeof(word)));
    EXPECT_STREQ(word, "HELLO");
    ASSERT_TRUE(KivResource::readKeyword(s, word, sizeof(word)));
    EXPECT_STREQ(word, "XYZ");

    KivResource::unreadWord("1.5");
    double d = 0;
    ASSERT_TRUE(KivResource::readDouble(s, &d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    KivResource::unreadWord("text");
    ASSERT_TRUE(KivResource::readString(s, word, sizeof(word)));
    EXPECT_STREQ(word, "text");
    KivResource::unreadWord("w");
    ASSERT_FALSE(KivResource::readWord(s, word, sizeof(word)));   // ignores it; stream at end
    EXPECT_STREQ(KivResource::m_word_buffer, "w");
}

TEST(ResourceTokenizer, StartingANewFileForgetsThePushedBackWord)
{
    KivResource::unreadWord("VOICE");   // left by a failed read
    KivResource::m_input_line = 57;
    KivResource::startTokenizer();
    EXPECT_EQ(KivResource::m_input_line, 1);
    EXPECT_STREQ(KivResource::m_word_buffer, "");
    // 16 is the length of the text without its terminating zero, so the stream ends after the
    // newline.
    FILE* fp = fmemopen(const_cast<char*>("KIVO version 24\n"), 16, "r");
    char word[16];
    ASSERT_TRUE(KivResource::readKeyword(fp, word, sizeof(word)));
    EXPECT_STREQ(word, "KIVO");
    fclose(fp);
}

TEST(ResourceTokenizer, LineReaders)
{
    {
        // readTillEnd skips an empty rest of the line and takes the next one.
        Stream s("   \r\n  next line \r\nlast");
        char line[64];
        ASSERT_TRUE(KivResource::readTillEnd(s, line, sizeof(line)));
        EXPECT_STREQ(line, "next line \r");
        ASSERT_TRUE(KivResource::readTillEnd(s, line, sizeof(line)));
        EXPECT_STREQ(line, "last");
        EXPECT_FALSE(KivResource::readTillEnd(s, line, sizeof(line)));
    }
    {
        // A key = value line with an empty value stays empty; the next line is still there.
        Stream s("PRINTCMD = \nTOOLBOXAT 10 20\n");
        char word[32];
        char value[64];
        ASSERT_TRUE(KivResource::readKeyword(s, word, sizeof(word)));
        ASSERT_TRUE(KivResource::readKeyword(s, word, sizeof(word)));
        EXPECT_STREQ(word, "=");
        // Unlike readTillEnd, readLineValue stops at the first newline even when nothing came
        // before it. It consumes that newline, so the counter is 2.
        ASSERT_TRUE(KivResource::readLineValue(s, value, sizeof(value)));
        EXPECT_STREQ(value, "");
        EXPECT_EQ(KivResource::m_input_line, 2);
        ASSERT_TRUE(KivResource::readKeyword(s, word, sizeof(word)));
        EXPECT_STREQ(word, "TOOLBOXAT");
    }
    {
        Stream s(" lpr -P a4 %s\r\n");
        char value[64];
        ASSERT_TRUE(KivResource::readLineValue(s, value, sizeof(value)));
        EXPECT_STREQ(value, "lpr -P a4 %s\r");   // the carriage return stays
    }
    {
        Stream s("");
        char value[8];
        // The end of the stream also counts as an empty value, not as a failure.
        EXPECT_TRUE(KivResource::readLineValue(s, value, sizeof(value)));
        EXPECT_STREQ(value, "");
    }
}

TEST(ResourceTokenizer, WordsAndTheEndOfTheStream)
{
    Stream s("snare\tsn  5\nlast");
    char word[16];
    ASSERT_TRUE(KivResource::readWord(s, word, sizeof(word)));
    EXPECT_STREQ(word, "snare");
    ASSERT_TRUE(KivResource::readWord(s, word, sizeof(word)));
    EXPECT_STREQ(word, "sn");
    ASSERT_TRUE(KivResource::readNonBlankWord(s, word, sizeof(word)));
    EXPECT_STREQ(word, "5");
    // The newline that ended the 5 was consumed with the word, not pushed back, so the counter has
    // moved.
    EXPECT_EQ(KivResource::m_input_line, 2);
    ASSERT_TRUE(KivResource::readWord(s, word, sizeof(word)));   // directly followed by the end
    EXPECT_STREQ(word, "last");
    EXPECT_FALSE(KivResource::readWord(s, word, sizeof(word)));
    EXPECT_FALSE(KivResource::readNonBlankWord(s, word, sizeof(word)));
}

TEST(ResourceTokenizer, TheByteFFEndsATokenLikeTheEnd)
{
    // The byte is consumed as a separator, so a second read goes on with cd. The literal is split
    // because c and d are hex digits.
    Stream s("ab\xff" "cd");
    char word[16];
    ASSERT_TRUE(KivResource::readWord(s, word, sizeof(word)));
    EXPECT_STREQ(word, "ab");
    ASSERT_TRUE(KivResource::readWord(s, word, sizeof(word)));
    EXPECT_STREQ(word, "cd");
}

TEST(ResourceTokenizer, LineCounterFollowsPushedBackNewlines)
{
    Stream s("A\nB");
    char word[8];
    ASSERT_TRUE(KivResource::readKeyword(s, word, sizeof(word)));
    EXPECT_EQ(KivResource::m_input_line, 1);   // the newline was pushed back
    EXPECT_EQ(s.next(), '\n');
    EXPECT_EQ(KivResource::m_input_line, 2);
    // Pushing a newline back undoes the count, so a line is not counted twice when it is read
    // again.
    KivResource::unreadChar(s, '\n');
    EXPECT_EQ(KivResource::m_input_line, 1);
}
