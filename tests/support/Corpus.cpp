/*
 * Resolves test data folders afresh on each call, using the non-throwing is_directory so that an
 * unreadable path becomes "" instead of an exception.
 */
#include "support/Corpus.h"

#include <cstdlib>
#include <filesystem>

std::string corpusDir()
{
    const char *dir = getenv("KIVO_CORPUS_DIR");
    // A variable set to nothing counts as unset.
    return dir != nullptr && dir[0] != '\0' ? dir : KIVO_CORPUS_DIR;
}

std::string corpusFolder(const std::string &sub)
{
    const std::string folder = corpusDir() + "/" + sub;
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : "";
}

std::string reproFolder()
{
    const std::string folder = corpusDir() + "/../repro";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : "";
}
