/*
 * Runs dialogs through GTK's nested loop, or hands them to one installed responder that a static
 * pointer holds and each run path reads when it is called. The scripted responder records what it
 * is shown, calls a hook, then looks for a rule by title and after that by kind. A rule either
 * gives a fixed number or sends a real key or close event to the dialog and turns the main loop
 * until the dialog answers. Rules, queued files and records pile up across dialogs until they are
 * cleared.
 */
#include "resources/KivDialogRunner.h"

#include <algorithm>
#include <cstring>

// Only borrowed: nothing here deletes it, so whoever installs a responder must keep it alive until
// another pointer, or null, is set.
KivDialogResponder* KivDialogRunner::m_responder = nullptr;

bool KivDialogRunner::haveDisplay()
{
    return gdk_display_get_default() != nullptr;
}

// These strings are also the keys that rules for a kind are matched against, so changing one
// silently detaches the rules that name it.
const char* KivDialogRunner::kindName(GtkMessageType type)
{
    switch (type) {
    case GTK_MESSAGE_INFO: return "info";
    case GTK_MESSAGE_WARNING: return "warning";
    case GTK_MESSAGE_ERROR: return "error";
    case GTK_MESSAGE_QUESTION: return "question";
    default: return "other";
    }
}

// Leaves the dialog alive on both paths, since the caller still reads its widgets. The title
// handed on points into the window's own storage, so a responder that lets the dialog close has to
// copy it first.
int KivDialogRunner::run(GtkDialog* dialog, const char* kind, const char* text)
{
    if (dialog) makeOkDefault(dialog);
    if (m_responder == nullptr) return gtk_dialog_run(dialog);
    const char* title = dialog ? gtk_window_get_title(GTK_WINDOW(dialog)) : nullptr;
    if (dialog) gtk_widget_show(GTK_WIDGET(dialog));
    return m_responder->respond(dialog, title ? title : "", kind ? kind : "", text ? text : "");
}

int KivDialogRunner::runMessage(GtkMessageType type, GtkButtonsType buttons, const char* text, GtkWindow* parent)
{
    const char* kind = kindName(type);
    // Must come before the box is built, because GTK cannot make widgets without an open display.
    if (!haveDisplay()) {
        // No display: nothing can be shown; a responder still sees and answers it.
        if (m_responder) return m_responder->respond(nullptr, "", kind, text ? text : "");
        return GTK_RESPONSE_NONE;
    }
    // The text goes in as an argument of "%s", so a message such as "50% done" is printed as it
    // stands and not read as a format.
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", text ? text : "");
    int response = run(GTK_DIALOG(box), kind, text);
    gtk_widget_destroy(box);
    return response;
}

int KivDialogRunner::runFileChooser(GtkDialog* dialog, std::string* filename)
{
    // A responder's name is stored whatever the response, so a cancelled choice empties the
    // caller's string. The GTK path below leaves the string untouched unless the response is
    // ACCEPT or OK.
    if (m_responder) {
        const char* title = dialog ? gtk_window_get_title(GTK_WINDOW(dialog)) : nullptr;
        if (dialog) gtk_widget_show(GTK_WIDGET(dialog));
        std::string chosen;
        int response = m_responder->chooseFile(dialog, title ? title : "", &chosen);
        if (filename) *filename = chosen;
        return response;
    }
    int response = gtk_dialog_run(dialog);
    if (filename && (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK)) {
        // GTK returns a newly allocated name, or null when the choice has no local path; null
        // becomes an empty string, and g_free accepts it.
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        *filename = name ? name : "";
        g_free(name);
    }
    return response;
}

