// Painting through the library's C++ interface: any layout of the caller's rows gives the same
// pixels and leaves alpha and the bytes between rows alone; cancelling or refusing leaves the
// picture untouched; progress comes stage by stage; a Painter painting again (a live preview), or
// Painters on two threads at once, give what a fresh one gives.
#include "morvalen/Effect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace effect = morvalen::effect;

namespace {

// An RGB picture of smooth areas and noise, with an odd width to expose row padding.
std::vector<uint8_t> Photo(int32_t width, int32_t height) {
    // The buffer is tightly packed RGB, three bytes per pixel with no row padding; the size is
    // computed in size_t so the product cannot overflow int.
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // The noise state restarts from the same value on every call, so each call returns identical
    // bytes, which lets tests rebuild the input with Photo and compare against it.
    uint32_t noise = 12345;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            uint8_t *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // The division binds before the XOR, so red is a left-to-right ramp whose low four
            // bits are flipped by the top four noise bits; for example x=36 gives 36*255/37 = 248
            // before the flip.
            p[0] = static_cast<uint8_t>(x * 255 / width ^ (noise >> 28));
            // Green is a plain top-to-bottom ramp with no noise, giving the smooth areas.
            p[1] = static_cast<uint8_t>(y * 255 / height);
            // Blue repeats every 64 steps along the diagonal: (x+y)%64*4 reaches at most 252, and
            // the top two noise bits add 0..3, so the value stays within 255.
            p[2] = static_cast<uint8_t>((x + y) % 64 * 4 + (noise >> 30));
        }
    return rgb;
}

// Parses settings text into default Settings. A parse failure is a non-fatal expectation that
// prints the parser's error, and the settings are still returned so the test goes on.
effect::Settings With(const char *text) {
    effect::Settings settings;
    std::string error;
    EXPECT_TRUE(effect::ApplySettingsText(settings, text, &error)) << error;
    return settings;
}

// PaintOptions that differ from the defaults only in the seed, so runs with equal seeds can be
// compared byte for byte.
effect::PaintOptions Seeded(uint64_t seed) {
    effect::PaintOptions options;
    options.seed = seed;
    return options;
}

// An odd width gives 37*3 = 111 bytes per RGB row, which is not a multiple of four.
constexpr int32_t kWidth = 37, kHeight = 23;

// The reference: the picture in tightly packed RGB rows.
std::vector<uint8_t> Painted(const effect::Settings &settings, const effect::PaintOptions &options = Seeded(5)) {
    std::vector<uint8_t> rgb = Photo(kWidth, kHeight);
    // Paints Photo in place, with the stride equal to the row width and three channels; the
    // painted copy is the reference that other layouts and runs must match.
    const effect::PaintResult result = effect::Paint({rgb.data(), kWidth, kHeight, kWidth * 3, 3}, settings, options);
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // returns a value.
    EXPECT_EQ(result.status, effect::PaintStatus::Painted) << result.message;
    return rgb;
}

