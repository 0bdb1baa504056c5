// Every operation given what it cannot work on: it reports failure and leaves every image as it
// was. The sanitizer build proves that nothing outside an image is touched on the way.
#include "ImagingCases.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace morvalen;

using imaging_cases::GuardedImage;

namespace {

// One operation under test, with the channel counts its source and destination must have. The
// lambda gives every operation the same two-image signature, so one loop can feed them all the
// same bad inputs.
struct Operation {
    const char *name;
    int32_t srcChannels, dstChannels;
    std::function<bool(const WorkImage *, WorkImage *)> run;
};

// Built once as a function-local static and shared by all the tests below.
const std::vector<Operation> &Operations() {
    static const std::vector<Operation> all = {
        {"grey", 3, 1, [](const WorkImage *s, WorkImage *d) { return imaging::ColorToGray(s, d); }},
        {"xor", 1, 1, [](const WorkImage *s, WorkImage *d) { return imaging::XorConstant(s, d, 255); }},
        {"threshold", 1, 1, [](const WorkImage *s, WorkImage *d) { return imaging::Threshold(s, d, 128); }},
        {"high-pass", 1, 1, [](const WorkImage *s, WorkImage *d) { return imaging::HighPass3x3(s, d); }},
        {"bayer", 1, 1,
         [](const WorkImage *s, WorkImage *d) { return imaging::DitherTwoLevel(s, d, imaging::DitherKind::Bayer); }},
        {"jjn", 1, 1,
         [](const WorkImage *s, WorkImage *d) {
             return imaging::DitherTwoLevel(s, d, imaging::DitherKind::JarvisJudiceNinke);
         }},
        {"blur", 1, 1, [](const WorkImage *s, WorkImage *d) { return imaging::BoxBlur(s, d, 3, 3, 1, 1); }},
        {"copy", 1, 1, [](const WorkImage *s, WorkImage *d) { return imaging::CopyImage(s, d); }},
    };
    return all;
}

}  // namespace

TEST(BadInput, OperationsRefuseWhatTheyCannotWorkOn) {
    for (const Operation &op : Operations()) {
        const GuardedImage src(6, 5, op.srcChannels, 1), dst(6, 5, op.dstChannels, 2);
        // The destination's bytes before any call, so the end of the loop can show that no refused
        // call wrote anything.
        const std::vector<uint8_t> dstBefore = dst.bytes();

        const GuardedImage otherSize(5, 5, op.dstChannels, 3);
        // Each broken header is a copy of dst's header with one field spoiled, so it still points
        // at dst's pixels. Any write made through it would show up in dst.bytes().
        WorkImage noPixels = *dst.get();
        noPixels.imageData = nullptr;
        WorkImage zeroWidth = *dst.get();
        zeroWidth.width = 0;
        WorkImage negativeHeight = *dst.get();
        negativeHeight.height = -2;
        WorkImage shortStride = *dst.get();
        // A stride of 2 bytes is shorter than a 6-pixel row.
        shortStride.widthStep = 2;
        WorkImage wrongDepth = *dst.get();
        wrongDepth.depth = 32;

        EXPECT_FALSE(op.run(nullptr, dst.get())) << op.name;
        EXPECT_FALSE(op.run(src.get(), nullptr)) << op.name;
        EXPECT_FALSE(op.run(src.get(), &noPixels)) << op.name;
        EXPECT_FALSE(op.run(src.get(), &zeroWidth)) << op.name;
        EXPECT_FALSE(op.run(src.get(), &negativeHeight)) << op.name;
        EXPECT_FALSE(op.run(src.get(), &shortStride)) << op.name;
        EXPECT_FALSE(op.run(src.get(), &wrongDepth)) << op.name;
        // Skipped for copy only, because CopyImage accepts a destination of another size.
        if (std::string(op.name) != "copy") {  // copying between sizes is allowed
            EXPECT_FALSE(op.run(src.get(), otherSize.get())) << op.name;
        }
        EXPECT_EQ(dst.bytes(), dstBefore) << op.name;
        // The guard bytes around dst's buffer show that no write fell outside the image either.
        EXPECT_TRUE(dst.guardsIntact()) << op.name;
    }
}

TEST(BadInput, OverlappingButNotIdenticalImagesAreRefused) {
    // The same buffer seen from its second row: neither in place nor apart.
    const GuardedImage image(6, 5, 1, 4);
    // The shifted header starts one row into the same buffer. Read against top, both span 4 rows
    // but are offset by one row, so they overlap without being the same image.
    WorkImage shifted = *image.get();
    shifted.imageData += image.get()->widthStep;
    shifted.height = 4;
    WorkImage top = *image.get();
    top.height = 4;
    const std::vector<uint8_t> before = image.bytes();
    for (const Operation &op : Operations()) {
        // Colour-source operations are skipped because top and shifted have one channel; copy is
        // skipped as well.
        if (op.srcChannels != 1 || std::string(op.name) == "copy") continue;
        EXPECT_FALSE(op.run(&top, &shifted)) << op.name;
    }
    EXPECT_EQ(image.bytes(), before);
}

TEST(BadInput, UnusableArgumentsOfSingleOperations) {
    const GuardedImage gray(6, 5, 1, 5), color(6, 5, 3, 6);
    const std::vector<uint8_t> before = gray.bytes();
    struct Box {
        int32_t width, height, anchorX, anchorY;
    };
    // The boxes are, in order: zero width, negative height, an anchor equal to the width, a
    // negative anchor, and a 70000 x 70000 box whose area of 4.9 billion exceeds the 32-bit range.
    for (const Box b : {Box{0, 3, 0, 0}, Box{3, -1, 0, 0}, Box{3, 3, 3, 0}, Box{3, 3, 0, -1}, Box{70000, 70000, 0, 0}})
        EXPECT_FALSE(imaging::BoxBlur(gray.get(), gray.get(), b.width, b.height, b.anchorX, b.anchorY));
    EXPECT_FALSE(imaging::DitherTwoLevel(gray.get(), gray.get(), imaging::DitherKind::Bayer));  // not in place
    EXPECT_FALSE(imaging::DitherTwoLevel(color.get(), gray.get(), imaging::DitherKind::Bayer));
    const GuardedImage other(6, 5, 1, 7);
    const std::vector<uint8_t> otherBefore = other.bytes();
    // An unknown kind value is refused, and the separate destination shows that nothing was
    // written before the refusal.
    EXPECT_FALSE(imaging::DitherTwoLevel(gray.get(), other.get(), static_cast<imaging::DitherKind>(7)));
    EXPECT_EQ(other.bytes(), otherBefore);
    // High-pass refuses to work in place, unlike BoxBlur.
    EXPECT_FALSE(imaging::HighPass3x3(gray.get(), gray.get()));
    // A grey source with a colour destination is refused.
    EXPECT_FALSE(imaging::XorConstant(gray.get(), color.get(), 1));
    EXPECT_EQ(gray.bytes(), before);

    EXPECT_EQ(imaging::NormL1(nullptr), 0.0);
    imaging::MomentState state;
    // Seeded with 7 so the test can see that a failed ComputeMoments clears the state rather than
    // leaving old values in it.
    state.spatial[0][0] = 7;
    EXPECT_FALSE(imaging::ComputeMoments(color.get(), state));
    EXPECT_EQ(state.spatial[0][0], 0.0);
    // Queries on the cleared state give 0, and so does a negative order.
    EXPECT_EQ(imaging::SpatialMoment(state, 2, 2), 0.0);
    EXPECT_EQ(imaging::CentralMoment(state, -1, 0), 0.0);
}
