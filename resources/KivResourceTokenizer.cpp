// Token readers shared by the score, configuration, drum-map and lyrics readers.
// The end of the stream reads as the byte 0xFF; every token copy is bounded by its buffer.

#include "resources/KivResource.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// Turns a character stream into words, keywords, numbers and length-prefixed strings. Characters
// come in through readChar, which keeps the line count, and the keyword and number readers give
// the character that stops them back through unreadChar for the next reader. One word can also be
// pushed back: the keyword readers, readDouble and readString look at it first, while the integer,
// hex, word and line readers go straight to the stream. Line count and pushed-back word are
// static, so they are shared between streams until startTokenizer resets them.
int KivResource::m_input_line = 1;
char KivResource::m_word_buffer[KivResource::WORD_BUFFER_SIZE] = "";
const char* KivResource::m_error_message = nullptr;

namespace {

// A stored 0xFF byte looks the same as the end, so readers that must tell them apart also ask
// atEnd.
constexpr int END_CHAR = 0xFF;
constexpr size_t NUMBER_BUFFER_SIZE = 64;   // no number token of the files comes near it

bool isS3(int c) { return c == '\t' || c == '\n' || c == ' '; }
bool isS4(int c) { return isS3(c) || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Appends c to a bounded buffer; false when it would not fit with its terminator.
bool append(char* buffer, size_t size, size_t* len, int c)
{
    // One place is kept for the terminator: with size 4 a fourth character is refused at len 3,
    // and the buffer still holds the first three.
    if (*len + 1 >= size) return false;
    buffer[(*len)++] = static_cast<char>(c);
    buffer[*len] = '\0';
    return true;
}

// Reads characters while skip() holds; gives the first other one.
template <typename Pred>
int skipWhile(FILE* fp, Pred skip)
{
    int c;
    do {
        c = KivResource::readChar(fp);
    } while (c != END_CHAR && skip(c));
    return c;
}

// feof turns true once a read has run past the last byte, not on reading that byte, so a token
// that touches the end of the stream is still delivered.
bool atEnd(FILE* fp) { return feof(fp) != 0; }

}   // namespace

void KivResource::startTokenizer()
{
    m_input_line = 1;
    m_word_buffer[0] = '\0';
}

int KivResource::readChar(FILE* fp)
{
    int c = getc(fp);
    if (c == EOF) return END_CHAR;
    if (c == '\n') m_input_line++;
    return c;
}

void KivResource::unreadChar(FILE* fp, int c)
{
    // At the end there is no character to give back; ungetc would add a real 0xFF byte and clear
    // the end mark.
    if (atEnd(fp)) return;
    if (c == '\n') m_input_line--;
    ungetc(c, fp);
}

bool KivResource::unreadWord(const char* word)
{
    if (word == nullptr || strlen(word) >= WORD_BUFFER_SIZE) return false;
    strcpy(m_word_buffer, word);
    return true;
}

// Hands out the pushed-back word; false when there is none. A word longer than the
// caller's buffer is dropped and the reader fails.
static bool takePushedBackWord(char* buffer, size_t size, bool* ok)
{
    if (KivResource::m_word_buffer[0] == '\0') return false;
    const size_t len = strlen(KivResource::m_word_buffer);
    *ok = len < size;
    if (*ok) memcpy(buffer, KivResource::m_word_buffer, len + 1);
    KivResource::m_word_buffer[0] = '\0';
    return true;
}

// The delimiter after the word is consumed, so a newline there is already counted on return. A
// word that is too long fails with its first size - 1 characters in the buffer.
bool KivResource::readWord(FILE* fp, char* buffer, size_t size)
{
    if (size == 0) return false;
    buffer[0] = '\0';
    int c = skipWhile(fp, isS3);
    if (atEnd(fp)) return false;
    size_t len = 0;
    while (c != '\t' && c != ' ' && c != '\n' && c != END_CHAR) {
        if (!append(buffer, size, &len, c)) return false;
        c = readChar(fp);
    }
    return true;
}

bool KivResource::readTillEnd(FILE* fp, char* buffer, size_t size)
{
    if (size == 0) return false;
    buffer[0] = '\0';
    int c = skipWhile(fp, isS4);
    if (atEnd(fp)) return false;
    size_t len = 0;
    while (c != '\n' && c != END_CHAR) {
        if (!append(buffer, size, &len, c)) return false;
        c = readChar(fp);
    }
    return true;
}

// Newlines are not skipped, unlike in readTillEnd, so an empty value succeeds with length 0 and
// the following line stays unread. The end of the stream also gives an empty value, not a failure.
bool KivResource::readLineValue(FILE* fp, char* buffer, size_t size, size_t* length)
{
    if (length != nullptr) *length = 0;
    if (size == 0) return false;
    buffer[0] = '\0';
    int c = skipWhile(fp, [](int ch) { return ch == ' ' || ch == '\t'; });
    size_t len = 0;
    while (c != '\n' && c != END_CHAR) {
        if (!append(buffer, size, &len, c)) return false;
        c = readChar(fp);
    }
    if (length != nullptr) *length = len;
    return true;
}

bool KivResource::readNonBlankWord(FILE* fp, char* buffer, size_t size)
{
    if (size == 0) return false;
    buffer[0] = '\0';
    // Skipping and reading share the bound 32, which takes in "\r", so words from lines ending in
    // "\r\n" come out without it; readWord would keep it.
    int c = skipWhile(fp, [](int ch) { return ch <= 32; });
    if (atEnd(fp)) return false;
    size_t len = 0;
    while (c > 32 && c != END_CHAR) {
        if (!append(buffer, size, &len, c)) return false;
        c = readChar(fp);
    }
    return true;
}

static bool readKeywordImpl(FILE* fp, char* buffer, size_t size, bool with_digits)
{
    if (size == 0) return false;
    bool ok = false;
    if (takePushedBackWord(buffer, size, &ok)) return ok;
    buffer[0] = '\0';
    int c = skipWhile(fp, isS3);
    if (atEnd(fp)) return false;
    size_t len = 0;
    if (!append(buffer, size, &len, c)) return false;
    if (!isLetter(c)) return true;   // any other character is a word of its own
    for (;;) {
        c = KivResource::readChar(fp);
        // The digit 0 ends a word: with with_digits set, "ab12" is read whole, while "ab10" gives
        // "ab1" and leaves "0". Without it both give "ab".
        const bool continues = isLetter(c) || c == '_' || (with_digits && c >= '1' && c <= '9');
        if (!continues || c == END_CHAR) break;
        if (!append(buffer, size, &len, c)) return false;
    }
    KivResource::unreadChar(fp, c);
    return true;
}

bool KivResource::readKeyword(FILE* fp, char* buffer, size_t size)
{
    return readKeywordImpl(fp, buffer, size, false);
}

bool KivResource::readKeywordWithNum(FILE* fp, char* buffer, size_t size)
{
    return readKeywordImpl(fp, buffer, size, true);
}

bool KivResource::readDouble(FILE* fp, double* value)
{
    char text[NUMBER_BUFFER_SIZE];
    bool ok = false;
    if (!takePushedBackWord(text, sizeof(text), &ok)) {
        int c = skipWhile(fp, isS3);
        if (atEnd(fp)) return false;
        size_t len = 0;
        bool point = c == '.';
        // The first character is taken unchecked, which lets a sign through; strtod decides later
        // whether the text is a number. From "-1.5," the text becomes "-1.5" and the comma goes
        // back.
        append(text, sizeof(text), &len, c);
        for (;;) {
            c = readChar(fp);
            if (c == '.') {
                if (point) return false;   // a second point, consumed
                point = true;
            } else if (!isDigit(c)) {
                break;
            }
            if (!append(text, sizeof(text), &len, c)) return false;
        }
        unreadChar(fp, c);
        ok = true;
    }
    // A pushed-back word that was too long leaves text unset, so this test has to come before
    // strtod.
    if (!ok) return false;
    errno = 0;
    char* end = nullptr;
    const double v = strtod(text, &end);
    if (end == text || errno == ERANGE) return false;
    *value = v;
    return true;
}

// Digits after a digit or "-" into text; false (nothing printed) on another first character.
static bool readIntegerText(FILE* fp, char* text, size_t size, bool* at_end)
{
    *at_end = false;
    int c = skipWhile(fp, isS3);
    if (atEnd(fp)) {
        *at_end = true;
        return false;
    }
    // The rejected character is consumed and text stays empty, which is how readInt tells this
    // case from a number that is too long.
    if (!isDigit(c) && c != '-') return false;
    size_t len = 0;
    append(text, size, &len, c);
    for (;;) {
        c = KivResource::readChar(fp);
        if (!isDigit(c)) break;
        if (!append(text, size, &len, c)) return false;
    }
    KivResource::unreadChar(fp, c);
    return true;
}

// Converts "[-]digits" into an unsigned magnitude; a leading "-" wraps as "%u" does.
static bool parseUnsigned(const char* text, unsigned long long max, unsigned long long* value)
{
    // max must be a power of two less one, because it also serves as the mask. With UINT_MAX, "-1"
    // becomes (4294967295 - 1 + 1) & max = 4294967295, and "-0" becomes 4294967296 & max = 0.
    const bool negative = text[0] == '-';
    const char* digits = negative ? text + 1 : text;
    if (!isDigit(digits[0])) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = strtoull(digits, &end, 10);
    if (errno == ERANGE || *end != '\0' || magnitude > max) return false;
    *value = negative ? (max - magnitude + 1) & max : magnitude;
    return true;
}

bool KivResource::readInt(FILE* fp, int* value)
{
    char text[NUMBER_BUFFER_SIZE] = "";
    bool at_end = false;
    if (!readIntegerText(fp, text, sizeof(text), &at_end)) {
        if (at_end) {
            KivResource::debugMessage(2, "Stelle 1\n");
        } else if (text[0] != '\0') {
            KivResource::debugMessage(2, "Stelle 2: %s\n", text);
        }
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    // long can be wider than int, so the int range is tested apart from ERANGE. A lone "-" fails
    // through end == text.
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        KivResource::debugMessage(2, "Stelle 2: %s\n", text);
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

bool KivResource::readUnsignedInt(FILE* fp, unsigned int* value)
{
    char text[NUMBER_BUFFER_SIZE] = "";
    bool at_end = false;
    if (!readIntegerText(fp, text, sizeof(text), &at_end)) return false;
    unsigned long long v = 0;
    if (!parseUnsigned(text, UINT_MAX, &v)) return false;
    *value = static_cast<unsigned int>(v);
    return true;
}

bool KivResource::readUnsignedLongLong(FILE* fp, unsigned long long* value)
{
    char text[NUMBER_BUFFER_SIZE] = "";
    bool at_end = false;
    if (!readIntegerText(fp, text, sizeof(text), &at_end)) return false;
    return parseUnsigned(text, ULLONG_MAX, value);
}

// A "0x" prefix is not understood: "0x1F" yields 0 and leaves "x1F" in the stream.
bool KivResource::readHex(FILE* fp, unsigned int* value)
{
    int c = skipWhile(fp, isS3);
    if (c == END_CHAR) return false;
    if (!isHexDigit(c)) {
        debugMessage(1, "raus bei 1 buffer[0] = %c (0x%x)\n", c, static_cast<unsigned int>(c));
        return false;
    }
    char text[NUMBER_BUFFER_SIZE] = "";
    size_t len = 0;
    append(text, sizeof(text), &len, c);
    for (;;) {
        c = readChar(fp);
        if (!isHexDigit(c)) break;
        if (!append(text, sizeof(text), &len, c)) return false;
    }
    unreadChar(fp, c);
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = strtoull(text, &end, 16);
    // The limit is on the value, not on the digit count: "00000000FF" gives 255, "100000000"
    // fails.
    if (errno == ERANGE || *end != '\0' || v > UINT_MAX) return false;
    *value = static_cast<unsigned int>(v);
    return true;
}

bool KivResource::readHex(FILE* fp, int* value)
{
    unsigned int v = 0;
    if (!readHex(fp, &v)) return false;
    *value = static_cast<int>(v);
    return true;
}

// Expects a decimal byte count, one separator and that many bytes: "5 a b c" gives "a b c". Blanks
// and newlines inside are data. A pushed-back word is returned as it is, without a count.
bool KivResource::readString(FILE* fp, char* buffer, size_t size)
{
    if (size == 0) return false;
    bool ok = false;
    if (takePushedBackWord(buffer, size, &ok)) return ok;
    buffer[0] = '\0';
    int length = 0;
    if (!readInt(fp, &length) || length < 0 || length > 255) return false;
    if (static_cast<size_t>(length) >= size) return false;
    // readInt has put this character back, so without this read it would become the first byte of
    // the string.
    readChar(fp);   // the separator, whatever it is
    int i = 0;
    for (; i < length; i++) {
        const int c = readChar(fp);
        if (c == END_CHAR && atEnd(fp)) break;   // a truncated string ends here
        buffer[i] = static_cast<char>(c);
    }
    buffer[i] = '\0';
    return true;
}
