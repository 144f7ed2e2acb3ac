// The MIDI library: the song list on the game thread, the player on the audio side as the mixer's music, and
// the player's status published back through atomics. Opening the device loads the SoundFont on a worker, off
// the way to the first frame; the first call that needs the synth waits for it.
#include "platform/audio/midi_library.h"

#include "platform/audio/audio_output.h"
#include "platform/audio/fluid_midi_synth.h"
#include "platform/system/process.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarn {

namespace {

class MidiEngine final : public MusicRenderer {
public:
    MidiEngine(std::unique_ptr<MidiSynth> synth, int rate) : synth_(std::move(synth)), sequencer_(*synth_, rate) {}
    MidiSequencer& sequencer() { return sequencer_; }
    void MixInto(float* out, int frames) override {
        sequencer_.Render(out, frames);
        Publish(0);
    }
    void Publish(uint64_t seq) {
        state.store(static_cast<int>(sequencer_.state()), std::memory_order_relaxed);
        positionMs.store(static_cast<int32_t>(std::min(sequencer_.positionUs() / 1000.0, 2e9)),
                         std::memory_order_relaxed);
        tick.store(static_cast<int32_t>(std::min<uint64_t>(sequencer_.positionTick(), INT32_MAX)),
                   std::memory_order_relaxed);
        usPerQuarter.store(static_cast<int32_t>(sequencer_.currentUsPerQuarter()), std::memory_order_relaxed);
        if (seq != 0) appliedSeq.store(seq, std::memory_order_release);
    }
    std::atomic<int> state{0};
    std::atomic<int32_t> positionMs{0};
    std::atomic<int32_t> tick{0};
    std::atomic<int32_t> usPerQuarter{500000};
    std::atomic<uint64_t> appliedSeq{0};

private:
    std::unique_ptr<MidiSynth> synth_;
    MidiSequencer sequencer_;
};

using PlayerChange = std::function<void(MidiSequencer&)>;

struct Library {
    std::shared_ptr<MidiEngine> engine;
    // The synth being made on a worker, and the changes sent meanwhile with their sequence numbers, carried out
    // in order once it is there.
    std::future<std::unique_ptr<MidiSynth>> pendingSynth;
    std::vector<std::pair<uint64_t, PlayerChange>> waitingChanges;
    std::map<int, std::shared_ptr<const SmfSong>> songs;
    uint64_t seq = 0;
    int listId = 0;
    // What the calls not yet carried out on the audio side will make of the status.
    int predictedState = 0;
    int predictedPositionMs = 0;
};

Library& Lib() {
    static Library library;
    return library;
}

// Runs a change of the player on the audio side, in order with the sounds' changes; while the synth is still
// being made, the change waits for it.
template <typename Change> void Send(Change change) {
    Library& lib = Lib();
    if (!lib.engine && lib.pendingSynth.valid()) {
        lib.waitingChanges.emplace_back(++lib.seq, PlayerChange(change));
        return;
    }
    if (!lib.engine) return;
    uint64_t seq = ++lib.seq;
    MixerCommand command;
    command.op = MixerOp::Call;
    command.call = [engine = lib.engine, seq, change]() {
        change(engine->sequencer());
        engine->Publish(seq);
    };
    AudioOutput::Instance().Post(std::move(command));
}

bool Settled() {
    Library& lib = Lib();
    AudioOutput::Instance().CatchUp();
    return lib.engine->appliedSeq.load(std::memory_order_acquire) >= lib.seq;
}

void Attach(std::shared_ptr<MidiEngine> engine) {
    MixerCommand command;
    command.op = MixerOp::SetMusic;
    command.music = engine;
    AudioOutput::Instance().Post(std::move(command));
}

// The worker that loads the SoundFont runs only on time no other thread wants: on a machine with a spare core it
// runs there at full speed all the same, but the game thread and the graphics driver's drawing threads take a core
// from it at once, so it no longer slows the first frames down; while the game thread waits for it, nothing of this
// process competes with it. Where the idle class cannot be had, the lowest priority.
void YieldToGameThread() {
#ifdef __linux__
    const sched_param idle{};
    if (sched_setscheduler(0, SCHED_IDLE, &idle) != 0) // on Linux each thread has its own class and nice value
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#endif
}

// Once a thread waits for the worker (the game thread needs the synth, the kit ends, a fork is near), the worker
// runs at the ordinary priority: on a machine busy with other processes the idle class would get no time at all, and
// the wait (a stop signal's shut-down among them) would last as long as the machine stays busy. Where the system
// refuses (an unprivileged user may not leave the idle class), it stays as it was.
struct LoaderPriority {
    std::mutex mutex;
    pid_t thread = 0;
    bool waitedFor = false;
};
LoaderPriority& Loader() {
    static LoaderPriority loader;
    return loader;
}

// On the worker, as it starts.
void YieldUnlessWaitedFor() {
    LoaderPriority& loader = Loader();
    std::lock_guard lock(loader.mutex);
    loader.thread = gettid();
    if (!loader.waitedFor) YieldToGameThread();
}

// Before a wait for the worker.
void HurryLoader() {
    LoaderPriority& loader = Loader();
    std::lock_guard lock(loader.mutex);
    loader.waitedFor = true;
#ifdef __linux__
    if (loader.thread == 0) return;
    const sched_param normal{};
    sched_setscheduler(loader.thread, SCHED_OTHER, &normal);
    setpriority(PRIO_PROCESS, static_cast<id_t>(loader.thread), 0);
#endif
}

// The engine, once the synth that the device opened on is there: waits for the worker making it, then carries
// out the changes sent meanwhile before the mixer sees the engine. Null when the device is not open or its synth
// could not be made.
MidiEngine* ReadyEngine() {
    Library& lib = Lib();
    if (lib.pendingSynth.valid()) {
        HurryLoader();
        std::unique_ptr<MidiSynth> synth = lib.pendingSynth.get();
        if (synth) {
            auto engine = std::make_shared<MidiEngine>(std::move(synth), AudioOutput::Instance().rate());
            for (auto& [seq, change] : lib.waitingChanges) {
                change(engine->sequencer());
                engine->Publish(seq);
            }
            lib.engine = engine;
            Attach(engine);
        }
        lib.waitingChanges.clear();
    }
    return lib.engine.get();
}

} // namespace

