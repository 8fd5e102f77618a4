/*
 * Gives each window test an empty folder and a cleared dialog responder, then tears down windows
 * before the toolbox and the folder.
 */
#include "support/WindowFixture.h"

#include <filesystem>
#include <unistd.h>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "support/InputWindow.h"
#include "support/MainLoop.h"

void WindowFixture::SetUp()
{
    if (!InputWindow::haveDisplay()) GTEST_SKIP() << "needs a display";
    responder()->clear();
    // mkdtemp writes the final name over the X characters, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> tmpl(m_dir_template.begin(), m_dir_template.end());
    tmpl.push_back('\0');
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl.data();
}

void WindowFixture::TearDown()
{
    while (KivMainWindow::m_main_windows != nullptr) delete (KivMainWindow *) KivMainWindow::m_main_windows->data;
    KivResource::deleteToolbox();
    responder()->clear();
    // The name is still empty when SetUp skipped before making a folder.
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
}

KivScriptedResponder *WindowFixture::responder()
{
    return static_cast<KivScriptedResponder *>(KivDialogRunner::getResponder());
}

void WindowFixture::pump()
{
    pumpMainLoop();
}
