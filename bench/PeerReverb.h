#pragma once

// The reverb that our processor's cost is measured against: a widely used open-source hall reverb that
// Debian ships as an LV2 plug-in.
namespace tharn::bench
{
inline constexpr const char* peerName = "Dragonfly Hall Reverb";
inline constexpr const char* peerUri = "https://github.com/michaelwillis/dragonfly-reverb";
inline constexpr const char* peerPackage = "dragonfly-reverb-lv2";
} // namespace tharn::bench
