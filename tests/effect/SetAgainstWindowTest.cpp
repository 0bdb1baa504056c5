// Settings::Set against the tool window's own controls set by name (what morvalen-host --set did
// before the library): the same items are taken or refused, with the same words, and the taken
// ones leave the window and the settings holding the same values.
#include "ControlFacts.h"
#include "PanelAutomation.h"
#include "PanelSettings.h"
#include "frmMorvalenU.h"

#include "morvalen/EffectControls.h"

#include <gtest/gtest.h>

namespace effect = morvalen::effect;

namespace {

// Turns the library's list into PanelSetting records (rule item, name, value) so it can be
// compared with host::ReadSettings on the window.
QList<host::PanelSetting> Listed(const effect::Settings &settings) {
    QList<host::PanelSetting> items;
    for (const effect::SettingItem &item : settings.List())
        items.append({item.ruleItem, QString::fromStdString(item.name), QString::fromStdString(item.value)});
    return items;
}

// Items taken one after another, each leaving the same settings in the window and the library.
TEST(SetAgainstWindow, TakenItemsLeaveTheSameSettings) {
    // Applied in order to one window and one Settings, so later items act on earlier state.
    // Examples are comboKernels=2 chosen twice around cell edits, and currentRow switches that
    // decide which rule item the Shape and colour items reach. Hex, signs, blanks and property
    // suffixes such as .value, .checked and .text are covered.
    const char *items[] = {
        "edItera=5",
        " edItera = 0x1F",
        "edRadius=+7",
        "edReduceDensity=-2147483648",
        "edLowerSlope=0.125",
        "edLowerSlope=-0.005",
        "edUpperSlope=1e2",
        "custom33Div=0.004",
        "custom33Bias=-7.555",
        "chkDitherGrid=FALSE",
        "chkDitherGrid= true ",
        "rbtSeedJarvis=1",
        "rbtSeedRandom=0",
        "rbtSeedRandom=1",
        "comboKernels=2",
        "cxMaskEdit1= 12 ",
        "cxMaskEdit2=+5",
        "cxMaskEdit3=",
        "cxMaskEdit4=\t5",
        "cxMaskEdit5=5-5",
        "comboKernels=2",
        "comboKernels=4",
        "cxMaskEdit6=-999",
        "comboKernels=0",
        "listSack=0, 3 ,12",
        "listSack=none",
        "listSack=",
        "listSack=3,3,1",
        "listSack.currentRow=5",
        "Shape2=0",
        "Shape8=false",
        "shpInfectColor=#A0b0C0",
        "shpInfectColor.BrushColor=0x123456",
        "chkUseSingleColor=1",
        "listSack.currentRow= 0x1",
        "Shape1=0",
        "shpInfectColor.BrushColor=4294967295",
        "shpInfectColor.BrushColor=#010203",
        "listSack.currentRow=5",
        "trackSeedRange=10:20",
        "trackSeedRange=220:240",
        "trackSeedRange= 1e1 : 2e1 ",
        "trackSeedRange=0:0",
        "trackSeedRange.PosRight=255",
        "trackSeedRange.PosLeft=15",
        "trackIntensityRange=-0:255",
        "trackAver=0x10",
        "trackAver=100",
        "colorPicker=#FF8000",
        "colorPicker.color=#000001",
        "edItera.value=7",
        "edLowerSlope.value=0.5",
        "custom33Div.value=1e10",
        "chkInactiveColor.checked=1",
        "rbtLoopDark.checked=true",
        "rbtLoopDark.checked=1",
        "rbtLoopFixed.checked=0",
        "comboKernels.currentIndex=1",
        "comboKernels.currentIndex=4",
        "cxMaskEdit5.text=-999",
        "cxMaskEdit5.text=",
        "trackVaryProb.value=100",
        "edFixedStroke=20",
        "custom33Div=100000",
        "custom33Bias=1500000",
        "edUpperSlope=0.0001",
        "listSack.currentRow=2",
    };
    TfrmMorvalen window;
    host::PanelAutomation panel(&window);
    effect::Settings settings;
    for (const char *item : items) {
        QString windowError;
        std::string error;
        // The window must take the item first; only then does the library's result mean anything.
        ASSERT_TRUE(panel.Set(QString::fromUtf8(item), &windowError)) << item << ": " << windowError.toStdString();
        ASSERT_TRUE(settings.Set(item, &error)) << item << ": " << error;
        // Compared after every item, so a difference is reported at the item that caused it.
        ASSERT_EQ(Listed(settings), host::ReadSettings(&window)) << "after " << item;
    }
}

// Items refused, each on a window and settings as they start, with the window's words.
TEST(SetAgainstWindow, RefusedItemsGiveTheWindowsWords) {
    // Each refused item runs on a fresh window and fresh settings built inside the loop, so no
    // refusal depends on an earlier item.
    const char *items[] = {
        "edItera",
        "=5",
        "edItera=",
        "edItera=abc",
        "edItera=0",
        "edItera=100000",
        "edItera=1.5",
        "edItera=99999999999999999999",
        "edItera=0x",
        "edReduceDensity=-2147483649",
        "edLowerSlope=nan",
        "edLowerSlope=inf",
        "edLowerSlope=-inf",
        "edLowerSlope=1e400",
        "edLowerSlope=abc",
        "edLowerSlope=1,5",
        "chkDitherGrid=2",
        "chkDitherGrid=",
        "chkDitherGrid=yes",
        "rbtSeedGrid=0",
        "comboKernels=5",
        "comboKernels=-1",
        "comboKernels=x",
        "listSack=0,13",
        "listSack=0,,2",
        "listSack=a",
        "listSack=-1",
        "listSack=1.0",
        "cxMaskEdit1=1 2",
        "cxMaskEdit1=12345",
        "cxMaskEdit1=abcd",
        "cxMaskEdit1=    5",
        "cxMaskEdit1=1.5",
        "trackSeedRange=20:10",
        "trackSeedRange=10",
        "trackSeedRange=10:20:30",
        "trackSeedRange=300:310",
        "trackSeedRange=-1:5",
        "trackSeedRange=10.5:20",
        "trackSeedRange=10:20.5",
        "trackSeedRange=nan:20",
        "trackSeedRange=10:nan",
        "trackSeedRange=210:nan",
        "trackSeedRange=210:220.5",
        "trackSeedRange=a:b",
        "Shape3=2",
        "Shape3=",
        "shpInfectColor=#12345",
        "shpInfectColor=red",
        "shpInfectColor=16777215",
        "shpInfectColor.BrushColor=#xyz",
        "shpInfectColor.BrushColor=-1",
        "shpInfectColor.BrushColor=abc",
        "shpInfectColor.BrushColor=4294967296",
        "colorPicker=#ff00ff80",
        "colorPicker=red",
        "colorPicker=",
        "colorPicker.color=blue",
        "trackAver=101",
        "trackAver=-1",
        "trackAver=x",
        "trackAver=50.5",
        "btnRun=1",
        "btnGetDominant=",
        "listSack.currentRow=13",
        "listSack.currentRow=-1",
        "listSack.currentRow=x",
        "listSack.currentRow=9999999999",
        "edItera.value=100000",
        "edItera.value=0",
        "edItera.value=x",
        "edItera.value=3000000000",
        "edLowerSlope.value=0.123",
        "edLowerSlope.value=nan",
        "rbtSeedGrid.checked=0",
        "rbtSeedGrid.checked=maybe",
        "comboKernels.currentIndex=5",
        "comboKernels.currentIndex=-2",
        "cxMaskEdit1.text= 5",
        "cxMaskEdit1.text=1 2",
        "cxMaskEdit1.text=12345",
        "trackSeedRange.PosLeft=10.5",
        "trackSeedRange.PosRight=10.5",
        "trackSeedRange.PosLeft=inf",
        "trackSeedRange.PosLeft=x",
        "trackAver.value=101",
        "trackAver.value=-5",
        "nosuch=1",
        "nosuch.value=1",
    };
    for (const char *item : items) {
        TfrmMorvalen window;
        host::PanelAutomation panel(&window);
        effect::Settings settings;
        QString windowError;
        std::string error;
        // ASSERT on the window, because a case the window takes does not belong in this list. The
        // library checks use EXPECT so that all three are reported.
        ASSERT_FALSE(panel.Set(QString::fromUtf8(item), &windowError)) << item;
        EXPECT_FALSE(settings.Set(item, &error)) << item;
        // The library's message must match the window's word for word, not just in meaning.
        EXPECT_EQ(error, windowError.toStdString()) << item;
        EXPECT_EQ(settings, effect::Settings()) << item << ": a refused item changes nothing";
    }
}

}  // namespace

