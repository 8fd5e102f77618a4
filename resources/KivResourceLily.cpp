// LilyPond texts of the resource class: clef and key commands, the clefs' reference lines and
// chord names in chord mode.

#include "resources/KivResource.h"

#include <cctype>
#include <string>

#include "score/KivLilyState.h"
#include "score/KivScoreConstants.h"

const char* KivResource::getLilyClefName(int clefKind)
{
    static const char* const names[] = {"\\clef treble", "\\clef bass",       "\\clef alto",
                                        "\\clef soprano", "\\clef tenor",     "\\clef percussion",
                                        "\\clef percussion", ""};
    if (clefKind < 0 || clefKind > 7) return names[0];
    return names[clefKind];
}

const char* KivResource::getLilyKeyName(int key)
{
    static const char* const names[] = {"\\key ges \\major", "\\key des \\major", "\\key as \\major",
                                        "\\key es \\major",  "\\key bes \\major", "\\key f \\major",
                                        "",                  "\\key g \\major",   "\\key d \\major",
                                        "\\key a \\major",   "\\key e \\major",   "\\key b \\major",
                                        "\\key fis \\major"};
    if (key < -6 || key > 6) return "";
    return names[key + 6];
}

int KivResource::getLilyClefOffset(int line, int clefKind)
{
    switch (clefKind) {
    case 1: return line + 12;
    case 2: return line + 6;
    case 3: return line + 2;
    case 4: return line + 8;
    case 5:
    case 6:
    case 7: return line + 6;
    default: return line;
    }
}

namespace {

// A raised or lowered chord part as chord mode reads it: letters and digits; the sharp and
// flat escapes become the alterations "+" and "-"; everything else goes.
std::string chordModePart(const char* text)
{
    std::string out;
    if (text == nullptr) return out;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\\' && (p[1] == '#' || p[1] == 'b')) {
            out += p[1] == '#' ? '+' : '-';
            p++;
        } else if (isascii((unsigned char) *p) && isalnum((unsigned char) *p)) {
            out += *p;
        }
    }
    return out;
}

}   // namespace

bool KivResource::exportLilyChordName(FILE* out, const char* root, const char* up, const char* down,
                                      unsigned int length, int dots, unsigned int* lastDuration)
{
    if (root == nullptr || length < NOTE_64 || length > WHOLE_NOTE) return false;
    char letter = (char) tolower((unsigned char) root[0]);
    if (letter < 'a' || letter > 'g') return false;
    std::string name(1, letter);
    const char* p = root + 1;
    if (p[0] == '\\' && (p[1] == '#' || p[1] == 'b')) {
        name += p[1] == '#' ? "is" : "es";
        p += 2;
    }
    bool minor = (*p == 'm');
    fputs(name.c_str(), out);

    unsigned int token = KivLilyState::durationToken(length, dots);
    if (token != *lastDuration) {
        fprintf(out, "%u", WHOLE_NOTE / length);
        for (int i = 0; i < dots; i++) fputc('.', out);
    }
    *lastDuration = token;

    std::string raised = chordModePart(up);
    std::string lowered = chordModePart(down);
    if (!raised.empty()) fprintf(out, ":%s", raised.c_str());
    if (minor) {
        fprintf(out, "%sm%s", raised.empty() ? ":" : "", lowered.c_str());
    } else if (!lowered.empty()) {
        fprintf(out, ":%s", lowered.c_str());
    }
    fputc(' ', out);
    return true;
}
