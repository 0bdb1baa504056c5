// The answers to a module's requests, and what a finished run does to the picture and its history.
#include "HostFixtures.h"
#include "HostSession.h"
#include "PictureAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using host::HostSession;
using host_testing::MakePicture;
using host_testing::NoisePicture;

namespace {

// Hands the request to the static callback with this session's context, as a module does, with the
// last argument fixed at 0. The answer comes back as an integer, which callers either cast to a
// pointer or compare with 0.
intptr_t Ask(HostSession &session, int32_t request, intptr_t a = 0) {
    return HostSession::Callback(session.Context(), request, a, 0);
}
// A 0 answer becomes nullptr, so each test checks the pointer before following it.
HostImage *AskImage(HostSession &session, int32_t request) {
    return reinterpret_cast<HostImage *>(Ask(session, request));
}

// The sizes are compared first so that memcmp never reads past the shorter buffer. Row padding
// counts as well, so equal pixels with different padding bytes do not compare equal.
bool SamePixels(const WorkImage *a, const WorkImage *b) {
    return a->imageSize == b->imageSize &&
           std::memcmp(a->imageData, b->imageData, static_cast<size_t>(a->imageSize)) == 0;
}

// Checks the four working images of a run. Output and source have three channels, the two cell
// images have one, and all of them have the picture's width and height.
TEST(HostSession, AnswersTheRequestsOfARunWithWorkingImagesOfThePicture) {
    HostSession session;
    const QImage picture = NoisePicture(5, 3, 1);
    session.SetPicture(picture);

    // The output is asked for first because asking for it starts a run. The other images belong to
    // that run.
    HostImage *output = AskImage(session, RequestOutputImage);
    HostImage *source = AskImage(session, RequestSourceImage);
    HostImage *nextCell = AskImage(session, RequestNextCellImage);
    HostImage *cell = AskImage(session, RequestCellImage);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(nextCell, nullptr);
    ASSERT_NE(cell, nullptr);
    // No contours or tile were given to this session, so these requests answer 0 rather than an
    // image.
    EXPECT_EQ(Ask(session, RequestReserved), 0);
    EXPECT_EQ(Ask(session, RequestContourImage), 0) << "contours are off";
    EXPECT_EQ(Ask(session, RequestBackgroundTile), 0) << "no tile loaded";

    EXPECT_EQ(output->bitmap->GetWidth(), 5);
    EXPECT_EQ(output->bitmap->GetHeight(), 3);
    // The bitmap keeps its bottom row first. In this 3-row picture, row 2, the lowest on screen,
    // is therefore where the image data begins.
    EXPECT_EQ(output->bitmap->ScanLine(2), output->image->imageData);
    EXPECT_EQ(output->image->channels, 3);
    EXPECT_EQ(source->image->channels, 3);
    EXPECT_EQ(nextCell->image->channels, 1);
    EXPECT_EQ(cell->image->channels, 1);
    for (const HostImage *image : {source, nextCell, cell}) {
        EXPECT_EQ(image->image->width, 5);
        EXPECT_EQ(image->image->height, 3);
    }
    // The source holds the same bytes as the output in a buffer of its own. Converting the output
    // back to Format_RGB32 gives the picture that was set.
    EXPECT_NE(source->image->imageData, output->image->imageData) << "the source is a copy, not the output itself";
    EXPECT_TRUE(SamePixels(output->image, source->image));
    EXPECT_EQ(
        host::ToPicture(*static_cast<host::HostWorkImage *>(output->bitmap)).convertToFormat(QImage::Format_RGB32),
        picture);

    // The same run asks again: the same images, unchanged in address.
    EXPECT_EQ(AskImage(session, RequestSourceImage), source);
    EXPECT_EQ(AskImage(session, RequestCellImage), cell);
}

// Contours and a tile are set before the output request, because the run takes them when it
// starts.
TEST(HostSession, AnswersContoursAndTileOnlyWhenTheUserHasThem) {
    HostSession session;
    session.SetPicture(NoisePicture(7, 4, 2));
    session.SetContours(true);
    session.SetTile(
        MakePicture(3, 2, [](int x, int y) { return QColor(x * 10 + y * 100, x * 10 + y * 100, x * 10 + y * 100); }));

    HostImage *output = AskImage(session, RequestOutputImage);
    HostImage *contour = AskImage(session, RequestContourImage);
    ASSERT_NE(contour, nullptr);
    // The expected contour is the Sobel map of the run's own output bitmap, compared byte for byte
    // with padding included.
    const auto expected = host::SobelEdgeMap(*static_cast<host::HostWorkImage *>(output->bitmap));
    EXPECT_TRUE(SamePixels(contour->image, expected->Header()));

    auto *tile = reinterpret_cast<HostBitmap *>(Ask(session, RequestBackgroundTile));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetWidth(), 3);
    EXPECT_EQ(tile->GetHeight(), 2);
    // Each row is 3 grey bytes padded to 4. Because the top row lies 4 bytes above the bottom row,
    // ScanLine(0) - ScanLine(1) is 4.
    EXPECT_EQ(tile->ScanLine(0) - tile->ScanLine(1), 4) << "one padded grey row apart, bottom row lowest";
    // Pixel x = 2 of the bottom row is 2*10 + 1*100 = 120. The same pixel in the top row is 2*10 +
    // 0 = 20.
    EXPECT_EQ(tile->ScanLine(1)[2], 120) << "bottom row on screen";
    EXPECT_EQ(tile->ScanLine(0)[2], 20) << "top row on screen";

