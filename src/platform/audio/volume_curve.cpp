// The kit's two volume curves, kept in one place.
#include "platform/audio/volume_curve.h"

#include <algorithm>
#include <cmath>

namespace tarn {

float VolumeToGain(int volume, bool oldCurve) {
    float v = static_cast<float>(std::clamp(volume, 0, 255)) / 255.0f;
    return oldCurve ? std::sqrt(v) : v * v;
}

} // namespace tarn
