// A stand-in effect module for the host's tests: the six entry points and a small tool window
// named like the real one, with one control of every kind the host automates. "Run" asks for
// requests 1 to 7, checks every answer the way a module relies on it, and inverts the output
// picture (or paints the contour map into it when the host has one). Built three ways: complete,
// without PPI_Svc (FAKE_WITHOUT_SVC) and reporting another protocol version (FAKE_VERSION). With
// FAKE_MODULE_RUN_MS set, a run takes that many milliseconds, for tests of what happens meanwhile.
#include "morvalen/HostProtocol.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <string>

#ifndef FAKE_VERSION
// The protocol version reported by PPI_PlugInVersion, unless the build defines FAKE_VERSION to
// another value.
#define FAKE_VERSION 30
#endif

// C linkage and default visibility let the host find the entry points under their plain names,
// even when the rest is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The shape of the semaphores and the infection colour: Tag, BrushColor and a click.
class FakeShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(uint BrushColor READ BrushColor WRITE SetBrushColor NOTIFY brushColorChanged)

public:
    using QWidget::QWidget;
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    uint BrushColor() const { return brush_; }
    void SetBrushColor(uint color) {
        brush_ = color;
        emit brushColorChanged(color);
    }

public slots:
    // The host's automation clicks by invoking this slot, which takes the same path as a mouse
    // press.
    void click() { emit mousePressed(); }

signals:
    void mousePressed();
    void brushColorChanged(uint color);

private:
    // Starts at 1 to match every entry of FakeWindow::semaphores_.
    int tag_ = 1;
    uint brush_ = 0xFFFFFF;
};

// A two-thumb range with the slider's property names.
class FakeRange : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double PosMin READ PosMin)
    Q_PROPERTY(double PosMax READ PosMax)
    Q_PROPERTY(double PosLeft READ PosLeft WRITE SetPosLeft)
    Q_PROPERTY(double PosRight READ PosRight WRITE SetPosRight)

public:
    using QWidget::QWidget;
    double PosMin() const { return 0; }
    double PosMax() const { return 255; }
    double PosLeft() const { return left_; }
    double PosRight() const { return right_; }
    // A thumb never passes the other one, as in the real slider.
    void SetPosLeft(double value) { left_ = std::clamp(value, 0.0, right_); }
    // Each bound comes from the other thumb, so with right_ at 200, SetPosLeft(230) leaves left_
    // at 200. Since 0 <= left_ <= right_ <= 255 always holds, clamp's low bound never exceeds its
    // high bound.
    void SetPosRight(double value) { right_ = std::clamp(value, left_, 255.0); }

private:
    double left_ = 50, right_ = 200;
};

// Exposes a writable colour, which the "Get dominant color" button fills from the host's answer.
class FakeColorPicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color WRITE SetColor)

public:
    using QWidget::QWidget;
    QColor Color() const { return color_; }
    void SetColor(const QColor &color) { color_ = color; }

private:
    QColor color_ = Qt::black;
};

// A track bar composite: a value with its range.
class FakeTrackBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ Value WRITE SetValue)
    Q_PROPERTY(int minimum READ Minimum)
    Q_PROPERTY(int maximum READ Maximum)

public:
    using QWidget::QWidget;
    int Value() const { return value_; }
    // Out-of-range writes are clamped to 0-100; for example, 150 is stored as 100.
    void SetValue(int value) { value_ = std::clamp(value, 0, 100); }
    int Minimum() const { return 0; }
    int Maximum() const { return 100; }

private:
    int value_ = 50;
};

class FakeWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 randomSeed READ RandomSeed WRITE SetRandomSeed)

