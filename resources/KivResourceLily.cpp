// LilyPond texts of the resource class: clef and key commands, the clefs' reference lines and
// chord names in chord mode.

#include "resources/KivResource.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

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

// A typed chord symbol (what follows the root letter and its accidental, the raised and the
// lowered part) read into the chord it names, then written the way chord mode reads it.
struct ChordSymbol {
    int third = 4;          // 4 major, 3 minor, 2 or 5 suspended (sus2, sus4), 0 left out
    bool minor = false;
    int fifth = 0;          // -1 lowered, +1 raised
    bool noFifth = false;
    int seventh = 0;        // 0 none, 10 minor, 11 major, 9 diminished
    bool sixth = false;
    bool add2 = false, add4 = false;
    struct Tension {
        bool on = false;
        int alt = 0;
    } ninth, eleventh, thirteenth;
};

enum TokenKind { TOKEN_NUMBER, TOKEN_MINOR, TOKEN_MAJOR, TOKEN_DIM, TOKEN_AUG, TOKEN_SUS, TOKEN_ADD, TOKEN_NO };

struct ChordToken {
    TokenKind kind;
    int number = 0;
    int alt = 0;
};

// The sign at p: +1 sharp ("#", "\#", "+"), -1 flat ("b", "\b", "-"), 0 none; *length its size.
int signAt(const char* p, int* length)
{
    *length = 1;
    if (p[0] == '\\' && (p[1] == '#' || p[1] == 'b')) {
        *length = 2;
        return p[1] == '#' ? 1 : -1;
    }
    if (p[0] == '#' || p[0] == '+') return 1;
    if (p[0] == 'b' || p[0] == '-') return -1;
    return 0;
}

// One part of a chord symbol as words and numbers; a sign just before or just after a number
// alters it, characters of no meaning are left out.
void tokenize(const char* text, std::vector<ChordToken>* tokens)
{
    static const struct {
        const char* word;
        TokenKind kind;
    } words[] = {{"maj", TOKEN_MAJOR}, {"Maj", TOKEN_MAJOR}, {"MAJ", TOKEN_MAJOR}, {"min", TOKEN_MINOR},
                 {"dim", TOKEN_DIM},   {"aug", TOKEN_AUG},   {"sus", TOKEN_SUS},   {"add", TOKEN_ADD},
                 {"omit", TOKEN_NO},   {"no", TOKEN_NO},     {"mi", TOKEN_MINOR},  {"m", TOKEN_MINOR},
                 {"M", TOKEN_MAJOR}};
    if (text == nullptr) return;
    const char* p = text;
    while (*p != '\0') {
        int length = 0;
        int sign = signAt(p, &length);
        if (isdigit((unsigned char) *p) || (sign != 0 && isdigit((unsigned char) p[length]))) {
            ChordToken token{TOKEN_NUMBER};
            if (sign != 0) p += length;
            token.alt = sign;
            while (isdigit((unsigned char) *p)) {
                if (token.number < 1000) token.number = token.number * 10 + (*p - '0');
                p++;
            }
            // A sign right after the number (not before another one) alters it too.
            int after = signAt(p, &length);
            if (token.alt == 0 && after != 0 && !isdigit((unsigned char) p[length])) {
                token.alt = after;
                p += length;
            }
            tokens->push_back(token);
            continue;
        }
        if (*p == '-' || *p == '+') {
            tokens->push_back(ChordToken{*p == '-' ? TOKEN_MINOR : TOKEN_AUG});
            p++;
            continue;
        }
        bool matched = false;
        for (const auto& w : words) {
            size_t n = strlen(w.word);
            if (strncmp(p, w.word, n) == 0) {
                tokens->push_back(ChordToken{w.kind});
                p += n;
                matched = true;
                break;
            }
        }
        if (!matched) p += (*p == '\\' && p[1] != '\0') ? 2 : 1;
    }
}

void setTension(ChordSymbol::Tension* t, int alt)
{
    t->on = true;
    if (alt != 0) t->alt = alt;
}

ChordSymbol::Tension* tensionOf(ChordSymbol* c, int number)
{
    switch (number) {
    case 2:
    case 9: return &c->ninth;
    case 4:
    case 11: return &c->eleventh;
    case 6:
    case 13: return &c->thirteenth;
    default: return nullptr;
    }
}

// A step given as "add N".
void addStep(ChordSymbol* c, const ChordToken& t)
{
    if (t.alt == 0 && t.number == 2) c->add2 = true;
    else if (t.alt == 0 && t.number == 4) c->add4 = true;
    else if (t.alt == 0 && t.number == 6) c->sixth = true;
    else if (ChordSymbol::Tension* tension = tensionOf(c, t.number)) setTension(tension, t.alt);
}