    session.SetContours(false);
    session.SetTile({});
    // Switching contours and the tile off takes effect only from the next run, so a new output
    // request starts one before the checks.
    Ask(session, RequestOutputImage);
    EXPECT_EQ(Ask(session, RequestContourImage), 0);
    EXPECT_EQ(Ask(session, RequestBackgroundTile), 0);
}

// A run replaces the picture only on RequestRunDone, and that replacement goes into the undo
// history.
TEST(HostSession, FinishedRunReplacesThePictureWithUndoAndRedo) {
    HostSession session;
    // The picture is converted to Format_BGR888 so it compares equal to what the session hands
    // back after a run.
    const QImage original = NoisePicture(6, 5, 3).convertToFormat(QImage::Format_BGR888);
    session.SetPicture(original);

    HostImage *output = AskImage(session, RequestOutputImage);
    // Every byte, padding included, becomes 255 minus itself, so the picture that comes back is
    // the inverse of the original.
    for (int i = 0; i < output->image->imageSize; ++i)
        output->image->imageData[i] = static_cast<uint8_t>(255 - output->image->imageData[i]);
    EXPECT_EQ(session.Picture(), original) << "the picture changes only when the run is done";
    // Seeding done does not end the run, so the picture and the run count stay as they were.
    Ask(session, RequestSeedingDone);
    EXPECT_EQ(session.CompletedRuns(), 0);

    Ask(session, RequestRunDone);
    QImage inverted = original;
    inverted.invertPixels();
    EXPECT_EQ(session.Picture(), inverted);
    EXPECT_EQ(session.CompletedRuns(), 1);
    EXPECT_TRUE(session.CanUndo());

    // The module's undo request acts on the same history as the session's own Redo call two lines
    // below.
    Ask(session, RequestUndo);  // the module's Undo button
    EXPECT_EQ(session.Picture(), original);
    EXPECT_TRUE(session.CanRedo());
    session.Redo();
    EXPECT_EQ(session.Picture(), inverted);

    // The next run starts from the current picture.
    HostImage *next = AskImage(session, RequestOutputImage);
    EXPECT_EQ(host::ToPicture(*static_cast<host::HostWorkImage *>(next->bitmap)), inverted);
}

