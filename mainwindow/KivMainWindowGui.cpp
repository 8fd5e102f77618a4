// The widgets of a score window: action groups with labels, accelerators and icons, the
// menu bar and toolbar built from one UI description, the page spin button, the four voice
// buttons and the score view.

#include "mainwindow/KivMainWindow.h"

#include <libintl.h>

#include "commands/KivCommandList.h"
#include "resources/KivStockIcons.h"
#include "score/KivPage.h"

// Builds the GTK window around a score and connects its input to static handlers of KivMainWindow,
// passing the window object as user data. The static tables fill the action groups, the UI manager
// joins them by action name to the menu and toolbar description, and buildActions keeps pointers
// to the actions that are switched later. createWindow runs the steps in a fixed order: actions, a
// first page if there is none, the toolbar widgets that count the pages, the score view, then
// showing the window. Only after that does it set toggles, which fire their handlers, and load a
// file.
#define CB(handler) G_CALLBACK(KivMainWindow::handler)

// ---------------------------------------------------------------------------------------------
// Action tables. Labels and tooltips are translated once, before main runs.

static GtkActionEntry menu_entries[] = {
    {"FileMenu", nullptr, "_File", nullptr, nullptr, nullptr},
    {"OpenRecentMenu", nullptr, "Open_Recent", nullptr, nullptr, nullptr},
    {"ExportMenu", nullptr, "_Export", nullptr, nullptr, nullptr},
    {"ViewMenu", nullptr, "_View", nullptr, nullptr, nullptr},
    {"EditMenu", nullptr, "_Edit", nullptr, nullptr, nullptr},
    {"ToolsMenu", nullptr, "_Tools", nullptr, nullptr, nullptr},
    {"SystemLayout", nullptr, "_System layout ...", nullptr, nullptr, nullptr},
    {"InsertMenu", nullptr, "_Insert", nullptr, nullptr, nullptr},
    {"UpbeatMenu", nullptr, "_Upbeat ...", nullptr, nullptr, nullptr},
    {"PrefMenu", nullptr, "_Preferences ...", nullptr, nullptr, nullptr},
    {"DynamicsMenu", nullptr, "_Dynamics ...", nullptr, nullptr, nullptr},
    {"LyricsMenu", nullptr, "_Lyrics", nullptr, nullptr, nullptr},
    {"HelpMenu", nullptr, "_Help", nullptr, nullptr, nullptr},

    {"New", "gtk-new", "New", nullptr, "New File", CB(New)},
    {"Open", "gtk-open", "Open  ...", "<control>O", "Open a file", CB(Open)},
    {"Save", "gtk-save", "Save  ...", nullptr, "Save a file", CB(Save)},
    {"SaveAs", "gtk-save", "Save As  ...", "", "Save a file", CB(SaveAs)},
    {"new_window", nullptr, "New Window", nullptr, "Open a new window", CB(new_window)},
    {"excerpt", nullptr, "Excerpt ...", nullptr, "Make an excerpt of the score", CB(excerpt)},
    {"close_window", nullptr, "Close Window", nullptr, "Close current window", CB(close_window)},
    {"config_paper", nullptr, "Configure Paper...", nullptr, "configure paper", CB(config_paper)},
    {"change_scale", nullptr, "Change Scale ...", nullptr, "change scale", CB(change_scale)},
    {"config_record", nullptr, "Configure Record ...", nullptr, "configure record", CB(config_record)},
    {"config_drums", nullptr, "Configure Drums ...", nullptr, "configure drums", CB(config_drums)},
    {"write_ps_action", nullptr, "Export P_S ...", nullptr, "Write PostScript", CB(write_ps_action)},
    {"write_pdf", nullptr, "Export PDF ...", nullptr, "export PDF", CB(write_pdf)},
    {"write_png", nullptr, "Export P_NG ...", nullptr, "Write a png image", CB(write_png)},
    {"write_svg", nullptr, "Export S_VG ...", nullptr, "Write an svg image", CB(write_svg)},
    {"export_midi", nullptr, "Export MIDI  ...", nullptr, "export a midi file", CB(export_midi)},
    {"export_lily", nullptr, "Export LilyPond  ...", nullptr, "LilyPond export", CB(export_lily)},
    {"import_musicxml", nullptr, "Import MusicXML ...", nullptr, "import a musicxml file", CB(import_musicxml)},
    {"import_midi", nullptr, "Import MIDI...", nullptr, "import a midi file", CB(import_midi)},
    {"import_midi2", nullptr, "Import MIDI(2)...", nullptr, "import a midi file(2)", CB(import_midi2)},
    {"print_file", "gtk-print", "Print", nullptr, "print file", CB(print_file)},
    {"Exit", "gtk-quit", "E_xit", "<control>Q", "Exit the program", CB(quit_app)},
    {"copy", "gtk-copy", "Copy", "<control>C", "copy - Ctrl + C", CB(copy)},
    {"paste", "gtk-paste", "Paste", "<control>V", "paste - Ctrl + V", CB(paste)},
    {"delete_block", nullptr, "Delete block", "<control>X", "delete block - Ctrl + X", CB(delete_block)},
    {"empty_block", nullptr, "Empty block", "<control>E", "empty block - Ctrl + E", CB(empty_block)},
    {"reposit_all", nullptr, "reposit all", "<control>T", "reposit the whole score - Ctrl + T", CB(reposit_all)},
    {"remove_tuplet", nullptr, "Remove tuplet", nullptr, "remove a tuplet", CB(remove_tuplet)},
    {"remove_page", nullptr, "Remove last page", nullptr, "remove the last page", CB(remove_page)},
    {"remove_empty_pages", nullptr, "Remove empty pages", nullptr, "remove empty pages at end",
     CB(remove_empty_pages)},
    {"change_spacement", nullptr, "Change spacement ...", nullptr, "change the horizontal spacement",
     CB(change_spacement)},
    {"set_upbeat_measure", nullptr, "give first measure", nullptr,
     "set upbeat by giving the start of first full measure", CB(set_upbeat_measure)},
    {"set_upbeat_start", nullptr, "give start", nullptr, "set upbeat by giving the start of the score",
     CB(set_upbeat_start)},
    {"score_info", nullptr, "Score info ...", nullptr, "edit score info", CB(score_info)},
    {"set_brace", "brace-icon", "brace", nullptr, "group staves by means of a brace", CB(set_brace)},
    {"set_bracket", "bracket-icon", "bracket", nullptr, "group staves by means of a bracket", CB(set_bracket)},
    {"set_connected", nullptr, "connect barlines", nullptr, "set connected bar lines", CB(set_connected)},
    {"remove_element", "gtk-cancel", "remove group", nullptr, "remove a group of connected staves",
     CB(remove_element)},
    {"config_midi_out", nullptr, "Configure MIDI out...", nullptr, "configure MIDI output", CB(config_midi_out)},
    {"config_midi_in", nullptr, "Configure MIDI in...", nullptr, "configure MIDI input", CB(config_midi_in)},
    {"config_print_cmd", nullptr, "Configure Print...", nullptr, "configure print command", CB(config_print_cmd)},
    {"append_system", nullptr, "append a system at end", "<control>B", "append system - Ctrl + B",
     CB(append_system)},
    {"insert_block", nullptr, "Insert block", nullptr, "insert block", CB(insert_block)},
    {"insert_tuplet", nullptr, "Insert tuplet ...", nullptr, "insert a tuplet (Ctrl + num)", CB(insert_tuplet)},
    {"insert_clef", nullptr, "Insert clef ...", nullptr, "insert a clef", CB(insert_clef)},
    {"insert_keysig", nullptr, "Insert keysig ... ", nullptr, "insert a key signature", CB(insert_keysig)},
    {"insert_lines", nullptr, "Insert lines ... ", nullptr, "insert a horizontal line", CB(insert_lines)},
    {"insert_signs", nullptr, "Insert sign ... ", nullptr, "insert a free placeable sign", CB(insert_signs)},
    {"insert_slur", nullptr, "Slur", "<ctrl>h", "insert a slur - Ctrl+H", CB(insert_slur)},
    {"insert_chord", nullptr, "chord ...", nullptr, "insert a chord", CB(insert_chord)},
    {"insert_chord_name", nullptr, "chordname ...", nullptr, "insert a chordname", CB(insert_chord_name)},
    {"insert_spacer", nullptr, "spacer", nullptr, "insert a staff spacer", CB(insert_spacer)},
    {"dyn_ppp", nullptr, "ppp", nullptr, "insert ppp", CB(dyn_ppp)},
    {"dyn_pp", nullptr, "pp", nullptr, "insert pp", CB(dyn_pp)},
    {"dyn_p", nullptr, "p", nullptr, "insert p", CB(dyn_p)},
    {"dyn_mp", nullptr, "mp", nullptr, "insert mp", CB(dyn_mp)},
    {"dyn_sp", nullptr, "sp", nullptr, "insert sp", CB(dyn_sp)},
    {"dyn_mf", nullptr, "mf", nullptr, "insert mf", CB(dyn_mf)},
    {"dyn_sf", nullptr, "sf", nullptr, "insert sf", CB(dyn_sf)},
    {"dyn_f", nullptr, "f", nullptr, "insert f", CB(dyn_f)},
    {"dyn_ff", nullptr, "ff", nullptr, "insert ff", CB(dyn_ff)},
    {"dyn_fff", nullptr, "fff", nullptr, "insert fff", CB(dyn_fff)},
    {"insert_tempo", nullptr, "tempo ...", nullptr, "insert tempo", CB(insert_tempo)},
    {"insert_text", nullptr, "Text ...", nullptr, "insert text", CB(insert_text)},
    {"insert_accelerato", nullptr, "accelerando", nullptr, "insert accelerando", CB(insert_accelerato)},
    {"insert_ritardando", nullptr, "ritardando", nullptr, "insert ritardando", CB(insert_ritardando)},
    {"append_staff", nullptr, "Append staff", "<control>a", "append a new staff", CB(append_staff)},
    {"import_recorded", nullptr, "Import recorded", nullptr, "import recorded staff", CB(import_recorded)},
    {"lyrics_mode1", nullptr, "lyrics1", nullptr, "insert lyrics at line 1", CB(lyrics_mode1)},
    {"lyrics_mode2", nullptr, "lyrics2", nullptr, "insert lyrics at line 2", CB(lyrics_mode2)},
    {"lyrics_mode3", nullptr, "lyrics3", nullptr, "insert lyrics at line 3", CB(lyrics_mode3)},
    {"lyrics_mode4", nullptr, "lyrics4", nullptr, "insert lyrics at line 4", CB(lyrics_mode4)},
    {"lyrics_mode5", nullptr, "lyrics5", nullptr, "insert lyrics at line 5", CB(lyrics_mode5)},
    {"lyrics_editor", nullptr, "Lyrics editor ...", nullptr, "edit lyrics in text editor", CB(lyrics_editor)},
    {"mute_staves", nullptr, "Muting ...", nullptr, "mute some staves", CB(mute_staves)},
    {"transpose", nullptr, "Transpose ...", nullptr, "transpose", CB(transpose)},
    {"hide_rests", nullptr, "hide rests", "<control>R", "hide (selected) rests", CB(hide_rests)},
    {"unhide_rests", nullptr, "unhide rests", "<control>U", "unhide (selected) rests", CB(unhide_rests)},
    {"hide_rests_of_all_voices", nullptr, "hide rests (all v.)", nullptr, "hide selected rests (all v.)",
     CB(hide_rests_of_all_voices)},
    {"unhide_rests_of_all_voices", nullptr, "unhide rests (all v.)", nullptr, "unhide selected rests (all v.)",
     CB(unhide_rests_of_all_voices)},
    {"set_all_halfs_to_sharp", nullptr, "set all to sharp ...", nullptr, "set all flats to sharp",
     CB(set_all_halfs_to_sharp)},
    {"set_all_halfs_to_flat", nullptr, "set all to flat ...", nullptr, "set all sharps to flat",
     CB(set_all_halfs_to_flat)},
    {"show_docu", nullptr, "Documentation ...", nullptr, nullptr, CB(show_docu)},
    {"about_kivo", nullptr, "About KiVo", nullptr, nullptr, CB(about_kivo)},
    {"show_license", nullptr, "License", nullptr, nullptr, CB(show_license)},
    {"toolbox", "tool-icon", "Tools ...", nullptr, "Tools ", CB(toolbox)},
};

