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
