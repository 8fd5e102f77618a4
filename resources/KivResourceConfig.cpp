// Settings kept between runs: the kivorc file and the recent files.

#include "resources/KivResource.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"

// Loads and saves the program's settings as lines of text in kivorc, inside the .kivo folder of
// HOME. readConfig takes one keyword after another from the tokenizer and stores most values at
// once, so those before a bad line stay in force; the ALSA addresses wait in locals until the
// whole file has been read. writeConfig fetches the current window state, writes a new file and
// renames it over the old one. The keywords and the layout of each line have to match in both
// methods.
char* KivResource::m_print_cmd = nullptr;
// The defaults 1023 and 767 appear again as fallbacks in readConfig and writeConfig, so change
// them together.
int KivResource::m_width = 1023;
int KivResource::m_height = 767;
char* KivResource::m_last_folder = nullptr;
char* KivResource::m_last_xml_dir = nullptr;
char* KivResource::m_last_midi_dir = nullptr;
// A slot is null or holds a string that replaceString releases with g_free, so it has to come from
// a GLib allocation.
char* KivResource::m_recent_files[KivResource::RECENT_FILE_COUNT] = {};

namespace {

constexpr size_t CONFIG_VALUE_SIZE = 4096;
constexpr int TOOLBOX_LIMIT = 100000;
constexpr int MIN_WINDOW_SIZE = 100;     // pixels
constexpr int MAX_WINDOW_SIZE = 32767;   // the largest X window

// The path is copied into a std::string, so the GLib buffer can be freed before returning.
std::string configDir(const char* home)
{
    gchar* dir = g_build_filename(home, ".kivo", nullptr);
    std::string path = dir;
    g_free(dir);
    return path;
}

std::string configFile(const char* home)
{
    gchar* file = g_build_filename(home, ".kivo", "kivorc", nullptr);
    std::string path = file;
    g_free(file);
    return path;
}

void replaceString(char** member, const char* value)
{
    // Copied before the old string is freed, so value may point into the member itself. A null
    // value clears the member.
    char* copy = g_strdup(value);
    g_free(*member);
    *member = copy;
}

// Drops what is left of the current line, its newline included.
void skipRestOfLine(FILE* fp)
{
    // The feof test ends the loop when the last line has no newline.
    for (int c = KivResource::readChar(fp); c != '\n' && !feof(fp); c = KivResource::readChar(fp)) {
    }
}

// The system's reason why the file could not be written.
void writeConfigFailed(const std::string& file, int error)
{
    // The error number is passed in, because calls made after the failure may change errno.
    gchar* text = g_strdup_printf("cannot write config:  %s: %s", file.c_str(), g_strerror(error));
    KivResource::Warning(text);
    g_free(text);
}

// Stops reading: the warning with the line number.
void configError(const char* format)
{
    // The format must hold exactly one %d, which takes the current input line.
    gchar* text = g_strdup_printf(format, KivResource::m_input_line);
    KivResource::Warning(text);
    g_free(text);
}

}   // namespace

