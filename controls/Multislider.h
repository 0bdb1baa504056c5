// TMultiSlider: a focusable two-thumb slider that selects the interval PosLeft..PosRight of the scale
// PosMin..PosMax, with an optional centre thumb (PosCenter), a marker interval
// (VisualMin..VisualMax), tick marks and value labels.
//
// Common rules for everything below:
// - A window coordinate is x for a horizontal control and y for a vertical one, in client pixels.
//   Rectangles are TRect (SliderCanvas.h): right and bottom exclusive.
// - Property writers store the value as given (no clamping, ordering or rounding), never emit
//   OnChange, and repaint. Only the user's drags and arrow keys emit OnChange.
// - Each published property is a Q_PROPERTY under its own name with a writer set<Name> (as uic
//   calls it for a promoted widget) and a reader <Name>(); PosLeft, PosRight and PosCenter read
//   through GetDProperty, so they are whole numbers when IntegerValues is on.
// - FThumbWidth, FTrackLength and the three thumb rectangles are refreshed by every paint; hit
//   tests and the keyboard step use what the last paint left.
// - The signals OnChange, OnMousePressed and OnMouseReleased carry the control as Sender.
// - Colours are toolkit colours (TColor.h); system colours resolve through the widget's palette.
//
// The class is written in three files whose calls run one way: Multislider.cpp (construction,
// properties, geometry and the hook's release) calls neither of the others; MultisliderPaint.cpp
// paints from the properties and geometry and leaves the thumb rectangles; MultisliderInput.cpp
// (keys, mouse, focus) reads those rectangles and the geometry, writes properties and asks for a
// repaint. Nothing below input calls up into it.
#ifndef MORVALEN_CONTROLS_MULTISLIDER_H
#define MORVALEN_CONTROLS_MULTISLIDER_H

#include "SliderCanvas.h"
#include "TColor.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class TMultiSlider : public QWidget {
    Q_OBJECT

    Q_PROPERTY(double PosMin READ PosMin WRITE setPosMin)
    Q_PROPERTY(double PosMax READ PosMax WRITE setPosMax)
    Q_PROPERTY(double PosLeft READ PosLeft WRITE setPosLeft)
    Q_PROPERTY(double PosRight READ PosRight WRITE setPosRight)
    Q_PROPERTY(double PosCenter READ PosCenter WRITE setPosCenter)
    Q_PROPERTY(double VisualMin READ VisualMin WRITE setVisualMin)
    Q_PROPERTY(double VisualMax READ VisualMax WRITE setVisualMax)
    Q_PROPERTY(bool Horizontal READ Horizontal WRITE setHorizontal)
    Q_PROPERTY(bool VisualMinMax READ VisualMinMax WRITE setVisualMinMax)
    Q_PROPERTY(bool ShowCenter READ ShowCenter WRITE setShowCenter)
    Q_PROPERTY(bool Inverted READ Inverted WRITE setInverted)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
    Q_PROPERTY(TColor RangeColor READ RangeColor WRITE setRangeColor)
    Q_PROPERTY(TColor RangeColor2 READ RangeColor2 WRITE setRangeColor2)
    Q_PROPERTY(TBrushStyle VisualMinMaxStyle READ VisualMinMaxStyle WRITE setVisualMinMaxStyle)
    Q_PROPERTY(TColor VisualMinMaxColor READ VisualMinMaxColor WRITE setVisualMinMaxColor)
    Q_PROPERTY(int SliderSize READ SliderSize WRITE setSliderSize)
    Q_PROPERTY(bool IntegerValues READ IntegerValues WRITE setIntegerValues)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(bool ShowArrows READ ShowArrows WRITE setShowArrows)
    Q_PROPERTY(bool ShowLabels READ ShowLabels WRITE setShowLabels)
    Q_PROPERTY(TTickMarks TickMarks READ TickMarks WRITE setTickMarks)
    Q_PROPERTY(double Frequency READ Frequency WRITE setFrequency)
    Q_PROPERTY(bool ShowSliderLabels READ ShowSliderLabels WRITE setShowSliderLabels)
    Q_PROPERTY(TDitherStyle VisualMinMaxDither READ VisualMinMaxDither WRITE setVisualMinMaxDither)
    Q_PROPERTY(int SliderMinHeight READ SliderMinHeight WRITE setSliderMinHeight)
    Q_PROPERTY(bool DoubleBuffered READ DoubleBuffered WRITE setDoubleBuffered)
    Q_PROPERTY(bool TabStop READ TabStop WRITE setTabStop)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE setCtl3D)

