// The editor's picture area: the current picture fitted to the window or at 100 %, scrollable.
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
    // Fit to the window (true) or show every pixel at 100 % (false).
    void SetFit(bool fit);
    bool Fit() const { return fit_; }
    // The scale the picture is shown at, 1.0 at 100 %.
    double Scale() const;

private:
    class Canvas;
    Canvas *canvas_;
    bool fit_ = true;
};

}  // namespace host

#endif