bool Ggs4LibraryAvailable() {
    return !FindSoundFont().empty();
}

int Ggs4OpenDeviceWith(std::unique_ptr<MidiSynth> synth) {
    Library& lib = Lib();
    if (lib.engine) return kGgs4Ok;
    lib.engine = std::make_shared<MidiEngine>(std::move(synth), AudioOutput::Instance().rate());
    lib.predictedState = 0;
    lib.predictedPositionMs = 0;
    Attach(lib.engine);
    return kGgs4Ok;
}

// Loading a SoundFont takes a good part of a start-up, so the synth is made on a worker; the device counts as open
// from here on. A SoundFont that then fails to load leaves the device closed, as it would have at once.
int GGS4OpenDevice(int, void*) {
    Library& lib = Lib();
    if (lib.engine || lib.pendingSynth.valid()) return kGgs4Ok;
    const std::string soundFont = FindSoundFont();
    if (soundFont.empty()) return kGgs4NoSoundFont;
    const int rate = AudioOutput::Instance().rate();
    lib.predictedState = 0;
    lib.predictedPositionMs = 0;
    {
        std::lock_guard lock(Loader().mutex);
        Loader().thread = 0;
        Loader().waitedFor = false;
    }
    lib.pendingSynth = std::async(std::launch::async, [soundFont, rate]() -> std::unique_ptr<MidiSynth> {
        YieldUnlessWaitedFor();
        return FluidMidiSynth::Create(soundFont, rate);
    });
    // The load allocates, on the worker alone (FluidMidiSynth::Create).
    WaitBeforeFork([] {
        if (!Lib().pendingSynth.valid()) return;
        HurryLoader();
        Lib().pendingSynth.wait();
    });
    return kGgs4Ok;
}

void GGS4CloseDevice() {
    Library& lib = Lib();
    ReadyEngine(); // a worker still making the synth is waited for
    if (!lib.engine) return;
    Attach(nullptr);
    lib.engine.reset();
    lib.listId = 0;
}