// The zoom, undo and redo keys work through their menu items. customize_beam and flip_stem sit
// only in the toolbar, so their keys also need the accelerator elements at the end of
// ui_description. GTK parses "<ctrl>" and "<control>" as the same modifier, and "plus" and "minus"
// are key names, not characters.
static GtkActionEntry tool_entries[] = {
    {"zoom_in", "gtk-zoom-in", "in", "<control>plus", "Zoom in Ctrl + +", CB(zoom_in)},
    {"zoom_out", "gtk-zoom-out", "out", "<control>minus", "Zoom out Ctrl + -", CB(zoom_out)},
    {"undo", "gtk-undo", "undo", "<control>z", "Undo Ctrl + z", CB(undo)},
    {"redo", "gtk-redo", "redo", "<control>y", "Redo Ctrl + y", CB(redo)},
    {"customize_beam", "isolate-icon", "customize beam", "<ctrl>j", "customize beam - Ctrl + j",
     CB(customize_beam)},
    {"flip_stem", "flipstem-icon", "flip stem", "<control>f", "flip stem - Ctrl + f", CB(flip_stem)},
};

// The last field of a toggle row is the state the action is created with. It is FALSE here
// although the window starts with this toggle on: createWindow switches it on afterwards, and that
// change of state is what runs the handler. With TRUE in the row, that later call would change
// nothing and the handler would not run at startup.
static GtkToggleActionEntry insert_erease_entries[] = {
    {"toggle_insert_erease_mode", "insert-mode-icon", "insert", "n", "Toggle Insert/Erase Mode - n",
     CB(toggle_insert_erease_mode), FALSE},
};

