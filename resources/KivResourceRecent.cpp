// The recent-file slots and the remembered score folder.

#include "resources/KivResource.h"

#include <cstring>

// Keeps the recently added score paths in fixed slots, latest first, and the last folder used,
// each held as a private copy.
KivStaff* KivResource::m_recorded_staff = nullptr;

void KivResource::addToRecentFiles(const char* path)
{
    if (path == nullptr || path[0] == '\0') return;
    for (char* name : m_recent_files) {
        if (name != nullptr && strcmp(name, path) == 0) return;
    }
    g_free(m_recent_files[RECENT_FILE_COUNT - 1]);
    for (int i = RECENT_FILE_COUNT - 1; i > 0; i--) m_recent_files[i] = m_recent_files[i - 1];
    m_recent_files[0] = g_strdup(path);
}

void KivResource::setLastFolder(const char* folder)
{
    if (folder == m_last_folder) return;
    // Copying before the free keeps this right even when folder points inside the old string.
    char* copy = folder != nullptr ? g_strdup(folder) : nullptr;
    g_free(m_last_folder);
    m_last_folder = copy;
}
