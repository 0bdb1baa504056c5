// The record of the last values.
#include "LastValues.h"

#include "ProcedureSettings.h"

#include <charconv>

namespace gimphost {

namespace {

constexpr std::string_view kSeedKey = "seed=";
// "seed=-1\n" to "seed=2147483647\n".
constexpr std::size_t kLongestSeedLine = kSeedKey.size() + 10 + 1;

}  // namespace

// The record is the header, then a line such as "seed=42\n", then the settings text unchanged and
// unterminated.
std::string EncodeLastValues(const LastValues &values) {
    std::string record(kLastValuesHeader);
    record += kSeedKey;
    record += std::to_string(values.seed);
    record += '\n';
    record += values.settings;
    return record;
}

std::optional<LastValues> DecodeLastValues(std::string_view record) {
    // An oversized record is rejected before any parsing. The bound allows the header, the longest
    // seed line (16 bytes) and the largest settings text.
    if (record.size() > kLastValuesHeader.size() + kLongestSeedLine + kMaxSettingsBytes) return std::nullopt;
    if (!record.starts_with(kLastValuesHeader)) return std::nullopt;
    record.remove_prefix(kLastValuesHeader.size());
    if (!record.starts_with(kSeedKey)) return std::nullopt;
    record.remove_prefix(kSeedKey.size());
    // The seed line must end in a newline; a record cut off inside it is not read.
    const std::size_t end = record.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view digits = record.substr(0, end);
    LastValues values;
    const auto [next, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), values.seed);
    // Only the form EncodeLastValues writes: no '+', no leading zeros, nothing after the number.
    if (problem != std::errc() || next != digits.data() + digits.size() || values.seed < -1 ||
        std::to_string(values.seed) != digits)
        return std::nullopt;
    // Everything after the seed line is the settings, possibly empty. This check is still needed:
    // with "seed=-1\n" (8 bytes, not 16) the overall bound would let settings run 8 bytes past
    // kMaxSettingsBytes.
    values.settings = record.substr(end + 1);
    if (values.settings.size() > kMaxSettingsBytes) return std::nullopt;
    return values;
}

}  // namespace gimphost
