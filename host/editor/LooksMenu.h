// Effects > Looks: the bundled looks by name, each with a thumbnail of the picture being edited
// painted with it, and its summary as the tip. The thumbnails are painted with the effect
// library when the menu opens after the picture changed (a few hundredths of a second for all of
// them), always with the same seed, so that the same picture shows the same thumbnails.
#ifndef MORVALEN_HOST_LOOKS_MENU_H
#define MORVALEN_HOST_LOOKS_MENU_H

#include <QImage>
#include <QMenu>
#include <QSize>

#include <string_view>

namespace host {

class LooksMenu : public QMenu {
    Q_OBJECT

public:
    explicit LooksMenu(QWidget *parent = nullptr);

    // The picture the thumbnails show (null: none, and no thumbnails), and whether the host
    // answers the module's contour request (Effects > Contours), as the look's run would see it.
    void SetPicture(const QImage &picture, bool contours);

    static constexpr QSize kThumbnailSize{96, 72};

signals:
    // A look was chosen, by its name (as --preset takes it).
    void lookChosen(const QString &name);

private:
    void PaintThumbnails();

    QImage picture_;
    bool contours_ = false;
    bool thumbnailsCurrent_ = false;
};

// `picture` made small and painted with the look `name`, seed 1, at most `size`; null when the
// look is unknown or the effect refuses to paint it.
QImage LookThumbnail(const QImage &picture, std::string_view name, QSize size, bool contours);

}  // namespace host

#endif