// A host sets this window by the table's facts, and any other window by its widgets': a window
// that no longer matches the table (a control renamed) is no longer taken for the table's.
TEST(SetAgainstWindow, TheTableSpeaksForThisWindowOnly) {
    TfrmMorvalen window;
    // The unchanged window matches the control table.
    EXPECT_TRUE(host::FollowsControlTable(&window));
    auto *list = window.findChild<QWidget *>(QStringLiteral("listSack"));
    // The list's facts must agree with the library's table: a RuleList whose maximum is the last
    // index of listSack's choices.
    const host::ControlFacts facts = host::FactsOf(list, true);
    EXPECT_EQ(facts.kind, host::ControlKind::RuleList);
    EXPECT_EQ(facts.maximum, static_cast<double>(effect::FindControl("listSack")->choices.size() - 1));

    // A spin box narrowed by a host's property write refuses what it would otherwise clamp.
    host::PanelAutomation panel(&window);
    QString error;
    // The window's panel takes a property write that narrows edItera's range to 50.
    ASSERT_TRUE(panel.Set(QStringLiteral("edItera.maximum=50"), &error)) << error.toStdString();
    EXPECT_FALSE(panel.Set(QStringLiteral("edItera=60"), &error));
    // A value above the narrowed maximum is refused with the maximum in force, rather than clamped
    // to it.
    EXPECT_EQ(error, QStringLiteral("edItera does not take 60 (it holds 50)"));

    // Renaming a single control is enough for the window to stop matching the table.
    window.findChild<QWidget *>(QStringLiteral("edRadius"))->setObjectName(QStringLiteral("edSomethingElse"));
    EXPECT_FALSE(host::FollowsControlTable(&window));
}
