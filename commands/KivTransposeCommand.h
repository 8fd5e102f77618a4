#ifndef KIV_TRANSPOSE_COMMAND_H
#define KIV_TRANSPOSE_COMMAND_H

// Transposes the selected staves (or only the given elements) by semitones; undo gives back
// the former pitches and spellings.

#include <glib.h>

#include "commands/KivCommand.h"
#include "commands/KivNoteSpellings.h"

class KivMainWindow;

class KivTransposeCommand : public KivCommand {
public:
    // staffSelection: one byte per staff (non-zero: transposed); elements: KivChordOrRest* or null.
    KivTransposeCommand(KivMainWindow *mainWindow, int semitones, int staffCount, const char *staffSelection,
                        GList *elements);
    ~KivTransposeCommand() override;
    KivTransposeCommand(const KivTransposeCommand &) = delete;
    KivTransposeCommand &operator=(const KivTransposeCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

    const char *getStaffSelection() const { return m_staff_selection; }
    GList *getElements() const { return m_elements; }

private:
    KivMainWindow *m_main_window = nullptr;
    int m_semitones = 0;
    int m_staff_count = 0;
    char *m_staff_selection = nullptr;   // copy, owned
    GList *m_elements = nullptr;         // copy of the caller's list (same elements); the list is owned
    KivNoteSpellings m_spellings;
};

#endif
