// Loading modules, and driving a module's tool window by control names, in process, against the
// stand-in module.
#include "EffectModule.h"
#include "HostFixtures.h"
#include "HostSession.h"
#include "PanelAutomation.h"

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using host::EffectModule;
using host::PanelAutomation;

namespace {

// Each case is one way loading can fail. The error must contain both the path and the problem.
TEST(EffectModule, LoadFailuresNameTheFileAndTheProblem) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.ppi"));
    const QString empty = dir.filePath(QStringLiteral("empty.ppi"));
    ASSERT_TRUE(host_testing::WriteFile(text, "this is not a module\n"));
    ASSERT_TRUE(host_testing::WriteFile(empty, {}));
    const struct {
        QString path;
        const char *message;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.ppi")), "no such file"},
        {dir.path(), "not a file"},
        {text, "not a loadable module"},
        {empty, "not a loadable module"},
        {QStringLiteral(FAKE_MODULE_WITHOUT_SVC), "lacks the entry point PPI_Svc"},
    };
    for (const auto &c : cases) {
        QString error;
        // On failure Load returns nullptr and fills the error through the pointer it is given.
        EXPECT_EQ(EffectModule::Load(c.path, &error), nullptr) << c.path.toStdString();
        EXPECT_TRUE(error.contains(c.path) && error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    }
}

TEST(EffectModule, ReadsNameVersionAndDescription) {
    QString error;
    auto module = EffectModule::Load(QStringLiteral(FAKE_MODULE), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    EXPECT_EQ(module->Name(), QStringLiteral("Fake Effect"))
        << "copied before the description reuses the module's text";
    EXPECT_EQ(module->Version(), 30);
    // Version 30 counts as a match and version 29 does not.
    EXPECT_TRUE(module->VersionMatches());
    EXPECT_TRUE(module->Description().startsWith(QStringLiteral("<b>")));

    auto older = EffectModule::Load(QStringLiteral(FAKE_MODULE_VERSION29), &error);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->Version(), 29);
    EXPECT_FALSE(older->VersionMatches());
}

// A control with a property of every type a NAME.PROPERTY=VALUE assignment converts text to.
class Probe : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(short shortNumber MEMBER shortNumber)
    Q_PROPERTY(ushort ushortNumber MEMBER ushortNumber)
    Q_PROPERTY(int intNumber MEMBER intNumber)
    Q_PROPERTY(uint uintNumber MEMBER uintNumber)
    Q_PROPERTY(qlonglong longNumber MEMBER longNumber)
    Q_PROPERTY(qulonglong ulongNumber MEMBER ulongNumber)
    Q_PROPERTY(double decimal MEMBER decimal)
    Q_PROPERTY(float single MEMBER single)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QColor colour MEMBER colour)

public:
    // The MEMBER properties read and write these fields directly, so each test case sees exactly
    // what the assignment stored.
    bool flag = false;
    short shortNumber = 0;
    ushort ushortNumber = 0;
    int intNumber = 0;
    uint uintNumber = 0;
    qlonglong longNumber = 0;
    qulonglong ulongNumber = 0;
    double decimal = 0;
    float single = 0;
    QString text;
    QColor colour;
};

