#ifndef MUSICXML_TEXT_H
#define MUSICXML_TEXT_H

// MusicXML tests: a one-part file written from its measures, and LilyPond run on the exports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileText.h"

// One part of the given measures; partList goes after the part's score-part.
inline std::string onePart(const std::vector<std::string> &measures, const std::string &partList = "")
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>M</part-name>"
         "</score-part>"
      << partList << "</part-list><part id=\"P1\">";
    for (size_t i = 0; i < measures.size(); i++) s << "<measure number=\"" << i + 1 << "\">" << measures[i] << "</measure>";
    s << "</part></score-partwise>\n";
    return s.str();
}

// The first measure's attributes: divisions 1, 4/4, the key, and a treble staff or a piano's
// treble and bass staves; more goes before the end.
inline std::string attributes(int fifths, bool piano = false, const std::string &more = "")
{
    std::string a = "<attributes><divisions>1</divisions><key><fifths>" + std::to_string(fifths) +
                    "</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>";
    if (piano)
        a += "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
             "<clef number=\"2\"><sign>F</sign><line>4</line></clef>";
    else
        a += "<clef><sign>G</sign><line>2</line></clef>";
    return a + more + "</attributes>";
}

// Compiles dir/<name>.ly side by side; LilyPond's errors and failed bar checks fail the test.
inline void expectLilyPondCompilesIn(const std::string &dir, const std::vector<std::string> &names)
{
    ASSERT_EQ(system("lilypond --version > /dev/null 2>&1"), 0) << "lilypond is not installed";
    std::string script = "cd '" + dir + "' || exit 1\n";
    for (const std::string &name : names)
        script += "lilypond --loglevel=WARN -o '" + name + "' '" + name + ".ly' > '" + name + ".err' 2>&1 &\n";
    script += "wait\n";
    ASSERT_EQ(system(script.c_str()), 0);
    for (const std::string &name : names) {
        const std::string err = readFile(dir + "/" + name + ".err");
        EXPECT_EQ(err.find("error:"), std::string::npos) << name << ":\n" << err;
        EXPECT_EQ(err.find("barcheck failed"), std::string::npos) << name << ":\n" << err;
    }
}

#endif
