// The cellular automaton engine: one object per tool window. For each run the driver fills
// `settings` (and `kernel` in colour mode 4), binds the run's pictures with Prepare, then calls
// Seed, Infect and PostProcess.
//
// What holds for the whole engine:
// - Pictures are WorkImage headers of one size: 8-bit, three channels (blue, green, red) or one,
//   rows padded to a multiple of 4 bytes; coordinates (x = column, y = row) count rows in storage
//   order. The host's pictures and the tile picture are borrowed and never released.
// - Cell states: 0 empty, 1..27 active (the value is the cell's rule code), 192 retired/blocked.
// - Directions 0..7 name the eight neighbours: 0 (x-1, y+1), 1 (x, y+1), 2 (x+1, y+1), 3 (x-1, y),
//   4 (x+1, y), 5 (x-1, y-1), 6 (x, y-1), 7 (x+1, y-1): reading order on screen for bottom-up
//   pictures. They index the semaphores, the filter coefficients and the neighbour offsets.
// - Stages report by bool: false when the last Prepare did not bind valid pictures (nothing is
//   touched), true otherwise. Rules report a direction or -1.
// - Every random choice goes through RandomBelow; the growth attempt's hot path takes the same
//   generator's draws ahead (RandomSource::Ahead, Skip, BelowPair), which are the very draws
//   RandomBelow would make, in the same order, and moves it by as many.
#ifndef MORVALEN_AUTOMATA_CELL_AUTOMATA_H
#define MORVALEN_AUTOMATA_CELL_AUTOMATA_H

#include "morvalen/AutomataSettings.h"
#include "morvalen/ImageLibrary.h"
#include "morvalen/RandomSource.h"

#include <array>
#include <cstdint>
#include <functional>

namespace morvalen {

inline constexpr uint8_t kEmptyCell = 0;
inline constexpr uint8_t kRetiredCell = 192;

// The optional progress callback of the stages: no arguments, no result.
using ProgressCallback = std::function<void()>;

// Geometry and pictures of the current run.
struct AutomataBuffers {
    bool valid = false;       // output, cell and next-cell pictures were bound by the last Prepare
    bool hasContour = false;  // a contour picture was given
    int32_t width = 0, height = 0;
    int32_t grayStride = 0;    // bytes per row of a one-channel picture: width + grayPadding
    int32_t colorStride = 0;   // bytes per row of a three-channel picture: 3 width + colorPadding
    int32_t grayPadding = 0;   // RowPadding(width, 8)
    int32_t colorPadding = 0;  // RowPadding(width, 24)
    uint8_t *outputPixels = nullptr;
    uint8_t *sourcePixels = nullptr;
    uint8_t *cellPixels = nullptr;
    uint8_t *nextCellPixels = nullptr;
    uint8_t *contourPixels = nullptr;
    WorkImage *outputImage = nullptr;    // painted in place: the result of the run
    WorkImage *sourceImage = nullptr;    // the colour source, passed down the chains of cells
    WorkImage *cellImage = nullptr;      // states read during a sweep
    WorkImage *nextCellImage = nullptr;  // states written during a sweep
    WorkImage *contourImage = nullptr;   // optional
    int32_t iteration = 0;               // 0-based index of the sweep in progress
    int32_t centerX = 0, centerY = 0;    // target of "Implode" and "Explode"
    WorkImage *tileImage = nullptr;      // optional tiled background
    uint8_t *tilePixels = nullptr;
    imaging::OwnedImage momentMaskImage;  // stroke mask, from Seed to the end of Infect
    uint8_t *momentMaskPixels = nullptr;
    imaging::OwnedImage attractorXImage;  // nearest attractor point per pixel, float
    imaging::OwnedImage attractorYImage;
    uint8_t lastColor[3] = {};           // colour of the latest growth attempt, blue, green, red
    imaging::OwnedImage intensityImage;  // grey output picture as it was at Seed time
    uint8_t *intensityPixels = nullptr;
};

class CellAutomata {
public:
    CellAutomata();
    virtual ~CellAutomata();
    CellAutomata(const CellAutomata &) = delete;
    CellAutomata &operator=(const CellAutomata &) = delete;

