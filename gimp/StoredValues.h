// Where the last values live: a persistent global parasite, GIMP's own store for a plug-in's data
// across sessions. GIMP keeps it in memory while it runs (what Filters > Repeat and Re-show read)
// and writes it to parasiterc in the user's GIMP folder when it quits, so the last settings
// survive a restart. (What gimp_set_data keeps is lost at every restart.)
#ifndef MORVALEN_GIMP_STORED_VALUES_H
#define MORVALEN_GIMP_STORED_VALUES_H

#include "LastValues.h"

#include <optional>

namespace gimphost {

inline constexpr const char *kLastValuesParasite = "plug-in-morvalen-last-values";

// The stored values, read by the record's real size; none when there are none or the record is
// not one this version writes.
std::optional<LastValues> LoadLastValues();

// Replaces the stored values; false when GIMP did not take them.
bool StoreLastValues(const LastValues &values);

}  // namespace gimphost

#endif
