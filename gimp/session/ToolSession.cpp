// Serving the tool window from one GIMP image.
#include "ToolSession.h"

#include "EffectSettings.h"
#include "PanelSettings.h"
#include "PluginApplication.h"
#include "ProcedureSettings.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <vector>

namespace effect = morvalen::effect;

namespace gimphost {

namespace {

// Tick runs at this period to follow a run's stage and progress, and to check the image between
// runs.
constexpr int kTickMs = 100;
// Checking the image costs a few calls to GIMP: every half second while no run lasts.
constexpr int kTicksPerCheck = 5;
// The delay AfterRun waits before trying again while a run still holds the window.
constexpr int kAfterRunRetryMs = 20;
// The stage in which Escape no longer stops anything.
constexpr const char *kPostProcessing = "Post processing...";

// Gives the few words for the stage label; Say puts the full reason in its tooltip.
QString ShortText(NoTarget kind) {
    switch (kind) {
        case NoTarget::None: return QStringLiteral("Ready");
        case NoTarget::ImageClosed: return QStringLiteral("Image closed");
        case NoTarget::LayerGroup: return QStringLiteral("Layer group: pick a layer");
        case NoTarget::Locked: return QStringLiteral("Pixels locked");
        case NoTarget::NotPaintable: return QStringLiteral("Layer cannot be painted");
        case NoTarget::OutsideSelection: return QStringLiteral("Selection misses the layer");
    }
    return {};
}

// The window's settings as the effect library lists them.
std::vector<effect::SettingItem> WindowItems(QWidget *window) {
    std::vector<effect::SettingItem> items;
    for (const host::PanelSetting &setting : host::ReadSettings(window))
        items.push_back({setting.ruleItem, setting.name.toStdString(), setting.value.toStdString()});
    return items;
}

// The window's settings, through the library's settings so that the text always reads back.
effect::Settings WindowSettings(QWidget *window) {
    // Each item goes through PresetText and PresetAssignments and then into Set. Set's result is
    // not checked, so an item it refuses stays at its default.
    effect::Settings settings;
    for (const std::string &item :
         effect::PresetAssignments(effect::PresetText(WindowItems(window), effect::Settings().List())))
        settings.Set(item);
    return settings;
}

}  // namespace

// The watcher sees every event before the module's filter, which lets Escape and close requests
// reach Watch during a run. Under any application other than PluginApplication no watcher is set,
// and Watch never runs.
ToolSession::ToolSession(ImageLink &image) : image_(image) {
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &ToolSession::Tick);
    if (auto *application = dynamic_cast<PluginApplication *>(QCoreApplication::instance()))
        application->SetWatcher([this](QObject *receiver, QEvent *event) { Watch(receiver, event); });
}

// The watcher is removed first, so no event reaches Watch while the members are being torn down.
ToolSession::~ToolSession() {
    if (auto *application = dynamic_cast<PluginApplication *>(QCoreApplication::instance()))
        application->SetWatcher(nullptr);
    tick_.stop();
    controls_.reset();
    module_.reset();  // closes the window while the session's pictures still live
}

bool ToolSession::Open(const QString &modulePath, const effect::Settings &settings, QString *error) {
    module_ = host::EffectModule::Load(modulePath, error);
    if (!module_) return false;
    session_.SetKeepHistory(false);
    session_.SetContours(true);
    // The picture is given later, with each run (StartRun) and on RequestDominantColor.
    session_.SetTile(image_.Tile());
    // The top-level widgets from before Execute let FindToolWindow tell apart the window the
    // module opens.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    // The module gets the image window's handle as its parent, the static Callback as its entry
    // point, and this session as the context it passes back.
    module_->Execute(static_cast<intptr_t>(image_.Window()), &ToolSession::Callback, reinterpret_cast<intptr_t>(this),
                     1);
    panel_ = host::PanelAutomation(host::PanelAutomation::FindToolWindow(before));
    QWidget *window = panel_.Window();
    if (window == nullptr) {
        *error = QStringLiteral("module %1 opened no tool window named %2")
                     .arg(module_->Path(), QLatin1String(host::PanelAutomation::kWindowName));
        return false;
    }
    QString refused;
    // Refused settings do not fail Open: the label says so, and its tooltip lists the reasons.
    if (!host::HandToWindow(panel_, settings, &refused)) Say(QStringLiteral("Settings not all taken"), refused);
    controls_ = std::make_unique<SessionControls>(window);
    connect(controls_.get(), &SessionControls::stopClicked, this, &ToolSession::StopRun);
    connect(controls_.get(), &SessionControls::lookChosen, this, &ToolSession::ChooseLook);
    baseTitle_ = window->windowTitle();
    StayAboveHostOnly(window);
    // The module made the window transient for GIMP's and centred it there; beside is better.
    if (const QRect host = image_.WindowGeometry(); !host.isEmpty()) {
        const QScreen *screen = QGuiApplication::screenAt(host.center());
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        // The frame is not known before the window manager framed it: a title bar's height is allowed for.
        if (screen != nullptr)
            window->move(PlaceBeside(host, screen->availableGeometry(), window->size() + QSize(0, 30)));
    }
    // The first availability check happens at once; after that tick_ keeps it current.
    UpdateAvailability();
    tick_.start();
    return true;
}