// Both shortcuts are bare letters without a modifier. The actions have no menu item, so each needs
// its accelerator element in ui_description as well as the key given here.
static GtkToggleActionEntry cursor_entries[] = {
    {"set_page_mode", "shift-mode-icon", "page", "p", "Page Mode - p", CB(set_page_mode), FALSE},
    {"toggle_keyboard_insert_mode", "key-icon", "key", "k", "Keyboard insert mode - k",
     CB(toggle_keyboard_insert_mode), FALSE},
};

// The two rows without an icon appear only in the View menu. The others are toolbar buttons, and
// the toolbar shows icons only, so a row that is added to the toolbar needs an icon name.
static GtkToggleActionEntry accessory_entries[] = {
    {"play", "gtk-media-play", "play", nullptr, "play", CB(play), FALSE},
    {"color_notes", "color-notes", "color notes", nullptr, "voices in different colors", CB(color_notes), FALSE},
    {"show_measure_numbers", nullptr, "show measure numbers", nullptr, "show measure numbers",
     CB(show_measure_numbers), FALSE},
    {"show_hidden_elements", nullptr, "show hidden elements", nullptr, "show hidden elements",
     CB(show_hidden_elements), FALSE},
    {"midi_input", "midikeyboard-icon", "midi input", nullptr, "midi input", CB(midi_input), FALSE},
    {"record_midi", "record-icon", "record midi", "i", "record midi - i", CB(record_midi), FALSE},
};

// Taking the array by reference lets the compiler deduce its length and lets one body serve both
// plain and toggle entries, since both structs have name, label and tooltip. The strings are
// replaced in place, which is why the tables are not const.
template <typename Entry, size_t N>
static void translateEntries(Entry (&entries)[N])
{
    // Each table may pass through here only once, because gettext looks a text up by its source
    // wording and a second pass would search for the already translated text. The returned
    // pointers belong to gettext or are the original literals, so they must not be freed.
    for (Entry &e : entries) {
        // These two actions keep the label written in the table, while their tooltips still go
        // through gettext. The comparison is on the action name, so renaming either action in the
        // table must be repeated here. It also means that a row needs a non-null name.
        const bool untranslated = strcmp(e.name, "play") == 0 || strcmp(e.name, "color_notes") == 0;
        if (e.label != nullptr && !untranslated) e.label = gettext(e.label);
        if (e.tooltip != nullptr) e.tooltip = gettext(e.tooltip);
    }
}

// Returns a value only so that it can initialise a static variable, which makes the call happen
// during static initialisation. The value itself carries no result.
static bool init_action_labels()
{
    // A new action table has to be added to this list, or its texts reach GTK exactly as written.
    // The action groups set no translation function of their own that would catch it.
    translateEntries(menu_entries);
    translateEntries(tool_entries);
    translateEntries(insert_erease_entries);
    translateEntries(cursor_entries);
    translateEntries(accessory_entries);
    return true;
}

// Must stay below the tables: within one source file, static objects are initialised in the order
// of their definitions. buildActions mentions the variable in a void expression so that it counts
// as used.
static const bool action_labels_done = init_action_labels();

// ---------------------------------------------------------------------------------------------
// The menu and toolbar description

