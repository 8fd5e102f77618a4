// Score-file record of a page: the page line, then its systems one after another.

#include <cstring>

#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

namespace {

constexpr double SYSTEM_GAP = 2.2;   // provisional; the layout after loading places the systems

bool fail(const char *message)
{
    KivResource::m_error_message = message;
    return false;
}

}   // namespace

void KivPage::save(FILE *out)
{
    fprintf(out, "PAGE %d\n", m_page_number);
    for (GList *l = m_systems; l != nullptr; l = l->next) ((KivSystem *) l->data)->save(out);
}

bool KivPage::restore(FILE *in)
{
    char word[KivResource::WORD_BUFFER_SIZE];
    double y = FIRST_SYSTEM_Y;
    for (;;) {
        if (!KivResource::readKeyword(in, word, sizeof(word))) {
            if (feof(in)) break;
            return fail("(1)SYSTEM or PAGE expected");
        }
        if (strcmp(word, "PAGE") == 0) {
            KivResource::unreadWord(word);
            break;
        }
        if (strcmp(word, "SYSTEM") != 0) {
            KivResource::debugMessage(2, "buffer = %s\n", word);
            return fail("(2)SYSTEM or PAGE expected");
        }
        int number = 0;
        if (!KivResource::readInt(in, &number)) return fail("SYSTEM number expected");
        if (!KivResource::readKeyword(in, word, sizeof(word)) || strcmp(word, ":") != 0)
            return fail(": expected");
        KivSystem *system = new KivSystem(this, y, m_width - SYSTEM_MARGIN, number, 0, false);
        m_systems = g_list_append(m_systems, system);
        if (!system->restore(in) || KivResource::m_error_message != nullptr) {
            if (KivResource::m_error_message == nullptr) fail("SYSTEM record expected");
            return false;
        }
        y += system->getHeight() + SYSTEM_GAP;
    }
    // Block edits pick systems by number: the number is the index on the page.
    renumberSystems();
    return true;
}
