// The tool window's session over a real GIMP image: the ImageLink answered through libgimp.
#ifndef MORVALEN_GIMP_GIMP_IMAGE_LINK_H
#define MORVALEN_GIMP_GIMP_IMAGE_LINK_H

#include "GimpProgress.h"
#include "ImageLink.h"

#include <libgimp/gimp.h>

namespace gimphost {

class GimpImageLink : public ImageLink {
public:
    // `image` is the one the window belongs to; `display` shows it (-1: none known).
    GimpImageLink(gint32 image, gint32 display);

    QString Name() const override;
    bool IsOpen() const override;
    TargetCheck Check() const override;
    std::unique_ptr<PaintTarget> Target(TargetCheck *check) override;
    QImage Tile() const override;
    void ShowProgress(const QString &stage, double fraction) override;
    void EndProgress() override;
    WId Window() const override;
    QRect WindowGeometry() const override;

private:
    // The active drawable and whether it can be painted.
    TargetCheck CheckDrawable(gint32 *drawable) const;

    gint32 image_;
    gint32 display_;
    mutable QString name_;  // kept from while the image was open
    GimpProgress progress_{"Image Morvalen"};
};

}  // namespace gimphost

#endif