static const char *const ui_description =
    "<ui>"
    "  <menubar name='MainMenu'>"
    "    <menu action='FileMenu'>"
    "      <menuitem action='New'/>"
    "      <menuitem action='Open'/>"
    "      <menuitem action='Save'/>"
    "      <menuitem action='SaveAs'/>"
    "      <separator/>"
    "      <menuitem action='new_window'/>"
    "      <menuitem action='excerpt'/>"
    "      <menuitem action='close_window'/>"
    "      <separator/>"
    "      <menu action='OpenRecentMenu'/>"
    "      <separator/>"
    "      <menuitem action='config_paper'/>"
    "      <menuitem action='change_scale'/>"
    "      <menuitem action='config_record'/>"
    "      <menuitem action='config_drums'/>"
    "      <separator/>"
    "      <menuitem action='write_ps_action'/>"
    "      <menuitem action='write_pdf'/>"
    "      <menuitem action='write_png'/>"
    "      <menuitem action='write_svg'/>"
    "      <menuitem action='export_midi'/>"
    "      <menuitem action='export_lily'/>"
    "      <separator/>"
    "      <menuitem action='import_musicxml'/>"
    "      <menuitem action='import_midi'/>"
    "      <separator/>"
    "      <menuitem action='print_file'/>"
    "      <separator/>"
    "      <menuitem action='Exit'/>"
    "    </menu>"
    "    <menu action='ViewMenu'>"
    "      <menuitem action='show_measure_numbers'/>"
    "      <menuitem action='show_hidden_elements'/>"
    "      <menuitem action='zoom_in'/>"
    "      <menuitem action='zoom_out'/>"
    "    </menu>"
    "    <menu action='EditMenu'>"
    "      <menuitem action='copy'/>"
    "      <menuitem action='paste'/>"
    "      <menuitem action='undo'/>"
    "      <menuitem action='redo'/>"
    "      <menuitem action='delete_block'/>"
    "      <menuitem action='empty_block'/>"
    "      <menuitem action='reposit_all'/>"
    "      <menuitem action='play'/>"
    "      <menuitem action='remove_tuplet'/>"
    "      <menuitem action='remove_page'/>"
    "      <menuitem action='remove_empty_pages'/>"
    "      <menuitem action='change_spacement'/>"
    "      <menu action='UpbeatMenu'>"
    "        <menuitem action='set_upbeat_measure'/>"
    "        <menuitem action='set_upbeat_start'/>"
    "      </menu>"
    "      <menuitem action='score_info'/>"
    "      <menu action='SystemLayout'>"
    "        <menuitem action='set_brace'/>"
    "        <menuitem action='set_bracket'/>"
    "        <menuitem action='set_connected'/>"
    "        <menuitem action='remove_element'/>"
    "      </menu>"
    "      <menu action='PrefMenu'>"
    "        <menuitem action='config_midi_out'/>"
    "        <menuitem action='config_midi_in'/>"
    "        <menuitem action='config_print_cmd'/>"
    "      </menu>"
    "    </menu>"
    "    <menu action='InsertMenu'>"
    "      <menuitem action='append_system'/>"
    "      <menuitem action='insert_block'/>"
    "      <menuitem action='insert_tuplet'/>"
    "      <menuitem action='insert_clef'/>"
    "      <menuitem action='insert_keysig'/>"
    "      <menuitem action='insert_lines'/>"
    "      <menuitem action='insert_signs'/>"
    "      <menuitem action='insert_slur'/>"
    "      <menuitem action='insert_chord'/>"
    "      <menuitem action='insert_chord_name'/>"
    "      <menuitem action='insert_spacer'/>"
    "      <menu action='DynamicsMenu'>"
    "        <menuitem action='dyn_ppp'/>"
    "        <menuitem action='dyn_pp'/>"
    "        <menuitem action='dyn_p'/>"
    "        <menuitem action='dyn_mp'/>"
    "        <menuitem action='dyn_sp'/>"
    "        <menuitem action='dyn_mf'/>"
    "        <menuitem action='dyn_sf'/>"
    "        <menuitem action='dyn_f'/>"
    "        <menuitem action='dyn_ff'/>"
    "        <menuitem action='dyn_fff'/>"
    "      </menu>"
    "      <menuitem action='insert_tempo'/>"
    "      <menuitem action='insert_text'/>"
    "      <menuitem action='insert_accelerato'/>"
    "      <menuitem action='insert_ritardando'/>"
    "      <menuitem action='append_staff'/>"
    "      <menuitem action='append_system'/>"
    "      <menuitem action='import_recorded'/>"
    "      <menu action='LyricsMenu'>"
    "        <menuitem action='lyrics_mode1'/>"
    "        <menuitem action='lyrics_mode2'/>"
    "        <menuitem action='lyrics_mode3'/>"
    "        <menuitem action='lyrics_mode4'/>"
    "        <menuitem action='lyrics_mode5'/>"
    "      </menu>"
    "    </menu>"
    "    <menu action='ToolsMenu'>"
    "      <menuitem action='lyrics_editor'/>"
    "      <menuitem action='mute_staves'/>"
    "      <menuitem action='transpose'/>"
    "      <menuitem action='hide_rests'/>"
    "      <menuitem action='unhide_rests'/>"
    "      <menuitem action='hide_rests_of_all_voices'/>"
    "      <menuitem action='unhide_rests_of_all_voices'/>"
    "      <menuitem action='set_all_halfs_to_sharp'/>"
    "      <menuitem action='set_all_halfs_to_flat'/>"
    "    </menu>"
    "    <menu action='HelpMenu'>"
    "      <menuitem action='show_docu'/>"
    "      <menuitem action='about_kivo'/>"
    "      <menuitem action='show_license'/>"
    "    </menu>"
    "  </menubar>"
    "  <toolbar name='ToolBar'>"
    "    <toolitem action='toggle_insert_erease_mode'/>"
    "    <toolitem action='set_page_mode'/>"
    "    <toolitem action='toggle_keyboard_insert_mode'/>"
    "    <toolitem action='Save'/>"
    "    <toolitem action='zoom_in'/>"
    "    <toolitem action='zoom_out'/>"
    "    <toolitem action='undo'/>"
    "    <toolitem action='redo'/>"
    "    <toolitem action='toolbox'/>"
    "    <toolitem action='play'/>"
    "    <toolitem action='color_notes'/>"
    "    <toolitem action='customize_beam'/>"
    "    <toolitem action='flip_stem'/>"
    "    <toolitem action='midi_input'/>"
    "    <toolitem action='record_midi'/>"
    "  </toolbar>"
    "  <accelerator action='toggle_insert_erease_mode'/>"
    "  <accelerator action='set_page_mode'/>"
    "  <accelerator action='toggle_keyboard_insert_mode'/>"
    "  <accelerator action='reposit_all'/>"
    "  <accelerator action='record_midi'/>"
    "  <accelerator action='append_staff'/>"
    "  <accelerator action='hide_rests'/>"
    "  <accelerator action='unhide_rests'/>"
    "  <accelerator action='flip_stem'/>"
    "  <accelerator action='customize_beam'/>"
    "  <accelerator action='insert_slur'/>"
    "</ui>";

