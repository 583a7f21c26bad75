// Writing rendered audio as a WAV file (16-bit PCM, clipped at full scale) through libsndfile. Main thread.
#pragma once

#include <string>
#include <vector>

namespace quillon::host {

// `interleaved` holds frames × channels samples in -1..1. False with a reason on failure.
bool WriteWavFile(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate,
                  std::string* error);

}  // namespace quillon::host
