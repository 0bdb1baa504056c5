// The page's entry points into the effect library, for its script (web/site/worker.js and
// page.js). C functions with plain arguments: numbers, pointers into the module's memory, and
// zero-terminated UTF-8 texts. Texts handed back are JSON (web/core/PageSettings.h) and stay valid
// until the next call that hands back a text.
//
// The binding holds one picture at a time, the one being decoded, painted or encoded; its pixels
// are 8-bit RGBA rows top-down (and, for a 16-bit file with alpha, its alpha at 16 bits). The
// script copies pixels in and out through the pointers it is given, reading them again after
// every call, since memory may grow and move. Inflating and deflating happen in the script,
// between the calls that read and write PNG files.
#include "PageSettings.h"
#include "PngFile.h"

#include "JsonText.h"
#include "morvalen/Effect.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using morvalen::web::JsonText;
namespace effect = morvalen::effect;
namespace web = morvalen::web;

// The largest picture the page takes: the worker's memory holds the picture, a painter's 8 bytes
// a pixel and, while a PNG is decoded, the inflated rows, within WebAssembly's 2 GB.
constexpr double kMaxMegapixels = 50;

struct Held {
    web::PngLayout layout;
    std::vector<uint8_t> file;      // the PNG file being decoded or the one written last
    std::vector<uint8_t> inflated;  // its pixel data, inflated by the script
    web::DecodedPicture picture;
    std::vector<uint8_t> kept;  // the chunks a result keeps, whole and joined
    std::vector<uint8_t> rows;  // the picture filtered for writing, before deflating
    effect::Painter painter;    // its working memory stays for the next run
    std::string text;           // the last text handed back
};

Held &State() {
    static Held held;
    return held;
}

const char *Hand(std::string text) {
    State().text = std::move(text);
    return State().text.c_str();
}

const char *Failure(const std::string &why) {
    JsonText json;
    json.BeginObject().Key("ok").Bool(false).Key("error").String(why).EndObject();
    return Hand(json.Text());
}

double Megapixels(double width, double height) { return width * height / 1e6; }

std::string Budget(double width, double height) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%.0f x %.0f pixels (%.3g megapixels) is more than this page paints (%.0f megapixels)", width, height,
                  Megapixels(width, height), kMaxMegapixels);
    return text;
}

const char *PictureAnswer() {
    const web::DecodedPicture &p = State().picture;
    JsonText json;
    json.BeginObject().Key("ok").Bool(true).Key("width").Number(p.width).Key("height").Number(p.height);
    json.Key("rgba").Number(static_cast<double>(reinterpret_cast<uintptr_t>(p.rgba.data())));
    json.Key("alpha16").Number(p.alpha16.empty() ? 0
                                                 : static_cast<double>(reinterpret_cast<uintptr_t>(p.alpha16.data())));
    json.Key("kept").Number(static_cast<double>(reinterpret_cast<uintptr_t>(State().kept.data())));
    json.Key("keptSize").Number(static_cast<double>(State().kept.size()));
    json.EndObject();
    return Hand(json.Text());
}

// Tells the script how a run goes, at most once for each hundredth of a stage.
EM_JS(void, ReportProgress, (int stage, double fraction), {
    if (Module['onProgress']) Module['onProgress'](stage, fraction);
});

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char *mv_controls() { return Hand(web::ControlsJson()); }

EMSCRIPTEN_KEEPALIVE const char *mv_looks() { return Hand(web::LooksJson()); }

EMSCRIPTEN_KEEPALIVE const char *mv_describe(const char *look, const char *items) {
    return Hand(web::DescribeJson(look, items));
}

// Whether a picture of this size is one the page takes: an empty text, or why not.
EMSCRIPTEN_KEEPALIVE const char *mv_check_size(double width, double height) {
    return Hand(Megapixels(width, height) > kMaxMegapixels ? Budget(width, height) : std::string());
}

// Room for a file of `size` bytes, which the script fills before mv_png_open.
EMSCRIPTEN_KEEPALIVE uint8_t *mv_file_buffer(uint32_t size) {
    Held &held = State();
    held = {};
    held.file.resize(size);
    return held.file.data();
}

// Reads the chunks of the PNG file in the file buffer. {"ok", "width", "height", "inflatedSize",
// "target", "spans": [offset, size, ...]}: the script inflates the spans of the file, in order,
// into `target` (inflatedSize bytes), then calls mv_png_decode.
EMSCRIPTEN_KEEPALIVE const char *mv_png_open() {
    Held &held = State();
    std::string error;
    if (!web::ReadPngLayout(held.file, &held.layout, &error)) return Failure(error);
    const web::PngHeader &h = held.layout.header;
    if (Megapixels(h.width, h.height) > kMaxMegapixels) return Failure(Budget(h.width, h.height));
    held.inflated.resize(held.layout.inflatedSize);
    JsonText json;
    json.BeginObject().Key("ok").Bool(true).Key("width").Number(h.width).Key("height").Number(h.height);
    json.Key("inflatedSize").Number(static_cast<double>(held.layout.inflatedSize));
    json.Key("target").Number(static_cast<double>(reinterpret_cast<uintptr_t>(held.inflated.data())));
    json.Key("spans").BeginArray();
    for (const web::FileSpan &span : held.layout.data) json.Number(span.offset).Number(span.size);
    json.EndArray().EndObject();
    return Hand(json.Text());
}