// ---------------------------------------------------------------------------------------------
// Construction

static GtkAction *lookupAction(GtkUIManager *manager, const char *path, const char *error)
{
    // The path follows the nesting in ui_description, and an element without a name attribute goes
    // by its action name, as in /MainMenu/EditMenu/undo. Moving an item to another menu therefore
    // breaks its lookup even though the action still exists. The result is borrowed from the UI
    // manager and must not be released by the caller.
    GtkAction *action = gtk_ui_manager_get_action(manager, path);
    if (action == nullptr) KivResource::Abort(error);
    return action;
}

// Adds a type check to lookupAction, since an action from a plain table can be found under a valid
// path and still have no on/off state. Moving a row from a toggle table to a plain one would end
// here at startup instead of at the first use of the stored pointer.
static GtkToggleAction *lookupToggle(GtkUIManager *manager, const char *path, const char *error)
{
    GtkAction *action = lookupAction(manager, path, error);
    // The type test is also false for a null pointer, so this line covers a failed lookup too,
    // with the same message.
    if (!GTK_IS_TOGGLE_ACTION(action)) KivResource::Abort(error);
    return GTK_TOGGLE_ACTION(action);
}

// The action groups, the UI manager with menu bar and toolbar, and the looked-up members.
static void buildActions(KivMainWindow *w)
{
    (void) action_labels_done;
    // The creation reference of this group stays with the window object, unlike those of the local
    // groups below, which are dropped once the UI manager holds them.
    w->m_menu_action_group = gtk_action_group_new("MenuActions");
    // The window passed last becomes the user data of every handler in the table. G_CALLBACK casts
    // the handler's type away, so a handler with the wrong parameters still compiles and fails
    // only when the action is activated. A null accelerator beside a stock icon lets GTK use the
    // stock item's own key, if it has one.
    gtk_action_group_add_actions(w->m_menu_action_group, menu_entries, G_N_ELEMENTS(menu_entries), w);
    GtkActionGroup *tools = gtk_action_group_new("ToolActions");
    gtk_action_group_add_actions(tools, tool_entries, G_N_ELEMENTS(tool_entries), w);
    GtkActionGroup *insert = gtk_action_group_new("InsertEreaseActions");
    // Toggle rows need this separate call because their struct has the extra state field. Their
    // handlers are connected to "activate" as well, so they run on each change of state, whether
    // it comes from a click, a key or gtk_toggle_action_set_active.
    gtk_action_group_add_toggle_actions(insert, insert_erease_entries, G_N_ELEMENTS(insert_erease_entries), w);
    GtkActionGroup *cursor = gtk_action_group_new("CursorActions");
    gtk_action_group_add_toggle_actions(cursor, cursor_entries, G_N_ELEMENTS(cursor_entries), w);
    GtkActionGroup *accessory = gtk_action_group_new("AccessoryAction");
    gtk_action_group_add_toggle_actions(accessory, accessory_entries, G_N_ELEMENTS(accessory_entries), w);
    // Created empty, and the loop below does not add its actions to it. The pointer is kept in the
    // window together with the creation reference, so the group can be filled later.
    w->m_recent_action_group = gtk_action_group_new("OpenRecent");

    // Creates one action per slot, counted from 0, so the first is open_recent_action_0 with the
    // label "Open Recent 0". m_recent_actions must have room for RECENT_FILE_COUNT pointers, and
    // it takes over the reference that gtk_action_new returns.
    for (int i = 0; i < KivResource::RECENT_FILE_COUNT; i++) {
        gchar *name = g_strdup_printf("open_recent_action_%d", i);
        gchar *label = g_strdup_printf("Open Recent %d", i);
        w->m_recent_actions[i] = gtk_action_new(name, label, nullptr, nullptr);
        // One handler serves all slots and gets the same window pointer each time, so it can tell
        // them apart only by the action it receives as its first argument.
        g_signal_connect(w->m_recent_actions[i], "activate", G_CALLBACK(KivMainWindow::open_recent), w);
        // GTK keeps its own copies of the name and label, so the two buffers can be released in
        // each round.
        g_free(name);
        g_free(label);
    }

    w->m_ui_manager = gtk_ui_manager_new();
    // The position decides which group wins if two groups contain an action of the same name: the
    // earlier one hides the later. It also sets the order in which findAction searches.
    gtk_ui_manager_insert_action_group(w->m_ui_manager, w->m_menu_action_group, 0);
    gtk_ui_manager_insert_action_group(w->m_ui_manager, tools, 1);
    // Position 3 is past the end of a list that holds two groups, so this group is appended as the
    // third. The cursor group then really does land at index 3, which gives the order menu, tools,
    // insert, cursor, accessory, recent.
    gtk_ui_manager_insert_action_group(w->m_ui_manager, insert, 3);
    gtk_ui_manager_insert_action_group(w->m_ui_manager, cursor, 3);
    gtk_ui_manager_insert_action_group(w->m_ui_manager, accessory, 4);
    gtk_ui_manager_insert_action_group(w->m_ui_manager, w->m_recent_action_group, 5);
    // The UI manager holds its own references.
    g_object_unref(tools);
    g_object_unref(insert);
    g_object_unref(cursor);
    g_object_unref(accessory);

    // Without this the shortcuts are known to the actions but key presses in the window never
    // reach them. It can come before the description is merged, because the accel group belongs to
    // the UI manager and is filled later.
    gtk_window_add_accel_group(w->m_window, gtk_ui_manager_get_accel_group(w->m_ui_manager));
    GError *error = nullptr;
    // Length -1 means that the string ends at its null byte. The groups have to be inserted before
    // the items are built, since the description refers to actions by name only. The lookups below
    // in turn depend on this merge.
    if (!gtk_ui_manager_add_ui_from_string(w->m_ui_manager, ui_description, -1, &error)) {
        g_message("building menus failed: %s", error != nullptr ? error->message : "");
        if (error != nullptr) g_error_free(error);
        KivResource::Abort("error");
    }

    GtkUIManager *m = w->m_ui_manager;
    // The same undo action stands behind the menu item and the toolbar button, so the lookup
    // through the menu path is enough: setting it insensitive greys out both. The same holds for
    // redo. Both start disabled, before anything has been edited.
    w->m_undo_action = lookupAction(m, "/MainMenu/EditMenu/undo", "m_undo_action not found");
    gtk_action_set_sensitive(w->m_undo_action, FALSE);
    w->m_redo_action = lookupAction(m, "/MainMenu/EditMenu/redo", "m_redo_action not found");
    gtk_action_set_sensitive(w->m_redo_action, FALSE);
    // These toggles have no menu item, so they are looked up through the toolbar path. An action
    // that appears in both places, such as play, can be reached by either path.
    w->m_insert_mode_erease_action =
        lookupToggle(m, "/ToolBar/toggle_insert_erease_mode", "insert_mode_erease_action not found");
    // The member name differs from the action: m_shift_action is the set_page_mode toggle with the
    // key p. In the same way, m_replay_action below is the play toggle.
    w->m_shift_action = lookupToggle(m, "/ToolBar/set_page_mode", "m_shift_action not found");
    w->m_keyboard_insert_action =
        lookupToggle(m, "/ToolBar/toggle_keyboard_insert_mode", "m_keyboard_insert_action not found");
    w->m_midi_input_action = lookupToggle(m, "/ToolBar/midi_input", "m_midi_input_action not found");
    w->m_midi_record_action = lookupToggle(m, "/ToolBar/record_midi", "m_midi_record_action not found");
    w->m_replay_action = lookupToggle(m, "/ToolBar/play", "m_replay_action not found");
    // Starts disabled whatever the number of pages, because the page list is not looked at here.
    w->m_remove_page_action = lookupAction(m, "/MainMenu/EditMenu/remove_page", "m_remove_page_action not found");
    gtk_action_set_sensitive(w->m_remove_page_action, FALSE);
    w->m_show_hidden_action =
        lookupToggle(m, "/MainMenu/ViewMenu/show_hidden_elements", "m_show_hidden_action not found");
    w->m_show_measure_numbers_action =
        lookupToggle(m, "/MainMenu/ViewMenu/show_measure_numbers", "m_show_measure_numbers_action not found");
    // The other lookups fetch actions; this one fetches the toolbar item itself, a widget the UI
    // manager owns. There is no toggle state or sensitivity of an action in it, so it cannot stand
    // in for the customize_beam action.
    w->m_customize_beam_button = gtk_ui_manager_get_widget(m, "/ToolBar/customize_beam");
    if (w->m_customize_beam_button == nullptr) KivResource::Abort("m_customize_beam_button not found");
}

