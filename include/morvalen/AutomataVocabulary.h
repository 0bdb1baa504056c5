// The names of the numbers that the panel, the settings and the engine share: rule codes and the
// rule items they belong to, colour modes, seeding styles and branch modes.
//
// - Rule items are the rows 0..12 of the panel's rule list; an item selects a row of the
//   semaphores, useSingleColor and infectColor settings. They are plain integers because they
//   index those arrays.
// - Rule codes 1..27 are what an active cell holds: its state is its rule's code. Each item
//   contributes a run of consecutive codes to the seed sack (kCodesOfItem), and every code belongs
//   to exactly one item (RuleItemOfCode).
// - Colour modes, seeding styles and branch modes are scoped enums. AutomataSettings keeps them
//   as int32 fields, the numbers that hosts and recorded runs see: read a field with As...() and
//   write one with ToSetting(). A field may hold a number that names no enumerator; every reader
//   treats such a value as its switch's default says.
#ifndef MORVALEN_AUTOMATA_AUTOMATA_VOCABULARY_H
#define MORVALEN_AUTOMATA_AUTOMATA_VOCABULARY_H

#include <array>
#include <cstdint>
#include <type_traits>

namespace morvalen {

inline constexpr int kDirectionCount = 8;

// ---- Rule items ----

inline constexpr int kRuleItemCount = 13;

inline constexpr int32_t kPreferedDirectionItem = 0;  // "Prefered direction"
inline constexpr int32_t kStrictDirectionItem = 1;    // "Strict direction"
inline constexpr int32_t kRandomDirectionItem = 2;    // "Random direction"
inline constexpr int32_t kClosestColorItem = 3;       // "Closest color"
inline constexpr int32_t kInfectLowItem = 4;          // "Infect low"
inline constexpr int32_t kInfectHighItem = 5;         // "Infect high"
inline constexpr int32_t kImplodeItem = 6;            // "Implode"
inline constexpr int32_t kExplodeItem = 7;            // "Explode"
inline constexpr int32_t kTrackTileItem = 8;          // "Track active background tile "
inline constexpr int32_t kTrackIntensityItem = 9;     // "Track intensity (grayscaled image)"
inline constexpr int32_t kAttractItem = 10;           // "Attract"
inline constexpr int32_t kRepelItem = 11;             // "Repel"
inline constexpr int32_t kMomentStrokeItem = 12;      // "Moment based stroke placement"

// ---- Rule codes ----

// Codes 1..8 grow towards direction code - 1 and 9..16 towards code - 9.
inline constexpr int32_t kPreferedDirectionCode = 1;
inline constexpr int32_t kStrictDirectionCode = 9;
inline constexpr int32_t kRandomDirectionCode = 17;
inline constexpr int32_t kInfectLowCode = 18;
inline constexpr int32_t kInfectHighCode = 19;
inline constexpr int32_t kClosestColorCode = 20;
inline constexpr int32_t kImplodeCode = 21;
inline constexpr int32_t kExplodeCode = 22;
inline constexpr int32_t kTrackTileCode = 23;
inline constexpr int32_t kMomentStrokeCode = 24;
inline constexpr int32_t kAttractCode = 25;
inline constexpr int32_t kRepelCode = 26;
inline constexpr int32_t kTrackIntensityCode = 27;

inline constexpr int32_t kLastRuleCode = 27;

constexpr bool IsRuleCode(int32_t code) { return code >= 1 && code <= kLastRuleCode; }

constexpr bool IsPreferedDirectionCode(int32_t code) {
    return code >= kPreferedDirectionCode && code < kPreferedDirectionCode + kDirectionCount;
}

constexpr bool IsStrictDirectionCode(int32_t code) {
    return code >= kStrictDirectionCode && code < kStrictDirectionCode + kDirectionCount;
}

// The direction a code of 1..16 grows towards.
constexpr int32_t DirectionOfCode(int32_t code) {
    return IsPreferedDirectionCode(code) ? code - kPreferedDirectionCode : code - kStrictDirectionCode;
}

// The "Prefered direction" code that grows towards direction d: what a branch of such a cell
// hands on.
constexpr uint8_t PreferedDirectionCode(int32_t d) { return static_cast<uint8_t>(kPreferedDirectionCode + d); }

// The codes an item puts into the seed sack: first, first + 1, ..., in the order they are pushed.
struct RuleCodeRun {
    uint8_t first;
    uint8_t count;
};

inline constexpr RuleCodeRun kCodesOfItem[kRuleItemCount] = {
    {kPreferedDirectionCode, kDirectionCount},
    {kStrictDirectionCode, kDirectionCount},
    {kRandomDirectionCode, 1},
    {kClosestColorCode, 1},
    {kInfectLowCode, 1},
    {kInfectHighCode, 1},
    {kImplodeCode, 1},
    {kExplodeCode, 1},
    {kTrackTileCode, 1},
    {kTrackIntensityCode, 1},
    {kAttractCode, 1},
    {kRepelCode, 1},
    {kMomentStrokeCode, 1},
};

// The item of each code 1..27 (entry 0 unused), derived from kCodesOfItem.
inline constexpr std::array<int8_t, kLastRuleCode + 1> kItemOfCode = [] {
    std::array<int8_t, kLastRuleCode + 1> items{};
    for (int8_t item = 0; item < kRuleItemCount; ++item)
        for (int32_t i = 0; i < kCodesOfItem[item].count; ++i) items[kCodesOfItem[item].first + i] = item;
    return items;
}();

// The item of a code 1..27.
constexpr int32_t RuleItemOfCode(int32_t code) { return kItemOfCode[code]; }

// Every code 1..27 comes from exactly one item.
static_assert([] {
    int32_t seen[kLastRuleCode + 1] = {};
    for (const RuleCodeRun &run : kCodesOfItem)
        for (int32_t i = 0; i < run.count; ++i)
            if (IsRuleCode(run.first + i)) ++seen[run.first + i];
    for (int32_t code = 1; code <= kLastRuleCode; ++code)
        if (seen[code] != 1) return false;
    return true;
}());

// ---- Modes kept in int32 settings ----

// How an infection colours the neighbour (colorMode).
enum class ColorMode : int32_t {
    Copy = 0,       // "Use original seed pixel value": the infecting colour as it is
    Blend = 2,      // "Blend output and input pixel %:", blendPercent
    Filter3x3 = 4,  // "Apply 3x3 filter", the filter kernel
};

// Where seeds are planted (seedStyle). The panel numbers its buttons differently: the caption's
// number is given with each.
enum class SeedStyle : int32_t {
    Random = 0,          // "1. Random seeds"
    Grid = 1,            // "2. Grid seeds"
    Contour = 2,         // "7. Contour seeding*"
    BayerDither = 3,     // "5. Seed with dithered original image (Bayer)"
    JarvisDither = 4,    // "6. Seed with dithered original image (Jarvis-Judice-Ninke)"
    DoubleLow = 5,       // "4. Double seed low intensity areas (threshold = 128)"
    DoubleHigh = 6,      // "3. Double seed high intensity areas (threshold = 128)"
    HighPass = 7,        // "8. High-Pass 3x3 seeding"
    IntensityRange = 8,  // "9. Range random"
};

// How many branch infections a branching cell makes (branchMode).
enum class BranchMode : int32_t {
    Fixed = 0,     // branchCount
    Random = 1,    // 0..branchCount
    Brighter = 2,  // more on a brighter source pixel
    Darker = 3,    // more on a darker one
};

constexpr ColorMode AsColorMode(int32_t setting) { return static_cast<ColorMode>(setting); }
constexpr SeedStyle AsSeedStyle(int32_t setting) { return static_cast<SeedStyle>(setting); }
constexpr BranchMode AsBranchMode(int32_t setting) { return static_cast<BranchMode>(setting); }

template <typename Mode>
requires std::is_same_v<Mode, ColorMode> || std::is_same_v<Mode, SeedStyle> || std::is_same_v<Mode, BranchMode>
constexpr int32_t ToSetting(Mode mode) { return static_cast<int32_t>(mode); }

}  // namespace morvalen

#endif