// A plain number: 7 and the extensions 9, 11 and 13 stack on a seventh (unless after a sixth),
// 6 a sixth, 69 six-nine, 5 a power chord, 4 and 2 suspend or add; seventh is the kind a
// seventh takes ("maj", "dim" before the number change it).
void numberStep(ChordSymbol* c, const ChordToken& t, int seventh)
{
    if (t.alt != 0) {
        if (t.number == 5) c->fifth = t.alt;
        else if (t.number == 3) c->minor = c->minor || t.alt < 0;
        else if (t.number == 7) c->seventh = t.alt > 0 ? 11 : (c->seventh != 0 ? c->seventh : 10);
        else if (ChordSymbol::Tension* tension = tensionOf(c, t.number)) setTension(tension, t.alt);
        return;
    }
    // After a sixth, 9, 11 and 13 are added steps, not a stack on a seventh.
    bool stacks = !c->sixth || seventh != 10;
    bool setsSeventh = t.number == 7 || ((t.number == 9 || t.number == 11 || t.number == 13) && stacks);
    if (setsSeventh && (c->seventh == 0 || seventh != 10)) c->seventh = seventh;
    switch (t.number) {
    case 2: c->add2 = true; break;
    case 4: c->third = 5; break;
    case 5: c->third = 0; break;
    case 6: c->sixth = true; break;
    case 69:
        c->sixth = true;
        setTension(&c->ninth, 0);
        break;
    case 9: setTension(&c->ninth, 0); break;
    case 11:
    case 13:
        if (stacks) setTension(&c->ninth, 0);
        setTension(t.number == 11 ? &c->eleventh : &c->thirteenth, 0);
        break;
    default: break;
    }
}

void readSymbol(ChordSymbol* c, const std::vector<ChordToken>& tokens)
{
    for (size_t i = 0; i < tokens.size(); i++) {
        const ChordToken& t = tokens[i];
        const ChordToken* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        bool nextNumber = next != nullptr && next->kind == TOKEN_NUMBER;
        switch (t.kind) {
        case TOKEN_NUMBER: numberStep(c, t, 10); break;
        case TOKEN_MINOR: c->minor = true; break;
        case TOKEN_AUG: c->fifth = 1; break;
        case TOKEN_MAJOR:
            // "maj7", "maj9" ...; "7maj5" raises the fifth; "maj" alone is the major triad.
            if (nextNumber && next->alt == 0 && next->number == 5) {
                c->fifth = 1;
                i++;
            } else if (nextNumber && next->alt == 0 && next->number >= 7) {
                numberStep(c, *next, 11);
                i++;
            }
            break;
        case TOKEN_DIM:
            c->minor = true;
            c->fifth = -1;
            if (nextNumber && next->alt == 0 && next->number >= 7) {
                numberStep(c, *next, 9);
                i++;
            }
            break;
        case TOKEN_SUS:
            c->third = 5;
            if (nextNumber && next->alt == 0 && (next->number == 2 || next->number == 4)) {
                c->third = next->number == 2 ? 2 : 5;
                i++;
            }
            break;
        case TOKEN_ADD:
            if (nextNumber) {
                addStep(c, *next);
                i++;
            }
            break;
        case TOKEN_NO:
            if (nextNumber && next->alt == 0 && (next->number == 3 || next->number == 5)) {
                if (next->number == 3) c->third = 0;
                else c->noFifth = true;
                i++;
            }
            break;
        }
    }
    // A suspended or left-out third leaves nothing for the minor to lower.
    if (c->minor && c->third == 4) c->third = 3;
}

std::string step(int number, int alt)
{
    return std::to_string(number) + (alt > 0 ? "+" : alt < 0 ? "-" : "");
}

std::string joined(const std::vector<std::string>& steps)
{
    std::string out;
    for (const std::string& s : steps) out += (out.empty() ? "" : ".") + s;
    return out;
}

