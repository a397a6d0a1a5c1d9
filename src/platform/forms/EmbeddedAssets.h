#pragma once
// Pictures and the icon that the executable carries (from assets/embedded).
#include <cstdint>
#include <span>
#include <string_view>

// The bytes of an embedded file, or an empty span when there is none of that name.
std::span<const std::uint8_t> EmbeddedAsset(std::string_view name);