namespace {

// The flag is a local of runModal, so this handler has to be gone, or the dialog destroyed, before
// runModal returns.
void markDestroyed(GtkWidget*, gpointer data)
{
    *static_cast<bool*>(data) = true;
}

// Carries the name in and the result out through the single data pointer that gtk_container_forall
// passes on.
struct WidgetSearch {
    const char* m_name;
    GtkWidget* m_found;
};

void searchChild(GtkWidget* widget, gpointer data);

// Depth first, a parent before its children. A widget that was given no name reports its type
// name, so searching for "GtkButton" finds the first unnamed button.
GtkWidget* searchFrom(GtkWidget* root, const char* name)
{
    if (root == nullptr || name == nullptr) return nullptr;
    const char* own = gtk_widget_get_name(root);
    if (own && strcmp(own, name) == 0) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    WidgetSearch search = {name, nullptr};
    // Unlike gtk_container_foreach, this also visits a container's internal children.
    gtk_container_forall(GTK_CONTAINER(root), searchChild, &search);
    return search.m_found;
}

void searchChild(GtkWidget* widget, gpointer data)
{
    WidgetSearch* search = static_cast<WidgetSearch*>(data);
    // The walk over the children cannot be stopped early, so later siblings are still visited but
    // must not replace the first match.
    if (search->m_found == nullptr) search->m_found = searchFrom(widget, search->m_name);
}

}   // namespace

void KivDialogRunner::runModal(GtkDialog* dialog)
{
    if (dialog == nullptr) return;
    bool destroyed = false;
    // Connected before the run, because a "response" handler may destroy the dialog during it.
    // Afterwards the pointer may be dangling, and the flag is the only thing that may be looked
    // at.
    const gulong handler = g_signal_connect(dialog, "destroy", G_CALLBACK(markDestroyed), &destroyed);
    makeOkDefault(dialog);
    if (m_responder == nullptr) {
        gtk_dialog_run(dialog);
    } else {
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
        gtk_widget_show(GTK_WIDGET(dialog));
        const int response = m_responder->respond(dialog, title ? title : "", "dialog", "");
        // Emitting the signal makes the dialog's own handlers do their work as they would for a
        // click. It is skipped when the hook or the dialog's own answer has already destroyed it.
        if (!destroyed) gtk_dialog_response(dialog, response);
    }
    if (!destroyed) {
        // The handler did not destroy it: do it here so that nothing outlives the run.
        g_signal_handler_disconnect(dialog, handler);
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }
}

namespace {

void activateDefault(GtkWidget* widget, gpointer)
{
    if (GTK_IS_FILE_CHOOSER(widget)) return;
    // A spin button is a GtkEntry too, so this test covers both.
    if (GTK_IS_ENTRY(widget)) gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), activateDefault, nullptr);
}

bool isOkButton(GtkWidget* button)
{
    if (button == nullptr || !GTK_IS_BUTTON(button)) return false;
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    // A button made from a stock id returns that id as its label, not the translated text. A
    // button labelled plainly "OK" therefore does not count.
    return label != nullptr && strcmp(label, GTK_STOCK_OK) == 0;
}

}   // namespace

void KivDialogRunner::makeOkDefault(GtkDialog* dialog)
{
    // Most dialogs answer OK with GTK_RESPONSE_OK, a few with GTK_RESPONSE_ACCEPT.
    int response = GTK_RESPONSE_OK;
    GtkWidget* ok = gtk_dialog_get_widget_for_response(dialog, response);
    if (!isOkButton(ok)) {
        response = GTK_RESPONSE_ACCEPT;
        ok = gtk_dialog_get_widget_for_response(dialog, response);
    }
    // Without such a button, whatever default the dialog already has stays in force.
    if (!isOkButton(ok)) return;
    gtk_dialog_set_default_response(dialog, response);
    activateDefault(gtk_dialog_get_content_area(dialog), nullptr);
}

GtkWidget* KivDialogRunner::findWidget(GtkWidget* root, const char* name)
{
    return searchFrom(root, name);
}

