// The "Run" button: one complete run of the effect on the host's pictures with the panel's
// settings. Everything the click allocates (the sack and the tiled background) is owned here and
// released on every way out, an exception in a stage included.
//
// The host's pictures are checked before anything touches them: a run they cannot carry ends
// with the reason in the stage label, sends neither request 21 nor 25 and leaves them as they
// were. A host that shuts the module down while it answers a request ends the click there.
//
// A click in steps: CheckHostImages asks for the pictures (requests 1 to 7), TakeRunPictures
// takes them and builds the tiled background, a host without a contour makes the panel fall back
// from contour seeding, BindRunPictures hands the pictures to the engine, ReadPanel turns the
// controls into the engine's settings, kernel and sack (through the effect library's mapping,
// the one every host of the library uses), and RunStages runs the three stages.
#include "frmMorvalenU.h"

#include "morvalen/AutomataVocabulary.h"
#include "morvalen/IplImageUnit.h"
#include "ui_frmMorvalenU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTime>
#include <QWindow>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

using namespace morvalen;

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

double TimeOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / kMillisecondsPerDay; }

// Why the host's pictures cannot carry a run, shown in the stage label instead of running.
constexpr char kPictureMissing[] = "Picture missing";
constexpr char kPictureEmpty[] = "Picture empty";
constexpr char kPictureTooLarge[] = "Picture too large";
constexpr char kPicturesDiffer[] = "Pictures do not match";
constexpr char kPictureFormat[] = "Picture format not supported";
constexpr char kPictureDataShort[] = "Picture data too short";
constexpr char kTileUnusable[] = "Background tile not usable";
constexpr char kPicturesRefused[] = "Pictures not usable";

int64_t PaddedRow(int32_t width, int32_t channels) { return (static_cast<int64_t>(width) * channels + 3) / 4 * 4; }

// Why `image` cannot be walked as a width x height picture of `channels` 8-bit channels with
// rows padded to 4 bytes, or null when it can. Header fields the host left at 0 are not checked;
// a pixel block shorter than the rows it must hold is refused.
const char *PictureProblem(const WorkImage *image, int32_t width, int32_t height, int32_t channels) {
    if (!image || !image->imageData) return kPictureMissing;
    if (image->width != width || image->height != height) return kPicturesDiffer;
    const int64_t stride = PaddedRow(width, channels);
    if ((image->channels != 0 && image->channels != channels) || (image->depth != 0 && image->depth != 8) ||
        (image->widthStep != 0 && image->widthStep != stride))
        return kPictureFormat;
    if (image->imageSize != 0 && image->imageSize < stride * height) return kPictureDataShort;
    return nullptr;
}

// Why the answers to requests 1 to 4 and 6 (a contour without a picture counts as none) cannot
// carry a run, or null when they can. Nothing is touched before this says yes.
const char *RunPicturesProblem(const std::array<intptr_t, 7> &answers) {
    const auto image = [&answers](int32_t request) {
        const auto *answer = reinterpret_cast<const HostImage *>(answers[request - 1]);
        return answer ? answer->image : nullptr;
    };
    const WorkImage *output = image(RequestOutputImage);
    if (!output) return kPictureMissing;
    const int32_t width = output->width, height = output->height;
    if (width <= 0 || height <= 0) return kPictureEmpty;
    // The engine's neighbour offsets are 32-bit byte offsets from the first pixel.
    if (height > std::numeric_limits<int32_t>::max() / (3 * static_cast<int64_t>(width) + 3)) return kPictureTooLarge;
    const std::pair<int32_t, int32_t> pictures[] = {
        {RequestOutputImage, 3}, {RequestSourceImage, 3}, {RequestNextCellImage, 1}, {RequestCellImage, 1}};
    for (const auto &[request, channels] : pictures)
        if (const char *problem = PictureProblem(image(request), width, height, channels)) return problem;
    if (const WorkImage *contour = image(RequestContourImage)) return PictureProblem(contour, width, height, 1);
    return nullptr;
}