public:
    enum TTickMarks { tmNone, tmBottomRight, tmTopLeft, tmBoth };
    Q_ENUM(TTickMarks)
    enum TDitherStyle { ds100, ds50, ds25, ds10 };
    Q_ENUM(TDitherStyle)
    // The toolkit's brush styles, for the marker's pattern.
    enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
    Q_ENUM(TBrushStyle)
    enum TSliderArrow { saLow, saHigh, saCenter };
    enum TDragTarget { dtLowThumb, dtHighThumb, dtRange, dtCenterThumb };

    explicit TMultiSlider(QWidget *parent = nullptr);
    ~TMultiSlider() override;

    // Index-based access. Double indices: 0 PosMin, 1 PosMax, 2 PosLeft, 3 PosRight, 4 VisualMin,
    // 5 VisualMax, 12 PosCenter, 22 Frequency (write only). Other indices store nothing (and read
    // 0.0); every writer repaints even then.
    void SetDProperty(int Index, double Value);
    // With IntegerValues: PosLeft rounds down, PosRight up, PosCenter to nearest (ties to even).
    double GetDProperty(int Index) const;
    // 6 dragging flag, 7 Horizontal, 8 VisualMinMax, 13 ShowCenter, 14 Inverted, 17 Ctl3D,
    // 18 IntegerValues, 19 AutoSize*, 20 ShowArrows, 21 ShowLabels*, 23 ShowSliderLabels*,
    // 25 DoubleBuffered. (* also calls Resize.)
    void SetBProperty(int Index, bool Value);
    // 9 Color, 10 RangeColor, 11 VisualMinMaxColor, 15 RangeColor2.
    void SetCProperty(int Index, TColor Value);
    // 16 SliderSize, 24 SliderMinHeight; both call Resize.
    void SetIProperty(int Index, int Value);
    void SetTickMarks(TTickMarks Value);
    // Also resets VisualMinMaxDither to ds100: the last of the two written decides how the marker
    // is drawn.
    void SetVisualMinMaxStyle(TBrushStyle Value);
    // Also resets VisualMinMaxStyle to bsSolid.
    void SetVisualDitherStyle(TDitherStyle Value);

    // Published properties.
    double PosMin() const { return FPosMin; }
    double PosMax() const { return FPosMax; }
    double PosLeft() const { return GetDProperty(2); }
    double PosRight() const { return GetDProperty(3); }
    double PosCenter() const { return GetDProperty(12); }
    double VisualMin() const { return FVisualMin; }
    double VisualMax() const { return FVisualMax; }
    bool Horizontal() const { return FHorizontal; }
    bool VisualMinMax() const { return FVisualMinMax; }
    bool ShowCenter() const { return FShowCenter; }
    bool Inverted() const { return FInverted; }
    TColor Color() const { return FColor; }
    TColor RangeColor() const { return FRangeColor; }
    TColor RangeColor2() const { return FRangeColor2; }
    TBrushStyle VisualMinMaxStyle() const { return FVisualMinMaxStyle; }
    TColor VisualMinMaxColor() const { return FVisualMinMaxColor; }
    int SliderSize() const { return FSliderSize; }
    bool IntegerValues() const { return FIntegerValues; }
    bool AutoSize() const { return FAutoSize; }
    bool ShowArrows() const { return FShowArrows; }
    bool ShowLabels() const { return FShowLabels; }
    TTickMarks TickMarks() const { return FTickMarks; }
    double Frequency() const { return FFrequency; }
    bool ShowSliderLabels() const { return FShowSliderLabels; }
    TDitherStyle VisualMinMaxDither() const { return FVisualMinMaxDither; }
    int SliderMinHeight() const { return FSliderMinHeight; }
    bool DoubleBuffered() const { return FDoubleBuffered; }
    bool TabStop() const { return focusPolicy() == Qt::StrongFocus; }
    bool Ctl3D() const { return FCtl3D; }

    void setPosMin(double Value) { SetDProperty(0, Value); }
    void setPosMax(double Value) { SetDProperty(1, Value); }
    void setPosLeft(double Value) { SetDProperty(2, Value); }
    void setPosRight(double Value) { SetDProperty(3, Value); }
    void setPosCenter(double Value) { SetDProperty(12, Value); }
    void setVisualMin(double Value) { SetDProperty(4, Value); }
    void setVisualMax(double Value) { SetDProperty(5, Value); }
    void setHorizontal(bool Value) { SetBProperty(7, Value); }
    void setVisualMinMax(bool Value) { SetBProperty(8, Value); }
    void setShowCenter(bool Value) { SetBProperty(13, Value); }
    void setInverted(bool Value) { SetBProperty(14, Value); }
    void setColor(TColor Value) { SetCProperty(9, Value); }
    void setRangeColor(TColor Value) { SetCProperty(10, Value); }
    void setRangeColor2(TColor Value) { SetCProperty(15, Value); }
    void setVisualMinMaxStyle(TBrushStyle Value) { SetVisualMinMaxStyle(Value); }
    void setVisualMinMaxColor(TColor Value) { SetCProperty(11, Value); }
    void setSliderSize(int Value) { SetIProperty(16, Value); }
    void setIntegerValues(bool Value) { SetBProperty(18, Value); }
    void setAutoSize(bool Value) { SetBProperty(19, Value); }
    void setShowArrows(bool Value) { SetBProperty(20, Value); }
    void setShowLabels(bool Value) { SetBProperty(21, Value); }
    void setTickMarks(TTickMarks Value) { SetTickMarks(Value); }
    void setFrequency(double Value) { SetDProperty(22, Value); }
    void setShowSliderLabels(bool Value) { SetBProperty(23, Value); }
    void setVisualMinMaxDither(TDitherStyle Value) { SetVisualDitherStyle(Value); }
    void setSliderMinHeight(int Value) { SetIProperty(24, Value); }
    void setDoubleBuffered(bool Value) { SetBProperty(25, Value); }
    // On: reached by Tab and by clicks. Off: by clicks only. The control can always take the focus.
    void setTabStop(bool Value);
    void setCtl3D(bool Value) { SetBProperty(17, Value); }

    // Geometry. Values outside the scale are mapped, not rejected. On a degenerate scale
    // (PosMax = PosMin) or track (FTrackLength <= 0) both functions answer with PosMin's place.
    int GetWindowCoord(double Value) const;
    double GetSliderPos(int Coord) const;
    // The strip that holds track and thumbs.
    TRect GetSliderRect() const;
    // The area the control paints: strip, tick marks and labels, from (0, 0).
    TRect GetBoundsRect() const;
    // The parent panel's colour when the parent is a panel (QFrame), else the window's.
    TColor GetParentColor() const;
    // "%.0f" with IntegerValues, else "%.2f".
    QString GetFormatString(double Value) const;
    bool CanFocus() const { return true; }

    // What the last paint left, which hit tests and the keyboard step read.
    int ThumbWidth() const { return FThumbWidth; }
    int TrackLength() const { return FTrackLength; }
    TRect LowThumbRect() const { return FLowThumbRect; }
    TRect HighThumbRect() const { return FHighThumbRect; }
    TRect CenterThumbRect() const { return FCenterThumbRect; }
    bool Dragging() const { return FDragging; }

    QSize sizeHint() const override;