int KivScriptedResponder::respond(GtkDialog* dialog, const char* title, const char* kind, const char* text)
{
    // The hook may close the dialog, and its title with it.
    const std::string shownTitle = title ? title : "";
    const std::string shownKind = kind ? kind : "";
    // Recorded before the hook runs, so the hook already finds this dialog as the last one shown.
    m_shown.push_back({shownTitle, shownKind, text ? text : ""});
    if (m_before_answer) m_before_answer(dialog, shownTitle.c_str());
    // A rule for the title wins over one for the kind.
    const Rule* found = nullptr;
    // Two passes make the title win whatever the order of the rules: with "question" set to NO and
    // then "Save" to YES, a question titled "Save" gets YES. An untitled dialog goes straight to
    // the second pass.
    for (const Rule& rule : m_rules)
        if (found == nullptr && !shownTitle.empty() && rule.m_key == shownTitle) found = &rule;
    for (const Rule& rule : m_rules)
        if (found == nullptr && kind && rule.m_key == shownKind) found = &rule;
    if (found == nullptr) return m_default_response;
    if (found->m_act == Act::ANSWER) return found->m_response;
    // A callback in that loop may add or clear rules, which moves or frees the vector's elements
    // and would leave found dangling.
    const Rule rule = *found;   // the main loop runs while the dialog answers
    return actOn(dialog, rule, shownTitle.empty() ? shownKind : shownTitle);
}

