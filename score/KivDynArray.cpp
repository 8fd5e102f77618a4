#include "score/KivDynArray.h"

#include <cstdio>

void KivDynArrayBase::fatal(const char *text)
{
    fflush(stdout);
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
    exit(-1);
}

void KivDynArrayBase::reportLength(unsigned int len)
{
    printf("len = %d, MAX_LEN = %d\n", (int)len, (int)MAX_LEN);
    fflush(stdout);
}

void KivDynArrayBase::reportIndex(unsigned int idx, unsigned int len)
{
    printf("idx = %u, m_len = %lu\n", idx, (unsigned long)len);
    fflush(stdout);
}
