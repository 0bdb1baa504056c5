// Helpers of the editor's widget tests: an editor with a module and a picture in a temporary
// folder, and answering the modal dialogs the editor puts up.
#ifndef MORVALEN_TESTS_HOST_EDITOR_TEST_KIT_H
#define MORVALEN_TESTS_HOST_EDITOR_TEST_KIT_H

#include "MainWindow.h"

#include <QAction>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace editor_testing {

// Answers the next modal dialogs that come up (each within a few seconds), one act per dialog in
// turn, and notes what the first one was.
class DialogAnswer {
public:
    using Act = std::function<void(QWidget *dialog)>;
    static DialogAnswer Next(QMessageBox::StandardButton button);
    static DialogAnswer NextByKey(Qt::Key key);
    static Act Click(QMessageBox::StandardButton button);
    explicit DialogAnswer(std::vector<Act> acts);
    ~DialogAnswer();
    DialogAnswer(DialogAnswer &&other) noexcept;
    DialogAnswer &operator=(DialogAnswer &&) = delete;

    bool Seen() const { return state_->answered > 0; }
    int Answered() const { return state_->answered; }
    QWidget *Parent() const { return state_->parent; }
    bool WasModal() const { return state_->modal; }
    QString Text() const { return state_->text; }

private:
    struct State {
        QTimer timer;
        int ticks = 0;
        int answered = 0;
        bool modal = false;
        QPointer<QWidget> parent;
        QPointer<QWidget> last;
        QString text;
        std::vector<Act> acts;
    };
    std::unique_ptr<State> state_;
};

class EditorFixture : public ::testing::Test {
protected:
    // The module the editor loads; the stand-in unless a test names another.
    virtual QString ModulePath() const;
    void SetUp() override;
    void TearDown() override;

    // The configuration folder of the test's editor (XDG_CONFIG_HOME), in the test's folder.
    QString ConfigFolder() const;
    // A noise picture of that size written into the folder; its path.
    QString WritePicture(const QString &name, int width, int height);
    // Opens the tool window from Effects and clicks its Run once.
    bool OpenEffectAndRun();
    // The editor's menu action with this text (without the & marks); null when there is none.
    QAction *FindAction(const QString &text) const;
    // Makes the window the active one, as a click on it would.
    static bool Activate(QWidget *window);
    // A left click at the middle of `widget`, made on its top-level window as the window system
    // delivers one, so that the window and every event filter of the application see it first.
    static void ClickThroughWindow(QWidget *widget);

    QImage Current() const;   // the editor's picture as RGB32
    QImage Original() const;  // the picture as the test wrote it, as RGB32
    static QImage Inverted(QImage picture);

    QTemporaryDir dir;
    QString picturePath;
    std::unique_ptr<host::MainWindow> editor;
};

}  // namespace editor_testing

#endif