namespace {

// In microseconds, as g_get_monotonic_time counts. The messages in actOn spell out the 5 s and
// have to change with it.
constexpr gint64 USER_ACT_WAIT = 5 * G_USEC_PER_SEC;

// A separate flag is needed because GTK_RESPONSE_NONE may itself be the response that arrives.
struct DialogAnswer {
    bool m_given = false;
    int m_response = GTK_RESPONSE_NONE;
};

void keepResponse(GtkDialog*, gint response, gpointer data)
{
    DialogAnswer* answer = static_cast<DialogAnswer*>(data);
    // The first response counts; a later one from the same dialog is ignored.
    if (answer->m_given) return;
    answer->m_given = true;
    answer->m_response = response;
}

// As while the dialog runs for the user: a close request gives an answer and leaves the
// dialog to its owner.
gboolean keepDialog(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }


// What the window manager sends for the close button of a window's frame.
void sendDeleteEvent(GdkWindow* window)
{
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}   // namespace

int KivScriptedResponder::actOn(GtkDialog* dialog, const Rule& rule, const std::string& title)
{
    std::string what = "the answer of the dialog \"" + title + "\" to ";
    if (rule.m_act == Act::KEY) {
        const char* name = gdk_keyval_name(rule.m_keyval);
        what += std::string("the key ") + (name != nullptr ? name : "?");
    } else {
        what += "its close button";
    }
    // A dialog that was never realized has no GdkWindow, and so nothing to receive an event.
    GdkWindow* window = dialog != nullptr ? gtk_widget_get_window(GTK_WIDGET(dialog)) : nullptr;
    if (window == nullptr) {
        if (m_on_timeout) m_on_timeout("no shown dialog to give " + what);
        return GTK_RESPONSE_NONE;
    }
    // Keeps the object's memory valid even if a handler destroys the dialog, since the handler
    // checks after the wait still use it.
    g_object_ref(dialog);
    DialogAnswer answer;
    const gulong responseHandler = g_signal_connect(dialog, "response", G_CALLBACK(keepResponse), &answer);
    // GtkDialog turns the delete event into a response, but unless a handler returns TRUE the
    // window is then destroyed by default.
    const gulong deleteHandler = g_signal_connect(dialog, "delete-event", G_CALLBACK(keepDialog), nullptr);
    if (rule.m_act == Act::KEY) {
        KivDialogRunner::sendKey(window, GDK_KEY_PRESS, rule.m_keyval, rule.m_state, true);
        // An answer to the press may have closed the dialog and taken its window along, so the
        // release is sent only while none has come.
        if (!answer.m_given) KivDialogRunner::sendKey(window, GDK_KEY_RELEASE, rule.m_keyval, rule.m_state, true);
    } else {
        sendDeleteEvent(window);
    }
    // A button pressed by a key answers only after it was shown pressed.
    const gint64 end = g_get_monotonic_time() + USER_ACT_WAIT;
    // The iteration does not block, as an idle loop would otherwise never get back to the clock.
    // The 1 ms sleep, taken only when nothing was dispatched, keeps the wait from using a full
    // processor.
    while (!answer.m_given && g_get_monotonic_time() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    // The handlers must not outlive the local answer. A destroyed dialog has already lost them,
    // and GLib warns about disconnecting an unknown id.
    if (g_signal_handler_is_connected(dialog, responseHandler)) g_signal_handler_disconnect(dialog, responseHandler);
    if (g_signal_handler_is_connected(dialog, deleteHandler)) g_signal_handler_disconnect(dialog, deleteHandler);
    g_object_unref(dialog);
    if (!answer.m_given) {
        if (m_on_timeout) m_on_timeout("waited 5 s for " + what);
        else g_warning("waited 5 s for %s", what.c_str());
    }
    return answer.m_response;
}

// Keeps keys unique, so a lookup has one match at most. The reference holds only until the next
// rule is added, and the key must not be null.
KivScriptedResponder::Rule& KivScriptedResponder::ruleFor(const char* title_or_kind)
{
    for (Rule& rule : m_rules)
        if (rule.m_key == title_or_kind) return rule;
    m_rules.push_back(Rule());
    m_rules.back().m_key = title_or_kind;
    return m_rules.back();
}

void KivScriptedResponder::pressKey(const char* title_or_kind, guint keyval, guint state)
{
    Rule& rule = ruleFor(title_or_kind);
    rule.m_act = Act::KEY;
    rule.m_keyval = keyval;
    rule.m_state = state;
}

void KivScriptedResponder::closeWindow(const char* title_or_kind)
{
    ruleFor(title_or_kind).m_act = Act::CLOSE;
}

int KivScriptedResponder::chooseFile(GtkDialog* dialog, const char* title, std::string* filename)
{
    m_shown.push_back({title ? title : "", "file", ""});
    if (m_before_choose) m_before_choose(dialog, title ? title : "");
    // Rules are not consulted for choosers: queued names are used up in order, one per chooser,
    // and an empty queue means cancel.
    if (m_files.empty()) return GTK_RESPONSE_CANCEL;
    if (filename) *filename = m_files.front();
    m_files.erase(m_files.begin());
    return GTK_RESPONSE_ACCEPT;
}

void KivScriptedResponder::answer(const char* title_or_kind, int response)
{
    Rule& rule = ruleFor(title_or_kind);
    rule.m_act = Act::ANSWER;
    rule.m_response = response;
}

void KivScriptedResponder::queueFile(const char* filename)
{
    m_files.push_back(filename ? filename : "");
}

void KivScriptedResponder::clear()
{
    // The responder itself stays installed in KivDialogRunner; only its script and its record go.
    m_rules.clear();
    m_files.clear();
    m_shown.clear();
    m_default_response = GTK_RESPONSE_OK;
    m_before_answer = nullptr;
    m_before_choose = nullptr;
}

size_t KivScriptedResponder::countKind(const char* kind) const
{
    return std::count_if(m_shown.begin(), m_shown.end(),
                         [kind](const KivShownDialog& d) { return d.m_kind == kind; });
}

void KivDialogRunner::sendKey(GdkWindow* window, GdkEventType type, guint keyval, guint state, bool synthetic)
{
    GdkEvent* key = gdk_event_new(type);
    key->key.window = GDK_WINDOW(g_object_ref(window));
    key->key.send_event = synthetic ? TRUE : FALSE;
    key->key.keyval = keyval;
    key->key.state = state;
    key->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first key that yields the keyval supplies the keycode. When none is found, the keycode
    // stays zero and the event carries the keyval alone.
    if (gdk_keymap_get_entries_for_keyval(nullptr, keyval, &keys, &count) && count > 0)
        key->key.hardware_keycode = (guint16) keys[0].keycode;
    g_free(keys);
    // Handlers run before this returns, so the window may be gone afterwards.
    gtk_main_do_event(key);
    gdk_event_free(key);
}
