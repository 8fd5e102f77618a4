#ifndef KIV_LEFTOVERS_H
#define KIV_LEFTOVERS_H

// What the commands of steps that go for good may hold outside the score: elements, notes,
// staves, systems and pages they took out of it or made for it and that undo or redo would
// have put back. A rest taken off the end by a layout move, say, lives on only in its move;
// when the move goes, the rest goes too, while the elements the move put elsewhere stay.
// Freeing frees each object once, and none that the score (or a freed container) holds.
// Whether the score holds an object is read from the object's own links up to its page, so
// the cost follows what the commands name, not the size of the score.

#include <glib.h>

#include <vector>

class KivChordOrRest;
class KivCommandList;
class KivMainWindow;
class KivNote;
class KivPage;
class KivStaff;
class KivSystem;

class KivLeftovers {
public:
    // Objects by kind; a freed container's contents are not counted apart.
    struct Counts {
        long pages = 0;
        long systems = 0;
        long staffs = 0;
        long elements = 0;
        long notes = 0;
        long total() const { return pages + systems + staffs + elements + notes; }
    };

    KivLeftovers() = default;
    ~KivLeftovers();   // deletes the taken lists that were not freed yet
    KivLeftovers(const KivLeftovers &) = delete;
    KivLeftovers &operator=(const KivLeftovers &) = delete;

    void addElement(KivChordOrRest *element) { if (element) m_target->elements.push_back(element); }
    void addElements(GList *elements);   // of KivChordOrRest*
    void addNote(KivNote *note) { if (note) m_target->notes.push_back(note); }
    void addStaff(KivStaff *staff) { if (staff) m_target->staffs.push_back(staff); }
    void addSystem(KivSystem *system) { if (system) m_target->systems.push_back(system); }
    void addPage(KivPage *page) { if (page) m_target->pages.push_back(page); }
    // False while a list that stays names what it holds: its commands keep everything.
    bool taking() const { return m_target == &m_taken; }

    // Every command of the list hands over what it holds; the list is deleted with the freeing.
    void takeList(KivCommandList *list);
    // What the commands of a list that stays hold is not freed.
    void keepList(KivCommandList *list);
    // Frees what neither the score of the given pages nor a kept list holds, and deletes the
    // taken lists; returns what went.
    Counts freeWhatIsNotIn(GList *pages);

    // The list's commands go for good against the window's score: what they hold outside it is
    // freed, then the list itself.
    static void dispose(KivCommandList *list, KivMainWindow *window);
    // The same for lists (KivCommandList*) whose score is the given pages.
    static void disposeLists(GList *lists, GList *pages);

    // Over the life of the process: the commands asked to hand over, and what was freed.
    static long s_handed_over;
    static Counts s_freed;

private:
    struct Names {
        std::vector<KivChordOrRest *> elements;
        std::vector<KivNote *> notes;
        std::vector<KivStaff *> staffs;
        std::vector<KivSystem *> systems;
        std::vector<KivPage *> pages;
    };
    void handOverAll(KivCommandList *list);
    Names m_taken;
    Names m_kept;
    Names *m_target = &m_taken;
    std::vector<KivCommandList *> m_lists;   // taken, deleted with the freeing
};

#endif
