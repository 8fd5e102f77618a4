#ifndef TOOLBOX_TEST_H
#define TOOLBOX_TEST_H

// Edit tests: the music font loaded once per suite, a fresh toolbox with its buttons per test.

#include <gtest/gtest.h>

#include "dialogs/KivToolbox.h"
#include "resources/KivResource.h"

class ToolboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (KivResource::m_font_face == nullptr) KivResource::initFonts(KivResource::getFontPath().c_str());
    }
    void SetUp() override
    {
        KivResource::deleteToolbox();
        KivResource::m_toolbox = new KivToolbox();
        KivResource::m_toolbox->createButtons(false);
    }
    void TearDown() override { KivResource::deleteToolbox(); }
};

#endif