// Page spin (position 8) and the voice buttons (position 10) of the toolbar.
static void buildToolbarWidgets(KivMainWindow *w, GtkWidget *toolbar)
{
    // An empty page list would give an upper limit of 0, below the lower limit of 1, and that is
    // not a valid spin button range. createWindow makes a first page before it calls this
    // function, so normally the count is already at least 1.
    int pages = (int) g_list_length(w->m_pages);
    if (pages < 1) pages = 1;
    GtkToolItem *spinItem = gtk_tool_item_new();
    gtk_container_set_border_width(GTK_CONTAINER(spinItem), 5);
    w->m_page_spin = gtk_spin_button_new_with_range(1, pages, 1);
    gtk_container_add(GTK_CONTAINER(spinItem), w->m_page_spin);
    // Positions count from 0 over the items of the description. Items 0 to 7 run from the insert
    // toggle to redo, so the spin button goes between redo and toolbox. Adding or removing a
    // toolitem before that point shifts it.
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), spinItem, 8);

    // Red, green and blue for each voice, with 16 bits per channel as GdkColor expects. The tables
    // and the two rows below are laid out for four voices: with a larger VOICES_PER_STAFF, the
    // extra labels would be null and i / 2 would run past the second row.
    static const guint16 colours[VOICES_PER_STAFF][3] = {
        {0xf800, 0x8b00, 0x3100}, {0, 0xb333, 0}, {0x2200, 0x5800, 0xe000}, {0xb444, 0x4443, 0}};
    static const char *const labels[VOICES_PER_STAFF] = {"1", "2", "3", "4"};
    GtkToolItem *voiceItem = gtk_tool_item_new();
    GtkWidget *vbox = gtk_vbox_new(FALSE, 0);
    GtkWidget *rows[2] = {gtk_hbox_new(FALSE, 0), gtk_hbox_new(FALSE, 0)};
    // A null group makes the first radio button start a new group.
    w->m_voice_group = nullptr;
    for (int i = 0; i < VOICES_PER_STAFF; i++) {
        GtkWidget *button = gtk_radio_button_new_with_label(w->m_voice_group, labels[i]);
        // The head of the group list changes whenever a button joins, so it is read again after
        // each one. Passing an older head to the next button would not link it with the full set.
        // After the loop the member points to the list of all four.
        w->m_voice_group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
        GdkColor colour = {0, colours[i][0], colours[i][1], colours[i][2]};
        gtk_widget_modify_base(button, GTK_STATE_NORMAL, &colour);
        // "pressed" comes from the user pushing the button down, not from a change of state. Code
        // that selects a voice with gtk_toggle_button_set_active therefore does not run this
        // handler and must update whatever depends on the voice itself.
        g_signal_connect(button, "pressed", G_CALLBACK(KivMainWindow::voice_button_pressed), w);
        // Integer division fills the rows in pairs: i = 0 and 1 go to the upper row, 2 and 3 to
        // the lower one, which gives a block of two by two.
        gtk_box_pack_start(GTK_BOX(rows[i / 2]), button, FALSE, FALSE, 0);
        w->m_voice_buttons[i] = button;
    }
    // Shows voice 1 as selected. voice_button_pressed is not called by this, since only a press is
    // connected.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->m_voice_buttons[0]), TRUE);
    gtk_box_pack_start(GTK_BOX(vbox), rows[0], FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), rows[1], FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(voiceItem), vbox);
    // The count now includes the spin button: it is at 8 and toolbox has moved to 9, so position
    // 10 puts the voices between toolbox and play. Inserting the two items in the other order
    // would place them differently.
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), voiceItem, 10);
}

