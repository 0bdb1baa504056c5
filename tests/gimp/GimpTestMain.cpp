// The module's window lives on a Qt application; pictures and programs need one too. The tool
// session's tests need the plug-in's own application, which lets the session see input first.
#ifdef HAVE_GIMP_SESSION
#include "PluginApplication.h"
using TestApplication = gimphost::PluginApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
