// A horizontal track bar: a slider with a tick every tickInterval values and the value written
// under each tick (thinned where the numbers would touch), a change button at each end that
// steps by one, and a hint showing the position while the thumb is dragged.
#ifndef MORVALEN_PANEL_TTRACKBAR_H
#define MORVALEN_PANEL_TTRACKBAR_H

#include <QWidget>

class QSlider;
class QToolButton;

class TTrackBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int tickInterval READ tickInterval WRITE setTickInterval)

public:
    explicit TTrackBar(QWidget *parent = nullptr);

    int value() const;
    int minimum() const;
    int maximum() const;
    int tickInterval() const { return FTickInterval; }
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setTickInterval(int interval);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setValue(int value);

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Slider;

    void ShowPositionHint();
    int TickX(int tickValue) const;  // centre of the thumb at that value, in this widget
    int SliderRowHeight() const;

    Slider *FSlider;
    QToolButton *FDecButton;
    QToolButton *FIncButton;
    int FTickInterval = 10;
};

#endif
