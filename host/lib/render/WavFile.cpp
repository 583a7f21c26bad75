/*
 * Writes a float buffer to a sound file in one call and reports failures as text.
 */
#include "WavFile.h"

#include <sndfile.h>

namespace quillon::host {

bool WriteWavFile(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate,
                  std::string* error) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    if (error) *error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  // Without clipping, samples beyond full scale would wrap around in the 16-bit conversion.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Whole frames only: 5 stereo samples give 2 frames.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / static_cast<size_t>(channels));
  const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
  // Closed before the result is judged, so a short write still releases the handle.
  const bool closed = sf_close(file) == 0;
  if (!written || !closed) {
    if (error) *error = path + ": write error";
    return false;
  }
  return true;
}

}  // namespace quillon::host
