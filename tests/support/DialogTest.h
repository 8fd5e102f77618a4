#ifndef DIALOG_TEST_H
#define DIALOG_TEST_H

// Dialog tests: skipped without a display, the scripted responder cleared around each test.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <functional>

#include "resources/KivDialogRunner.h"
#include "support/Responder.h"

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
        responder()->clear();
    }
    void TearDown() override { responder()->clear(); }

    // The next dialog is answered with response after hook has run on it.
    void answer(int response, std::function<void(GtkDialog *)> hook = nullptr)
    {
        responder()->setDefaultResponse(response);
        responder()->setBeforeAnswer([hook](GtkDialog *dialog, const char *) {
            if (hook && dialog) hook(dialog);
        });
    }
};

#endif
