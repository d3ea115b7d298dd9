// The IEPG notice program's work: a record request placed in the IEPG data folder under the
// next free number, and the player's window told of it (1574) or asked to tune (1573).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win32/types.h"

namespace iepg_notice {

inline constexpr UINT kWatchMessage = 1573;
inline constexpr UINT kRecordMessage = 1574;
inline constexpr const char16_t* kPlayerClass = u"Zelk Lanthorn";
inline constexpr const char16_t* kPlayerTitle = u"Corvexa TV Player";
// Requests are small; anything larger is not one.
inline constexpr std::uintmax_t kMaxRequestBytes = 1 << 20;

// The "Data Path" install value (it ends with its separator); empty when it cannot be read.
std::u16string DataFolder();

// Copies `request` into `folder` as "<n>.iepg" with the smallest n from 1 not yet taken (made
// exclusively, so two notices never share a number). n, or nothing with `fault` set.
std::optional<int> PlaceRequest(const std::filesystem::path& request, const std::filesystem::path& folder,
                                std::string& fault);

// The parameters of a watch request: "analog" with a channel (wParam 1, the channel in the high
// word) or "atsc" with "major.minor" (wParam 2, major high, minor low). Nothing for a kind or a
// number the message cannot carry.
std::optional<std::pair<WPARAM, LPARAM>> WatchParameters(std::string_view kind, std::string_view channel);

}  // namespace iepg_notice

CORVEXA_EXPORT_END