// A one-channel background of width x height covered with copies of the host's tile, row of
// tiles by row of tiles from row 0 and column 0 in storage order; copies at the right and top
// edges are cut off. Each tile row the background takes is read through ScanLine once and checked
// before anything is copied from it: it must be there, and lie one padded tile width above the
// row before it in storage order (the host's rows are bottom-up in one block). A tile of two rows
// or more has two rows checked even under a picture one row high, which bounds its width; a
// one-row tile can only be taken at its word. None when a row fails (the bitmap contradicts its
// size) or memory runs out; the host's pixels are only read.
imaging::OwnedImage BuildTiledBackground(HostBitmap *tile, int32_t width, int32_t height) {
    const int32_t tileWidth = tile->GetWidth();
    const int32_t tileHeight = tile->GetHeight();
    if (tileWidth < 1 || tileHeight < 1) return nullptr;
    imaging::OwnedImage background = CreateImageHeader(width, height, kGrayImage);
    if (!background || !imaging::AllocateImage(background.get(), true, 0)) return nullptr;
    const auto tileStride = static_cast<uintptr_t>(PaddedRow(tileWidth, 1));
    const int32_t rowsNeeded = std::min(tileHeight, std::max(height, 2));
    uintptr_t below = 0;  // the address of the tile row before, in storage order
    for (int32_t k = 0; k < rowsNeeded; ++k) {
        const uint8_t *row = tile->ScanLine(tileHeight - 1 - k);
        const auto at = reinterpret_cast<uintptr_t>(row);
        if (row == nullptr || (k > 0 && at - below != tileStride)) return nullptr;
        below = at;
        if (k >= height) continue;
        // Background row k takes the tile row across; the rows a tile height apart copy it whole.
        uint8_t *first = background->imageData + static_cast<int64_t>(k) * background->widthStep;
        for (int32_t x = 0; x < width; x += tileWidth)
            std::memcpy(first + x, row, static_cast<size_t>(std::min(tileWidth, width - x)));
        for (int64_t y = int64_t{k} + tileHeight; y < height; y += tileHeight)
            std::memcpy(background->imageData + y * background->widthStep, first, static_cast<size_t>(width));
    }
    return background;
}

// The pictures of one run: the host's, and the tiled background the click owns.
struct RunPictures {
    WorkImage *output = nullptr, *source = nullptr, *cell = nullptr, *nextCell = nullptr;
    WorkImage *contour = nullptr;  // none when the host has none
    imaging::OwnedImage tiledBackground;
};

// Takes the pictures of the host's answers to requests 1 to 7 and builds the tiled background
// when the host has a tile. Returns why the pictures cannot carry a run, or null.
const char *TakeRunPictures(const std::array<intptr_t, 7> &answers, RunPictures &pictures) {
    if (const char *problem = RunPicturesProblem(answers)) return problem;
    const auto answer = [&answers](int32_t request) { return reinterpret_cast<HostImage *>(answers[request - 1]); };
    HostImage *output = answer(RequestOutputImage);
    if (auto *tile = reinterpret_cast<HostBitmap *>(answers[RequestBackgroundTile - 1])) {
        const int32_t width = output->bitmap ? output->bitmap->GetWidth() : output->image->width;
        const int32_t height = output->bitmap ? output->bitmap->GetHeight() : output->image->height;
        if (width != output->image->width || height != output->image->height) return kPicturesDiffer;
        pictures.tiledBackground = BuildTiledBackground(tile, width, height);
        if (!pictures.tiledBackground) return kTileUnusable;
    }
    pictures.output = output->image;
    pictures.source = answer(RequestSourceImage)->image;
    pictures.cell = answer(RequestCellImage)->image;
    pictures.nextCell = answer(RequestNextCellImage)->image;
    // A contour answer without a picture is no contour.
    const HostImage *contour = answer(RequestContourImage);
    pictures.contour = contour ? contour->image : nullptr;
    return nullptr;
}

// Clears the cell picture and binds the run's pictures to the engine; false when it refuses them.
bool BindRunPictures(CellAutomata &engine, const RunPictures &pictures) {
    imaging::SetImage(pictures.cell, 0);
    return engine.Prepare(pictures.output, pictures.source, pictures.cell, pictures.nextCell, pictures.contour,
                          pictures.tiledBackground.get());
}

// What a user does with keyboard, mouse, pen, touch or the window manager's close button.
bool IsUserInput(const QEvent *event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        case QEvent::Close: return event->spontaneous();
        default: return false;
    }
}

bool IsMouseInput(const QEvent *event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return true;
        default: return false;
    }
}