// The settings of one file are taken in order; the first bad line stops the reading and
// nothing is re-subscribed.
void KivResource::readConfig()
{
    const char* home = getenv("HOME");
    if (home == nullptr) {
        Warning("cannot read config: HOME not found");
        return;
    }
    // A missing file is normal on a first run, so it gives a debug message and no warning, and the
    // defaults stay.
    FILE* fp = fopen(configFile(home).c_str(), "r");
    if (fp == nullptr) {
        debugMessage(2, "cannot read config. Ignore this if this is the first call!\n");
        return;
    }
    startTokenizer();
    // An address is used only when both its client and its port were read, which these flags
    // record.
    bool outClientRead = false, outPortRead = false, inClientRead = false, inPortRead = false;
    int outClient = 0, outPort = 0, inClient = 0, inPort = 0;
    char word[WORD_BUFFER_SIZE];
    char* value = static_cast<char*>(g_malloc(CONFIG_VALUE_SIZE));
    // Points to a format for configError. Once it is set the main loop ends, so each reader below
    // only has to set it and return.
    const char* error = nullptr;

    // The "=" of a key = value line: any word.
    auto readEquals = [&]() {
        char equals[WORD_BUFFER_SIZE];
        if (readKeyword(fp, equals, sizeof(equals))) return true;
        error = "cannot read config: line %d: '=' expected";
        return false;
    };
    // The flag is raised only after a number was really read, so a failed line cannot lead to a
    // subscription.
    auto readNumber = [&](int* target, bool* flag, const char* message) {
        if (!readEquals()) return;
        if (!readInt(fp, target)) {
            error = message;
            return;
        }
        *flag = true;
    };
    // The member is replaced only after a successful read; on an error it keeps its old string.
    auto readText = [&](char** member, const char* message) {
        if (!readEquals()) return;
        if (!readLineValue(fp, value, CONFIG_VALUE_SIZE)) {
            error = message;
            return;
        }
        replaceString(member, value);
    };
    // Kept within what a window can be.
    auto readSize = [&](int* member, int fallback, const char* message) {
        // readInt writes straight into the member, so a failed read puts the fallback there. Sizes
        // read are clamped: 40 becomes 100 and 50000 becomes 32767.
        if (!readEquals()) return;
        if (!readInt(fp, member)) {
            *member = fallback;
            error = message;
            return;
        }
        if (*member < MIN_WINDOW_SIZE) *member = MIN_WINDOW_SIZE;
        if (*member > MAX_WINDOW_SIZE) *member = MAX_WINDOW_SIZE;
    };

    // A word that matches no keyword is passed over without an error, and reading goes on with the
    // next word.
    while (error == nullptr && readKeyword(fp, word, sizeof(word))) {
        if (strcmp(word, "ALSACLIENT") == 0) {
            readNumber(&outClient, &outClientRead, "cannot read config: line %d: client number expected");
        } else if (strcmp(word, "ALSAPORT") == 0) {
            readNumber(&outPort, &outPortRead, "cannot read config: line %d: port number expected");
        } else if (strcmp(word, "ALSACLIENT_IN") == 0) {
            readNumber(&inClient, &inClientRead, "cannot read config: line %d: client number expected");
        } else if (strcmp(word, "ALSAPORT_IN") == 0) {
            readNumber(&inPort, &inPortRead, "cannot read config: line %d: port number expected");
        } else if (strcmp(word, "PRINTCMD") == 0) {
            readText(&m_print_cmd, "cannot read config: line %d: print command expected");
        } else if (strcmp(word, "LASTFOLDER") == 0) {
            readText(&m_last_folder, "cannot read config: line %d: last folder expected");
        } else if (strcmp(word, "LASTXMLDIR") == 0) {
            readText(&m_last_xml_dir, "cannot read config: line %d: last xml file expected");
        } else if (strcmp(word, "LASTMIDIDIR") == 0) {
            readText(&m_last_midi_dir, "cannot read config: line %d: last midi file expected");
        } else if (strcmp(word, "WIDTH") == 0) {
            readSize(&m_width, 1023, "cannot read config: line %d: width size expected");
        } else if (strcmp(word, "HEIGHT") == 0) {
            readSize(&m_height, 767, "cannot read config: line %d: height size expected");
        } else if (strcmp(word, "RECENTFILE") == 0) {
            int index = -1;
            // The index stands before the "=", as in "RECENTFILE 2 = name", and is checked here
            // because it selects the array slot below.
            if (!readInt(fp, &index) || index < 0 || index >= RECENT_FILE_COUNT) {
                error = "cannot read config: line %d: index of recent file expected";
            } else if (readEquals()) {
                // Remembered to see whether the value was read to the end of its line. If the line
                // number has not moved and the file has not ended, the rest of the line is still
                // unread and would be taken for keywords.
                const int line = m_input_line;
                size_t length = 0;
                // length counts the bytes read while strlen stops at the first NUL: four bytes
                // with a NUL in third place give 4 against 2. An unusable name only skips its
                // entry, so the settings after it are still read.
                if (!readLineValue(fp, value, CONFIG_VALUE_SIZE, &length)) {
                    error = "cannot read config: line %d: file name expected";
                } else if (m_input_line == line && !feof(fp)) {
                    // A 0xFF byte, never UTF-8, ended the name inside its line.
                    skipRestOfLine(fp);
                    debugMessage(1, "recent file %d skipped: not UTF-8\n", index);
                } else if (strlen(value) != length) {
                    // Cut at a NUL byte the name would be another one, often its folder.
                    debugMessage(1, "recent file %d skipped: holds a NUL byte\n", index);
                } else if (length == 0) {
                    debugMessage(1, "recent file %d skipped: empty\n", index);
                } else if (g_utf8_validate(value, -1, nullptr)) {
                    replaceString(&m_recent_files[index], value);
                } else {
                    debugMessage(1, "recent file %d skipped: not UTF-8\n", index);
                }
            }
        } else if (strcmp(word, "TOOLBOXAT") == 0) {
            // This line has no "=", just as writeConfig writes it. Both limits are allowed values,
            // and the offset counts as known only when both numbers were good.
            if (!readInt(fp, &m_toolboxX) || m_toolboxX < -TOOLBOX_LIMIT || m_toolboxX > TOOLBOX_LIMIT)
                error = "cannot read config: line %d: m_toolboxX expected";
            else if (!readInt(fp, &m_toolboxY) || m_toolboxY < -TOOLBOX_LIMIT || m_toolboxY > TOOLBOX_LIMIT)
                error = "cannot read config: line %d: m_toolboxY expected";
            else m_toolbox_offset_known = true;
        }
    }
    // The loop has no return of its own, so good and bad files alike pass here and the buffer and
    // the file are released once.
    g_free(value);
    fclose(fp);
    if (error != nullptr) {
        // The message uses m_input_line, so it is built before the tokenizer is started again.
        configError(error);
        startTokenizer();
        return;
    }
    startTokenizer();

    // Client 0 means no connection, and writeConfig leaves such an address out. The sender comes
    // first in subscribe: our own port for output, the other client's port for input.
    if (m_alsa_out_seq && outClientRead && outPortRead) {
        m_out_dest_addr.m_client = (unsigned char) outClient;
        m_out_dest_addr.m_port = (unsigned char) outPort;
        if (m_out_dest_addr.m_client != 0) m_alsa_out_seq->subscribe(m_own_out_addr, m_out_dest_addr);
    }
    if (m_alsa_in_seq && inClientRead && inPortRead) {
        m_in_source_addr.m_client = (unsigned char) inClient;
        m_in_source_addr.m_port = (unsigned char) inPort;
        if (m_in_source_addr.m_client != 0) m_alsa_in_seq->subscribe(m_in_source_addr, m_own_in_addr);
    }
}