TEST(PanelAutomation, PropertiesTakeTextByTheirType) {
    QWidget window;
    auto *probe = new Probe;
    // Giving the probe a parent lets findChild reach it by name and lets the window delete it.
    probe->setParent(&window);
    probe->setObjectName(QStringLiteral("probe"));
    auto *edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("edit"));
    PanelAutomation panel(&window);

    const struct {
        const char *assignment;
        QVariant expected;  // what the property then holds
    } accepted[] = {
        {"probe.flag=true", true},
        {"probe.shortNumber=-32768", QVariant::fromValue<short>(-32768)},
        {"probe.ushortNumber=0xFFFF", QVariant::fromValue<ushort>(0xFFFF)},
        {"probe.intNumber=-2147483648", QVariant::fromValue<int>(-2147483647 - 1)},
        {"probe.uintNumber=4294967295", QVariant::fromValue<uint>(4294967295u)},
        {"probe.uintNumber=#102030", QVariant::fromValue<uint>(0x302010u)},  // the toolkit's colour word
        {"probe.longNumber=-9223372036854775807", QVariant::fromValue<qlonglong>(-9223372036854775807LL)},
        {"probe.ulongNumber=9223372036854775807", QVariant::fromValue<qulonglong>(9223372036854775807ULL)},
        {"probe.decimal=2.5", 2.5},
        {"probe.single=0.5", QVariant::fromValue<float>(0.5F)},
        {"probe.text= two words", QStringLiteral(" two words")},
        {"probe.colour=#FF8000", QColor(255, 128, 0)},
        {"edit.echoMode=Password", QVariant::fromValue(QLineEdit::Password)},
    };
    for (const auto &c : accepted) {
        QString error;
        ASSERT_TRUE(panel.Set(QString::fromUtf8(c.assignment), &error)) << c.assignment << ": " << error.toStdString();
        // The text before '=' is split at '.' into the control's name and the property's name.
        const QString target = QString::fromUtf8(c.assignment).section(QLatin1Char('='), 0, 0);
        QObject *control = window.findChild<QObject *>(target.section(QLatin1Char('.'), 0, 0));
        const QVariant held = control->property(target.section(QLatin1Char('.'), 1).toLatin1().constData());
        // The stored type must match exactly, so a value converted to another type fails even when
        // it compares equal.
        EXPECT_EQ(held.metaType(), c.expected.metaType()) << c.assignment;
        EXPECT_EQ(held, c.expected) << c.assignment;
    }

    const struct {
        const char *assignment;
        const char *message;
    } rejected[] = {
        {"probe.flag=yes", "not 0 or 1"},
        {"probe.shortNumber=32768", "out of the range of the property's type"},
        {"probe.ushortNumber=-1", "out of the range"},
        {"probe.intNumber=2147483648", "out of the range"},
        {"probe.uintNumber=4294967296", "out of the range"},
        {"probe.ulongNumber=-1", "out of the range"},
        {"probe.intNumber=1.5", "not a whole number"},
        {"probe.uintNumber=#12345", "not a colour"},
        {"probe.decimal=inf", "not a number"},
        {"probe.colour=red", "not a colour; write #RRGGBB"},
        {"edit.echoMode=Sideways", "not one of the values of EchoMode"},
        {"edit.minimumSize=3", "cannot turn '3' into a QSize"},
    };
    for (const auto &c : rejected) {
        QString error;
        EXPECT_FALSE(panel.Set(QString::fromUtf8(c.assignment), &error)) << c.assignment;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.assignment << " -> " << error.toStdString();
    }
}

class ToolWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        module = EffectModule::Load(QStringLiteral(FAKE_MODULE), &error);
        ASSERT_NE(module, nullptr) << error.toStdString();
        // The top-level widgets are captured before Execute, so the tool window can be found as
        // the one that appears afterwards.
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        // The module is given the session's callback and context, so its requests are answered by
        // this fixture's session.
        ASSERT_TRUE(module->Execute(0, &host::HostSession::Callback, session.Context(), 1));
        panel = std::make_unique<PanelAutomation>(PanelAutomation::FindToolWindow(before));
        ASSERT_TRUE(panel->HasWindow());
    }
    void TearDown() override {
        // Shutdown runs only when loading succeeded. When loading failed, module stays null.
        if (module) module->Shutdown();
    }
    QVariant Read(const char *control, const char *property) {
        QObject *object = panel->Window()->findChild<QObject *>(QString::fromLatin1(control));
        // An unknown control reads as an invalid QVariant, which fails any comparison with an
        // expected value.
        return object == nullptr ? QVariant() : object->property(property);
    }
    bool Set(const char *assignment) {
        lastError.clear();
        return panel->Set(QString::fromUtf8(assignment), &lastError);
    }

    host::HostSession session;
    std::unique_ptr<EffectModule> module;
    std::unique_ptr<PanelAutomation> panel;
    QString lastError;
};

TEST_F(ToolWindow, SetsEveryKindOfControlThroughItsOwnApi) {
    const struct {
        const char *assignment;
        const char *control;
        const char *property;
        QVariant expected;
    } cases[] = {
        {"edItera=5", "edItera", "value", 5},
        {"edLowerSlope=-2.5", "edLowerSlope", "value", -2.5},
        {"rbtSeedRandom=1", "rbtSeedGrid", "checked", false},
        {"chkInactiveColor=1", "chkInactiveColor", "checked", true},
        {"comboKernels=2", "comboKernels", "currentIndex", 2},
        {"cxMaskEdit1=-12", "cxMaskEdit1", "text", QStringLiteral("-12")},
        {"trackAver=70", "trackAver", "value", 70},
        {"trackSeedRange=10:20", "trackSeedRange", "PosRight", 20.0},
        {"trackSeedRange=220:240", "trackSeedRange", "PosLeft", 220.0},  // moves the right thumb first
        {"colorPicker=#ff8000", "colorPicker", "color", QColor(255, 128, 0)},
        {"shpInfectColor=#102030", "shpInfectColor", "BrushColor", 0x302010u},
        {"listSack.currentRow=0", "listSack", "currentRow", 0},
        {"edItera.maximum=50", "edItera", "maximum", 50},
        {"frmMorvalen.randomSeed=9", "frmMorvalen", "randomSeed", qint64(9)},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Set(c.assignment)) << c.assignment << ": " << lastError.toStdString();
        // frmMorvalen is the window itself, not a child, so its property is read from the window.
        const QVariant value = QString::fromLatin1(c.control) == QLatin1String("frmMorvalen")
                                   ? panel->Window()->property(c.property)
                                   : Read(c.control, c.property);
        EXPECT_EQ(value, c.expected) << c.assignment;
    }
}

