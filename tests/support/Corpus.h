#ifndef CORPUS_H
#define CORPUS_H

// Real files written by other programs, kept outside the checkout: the folder named by the
// environment variable KIVO_CORPUS_DIR, else ../shared/corpus beside the checkout. A test that
// needs it is skipped, naming the folder it looked for, when the folder is not there.
//
//   TEST(Reader, RealFiles) { CORPUS_FOLDER_OR_SKIP(dir, "musicxml"); ... dir + "/a.xml" ... }

#include <string>

std::string corpusDir();
// The sub-folder of the corpus; "" when it is no folder.
std::string corpusFolder(const std::string &sub);
// The folder of small files that show faults, beside the corpus ("../repro" from it); "" when
// it is no folder.
std::string reproFolder();

#define CORPUS_FOLDER_OR_SKIP(name, sub)                                                        \
    const std::string name = corpusFolder(sub);                                                 \
    if (name.empty()) GTEST_SKIP() << "corpus folder " << corpusDir() << "/" << (sub) << " not found"

#define REPRO_FOLDER_OR_SKIP(name)                                                              \
    const std::string name = reproFolder();                                                     \
    if (name.empty()) GTEST_SKIP() << "folder " << corpusDir() << "/../repro not found"

#endif
