/*
 * Keeps toolbox buttons exclusive by holding membership in two places, the list and each button's
 * m_group, which have to change together. A button's flip calls mayRelease before it changes state
 * and releaseOthers after. The list does not own the buttons and their destructor does not leave
 * it, so a button must be removed, or the group cleared, before it is deleted.
 */
#include "dialogs/X11buttonGroup.h"

#include "dialogs/X11button.h"
#include "resources/KivResource.h"

void X11buttonGroup::addX11button(X11button *button)
{
    if (button->m_group != nullptr) KivResource::Abort("X11buttonGroup::addX11button(1)");
    if (g_list_find(m_members, button) != nullptr) KivResource::Abort("X11buttonGroup::addX11button(2)");
    m_members = g_list_append(m_members, button);
    button->m_group = this;
}

void X11buttonGroup::removeX11button(X11button *button)
{
    if (button->m_group == nullptr) KivResource::Abort("X11buttonGroup::removeX11button(1)");
    if (button->m_group != this) KivResource::Abort("X11buttonGroup::removeX11button(2)");
    if (g_list_find(m_members, button) == nullptr) KivResource::Abort("X11buttonGroup::removeX11button(3)");
    m_members = g_list_remove(m_members, button);
    button->m_group = nullptr;
}

void X11buttonGroup::releaseOthers(X11button *button)
{
    // Only a button that has just gone down releases the others; push buttons never do.
    if (!button->m_pressed || button->m_kind == X11button::KIND_PUSH) return;
    for (GList *l = m_members; l != nullptr; l = l->next)
        if (l->data != button) ((X11button *) l->data)->m_pressed = false;
}

bool X11buttonGroup::mayRelease()
{
    if (m_may_be_emptied) return true;
    int pressed = 0;
    for (GList *l = m_members; l != nullptr; l = l->next)
        if (((X11button *) l->data)->m_pressed) pressed++;
    // The asking button is still pressed here and counts itself, so a count of 1 means it is the
    // last one and must stay down.
    return pressed > 1;
}

void X11buttonGroup::releaseAll()
{
    // This ignores m_may_be_emptied: even a group that normally keeps one member pressed ends with
    // none.
    for (GList *l = m_members; l != nullptr; l = l->next) ((X11button *) l->data)->m_pressed = false;
}

void X11buttonGroup::clear()
{
    for (GList *l = m_members; l != nullptr; l = l->next) ((X11button *) l->data)->m_group = nullptr;
    g_list_free(m_members);
    m_members = nullptr;
}
