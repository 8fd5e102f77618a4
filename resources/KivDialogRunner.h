#ifndef KIV_DIALOG_RUNNER_H
#define KIV_DIALOG_RUNNER_H

// The one place where modal dialogs, message boxes and file choosers wait for the user.
// By default it runs GTK's nested loop; a responder installed instead answers at once,
// by the dialog's title or kind ("info", "warning", "error", "question", "file", or the
// kind a caller names), so that nothing waits for a click.

#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>

class KivDialogResponder {
public:
    virtual ~KivDialogResponder() = default;
    // dialog may be null when no display is open (the box could not be built).
    virtual int respond(GtkDialog* dialog, const char* title, const char* kind, const char* text) = 0;
    // Answer for a file chooser: the response, and the chosen file name when accepted.
    virtual int chooseFile(GtkDialog* dialog, const char* title, std::string* filename) = 0;
};

class KivDialogRunner {
public:
    KivDialogRunner() = delete;

    // Runs a dialog that the caller built (and destroys afterwards); returns the response.
    static int run(GtkDialog* dialog, const char* kind, const char* text = nullptr);
    // Builds, runs and destroys a message box without parent (or with the given parent).
    static int runMessage(GtkMessageType type, GtkButtonsType buttons, const char* text,
                          GtkWindow* parent = nullptr);
    // Runs a file chooser dialog; on GTK_RESPONSE_ACCEPT/OK the chosen name is filled in.
    static int runFileChooser(GtkDialog* dialog, std::string* filename);
    // Runs a dialog whose "response" handler reads its widgets and destroys it; a responder's
    // answer is delivered as that "response" signal. The dialog is gone on return.
    static void runModal(GtkDialog* dialog);
    // Return presses OK: a dialog's "gtk-ok" button becomes its default and its own entries and
    // spin buttons activate it (an embedded file chooser keeps its own keys). run and runModal
    // do this before they run a dialog.
    static void makeOkDefault(GtkDialog* dialog);
    // The first widget inside root (root included) whose gtk_widget_set_name name matches.
    static GtkWidget* findWidget(GtkWidget* root, const char* name);

    static void setResponder(KivDialogResponder* responder) { m_responder = responder; }
    static KivDialogResponder* getResponder() { return m_responder; }
    static const char* kindName(GtkMessageType type);

    // Whether a display is open, so that widgets can be made.
    static bool haveDisplay();
    // A key event delivered to a window as GTK delivers one from the X server; synthetic, it
    // carries the mark of an event a client sent.
    static void sendKey(GdkWindow* window, GdkEventType type, guint keyval, guint state, bool synthetic);

private:
    static KivDialogResponder* m_responder;
};

// What a scripted responder saw.
struct KivShownDialog {
    std::string m_title;
    std::string m_kind;
    std::string m_text;
};

// Answers by rules (title or kind -> response), records every dialog shown.
class KivScriptedResponder : public KivDialogResponder {
public:
    int respond(GtkDialog* dialog, const char* title, const char* kind, const char* text) override;
    int chooseFile(GtkDialog* dialog, const char* title, std::string* filename) override;

    // A rule for a title or kind; later rules for the same key replace earlier ones.
    void answer(const char* title_or_kind, int response);
    // A rule that acts as the user would instead of answering: a key pressed on the shown
    // dialog, or its window's close button; the answer is the one the dialog then gives
    // (GTK_RESPONSE_DELETE_EVENT for Escape or the close button), awaited for at most 5 s.
    void pressKey(const char* title_or_kind, guint keyval, guint state = 0);
    void closeWindow(const char* title_or_kind);
    // Told, when such a rule finds no shown dialog or its wait runs out, what it waited for
    // (the answer is then GTK_RESPONSE_NONE); tests make it a failure.
    void setOnTimeout(std::function<void(const std::string& what)> report) { m_on_timeout = report; }
    // Queue one file name for the next file chooser (answered with GTK_RESPONSE_ACCEPT).
    void queueFile(const char* filename);
    void setDefaultResponse(int response) { m_default_response = response; }
    // Called with every shown dialog before it is answered, e.g. to change its widgets.
    void setBeforeAnswer(std::function<void(GtkDialog*, const char* title)> hook) { m_before_answer = hook; }
    // Called with every file chooser before it is answered, e.g. to see where it opened.
    void setBeforeChoose(std::function<void(GtkDialog*, const char* title)> hook) { m_before_choose = hook; }
    void clear();   // forgets rules, queued files, hooks and what was shown; keeps setOnTimeout's

    const std::vector<KivShownDialog>& shown() const { return m_shown; }
    size_t countKind(const char* kind) const;
    const KivShownDialog* last() const { return m_shown.empty() ? nullptr : &m_shown.back(); }

private:
    enum class Act { ANSWER, KEY, CLOSE };
    struct Rule {
        std::string m_key;
        int m_response = GTK_RESPONSE_OK;
        Act m_act = Act::ANSWER;
        guint m_keyval = 0;
        guint m_state = 0;
    };
    Rule& ruleFor(const char* title_or_kind);
    // The dialog's own answer to what the rule does to it.
    int actOn(GtkDialog* dialog, const Rule& rule, const std::string& title);
    std::vector<Rule> m_rules;
    std::vector<std::string> m_files;
    std::vector<KivShownDialog> m_shown;
    int m_default_response = GTK_RESPONSE_OK;
    std::function<void(GtkDialog*, const char*)> m_before_answer;
    std::function<void(GtkDialog*, const char*)> m_before_choose;
    std::function<void(const std::string&)> m_on_timeout;
};

#endif