// Blocks in a local loop until the window is destroyed or the module reports it closed. Serve
// quits loop_ in the latter case. loop_ is cleared afterward so Serve no longer quits a finished
// loop.
void ToolSession::Run() {
    QWidget *window = Window();
    if (window == nullptr) return;
    window->show();
    window->raise();
    window->activateWindow();
    QEventLoop loop;
    loop_ = &loop;
    // Also when the window goes some other way than by its close notice.
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    // If showing the window already made it go, the loop is not entered, since no destroyed signal
    // would come to end it.
    if (Window() != nullptr) loop.exec();
    loop_ = nullptr;
    tick_.stop();
}

// While the window is open and nothing was kept, the text is read from the window now. After
// RequestWindowClosed it is the text kept then. With neither, the result is empty.
std::string ToolSession::KeptSettings() {
    if (QWidget *window = Window(); window != nullptr && kept_.empty())
        return ProcedureSettingsText(WindowSettings(window));
    return kept_;
}

// Exceptions are caught here because the function is noexcept and is called by the module. Any
// problem is reported on stderr and answered with 0; a null context is also answered with 0.
intptr_t ToolSession::Callback(intptr_t context, int32_t request, intptr_t a, intptr_t /*b*/) noexcept {
    if (context == 0) return 0;
    try {
        return reinterpret_cast<ToolSession *>(context)->Serve(request, a);
    } catch (const std::exception &problem) {
        std::fprintf(stderr, "morvalen-gimp: cannot answer request %d: %s\n", static_cast<int>(request),
                     problem.what());
        return 0;
    }
}

// Requests the session must act on are handled here; all others go straight to session_.Answer.
intptr_t ToolSession::Serve(int32_t request, intptr_t a) {
    switch (request) {
        case RequestOutputImage: return StartRun(a);
        case RequestSeedingDone:
            if (running_) image_.ShowProgress(QStringLiteral("Infecting..."), 0.0);
            return session_.Answer(request, a);
        case RequestRunDone: return FinishRun(a);
        case RequestUndo: UndoLastRun(); return 0;
        // The picture is read again from the layer first, so the dominant colour reflects the
        // layer as it is now, not as the last run found it.
        case RequestDominantColor: RefreshPicture(); return session_.Answer(request, a);
        case RequestWindowClosed: {
            // The settings are kept before the window goes, so that KeptSettings can still answer
            // after Run returns.
            if (QWidget *window = Window()) kept_ = ProcedureSettingsText(WindowSettings(window));
            running_.reset();
            tick_.stop();
            const intptr_t answer = session_.Answer(request, a);
            if (loop_ != nullptr) loop_->quit();
            return answer;
        }
        default: return session_.Answer(request, a);
    }
}

// Flags from the previous run are cleared. An answer of 0 (no target, or pixels that cannot be
// read) keeps the module from running. Otherwise the target stays in running_ until FinishRun or
// Tick lets it go.
intptr_t ToolSession::StartRun(intptr_t a) {
    running_.reset();
    stopAsked_ = closeAsked_ = false;
    TargetCheck check;
    std::unique_ptr<PaintTarget> target = image_.Target(&check);
    if (!target) {
        // The module answers "none" by not running; the label says why.
        shownRefusal_ = check.kind;
        Say(ShortText(check.kind), check.reason);
        return 0;
    }
    QImage colors = target->Colors();
    if (colors.isNull()) {
        Say(QStringLiteral("Out of memory"), QStringLiteral("There is no memory for the layer's pixels."));
        return 0;
    }
    session_.SetPicture(colors);
    session_.SetTile(image_.Tile());
    running_ = std::move(target);
    image_.ShowProgress(QStringLiteral("Seeding..."), -1.0);
    return session_.Answer(RequestOutputImage, a);
}