public:
    FakeWindow(HostCallback callback, intptr_t context, intptr_t tag)
        : callback_(callback), context_(context), tag_(tag) {
        setObjectName(QStringLiteral("frmMorvalen"));
        // With WA_DeleteOnClose, closing the window deletes it, and the file-scope QPointer then
        // reads null.
        setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);  // as the real tool window
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        // Names each widget and stacks it in creation order. The widget is returned so each caller
        // can cast it back to the concrete type it just created.
        const auto add = [&](QWidget *widget, const char *name) {
            widget->setObjectName(QString::fromLatin1(name));
            layout->addWidget(widget);
            return widget;
        };
        auto *itera = static_cast<QSpinBox *>(add(new QSpinBox, "edItera"));
        itera->setRange(1, 99999);
        itera->setValue(1000);
        auto *slope = static_cast<QDoubleSpinBox *>(add(new QDoubleSpinBox, "edLowerSlope"));
        slope->setRange(-1000, 1000);
        add(new QRadioButton(QStringLiteral("Random")), "rbtSeedRandom");
        // Grid starts checked, so the Random button starts unchecked.
        static_cast<QRadioButton *>(add(new QRadioButton(QStringLiteral("Grid")), "rbtSeedGrid"))->setChecked(true);
        add(new QCheckBox(QStringLiteral("Replace uninfected")), "chkInactiveColor");
        auto *kernels = static_cast<QComboBox *>(add(new QComboBox, "comboKernels"));
        kernels->addItems({QStringLiteral("Blur"), QStringLiteral("Soften"), QStringLiteral("Custom kernel")});
        // Four optional digits, with a space shown for each empty place.
        static_cast<QLineEdit *>(add(new QLineEdit, "cxMaskEdit1"))->setInputMask(QStringLiteral("####; "));
        list_ = static_cast<QListWidget *>(add(new QListWidget, "listSack"));
        for (const char *rule : {"Prefered direction", "Strict direction", "Random direction"}) {
            auto *item = new QListWidgetItem(QString::fromLatin1(rule), list_);
            item->setCheckState(Qt::Unchecked);
        }
        list_->item(2)->setCheckState(Qt::Checked);
        // The third rule starts checked and current, so CurrentRule() is 2 until the row changes.
        list_->setCurrentRow(2);
        // Changing rows loads that rule's stored semaphores into the eight shapes. The infection
        // colour is not reloaded.
        connect(list_, &QListWidget::currentRowChanged, this, &FakeWindow::listSackClick);
        for (int i = 0; i < 8; ++i) {
            auto *shape = new FakeShape;
            add(shape, QStringLiteral("Shape%1").arg(i + 1).toLatin1().constData());
            // Only a click records a semaphore: a Tag of 0 becomes 1, and any other Tag becomes 0,
            // stored under the current rule. Writing Tag directly changes the shape but not
            // semaphores_.
            connect(shape, &FakeShape::mousePressed, this, [this, shape, i] {
                shape->SetTag(shape->Tag() == 0 ? 1 : 0);
                semaphores_[CurrentRule()][i] = shape->Tag();
            });
            shapes_[i] = shape;
        }
        auto *infect = static_cast<FakeShape *>(add(new FakeShape, "shpInfectColor"));
        // Any BrushColor write records the colour under the rule that is current at that moment.
        connect(infect, &FakeShape::brushColorChanged, this,
                [this](uint color) { ruleColors_[CurrentRule()] = color; });
        add(new FakeRange, "trackSeedRange");
        add(new FakeTrackBar, "trackAver");
        picker_ = static_cast<FakeColorPicker *>(add(new FakeColorPicker, "colorPicker"));
        stage_ = static_cast<QLabel *>(add(new QLabel(QStringLiteral("Ready")), "labStage"));
        add(new QLabel(QStringLiteral("0:00:00")), "labTime");
        connect(static_cast<QPushButton *>(add(new QPushButton(QStringLiteral("Run")), "btnRun")),
                &QPushButton::clicked, this, &FakeWindow::btnRunClick);
        connect(static_cast<QPushButton *>(add(new QPushButton(QStringLiteral("Undo")), "btnUndo")),
                &QPushButton::clicked, this, [this] { callback_(context_, RequestUndo, 0, 0); });
        connect(
            static_cast<QPushButton *>(add(new QPushButton(QStringLiteral("Get dominant color")), "btnGetDominant")),
            &QPushButton::clicked, this, [this] {
                // The answer points at a colour whose low byte is red, the next byte green and the
                // third blue; for example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33. A
                // null answer leaves the picker unchanged.
                const auto *color = reinterpret_cast<const uint32_t *>(callback_(context_, RequestDominantColor, 0, 0));
                if (color != nullptr)
                    picker_->SetColor(QColor(int(*color & 0xFF), int(*color >> 8 & 0xFF), int(*color >> 16 & 0xFF)));
            });
    }

    qint64 RandomSeed() const { return seed_; }
    void SetRandomSeed(qint64 seed) { seed_ = seed; }
    // rule must be 0-2 and direction 0-7; the arrays have those sizes.
    int Semaphore(int rule, int direction) const { return semaphores_[rule][direction]; }
    uint RuleColor(int rule) const { return ruleColors_[rule]; }
    // PPI_Shutdown clears this before deleting the window. While it is true, closeEvent sends
    // RequestWindowClosed.
    bool closeNotice = true;

