// The image library at 1 MP and 12 MP, megapixels per second. OpenCvBench.cpp runs the same
// operations with OpenCV in the same run where it is installed.
#include "ImagingFixtures.h"
#include "morvalen/IplImageUnit.h"

#include <map>
#include <memory>

namespace bench {

// Builds each size's pictures on first request and caches them in a static map keyed by the first
// argument, so later benchmarks at that size reuse the same pixels. A failed RequirePicture leaves
// the slot null, so the next call tries again. An argument of 1 picks the one-megapixel photo; any
// other value picks the twelve-megapixel one.
const ImagingPictures *Pictures(benchmark::State &state) {
    static std::map<int64_t, std::unique_ptr<ImagingPictures>> made;
    const int64_t which = state.range(0);
    auto &slot = made[which];
    if (!slot) {
        const testing_support::RgbPicture *photo = nullptr;
        if (!RequirePicture(state, which == 1 ? Size::OneMegapixel : Size::TwelveMegapixels, photo)) return nullptr;
        slot = std::make_unique<ImagingPictures>();
        slot->color = testing_support::ToColorImage(*photo);
        slot->gray = testing_support::MakeImage(photo->width, photo->height, kGrayImage);
        slot->work = testing_support::MakeImage(photo->width, photo->height, kGrayImage);
        // Grey is made once here; benchmarks only read it and write their results to work.
        imaging::ColorToGray(slot->color.get(), slot->gray.get());
    }
    return slot.get();
}

void SizeArguments(benchmark::internal::Benchmark *b) {
    // Gives each benchmark two runs, MP=1 and MP=12, timed in milliseconds.
    b->ArgName("MP")->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond);
}

namespace {

// Width is widened to double before the multiply, so the product is never formed in int.
double Pixels(const WorkImage *image) { return static_cast<double>(image->width) * image->height; }

void Gray(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    // Writes to work rather than gray, because the cached grey picture is the input of the other
    // benchmarks.
    for (auto _ : state) imaging::ColorToGray(p->color.get(), p->work.get());
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void ThresholdInPlace(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    // Starts from the photo's grey values, since work still holds whatever the previous benchmark
    // wrote.
    imaging::CopyImage(p->gray.get(), p->work.get());
    for (auto _ : state) imaging::Threshold(p->work.get(), p->work.get(), 128);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void XorInPlace(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    imaging::CopyImage(p->gray.get(), p->work.get());
    for (auto _ : state) imaging::XorConstant(p->work.get(), p->work.get(), 255);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void HighPass(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    // Source and destination differ, so every iteration filters the same input.
    for (auto _ : state) imaging::HighPass3x3(p->gray.get(), p->work.get());
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void Norm(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    // DoNotOptimize keeps the unused sum from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(imaging::NormL1(p->gray.get()));
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void DitherBayer(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    for (auto _ : state) imaging::DitherTwoLevel(p->gray.get(), p->work.get(), imaging::DitherKind::Bayer);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void DitherJarvis(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    for (auto _ : state) imaging::DitherTwoLevel(p->gray.get(), p->work.get(), imaging::DitherKind::JarvisJudiceNinke);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

// In place, as the stroke mask is blurred.
void Blur(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    const auto n = static_cast<int32_t>(state.range(1));
    imaging::CopyImage(p->gray.get(), p->work.get());
    // With n = 3 the anchor is 1, a centred window. With n = 24 it is 11, so each window covers 11
    // pixels before and 12 after. Each iteration blurs the previous result again.
    for (auto _ : state) imaging::BoxBlur(p->work.get(), p->work.get(), n, n, (n - 1) / 2, (n - 1) / 2);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

// A 14 x 14 grey window cut from the photo, as the stroke placement measures it.
void Moments14(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    imaging::OwnedImage window = testing_support::MakeImage(14, 14, kGrayImage);
    // The window sits with its corner at the picture's centre.
    imaging::OwnedRoi roi = imaging::CreateRoi(0, p->gray->width / 2, p->gray->height / 2, 14, 14);
    // The ROI is attached only for the copy, so CopyImage reads just the 14 x 14 region. It is
    // cleared before other benchmarks use gray and before roi is destroyed at the end of this
    // function.
    p->gray->roi = roi.get();
    imaging::CopyImage(p->gray.get(), window.get());
    p->gray->roi = nullptr;
    imaging::MomentState moments;
    for (auto _ : state) {
        imaging::ComputeMoments(window.get(), moments);
        benchmark::DoNotOptimize(moments);
    }
    // Throughput counts the 196 window pixels per call.
    ReportMegapixels(state, 14.0 * 14.0);
}

// One stroke per call, centres walking over the photo, into a mask of its size.
void MomentStroke(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    const int32_t w = p->color->width, h = p->color->height;
    imaging::OwnedImage mask = testing_support::MakeImage(w, h, kGrayImage);
    // Strokes draw into this mask until EndMaskDrawing; the mask outlives the loop.
    BeginMaskDrawing(mask.get(), mask->widthStep);
    int32_t x = 0, y = 0;
    for (auto _ : state) {
        uint8_t reference[3];
        // The stroke's reference colour is the photo's own pixel at its centre.
        imaging::GetPixel(p->color.get(), x, y, reference);
        benchmark::DoNotOptimize(PlaceMomentStroke(p->color.get(), reference, x, y, 14, 14, 20.0, 0));
        x += 10;
        // Centres step 10 pixels along a row. Past the right edge x returns to 0 and y moves down
        // 10, wrapping to the top at the bottom. With w = 1200: x runs 0, 10, …, 1190, then 0 on
        // the next row.
        if (x >= w) x = 0, y = (y + 10) % h;
    }
    EndMaskDrawing();
    // Megapixels are not reported; the time per iteration is the time per stroke.
    state.SetLabel("per stroke");
}

}  // namespace

BENCHMARK(Gray)->Apply(SizeArguments);
BENCHMARK(ThresholdInPlace)->Apply(SizeArguments);
BENCHMARK(XorInPlace)->Apply(SizeArguments);
BENCHMARK(HighPass)->Apply(SizeArguments);
BENCHMARK(Norm)->Apply(SizeArguments);
BENCHMARK(DitherBayer)->Apply(SizeArguments);
BENCHMARK(DitherJarvis)->Apply(SizeArguments);
// ArgsProduct gives four runs: (1,3), (1,24), (12,3), (12,24).
BENCHMARK(Blur)->ArgNames({"MP", "n"})->ArgsProduct({{1, 12}, {3, 24}})->Unit(benchmark::kMillisecond);
// Only 1 MP, because the window's size does not depend on the photo's size.
BENCHMARK(Moments14)->ArgName("MP")->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(MomentStroke)->ArgName("MP")->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace bench
