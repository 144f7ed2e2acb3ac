// The kit's sound operations: sounds loaded from file images, named by handles that carry a generation.
#pragma once

#include <cstdint>

namespace tarn {

using SoundHandle = int32_t;

// Play types of `SndPlay`.
constexpr int kSndPlayNormal = 0; // plays once (the kit never blocks the game on it)
constexpr int kSndPlayBack = 1;   // plays once in the background
constexpr int kSndPlayLoop = 3;   // loops

// Load settings, sticky until changed: mode 0 decodes the whole sound at load; any other mode keeps the file image
// and decodes while playing. With the ignore flag set, the file's own LOOPSTART/LOOPLENGTH tags are not used.
void SndSetLoadMode(int mode);
void SndSetLoadIgnoreLoopTags(int flag);
// Selects the old volume curve (1) or the new one (0) for later `SndSetVolume` calls (see volume_curve.h).
void SndSetOldVolumeCurve(int flag);

// Makes a sound from a file image (copied; the caller may free it). maxOverlap: how many plays of it may sound at
// once (at least 1). The last argument is accepted and unused. -1 when the image cannot be decoded.
SoundHandle LoadSoundMemByMemImageBase(const void* image, int64_t size, int maxOverlap, int unused = -1);

// Each returns 0 on success and -1 for a handle that names no live sound (-1 and 0 never do).
int SndPlay(SoundHandle handle, int playType, int fromTop);
int SndStop(SoundHandle handle);
int SndIsPlaying(SoundHandle handle);             // 1 playing, 0 not, -1 no such sound
int SndSetVolume(int volume, SoundHandle handle); // 0..255 through the selected curve
int SndSetFrequency(int hz, SoundHandle handle);  // playback rate (pitch and speed); -1 or 0: the sound's own rate
int SndGetFrequency(SoundHandle handle);          // the rate in force, -1 for no sound
int SndSeekMs(int ms, SoundHandle handle);
int SndGetPositionMs(SoundHandle handle); // -1 for no sound
int SndGetLengthMs(SoundHandle handle);   // the whole decoded length; -1 for no sound
// Loop points. A loop-back point also clears the jump point, so a sound given only a loop-back point plays to its
// end before it goes back; `SndSetLoopStartSample` then sets the sample at which playback jumps back.
int SndSetLoopBackMs(int ms, SoundHandle handle);
int SndSetLoopBackSample(int64_t sample, SoundHandle handle);
int SndSetLoopStartSample(int64_t sample, SoundHandle handle);
int SndDeleteHandle(SoundHandle handle);
int SndDeleteAll(int logFlag);
bool IsSoundHandle(int32_t handle); // whether the number has the form of a sound handle (live or not)
int SndCountHandles();              // sound handles not yet deleted

} // namespace tarn