intptr_t ToolSession::FinishRun(intptr_t a) {
    // Only a run that session_ counted as completed is committed. A done request with no running_,
    // or one that completed nothing, just passes the answer back.
    const int runsBefore = session_.CompletedRuns();
    const intptr_t answer = session_.Answer(RequestRunDone, a);
    if (!running_ || session_.CompletedRuns() == runsBefore) return answer;
    std::unique_ptr<PaintTarget> target = std::move(running_);
    image_.EndProgress();
    if (closeAsked_) {
        // Cancelled: nothing goes into the image, and the window goes once the run lets go of it.
        AfterRun([this] {
            if (QWidget *window = Window()) window->close();
        });
        return answer;
    }
    QString error;
    // The undo step is named by whether Stop or Escape ended the run. If Commit fails, the target
    // is dropped and lastRun_ keeps the earlier run.
    if (!target->Commit(session_.Picture(), QLatin1String(stopAsked_ ? kStoppedUndoName : kUndoName), &error)) {
        Say(QStringLiteral("Not painted"), error);
        return answer;
    }
    // The newest run replaces any earlier one, so only the latest committed run can be undone.
    lastRun_ = std::move(target);
    // The stopped message waits until the module reports the run is no longer active.
    if (stopAsked_) AfterRun([this] { Say(QLatin1String(kStopped)); });
    UpdateAvailability();
    return answer;
}

// WhyNoUndo refuses when the region changed since the commit. A successful undo clears lastRun_,
// so a second request says "Nothing to undo".
void ToolSession::UndoLastRun() {
    if (!lastRun_) {
        Say(QStringLiteral("Nothing to undo"), QStringLiteral("No run of this window is left to take back."));
        return;
    }
    if (const QString why = lastRun_->WhyNoUndo(); !why.isEmpty()) {
        Say(QStringLiteral("Undo not possible"), why);
        return;
    }
    QString error;
    if (!lastRun_->Undo(QLatin1String(kUndoOfRunName), &error)) {
        Say(QStringLiteral("Undo failed"), error);
        return;
    }
    lastRun_.reset();
    Say(QStringLiteral("Undone"));
    UpdateAvailability();
}

void ToolSession::RefreshPicture() {
    TargetCheck check;
    // With no target, or pixels that cannot be read, the session keeps its earlier picture.
    if (const std::unique_ptr<PaintTarget> target = image_.Target(&check)) {
        QImage colors = target->Colors();
        if (!colors.isNull()) session_.SetPicture(colors);
    }
}

bool ToolSession::RunActive() const {
    QWidget *window = Window();
    return window != nullptr && window->property("runActive").toBool();
}

void ToolSession::Tick() {
    QWidget *window = Window();
    if (window == nullptr) return;
    const bool active = RunActive();
    if (controls_) controls_->ShowRunning(active);
    if (active) {
        idleTicks_ = 0;
        // The module's percent is turned into a fraction. For example 40 gives 0.4, and a negative
        // value gives -1, which means unknown.
        const int percent = window->property("runProgress").toInt();
        if (running_) image_.ShowProgress(panel_.StageText(), percent < 0 ? -1.0 : percent / 100.0);
        return;
    }
    if (running_) {
        // A run the module refused after request 1 (an empty seed sack): nothing came back.
        running_.reset();
        image_.EndProgress();
    }
    // idleTicks_ is reset during runs, so the first idle tick after a run checks at once. After
    // that the image is checked every fifth tick, which is every 500 ms.
    if (idleTicks_++ % kTicksPerCheck == 0) UpdateAvailability();
}