// Makes sure the folder can be used, then writes the settings. Each failure gives a warning and
// returns, and the existing kivorc stays as it was unless the final rename succeeds.
void KivResource::writeConfig()
{
    const char* home = getenv("HOME");
    if (home == nullptr) {
        Warning("cannot write config: HOME not found");
        return;
    }
    const std::string dir = configDir(home);
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        struct stat st;
        // The folder exists but lacks a needed right, so creating it would not help.
        if (stat(dir.c_str(), &st) == 0) {
            Warning("cannot write config:  cannot access dir(1)");
            return;
        }
        if (mkdir(dir.c_str(), 0755) != 0) {
            Warning("cannot write config: mkdir");
            return;
        }
        // Checked again because the umask can take rights away from the mode given to mkdir.
        if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
            Warning("cannot write config:  cannot access dir(2)");
            return;
        }
    }
    // Written next to the file and renamed over it, so that no half-written file stays.
    const std::string file = configFile(home);
    // Lies in the same folder, because rename cannot move a file to another file system.
    const std::string newFile = file + ".new";
    FILE* fp = fopen(newFile.c_str(), "w");
    if (fp == nullptr) {
        writeConfigFailed(file, errno);
        return;
    }
    // Has to come before the output, since the toolbox position and window size printed below are
    // refreshed here.
    gatherWindowConfig();
    if (m_out_dest_addr.m_client != 0)
        fprintf(fp, "ALSACLIENT = %d\nALSAPORT = %d\n", m_out_dest_addr.m_client, m_out_dest_addr.m_port);
    if (m_in_source_addr.m_client != 0)
        fprintf(fp, "ALSACLIENT_IN = %d\nALSAPORT_IN = %d\n", m_in_source_addr.m_client, m_in_source_addr.m_port);
    if (m_last_folder) fprintf(fp, "LASTFOLDER = %s\n", m_last_folder);
    if (m_last_xml_dir) fprintf(fp, "LASTXMLDIR = %s\n", m_last_xml_dir);
    if (m_last_midi_dir) fprintf(fp, "LASTMIDIDIR = %s\n", m_last_midi_dir);
    // Written even when no command is set, with an empty value, unlike the folders above.
    fprintf(fp, "PRINTCMD = %s\n", m_print_cmd ? m_print_cmd : "");
    fprintf(fp, "TOOLBOXAT %d %d\n", m_toolboxX, m_toolboxY);
    fprintf(fp, "WIDTH = %d\nHEIGHT = %d\n", m_width != 0 ? m_width : 1023, m_height != 0 ? m_height : 767);
    // The slot number is written along, so empty slots leave gaps and the other names return to
    // their own places.
    for (int i = 0; i < RECENT_FILE_COUNT; i++)
        if (m_recent_files[i]) fprintf(fp, "RECENTFILE %d = %s\n", i, m_recent_files[i]);
    int error = 0;
    // Output is buffered, so a full disk may show only at fflush or fclose. The first error is
    // kept, EIO stands in when errno is 0, and the rename happens only if there was none.
    if (fflush(fp) != 0 || ferror(fp) != 0) error = errno != 0 ? errno : EIO;
    if (fclose(fp) != 0 && error == 0) error = errno;
    if (error == 0 && rename(newFile.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
        // The error was saved before this call, which may change errno.
        unlink(newFile.c_str());
        writeConfigFailed(file, error);
    }
}

// The size of the current window and the toolbox's offset from it, while both still exist.
void KivResource::gatherWindowConfig()
{
    if (m_toolbox) m_toolbox->computeRelativePosition();
    KivMainWindow* window = getMainWindow();
    // Without a window m_width and m_height keep their last values, so writeConfig still saves a
    // usable size.
    if (window && window->m_window) {
        int width = 0, height = 0;
        gtk_window_get_size(window->m_window, &width, &height);
        m_width = width;
        m_height = height;
    }
}
