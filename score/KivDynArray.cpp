/*
 * Holds the failure path shared by all record types: the reports print their numbers and return,
 * while fatal flushes standard output, writes its text and exits.
 */
#include "score/KivDynArray.h"

#include <cstdio>
#include "resources/KivResource.h"

void KivDynArrayBase::fatal(const char *text)
{
    fflush(stdout);
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
    exit(-1);
}

void KivDynArrayBase::reportLength(unsigned int len)
{
    KivResource::debugMessage(2, "len = %d, MAX_LEN = %d\n", (int)len, (int)MAX_LEN);
}

void KivDynArrayBase::reportIndex(unsigned int idx, unsigned int len)
{
    KivResource::debugMessage(2, "idx = %u, m_len = %lu\n", idx, (unsigned long)len);
}
