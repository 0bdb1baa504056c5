// The last values of plug-in-morvalen: the settings text and seed that Filters > Repeat and
// Re-show start from, as one record GIMP stores for the plug-in. The record opens with a line
// that names this record and its version; a record without it (written by another version, or
// by anyone else) is not read, and the next call replaces it. Nothing here needs GIMP or Qt.
//
//   morvalen-gimp last values 1
//   seed=7
//   <the settings text, to the end of the record>
#ifndef MORVALEN_GIMP_LAST_VALUES_H
#define MORVALEN_GIMP_LAST_VALUES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gimphost {

struct LastValues {
    int32_t seed = -1;     // -1: from the clock
    std::string settings;  // as the procedure's settings parameter takes it

    bool operator==(const LastValues &) const = default;
};

// The first line of every record this version writes.
inline constexpr std::string_view kLastValuesHeader = "morvalen-gimp last values 1\n";

// The record of `values`.
std::string EncodeLastValues(const LastValues &values);

// The values of a record EncodeLastValues wrote; none for anything else: another header, a seed
// that is not a whole number from -1 to 2147483647 written as EncodeLastValues writes it, or a
// record longer than the header, the seed and the longest settings text together.
std::optional<LastValues> DecodeLastValues(std::string_view record);

}  // namespace gimphost

#endif