bool IsEscape(const QEvent *event) {
    return (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
           static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

bool IsStopControl(const QWidget *widget) {
    for (; widget != nullptr; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        if (widget->property(kRunStopControlProperty).toBool()) return true;
    return false;
}

bool InWindowWithStopControl(QObject *watched) {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget == nullptr) return false;
    const QList<QWidget *> children = widget->window()->findChildren<QWidget *>();
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget *child) { return child->property(kRunStopControlProperty).toBool(); });
}

// The widget a mouse event that the window system delivers to `window` goes on to: the one under
// the pointer in the widget window it belongs to. Null for a window without widgets.
QWidget *WidgetUnderMouse(const QWindow *window, const QMouseEvent *event) {
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window) continue;
        QWidget *child = top->childAt(event->position().toPoint());
        return child != nullptr ? child : top;
    }
    return nullptr;
}

}  // namespace

// Installed on the application for the stages of one run. The run itself dispatches nothing:
// only Pump() lets events through, and then every user input event is dropped (a click made
// during a run is never replayed after it), except Escape, which stops the infection stage (and
// after it goes to a window with a host's stop control), and mouse input to that control. The
// window counts as busy in a handler meanwhile, so a host that shuts the module down from a timer
// leaves the run to end first.
class TfrmMorvalen::RunGate : public QObject {
public:
    static constexpr qint64 kPumpIntervalMs = 100;

    explicit RunGate(TfrmMorvalen &window) : window_(window) {
        window_.FRunGate = this;
        window_.FInfectionOver = false;
        window_.FRunStopped = false;
        ++window_.FHandlerDepth;
        clock_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~RunGate() override {
        // What came in since the last pump is dropped as well.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(this);
        --window_.FHandlerDepth;
        window_.FRunGate = nullptr;
        window_.FRunProgress = -1;
    }
    RunGate(const RunGate &) = delete;
    RunGate &operator=(const RunGate &) = delete;

    void Pump() {
        if (clock_.elapsed() < kPumpIntervalMs) return;
        QCoreApplication::processEvents();
        clock_.restart();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!IsUserInput(event)) return false;
        if (IsEscape(event)) {
            // A window with a shortcut on Escape (a dialog's Cancel) would get it as a shortcut
            // instead of a key press, and the shortcut is user input: claim the key, so that the
            // window system delivers it as a key press.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (!window_.FInfectionOver) {
                window_.automata->StopInfection();
                window_.FRunStopped = true;
                return true;
            }
            // Once the growth is over, Escape in a window with a host's stop control is that
            // window's own (a progress dialog's Cancel), as a click on the control would be.
            return !InWindowWithStopControl(watched);
        }
        if (IsMouseInput(event)) return !ReachesStopControl(watched, static_cast<QMouseEvent *>(event));
        return true;
    }

private:
    // Whether a mouse event goes to a host's stop control. A click on the screen comes to the
    // window first and only then, if that lets it through, to the widget under the pointer; the
    // release goes to the widget that took the press, wherever the pointer is by then.
    bool ReachesStopControl(QObject *watched, const QMouseEvent *event) {
        if (auto *widget = qobject_cast<QWidget *>(watched)) return IsStopControl(widget);
        auto *window = qobject_cast<QWindow *>(watched);
        if (window == nullptr) return false;
        if (event->type() == QEvent::MouseButtonRelease && stopPressed_) {
            stopPressed_ = event->buttons() != Qt::NoButton;
            return true;
        }
        if (!IsStopControl(WidgetUnderMouse(window, event))) return false;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            stopPressed_ = true;
        return true;
    }

    TfrmMorvalen &window_;
    QElapsedTimer clock_;
    bool stopPressed_ = false;  // a press went to a stop control: its release goes there too
};

bool TfrmMorvalen::CheckHostImages() {
    for (int32_t request = RequestOutputImage; request <= RequestBackgroundTile; ++request)
        hostAnswers[request - 1] = SendRequest(request);
    return hostAnswers[RequestOutputImage - 1] != 0 && !Released();
}

void TfrmMorvalen::BeginStageProgress(int reports) {
    FStageReports = 0;
    FStageExpected = std::max(reports, 0);
    FRunProgress = FStageExpected > 0 ? 0 : -1;
}

