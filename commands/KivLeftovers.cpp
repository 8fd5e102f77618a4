// Freeing what the commands of steps that go for good hold outside the score.

#include "commands/KivLeftovers.h"

#include "commands/KivCommand.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

#include <unordered_set>

namespace {

// Everything a page, system, staff or element holds, so that neither it nor a part of it is
// freed on its own.
struct HeldSet {
    std::unordered_set<const void *> held;

    void element(KivChordOrRest *e)
    {
        if (!held.insert(e).second) return;
        for (GList *n = e->m_notes; n; n = n->next) held.insert(n->data);
    }
    void staff(KivStaff *s)
    {
        if (!held.insert(s).second) return;
        for (KivVoice *v : s->m_voices)
            for (GList *l = v ? v->m_chord_or_rests : nullptr; l; l = l->next) element((KivChordOrRest *)l->data);
        for (GList *l = s->m_staff_elements; l; l = l->next) element((KivChordOrRest *)l->data);
    }
    void system(KivSystem *s)
    {
        if (!held.insert(s).second) return;
        for (GList *l = s->m_staffs; l; l = l->next) staff((KivStaff *)l->data);
        for (GList *l = s->m_deleted_staffs; l; l = l->next) staff((KivStaff *)l->data);
    }
    void page(KivPage *p)
    {
        if (!held.insert(p).second) return;
        for (GList *l = p->m_systems; l; l = l->next) system((KivSystem *)l->data);
    }
    bool contains(const void *object) const { return held.count(object) != 0; }
};

}   // namespace

void KivLeftovers::addElements(GList *elements)
{
    for (GList *l = elements; l; l = l->next) addElement((KivChordOrRest *)l->data);
}

void KivLeftovers::takeList(KivCommandList *list)
{
    m_target = &m_taken;
    for (GList *l = list->m_commands; l; l = l->next) ((KivCommand *)l->data)->handOver(*this);
    delete list;
}

void KivLeftovers::keepList(KivCommandList *list)
{
    m_target = &m_kept;
    for (GList *l = list->m_commands; l; l = l->next) ((KivCommand *)l->data)->handOver(*this);
    m_target = &m_taken;
}

int KivLeftovers::freeWhatIsNotIn(GList *pages)
{
    HeldSet score;
    for (GList *l = pages; l; l = l->next) score.page((KivPage *)l->data);
    for (KivPage *p : m_kept.pages) score.page(p);
    for (KivSystem *s : m_kept.systems) score.system(s);
    for (KivStaff *s : m_kept.staffs) score.staff(s);
    for (KivChordOrRest *e : m_kept.elements) score.element(e);
    for (KivNote *n : m_kept.notes) score.held.insert(n);
    // Containers first: what a freed one holds goes with it and is marked held here.
    std::vector<KivPage *> pagesToFree;
    std::vector<KivSystem *> systemsToFree;
    std::vector<KivStaff *> staffsToFree;
    std::vector<KivChordOrRest *> elementsToFree;
    std::vector<KivNote *> notesToFree;
    for (KivPage *p : m_taken.pages)
        if (!score.contains(p)) { score.page(p); pagesToFree.push_back(p); }
    for (KivSystem *s : m_taken.systems)
        if (!score.contains(s)) { score.system(s); systemsToFree.push_back(s); }
    for (KivStaff *s : m_taken.staffs)
        if (!score.contains(s)) { score.staff(s); staffsToFree.push_back(s); }
    for (KivChordOrRest *e : m_taken.elements)
        if (!score.contains(e)) { score.element(e); elementsToFree.push_back(e); }
    for (KivNote *n : m_taken.notes)
        if (score.held.insert(n).second) notesToFree.push_back(n);
    for (KivPage *p : pagesToFree) delete p;
    for (KivSystem *s : systemsToFree) delete s;
    for (KivStaff *s : staffsToFree) delete s;
    for (KivChordOrRest *e : elementsToFree) delete e;
    for (KivNote *n : notesToFree) delete n;
    m_taken = Names();
    m_kept = Names();
    return (int)(pagesToFree.size() + systemsToFree.size() + staffsToFree.size() + elementsToFree.size() +
                 notesToFree.size());
}

void KivLeftovers::dispose(KivCommandList *list, KivMainWindow *window)
{
    if (!list) return;
    KivLeftovers leftovers;
    leftovers.takeList(list);
    leftovers.freeWhatIsNotIn(window ? window->m_pages : nullptr);
}

void KivLeftovers::disposeLists(GList *lists, GList *pages)
{
    KivLeftovers leftovers;
    for (GList *l = lists; l; l = l->next) leftovers.takeList((KivCommandList *)l->data);
    leftovers.freeWhatIsNotIn(pages);
}