    // ---- State and neighbourhood ----

    // Binds the pictures of the next run; contourImage and tileImage may be null. Returns valid,
    // which stays false unless output, source, cell and next-cell pictures are given, all of the
    // output's size, with pixels, and with channels, depth and widthStep unset (0) or as the
    // engine walks them: 3 or 1 channels of 8 bits, rows padded to 4 bytes.
    bool Prepare(WorkImage *outputImage, WorkImage *sourceImage, WorkImage *cellImage, WorkImage *nextCellImage,
                 WorkImage *contourImage, WorkImage *tileImage);

    // Bytes that pad a row of `width` pixels (3 bytes each at 24 bits per pixel, else 1) to a
    // multiple of 4.
    static int32_t RowPadding(int32_t width, int32_t bitsPerPixel);

    // Fills neighbourOffsets for the cell at (x, y): entries 0..7 for one-channel pictures,
    // 8..15 for three-channel ones. Without wrap, neighbours beyond the border clamp onto it.
    void ComputeNeighbourOffsets(int32_t x, int32_t y, bool wrap);

    // A uniform integer in 0..n-1; 0 when n is 0 or less.
    int32_t RandomBelow(int32_t n) {
        return n <= 0 ? 0 : static_cast<int32_t>(random_.Below(static_cast<uint32_t>(n)));
    }

    // Restarts the generator from `seed`, for reproducible runs. The constructor seeds it from the clock.
    void SeedRandom(uint64_t seed) { random_.Seed(seed); }

#if defined(MORVALEN_DRAW_SCRIPT)
    // For tests: every RandomBelow(n) with n >= 1 takes its value from `script` (borrowed) until
    // it is taken away with null; the generator does not move meanwhile. Only in builds with the
    // seam (RandomSource.h).
    void UseDrawScript(DrawScript *script) { random_.UseScript(script); }
#endif

    // ---- Growth rules ----

    // The direction the cell with rule `code` at (x, y) grows into, or -1. Sets ruleItem.
    // ComputeNeighbourOffsets(x, y, false) must have run.
    int32_t ChooseDirection(int32_t code, const uint8_t *sourcePixels, int32_t x, int32_t y);

    // Three random tries, then a scan up from `start`, then down from it: an open direction or -1.
    int32_t RandomDirection(int32_t start);

    // ---- Infection stage ----

    bool Infect(const ProgressCallback &progress);
    // Ends the infection stage at the end of the sweep under way, as if maxIterations had been
    // reached; the stage's tidying up still runs. Asked for during seeding, it ends the next
    // Infect after its first sweep; every Infect clears it when it ends.
    void StopInfection() { stopInfection_ = true; }
    bool Step();                          // one sweep; true when nothing grew
    bool GrowCell(int32_t x, int32_t y);  // true when the cell infected at least one neighbour
    bool InfectNeighbour(const uint8_t *color, uint8_t value, uint8_t limit, int32_t d, uint8_t *targetPixels);
    void ComputeInfectColor(int32_t d, const uint8_t *base, uint8_t *out);
    void VaryColor(uint8_t *color);

    // ---- Seeding stage ----

    bool Seed(const ProgressCallback &progress);
    void PlantSeed(uint8_t *cell, bool overwrite);
    void PrepareSeedMask(WorkImage *image, int32_t style);
    bool ApplyContour(bool copyOnly);
    void BuildAttractorMaps(const float *pointsX, const float *pointsY, int32_t rows, int32_t columns);

    // ---- Post-processing stage ----

    bool PostProcess(const ProgressCallback &progress);
    bool IsIsolated() const;

    // ---- Members ----

    std::array<int32_t, 16> neighbourOffsets{};
    AutomataBuffers buffers;
    int32_t ruleItem = 0;  // item of the rule evaluated last: selects semaphores and colours
    FilterKernel kernel;
    AutomataSettings settings;

private:
    // One sweep. Without marks (Step) it visits and copies the whole grid; the stage passes the
    // marks that let it skip the 64-cell blocks with nothing to do (InfectionStage.cpp).
    struct SweepMarks;
    bool Sweep(SweepMarks *marks);

