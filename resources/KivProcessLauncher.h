#ifndef KIV_PROCESS_LAUNCHER_H
#define KIV_PROCESS_LAUNCHER_H

// The one place where other programs are started: the print command and the help browser.
// The real launcher runs them; tests install one that records the command lines (and may run
// them), so that no printer or browser is needed.

#include <string>
#include <vector>

class KivProcessLauncherSource {
public:
    virtual ~KivProcessLauncherSource() = default;
    // Runs a command line through /bin/sh and waits; returns the exit status, -1 when it
    // could not be started or did not exit normally.
    virtual int runCommandLine(const std::string& command_line) = 0;
    // Starts a program without waiting; false when it could not be started.
    virtual bool spawn(const std::vector<std::string>& argv) = 0;
};

class KivProcessLauncher {
public:
    KivProcessLauncher() = delete;
    static int runCommandLine(const std::string& command_line);
    static bool spawn(const std::vector<std::string>& argv);
    // Null restores the real launcher.
    static void setSource(KivProcessLauncherSource* source) { m_source = source; }
    static KivProcessLauncherSource* getSource() { return m_source; }
    // A word quoted for /bin/sh: 'it'\''s'.
    static std::string shellQuote(const std::string& word);

private:
    static KivProcessLauncherSource* m_source;
};

// Records every call; runs command lines for real only when told to.
class KivRecordingLauncher : public KivProcessLauncherSource {
public:
    int runCommandLine(const std::string& command_line) override;
    bool spawn(const std::vector<std::string>& argv) override;
    void setRunForReal(bool run) { m_run_for_real = run; }
    void setStatus(int status) { m_status = status; }

    std::vector<std::string> m_command_lines;
    std::vector<std::vector<std::string>> m_spawned;

private:
    bool m_run_for_real = false;
    int m_status = 0;
};

#endif
