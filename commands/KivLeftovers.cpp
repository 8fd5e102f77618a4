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

#include <unordered_map>
#include <unordered_set>

long KivLeftovers::s_handed_over = 0;
KivLeftovers::Counts KivLeftovers::s_freed;

namespace {

// Whether an object is held: by the score of the given pages, by a kept list, or by a
// container about to be freed (what it holds goes with it). An object is placed through its
// own links up to its page; a link counts only where the object stands in its parent's list,
// and each list met on the way is read once. Containers are decided before what they hold.
class Holders {
public:
    explicit Holders(GList *pages) : m_pages(pages) {}

    void keep(const void *object) { m_marked.insert(object); }
    // Decided: it goes, and with it what it holds.
    void willFree(const void *object) { m_marked.insert(object); }

    bool page(const KivPage *p)
    {
        if (m_marked.count(p)) return true;
        if (!m_pages_read) {
            for (GList *l = m_pages; l; l = l->next) m_score_pages.insert(l->data);
            m_pages_read = true;
        }
        return m_score_pages.count(p) != 0;
    }
    bool system(const KivSystem *s)
    {
        if (m_marked.count(s)) return true;
        return remembered(s, [&] {
            KivPage *p = s->m_page;
            if (!p) return false;
            read(p, p->m_systems);
            return placed(s, p, [&] { return page(p); });
        });
    }
    bool staff(const KivStaff *s)
    {
        if (m_marked.count(s)) return true;
        return remembered(s, [&] {
            KivSystem *system = s->m_system;
            if (!system) return false;
            if (read(system, system->m_staffs)) read(system, system->m_deleted_staffs, true);
            return placed(s, system, [&] { return this->system(system); });
        });
    }
    bool element(const KivChordOrRest *e)
    {
        if (m_marked.count(e)) return true;
        return remembered(e, [&] {
            KivVoice *v = e->m_voice;
            KivStaff *s = v ? v->m_staff : nullptr;
            if (!v) return false;
            read(v, v->m_chord_or_rests);
            if (s) read(s, s->m_staff_elements);
            if (s && parentOf(e) == s) return staff(s);
            return placed(e, v, [&] { return voice(v); });
        });
    }
    bool note(const KivNote *n)
    {
        if (m_marked.count(n)) return true;
        KivChordOrRest *chord = n->m_chord;
        if (!chord) return false;
        read(chord, chord->m_notes);
        return placed(n, chord, [&] { return element(chord); });
    }

private:
    bool voice(const KivVoice *v)
    {
        const KivStaff *s = v->m_staff;
        if (!s) return false;
        for (const KivVoice *own : s->m_voices)
            if (own == v) return staff(s);
        return false;
    }
    // Held as its parent is when it stands in the parent's list. Standing in another list read
    // on the way (its link out of date) it is left alone rather than freed from under that list.
    template <typename Up> bool placed(const void *object, const void *parent, Up up)
    {
        const void *listed = parentOf(object);
        if (listed == parent) return up();
        return listed != nullptr;
    }
    template <typename Decide> bool remembered(const void *object, Decide decide)
    {
        auto found = m_held.find(object);
        if (found != m_held.end()) return found->second;
        const bool held = decide();
        m_held.emplace(object, held);
        return held;
    }
    // Records the parent of every entry of the parent's list; false when it was read before.
    bool read(const void *parent, GList *list, bool again = false)
    {
        if (!again && !m_read.insert(parent).second) return false;
        for (GList *l = list; l; l = l->next) m_parent[l->data] = parent;
        return true;
    }
    const void *parentOf(const void *object) const
    {
        auto found = m_parent.find(object);
        return found == m_parent.end() ? nullptr : found->second;
    }