// Without history a run borrows an unshared three-byte picture as its colour source: the module
// gets the same images as from a copy, and the picture comes back painted after request 25, or
// as it was however else the run ends.
TEST(HostSession, WithoutHistoryARunBorrowsTheUnsharedPictureAndGivesItBack) {
    // Rows with padding; the larger picture is shared out to every core, an odd number of rows leaving the middle
    // one alone.
    for (const QSize size : {QSize(7, 5), QSize(1001, 701)}) {
        // The expected pictures are built once per size. Each case below then starts a new session
        // from a fresh copy of the original.
        const QImage original = NoisePicture(size.width(), size.height(), 4).convertToFormat(QImage::Format_BGR888);
        QImage inverted = original;
        inverted.invertPixels();
        // This session keeps history, so its dominant colour is the value the borrowing sessions
        // must also answer.
        HostSession counting;
        counting.SetPicture(original);
        const uint32_t dominant = *reinterpret_cast<const uint32_t *>(Ask(counting, RequestDominantColor));
        const struct {
            const char *name;
            bool shared;  // the caller keeps the picture too
            bool finished;
            int32_t end;  // the request that ends an unfinished run, or 0: the run's images released
        } cases[] = {
            {"finished", false, true, 0},
            {"finished, shared", true, true, 0},
            {"window closed", false, false, RequestWindowClosed},
            {"images released", false, false, 0},
            {"another run started", false, false, RequestOutputImage},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << size.width() << " x " << size.height());
            HostSession session;
            // With history switched off, the session may borrow the picture instead of copying it.
            session.SetKeepHistory(false);
            QImage picture = original.copy();
            // In the unshared cases, std::exchange hands the image over and leaves the local
            // variable null, so the session holds the only reference. In the shared case, the
            // local keeps a reference as well.
            session.SetPicture(c.shared ? picture : std::exchange(picture, QImage()));
            HostImage *output = AskImage(session, RequestOutputImage);
            HostImage *source = AskImage(session, RequestSourceImage);
            ASSERT_TRUE(output != nullptr && source != nullptr);
            EXPECT_NE(source->image->imageData, output->image->imageData);
            EXPECT_TRUE(SamePixels(output->image, source->image)) << "rows and their padding";
            EXPECT_EQ(host::ToPicture(*static_cast<host::HostWorkImage *>(output->bitmap)), original);
            // A borrowed picture is out of Picture() while the run holds it, which is why it reads
            // as null. In the shared case the picture stays visible.
            EXPECT_EQ(session.Picture().isNull(), !c.shared);
            EXPECT_EQ(*reinterpret_cast<const uint32_t *>(Ask(session, RequestDominantColor)), dominant);
            for (int i = 0; i < output->image->imageSize; ++i)
                output->image->imageData[i] = static_cast<uint8_t>(255 - output->image->imageData[i]);
            // The "images released" case sends no ending request at all. The run ends only through
            // ReleaseRunImages below.
            if (c.finished)
                Ask(session, RequestRunDone);
            else if (c.end != 0)
                Ask(session, c.end);
            if (c.finished) {
                EXPECT_EQ(session.Picture(), inverted) << "before the run's images go";
            }
            session.ReleaseRunImages();
            // Only a finished run keeps the inverted bytes. Every other ending gives the original
            // back once the run's images are released.
            EXPECT_EQ(session.Picture(), c.finished ? inverted : original);
            EXPECT_EQ(session.CompletedRuns(), c.finished ? 1 : 0);
            if (c.shared) {
                EXPECT_EQ(picture, original) << "the caller's picture is not written";
            }
        }
    }
}

// With no picture set, every request number listed answers 0, known or not. A null context also
// answers 0.
TEST(HostSession, WithoutAPictureThereIsNoRun) {
    HostSession session;
    for (int32_t request : {1, 2, 3, 4, 6, 7, 25, 99}) EXPECT_EQ(Ask(session, request), 0) << request;
    EXPECT_EQ(HostSession::Callback(0, RequestOutputImage, 0, 0), 0);
    EXPECT_EQ(session.CompletedRuns(), 0);
}

TEST(HostSession, NotesTheWindowClosingAndAnswersTheDominantColour) {
    HostSession session;
    int closed = 0;
    // Only the third member of the listener is given. It counts the window-closed notices, and the
    // request's argument 7 does not change that count.
    session.SetListener({{}, {}, [&] { ++closed; }});
    Ask(session, RequestWindowClosed, 7);
    EXPECT_EQ(closed, 1);

    session.SetPicture(MakePicture(4, 4, [](int, int) { return QColor(0x11, 0x22, 0x33); }));
    const auto *color = reinterpret_cast<const uint32_t *>(Ask(session, RequestDominantColor));
    ASSERT_NE(color, nullptr);
    // The colour 0x11, 0x22, 0x33 packs as 0x332211: red sits in the lowest byte and blue in the
    // highest.
    EXPECT_EQ(*color, 0x332211u);
}

}  // namespace
