/*
 * Runs the program through KivMainWindow::runMain, whose result becomes the exit status.
 */
#include "mainwindow/KivMainWindow.h"

int main(int argc, char **argv)
{
    return KivMainWindow::runMain(argc, argv);
}