static void buildDrawingArea(KivMainWindow *w)
{
    w->m_drawing_area = gtk_drawing_area_new();
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(w->m_drawing_area, GTK_STATE_NORMAL, &white);
    // A drawing area does not accept the keyboard focus by default. Key events go to the focused
    // widget, so without this flag key_press and key_release could not be reached by giving the
    // score view the focus.
    GTK_WIDGET_SET_FLAGS(w->m_drawing_area, GTK_CAN_FOCUS);
    // A widget receives only the events it has asked for, so a new handler for another kind of
    // input may need its bit here too. Exposure is not listed because GtkDrawingArea requests it
    // itself.
    gtk_widget_add_events(w->m_drawing_area,
                          GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                              GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                              GDK_LEAVE_NOTIFY_MASK);
    GObject *area = G_OBJECT(w->m_drawing_area);
    // The handlers are connected before the widget is shown, so the first size-allocate and expose
    // already reach them. The page list must therefore be ready by the time createWindow shows the
    // window.
    g_signal_connect(area, "expose-event", G_CALLBACK(KivMainWindow::expose), w);
    g_signal_connect(area, "button-press-event", G_CALLBACK(KivMainWindow::button_press), w);
    g_signal_connect(area, "button-release-event", G_CALLBACK(KivMainWindow::button_release), w);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(KivMainWindow::motion_notify), w);
    g_signal_connect(area, "size-allocate", G_CALLBACK(KivMainWindow::size_allocate), w);
    g_signal_connect(area, "key-press-event", G_CALLBACK(KivMainWindow::key_press), w);
    g_signal_connect(area, "key-release-event", G_CALLBACK(KivMainWindow::key_release), w);
    g_signal_connect(area, "enter-notify-event", G_CALLBACK(KivMainWindow::enter_notify), w);
    g_signal_connect(area, "leave-notify-event", G_CALLBACK(KivMainWindow::leave_notify), w);
    g_signal_connect(area, "scroll-event", G_CALLBACK(KivMainWindow::scroll_event), w);
}

// Switches an action from code with the same effect as a click: if the state differs, GTK emits
// "activate" and the table's handler runs. If the action is already in that state, nothing is
// emitted. A handler that calls this on its own action has to allow for being entered again.
void KivMainWindow::setToggleActive(GtkToggleAction *action, bool active)
{
    if (action == nullptr) return;
    gtk_toggle_action_set_active(action, active);
}

// Searches by the bare action name instead of a UI path, so it also finds actions that have a
// table row but no place in the menus, such as import_midi2. It returns null for an unknown name,
// where lookupAction would abort, so callers have to check.
GtkAction *KivMainWindow::findAction(const char *name)
{
    if (m_ui_manager == nullptr || name == nullptr) return nullptr;
    // Both the list and the action found in it belong to GTK. The list is not freed here, and the
    // caller must not unref the result.
    for (GList *l = gtk_ui_manager_get_action_groups(m_ui_manager); l != nullptr; l = l->next) {
        GtkAction *action = gtk_action_group_get_action(GTK_ACTION_GROUP(l->data), name);
        if (action != nullptr) return action;
    }
    return nullptr;
}

