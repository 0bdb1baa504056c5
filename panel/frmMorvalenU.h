// The tool window: every setting of the effect on four tab pages and a bottom bar, the settings
// that belong to single sack rules (growth semaphore, infection colour, "Use single color"), the
// engine it owns, and the handlers of the panel. The "Run" handler and its helpers live in
// RunDriver.cpp.
//
// Rule items are the rows 0..12 of listSack. The per-rule editors always act on the selected row,
// never on the checked ones; the window keeps one row selected from creation on.
#ifndef MORVALEN_PANEL_FRM_MORVALEN_U_H
#define MORVALEN_PANEL_FRM_MORVALEN_U_H

#include "TColor.h"
#include "morvalen/AutomataSettings.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/Effect.h"
#include "morvalen/HostProtocol.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QColorDialog;
class QLineEdit;
class QListWidgetItem;
class TShape;

namespace Ui {
class TfrmMorvalen;
}

class TfrmMorvalen : public QWidget {
    Q_OBJECT
    // 0 or more: every run restarts the engine's generator from this value right before seeding,
    // so that the same picture and settings give the same result. -1: the clock-seeded generator.
    Q_PROPERTY(qint64 randomSeed READ randomSeed WRITE setRandomSeed)
    // A run under way (its stages are running) and how far its current stage is, in percent, or
    // -1 when the stage cannot tell (see kRunStopControlProperty).
    Q_PROPERTY(bool runActive READ runActive)
    Q_PROPERTY(int runProgress READ runProgress)
    // The run under way, or the last one, had its growth ended by a stop (Escape) rather than by
    // itself or by "Max iterations:".
    Q_PROPERTY(bool runStopped READ runStopped)

public:
    explicit TfrmMorvalen(QWidget *parent = nullptr);
    ~TfrmMorvalen() override;

    qint64 randomSeed() const { return FRandomSeed; }
    bool runActive() const { return FRunGate != nullptr; }
    int runProgress() const { return FRunProgress; }
    bool runStopped() const { return FRunStopped; }
    void setRandomSeed(qint64 seed) { FRandomSeed = seed; }

    // From now on a close sends no notice to the host and does not release the window: whoever
    // calls this destroys the window itself.
    void RemoveCloseHandler() { FCloseHandlerActive = false; }

    // True while a handler of the window waits for the host or a dialog: deleting the window then
    // would pull it from under that handler.
    bool InsideHandler() const { return FHandlerDepth > 0; }
    // Hides the window for good and deletes it once control is back in the event loop. The
    // handler that is waiting stops cleanly when the host returns (see Released()).
    void ReleaseAfterHandler();
    // The window was released while one of its handlers waited: the handler must stop.
    bool Released() const { return FReleased; }

    // Makes the window a transient child of the host's native window (0: none), centred on it when
    // its place is known. Platforms without foreign windows leave the window on its own.
    void AttachToHostWindow(WId hostWindow);

    // The stages' progress report during a run: labTime shows the time since startTime (across
    // midnight too) and is repainted at once when that text changes. About ten times a second it
    // also lets paint events and timers through while the run's input gate drops user input.
    void ShowProgress();

    // The window's controls as the effect's settings (morvalen/EffectControls.h): every control of
    // the control table read by its kind, and each rule item's semaphores, colour and "Use single
    // color". Changes nothing.
    morvalen::effect::Settings CurrentSettings() const;

    // The panel's controls as a run turns them into the engine's settings, kernel and sack
    // (effect::ToEngineSetup, with or without a contour picture). Changes nothing.
    morvalen::effect::EngineSetup ReadPanel(bool hasContour = true) const;

    // The host this window talks to: its request function (none: requests answer 0), the opaque
    // first argument of every request, and the tag handed back with the close notice.
    void SetHost(HostCallback callback, intptr_t context, intptr_t tag) {
        hostCallback = callback;
        hostContext = context;
        instanceTag = tag;
    }

    // The engine, as the last run left it.
    const morvalen::CellAutomata &Automata() const { return *automata; }

    // Per rule item (row of listSack): its growth semaphores (per direction 1 = growth allowed)
    // and its infection colour 0x00BBGGRR.
    std::span<const int32_t[morvalen::kDirectionCount], morvalen::kRuleItemCount> RuleSemaphores() const {
        return ruleSemaphores;
    }
    std::span<const TColor, morvalen::kRuleItemCount> RuleColors() const { return ruleColors; }

