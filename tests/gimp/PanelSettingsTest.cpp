// The tool window's settings as a text and back: what the plug-in keeps for Filters > Repeat and
// Re-show after the window closes. Against the real module's window.
#include "EffectModule.h"
#include "HostSession.h"
#include "PanelAutomation.h"
#include "SettingsText.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The list of top-level widgets taken just before Execute is what FindToolWindow gets, so the
// window the module opens can be told apart from widgets that were already there.
TEST(PanelSettings, TheCapturedTextIsTakenBackWholeAndRestoresTheWindow) {
    host::HostSession session;
    QString error;
    const auto module = host::EffectModule::Load(QStringLiteral(REAL_MODULE), &error);
    ASSERT_TRUE(module) << qPrintable(error);
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    module->Execute(0, &host::HostSession::Callback, session.Context(), 1);
    host::PanelAutomation panel(host::PanelAutomation::FindToolWindow(before));
    ASSERT_TRUE(panel.HasWindow());

    // One control of every kind away from its default.
    const QStringList chosen{"edItera=321",  "chkContourFix=1",       "rbtSeedJarvis=1",     "comboKernels=2",
                             "listSack=0,3", "trackSeedRange=40:180", "colorPicker=#102030", "edLowerSlope=0.25",
                             "trackAver=30", "cxMaskEdit5=-2"};
    // Each item must be taken by the window itself; a refused item stops the test with the
    // window's error.
    for (const QString &item : chosen)
        ASSERT_TRUE(panel.Set(item, &error)) << qPrintable(item) << ": " << qPrintable(error);
    const QStringList captured = panel.Settings();
    for (const QString &item : chosen) EXPECT_TRUE(captured.contains(item)) << qPrintable(item);
    // Of a radio group only the checked button shows up as a setting, so the chosen
    // rbtSeedJarvis=1 is listed and its unchecked neighbour is not.
    EXPECT_FALSE(captured.contains(QStringLiteral("rbtSeedGrid=0"))) << "an unchecked radio button is not a setting";

    // Every control is moved off the captured value first, so the restore below has real work to
    // do and the final comparison cannot pass just because nothing changed.
    for (const char *item :
         {"edItera=5", "chkContourFix=0", "rbtSeedRandom=1", "comboKernels=0", "listSack=1", "trackSeedRange=10:20",
          "colorPicker=#ffffff", "edLowerSlope=1", "trackAver=60", "cxMaskEdit5=1"})
        ASSERT_TRUE(panel.Set(QString::fromLatin1(item), &error)) << item << ": " << qPrintable(error);
    QStringList items;
    // Joining and splitting again must give back exactly the captured list, items and order both.
    ASSERT_TRUE(host::SplitSettings(host::JoinSettings(captured), &items, &error)) << qPrintable(error);
    EXPECT_EQ(items, captured);
    for (const QString &item : items)
        EXPECT_TRUE(panel.Set(item, &error)) << qPrintable(item) << ": " << qPrintable(error);
    // After the split items are set again, the window reports the same list it reported when they
    // were captured.
    EXPECT_EQ(panel.Settings(), captured);
    module->Shutdown();
}

}  // namespace
