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

#include <algorithm>
#include <unordered_set>

namespace {

// Everything the score, and each container about to be freed, holds, so that neither a
// container nor a part of it is freed on its own. The score's objects are kept sorted (an
// import's score holds hundreds of thousands); the few others in a set. Levels that no
// leftover lives on are not walked.
class HeldSet {
public:
    HeldSet(bool elements, bool notes) : m_elements(elements || notes), m_notes(notes) {}

    void fillFromScore(GList *pages)
    {
        for (GList *l = pages; l; l = l->next) page((KivPage *)l->data);
        std::sort(m_sorted.begin(), m_sorted.end());
        m_out = nullptr;
    }
    bool contains(const void *object) const
    {
        return std::binary_search(m_sorted.begin(), m_sorted.end(), object) || m_extra.count(object) != 0;
    }
    // Outside the score: each object is taken once.
    bool take(const void *object) { return !contains(object) && m_extra.insert(object).second; }

    void element(KivChordOrRest *e)
    {
        add(e);
        if (m_notes)
            for (GList *n = e->m_notes; n; n = n->next) add(n->data);
    }
    void staff(KivStaff *s)
    {
        add(s);
        if (!m_elements) return;
        for (KivVoice *v : s->m_voices)
            for (GList *l = v ? v->m_chord_or_rests : nullptr; l; l = l->next) element((KivChordOrRest *)l->data);
        for (GList *l = s->m_staff_elements; l; l = l->next) element((KivChordOrRest *)l->data);
    }
    void system(KivSystem *s)
    {
        add(s);
        for (GList *l = s->m_staffs; l; l = l->next) staff((KivStaff *)l->data);
        for (GList *l = s->m_deleted_staffs; l; l = l->next) staff((KivStaff *)l->data);
    }
    void page(KivPage *p)
    {
        add(p);
        for (GList *l = p->m_systems; l; l = l->next) system((KivSystem *)l->data);
    }

private:
    void add(const void *object)
    {
        if (m_out) m_out->push_back(object);
        else m_extra.insert(object);
    }
    bool m_elements;
    bool m_notes;
    std::vector<const void *> m_sorted;
    std::vector<const void *> *m_out = &m_sorted;
    std::unordered_set<const void *> m_extra;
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
    const Names &t = m_taken;
    if (t.pages.empty() && t.systems.empty() && t.staffs.empty() && t.elements.empty() && t.notes.empty()) {
        m_kept = Names();
        return 0;
    }
    HeldSet score(!t.elements.empty(), !t.notes.empty());
    score.fillFromScore(pages);
    for (KivPage *p : m_kept.pages) score.page(p);
    for (KivSystem *s : m_kept.systems) score.system(s);
    for (KivStaff *s : m_kept.staffs) score.staff(s);
    for (KivChordOrRest *e : m_kept.elements) score.element(e);
    for (KivNote *n : m_kept.notes) score.take(n);
    // Containers first: what a freed one holds goes with it and counts as held from then on.
    std::vector<KivPage *> pagesToFree;
    std::vector<KivSystem *> systemsToFree;
    std::vector<KivStaff *> staffsToFree;
    std::vector<KivChordOrRest *> elementsToFree;
    std::vector<KivNote *> notesToFree;
    for (KivPage *p : t.pages)
        if (!score.contains(p)) { score.page(p); pagesToFree.push_back(p); }
    for (KivSystem *s : t.systems)
        if (!score.contains(s)) { score.system(s); systemsToFree.push_back(s); }
    for (KivStaff *s : t.staffs)
        if (!score.contains(s)) { score.staff(s); staffsToFree.push_back(s); }
    for (KivChordOrRest *e : t.elements)
        if (!score.contains(e)) { score.element(e); elementsToFree.push_back(e); }
    for (KivNote *n : t.notes)
        if (score.take(n)) notesToFree.push_back(n);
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