void KivMainWindow::createWindow(const char *path, const char *docuPath)
{
    // 1. Documentation, cursors, zoom.
    g_free(m_docu_path);
    // The window keeps its own copy, so the caller's string need not outlive the call. A null path
    // leaves the member null.
    m_docu_path = docuPath != nullptr ? g_strdup(docuPath) : nullptr;
    // The null tests let cursors that already exist be kept instead of being created again and
    // leaked.
    if (m_hand_cursor == nullptr) m_hand_cursor = gdk_cursor_new(GDK_HAND2);
    if (m_arrow_cursor == nullptr) m_arrow_cursor = gdk_cursor_new(GDK_TOP_LEFT_ARROW);
    if (m_pencil_cursor == nullptr) m_pencil_cursor = gdk_cursor_new(GDK_PENCIL);
    m_current_zoom = KivResource::getZoomLevel(m_zoom_level);

    // 2. The top-level window.
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The default size applies to the first showing, and later resizing by the user takes
    // precedence over it.
    gtk_window_set_default_size(m_window, KivResource::m_width, KivResource::m_height);
    gtk_window_set_title(m_window, "Kivo");
    GdkPixbuf *icon = KivStockIcons::getKivoIcon();
    // This sets the icon for all windows of the program that have none of their own, so dialogs
    // get it too.
    if (icon != nullptr) gtk_window_set_default_icon(icon);
    GTK_WIDGET_SET_FLAGS(GTK_WIDGET(m_window), GTK_CAN_FOCUS);
    KivResource::setMainWindow(this);

    // 3. Actions, menu bar and toolbar.
    buildActions(this);

    // 4. Window signals. One delete-event handler closes the window and ends the program.
    g_signal_connect(m_window, "delete-event", G_CALLBACK(KivMainWindow::window_delete_event), this);
    // The signals carry this object as a raw pointer, so it must live as long as the window does.
    // They are connected before the contents are shown, so focus changes during startup are
    // reported as well.
    g_signal_connect(m_window, "set-focus", G_CALLBACK(KivMainWindow::set_focus), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(KivMainWindow::focus_out), this);

    // 5. The first page with its first system, laid out.
    if (m_pages == nullptr) {
        // Converts paper size to score units. At scale 1 the factor is 0.48, so a paper of 480 by
        // 720 becomes a page of 1000 by 1500; at scale 2 the factor is 0.96 and the page shrinks
        // to 500 by 750. The scale must not be zero, and m_paper must already be set.
        double factor = m_current_scale * 24.0 / 50.0;
        // Landscape only swaps the two sides of the paper: the 480 by 720 example then gives a
        // page of 1500 by 1000.
        double width = (m_portrait ? m_paper->m_width : m_paper->m_height) / factor;
        double height = (m_portrait ? m_paper->m_height : m_paper->m_width) / factor;
        m_pages = g_list_append(m_pages, new KivPage(this, width, height, 0, 1, true));
    }
    // These two calls run whether the page was just made or the list already had pages. They come
    // before the page spin is built, which reads the length of the list.
    setSystemsUnpositioned();
    reposit(nullptr, nullptr, nullptr, false);

    // 6. Page spin and voice buttons.
    GtkWidget *menubar = gtk_ui_manager_get_widget(m_ui_manager, "/MainMenu");
    // The UI manager builds both bars on request and owns them; they have no parent until they are
    // packed in step 8. The toolbar is needed earlier because the spin button and voice buttons
    // are inserted into it first.
    GtkWidget *toolbar = gtk_ui_manager_get_widget(m_ui_manager, "/ToolBar");
    if (menubar == nullptr || toolbar == nullptr) KivResource::Abort("error");
    // Only icons are shown, so the labels in the tables do not appear here and the tooltips carry
    // the explanation and the key.
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_ICONS);
    buildToolbarWidgets(this, toolbar);

    // 7. The score view, then the page spin's handler.
    buildDrawingArea(this);
    // The signal is also emitted when code changes the value, not just the user. Connecting it
    // after the widgets exist keeps the construction itself from calling the handler.
    g_signal_connect(m_page_spin, "value-changed", G_CALLBACK(KivMainWindow::page_spin_changed), this);

    // 8. Packing.
    m_main_vbox = gtk_vbox_new(FALSE, 0);
    // The two bars keep their natural height, and the drawing area, packed last with expand and
    // fill, takes all the space that is left when the window is resized.
    gtk_box_pack_start(GTK_BOX(m_main_vbox), menubar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_main_vbox), toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_main_vbox), m_drawing_area, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_main_vbox);
    // Showing the top-level window also realizes its children, which gives the drawing area the
    // GDK window that the cursor call in step 9 needs.
    gtk_widget_show_all(GTK_WIDGET(m_window));

    // 9. Initial toggles, input method, cursor.
    setToggleActive(m_show_measure_numbers_action, true);
    m_im_context = gtk_im_multicontext_new();
    // "commit" delivers finished text from the input method as a UTF-8 string, which may hold
    // several bytes or characters at once, so the handler cannot treat it as a single key.
    g_signal_connect(m_im_context, "commit", G_CALLBACK(KivMainWindow::lyrics_commit), this);
    // The pointer is null until the widget is realized, hence the test. If it fails, the window
    // simply keeps the default cursor.
    if (m_drawing_area->window != nullptr) gdk_window_set_cursor(m_drawing_area->window, m_arrow_cursor);
    // The action was created inactive, so this call runs toggle_insert_erease_mode once. That
    // happens after the view, the cursor and the input method are in place and before any file is
    // loaded.
    setToggleActive(m_insert_mode_erease_action, true);
    updatePageCount();

    // 10. The file named on the command line.
    if (path != nullptr) {
        // A file that cannot be opened is only reported on stderr. The window stays up with the
        // pages it already has.
        FILE *in = fopen(path, "r");
        if (in != nullptr) {
            // The stream is closed here in every case, so restoreScore must leave it open. Only a
            // successful restore puts the file in the recent list, and it does so before the
            // recent files menu is updated below.
            if (restoreScore(in, path)) KivResource::addToRecentFiles(path);
            fclose(in);
            const char *slash = strrchr(path, '/');
            // Only an absolute path changes the last folder, so opening "a.kiv" from the working
            // directory leaves it alone. For "/scores/a.kiv" the last slash is at index 7, which
            // gives "/scores". For "/a.kiv" it is at index 0, so the folder text is empty and "/"
            // is used instead.
            if (path[0] == '/' && slash != nullptr) {
                std::string folder(path, (size_t) (slash - path));
                KivResource::setLastFolder(folder.empty() ? "/" : folder.c_str());
            }
        } else {
            fprintf(stderr, "Cannot open %s\n", path);
        }
    }

    // 11, 12. Recent files and the toolbox.
    updateRecentFilesMenu();
    // Comes last, when the window is shown and a file given on the command line has been read, so
    // the toolbox opens over a finished main window.
    KivResource::showToolbox(this);
}
