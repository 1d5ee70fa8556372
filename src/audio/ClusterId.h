#pragma once
// The three clusters of the mix. Every per-cluster array, loop, channel group,
// content folder and preset element follows this order.

using ClusterId = int;

inline constexpr ClusterId clusterVoices = 0;
inline constexpr ClusterId clusterMusic = 1;
inline constexpr ClusterId clusterSoundEffects = 2;
inline constexpr int clusterCount = 3;