TEST(Paint, AnyRowLayoutGivesTheSamePixelsAndKeepsAlphaAndPadding) {
    const effect::Settings settings = With("rbtSeedJarvis=1 listSack=2,3,12 edItera=40 chkInactiveColor=1");
    const std::vector<uint8_t> expected = Painted(settings);
    // Guards against settings that leave the picture unchanged, which would let every later
    // comparison pass trivially.
    ASSERT_NE(expected, Photo(kWidth, kHeight));
    const std::vector<uint8_t> photo = Photo(kWidth, kHeight);
    const struct {
        const char *layout;
        int32_t channels;
        int32_t padding;  // bytes after each row
        bool bottomUp;    // rows stored last first, walked with a negative stride
    } layouts[] = {{"rgb, padded rows", 3, 5, false},
                   {"rgba", 4, 0, false},
                   {"rgba, padded, bottom-up", 4, 3, true},
                   {"rgb, bottom-up", 3, 0, true}};
    for (const auto &l : layouts) {
        // For example, RGBA with 3 padding bytes gives 37*4+3 = 151 bytes per stored row.
        const std::ptrdiff_t stride = kWidth * l.channels + l.padding;
        // The 0xA5 fill gives the alpha and padding bytes a known value, so it is easy to see that
        // Paint left them alone.
        std::vector<uint8_t> buffer(static_cast<std::size_t>(stride) * kHeight, 0xA5);
        // Maps a picture row to its stored row: when bottom-up, y=0 is the last stored row.
        const auto row = [&](int32_t y) { return buffer.data() + (l.bottomUp ? kHeight - 1 - y : y) * stride; };
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) row(y)[x * l.channels + c] = photo[(y * kWidth + x) * 3 + c];
        const std::vector<uint8_t> before = buffer;
        // The view starts at picture row 0, so a bottom-up layout walks backwards through memory
        // with a negative stride.
        const effect::PictureView view{row(0), kWidth, kHeight, l.bottomUp ? -stride : stride, l.channels};
        ASSERT_EQ(effect::Paint(view, settings, Seeded(5)).status, effect::PaintStatus::Painted) << l.layout;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth * l.channels + l.padding; ++x) {
                const std::size_t at = static_cast<std::size_t>(row(y) - buffer.data() + x);
                // Only channels 0..2 inside the pixel part of a row count as colour; the alpha
                // channel and the trailing padding must keep their bytes from before.
                const bool colour = x < kWidth * l.channels && x % l.channels < 3;
                // Byte x of a row belongs to pixel x/channels and channel x%channels; with RGBA,
                // x=9 is channel 1 (green) of pixel 2.
                const uint8_t want = colour ? expected[(y * kWidth + x / l.channels) * 3 + x % l.channels] : before[at];
                ASSERT_EQ(buffer[at], want) << l.layout << " at byte " << x << " of row " << y;
            }
    }
}

TEST(Paint, TheSmallestPicturesPaintInEveryStyle) {
    const char *styles[] = {"rbtSeedRandom=1",  "rbtSeedGrid=1",     "rbtSeedHigh=1",
                            "rbtSeedLow=1",     "rbtSeedBayer=1",    "rbtSeedJarvis=1",
                            "rbtSeedContour=1", "rbtSeedHighPass=1", "rbtSeedRange=1"};
    for (const char *style : styles) {
        const effect::Settings settings =
            With((std::string(style) + " listSack=0,1,2,3,4,5,6,7,8,9,10,11,12 chkInactiveColor=1 "
                                       "chkEliminateIsolated=1 trackBranchProb=100 edBranchNumber=8")
                     .c_str());
        // 1x1, 2x1 and 1x2 at four channels each fit in the eight bytes below.
        for (const auto &[width, height] : {std::pair{1, 1}, {2, 1}, {1, 2}}) {
            uint8_t pixels[8] = {10, 200, 30, 255, 90, 80, 70, 128};
            effect::PaintOptions options = Seeded(3);
            options.contours = true;
            const uint8_t tile[1] = {77};
            // A one-byte, one-channel tile and enabled contours make each style also run those
            // options on the smallest pictures.
            options.tile = effect::ConstPictureView(tile, 1, 1, 1, 1);
            const effect::PaintResult result = effect::Paint({pixels, width, height, 4 * width, 4}, settings, options);
            EXPECT_EQ(result.status, effect::PaintStatus::Painted) << style << " " << width << "x" << height;
            // Only the first pixel's alpha byte is checked, and it must still be 255.
            EXPECT_EQ(pixels[3], 255);
        }
    }
}

