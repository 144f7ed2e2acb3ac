// The kit's sound operations on the game thread: the handle table, load settings, and the queries, which read what
// the mixer last reported (or, for a change it has not reached yet, what that change will make of the sound).
#include "platform/audio/sound_handles.h"

#include "platform/audio/audio_output.h"
#include "platform/audio/volume_curve.h"
#include "platform/system/handle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace tarn {

namespace {

// Release moves a slot to the free list only while its generation is at most this value; after
// that the slot stays unused.
constexpr uint32_t kGenerationLimit = 255; // a slot whose generations are used up is never reused
constexpr uint32_t kSlotLimit = kMaxHandleIndex + 1;
constexpr int64_t kMaxImageBytes = int64_t{1} << 30;

// Loop points are in frames, and -1 in loopJump means none. The predicted fields answer queries
// until the mixer reports an appliedSeq of at least lastSeq.
struct Entry {
    uint32_t generation = 0;
    bool live = false;
    std::shared_ptr<const SoundData> data;
    std::shared_ptr<SoundStatus> status;
    int frequency = 0;
    int64_t loopBack = 0;
    int64_t loopJump = -1;
    uint64_t lastSeq = 0;
    bool predictedPlaying = false;
    int64_t predictedPosition = 0;
};

// `seq` is shared by all sounds and only grows, so one comparison with a sound's lastSeq tells
// whether its newest command has been carried out.
struct SoundTable {
    std::vector<Entry> entries;
    std::deque<uint32_t> freeSlots; // oldest freed first, so a slot rests as long as possible before reuse
    int loadMode = 0;
    bool ignoreLoopTags = false;
    bool oldCurve = false;
    uint64_t seq = 0;
};

SoundTable& Table() {
    static SoundTable table;
    return table;
}

// The result of SplitHandle is not checked here; it is called only on a handle that Resolve has
// accepted.
uint32_t SlotOf(SoundHandle handle) {
    HandleParts parts{};
    SplitHandle(handle, parts);
    return parts.index;
}

// Rejects handles of another kind, indices past the table, released slots, and stale generations,
// so a handle whose slot was freed and reused no longer resolves.
Entry* Resolve(SoundHandle handle) {
    HandleParts parts{};
    if (!SplitHandle(handle, parts) || parts.kind != HandleKind::Sound) return nullptr;
    auto& entries = Table().entries;
    if (parts.index >= entries.size()) return nullptr;
    Entry& entry = entries[parts.index];
    return entry.live && entry.generation == parts.generation ? &entry : nullptr;
}

void Send(Entry& entry, SoundHandle handle, MixerCommand command) {
    command.id = static_cast<uint32_t>(handle);
    command.seq = entry.lastSeq = ++Table().seq;
    AudioOutput::Instance().Post(std::move(command));
}

// Whether the mixer has carried out every change sent to this sound.
bool Settled(const Entry& entry) {
    AudioOutput::Instance().CatchUp();
    return entry.status->appliedSeq.load(std::memory_order_acquire) >= entry.lastSeq;
}

// While a command is still pending, the mixer's figures may be older than that command, so the
// game thread's prediction is returned.
int64_t PositionFrame(const Entry& entry) {
    return Settled(entry) ? entry.status->positionFrame.load(std::memory_order_relaxed) : entry.predictedPosition;
}

bool Playing(const Entry& entry) {
    return Settled(entry) ? entry.status->voices.load(std::memory_order_relaxed) > 0 : entry.predictedPlaying;
}

// Negative times count as 0; 1500 ms at 44100 Hz gives 66150.
int64_t MsToFrame(const Entry& entry, int64_t ms) {
    return std::max<int64_t>(0, ms) * entry.data->rate / 1000;
}
// The result is capped at INT32_MAX; 2^36 frames at 1000 Hz would be about 6.9e10 ms.
int FrameToMs(const Entry& entry, int64_t frame) {
    return static_cast<int>(std::min<int64_t>(frame * 1000 / entry.data->rate, INT32_MAX));
}

// Sends a change of a setting: whether the sound plays, and where, stays as it was.
void SendSetting(Entry& entry, SoundHandle handle, MixerCommand command) {
    // Both are read before Send, because Send raises lastSeq, and after that they would return the
    // older prediction instead of the current state.
    bool playing = Playing(entry);
    int64_t position = PositionFrame(entry);
    Send(entry, handle, std::move(command));
    entry.predictedPlaying = playing;
    entry.predictedPosition = position;
}

void SendLoop(Entry& entry, SoundHandle handle) {
    MixerCommand command;
    command.op = MixerOp::SetLoop;
    command.a = entry.loopBack;
    command.b = entry.loopJump;
    SendSetting(entry, handle, std::move(command));
}

// The entry is cleared, which drops its references to the data and the status, but its generation
// is kept and raised by one, so every older handle to this slot stops resolving.
void Release(Entry& entry, uint32_t slot) {
    uint32_t generation = entry.generation;
    entry = Entry{};
    entry.generation = generation;
    if (++entry.generation <= kGenerationLimit) Table().freeSlots.push_back(slot);
}

} // namespace