// Decodes the inflated pixel data, of which the script wrote `filled` bytes. The picture's answer
// (mv_picture's) or a failure; the file and its inflated data are let go either way.
EMSCRIPTEN_KEEPALIVE const char *mv_png_decode(uint32_t filled) {
    Held &held = State();
    std::string error;
    const bool decoded =
        web::DecodePngPixels(held.layout, std::span<uint8_t>(held.inflated).first(filled), &held.picture, &error);
    for (const web::FileSpan &span : held.layout.kept)
        held.kept.insert(held.kept.end(), held.file.begin() + span.offset, held.file.begin() + span.offset + span.size);
    held.file = {};
    held.inflated = {};
    return decoded ? PictureAnswer() : Failure(error);
}

// A picture of this size for the script to fill: {"ok", "width", "height", "rgba", "alpha16",
// "kept", "keptSize"}, alpha16 only with `deep` and kept of `keptSize` bytes (the chunks a
// result keeps). The painter's memory stays.
EMSCRIPTEN_KEEPALIVE const char *mv_picture(int32_t width, int32_t height, int32_t deep, uint32_t keptSize) {
    Held &held = State();
    held.picture = {};
    held.picture.width = width;
    held.picture.height = height;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    held.picture.rgba.resize(pixels * 4);
    if (deep != 0) held.picture.alpha16.resize(pixels);
    held.kept.assign(keptSize, 0);
    held.rows = {};
    held.file = {};
    return PictureAnswer();
}

// Paints the held picture in place with a look (empty: none), --set items after it and a seed,
// handing the contour map to runs that read it, as morvalen-host --contours does.
// {"ok": true, "seed"} or {"ok": false, "error", "cancelled"}.
EMSCRIPTEN_KEEPALIVE const char *mv_paint(const char *look, const char *items, double seed) {
    Held &held = State();
    effect::Settings settings;
    std::string error;
    if (!web::PageSettings(look, items, &settings, &error)) return Failure(error);
    effect::PaintOptions options;
    options.seed = static_cast<uint64_t>(seed);
    options.contours = true;
    int lastStage = -1, lastHundredth = -1;
    options.progress = [&](effect::Stage stage, double fraction) {
        const int hundredth = static_cast<int>(fraction * 100);
        if (static_cast<int>(stage) == lastStage && hundredth == lastHundredth) return;
        lastStage = static_cast<int>(stage);
        lastHundredth = hundredth;
        ReportProgress(lastStage, fraction);
    };
    web::DecodedPicture &p = held.picture;
    const effect::PaintResult result =
        held.painter.Paint({p.rgba.data(), p.width, p.height, p.width * 4, 4}, settings, options);
    if (result.status != effect::PaintStatus::Painted) return Failure(result.message);
    JsonText json;
    json.BeginObject().Key("ok").Bool(true).Key("seed").Number(static_cast<double>(result.seed)).EndObject();
    return Hand(json.Text());
}

// The held picture's rows filtered for a PNG file: {"rows", "size"} for the script to deflate
// (zlib format) and hand to mv_png_file.
EMSCRIPTEN_KEEPALIVE const char *mv_png_rows() {
    Held &held = State();
    web::DecodedPicture &p = held.picture;
    p.translucent = false;
    for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.translucent |= p.rgba[i] != 255;
    held.rows = web::FilteredRows(p, web::OutputFor(p));
    JsonText json;
    json.BeginObject().Key("rows").Number(static_cast<double>(reinterpret_cast<uintptr_t>(held.rows.data())));
    json.Key("size").Number(static_cast<double>(held.rows.size())).EndObject();
    return Hand(json.Text());
}

// Room for the deflated rows, `size` bytes.
EMSCRIPTEN_KEEPALIVE uint8_t *mv_stream_buffer(uint32_t size) {
    Held &held = State();
    held.rows.assign(size, 0);
    return held.rows.data();
}

// The PNG file around the deflated rows in the stream buffer: {"file", "size"}.
EMSCRIPTEN_KEEPALIVE const char *mv_png_file() {
    Held &held = State();
    const web::DecodedPicture &p = held.picture;
    held.file = web::PngFileAround(p.width, p.height, web::OutputFor(p), held.kept, held.rows);
    held.rows = {};
    JsonText json;
    json.BeginObject().Key("file").Number(static_cast<double>(reinterpret_cast<uintptr_t>(held.file.data())));
    json.Key("size").Number(static_cast<double>(held.file.size())).EndObject();
    return Hand(json.Text());
}

// Lets go of the held picture, files and the painter's memory.
EMSCRIPTEN_KEEPALIVE void mv_release() {
    Held &held = State();
    held.painter.Release();
    held = {};
}

}  // extern "C"
