// The module as a careless or hostile host drives it: every answer comes from the input. Picture
// headers may lie about their size, channels, depth, stride and data size, answers or their
// `image` fields may be null, bitmaps may claim another size than their rows have, and the host
// may shut the module down, hide or show its window, or open another one from inside any
// request. Every buffer the host hands over is allocated exactly as large as the host claims it
// is, so that any access outside it is caught; only claims the module cannot check are kept
// honest (a one-row tile is as wide as it says).
#include "morvalen/HostProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
int32_t PPI_Execute(intptr_t hostWindow, HostCallback callback, intptr_t hostContext, intptr_t instanceTag);
int32_t PPI_Shutdown(void);
void PPI_Svc(int32_t code, intptr_t unused);
}

namespace {

constexpr int32_t kMaxSide = 16;

int32_t PaddedRow(int32_t bytes) { return (std::max(bytes, 0) + 3) / 4 * 4; }

// Rows bottom-up in one block of `rows` x `rowBytes` bytes; rows it does not have are null.
class FuzzBitmap final : public HostBitmap {
public:
    uint8_t *ScanLine(int32_t row) override {
        if (!block || row < 0 || row >= rows) return nullptr;
        return block + static_cast<size_t>(rows - 1 - row) * rowBytes;
    }
    void Unused() override {}
    int32_t GetHeight() override { return claimedHeight; }
    int32_t GetWidth() override { return claimedWidth; }

    uint8_t *block = nullptr;
    int32_t rows = 0, rowBytes = 0, claimedWidth = 0, claimedHeight = 0;
};

enum Action { None, Shutdown, Hide, Show, Execute, ShutdownAndExecute };

struct FuzzHost {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::array<WorkImage, 7> images{};
    std::array<HostImage, 7> pictures{};
    FuzzBitmap outputBitmap, tile;
    intptr_t answers[26] = {};
    int32_t actOn = -1;  // the request during which the host calls the module back
    Action action = None;

