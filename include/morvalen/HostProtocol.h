// The host protocol of an effect module: everything a host needs to load a module, serve its
// requests and hand it pictures. A host includes this header alone; it uses plain C++ types only.
//
// - Integers are 32 bits; every value that can carry a pointer is pointer-sized (intptr_t), so a
//   32-bit build has the historical layout and a 64-bit build works the same way.
// - Pictures are WorkImage headers. Rows are padded to a multiple of 4 bytes and stored bottom-up:
//   row 0, the first stored row, is the bottom row on screen. Three-channel pixels hold blue,
//   green, red in that order.
// - A host answers a request with a pointer cast to intptr_t, or 0 for "none".
#ifndef MORVALEN_HOST_PROTOCOL_H
#define MORVALEN_HOST_PROTOCOL_H

#include <cstddef>
#include <cstdint>

// The host's request function: (hostContext, request, a, b) -> answer. b is always 0; a is 0
// except for RequestWindowClosed, where it carries the instance tag.
typedef intptr_t (*HostCallback)(intptr_t hostContext, int32_t request, intptr_t a, intptr_t b);

// Request codes the module sends through HostCallback.
enum HostRequest : int32_t {
    RequestWindowClosed = 0,    // a = instanceTag; the user closed the tool window
    RequestOutputImage = 1,     // -> HostImage*: three-channel picture painted in place; 0 = no run
    RequestSourceImage = 2,     // -> HostImage*: three-channel colour source
    RequestNextCellImage = 3,   // -> HostImage*: one-channel cell states written during a sweep
    RequestCellImage = 4,       // -> HostImage*: one-channel cell states read during a sweep
    RequestReserved = 5,        // answer kept, never used
    RequestContourImage = 6,    // -> HostImage* of a one-channel contour picture, or 0
    RequestBackgroundTile = 7,  // -> HostBitmap* of a one-channel tile, or 0
    RequestDominantColor = 12,  // -> pointer to a uint32_t colour 0x00BBGGRR
    RequestSeedingDone = 21,    // seeding finished, infection starts
    RequestUndo = 22,           // the user asked to undo the last run
    RequestRunDone = 25,        // post-processing finished: the output picture holds the result
};

// A host's bitmap. Exactly four virtual slots, in this order. Rows are bottom-up:
// ScanLine(GetHeight() - 1) is the lowest address, and all rows lie in one block, each row
// padded to a multiple of 4 bytes.
class HostBitmap {
public:
    virtual uint8_t *ScanLine(int32_t row) = 0;
    virtual void Unused() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidth() = 0;

protected:
    ~HostBitmap() = default;  // never deleted through this interface: the host owns it
};

typedef struct ImageRoi {
    int32_t channel, x, y, width, height;
} ImageRoi;

// The image header. Order and types are fixed; in a 32-bit build width, height, region of
// interest, pixel data and pixel-data origin lie at 40, 44, 48, 68 and 108.
typedef struct WorkImage {
    int32_t headerSize;         //   0  sizeof(WorkImage)
    int32_t id;                 //   4  0
    int32_t channels;           //   8  1 or 3
    int32_t alphaChannel;       //  12  0
    int32_t depth;              //  16  8 (unsigned 8-bit) or 32 (float)
    char colorModel[4];         //  20  "RGB" or "GRAY"
    char channelSeq[4];         //  24  "BGR" or "GRAY"
    int32_t dataOrder;          //  28  0: channels interleaved
    int32_t origin;             //  32  1: bottom-left
    int32_t align;              //  36  4
    int32_t width;              //  40
    int32_t height;             //  44
    ImageRoi *roi;              //  48  null unless set around one operation
    struct WorkImage *maskRoi;  //  52  null
    void *imageId;              //  56  null
    void *tileInfo;             //  60  null
    int32_t imageSize;          //  64  bytes of pixel data
    uint8_t *imageData;         //  68  first stored row
    int32_t widthStep;          //  72  bytes per row, a multiple of 4
    int32_t borderMode[4];      //  76
    int32_t borderConst[4];     //  92
    uint8_t *imageDataOrigin;   // 108  start of the pixel block
} WorkImage;

// What the host answers to requests 1 to 4 and 6. `bitmap` is read for request 1 only.
typedef struct HostImage {
    HostBitmap *bitmap;
    WorkImage *image;
} HostImage;

#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(WorkImage, width) == 40, "WorkImage.width must lie at 40");
static_assert(offsetof(WorkImage, height) == 44, "WorkImage.height must lie at 44");
static_assert(offsetof(WorkImage, roi) == 48, "WorkImage.roi must lie at 48");
static_assert(offsetof(WorkImage, imageData) == 68, "WorkImage.imageData must lie at 68");
static_assert(offsetof(WorkImage, imageDataOrigin) == 108, "WorkImage.imageDataOrigin must lie at 108");
static_assert(sizeof(HostImage) == 8, "HostImage is two pointers");
#endif

// The six entry points a module exports, as the host resolves them by name.
extern "C" {
typedef const char16_t *(*PPI_IdentificationFn)(void);  // zero-terminated UTF-16 name
typedef int32_t (*PPI_PlugInVersionFn)(void);           // 30
typedef const char16_t *(*PPI_DescriptionFn)(void);     // zero-terminated UTF-16 HTML
typedef int32_t (*PPI_ExecuteFn)(intptr_t hostWindow, HostCallback callback, intptr_t hostContext,
                                 intptr_t instanceTag);  // 1
typedef int32_t (*PPI_ShutdownFn)(void);                 // 0
typedef void (*PPI_SvcFn)(int32_t code, intptr_t unused);
}

// The protocol version a module of this kind reports through PPI_PlugInVersion.
inline constexpr int32_t kPlugInVersion = 30;

// Service codes of PPI_Svc.
inline constexpr int32_t kSvcHideWindow = 3;
inline constexpr int32_t kSvcShowWindow = 4;

// A run that can be watched and stopped (an extension a host may ignore). While a run lasts, the
// module lets paint events and timers through about ten times a second from its progress report,
// drops every user input event (none is queued for later) except the Escape key, and ends the
// infection stage at the end of the sweep under way when Escape is pressed in any window of the
// process; post-processing runs and the run ends as usual. A host widget carrying this dynamic
// property set to true (a "Stop" button) still receives mouse input during a run; it stops the
// run by sending an Escape key press to the tool window. The tool window's properties runActive
// (bool) and runProgress (percent of the stage, -1 when unknown) and its stage label labStage
// tell a host how far the run is, and runStopped (bool) whether a stop ended its growth.
inline constexpr const char *kRunStopControlProperty = "morvalenRunStopControl";

#endif
