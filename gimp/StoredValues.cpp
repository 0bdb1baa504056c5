// The last values in a persistent parasite.
#include "StoredValues.h"

#include "GimpHandles.h"

#include <libgimp/gimp.h>

#include <string_view>

namespace gimphost {

// The parasite's data is a sized byte block, not a terminated string. It is therefore viewed by
// its stored size, and a missing parasite or one without data reads as no values.
std::optional<LastValues> LoadLastValues() {
    const ParasiteRef parasite(gimp_get_parasite(kLastValuesParasite));
    if (!parasite || gimp_parasite_data(parasite.get()) == nullptr) return std::nullopt;
    return DecodeLastValues(std::string_view(static_cast<const char *>(gimp_parasite_data(parasite.get())),
                                             gimp_parasite_data_size(parasite.get())));
}

// Encodes the values into one persistent parasite under the fixed name. It is false when the
// parasite cannot be made or GIMP does not attach it.
bool StoreLastValues(const LastValues &values) {
    const std::string record = EncodeLastValues(values);
    const ParasiteRef parasite(gimp_parasite_new(kLastValuesParasite, GIMP_PARASITE_PERSISTENT,
                                                 static_cast<guint32>(record.size()), record.data()));
    return parasite && gimp_attach_parasite(parasite.get());
}

}  // namespace gimphost
