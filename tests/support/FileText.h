#ifndef FILE_TEXT_H
#define FILE_TEXT_H

#include <cstdio>
#include <string>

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

#endif
