// Marker numbers of the score file: the writer hands them out, the reader maps the numbers
// it reads back to the objects it built. Each entry remembers what kind of object it names.

#include "resources/KivResource.h"

// Keeps a two-way register between numbers and score objects. The list owns the entries, while two
// hash tables point to the same entries and find them by number or by address. Objects being
// written draw numbers from a counter, objects being read bring their own, and both ways meet in
// the registerMarker that takes a number. prepareAddrStruct starts a new round, because
// clearMarkers leaves the counter alone.
GList* KivResource::m_marker_list = nullptr;
int KivResource::m_next_marker = 1;
GHashTable* KivResource::m_markers_by_number = nullptr;
GHashTable* KivResource::m_markers_by_address = nullptr;

void KivResource::clearMarkers()
{
    for (GList* node = m_marker_list; node; node = node->next) g_free(node->data);
    g_list_free(m_marker_list);
    m_marker_list = nullptr;
    // The tables have no destroy functions, so this drops pointers to entries already freed above;
    // the tables themselves stay for reuse.
    if (m_markers_by_number) g_hash_table_remove_all(m_markers_by_number);
    if (m_markers_by_address) g_hash_table_remove_all(m_markers_by_address);
}

void KivResource::prepareAddrStruct()
{
    clearMarkers();
    m_next_marker = 1;
}

int KivResource::registerMarker(KivMarkerKind kind, void* address)
{
    const int marker = m_next_marker;
    // Numbers brought in by a reader do not move the counter: after a reader registers 1, a
    // counter still at 1 ends here.
    if (!registerMarker(marker, kind, address)) Abort("KivResource::addAddr: duplicate marker");
    m_next_marker++;
    return marker;
}

bool KivResource::registerMarker(int marker, KivMarkerKind kind, void* address)
{
    if (m_markers_by_number == nullptr) {
        m_markers_by_number = g_hash_table_new(g_direct_hash, g_direct_equal);
        m_markers_by_address = g_hash_table_new(g_direct_hash, g_direct_equal);
    }
    if (g_hash_table_lookup(m_markers_by_number, GINT_TO_POINTER(marker))) return false;
    KivAddrMarker* entry = static_cast<KivAddrMarker*>(g_try_malloc(sizeof(KivAddrMarker)));
    if (entry == nullptr) Abort("KivResource::addAddr: allocation failed");
    entry->m_marker = marker;
    entry->m_kind = kind;
    entry->m_address = address;
    m_marker_list = g_list_prepend(m_marker_list, entry);   // newest first; order is kept by the indexes
    g_hash_table_insert(m_markers_by_number, GINT_TO_POINTER(marker), entry);
    // An address registered twice keeps its first number here, though both numbers lead to it.
    if (!g_hash_table_lookup(m_markers_by_address, address)) g_hash_table_insert(m_markers_by_address, address, entry);
    return true;
}

int KivResource::addAddr(KivChordOrRest* element)
{
    return registerMarker(KIV_MARKER_CHORD_OR_REST, element);
}

int KivResource::addAddr(KivNote* note)
{
    return registerMarker(KIV_MARKER_NOTE, note);
}

bool KivResource::addAddr(int marker, KivChordOrRest* element)
{
    return registerMarker(marker, KIV_MARKER_CHORD_OR_REST, element);
}

bool KivResource::addAddr(int marker, KivNote* note)
{
    return registerMarker(marker, KIV_MARKER_NOTE, note);
}

int KivResource::getMarkerOfAddress(const void* address)
{
    const KivAddrMarker* entry = m_markers_by_address
        ? static_cast<const KivAddrMarker*>(g_hash_table_lookup(m_markers_by_address, address))
        : nullptr;
    if (entry) return entry->m_marker;
    // Nothing is returned past this point, so an unregistered address relies on Abort not coming
    // back.
    Abort("KivResource::getMarkerOfAddress");
}

void* KivResource::getAdressOfMarker(int marker, KivMarkerKind kind)
{
    const KivAddrMarker* entry = m_markers_by_number
        ? static_cast<const KivAddrMarker*>(g_hash_table_lookup(m_markers_by_number, GINT_TO_POINTER(marker)))
        : nullptr;
    // The kind guards the casts in getElementOfMarker and getNoteOfMarker: asking for a chord with
    // a note's number gives nullptr.
    if (entry && entry->m_kind == kind) return entry->m_address;
    debugMessage(2, "marker = %d\n", marker);
    return nullptr;
}

KivChordOrRest* KivResource::getElementOfMarker(int marker)
{
    return static_cast<KivChordOrRest*>(getAdressOfMarker(marker, KIV_MARKER_CHORD_OR_REST));
}

KivNote* KivResource::getNoteOfMarker(int marker)
{
    return static_cast<KivNote*>(getAdressOfMarker(marker, KIV_MARKER_NOTE));
}