protected:
    void closeEvent(QCloseEvent *event) override {
        // Sends the tag the host passed to PPI_Execute.
        if (closeNotice) callback_(context_, RequestWindowClosed, tag_, 0);
        event->accept();
    }

private:
    // currentRow() is -1 when no row is current, which this maps to rule 0.
    int CurrentRule() const { return std::max(list_->currentRow(), 0); }

    void listSackClick(int row) {
        for (int i = 0; i < 8; ++i) shapes_[i]->SetTag(semaphores_[std::max(row, 0)][i]);
    }

    // The checks a module makes before it touches a host's picture; empty when all hold.
    static QString CheckImage(const HostImage *answer, int channels, int width, int height, const char *what) {
        if (answer == nullptr || answer->image == nullptr) return QStringLiteral("%1 missing").arg(QLatin1String(what));
        const WorkImage *image = answer->image;
        // Rows are padded to a multiple of 4 bytes. A width of 5 gives 16 bytes per row for 3
        // channels (15 rounded up) and 8 for one channel.
        const int stride = (width * channels + 3) / 4 * 4;
        if (image->headerSize != int(sizeof(WorkImage)) || image->channels != channels || image->depth != 8 ||
            image->origin != 1 || image->align != 4 || image->width != width || image->height != height ||
            image->widthStep != stride || image->imageSize != stride * height || image->imageData == nullptr ||
            image->imageData != image->imageDataOrigin || image->roi != nullptr)
            return QStringLiteral("%1 header wrong").arg(QLatin1String(what));
        // Four characters are compared, so "BGR" must be followed by its terminating zero, while
        // "GRAY" fills all four.
        if (std::strncmp(image->channelSeq, channels == 3 ? "BGR" : "GRAY", 4) != 0)
            return QStringLiteral("%1 channel sequence wrong").arg(QLatin1String(what));
        return QString();
    }

    void btnRunClick() {
        intptr_t answers[7];
        // Requests 1 to 7 are all asked, in order, before any answer is checked. Request r's
        // answer is stored at answers[r - 1].
        for (int32_t request = 1; request <= 7; ++request) answers[request - 1] = callback_(context_, request, 0, 0);
        auto *output = reinterpret_cast<HostImage *>(answers[0]);
        // With no output picture the run ends silently and the stage label is left as it was.
        if (output == nullptr) return;
        const int width = output->bitmap->GetWidth(), height = output->bitmap->GetHeight();
        QString problem = CheckImage(output, 3, width, height, "output");
        // The bitmap's bottom row must be the start of the shared pixel data, which matches the
        // bottom-up layout that origin 1 describes.
        if (problem.isEmpty() && output->bitmap->ScanLine(height - 1) != output->image->imageData)
            problem = QStringLiteral("output bitmap rows wrong");
        if (problem.isEmpty())
            problem = CheckImage(reinterpret_cast<HostImage *>(answers[1]), 3, width, height, "source");
        if (problem.isEmpty())
            problem = CheckImage(reinterpret_cast<HostImage *>(answers[2]), 1, width, height, "next-cell");
        if (problem.isEmpty())
            problem = CheckImage(reinterpret_cast<HostImage *>(answers[3]), 1, width, height, "cell");
        auto *contour = reinterpret_cast<HostImage *>(answers[5]);
        // The contour map is optional: only an answer that is present is checked, and its presence
        // also picks painting over inverting below.
        if (problem.isEmpty() && contour != nullptr) problem = CheckImage(contour, 1, width, height, "contour");
        auto *tile = reinterpret_cast<HostBitmap *>(answers[6]);
        // Row 0 must sit one padded row above row 1 in memory; a tile 10 pixels wide must give 12.
        // A missing tile, or one with fewer than two rows, is not checked.
        if (problem.isEmpty() && tile != nullptr && tile->GetHeight() > 1 &&
            tile->ScanLine(0) - tile->ScanLine(1) != (tile->GetWidth() + 3) / 4 * 4)
            problem = QStringLiteral("tile rows wrong");
        if (problem.isEmpty() && answers[4] != 0) problem = QStringLiteral("request 5 answered");
        // Only the first failure found is shown.
        if (!problem.isEmpty()) {
            stage_->setText(QStringLiteral("Bad images: ") + problem);
            return;
        }
        bool anyChecked = false;
        for (int i = 0; i < list_->count(); ++i) anyChecked |= list_->item(i)->checkState() == Qt::Checked;
        if (!anyChecked) {
            stage_->setText(QStringLiteral("Seed sack empty!"));
            return;
        }
        stage_->setText(QStringLiteral("Seeding..."));
        // Each stage text is repainted at once, since the event loop does not run until this
        // handler returns.
        stage_->repaint();
        stage_->setText(QStringLiteral("Infecting..."));
        stage_->repaint();
        // Seeding is reported done before the FAKE_MODULE_RUN_MS delay, so during the delay the
        // host sees a run that has seeded but not finished.
        callback_(context_, RequestSeedingDone, 0, 0);
        // An unset or non-numeric variable reads as 0, which means no delay. The sleep blocks this
        // GUI thread.
        if (const int delay = qEnvironmentVariableIntValue("FAKE_MODULE_RUN_MS"); delay > 0) QThread::msleep(delay);
        WorkImage *out = output->image;
        for (int y = 0; y < height; ++y) {
            uint8_t *row = out->imageData + y * out->widthStep;
            const uint8_t *edge =
                contour != nullptr ? contour->image->imageData + y * contour->image->widthStep : nullptr;
            // With a contour map, all three bytes of a pixel take the map's value at x / 3, giving
            // a grey copy. Otherwise each byte is inverted; for example, 200 becomes 55. Row
            // padding is left untouched.
            for (int x = 0; x < width * 3; ++x) row[x] = edge != nullptr ? edge[x / 3] : uint8_t(255 - row[x]);
        }
        stage_->setText(QStringLiteral("Post processing..."));
        stage_->repaint();
        callback_(context_, RequestRunDone, 0, 0);
        stage_->setText(QStringLiteral("Ready"));
    }

    HostCallback callback_;
    intptr_t context_;
    intptr_t tag_;
    // Until the host writes randomSeed, it reads as -1.
    qint64 seed_ = -1;
    QListWidget *list_ = nullptr;
    FakeShape *shapes_[8] = {};
    FakeColorPicker *picker_ = nullptr;
    QLabel *stage_ = nullptr;
    // One row per rule in listSack and one entry per shape; all start at 1.
    int semaphores_[3][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}};
    uint ruleColors_[3] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
};

