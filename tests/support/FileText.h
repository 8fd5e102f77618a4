#ifndef FILE_TEXT_H
#define FILE_TEXT_H

#include <cstdio>
#include <string>

#include <sys/stat.h>

// The whole content of a file; empty when it cannot be opened.
inline std::string readFile(const std::string &path)
{
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    fclose(f);
    return text;
}

// A path in the test output folder's subfolder, which is made when missing.
inline std::string scratchFile(const std::string &folder, const std::string &name)
{
    const std::string dir = std::string(KIVO_TEST_OUTPUT_DIR) + "/" + folder;
    mkdir(dir.c_str(), 0755);
    return dir + "/" + name;
}

// Writes the text to such a path and returns the path.
inline std::string writeScratchFile(const std::string &folder, const std::string &name, const std::string &text)
{
    const std::string path = scratchFile(folder, name);
    FILE *f = fopen(path.c_str(), "wb");
    if (f != nullptr) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    return path;
}

#endif