int GGS4Play(int option, int listId, int startMs, int fadeInMs, int keyShift) {
    Library& lib = Lib();
    if (!ReadyEngine()) return kGgs4NoDevice;
    auto found = lib.songs.find(listId);
    if (found == lib.songs.end()) return kGgs4NoListItem;
    bool loop = (option & kGgs4PlayLoop) != 0;
    int shift = std::clamp(keyShift, -127, 127);
    Send([song = found->second, startMs, loop, shift, fadeInMs](MidiSequencer& s) {
        s.Play(song, std::max(0, startMs), loop, shift, fadeInMs);
    });
    lib.listId = listId;
    lib.predictedState = 1;
    lib.predictedPositionMs =
        static_cast<int>(std::min<double>(std::max(0, startMs), found->second->lengthUs() / 1000));
    return kGgs4Ok;
}

void GGS4Stop(int fadeOutMs) {
    Send([fadeOutMs](MidiSequencer& s) { s.Stop(fadeOutMs); });
    if (fadeOutMs <= 0) Lib().predictedState = 0;
}

void GGS4Pause() {
    Send([](MidiSequencer& s) { s.Pause(); });
    if (Lib().predictedState == 1) Lib().predictedState = 2;
}

void GGS4Restart() {
    Send([](MidiSequencer& s) { s.Restart(); });
    if (Lib().predictedState == 2) Lib().predictedState = 1;
}

void GGS4SetMasterTempo(float factor) {
    Send([factor](MidiSequencer& s) { s.SetMasterTempo(factor); });
}

void GGS4SetMasterVolume(int volume) {
    float level = std::clamp((static_cast<float>(volume) + 127.0f) / 127.0f, 0.0f, 1.0f);
    Send([gain = level * level](MidiSequencer& s) { s.SetMasterGain(gain); });
}

void GGS4GetPlayerStatus(void* status, int size) {
    if (status == nullptr || size <= 0) return;
    Library& lib = Lib();
    Ggs4PlayerStatus record{};
    if (ReadyEngine()) {
        bool settled = Settled();
        record.state = settled ? lib.engine->state.load() : lib.predictedState;
        record.positionMs = settled ? lib.engine->positionMs.load() : lib.predictedPositionMs;
        record.tick = lib.engine->tick.load();
        record.usPerQuarter = lib.engine->usPerQuarter.load();
        record.listId = lib.listId;
    }
    std::memcpy(status, &record, std::min<size_t>(static_cast<size_t>(size), sizeof record));
}

int GGS4AddListFromMemory(const void* image, int size, int, int listId) {
    if (image == nullptr || size <= 0) return kGgs4BadSong;
    auto song = std::make_shared<SmfSong>();
    if (!ParseSmf(static_cast<const uint8_t*>(image), static_cast<size_t>(size), *song)) return kGgs4BadSong;
    Lib().songs[listId] = std::move(song);
    return kGgs4Ok;
}

void GGS4DeleteListItem(int listId) {
    Lib().songs.erase(listId);
}

void GGS4ClearList() {
    Lib().songs.clear();
}

int GGS4GetSmfInformation(void* information, int size, int listId) {
    if (information == nullptr || size <= 0) return kGgs4NoListItem;
    auto found = Lib().songs.find(listId);
    if (found == Lib().songs.end()) return kGgs4NoListItem;
    const SmfSong& song = *found->second;
    auto clamp32 = [](double v) { return static_cast<int32_t>(std::clamp(v, -1.0, 2e9)); };
    Ggs4SmfInformation record{};
    record.timeBase = song.timeBase;
    record.lengthMs = clamp32(song.lengthUs() / 1000.0);
    record.totalTicks = clamp32(static_cast<double>(song.endTick));
    record.loopTick = clamp32(static_cast<double>(song.loopTick));
    record.format = song.format;
    record.trackCount = song.trackCount;
    record.firstUsPerQuarter = static_cast<int32_t>(song.tempoMap.front().usPerQuarter);
    record.noteCount = song.noteCount;
    record.loopMs = clamp32(song.loopUs() / 1000.0);
    std::memcpy(information, &record, std::min<size_t>(static_cast<size_t>(size), sizeof record));
    return kGgs4Ok;
}

} // namespace tarn