void TfrmMorvalen::ShowProgress() {
    if (FStageExpected > 0)
        FRunProgress = static_cast<int>(std::min<int64_t>(100, int64_t{++FStageReports} * 100 / FStageExpected));
    if (FRunGate) FRunGate->Pump();
    double elapsed = TimeOfDay() - startTime;
    if (elapsed < 0) elapsed += 1.0;  // the run went past midnight
    const int milliseconds = static_cast<int>(elapsed * kMillisecondsPerDay) % static_cast<int>(kMillisecondsPerDay);
    // The stages report once per row, many times a second: format only when the second changes,
    // and repaint only when the label would show something new.
    const int seconds = milliseconds / 1000;
    if (seconds != FProgressSeconds) {
        FProgressSeconds = seconds;
        FProgressText = QTime::fromMSecsSinceStartOfDay(seconds * 1000).toString(QStringLiteral("H:mm:ss"));
    }
    if (ui->labTime->text() == FProgressText) return;
    ui->labTime->setText(FProgressText);
    ui->labTime->repaint();
}

effect::EngineSetup TfrmMorvalen::ReadPanel(bool hasContour) const {
    return effect::ToEngineSetup(CurrentSettings(), hasContour);
}

void TfrmMorvalen::FallBackWithoutContour() {
    if (ui->rbtSeedContour->isChecked()) ui->rbtSeedRandom->setChecked(true);
    ui->chkContourFix->setChecked(false);
}

void TfrmMorvalen::RunStages(const WorkImage *output) {
    startTime = TimeOfDay();
    ui->labTime->setText(QStringLiteral("0:00:00"));

    const ProgressCallback progress = [this] { ShowProgress(); };
    const RunGate gate(*this);
    ui->labStage->setText(QStringLiteral("Seeding..."));
    BeginStageProgress(0);
    if (FRandomSeed >= 0) automata->SeedRandom(static_cast<uint64_t>(FRandomSeed));
    automata->Seed(progress);
    ui->labTime->repaint();

    ui->labStage->setText(QStringLiteral("Infecting..."));
    ui->labStage->repaint();
    SendRequest(RequestSeedingDone);
    if (Released()) return;  // the host shut the module down: its pictures may be gone
    BeginStageProgress(automata->settings.maxIterations);
    automata->Infect(progress);
    FInfectionOver = true;

    ui->labStage->setText(QStringLiteral("Post processing..."));
    ui->labStage->repaint();
    BeginStageProgress(output->height);
    automata->PostProcess(progress);
    SendRequest(RequestRunDone);
    if (Released()) return;
    ui->labStage->setText(QStringLiteral("Ready"));
}

void TfrmMorvalen::btnRunClick() {
    if (FRunGate) return;  // a run is under way: a click that reaches the button now is not the user's
    try {
        if (!CheckHostImages()) return;
        // A run the pictures cannot carry says why and leaves the host's pictures as they were.
        const auto refuse = [this](const char *why) { ui->labStage->setText(QString::fromLatin1(why)); };
        RunPictures pictures;
        if (const char *problem = TakeRunPictures(hostAnswers, pictures)) return refuse(problem);
        if (!pictures.contour) FallBackWithoutContour();  // the window shows what the run does
        if (!BindRunPictures(*automata, pictures)) return refuse(kPicturesRefused);

        effect::EngineSetup panel = ReadPanel(pictures.contour != nullptr);
        if (panel.kernel) automata->kernel = *panel.kernel;  // other colour modes keep the kernel as it is
        if (panel.sack.empty()) {
            ui->labStage->setText(QStringLiteral("Seed sack empty!"));
            return;
        }
        // The engine points into the click's sack only while the click lasts.
        AutomataSettings &settings = automata->settings;
        settings = panel.settings;
        settings.sack = panel.sack.data();
        settings.sackSize = static_cast<int32_t>(panel.sack.size());
        struct SackRelease {
            AutomataSettings &settings;
            ~SackRelease() {
                settings.sack = nullptr;
                settings.sackSize = 0;
            }
        } sackRelease{settings};

        RunStages(pictures.output);
    } catch (const std::exception &error) {
        // The stage label keeps the stage that failed; nothing of the click is left allocated.
        qWarning("Image Morvalen: the run stopped: %s", error.what());
    } catch (...) {
        qWarning("Image Morvalen: the run stopped on an unknown error");
    }
}