// Nothing is done during a run. Otherwise Run is enabled only when the target can be painted, and
// Undo only when there is a run to take back and the image is still open.
void ToolSession::UpdateAvailability() {
    QWidget *window = Window();
    if (window == nullptr || RunActive()) return;
    SetTitle();
    const TargetCheck check = image_.Check();
    if (auto *run = window->findChild<QPushButton *>(QStringLiteral("btnRun")))
        run->setEnabled(check.kind == NoTarget::None);
    if (auto *undo = window->findChild<QPushButton *>(QStringLiteral("btnUndo")))
        undo->setEnabled(lastRun_ != nullptr && check.kind != NoTarget::ImageClosed);
    // The label is only touched when the kind changes, so messages written since then stay until
    // the state changes again.
    if (check.kind == shownRefusal_) return;
    shownRefusal_ = check.kind;
    // A message of the session's own that no longer holds gives way to "Ready".
    if (check.kind != NoTarget::None)
        Say(ShortText(check.kind), check.reason);
    else if (!said_.isEmpty() && panel_.StageText() == said_)
        Say(ShortText(NoTarget::None));
}

void ToolSession::Watch(QObject *receiver, QEvent *event) {
    // Only key presses and close events matter, and only during a run; everything else passes
    // through untouched.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::Close) return;
    QWidget *window = Window();
    if (window == nullptr || !RunActive()) return;
    if (event->type() == QEvent::KeyPress) {
        // The module ends the growth on it; after the growth there is nothing left to stop.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && panel_.StageText() != kPostProcessing) {
            stopAsked_ = true;
            if (controls_) controls_->ShowStopping();
        }
        return;
    }
    // Only a spontaneous close counts, one that comes from the window system to the widget or its
    // QWindow. closeAsked_ makes repeated requests send only one Escape.
    if (event->spontaneous() && !closeAsked_ && (receiver == window || receiver == window->windowHandle())) {
        // The module drops the close while it runs: the run is stopped, and cancelled when it ends.
        closeAsked_ = true;
        StopRun();
    }
}

// Sends the same Escape the module reacts to. Watch then marks the stop, unless the run is already
// in post processing.
void ToolSession::StopRun() {
    QWidget *window = Window();
    if (window == nullptr || !RunActive()) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);  // Watch hears it too
}

void ToolSession::ChooseLook(const QString &name) {
    QWidget *window = Window();
    if (window == nullptr || RunActive()) return;
    // The look is applied to default settings first, so every control it sets is compared against
    // the window below.
    effect::Settings look;
    std::string error;
    if (!effect::ApplyLook(look, name.toStdString(), &error)) {
        Say(QStringLiteral("No such look"), QString::fromStdString(error));
        return;
    }
    // Only what differs from the window now is set, as a user would set it.
    QStringList refused;
    // The window's items are the base here, so PresetText yields only the items where the look
    // differs from the window.
    for (const std::string &item : effect::PresetAssignments(effect::PresetText(look.List(), WindowItems(window)))) {
        QString why;
        if (!panel_.Set(QString::fromStdString(item), &why)) refused << why;
    }
    if (refused.isEmpty())
        Say(QStringLiteral("Look: %1").arg(name));
    else
        Say(QStringLiteral("Look not all taken"), refused.join(QLatin1Char('\n')));
}

// Runs `step` once the module's run no longer holds the window: a first try at 0 ms, then again
// every kAfterRunRetryMs while RunActive is still true.
void ToolSession::AfterRun(std::function<void()> step) {
    QTimer::singleShot(0, this, [this, step = std::move(step)]() mutable {
        if (!RunActive()) return step();
        // Not 0: timers posted now would fire again within the run's same pump of events.
        QTimer::singleShot(kAfterRunRetryMs, this,
                           [this, step = std::move(step)]() mutable { AfterRun(std::move(step)); });
    });
}

void ToolSession::Say(const QString &shortText, const QString &reason) {
    QWidget *window = Window();
    auto *stage = window ? window->findChild<QLabel *>(QStringLiteral("labStage")) : nullptr;
    // Without labStage nothing is said and said_ keeps its earlier text.
    if (stage == nullptr) return;
    stage->setText(shortText);
    stage->setToolTip(reason);
    said_ = shortText;
}

void ToolSession::SetTitle() {
    QWidget *window = Window();
    if (window == nullptr) return;
    // Gives, for example, "<base title> – chelsea.png-1", with " (closed)" added once the image is
    // closed. The title is only set when it changes.
    const QString title =
        QStringLiteral("%1 \u2013 %2%3")
            .arg(baseTitle_, image_.Name(), image_.IsOpen() ? QString() : QStringLiteral(" (closed)"));
    if (window->windowTitle() != title) window->setWindowTitle(title);
}

}  // namespace gimphost
