#ifndef WINDOW_FIXTURE_H
#define WINDOW_FIXTURE_H

// A test of real score windows under Xvfb: the program's resources loaded once, the dialog
// responder cleared and a fresh folder m_dir made for each test; skipped without a display.
// TearDown deletes every open window and the toolbox and removes the folder. A derived SetUp
// calls this one first and returns when the test is skipped or has failed.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "resources/KivDialogRunner.h"

class WindowFixture : public ::testing::Test {
protected:
    // The folder is made from a mkdtemp template ("/tmp/kivo-...-XXXXXX").
    explicit WindowFixture(const char *dirTemplate) : m_dir_template(dirTemplate) {}

    void SetUp() override;
    void TearDown() override;

    bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }
    static KivScriptedResponder *responder();
    static void pump();

    std::string m_dir;

private:
    std::string m_dir_template;
};

#endif