// The chord-mode modifiers of a chord ("" for the major triad).
std::string chordModeModifiers(const ChordSymbol& c)
{
    std::string core;
    std::vector<std::string> steps, removed;
    const std::string sus = c.third == 5 ? "sus4" : c.third == 2 ? "sus2" : "";
    bool explicitSteps = false;
    bool dimmed = false;
    if (c.seventh != 0) {
        int top = 7;
        if (c.ninth.on) top = 9;
        if (top == 9 && c.thirteenth.on && c.thirteenth.alt == 0) top = 13;
        else if (top == 9 && c.eleventh.on && c.eleventh.alt == 0) top = 11;
        if (top == 9 && c.ninth.alt != 0) top = 7;
        dimmed = c.seventh == 9 && c.third == 3 && c.fifth < 0;
        if (dimmed) {
            core = "dim" + std::to_string(top);
        } else if (c.seventh == 11 && c.third == 3) {
            core = "m" + std::to_string(top) + (top == 7 ? "+" : "");
            if (top != 7) steps.push_back("7+");
        } else if (c.seventh == 11) {
            core = "maj" + std::to_string(top);
        } else {
            core = (c.third == 3 ? "m" : "") + std::to_string(top);
            if (c.seventh == 9) steps.push_back("7-");
        }
        core += sus;
        if (c.sixth) steps.push_back("6");
        if (c.ninth.on && (top == 7 || c.ninth.alt != 0)) steps.push_back(step(9, c.ninth.alt));
        if (c.eleventh.on && top != 11) steps.push_back(step(11, c.eleventh.alt));
        if (c.thirteenth.on && top != 13) steps.push_back(step(13, c.thirteenth.alt));
    } else if (c.sixth) {
        core = (c.third == 3 ? "m6" : "6") + sus;
        if (c.ninth.on) steps.push_back(step(9, c.ninth.alt));
        if (c.eleventh.on) steps.push_back(step(11, c.eleventh.alt));
        if (c.thirteenth.on) steps.push_back(step(13, c.thirteenth.alt));
    } else if (!c.ninth.on && !c.eleventh.on && !c.thirteenth.on && !c.add2 && !c.add4 && !c.noFifth &&
               c.third != 0) {
        // By third (major, minor, sus4) and fifth (lowered, perfect, raised).
        static const char* const triads[3][3] = {
            {"5-", "", "aug"}, {"dim", "m", "m5+"}, {"sus4.5-", "sus4", "sus4.5+"}};
        if (c.third == 2) return c.fifth == 0 ? "sus2" : "sus2." + step(5, c.fifth);
        return triads[c.third == 4 ? 0 : c.third == 3 ? 1 : 2][c.fifth + 1];
    } else if (c.third == 0 && c.fifth == 0 && !c.noFifth && !c.ninth.on && !c.eleventh.on && !c.thirteenth.on &&
               !c.add2 && !c.add4) {
        return "5";
    } else {
        // No stacked number to start from: every step of the chord.
        explicitSteps = true;
        steps.push_back("1");
        if (c.add2 || c.third == 2) steps.push_back("2");
        if (c.third == 3 || c.third == 4) steps.push_back(step(3, c.third == 3 ? -1 : 0));
        if (c.add4 || c.third == 5) steps.push_back("4");
        if (!c.noFifth) steps.push_back(step(5, c.fifth));
        if (c.ninth.on) steps.push_back(step(9, c.ninth.alt));
        if (c.eleventh.on) steps.push_back(step(11, c.eleventh.alt));
        if (c.thirteenth.on) steps.push_back(step(13, c.thirteenth.alt));
    }
    if (!explicitSteps) {
        if (c.fifth != 0 && !dimmed) steps.insert(steps.begin(), step(5, c.fifth));
        if (c.add2) steps.push_back("2");
        if (c.add4) steps.push_back("4");
        if (c.third == 0) removed.push_back("3");
        if (c.noFifth) removed.push_back("5");
    }
    std::string out = core;
    if (!steps.empty()) out += (out.empty() ? "" : ".") + joined(steps);
    if (!removed.empty()) out += "^" + joined(removed);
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
    // The root's sharps or flats, as escapes or plain characters (at most two of one kind).
    const char* p = root + 1;
    int accidental = 0;
    for (int i = 0; i < 2 && *p != '-' && *p != '+'; i++) {
        int size = 0;
        int sign = signAt(p, &size);
        if (sign == 0 || (accidental != 0 && sign != accidental)) break;
        accidental = sign;
        name += sign > 0 ? "is" : "es";
        p += size;
    }
    fputs(name.c_str(), out);

    unsigned int token = KivLilyState::durationToken(length, dots);
    if (token != *lastDuration) {
        fprintf(out, "%u", WHOLE_NOTE / length);
        for (int i = 0; i < dots; i++) fputc('.', out);
    }
    *lastDuration = token;

    // The rest of the root ("m" for minor), the raised and the lowered part name one chord.
    std::vector<ChordToken> tokens;
    tokenize(p, &tokens);
    tokenize(up, &tokens);
    tokenize(down, &tokens);
    ChordSymbol chord;
    readSymbol(&chord, tokens);
    std::string modifiers = chordModeModifiers(chord);
    if (!modifiers.empty()) fprintf(out, ":%s", modifiers.c_str());
    fputc(' ', out);
    return true;
}
