// The same operations with OpenCV, single-threaded, on the same pixels: the yardstick for the
// image library. Only built when OpenCV is installed.
#include "ImagingFixtures.h"
#include "morvalen/IplImageUnit.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace bench {
namespace {

// Runs during static initialisation, before any benchmark, so OpenCV's timings are not spread over
// worker threads.
const bool singleThreaded = [] {
    cv::setNumThreads(1);
    return true;
}();

// A Mat header over the library image's own pixels, with no copy. widthStep as the step carries
// any row padding. Only 3 channels map to CV_8UC3; every other count is read as one channel.
cv::Mat Wrap(const WorkImage *image) {
    return cv::Mat(image->height, image->width, image->channels == 3 ? CV_8UC3 : CV_8UC1, image->imageData,
                   static_cast<std::size_t>(image->widthStep));
}

double Pixels(const WorkImage *image) { return static_cast<double>(image->width) * image->height; }

void CvGray(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    const cv::Mat color = Wrap(p->color.get());
    cv::Mat gray = Wrap(p->work.get());
    // gray already has the output's size and type, so cvtColor writes into work's buffer instead
    // of allocating.
    for (auto _ : state) cv::cvtColor(color, gray, cv::COLOR_BGR2GRAY);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void CvThresholdInPlace(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    imaging::CopyImage(p->gray.get(), p->work.get());
    cv::Mat m = Wrap(p->work.get());
    // Pixels above 127 become 255 and the rest 0, so 128 is the lowest value that turns white.
    for (auto _ : state) cv::threshold(m, m, 127, 255, cv::THRESH_BINARY);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void CvXorInPlace(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    imaging::CopyImage(p->gray.get(), p->work.get());
    cv::Mat m = Wrap(p->work.get());
    for (auto _ : state) cv::bitwise_xor(m, cv::Scalar(255), m);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void CvHighPass(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    const cv::Mat src = Wrap(p->gray.get());
    cv::Mat dst = Wrap(p->work.get());
    // The kernel sums to 0, so a flat area gives 0. An 8-bit output (ddepth -1) saturates negative
    // results at 0 and large ones at 255.
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 8, -1, -1, -1, -1);
    for (auto _ : state) cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void CvNorm(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    const cv::Mat m = Wrap(p->gray.get());
    // For 8-bit pixels the L1 norm is the plain sum of the values.
    for (auto _ : state) benchmark::DoNotOptimize(cv::norm(m, cv::NORM_L1));
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void CvBlur(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    const auto n = static_cast<int>(state.range(1));
    imaging::CopyImage(p->gray.get(), p->work.get());
    cv::Mat m = Wrap(p->work.get());
    // Same anchor and in-place repetition as Blur, so the two measure the same work.
    for (auto _ : state) cv::blur(m, m, cv::Size(n, n), cv::Point((n - 1) / 2, (n - 1) / 2), cv::BORDER_REPLICATE);
    ReportMegapixels(state, Pixels(p->gray.get()));
}

void CvMoments14(benchmark::State &state) {
    const ImagingPictures *p = Pictures(state);
    if (p == nullptr) return;
    // clone copies the centre window into its own contiguous Mat, mirroring Moments14's copy.
    const cv::Mat window = Wrap(p->gray.get())(cv::Rect(p->gray->width / 2, p->gray->height / 2, 14, 14)).clone();
    for (auto _ : state) benchmark::DoNotOptimize(cv::moments(window));
    ReportMegapixels(state, 14.0 * 14.0);
}

}  // namespace

// Registered with the same arguments as the library benchmarks, so results pair up per size.
BENCHMARK(CvGray)->Apply(SizeArguments);
BENCHMARK(CvThresholdInPlace)->Apply(SizeArguments);
BENCHMARK(CvXorInPlace)->Apply(SizeArguments);
BENCHMARK(CvHighPass)->Apply(SizeArguments);
BENCHMARK(CvNorm)->Apply(SizeArguments);
BENCHMARK(CvBlur)->ArgNames({"MP", "n"})->ArgsProduct({{1, 12}, {3, 24}})->Unit(benchmark::kMillisecond);
BENCHMARK(CvMoments14)->ArgName("MP")->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace bench