    // Rule families (GrowthRules.cpp). Each returns a direction or -1.
    struct Neighbourhood;  // automata/Neighbourhood.h, inside the engine
    Neighbourhood Around() const;
    int32_t RandomDirection(const Neighbourhood &n, int32_t start);
    int32_t RandomRule(const Neighbourhood &n);  // for the item's semaphores
    int32_t DirectionRule(int32_t d0);
    int32_t ClosestColorRule(const uint8_t *sourcePixels);
    int32_t ExtremeSumRule(const uint8_t *sourcePixels, bool highest);
    int32_t TargetRule(double targetX, double targetY, int32_t x, int32_t y, bool towards);
    int32_t AttractorRule(int32_t x, int32_t y, bool towards);
    int32_t GuideRule(const uint8_t *guide, int32_t reference, bool rangeLimited);

    // Steps from a cell inside the border to its neighbours, entries as in neighbourOffsets.
    static void InnerSteps(int32_t grayStride, int32_t colorStride, int32_t *steps);

    // GrowCell after ComputeNeighbourOffsets, or, `inside` the border, after pointing the
    // neighbourhood at the sweep's fixed steps (neighbourOffsets are then left as they were).
    // The offsets are those of the cell (x, y) in one- and three-channel pictures. Both are
    // inlined into the sweep, which saves a call with its register saves per growth attempt.
    // `plainColors` is PlainColors(), which a sweep asks once.
    [[gnu::always_inline]] bool GrowCellAt(int32_t x, int32_t y, int32_t grayOffset, int32_t colorOffset, bool inside,
                                           bool plainColors);
    // GrowCell's body; `inside` as for GrowCellAt, false when unknown. With kPlainColors the
    // settings must be PlainColors(): the attempt then skips their tests.
    template <bool kPlainColors>
    [[gnu::always_inline]] bool Grow(int32_t x, int32_t y, int32_t grayOffset, int32_t colorOffset, bool inside);
    // The colour mode copies the base colour: no blend, filter or slope.
    bool CopiesBaseColor() const;
    // Every infection takes its base colour unchanged: CopiesBaseColor and no variation.
    bool PlainColors() const;

    // The colour pipeline on colours packed as blue | green << 8 | red << 16, so that a growth
    // attempt keeps its colour in a register (InfectionStage.cpp).
    uint32_t InfectionColor(int32_t d, const uint8_t *base);
    uint32_t VariedColor(uint32_t color);
    bool InfectWith(uint32_t color, uint8_t value, uint8_t limit, int32_t d, uint8_t *targetPixels);

    // Seeding helpers (SeedingStage.cpp, AttractorMaps.cpp).
    int32_t SeedCount() const;
    int32_t SeedSpacing() const;
    uint8_t *CellAt(int32_t x, int32_t y) const;
    void PlantRandomSeeds(int32_t count);
    void PlantGridSeeds();
    void MaskWalk();
    void PlantDoubleSeeds(int32_t count);
    void PlantRangeSeeds(int32_t count);
    void RunMomentPass(const ProgressCallback &progress);
    void MakeAttractorMaps();
    void MakeIntensityImage();

    // The neighbourhood the rules and the colour pipeline read: the offsets of the cell itself
    // (it stands in for a missing neighbour in the colour pipeline and is the reference of the
    // guide rules) and the steps from them to its neighbours, entries d and d + 8 as in
    // neighbourOffsets. Inside the border every cell has the same steps, so a sweep points at
    // one table per sweep instead of writing sixteen offsets per growth attempt.
    int32_t cellGrayOffset_ = 0;
    int32_t cellColorOffset_ = 0;
    int32_t cellSteps_[16] = {};   // steps of the cell ComputeNeighbourOffsets saw last
    int32_t innerSteps_[16] = {};  // steps of any cell inside the border, set by each sweep
    const int32_t *neighbourSteps_ = cellSteps_;
    RandomSource random_;
    bool stopInfection_ = false;
    uint64_t sweepCount_ = 0;  // sweeps run so far: the stage's marks hold only from one sweep to the next
};

}  // namespace morvalen

#endif