signals:
    // The user moved a thumb or the range (drag or arrow key).
    void OnChange(QObject *Sender);
    // A mouse button went down on the control while no drag was in progress.
    void OnMousePressed(QObject *Sender);
    // A drag ended.
    void OnMouseReleased(QObject *Sender);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

    // The control's own message handling: focus takes and gives back the application message
    // hook, key presses go to KeyDown. Returns whether the event was handled.
    virtual bool WndProc(QEvent *Message);
    // The application message hook while the control has the focus: arrow keys reach KeyDown
    // before any other receiver; Tab and other keys go on their way.
    virtual void AppMessageHandler(QEvent *Message, bool &Handled);
    virtual void Paint();
    virtual void Resize();
    virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // Key is a Qt key code; set to 0 when the key was handled.
    virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift);

    // Painting in the control's orientation: the strip (background, track, focus, thumbs, range,
    // marker, centre thumb), then tick marks and labels.
    void OnPaintStrip(TCanvas &Canvas);
    void OnPaintLabels(TCanvas &Canvas);
    void DrawSlider(TCanvas &Canvas, TRect R, TSliderArrow Arrow, bool Flat);

private:
    // FThumbWidth and FTrackLength from the strip, at the start of every paint.
    void UpdateThumbGeometry(const TRect &SliderRect);
    void DrawMarker(TCanvas &Canvas, const TRect &SliderRect, int Lo, int Hi);
    void ReleaseApplicationHook();
    QFont MeasureFont() const;

    double FPosMin = 0.0;
    double FPosMax = 1.0;
    double FPosLeft = 0.0;
    double FPosRight = 1.0;
    double FPosCenter = 0.0;
    double FVisualMin = 0.0;
    double FVisualMax = 0.0;
    double FFrequency = 0.2;
    bool FHorizontal = true;
    bool FVisualMinMax = true;
    bool FShowCenter = true;
    bool FInverted = false;
    bool FIntegerValues = false;
    bool FAutoSize = true;
    bool FShowArrows = true;
    bool FShowLabels = false;
    bool FShowSliderLabels = false;
    bool FDoubleBuffered = true;
    bool FCtl3D = true;
    TColor FColor = clWindow;
    TColor FRangeColor = clHighlight;
    TColor FRangeColor2 = clHighlight;
    TColor FVisualMinMaxColor = clYellow;
    TBrushStyle FVisualMinMaxStyle = bsSolid;
    TDitherStyle FVisualMinMaxDither = ds100;
    TTickMarks FTickMarks = tmBottomRight;
    int FSliderSize = 19;
    int FSliderMinHeight = 0;

    QImage FBuffer;
    int FThumbWidth = 10;
    int FTrackLength = 0;
    bool FDragging = false;
    int FDragTarget = dtLowThumb;
    TPoint FDragOffset;
    TRect FLowThumbRect;
    TRect FHighThumbRect;
    TRect FCenterThumbRect;
    QPointer<QObject> FSavedAppMessage;
};

using TTickMarks = TMultiSlider::TTickMarks;
using TDitherStyle = TMultiSlider::TDitherStyle;
using TBrushStyle = TMultiSlider::TBrushStyle;

#endif
