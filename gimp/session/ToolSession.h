// The effect module's tool window over one GIMP image, for as long as the window is open.
//
// - The window belongs to the image it was opened on: its title names the image, and every Run
//   paints that image's active drawable (the selection's part of it), whichever image GIMP shows.
//   While the image is gone, or its active drawable cannot be painted (a layer group, locked
//   pixels), Run is disabled and the stage label says why.
// - A run reports its stage and how far it is to GIMP's progress. Nothing is written into the
//   image before the run ends; then the result goes in as one undo step, named "... (stopped)"
//   when Stop or Escape ended the growth early (the label then says "Stopped").
// - Closing the window during a run cancels it: the image stays as it was, and the window closes
//   when the run has let go of it.
// - The window's Undo puts back the pixels from before its last run, as an undo step of its own,
//   only while the layer still holds exactly that run's result; otherwise it says why (GIMP 2.10
//   lets a plug-in neither read nor step back its undo history).
// - The look chooser sets every control to a bundled look.
#ifndef MORVALEN_GIMP_TOOL_SESSION_H
#define MORVALEN_GIMP_TOOL_SESSION_H

#include "EffectModule.h"
#include "HostSession.h"
#include "ImageLink.h"
#include "PanelAutomation.h"
#include "SessionControls.h"
#include "morvalen/EffectControls.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QEventLoop;

namespace gimphost {

class ToolSession : public QObject {
    Q_OBJECT

public:
    // Undo step names and the stage label's words.
    static constexpr const char *kUndoName = "Image Morvalen v2.0";
    static constexpr const char *kStoppedUndoName = "Image Morvalen v2.0 (stopped)";
    static constexpr const char *kUndoOfRunName = "Undo Image Morvalen v2.0";
    static constexpr const char *kStopped = "Stopped";

    // Needs the Qt application, a PluginApplication to hear of Escape and of closing during a run.
    explicit ToolSession(ImageLink &image);
    ~ToolSession() override;
    ToolSession(const ToolSession &) = delete;
    ToolSession &operator=(const ToolSession &) = delete;

    // Loads the module at `modulePath` and opens its window on the image with `settings`; false
    // and `error` when either fails.
    bool Open(const QString &modulePath, const morvalen::effect::Settings &settings, QString *error);

    // Shows the window and serves it until it closes.
    void Run();

    // The window's settings as they are (or were when it closed), in the settings parameter's syntax.
    std::string KeptSettings();

    // The tool window while it is open, and the controls the session added to it.
    QWidget *Window() const { return panel_.Window(); }
    const SessionControls *Controls() const { return controls_.get(); }

private:
    static intptr_t Callback(intptr_t context, int32_t request, intptr_t a, intptr_t b) noexcept;
    intptr_t Serve(int32_t request, intptr_t a);

    // Request 1: the run's picture comes from the image's active drawable now; 0 when there is none.
    intptr_t StartRun(intptr_t a);
    // Request 25: the result goes into the image, unless the window was closed meanwhile.
    intptr_t FinishRun(intptr_t a);
    // Request 22.
    void UndoLastRun();
    // Request 12 reads the drawable as it is now.
    void RefreshPicture();

    void Tick();
    void UpdateAvailability();
    void Watch(QObject *receiver, QEvent *event);
    void StopRun();
    void ChooseLook(const QString &name);
    bool RunActive() const;
    // Runs `step` once the module's run has let go of the window.
    void AfterRun(std::function<void()> step);
    // A message in the stage label (`shortText`), with the whole reason as its tooltip.
    void Say(const QString &shortText, const QString &reason = QString());
    void SetTitle();

    ImageLink &image_;
    // Declared before the module, so that the window is shut down while the pictures it was lent live.
    host::HostSession session_;
    std::unique_ptr<host::EffectModule> module_;
    host::PanelAutomation panel_{nullptr};
    std::unique_ptr<SessionControls> controls_;
    QString baseTitle_;
    QTimer tick_;
    int idleTicks_ = 0;
    QEventLoop *loop_ = nullptr;

    std::unique_ptr<PaintTarget> running_;  // the region of the run under way
    std::unique_ptr<PaintTarget> lastRun_;  // the region of the last run committed, for Undo
    bool stopAsked_ = false;                // Stop or Escape during the run's growth
    bool closeAsked_ = false;               // the window's close during the run
    QString said_;                          // what the session put in the stage label last
    NoTarget shownRefusal_ = NoTarget::None;
    std::string kept_;
};

}  // namespace gimphost

#endif