TEST_F(ToolWindow, ListSackTakesTheCheckedItems) {
    const auto checked = [&] {
        QStringList items;
        auto *list = panel->Window()->findChild<QListWidget *>(QStringLiteral("listSack"));
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) items << QString::number(i);
        // "none" is the same word that Set accepts for clearing every item.
        return items.isEmpty() ? QStringLiteral("none") : items.join(QLatin1Char(','));
    };
    EXPECT_EQ(checked(), QStringLiteral("2")) << "the window's default";
    ASSERT_TRUE(Set("listSack=0,1"));
    EXPECT_EQ(checked(), QStringLiteral("0,1"));
    ASSERT_TRUE(Set("listSack=none"));
    EXPECT_EQ(checked(), QStringLiteral("none"));
}

TEST_F(ToolWindow, SemaphoreClicksBelongToTheSelectedRule) {
    ASSERT_TRUE(Set("Shape3=0"));
    EXPECT_EQ(Read("Shape3", "Tag"), 0);
    // Setting a value the semaphore already shows must not toggle it back to open.
    ASSERT_TRUE(Set("Shape3=0")) << "already closed: no second click";
    EXPECT_EQ(Read("Shape3", "Tag"), 0);
    ASSERT_TRUE(Set("listSack.currentRow=1"));
    // Rule 1 was never changed, so its Shape3 still reads 1 while rule 2 keeps the 0 set earlier.
    EXPECT_EQ(Read("Shape3", "Tag"), 1) << "rule 1 keeps its own semaphores";
    ASSERT_TRUE(Set("listSack.currentRow=2"));
    EXPECT_EQ(Read("Shape3", "Tag"), 0);
}

TEST_F(ToolWindow, RejectsUnknownNamesAndValuesOutOfRange) {
    const struct {
        const char *assignment;
        const char *message;
    } cases[] = {
        {"nosuch=1", "no control named nosuch"},
        {"edItera.nosuch=1", "has no property nosuch"},
        {"edItera=0", "out of range (1 to 99999)"},
        {"edItera=abc", "whole number"},
        {"edLowerSlope=nan", "takes a number"},
        {"rbtSeedGrid=0", "turned off by turning on another"},
        {"chkInactiveColor=2", "0 or 1"},
        {"comboKernels=3", "out of range"},
        {"listSack=0,5", "not an item number from 0 to 2"},
        {"trackSeedRange=300:310", "out of range"},
        {"trackSeedRange=20:10", "LOW <= HIGH"},
        {"trackAver=101", "out of range (0 to 100)"},
        {"colorPicker=#zzzzzz", "not a colour"},
        {"cxMaskEdit1=abcd", "does not take the text"},
        {"Shape3=2", "0 (closed) or 1 (open)"},
        {"labStage=hello", "cannot be set by value"},
        {"edItera.value=100000", "does not take"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(Set(c.assignment)) << c.assignment;
        EXPECT_TRUE(lastError.contains(QString::fromUtf8(c.message)))
            << c.assignment << " -> " << lastError.toStdString();
    }
}

TEST_F(ToolWindow, RunClickServesTheModuleAndTakesItsPictureBack) {
    const QImage picture = host_testing::NoisePicture(9, 5, 4);
    session.SetPicture(picture);
    QString error;
    ASSERT_TRUE(panel->SetSeed(42, &error)) << error.toStdString();
    EXPECT_EQ(panel->Window()->property("randomSeed"), qint64(42));
    // The click runs the module, which asks for its images through the session's callback and
    // sends run done.
    ASSERT_TRUE(panel->ClickRun(&error));
    EXPECT_EQ(panel->StageText(), QStringLiteral("Ready")) << "the module found every answer as it relies on them";
    EXPECT_EQ(session.CompletedRuns(), 1);
    // The session's picture comes back in Format_BGR888, so the expected inverse is built in that
    // format.
    QImage inverted = picture.convertToFormat(QImage::Format_BGR888);
    inverted.invertPixels();
    EXPECT_EQ(session.Picture(), inverted);
}

TEST_F(ToolWindow, ClosingTheWindowTellsTheHost) {
    int closed = 0;
    session.SetListener({{}, {}, [&] { ++closed; }});
    panel->Window()->close();
    EXPECT_EQ(closed, 1);
    // The listener captures the local counter by reference, so it is cleared before the counter
    // goes out of scope.
    session.SetListener({});
}

}  // namespace

#include "ModuleAutomationTest.moc"
