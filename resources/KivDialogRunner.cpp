#include "resources/KivDialogRunner.h"

#include <algorithm>
#include <cstring>

KivDialogResponder* KivDialogRunner::m_responder = nullptr;

bool KivDialogRunner::haveDisplay()
{
    return gdk_display_get_default() != nullptr;
}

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
    if (!haveDisplay()) {
        // No display: nothing can be shown; a responder still sees and answers it.
        if (m_responder) return m_responder->respond(nullptr, "", kind, text ? text : "");
        return GTK_RESPONSE_NONE;
    }
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", text ? text : "");
    int response = run(GTK_DIALOG(box), kind, text);
    gtk_widget_destroy(box);
    return response;
}

int KivDialogRunner::runFileChooser(GtkDialog* dialog, std::string* filename)
{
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
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        *filename = name ? name : "";
        g_free(name);
    }
    return response;
}

namespace {

void markDestroyed(GtkWidget*, gpointer data)
{
    *static_cast<bool*>(data) = true;
}

struct WidgetSearch {
    const char* m_name;
    GtkWidget* m_found;
};

void searchChild(GtkWidget* widget, gpointer data);

GtkWidget* searchFrom(GtkWidget* root, const char* name)
{
    if (root == nullptr || name == nullptr) return nullptr;
    const char* own = gtk_widget_get_name(root);
    if (own && strcmp(own, name) == 0) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    WidgetSearch search = {name, nullptr};
    gtk_container_forall(GTK_CONTAINER(root), searchChild, &search);
    return search.m_found;
}

void searchChild(GtkWidget* widget, gpointer data)
{
    WidgetSearch* search = static_cast<WidgetSearch*>(data);
    if (search->m_found == nullptr) search->m_found = searchFrom(widget, search->m_name);
}

}   // namespace

void KivDialogRunner::runModal(GtkDialog* dialog)
{
    if (dialog == nullptr) return;
    bool destroyed = false;
    const gulong handler = g_signal_connect(dialog, "destroy", G_CALLBACK(markDestroyed), &destroyed);
    makeOkDefault(dialog);
    if (m_responder == nullptr) {
        gtk_dialog_run(dialog);
    } else {
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
        gtk_widget_show(GTK_WIDGET(dialog));
        const int response = m_responder->respond(dialog, title ? title : "", "dialog", "");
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
    if (GTK_IS_ENTRY(widget)) gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), activateDefault, nullptr);
}

bool isOkButton(GtkWidget* button)
{
    if (button == nullptr || !GTK_IS_BUTTON(button)) return false;
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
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
    m_shown.push_back({shownTitle, shownKind, text ? text : ""});
    if (m_before_answer) m_before_answer(dialog, shownTitle.c_str());
    // A rule for the title wins over one for the kind.
    for (const Rule& rule : m_rules)
        if (!shownTitle.empty() && rule.m_key == shownTitle) return rule.m_response;
    for (const Rule& rule : m_rules)
        if (kind && rule.m_key == shownKind) return rule.m_response;
    return m_default_response;
}

int KivScriptedResponder::chooseFile(GtkDialog* dialog, const char* title, std::string* filename)
{
    m_shown.push_back({title ? title : "", "file", ""});
    if (m_before_choose) m_before_choose(dialog, title ? title : "");
    if (m_files.empty()) return GTK_RESPONSE_CANCEL;
    if (filename) *filename = m_files.front();
    m_files.erase(m_files.begin());
    return GTK_RESPONSE_ACCEPT;
}

void KivScriptedResponder::answer(const char* title_or_kind, int response)
{
    for (Rule& rule : m_rules) {
        if (rule.m_key == title_or_kind) {
            rule.m_response = response;
            return;
        }
    }
    m_rules.push_back({title_or_kind, response});
}

void KivScriptedResponder::queueFile(const char* filename)
{
    m_files.push_back(filename ? filename : "");
}

void KivScriptedResponder::clear()
{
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
