// The editor's picture area: zoom centred on the pointer, sharp pixels above 100 %, Fit and 1:1,
// and comparing the result with the picture as it was opened.
#include "EditorTestKit.h"
#include "HostFixtures.h"
#include "PictureView.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using editor_testing::EditorFixture;

class EditorView : public EditorFixture {
protected:
    host::PictureView *View() { return editor->View(); }

    // The picture pixel shown at a viewport point, in picture coordinates.
    QPointF PicturePointAt(QPoint viewportPoint) {
        const QRect rect = View()->PictureRect();
        return QPointF(viewportPoint - rect.topLeft()) / View()->Scale();
    }

    // What the picture area shows, in viewport pixels.
    QImage Shown() { return View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void WheelAt(QPoint at, int delta) {
        QWheelEvent wheel(at, View()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View()->viewport(), &wheel);
    }
};

TEST_F(EditorView, ZoomKeepsThePicturePointUnderThePointer) {
    ASSERT_TRUE(editor->OpenPicture(WritePicture(QStringLiteral("big.png"), 400, 300)));
    editor->resize(500, 400);
    // From a scale where the picture overflows the view, so that no edge stops the scrolling.
    View()->SetScale(2.0);
    const QPoint pointer(150, 100);
    const QPointF before = PicturePointAt(pointer);
    const double levels[] = {3.0, 4.0, 6.0, 8.0};
    for (const double level : levels) {
        WheelAt(pointer, 120);
        EXPECT_DOUBLE_EQ(View()->Scale(), level);
        const QPointF after = PicturePointAt(pointer);
        EXPECT_NEAR(after.x(), before.x(), 1.0) << "at " << level;
        EXPECT_NEAR(after.y(), before.y(), 1.0) << "at " << level;
    }
    WheelAt(pointer, -120);
    EXPECT_DOUBLE_EQ(View()->Scale(), 6.0);
    EXPECT_NEAR(PicturePointAt(pointer).x(), before.x(), 1.0);
}

TEST_F(EditorView, KeysStepThroughZoomLevelsAndBackToFitAndActualSize) {
    struct Step {
        const char *name;
        Qt::Key key;
        double scale;  // 0: fitted
    };
    const Step steps[] = {
        {"1:1", Qt::Key_1, 1.0},     {"in", Qt::Key_Plus, 1.5},         {"in again", Qt::Key_Equal, 2.0},
        {"out", Qt::Key_Minus, 1.5}, {"out again", Qt::Key_Minus, 1.0}, {"below 100 %", Qt::Key_Minus, 2.0 / 3},
        {"fit", Qt::Key_0, 0.0}};
    ASSERT_TRUE(Activate(editor.get()));
    for (const Step &step : steps) {
        QTest::keyClick(editor.get(), step.key, Qt::ControlModifier);
        if (step.scale == 0.0) {
            EXPECT_TRUE(View()->Fit()) << step.name;
        } else {
            EXPECT_FALSE(View()->Fit()) << step.name;
            EXPECT_DOUBLE_EQ(View()->Scale(), step.scale) << step.name;
        }
    }
}

TEST_F(EditorView, EnlargedPixelsStaySharp) {
    // A 4x4 checkerboard: any smoothing shows as a grey between black and white.
    const QImage board =
        host_testing::MakePicture(4, 4, [](int x, int y) { return (x + y) % 2 ? Qt::white : Qt::black; });
    ASSERT_TRUE(board.save(dir.filePath(QStringLiteral("board.png"))));
    ASSERT_TRUE(editor->OpenPicture(dir.filePath(QStringLiteral("board.png"))));
    for (const double scale : {0.0, 8.0, 3.0}) {
        if (scale == 0.0)
            View()->SetFit(true);
        else
            View()->SetScale(scale);
        const QImage shown = Shown();
        const QRect rect = View()->PictureRect().intersected(shown.rect());
        ASSERT_GT(rect.width(), 4) << "the picture is shown enlarged";
        int greys = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb pixel = shown.pixel(x, y) & 0xFFFFFF;
                greys += pixel != 0 && pixel != 0xFFFFFF;
            }
        EXPECT_EQ(greys, 0) << "smoothed pixels at scale " << scale;
    }
}

TEST_F(EditorView, ComparesWithTheOriginalWholeOrSplit) {
    ASSERT_TRUE(OpenEffectAndRun());
    editor->resize(500, 400);
    View()->SetFit(true);
    const QRect rect = View()->PictureRect();
    const QPoint left(rect.left() + rect.width() / 8, rect.center().y());
    const QPoint right(rect.right() - rect.width() / 8, rect.center().y());
    const QPointF leftPixel = PicturePointAt(left), rightPixel = PicturePointAt(right);
    const QImage original = Original(), result = Current();
    const auto shows = [&](const QImage &picture, QPoint at, QPointF pixel) {
        return Shown().pixel(at) == picture.pixel(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
    };
    ASSERT_TRUE(shows(result, left, leftPixel));

    // Holding backslash shows the picture as it was opened; letting go, the result.
    ASSERT_TRUE(Activate(editor.get()));
    QTest::keyPress(editor.get(), Qt::Key_Backslash);
    EXPECT_TRUE(shows(original, left, leftPixel));
    EXPECT_TRUE(shows(original, right, rightPixel));
    QTest::keyRelease(editor.get(), Qt::Key_Backslash);
    EXPECT_TRUE(shows(result, left, leftPixel));

    // View > Compare with Original: the original left of the divider.
    QAction *compare = FindAction(QStringLiteral("Compare with Original"));
    ASSERT_NE(compare, nullptr);
    compare->trigger();
    EXPECT_TRUE(shows(original, left, leftPixel));
    EXPECT_TRUE(shows(result, right, rightPixel));

    // Dragging the divider to the left edge shows the result everywhere.
    QWidget *canvas = View()->Canvas();
    const QPoint divider =
        canvas->mapFrom(View()->viewport(), QPoint(rect.left() + rect.width() / 2, rect.center().y()));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, divider);
    QTest::mouseMove(canvas, divider - QPoint(rect.width(), 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, divider - QPoint(rect.width(), 0));
    EXPECT_DOUBLE_EQ(View()->SplitPosition(), 0.0);
    EXPECT_TRUE(shows(result, left, leftPixel));

    compare->trigger();
    EXPECT_FALSE(View()->Split());
}

}  // namespace