// Reads null once the window has been deleted, whether by closing it or by PPI_Shutdown.
QPointer<FakeWindow> window;
// Holds the text returned by PPI_Identification and PPI_Description, so each returned pointer
// stays valid until the next of those calls.
std::u16string text;

}  // namespace

FAKE_EXPORT const char16_t *PPI_Identification() {
    text = u"Fake Effect";
    return text.c_str();
}

FAKE_EXPORT int32_t PPI_PlugInVersion() { return FAKE_VERSION; }

FAKE_EXPORT const char16_t *PPI_Description() {
    text = u"<b>Fake Effect</b> inverts pictures for tests.";
    return text.c_str();
}

// The host window handle is ignored, and 1 is returned once the window is shown.
FAKE_EXPORT int32_t PPI_Execute(intptr_t /*hostWindow*/, HostCallback callback, intptr_t context, intptr_t tag) {
    window = new FakeWindow(callback, context, tag);
    window->show();
    return 1;
}

FAKE_EXPORT int32_t PPI_Shutdown() {
    if (window) {
        window->closeNotice = false;
        // The QPointer only observes, so the window is deleted through its raw pointer.
        delete window.data();
    }
    return 0;
}

#ifndef FAKE_WITHOUT_SVC
FAKE_EXPORT void PPI_Svc(int32_t code, intptr_t /*unused*/) {
    // Codes other than these two are ignored, as is any code when no window exists.
    if (window && code == kSvcHideWindow) window->hide();
    if (window && code == kSvcShowWindow) window->show();
}
#endif

#include "FakeModule.moc"
