// FluidSynth behind the sequencer's synth interface; it is driven only from the thread that renders.
#include "platform/audio/fluid_midi_synth.h"

#include "platform/system/process.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/stat.h>

namespace tarn {

namespace {

bool IsFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The synth library loads a SoundFont's samples in OpenMP parallel loops, whose pool threads outlive the load and end
// on their own time after the loading thread has ended; held to one thread (the calling one), the loops start none.
// The library's OpenMP runtime is looked up where it is loaded: a build of the library without it has none to hold.
void KeepParallelLoopsOnThisThread() {
    using SetThreadCount = void (*)(int);
    if (auto set = reinterpret_cast<SetThreadCount>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

} // namespace

std::string FindSoundFont() {
    if (auto chosen = GetRunSetting("TARN_SOUNDFONT"); chosen && !chosen->empty())
        return IsFile(*chosen) ? *chosen : std::string();
    // Debian's General MIDI SoundFonts: the alternatives link first, then the packages that provide it.
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"})
        if (IsFile(path)) return path;
    return {};
}

std::unique_ptr<FluidMidiSynth> FluidMidiSynth::Create(const std::string& soundFont, int outputRate) {
    if (soundFont.empty()) return nullptr;
    // FluidSynth's chatter goes nowhere; its failures show as a null synth.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    std::unique_ptr<FluidMidiSynth> synth(new FluidMidiSynth());
    synth->settings_ = new_fluid_settings();
    if (synth->settings_ == nullptr) return nullptr;
    fluid_settings_setnum(synth->settings_, "synth.sample-rate", outputRate);
    fluid_settings_setnum(synth->settings_, "synth.gain", 0.5);
    fluid_settings_setint(synth->settings_, "synth.threadsafe-api", 0);
    KeepParallelLoopsOnThisThread();
    synth->synth_ = new_fluid_synth(synth->settings_);
    if (synth->synth_ == nullptr || fluid_synth_sfload(synth->synth_, soundFont.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    return synth;
}

FluidMidiSynth::~FluidMidiSynth() {
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void FluidMidiSynth::ChannelMessage(const uint8_t* bytes, int size) {
    int channel = bytes[0] & 0x0F;
    int a = size > 1 ? bytes[1] : 0;
    int b = size > 2 ? bytes[2] : 0;
    switch (bytes[0] & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, a);
        break;
    case 0x90:
        fluid_synth_noteon(synth_, channel, a, b);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, a, b);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, a, b);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, a);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, a);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, a | b << 7);
        break;
    default:
        break;
    }
}

void FluidMidiSynth::SystemExclusive(const uint8_t* data, size_t size) {
    if (size > 0 && data[size - 1] == 0xF7) --size;
    if (size == 0 || size > 65536) return;
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr, nullptr,
                      0);
}

void FluidMidiSynth::AllSoundOff() {
    fluid_synth_all_sounds_off(synth_, -1);
}

void FluidMidiSynth::ResetControllers() {
    fluid_synth_system_reset(synth_);
}

void FluidMidiSynth::Render(float* out, int frames) {
    buffer_.resize(static_cast<size_t>(frames) * 2);
    fluid_synth_write_float(synth_, frames, buffer_.data(), 0, 2, buffer_.data(), 1, 2);
    for (size_t i = 0; i < buffer_.size(); ++i)
        out[i] += buffer_[i];
}

} // namespace tarn
