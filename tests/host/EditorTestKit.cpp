/*
 * Implements the editor test helpers. DialogAnswer polls the application's active modal widget
 * every 10 ms and applies its acts, one to each new dialog in turn. EditorFixture builds an editor
 * with a module and a noise picture inside a temporary folder that also holds the editor's
 * configuration folder. SetUp points XDG_CONFIG_HOME there before the editor exists, so settings
 * written by one test never reach the next. TearDown arms a Discard answer before closing, so a
 * question about unsaved changes is answered and does not wait. The picture helpers convert to
 * RGB32, so comparisons do not depend on the format the file or session used.
 */
#include "EditorTestKit.h"

#include "EffectModule.h"
#include "HostFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace editor_testing {

// The timer lambda captures the raw State pointer. Keeping State behind a unique_ptr lets the
// defaulted move constructor hand it over without that pointer going stale.
DialogAnswer::DialogAnswer(std::vector<Act> acts) : state_(std::make_unique<State>()) {
    state_->acts = std::move(acts);
    State *state = state_.get();
    state->timer.setInterval(10);
    // No modal widget, or the one already answered, counts as an idle tick. 500 idle ticks at 10
    // ms is about five seconds before the timer gives up, and each new dialog resets the count.
    QObject::connect(&state->timer, &QTimer::timeout, [state] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == state->last) {
            if (++state->ticks > 500) state->timer.stop();
            return;
        }
        state->ticks = 0;
        state->last = dialog;
        // Only the first dialog's modality, parent and message-box text are kept; Parent, WasModal
        // and Text report them.
        if (state->answered == 0) {
            state->modal = dialog->isModal();
            state->parent = dialog->parentWidget();
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) state->text = box->text();
        }
        // The act is copied and the count advanced before the act runs, so the state is final
        // before its click or close takes effect. With two acts, the timer stops as the second one
        // is taken.
        const Act act = state->acts[static_cast<std::size_t>(state->answered)];
        if (++state->answered == static_cast<int>(state->acts.size())) state->timer.stop();
        act(dialog);
    });
    state->timer.start();
}

DialogAnswer::~DialogAnswer() = default;
DialogAnswer::DialogAnswer(DialogAnswer &&other) noexcept = default;

// A QMessageBox that lacks the button, and any other dialog, is simply closed, so an unexpected
// dialog still goes away.
DialogAnswer::Act DialogAnswer::Click(QMessageBox::StandardButton button) {
    return [button](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box && box->button(button))
            box->button(button)->click();
        else
            dialog->close();
    };
}

DialogAnswer DialogAnswer::Next(QMessageBox::StandardButton button) { return DialogAnswer({Click(button)}); }

DialogAnswer DialogAnswer::NextByKey(Qt::Key key) {
    return DialogAnswer({[key](QWidget *dialog) { QTest::keyClick(dialog, key); }});
}

QString EditorFixture::ModulePath() const { return QStringLiteral(FAKE_MODULE); }

void EditorFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Every test starts without the editor's settings of an earlier one.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
    picturePath = WritePicture(QStringLiteral("coffee.png"), 12, 8);
    QString error;
    auto module = host::EffectModule::Load(ModulePath(), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    // These are the same arguments that Restart and the damaged-settings test pass, so every
    // editor in these tests is built alike.
    editor = std::make_unique<host::MainWindow>(std::move(module), 100.0, host::WriteOptions{});
    editor->show();
    ASSERT_TRUE(editor->OpenPicture(picturePath));
}

void EditorFixture::TearDown() {
    if (!editor) return;
    // Whatever a test left unsaved is thrown away without a question.
    DialogAnswer discard = DialogAnswer::Next(QMessageBox::Discard);
    editor->close();
    editor.reset();
}

QString EditorFixture::ConfigFolder() const { return dir.filePath(QStringLiteral("config")); }

QString EditorFixture::WritePicture(const QString &name, int width, int height) {
    const QString path = dir.filePath(name);
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions that
    // return void.
    EXPECT_TRUE(host_testing::NoisePicture(width, height, 9).save(path));
    return path;
}

bool EditorFixture::OpenEffectAndRun() {
    editor->OpenEffect();
    QWidget *tool = editor->ToolWindow();
    if (!tool) return false;
    auto *run = tool->findChild<QAbstractButton *>(QStringLiteral("btnRun"));
    if (!run) return false;
    run->click();
    // Counts every completed run in the session, so it only proves this click when no run happened
    // earlier in the test.
    return editor->Session().CompletedRuns() > 0;
}

QAction *EditorFixture::FindAction(const QString &text) const {
    // Menu text such as "&Undo" compares as "Undo"; the first match among the editor's actions
    // wins.
    for (QAction *action : editor->findChildren<QAction *>())
        if (action->text().remove(QLatin1Char('&')) == text) return action;
    return nullptr;
}

bool EditorFixture::Activate(QWidget *window) {
    window->show();
    window->activateWindow();
    window->raise();
    // Waits up to 2000 ms and returns false if the window system never makes the window active.
    return QTest::qWaitForWindowActive(window, 2000);
}

void EditorFixture::ClickThroughWindow(QWidget *widget) {
    QWidget *top = widget->window();
    // The centre is mapped into top-level coordinates: a 100 x 20 widget at (40, 30) in its window
    // is clicked at (90, 40).
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, widget->rect().center()));
}

QImage EditorFixture::Current() const { return editor->Session().Picture().convertToFormat(QImage::Format_RGB32); }

QImage EditorFixture::Original() const { return QImage(picturePath).convertToFormat(QImage::Format_RGB32); }

QImage EditorFixture::Inverted(QImage picture) {
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // Converting first matches Current(); with its default mode, invertPixels flips only the
    // colour channels.
    picture.invertPixels();
    return picture;
}

}  // namespace editor_testing