    // The time of day, as a fraction of a day, that the elapsed time of ShowProgress counts from.
    // Every run sets it when it starts.
    void SetStartTime(double timeOfDay) { startTime = timeOfDay; }

signals:
    // The user closed the window; it deletes itself once control is back in the event loop.
    void released();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormClose(QCloseEvent *event);
    void listSackClick();
    void listSackItemClicked(QListWidgetItem *item);
    void listSackSelectionChanged();
    void SemaphoreMouseDown(TShape *shape, Qt::MouseButton button);
    void PaintSemaphore(TShape *shape);
    void chkUseSingleColorPropertiesChange();
    void shpInfectColorBrushChanged(uint color);
    void shpInfectColorMouseDown(TShape *shape, Qt::MouseButton button);
    void comboKernelsPropertiesChange();
    void chkInactiveColorPropertiesChange();
    void btnGetDominantClick();
    void btnUndoClick();

    // RunDriver.cpp. A click asks the host for its pictures, takes and binds them, reads the
    // panel into the engine and runs the stages.
    void btnRunClick();
    bool CheckHostImages();
    // Without a contour picture, contour seeding becomes random seeding and the contour fix goes off.
    void FallBackWithoutContour();
    // Seeding, infection and post-processing with their labels, progress and host notices.
    void RunStages(const WorkImage *output);
    // The current stage makes about `reports` progress reports in all (0: unknown).
    void BeginStageProgress(int reports);

    // Drops user input while a run lasts and turns Escape into a stop of the infection stage.
    class RunGate;

    class HandlerGuard;
    // The host's answer to `request`, or 0 when the host gave no callback or the window was
    // released. Check Released() after it: the host may have shut the module down meanwhile.
    intptr_t SendRequest(int32_t request, intptr_t a = 0);
    // The selected rule item, 0..12.
    int SelectedRuleItem() const { return FSelectedRuleItem; }
    void SetStayOnTop(bool on);
    void ApplySkins();

    HostCallback hostCallback = nullptr;
    intptr_t hostContext = 0;
    intptr_t instanceTag = 0;

    // Answers to requests 1..7 of the last run (index = request - 1).
    std::array<intptr_t, 7> hostAnswers{};

    std::array<TShape *, morvalen::kDirectionCount> semaphoreShapes{};  // shape i stands for direction i
    std::array<QLineEdit *, 9> kernelEdits{};                           // the 3x3 kernel, row by row from the top
    std::vector<QWidget *> tableControls;  // the control table's controls by row (null for one the window lacks)
    int32_t ruleSemaphores[morvalen::kRuleItemCount][morvalen::kDirectionCount] = {};  // 1 = growth allowed
    TColor ruleColors[morvalen::kRuleItemCount] = {};
    bool ruleUseSingleColor[morvalen::kRuleItemCount] = {};
    std::unique_ptr<morvalen::CellAutomata> automata;
    double startTime = 0.0;  // time of day, as a fraction of a day, when the last run started

    std::unique_ptr<Ui::TfrmMorvalen> ui;
    QColorDialog *colorDialog = nullptr;
    std::unique_ptr<QWindow> FForeignHostWindow;  // the host's window when it is not one of this process's
    QPointer<QWindow> FHostWindow;                // the transient parent, or none
    int FSelectedRuleItem = morvalen::kRandomDirectionItem;
    qint64 FRandomSeed = -1;
    bool FCloseHandlerActive = true;
    bool FRestyling = false;  // re-showing after a window-flag change is not a new showing
    int FHandlerDepth = 0;    // handlers waiting for the host or a dialog, nested
    bool FReleased = false;
    int FProgressSeconds = -1;  // the elapsed second ShowProgress formatted last, as FProgressText
    QString FProgressText;
    RunGate *FRunGate = nullptr;  // set while the stages run
    bool FInfectionOver = false;  // of the run under way: a stop no longer applies
    bool FRunStopped = false;     // a stop ended the growth of the run under way or the last one
    int FRunProgress = -1;
    int FStageReports = 0;   // progress reports of the current stage
    int FStageExpected = 0;  // reports the current stage makes in all, 0 when unknown
};

#endif