// Mode 0 decodes later loads whole; any other value makes them decode while playing. Sounds
// already loaded are not affected.
void SndSetLoadMode(int mode) {
    Table().loadMode = mode;
}
void SndSetLoadIgnoreLoopTags(int flag) {
    Table().ignoreLoopTags = flag != 0;
}
void SndSetOldVolumeCurve(int flag) {
    Table().oldCurve = flag != 0;
}

SoundHandle LoadSoundMemByMemImageBase(const void* image, int64_t size, int maxOverlap, int) {
    if (image == nullptr || size <= 0 || size > kMaxImageBytes) return -1;
    SoundTable& table = Table();
    auto data = std::make_shared<SoundData>();
    const auto* bytes = static_cast<const uint8_t*>(image);
    if (table.loadMode == 0) {
        // Whole decoding is bounded by kMaxSoundFrames, the default limit of DecodeSoundWhole.
        if (!DecodeSoundWhole(bytes, static_cast<size_t>(size), data->decoded)) return -1;
        data->rate = data->decoded.rate;
        data->frames = data->decoded.frames();
        data->loopTags = data->decoded.loopTags;
    } else {
        auto decoder = OpenSoundDecoder(bytes, static_cast<size_t>(size));
        if (!decoder) return -1;
        data->streamed = true;
        data->rate = decoder->rate();
        data->frames = decoder->frames();
        data->loopTags = decoder->loopTags();
        // The decoders require the image to outlive them, so the streamed sound keeps its own copy
        // rather than the caller's buffer.
        data->image.assign(bytes, bytes + size);
    }
    if (table.ignoreLoopTags) data->loopTags = SoundLoopTags{};

    uint32_t slot;
    // The oldest freed slot is reused first; otherwise the table grows up to kSlotLimit; beyond
    // that the load fails.
    if (!table.freeSlots.empty()) {
        slot = table.freeSlots.front();
        table.freeSlots.pop_front();
    } else if (table.entries.size() < kSlotLimit) {
        slot = static_cast<uint32_t>(table.entries.size());
        table.entries.emplace_back();
    } else {
        return -1;
    }
    // The static initialiser runs once, on the first load that gets a slot.
    static const bool registered = (RegisterHandleDeleter(HandleKind::Sound, SndDeleteHandle), true);
    (void)registered;
    Entry& entry = table.entries[slot];
    entry.live = true;
    entry.data = data;
    entry.status = std::make_shared<SoundStatus>();
    entry.frequency = data->rate;
    // With start 44100 and length 88200, loopBack becomes 44100 and loopJump 132300; with only a
    // length of 1000, loopBack stays 0 and loopJump becomes 1000.
    if (data->loopTags.start > 0) entry.loopBack = data->loopTags.start;
    if (data->loopTags.length > 0) entry.loopJump = std::max<int64_t>(data->loopTags.start, 0) + data->loopTags.length;
    SoundHandle handle = MakeHandle(HandleKind::Sound, entry.generation, slot);
    MixerCommand command;
    command.op = MixerOp::AddSound;
    command.data = std::move(data);
    command.status = entry.status;
    command.maxVoices = std::max(1, maxOverlap);
    Send(entry, handle, std::move(command));
    return handle;
}