    GList *m_pages;
    bool m_pages_read = false;
    std::unordered_set<const void *> m_score_pages;
    std::unordered_set<const void *> m_marked;   // kept, or about to be freed
    std::unordered_set<const void *> m_read;     // parents whose list was read
    std::unordered_map<const void *, const void *> m_parent;
    std::unordered_map<const void *, bool> m_held;
};

bool isEmpty(const std::vector<KivPage *> &pages, const std::vector<KivSystem *> &systems,
             const std::vector<KivStaff *> &staffs, const std::vector<KivChordOrRest *> &elements,
             const std::vector<KivNote *> &notes)
{
    return pages.empty() && systems.empty() && staffs.empty() && elements.empty() && notes.empty();
}

}   // namespace

KivLeftovers::~KivLeftovers()
{
    for (KivCommandList *list : m_lists) delete list;
}

void KivLeftovers::addElements(GList *elements)
{
    for (GList *l = elements; l; l = l->next) addElement((KivChordOrRest *)l->data);
}

void KivLeftovers::handOverAll(KivCommandList *list)
{
    for (GList *l = list->m_commands; l; l = l->next) {
        ((KivCommand *)l->data)->handOver(*this);
        s_handed_over++;
    }
}

void KivLeftovers::takeList(KivCommandList *list)
{
    m_target = &m_taken;
    handOverAll(list);
    m_lists.push_back(list);
}

void KivLeftovers::keepList(KivCommandList *list)
{
    m_target = &m_kept;
    handOverAll(list);
    m_target = &m_taken;
}

KivLeftovers::Counts KivLeftovers::freeWhatIsNotIn(GList *pages)
{
    const Names &t = m_taken;
    std::vector<KivPage *> pagesToFree;
    std::vector<KivSystem *> systemsToFree;
    std::vector<KivStaff *> staffsToFree;
    std::vector<KivChordOrRest *> elementsToFree;
    std::vector<KivNote *> notesToFree;
    if (!isEmpty(t.pages, t.systems, t.staffs, t.elements, t.notes)) {
        Holders held(pages);
        for (KivPage *p : m_kept.pages) held.keep(p);
        for (KivSystem *s : m_kept.systems) held.keep(s);
        for (KivStaff *s : m_kept.staffs) held.keep(s);
        for (KivChordOrRest *e : m_kept.elements) held.keep(e);
        for (KivNote *n : m_kept.notes) held.keep(n);
        // Containers first: what a freed one holds goes with it and counts as held from then on.
        for (KivPage *p : t.pages)
            if (!held.page(p)) { held.willFree(p); pagesToFree.push_back(p); }
        for (KivSystem *s : t.systems)
            if (!held.system(s)) { held.willFree(s); systemsToFree.push_back(s); }
        for (KivStaff *s : t.staffs)
            if (!held.staff(s)) { held.willFree(s); staffsToFree.push_back(s); }
        for (KivChordOrRest *e : t.elements)
            if (!held.element(e)) { held.willFree(e); elementsToFree.push_back(e); }
        for (KivNote *n : t.notes)
            if (!held.note(n)) { held.willFree(n); notesToFree.push_back(n); }
    }
    for (KivCommandList *list : m_lists) delete list;
    m_lists.clear();
    for (KivPage *p : pagesToFree) delete p;
    for (KivSystem *s : systemsToFree) delete s;
    for (KivStaff *s : staffsToFree) delete s;
    for (KivChordOrRest *e : elementsToFree) delete e;
    for (KivNote *n : notesToFree) delete n;
    m_taken = Names();
    m_kept = Names();
    Counts freed;
    freed.pages = (long)pagesToFree.size();
    freed.systems = (long)systemsToFree.size();
    freed.staffs = (long)staffsToFree.size();
    freed.elements = (long)elementsToFree.size();
    freed.notes = (long)notesToFree.size();
    s_freed.pages += freed.pages;
    s_freed.systems += freed.systems;
    s_freed.staffs += freed.staffs;
    s_freed.elements += freed.elements;
    s_freed.notes += freed.notes;
    return freed;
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