TEST(Paint, RefusalsSayWhyAndLeaveThePictureAlone) {
    std::vector<uint8_t> picture = Photo(kWidth, kHeight);
    const std::vector<uint8_t> before = picture;
    // Four zero bytes, viewed below as a 2x2 tile with stride 4 and two channels.
    const uint8_t tile[4] = {};
    const struct {
        const char *why;
        effect::PictureView view;
        std::optional<effect::ConstPictureView> tile;
        const char *settings;
    } cases[] = {
        {"Picture missing", {nullptr, kWidth, kHeight, kWidth * 3, 3}, {}, ""},
        {"Picture empty", {picture.data(), 0, kHeight, kWidth * 3, 3}, {}, ""},
        {"Picture format not supported", {picture.data(), kWidth, kHeight, kWidth * 3, 2}, {}, ""},
        {"Picture format not supported", {picture.data(), kWidth, kHeight, kWidth * 3 - 1, 3}, {}, ""},
        {"Picture too large", {picture.data(), 1 << 20, 1 << 20, 3 << 20, 3}, {}, ""},
        {"Background tile not usable",
         {picture.data(), kWidth, kHeight, kWidth * 3, 3},
         effect::ConstPictureView(tile, 2, 2, 4, 2),
         ""},
        {"Seed sack empty!", {picture.data(), kWidth, kHeight, kWidth * 3, 3}, {}, "listSack=none"},
    };
    for (const auto &c : cases) {
        effect::PaintOptions options;
        options.tile = c.tile;
        // The empty text gives default settings, so every case except the last differs from the
        // others only in its picture or tile.
        const effect::PaintResult result = effect::Paint(c.view, With(c.settings), options);
        EXPECT_EQ(result.status, effect::PaintStatus::Refused) << c.why;
        EXPECT_EQ(result.message, c.why);
        // Each refusal must leave every byte of the shared picture as it was.
        EXPECT_EQ(picture, before) << c.why;
    }
}

TEST(Paint, ProgressComesStageByStageFromNoneToAll) {
    // Strokes and post-processing: every stage reports as it goes.
    const effect::Settings settings = With("rbtSeedJarvis=1 listSack=12 chkInactiveColor=1");
    std::vector<std::pair<effect::Stage, double>> reports;
    effect::PaintOptions options = Seeded(5);
    options.progress = [&reports](effect::Stage stage, double fraction) { reports.emplace_back(stage, fraction); };
    // Only the reports matter here; the callback appends to reports by reference while Paint runs.
    Painted(settings, options);
    ASSERT_FALSE(reports.empty());
    const effect::Stage stages[] = {effect::Stage::Seeding, effect::Stage::Infecting, effect::Stage::PostProcessing};
    std::size_t at = 0;
    for (const effect::Stage stage : stages) {
        ASSERT_LT(at, reports.size());
        // Each stage's first report must be exactly 0.0, and the stages must come in the order
        // listed.
        EXPECT_EQ(reports[at], std::pair(stage, 0.0));
        double last = 0;
        // Takes the run of consecutive reports for the current stage; within it, fractions never
        // drop and never exceed 1.0.
        for (; at < reports.size() && reports[at].first == stage; ++at) {
            EXPECT_GE(reports[at].second, last);
            EXPECT_LE(reports[at].second, 1.0);
            last = reports[at].second;
        }
        EXPECT_EQ(last, 1.0);
    }
    // Reaching the end of the list here means no report came out of order or after PostProcessing.
    EXPECT_EQ(at, reports.size());
}