    // Exactly `size` bytes (none for 0), filled with a pattern.
    uint8_t *Block(size_t size) {
        blocks.push_back(std::make_unique<uint8_t[]>(size));
        for (size_t i = 0; i < size; ++i) blocks.back()[i] = static_cast<uint8_t>(i * 37 + 11);
        return blocks.back().get();
    }
};

FuzzHost *host = nullptr;
QPointer<QWidget> window;  // the module's current window, as far as the host knows

// Mostly the honest value, sometimes one of the usual mistakes.
int32_t Claim(FuzzedDataProvider &input, int32_t honest, std::initializer_list<int32_t> mistakes) {
    if (input.ConsumeIntegralInRange<int>(0, 3) != 3) return honest;  // an exhausted input is honest
    const size_t pick = input.ConsumeIntegralInRange<size_t>(0, mistakes.size());
    return pick < mistakes.size() ? mistakes.begin()[pick] : input.ConsumeIntegralInRange<int32_t>(-2, 2 * kMaxSide);
}

// The answer to a picture request: none, a record without a picture, or a header whose fields are
// claims, over a block as large as they say.
intptr_t PictureAnswer(FuzzedDataProvider &input, int32_t request, int32_t width, int32_t height, int32_t channels) {
    HostImage &answer = host->pictures[request - 1];
    switch (input.ConsumeIntegralInRange<int>(0, 15)) {
        case 14: return 0;
        case 15: answer = {nullptr, nullptr}; return reinterpret_cast<intptr_t>(&answer);
        default: break;
    }
    WorkImage &image = host->images[request - 1];
    image = WorkImage{};
    image.headerSize = sizeof(WorkImage);
    image.width = Claim(input, width, {0, -1, width + 1, width - 1});
    image.height = Claim(input, height, {0, -1, height + 1, height - 1});
    image.channels = Claim(input, channels, {0, 1, 3, 4});
    image.depth = Claim(input, 8, {0, 16, 32});
    const int32_t perPixel = image.channels > 0 ? image.channels : channels;
    const int32_t padded = PaddedRow(image.width * perPixel);
    image.widthStep = Claim(input, padded, {0, padded + 4, padded - 4, image.width * perPixel});
    const int32_t stride = image.widthStep > 0 ? image.widthStep : padded;
    const int32_t needed = stride * std::max(image.height, 0);
    image.imageSize = Claim(input, needed, {0, needed - 1, needed / 2, -1, needed + 8});
    const size_t bytes = static_cast<size_t>(image.imageSize > 0 ? image.imageSize : needed);
    image.imageData = image.imageDataOrigin =
        input.ConsumeIntegralInRange<int>(0, 15) == 15 ? nullptr : host->Block(bytes);
    image.origin = 1;
    image.align = 4;
    answer = {nullptr, &image};
    return reinterpret_cast<intptr_t>(&answer);
}

void ReadBitmaps(FuzzedDataProvider &input, int32_t width, int32_t height) {
    // The output's bitmap only tells the picture's size.
    FuzzBitmap &output = host->outputBitmap;
    output.claimedWidth = Claim(input, width, {0, width + 1, width - 1});
    output.claimedHeight = Claim(input, height, {0, height + 1, height - 1});
    if (host->answers[RequestOutputImage] && input.ConsumeBool())
        host->pictures[RequestOutputImage - 1].bitmap = &output;

    if (!input.ConsumeBool()) return;
    FuzzBitmap &tile = host->tile;
    tile.rows = input.ConsumeIntegralInRange<int32_t>(0, 6);
    const int32_t tileWidth = input.ConsumeIntegralInRange<int32_t>(1, 12);
    tile.claimedWidth = Claim(input, tileWidth, {0, -1, tileWidth + 1, tileWidth + 4, tileWidth - 1});
    tile.claimedHeight = Claim(input, tile.rows, {0, -1, tile.rows + 1, tile.rows - 1});
    const int32_t padded = PaddedRow(tileWidth);
    tile.rowBytes = Claim(input, padded, {padded + 4, padded - 4, tileWidth, 0});
    // Whether a lone row is as wide as claimed cannot be checked: there the host is honest.
    if (tile.rows <= 1 || tile.claimedHeight <= 1) tile.rowBytes = PaddedRow(tile.claimedWidth);
    tile.block = host->Block(static_cast<size_t>(tile.rows) * std::max(tile.rowBytes, 0));
    host->answers[RequestBackgroundTile] = reinterpret_cast<intptr_t>(&tile);
}

QWidget *NewestWindow(const QList<QWidget *> &before) {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmMorvalen") && !before.contains(widget)) return widget;
    return nullptr;
}

intptr_t Callback(intptr_t, int32_t request, intptr_t, intptr_t);

void Open() {
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    if (PPI_Execute(0, &Callback, 0, 7) != 1) __builtin_trap();
    window = NewestWindow(before);
}

intptr_t Callback(intptr_t, int32_t request, intptr_t, intptr_t) {
    if (request == host->actOn) {
        host->actOn = -1;  // once
        switch (host->action) {
            case Shutdown: PPI_Shutdown(); break;
            case Hide: PPI_Svc(kSvcHideWindow, 0); break;
            case Show: PPI_Svc(kSvcShowWindow, 0); break;
            case Execute: Open(); break;
            case ShutdownAndExecute:
                PPI_Shutdown();
                Open();
                break;
            case None: break;
        }
    }
    return request >= 0 && request < static_cast<int32_t>(std::size(host->answers)) ? host->answers[request] : 0;
}

template <class T>
T *Find(const char *name) {
    return window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

void SetPanel(FuzzedDataProvider &input) {
    window->setProperty("randomSeed", qint64(input.ConsumeIntegralInRange<int>(0, 1000)));
    const char *const seedStyles[] = {"rbtSeedRandom", "rbtSeedGrid",     "rbtSeedContour",
                                      "rbtSeedBayer",  "rbtSeedJarvis",   "rbtSeedHigh",
                                      "rbtSeedLow",    "rbtSeedHighPass", "rbtSeedRange"};
    Find<QRadioButton>(input.PickValueInArray(seedStyles))->setChecked(true);
    const char *const colourModes[] = {"rbtAverNo", "rbtAverTwo", "rbtAverCustom"};
    Find<QRadioButton>(input.PickValueInArray(colourModes))->setChecked(true);
    auto *sack = Find<QListWidget>("listSack");
    const auto items = input.ConsumeIntegral<uint16_t>();
    for (int i = 0; i < sack->count(); ++i)
        sack->item(i)->setCheckState(items & (1u << i) ? Qt::Checked : Qt::Unchecked);
    Find<QSpinBox>("edItera")->setValue(input.ConsumeIntegralInRange<int>(1, 20));
    Find<QSpinBox>("edRadius")->setValue(input.ConsumeIntegralInRange<int>(2, 20));
    Find<QSpinBox>("edBranchNumber")->setValue(input.ConsumeIntegralInRange<int>(0, 8));
    for (const char *box :
         {"chkContourFix", "chkInactiveColor", "chkEliminateIsolated", "chkBlurMomentMask", "chkFixedStroke"})
        Find<QCheckBox>(box)->setChecked(input.ConsumeBool());
}

void QuietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    // Never destroyed: at exit the toolkit's own globals go first, and an application object
    // torn down after them crashes in the input devices it owns.
    static QApplication *const application = new QApplication(*argc, *argv);
    return application != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    FuzzHost fuzzHost;
    host = &fuzzHost;
    Open();
    if (!window) __builtin_trap();
    SetPanel(input);

    const int32_t width = input.ConsumeIntegralInRange<int32_t>(1, kMaxSide);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(1, kMaxSide);
    const std::pair<int32_t, int32_t> pictures[] = {{RequestOutputImage, 3},
                                                    {RequestSourceImage, 3},
                                                    {RequestNextCellImage, 1},
                                                    {RequestCellImage, 1},
                                                    {RequestContourImage, 1}};
    for (const auto &[request, channels] : pictures)
        fuzzHost.answers[request] = PictureAnswer(input, request, width, height, channels);
    ReadBitmaps(input, width, height);
    if (input.ConsumeBool()) fuzzHost.answers[RequestDominantColor] = reinterpret_cast<intptr_t>(fuzzHost.Block(4));

    const int32_t moments[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 12, 21, 22, 25};
    fuzzHost.actOn = input.PickValueInArray(moments);
    fuzzHost.action = static_cast<Action>(input.ConsumeIntegralInRange<int>(None, ShutdownAndExecute));

    const char *const buttons[] = {"btnRun", "btnRun", "btnGetDominant", "btnUndo"};
    for (int click = input.ConsumeIntegralInRange<int>(1, 3); click > 0 && window; --click)
        if (auto *button = Find<QAbstractButton>(input.PickValueInArray(buttons))) button->click();

    // The host shuts the module down, and the user closes the windows it opened besides, while
    // the host still answers. Every input starts from a new window, and none is left for the
    // module's own clean-up at exit (Qt's globals are gone by then in a program like this one,
    // whose application object is never destroyed).
    PPI_Shutdown();
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmMorvalen")) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (window) __builtin_trap();
    host = nullptr;
    return 0;
}
