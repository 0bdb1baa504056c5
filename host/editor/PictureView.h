// The editor's picture area: the current picture fitted to the window or at a zoom level,
// scrollable (and dragged about with the middle button, or the left one while Space is held), and
// compared with the picture as it was opened, either whole (while a key is held) or side by side
// in a split view with a divider the user drags.
//
// Below 100 % the picture is shown smoothed; at 100 % and above every picture pixel is a block of
// screen pixels (nearest neighbour), so that the effect's strokes are judged as they are.
#ifndef MORVALEN_HOST_PICTURE_VIEW_H
#define MORVALEN_HOST_PICTURE_VIEW_H

#include <QImage>
#include <QPixmap>
#include <QScrollArea>

namespace host {

class PictureView : public QScrollArea {
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    void SetPicture(const QImage &picture);
    // The picture to compare with; a null picture ends the comparison.
    void SetOriginal(const QImage &original);

    // Fit to the window (true) or show the picture at Scale() (false).
    void SetFit(bool fit);
    bool Fit() const { return fit_; }
    // The scale the picture is shown at, 1.0 at 100 %.
    double Scale() const;
    // Shows the picture at `scale` (clamped to the zoom range), keeping the picture point under
    // `anchor` (viewport coordinates) where it is; without an anchor, the viewport's centre.
    void SetScale(double scale, QPoint anchor = QPoint(-1, -1));
    // The next zoom level up or down from the current scale, anchored as SetScale.
    void ZoomIn(QPoint anchor = QPoint(-1, -1));
    void ZoomOut(QPoint anchor = QPoint(-1, -1));
    static constexpr double kMinScale = 1.0 / 16;
    static constexpr double kMaxScale = 32.0;

    // The whole picture as it was opened, in place of the current one (while a key is held).
    void SetShowOriginal(bool show);
    bool ShowsOriginal() const { return showOriginal_; }
    // Split view: the original left of the divider, the current picture right of it.
    void SetSplit(bool split);
    bool Split() const { return split_; }
    // The divider's place as a fraction of the picture's width shown, 0 to 1.
    double SplitPosition() const { return splitPosition_; }
    void SetSplitPosition(double position);

    // The picture's rectangle in viewport coordinates.
    QRect PictureRect() const;
    QWidget *Canvas() const;

signals:
    void scaleChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class CanvasWidget;
    friend class CanvasWidget;
    QPoint DefaultAnchor() const;
    // Dragging the picture: from the pointer at `global` (screen coordinates, which stay put
    // while the picture moves), to the pointer at `global`.
    void StartPan(QPoint global);
    void PanTo(QPoint global);

    CanvasWidget *canvas_;
    bool fit_ = true;
    double scale_ = 1.0;  // when not fitting
    bool showOriginal_ = false;
    bool split_ = false;
    double splitPosition_ = 0.5;
    bool spaceHeld_ = false;
    QPoint panFrom_;    // where the drag started, on the screen
    QPoint panScroll_;  // the scroll bars' values then
};

}  // namespace host

#endif