TEST(Paint, ACancelledRunLeavesThePictureAsItWas) {
    // Before the run, in seeding (the stroke pass), in infection: each leaves the picture alone,
    // and the Painter paints afterwards as a fresh one does.
    const effect::Settings settings = With("rbtSeedJarvis=1 listSack=2,12 chkInactiveColor=1");
    const std::vector<uint8_t> expected = Painted(settings);
    effect::Painter painter;
    // An offset of -1 sets cancel before the run starts; otherwise the callback sets it at the
    // first report of that stage above the offset, so 0.0 cancels just after the stage's opening
    // report.
    for (const auto &[stage, at] : {std::pair{effect::Stage::Seeding, -1.0},
                                    {effect::Stage::Seeding, 0.2},
                                    {effect::Stage::Infecting, 0.0},
                                    {effect::Stage::PostProcessing, 0.0}}) {
        std::atomic<bool> cancel{at < 0};
        effect::PaintOptions options = Seeded(5);
        options.cancel = &cancel;
        // Init-captures copy the loop's structured bindings into the lambda.
        options.progress = [&, stage = stage, at = at](effect::Stage now, double fraction) {
            if (now == stage && fraction > at) cancel = true;
        };
        std::vector<uint8_t> picture = Photo(kWidth, kHeight);
        const effect::PaintResult result =
            painter.Paint({picture.data(), kWidth, kHeight, kWidth * 3, 3}, settings, options);
        EXPECT_EQ(result.status, effect::PaintStatus::Cancelled);
        EXPECT_EQ(picture, Photo(kWidth, kHeight));
        picture = Photo(kWidth, kHeight);
        // The same Painter, now with no cancel flag, must give the reference pixels, so a
        // cancelled run leaves no state behind.
        ASSERT_EQ(painter.Paint({picture.data(), kWidth, kHeight, kWidth * 3, 3}, settings, Seeded(5)).status,
                  effect::PaintStatus::Painted);
        EXPECT_EQ(picture, expected);
    }
}

TEST(Paint, APainterPaintingAgainGivesWhatAFreshOneGives) {
    const effect::Settings settings[] = {With("rbtSeedJarvis=1 listSack=12"), With("listSack=10,11 rbtLoopRandom=1"),
                                         With("rbtAverCustom=1 comboKernels=1 rbtSeedBayer=1 listSack=9")};
    effect::Painter painter;
    // Two rounds over three different settings, so each setting is painted again after the other
    // settings have run.
    for (int round = 0; round < 2; ++round)
        for (const effect::Settings &s : settings) {
            std::vector<uint8_t> picture = Photo(kWidth, kHeight);
            ASSERT_EQ(painter.Paint({picture.data(), kWidth, kHeight, kWidth * 3, 3}, s, Seeded(9)).status,
                      effect::PaintStatus::Painted);
            EXPECT_EQ(picture, Painted(s, Seeded(9)));
            // A picture of another size in between.
            std::vector<uint8_t> small = Photo(5, 4);
            // The result is not checked; this call only changes the picture size between runs of
            // the same Painter.
            painter.Paint({small.data(), 5, 4, 15, 3}, s, Seeded(9));
        }
}

TEST(Paint, TheSeedRepeatsARunAndOneFromTheClockIsNamed) {
    const effect::Settings settings = With("rbtSeedRandom=1 listSack=2,7");
    std::vector<uint8_t> picture = Photo(kWidth, kHeight);
    // Without options the call chooses the seed itself, and result.seed reports it. Replaying with
    // that seed must give the same pixels, while seed+1 must give different ones.
    const effect::PaintResult result = effect::Paint({picture.data(), kWidth, kHeight, kWidth * 3, 3}, settings);
    EXPECT_EQ(picture, Painted(settings, Seeded(result.seed)));
    EXPECT_NE(Painted(settings, Seeded(result.seed + 1)), picture);
}

TEST(Paint, PaintersOnTwoThreadsPaintAsOneAfterTheOther) {
    // The stroke rule draws through the image library's drawing surface: each thread its own.
    const effect::Settings strokes = With("rbtSeedJarvis=1 listSack=12 edMomentWindow=8");
    const std::vector<uint8_t> expected = Painted(strokes);
    std::vector<uint8_t> results[2];
    std::thread painters[2];
    for (int t = 0; t < 2; ++t)
        painters[t] = std::thread([&, t] {
            effect::Painter painter;
            for (int run = 0; run < 200; ++run) {
                results[t] = Photo(kWidth, kHeight);
                painter.Paint({results[t].data(), kWidth, kHeight, kWidth * 3, 3}, strokes, Seeded(5));
                if (results[t] != expected) return;
            }
        });
    for (std::thread &painter : painters) painter.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

}  // namespace
