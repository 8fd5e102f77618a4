/*
 * Builds the group of key radio buttons and translates between a signed key and an array index by
 * an offset of 6. build fills m_buttons in key order, and getKey and getButton read it afterwards,
 * so the frame has to be alive while getKey is called.
 */
#include "dialogs/KivKeyGroup.h"

#include <glib.h>

const char* const key_signature_names[KEY_SIGNATURE_COUNT] = {
    "G flat Major; e flat minor",
    "D flat Major; b flat minor",
    "A flat Major; f minor",
    "E flat Major; c minor",
    "B flat Major; g minor",
    "F Major; d minor",
    "C Major; a minor",
    "G Major; e minor",
    "D Major; b minor",
    "A Major; f sharp minor",
    "E Major; c sharp minor",
    "B Major; g sharp minor",
    "F sharp Major; d sharp minor",
};

const char* KivKeyGroup::getKeySignatureName(int key)
{
    if (key < -6 || key > 6) return nullptr;
    // Key -6 takes index 0 (G flat), key 0 index 6 (C) and key 6 index 12 (F sharp).
    return key_signature_names[key + 6];
}

GtkWidget* KivKeyGroup::build(int initial_key)
{
    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "key"));
    GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
    m_left_column = gtk_vbox_new(FALSE, 2);
    m_right_column = gtk_vbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(frame), hbox);
    gtk_box_pack_start(GTK_BOX(hbox), m_left_column, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), m_right_column, FALSE, FALSE, 0);

    GSList* group = nullptr;
    for (int key = -6; key <= 6; key++) {
        GtkWidget* button = gtk_radio_button_new_with_label(group, g_dgettext("kivo", key_signature_names[key + 6]));
        // The group list gets a new head with each button, so it is fetched again before the next
        // one joins.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
        gchar* name = g_strdup_printf("key%d", key);
        gtk_widget_set_name(button, name);
        g_free(name);
        gtk_box_pack_start(GTK_BOX(key < 0 ? m_left_column : m_right_column), button, FALSE, FALSE, 0);
        m_buttons[key + 6] = button;
    }
    // C major stands in for a key outside the range, which would index past the array.
    if (initial_key < -6 || initial_key > 6) initial_key = 0;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_buttons[initial_key + 6]), TRUE);
    return frame;
}

int KivKeyGroup::getKey() const
{
    int key = 0;
    // The null test covers a call before build, which yields 0.
    for (int i = 0; i < KEY_SIGNATURE_COUNT; i++)
        if (m_buttons[i] && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_buttons[i]))) key = i - 6;
    return key;
}

GtkWidget* KivKeyGroup::getButton(int key) const
{
    if (key < -6 || key > 6) return nullptr;
    return m_buttons[key + 6];
}
