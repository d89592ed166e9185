// Short generated sound effects: 16-bit PCM mono WAV files, and silent MPEG-1 Layer III files for
// the effect names the game lists but never plays.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 44100;

// The kinds synthesize() knows, "silence" among them.
const std::vector<std::string>& soundKinds();

// Samples in -1..1 for a sound kind: empty for "silence" (written as MPEG instead), all zero for
// a kind it does not know (the manifest reader refuses those).
std::vector<float> synthesize(const std::string& kind, int milliseconds);

// The whole file, header included.
std::vector<unsigned char> wavFile(const std::vector<float>& samples);
std::vector<unsigned char> silentMp3File(int milliseconds);

}  // namespace assetgen
