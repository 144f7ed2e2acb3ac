// The kit's two volume curves: a sound's volume 0..255 to a linear gain.
#pragma once

namespace tarn {

// New curve (the default): gain = (v / 255)^2, close to how loud a step sounds: 250 (100 % of new data) is -0.3 dB,
// 125 (50 %) is -12.4 dB. Old curve (`SndSetOldVolumeCurve`(1), chosen for old game data whose 100 % is 100 of
// 255): gain = sqrt(v / 255), flatter, so that 100 still plays near full loudness (-4.1 dB) and 50 at -7.1 dB.
// Both give 0 for 0 and 1 for 255; values outside 0..255 are clamped.
float VolumeToGain(int volume, bool oldCurve);

} // namespace tarn