int SndPlay(SoundHandle handle, int playType, int fromTop) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    // The position is read before Send, so a play that does not restart from the top is predicted
    // to resume where the sound now stands.
    int64_t position = PositionFrame(*entry);
    MixerCommand command;
    command.op = MixerOp::Play;
    command.loop = playType == kSndPlayLoop;
    command.fromTop = fromTop != 0;
    Send(*entry, handle, std::move(command));
    entry->predictedPlaying = true;
    entry->predictedPosition = fromTop != 0 ? 0 : position;
    return 0;
}

int SndStop(SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    int64_t position = PositionFrame(*entry);
    MixerCommand command;
    command.op = MixerOp::Stop;
    Send(*entry, handle, std::move(command));
    entry->predictedPlaying = false;
    entry->predictedPosition = position;
    return 0;
}

int SndIsPlaying(SoundHandle handle) {
    Entry* entry = Resolve(handle);
    return entry == nullptr ? -1 : Playing(*entry) ? 1 : 0;
}

int SndSetVolume(int volume, SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    MixerCommand command;
    command.op = MixerOp::SetGain;
    command.gain = VolumeToGain(volume, Table().oldCurve);
    SendSetting(*entry, handle, std::move(command));
    return 0;
}

int SndSetFrequency(int hz, SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    // Rates far outside what a sound can sensibly play at are limited rather than refused.
    entry->frequency = hz <= 0 ? entry->data->rate : std::clamp(hz, 100, 384000);
    MixerCommand command;
    command.op = MixerOp::SetRate;
    command.a = entry->frequency;
    SendSetting(*entry, handle, std::move(command));
    return 0;
}

int SndGetFrequency(SoundHandle handle) {
    Entry* entry = Resolve(handle);
    return entry == nullptr ? -1 : entry->frequency;
}

int SndSeekMs(int ms, SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    // A seek does not change whether the sound plays; the predicted position is the target,
    // limited to the sound's length.
    bool playing = Playing(*entry);
    MixerCommand command;
    command.op = MixerOp::Seek;
    command.a = std::min(MsToFrame(*entry, ms), entry->data->frames);
    entry->predictedPosition = command.a;
    Send(*entry, handle, std::move(command));
    entry->predictedPlaying = playing;
    return 0;
}

int SndGetPositionMs(SoundHandle handle) {
    Entry* entry = Resolve(handle);
    return entry == nullptr ? -1 : FrameToMs(*entry, PositionFrame(*entry));
}

int SndGetLengthMs(SoundHandle handle) {
    Entry* entry = Resolve(handle);
    return entry == nullptr ? -1 : FrameToMs(*entry, entry->data->frames);
}

int SndSetLoopBackMs(int ms, SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    return SndSetLoopBackSample(MsToFrame(*entry, ms), handle);
}

int SndSetLoopBackSample(int64_t sample, SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    // Setting a loop-back point clears any loop-jump point set before it.
    entry->loopBack = std::max<int64_t>(0, sample);
    entry->loopJump = -1;
    SendLoop(*entry, handle);
    return 0;
}

int SndSetLoopStartSample(int64_t sample, SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    // A sample of 0 or below clears the jump point.
    entry->loopJump = sample > 0 ? sample : -1;
    SendLoop(*entry, handle);
    return 0;
}

int SndDeleteHandle(SoundHandle handle) {
    Entry* entry = Resolve(handle);
    if (entry == nullptr) return -1;
    MixerCommand command;
    command.op = MixerOp::RemoveSound;
    // The command is sent before Release so that the handle still resolves and carries its id.
    Send(*entry, handle, std::move(command));
    Release(*entry, SlotOf(handle));
    return 0;
}

int SndDeleteAll(int) {
    SoundTable& table = Table();
    MixerCommand command;
    command.op = MixerOp::RemoveAll;
    // The command has no id, and no entry records its seq, because every live entry is released
    // right after it.
    command.seq = ++table.seq;
    AudioOutput::Instance().Post(std::move(command));
    for (uint32_t slot = 0; slot < table.entries.size(); ++slot)
        if (table.entries[slot].live) Release(table.entries[slot], slot);
    return 0;
}

int SndCountHandles() {
    int live = 0;
    for (const Entry& entry : Table().entries)
        live += entry.live ? 1 : 0;
    return live;
}

// Only the handle's kind is checked; a released or stale sound handle still passes.
bool IsSoundHandle(int32_t handle) {
    HandleParts parts{};
    return SplitHandle(handle, parts) && parts.kind == HandleKind::Sound;
}

} // namespace tarn
