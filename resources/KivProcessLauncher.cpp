// Starting the print command and the help browser, or recording them in tests.

#include "resources/KivProcessLauncher.h"

#include <glib.h>
#include <sys/wait.h>

KivProcessLauncherSource* KivProcessLauncher::m_source = nullptr;

// The one path to a real shell, shared by the default launcher and by a recording one told to run
// for real. A command the shell cannot find yields the shell's own 127, not -1.
static int runWithShell(const std::string& command_line)
{
    // The whole line is a single argument after -c, so the shell splits it; file names in it need
    // shellQuote first.
    gchar* argv[] = {(gchar*) "/bin/sh", (gchar*) "-c", (gchar*) command_line.c_str(), nullptr};
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr,
                      nullptr, nullptr, &status, nullptr))
        return -1;
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int KivProcessLauncher::runCommandLine(const std::string& command_line)
{
    if (m_source) return m_source->runCommandLine(command_line);
    return runWithShell(command_line);
}

bool KivProcessLauncher::spawn(const std::vector<std::string>& argv)
{
    if (m_source) return m_source->spawn(argv);
    if (argv.empty()) return false;
    std::vector<gchar*> args;
    for (const std::string& a : argv) args.push_back((gchar*) a.c_str());
    // The array must end with a null pointer; its entries point into argv's strings, which outlive
    // the call.
    args.push_back(nullptr);
    return g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                         nullptr, nullptr);
}

std::string KivProcessLauncher::shellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the quoting closes, adds \' and opens
        // again.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += "'";
    return quoted;
}

int KivRecordingLauncher::runCommandLine(const std::string& command_line)
{
    m_command_lines.push_back(command_line);
    if (m_run_for_real) return runWithShell(command_line);
    return m_status;
}

bool KivRecordingLauncher::spawn(const std::vector<std::string>& argv)
{
    m_spawned.push_back(argv);
    // A non-zero setStatus value makes spawning fail too.
    return m_status == 0;
}
