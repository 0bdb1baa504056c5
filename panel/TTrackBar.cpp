/*
 * Builds a track bar from a QSlider placed between two auto-repeating arrow buttons, and paints
 * the ticks and value numbers itself in a strip below the slider row. resizeEvent places the three
 * children in the top row. paintEvent puts each tick at the thumb's centre for that value, using
 * the nested Slider's access to the style's handle and groove rectangles. The buttons and dragging
 * both drive the slider, whose valueChanged is forwarded unchanged.
 */
#include "TTrackBar.h"

#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr int kButtonWidth = 14;
constexpr int kTickLength = 3;
constexpr int kLabelGap = 4;  // least free space between two value numbers
}  // namespace

// QSlider keeps the thumb geometry behind a protected accessor; the numbers need it.
class TTrackBar::Slider : public QSlider {
public:
    using QSlider::QSlider;

    // The rectangle is in the slider's own coordinates.
    QRect HandleRect() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }

    QRect GrooveRect() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    }
};

TTrackBar::TTrackBar(QWidget *parent)
    : QWidget(parent),
      FSlider(new Slider(Qt::Horizontal, this)),
      FDecButton(new QToolButton(this)),
      FIncButton(new QToolButton(this)) {
    FSlider->setObjectName(QStringLiteral("slider"));
    FSlider->setRange(0, 100);
    FSlider->setSingleStep(1);
    // The page step follows the tick interval, so a page move covers one tick.
    FSlider->setPageStep(FTickInterval);
    FSlider->setTickPosition(QSlider::NoTicks);  // the ticks are drawn here, under the numbers' control

    for (QToolButton *button : {FDecButton, FIncButton}) {
        // Holding a button repeats its click. NoFocus leaves keyboard focus on the slider.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    FDecButton->setObjectName(QStringLiteral("decButton"));
    FIncButton->setObjectName(QStringLiteral("incButton"));
    FDecButton->setArrowType(Qt::LeftArrow);
    FIncButton->setArrowType(Qt::RightArrow);
    connect(FDecButton, &QToolButton::clicked, this,
            [this] { FSlider->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    connect(FIncButton, &QToolButton::clicked, this,
            [this] { FSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd); });

    connect(FSlider, &QSlider::valueChanged, this, &TTrackBar::valueChanged);
    connect(FSlider, &QSlider::sliderMoved, this, &TTrackBar::ShowPositionHint);
    connect(FSlider, &QSlider::sliderPressed, this, &TTrackBar::ShowPositionHint);
    setFocusProxy(FSlider);
}

int TTrackBar::value() const { return FSlider->value(); }
int TTrackBar::minimum() const { return FSlider->minimum(); }
int TTrackBar::maximum() const { return FSlider->maximum(); }
void TTrackBar::setValue(int value) { FSlider->setValue(value); }

void TTrackBar::setMinimum(int minimum) {
    FSlider->setMinimum(minimum);
    update();
}

void TTrackBar::setMaximum(int maximum) {
    FSlider->setMaximum(maximum);
    update();
}

void TTrackBar::setTickInterval(int interval) {
    // An interval of at least 1 keeps the divisions and the tick loop in paintEvent from stalling.
    FTickInterval = std::max(1, interval);
    FSlider->setPageStep(FTickInterval);
    update();
}

int TTrackBar::SliderRowHeight() const { return std::max(FSlider->sizeHint().height(), 16); }

// The height is the slider row, the tick marks, one text line and one spare pixel.
QSize TTrackBar::sizeHint() const { return {200, SliderRowHeight() + kTickLength + fontMetrics().height() + 1}; }

QSize TTrackBar::minimumSizeHint() const { return {4 * kButtonWidth, sizeHint().height()}; }

void TTrackBar::resizeEvent(QResizeEvent *) {
    const int rowHeight = SliderRowHeight();
    FDecButton->setGeometry(0, 0, kButtonWidth, rowHeight);
    FIncButton->setGeometry(width() - kButtonWidth, 0, kButtonWidth, rowHeight);
    FSlider->setGeometry(kButtonWidth, 0, std::max(0, width() - 2 * kButtonWidth), rowHeight);
}

int TTrackBar::TickX(int tickValue) const {
    const QRect handle = FSlider->HandleRect();
    const QRect groove = FSlider->GrooveRect();
    // The thumb centre travels the groove width minus the handle width. Example: groove 160,
    // handle 20, range 0..100, value 50 → offset 70, x = slider.x + groove.x + 70 + 10.
    const int span = std::max(0, groove.width() - handle.width());
    const int offset = QStyle::sliderPositionFromValue(FSlider->minimum(), FSlider->maximum(), tickValue, span);
    return FSlider->x() + groove.x() + offset + handle.width() / 2;
}

void TTrackBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const int low = FSlider->minimum();
    const int high = FSlider->maximum();
    // An empty or inverted range draws only the background.
    if (high <= low) return;

    const QFontMetrics metrics = fontMetrics();
    const int tickTop = SliderRowHeight();
    const int textTop = tickTop + kTickLength;
    // Every tick gets a line; the numbers skip ticks evenly when they would otherwise touch.
    const int widest = metrics.horizontalAdvance(QString::number(high)) + kLabelGap;
    const int tickCount = (high - low) / FTickInterval;
    const int tickSpacing = tickCount > 0 ? (TickX(low + FTickInterval) - TickX(low)) : widest;
    // labelEvery is widest/tickSpacing rounded up. Example: widest 24, spacing 10 → (24+9)/10 = 3,
    // so every third tick is numbered. With no second tick, spacing equals widest and every tick
    // is numbered.
    const int labelEvery = std::max(1, (widest + tickSpacing - 1) / std::max(1, tickSpacing));

    painter.setPen(palette().color(QPalette::WindowText));
    // The last tick is the highest multiple of the interval not above high. Example: range 0..95
    // with interval 10 ends at 90.
    for (int i = 0; low + i * FTickInterval <= high; ++i) {
        const int tickValue = low + i * FTickInterval;
        const int x = TickX(tickValue);
        painter.drawLine(x, tickTop, x, tickTop + kTickLength - 1);
        if (i % labelEvery != 0) continue;
        const QString text = QString::number(tickValue);
        const int textWidth = metrics.horizontalAdvance(text);
        // Numbers at the ends are shifted inward so they stay inside the widget.
        const int left = std::clamp(x - textWidth / 2, 0, std::max(0, width() - textWidth));
        painter.drawText(QRect(left, textTop, textWidth, metrics.height()), Qt::AlignCenter, text);
    }
}

void TTrackBar::ShowPositionHint() {
    const QRect handle = FSlider->HandleRect();
    // The hint appears one text line plus 4 pixels above the handle.
    const QPoint where = FSlider->mapToGlobal(QPoint(handle.center().x(), handle.top() - fontMetrics().height() - 4));
    // sliderPosition follows the thumb even when slider tracking is off and value has not yet
    // changed.
    QToolTip::showText(where, QString::number(FSlider->sliderPosition()), FSlider);
}
