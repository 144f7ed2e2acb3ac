// System values (9000000 + n) and system strings (9900000 + n): storage, clamps, computed values, side effects.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <utility>

#include "data/random.h"
#include "events/variable_store.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Saturates instead of wrapping, so 3000000000 becomes 2147483647; it is used wherever two int32
// values are multiplied in int64.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Shorts and bytes keep the low bits and read back sign-extended.
int16_t Low16(int32_t value) {
    // Keeps the low 16 bits and reads them as signed: 70000 stores 4464 and 40000 stores -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}
uint8_t Low8(int32_t value) {
    // Keeps only the low byte. SignedByte reads it back sign-extended, so a stored 200 reads as
    // -56.
    return static_cast<uint8_t>(static_cast<uint32_t>(value));
}
int32_t SignedByte(uint8_t value) {
    return static_cast<int8_t>(value);
}

// The game's own width or height: the surface size over the scale (the surface size itself when no
// scale is set yet).
int32_t GamePixels(int32_t surface, int32_t scale) {
    // A scale of 0 or below counts as unset. A surface of 1280 at scale 2 gives 640.
    return scale > 0 ? surface / scale : surface;
}

const CalendarClock& ClockOf(const Runtime& runtime) {
    // This clock serves when the runtime has no injected clock. It is a function-local static,
    // built once on first use.
    static const SystemCalendarClock systemClock;
    return runtime.links.clock ? *runtime.links.clock : systemClock;
}

CalendarTime ClockNow(const Runtime& runtime) {
    const CalendarClock& clock = ClockOf(runtime);
    // The offset (value 83) is added before conversion, so it moves every calendar field. Only
    // clockUsesUtc == 1 selects UTC; any other value selects local time.
    const int64_t t = clock.Now() + runtime.gameSystem.clockOffsetSeconds;
    return runtime.gameSystem.clockUsesUtc == 1 ? clock.Utc(t) : clock.Local(t);
}

// The scroll in pixels folded into one map width, so that a looping map reads a position on it.
// No map (or a map without size) reads 0.
int32_t ReadScroll(int32_t scrollQuarters, int32_t tiles, int32_t tileSize, double visibleTiles) {
    // The product is taken in int64 so that tile count times tile size cannot overflow.
    const int64_t span = int64_t{tiles} * tileSize;
    if (span <= 0) return 0;
    // Quarter pixels become pixels by truncating toward zero, then the result is reduced modulo
    // the span. C++ % keeps the dividend's sign, so a negative scroll stays negative.
    int64_t r = (scrollQuarters / 4) % span;
    const double bound = (tiles - visibleTiles) * tileSize;
    // A position past the last full screen is moved back by one span. With 20 tiles of 16 px, the
    // span is 320 and the bound is (20 - 10) * 16 = 160; 1000 quarters give 250 px, which is above
    // 160, so the result is -70.
    while (static_cast<double>(r) > bound)
        r -= span;
    return ClampToInt32(r);
}

// Upper bound first, then the lower one, so that a map smaller than the screen scrolls to 0.
int64_t ClampScroll(int32_t value, int64_t lower, int64_t upper) {
    // For a 15-tile map at tile 16 the upper bound is (15 - 20) * 16 = -80. min then gives at most
    // -80, and max with 0 gives 0.
    int64_t x = std::min<int64_t>(value, upper);
    return std::max(x, lower);
}

void ChangeVolume(link::SoundManager& sound, int32_t kind, int32_t value, int32_t scale) {
    // Works on a copy of the channel and writes it back only at the end.
    link::SoundChannel channel = sound.Channel(kind);
    // Starts a 3-frame fade when none runs. A running fade keeps its frames left and its total.
    if (channel.fadeLeft < 0) channel.fadeLeft = channel.fadeTotal = 3;
    // Both origins are set to the present volume, so the fade starts from where the sound is now.
    channel.fadeOrigin = {channel.volume, channel.volume};
    // The target volume is the value scaled by the percentage: 80 at scale 50 gives 40.
    channel.volume = ClampToInt32(int64_t{value} * scale / 100);
    sound.SetChannel(kind, channel);
}

void ChangeVolumeScale(link::SoundManager& sound, int32_t kind, int32_t scale, int32_t lastVolume) {
    link::SoundChannel channel = sound.Channel(kind);
    // With no fade running, a one-frame fade is set up that has already run out. Only the first
    // origin is updated below.
    if (channel.fadeLeft < 0) {
        channel.fadeTotal = 1;
        channel.fadeLeft = 0;
    }
    channel.fadeOrigin[0] = channel.volume;
    // The scale is applied to the last volume written through values 95 or 97, not to the
    // channel's present volume: scale 50 with a last volume of 80 gives 40.
    channel.volume = ClampToInt32(int64_t{scale} * lastVolume / 100);
    sound.SetChannel(kind, channel);
}

void ChangeTempo(link::SoundManager& sound, int32_t kind, int32_t tempo, bool midi) {
    link::SoundChannel channel = sound.Channel(kind);
    // The tempo is stored on the channel for both paths, and values 96 and 98 read it back from
    // there.
    channel.tempo = tempo;
    sound.SetChannel(kind, channel);
    if (midi) {
        // MIDI music changes through the master tempo factor, so tempo 150 becomes 1.5.
        sound.SetMidiMasterTempo(tempo * 0.01);
        return;
    }
    // Other music scales its playback frequency: tempo 50 on a base of 44100 gives 22050.
    sound.SndSetFrequency(ClampToInt32(int64_t{tempo} * sound.BaseFrequency(channel.handle) / 100), channel.handle);
}

// Text codes keep a backslash as 0x01 0x02 0x01; a graphic name uses "/" and no doubled separator.
std::string NormaliseGraphicName(const std::string& text) {
    std::string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Each 0x01 0x02 0x01 triple becomes one '/'. The i += 2 plus the loop step skip the whole
        // triple; near the end of the text compare sees fewer than three characters and does not
        // match.
        if (text.compare(i, 3, "\x01\x02\x01") == 0) {
            name += '/';
            i += 2;
        } else {
            name += text[i];
        }
    }
    // Removes one slash of each "//" and searches again from the start, so any run collapses to
    // one slash: "a///b" becomes "a/b".
    for (size_t at = name.find("//"); at != std::string::npos; at = name.find("//"))
        name.erase(at, 1);
    return name;
}

// Callers pass 0..5. 0 is the hero and 1..PartyMemberCount() are party members; a higher k, or no
// map, gives null.
link::Character* PartyCharacter(Runtime& runtime, int32_t k) {
    link::MapState* map = runtime.links.mapState;
    if (!map) return nullptr;
    if (k == 0) return map->GetHero();
    return k <= map->PartyMemberCount() ? map->GetPartyMember(k) : nullptr;
}

// The system values that are plain fields of SystemState. `stores`: a write stores the value as it is
// (shorts and bytes keep their low bits); the others have a rule of their own below, or ignore writes.
struct StateField {
    // kind selects which one of the three member pointers is set; the other two stay null.
    enum Kind : uint8_t { kNone, kInt, kShort, kByte } kind = kNone;
    bool stores = false;
    int32_t SystemState::*asInt = nullptr;
    int16_t SystemState::*asShort = nullptr;
    uint8_t SystemState::*asByte = nullptr;
};

// The table covers numbers 0..121. A number outside it, or one left unlisted, reads -1 unless a
// case handles it.
constexpr int32_t kSystemValueCount = 122;

const std::array<StateField, kSystemValueCount>& StateFields() {
    // Built once on first use by an immediately invoked lambda. Every entry not listed keeps kind
    // kNone.
    static const std::array<StateField, kSystemValueCount> fields = [] {
        std::array<StateField, kSystemValueCount> table{};
        auto integer = [&](int32_t n, int32_t SystemState::*field, bool stores) {
            table[static_cast<size_t>(n)] = {StateField::kInt, stores, field, nullptr, nullptr};
        };
        // Writes to these int fields are stored exactly as given.
        for (auto [n, field] : std::initializer_list<std::pair<int32_t, int32_t SystemState::*>>{
                 {0, &SystemState::faceNumber},           {7, &SystemState::choiceStartPosition},
                 {8, &SystemState::defaultFontSize},      {9, &SystemState::messageSpeed},
                 {10, &SystemState::messageWindowOption}, {11, &SystemState::stringPictureSpeed},
                 {17, &SystemState::choiceConfirmSe},     {18, &SystemState::choiceCursorSe},
                 {19, &SystemState::choiceCancelSe},      {21, &SystemState::textShadowOffset},
                 {25, &SystemState::saveNumber},          {28, &SystemState::frameCount},
                 {29, &SystemState::playSeconds},         {30, &SystemState::playMillis},
                 {49, &SystemState::characterDrawOffset}, {50, &SystemState::moveRouteAtOnce},
                 {59, &SystemState::confirmKeyRepeat},    {60, &SystemState::cancelKeyRepeat},
                 {61, &SystemState::fogNumber},           {62, &SystemState::fogScrollX},
                 {63, &SystemState::fogScrollY},          {64, &SystemState::fogBlend},
                 {65, &SystemState::fogOpacity},          {66, &SystemState::panoramaNumber},
                 {67, &SystemState::panoramaScrollX},     {68, &SystemState::panoramaScrollY},
                 {73, &SystemState::messageMouseInput}, {102, &SystemState::seVolumeScale},
                 {121, &SystemState::tileDrawMode}})
            integer(n, field, true);
        // These int fields are read from the table. Writes go through their own cases in
        // WriteSystemVariable, or are ignored where none exists (24, 31, 32, 39).
        for (auto [n, field] :
             std::initializer_list<std::pair<int32_t, int32_t SystemState::*>>{{1, &SystemState::messageWindowX},
                                                                               {2, &SystemState::messageWindowY},
                                                                               {3, &SystemState::choiceWindowX},
                                                                               {4, &SystemState::choiceWindowY},
                                                                               {15, &SystemState::keyRepeatDelay},
                                                                               {16, &SystemState::keyRepeatInterval},
                                                                               {22, &SystemState::choiceCursorBlend},
                                                                               {23, &SystemState::lineSpacing},
                                                                               {24, &SystemState::reservedValue24},
                                                                               {31, &SystemState::framesPerSecond},
                                                                               {32, &SystemState::drawsPerSecond},
                                                                               {33, &SystemState::drawSpeedMode},
                                                                               {39, &SystemState::textEntryState},
                                                                               {42, &SystemState::textEntryStyle},
                                                                               {95, &SystemState::bgmVolume},
                                                                               {97, &SystemState::bgsVolume},
                                                                               {100, &SystemState::bgmVolumeScale},
                                                                               {101, &SystemState::bgsVolumeScale}})
            integer(n, field, false);
        // Writes to these short fields store the low 16 bits.
        for (auto [n, field] :
             std::initializer_list<std::pair<int32_t, int16_t SystemState::*>>{{5, &SystemState::pauseCursorX},
                                                                               {6, &SystemState::pauseCursorOffsetY},
                                                                               {36, &SystemState::heroShadow},
                                                                               {37, &SystemState::followerDistance},
                                                                               {40, &SystemState::textEntryX},
                                                                               {41, &SystemState::textEntryY}})
            table[static_cast<size_t>(n)] = {StateField::kShort, true, nullptr, field, nullptr};
        // 74 is read from the table, but its write case forces the value to 0 or 1 and updates the
        // system cursor.
        table[14] = {StateField::kByte, true, nullptr, nullptr, &SystemState::choiceWindowShown};
        table[74] = {StateField::kByte, false, nullptr, nullptr, &SystemState::mouseCursorShown};
        return table;
    }();
    return fields;
}

const StateField* FieldOf(int32_t n) {
    // A number outside the table, or a kNone entry, gives null.
    if (n < 0 || n >= kSystemValueCount) return nullptr;
    const StateField& field = StateFields()[static_cast<size_t>(n)];
    return field.kind == StateField::kNone ? nullptr : &field;
}

int32_t ReadField(const SystemState& state, const StateField& field) {
    switch (field.kind) {
    case StateField::kInt:
        return state.*field.asInt;
    case StateField::kShort:
        return state.*field.asShort;
    case StateField::kByte:
        return SignedByte(state.*field.asByte);
    default:
        // FieldOf has already filtered out kNone entries before a field gets here.
        return -1;
    }
}

void StoreField(SystemState& state, const StateField& field, int32_t value) {
    switch (field.kind) {
    case StateField::kInt:
        state.*field.asInt = value;
        break;
    case StateField::kShort:
        state.*field.asShort = Low16(value);
        break;
    case StateField::kByte:
        state.*field.asByte = Low8(value);
        break;
    default:
        break;
    }
}

} // namespace

int32_t VariableStore::ReadSystemVariable(int32_t n) {
    // A store without a SystemState reads 0 for every number, including the computed values that
    // never touch it.
    if (!systemState_) return 0;
    // Runtime values come from the current runtime. Table fields come from this store's own state,
    // which may be a save's.
    Runtime& runtime = CurrentRuntime();
    const GameSystem& game = runtime.gameSystem;
    const RuntimeLinks& links = runtime.links;
    const DownloadProgress& download = runtime.downloadProgress;
    switch (n) {
    case 12:
        return game.messageShown;
    case 13:
        return links.mainInterpreter && links.mainInterpreter->IsRunning() ? 1 : 0;
    case 20:
        return game.choiceCursor;
    case 35: {
        link::Character* hero = links.mapState ? links.mapState->GetHero() : nullptr;
        return hero && hero->IsBetweenTiles() ? 1 : 0;
    }
    case 43:
        return download.bytesReceived;
    case 44:
        return download.totalBytes;
    case 45:
        return download.bytesPerSecond;
    case 46:
        return download.secondsElapsed;
    case 47:
        return download.secondsLeft;
    case 48:
        return download.state;
    case 51:
        return game.lastDownloadStatus;
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
        // The bindings of this store's own state: a save's are read in the save, not in the running game.
        return links.inputState ? links.inputState->GetKeyBinding((n - 52) % 3, n >= 55, *systemState_)
                                : systemState_->keyConfig[static_cast<size_t>(n - 52)];
    case 69:
        return game.cursorLockAllowed;
    case 70:
        return game.cursorLockMode;
    case 71:
        return links.inputState ? links.inputState->MouseX() : 0;
    case 72:
        return links.inputState ? links.inputState->MouseY() : 0;
    case 75:
        return game.clockUsesUtc;
    case 76: {
        // Daylight saving of the present moment, without the offset.
        const CalendarClock& clock = ClockOf(runtime);
        return clock.Local(clock.Now()).daylightSaving ? 1 : 0;
    }
    case 77:
        // Each of 77..82 calls ClockNow on its own, so reading the year and then the second
        // samples the clock twice.
        return ClockNow(runtime).year;
    case 78:
        return ClockNow(runtime).month;
    case 79:
        return ClockNow(runtime).day;
    case 80:
        return ClockNow(runtime).hour;
    case 81:
        return ClockNow(runtime).minute;
    case 82:
        return ClockNow(runtime).second;
    case 83:
        return game.clockOffsetSeconds;
    case 84: {
        const int32_t w = runtime.GameScreenWidth, h = runtime.GameScreenHeight;
        // 640x480 reads 1; a size not in this list reads -1.
        return w == 320 && h == 240 ? 0 : w == 640 && h == 480 ? 1 : w == 800 && h == 600 ? 2 : -1;
    }
    case 85:
        // Reads 1 when ScreenGetHardwareAccel returns anything but 1, and 0 without a window.
        return links.window && links.window->ScreenGetHardwareAccel() != 1 ? 1 : 0;
    case 87:
    case 88:
    case 89:
    case 90:
    case 91: {
        const auto& shadows = systemState_->partyShadows;
        // 87..91 read slots 0..4 of partyShadows; a slot the list lacks reads -1.
        return shadows.size() > static_cast<size_t>(n - 87) ? shadows[static_cast<size_t>(n - 87)] : -1;
    }
    case 96:
        // Without a sound manager the tempo reads 100, the channel's default.
        return links.soundManager ? links.soundManager->Channel(0).tempo : 100;
    case 98:
        return links.soundManager ? links.soundManager->Channel(1).tempo : 100;
    case 104:
        return links.mapState
                   ? ReadScroll(links.mapState->ScrollX(), links.mapState->Width(), runtime.DrawTileSize, 10.0)
                   : 0;
    case 105:
        return links.mapState
                   ? ReadScroll(links.mapState->ScrollY(), links.mapState->Height(), runtime.DrawTileSize, 7.5)
                   : 0;
    case 108:
        return runtime.FrameCommandCounter;
    case 110:
        // Each read draws a fresh random number; writing 110 goes through RandomSet instead.
        return NextRandom(RandomRead, 0);
    case 111:
        return links.window && links.window->WinIsActive() ? 1 : 0;
    case 112:
        return runtime.TestPlayFlag;
    case 113:
    case 114:
        // Fixed answers: 113 and 114 read 0 and 115 reads 222. None of them is in the table, so
        // writes to them are ignored.
        return 0;
    case 115:
        return 222;
    case 116:
        return GamePixels(runtime.DisplayWidth, runtime.ScreenScale);
    case 117:
        return GamePixels(runtime.DisplayHeight, runtime.ScreenScale);
    case 118:
        return runtime.TileSizeOption;
    case 120:
        return runtime.ResetCause;
    default: {
        const StateField* field = FieldOf(n);
        // Table fields are read from this store's state; any other number reads -1.
        return field ? ReadField(*systemState_, *field) : -1;
    }
    }
}

void VariableStore::WriteSystemVariable(int32_t n, int32_t value) {
    // Without a state every write is dropped, even writes that would only touch runtime fields.
    if (!systemState_) return;
    SystemState& s = *systemState_;
    Runtime& runtime = CurrentRuntime();
    GameSystem& game = runtime.gameSystem;
    RuntimeLinks& links = runtime.links;
    const int32_t tile = runtime.DrawTileSize;
    switch (n) {
    // -1 places the window automatically: stored as the automatic position.
    case 1:
        // Writing -1 selects the automatic position. At tile 16 the message window gets x 8 and y
        // 152 and the choice window x 160; the choice y is 170 over the scale (85 at scale 2).
        s.messageWindowX = value == -1 ? tile / 2 : value;
        return;
    case 2:
        s.messageWindowY = value == -1 ? static_cast<int32_t>(tile * 9.5) : value;
        return;
    case 3:
        s.choiceWindowX = value == -1 ? tile * 10 : value;
        return;
    case 4:
        s.choiceWindowY = value == -1 ? GamePixels(170, runtime.ScreenScale) : value;
        return;
    case 15:
        // Repeat delay and interval are kept at 1 or more.
        s.keyRepeatDelay = std::max(value, 1);
        return;
    case 16:
        s.keyRepeatInterval = std::max(value, 1);
        return;
    case 22:
        s.choiceCursorBlend = std::clamp(value, 0, 3);
        return;
    case 23:
        s.lineSpacing = std::max(value, 0);
        return;
    case 33:
        // SetDrawSpeedMode applies its own rule. The runtime copy follows only for the live state,
        // so writing to a save's state leaves the running speed alone.
        s.SetDrawSpeedMode(value);
        if (IsLiveSystemState()) runtime.DrawSpeedMode = s.drawSpeedMode; // saved as "FrameSkip=" at exit
        return;
    case 42:
        s.textEntryStyle = std::clamp(value, 0, 3);
        return;
    case 48:
        // Only a running download can be stopped; stopping leaves the state at -1. The job itself is asked:
        // in the frame of its start the mirror still holds the previous job's state.
        if (value == -1 && links.downloadJob && links.downloadJob->IsBusy()) {
            links.downloadJob->Stop();
            // Sets the mirror to -1 at once rather than waiting for the next poll.
            runtime.downloadProgress.state = -1;
        }
        return;
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
        // Rebinds this store's own state: the running game's takes effect in the next input update, a save's
        // is kept in the save.
        if (links.inputState)
            links.inputState->SetKeyBinding(value, (n - 52) % 3, n >= 55, s);
        else
            s.keyConfig[static_cast<size_t>(n - 52)] = value;
        return;
    case 69:
        game.cursorLockAllowed = value;
        // ConfineCursor(-1) reapplies the present lock mode under the new allowance.
        if (links.window) links.window->ConfineCursor(-1);
        game.statusLineMode = -10;
        return;
    case 70:
        if (links.window)
            links.window->ConfineCursor(value);
        else
            game.cursorLockMode = std::clamp(value, 0, 1);
        game.statusLineMode = -10;
        return;
    case 71:
    case 72: {
        if (!links.inputState) return;
        link::InputState& input = *links.inputState;
        // The coordinate not being written is read back, so the pointer moves only along the
        // written axis.
        const int32_t x = n == 71 ? value : input.MouseX();
        const int32_t y = n == 72 ? value : input.MouseY();
        if (links.window)
            links.window->InputSetMousePos(ClampToInt32(int64_t{x} * runtime.ScreenScale),
                                           ClampToInt32(int64_t{y} * runtime.ScreenScale));
        if (n == 71)
            input.SetMouseX(value);
        else
            input.SetMouseY(value);
        return;
    }
    case 74:
        // Any nonzero value is stored as 1.
        s.mouseCursorShown = value != 0 ? 1 : 0;
        if (links.window) {
            const bool inactive = !links.window->WinIsActive();
            // The clamped game y is never below 0: the pointer above the client area shows in the raw y.
            const bool mouseAbove = links.inputState && links.inputState->RawMouseY() < 0;
            // The system cursor stays visible while the window is inactive or the pointer is above
            // the client area. Only otherwise does the stored flag decide.
            links.window->WinShowCursor(inactive || mouseAbove ? true : s.mouseCursorShown != 0);
        }
        return;
    case 75:
        game.clockUsesUtc = value;
        return;
    case 83:
        game.clockOffsetSeconds = value;
        return;
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
        // A slot beyond the list's size is ignored; the list never grows.
        if (s.partyShadows.size() > static_cast<size_t>(n - 87)) s.partyShadows[static_cast<size_t>(n - 87)] = value;
        return;
    case 95:
    case 97: {
        const bool bgm = n == 95;
        // The channel plays the value times this store's scale, while the unscaled value goes to
        // both the state and the game's last volume, which later writes to 100 or 101 rescale.
        if (links.soundManager)
            ChangeVolume(*links.soundManager, bgm ? 0 : 1, value, bgm ? s.bgmVolumeScale : s.bgsVolumeScale);
        (bgm ? s.bgmVolume : s.bgsVolume) = value;
        (bgm ? game.bgmVolumeLast : game.bgsVolumeLast) = value;
        return;
    }
    case 96:
    case 98:
        if (links.soundManager) {
            link::SoundManager& sound = *links.soundManager;
            const bool bgm = n == 96;
            // Only the BGM can go through MIDI; the BGS always changes its frequency. Tempo is not
            // kept in SystemState.
            ChangeTempo(sound, bgm ? 0 : 1, value, bgm && sound.BgmPlaysThroughMidi());
        }
        return;
    case 100:
    case 101: {
        const bool bgm = n == 100;
        // Only the live state changes the playing channel. A save's write just stores its scale,
        // kept at 0 or more.
        if (links.soundManager && IsLiveSystemState())
            ChangeVolumeScale(*links.soundManager, bgm ? 0 : 1, value, bgm ? game.bgmVolumeLast : game.bgsVolumeLast);
        (bgm ? s.bgmVolumeScale : s.bgsVolumeScale) = std::max(value, 0);
        return;
    }
    case 104:
    case 105: {
        link::MapState* map = links.mapState;
        // Scroll writes act only on the live state with a loaded map.
        if (!map || !IsLiveSystemState()) return;
        if (n == 104) {
            // At width 50 and tile 16, a looping map clamps to -159..640 (up to 10 tiles past the
            // left edge), and a non-looping one to 0..480.
            const int64_t x = map->LoopsHorizontally()
                                  ? ClampScroll(value, 1 - int64_t{10} * tile, int64_t{map->Width() - 10} * tile)
                                  : ClampScroll(value, 0, int64_t{map->Width() - 20} * tile);
            // Pixels are stored back as quarter pixels.
            map->SetScrollX(ClampToInt32(x * 4));
        } else {
            // At height 30 and tile 16, a looping map clamps to -121..361 and a non-looping one to
            // 0..241.
            const int64_t y = map->LoopsVertically()
                                  ? ClampScroll(value, static_cast<int64_t>(tile * -7.5) - 1,
                                                static_cast<int64_t>((map->Height() - 7.5) * tile + 1.0))
                                  : ClampScroll(value, 0, int64_t{map->Height() - 15} * tile + 1);
            map->SetScrollY(ClampToInt32(y * 4));
        }
        return;
    }
    case 110:
        NextRandom(RandomSet, value);
        return;
    case 120:
        // Stored clamped to 0..2.
        runtime.ResetCause = std::clamp(value, 0, 2);
        return;
    default: {
        const StateField* field = FieldOf(n);
        // Only table fields marked as storing accept writes.
        if (field && field->stores) StoreField(s, *field, value);
        return; // read-only, computed or unlisted
    }
    }
}

std::string VariableStore::ReadSystemString(int32_t n) {
    Runtime& runtime = CurrentRuntime();
    const link::InputState* input = runtime.links.inputState;
    if (n >= 1 && n <= 6)
        return input && systemState_ ? input->BindingName((n - 1) % 3, n >= 4, *systemState_) : std::string();
    if (n >= 10 && n <= 15) {
        // 10..15 name the hero and party members 1..5; a missing character gives an empty string.
        const link::Character* character = PartyCharacter(runtime, n - 10);
        return character ? character->GraphicName() : std::string();
    }
    // 40..49 read choice texts 0..9 from the game system, so they need no state.
    if (n >= 40 && n <= 49) return runtime.gameSystem.choiceTexts[static_cast<size_t>(n - 40)];
    // 26..34 read this store's state and are empty without one. 20, 21, 25, 51 and 52 come from
    // the runtime.
    if (!systemState_ && n >= 26 && n <= 34) return {};
    switch (n) {
    case 20:
        return runtime.Proxy;
    case 21:
        return runtime.ProxyPort;
    case 25:
        return runtime.gameSystem.lastMessageText;
    case 26:
        return systemState_->messagePrefix;
    case 27:
        return systemState_->messageSuffix;
    case 30:
        return systemState_->panoramaFile;
    case 31:
        return systemState_->fogFile;
    case 33:
        return systemState_->currentBgmFile;
    case 34:
        return systemState_->currentBgsFile;
    case 51:
        return runtime.FreeSystemString;
    case 52:
        return DataFolder;
    default:
        return {};
    }
}

// Every path returns an empty string.
std::string VariableStore::WriteSystemString(int32_t n, const std::string& text) {
    Runtime& runtime = CurrentRuntime();
    if (n >= 10 && n <= 15) {
        if (link::Character* character = PartyCharacter(runtime, n - 10))
            character->SetGraphic(NormaliseGraphicName(text));
        return {};
    }
    switch (n) {
    case 20:
        runtime.Proxy = text;
        break;
    case 21:
        runtime.ProxyPort = text;
        break;
    case 51:
        runtime.FreeSystemString = text;
        break;
    default:
        // Without a state, writes to state-backed strings are dropped.
        if (!systemState_) break;
        if (n == 26)
            systemState_->messagePrefix = text;
        else if (n == 27)
            systemState_->messageSuffix = text;
        else if (n == 30) {
            systemState_->panoramaFile = text;
            // Panorama and fog file writes also raise the game system's change flags; prefix and
            // suffix writes do not.
            runtime.gameSystem.panoramaChanged = 1;
        } else if (n == 31) {
            systemState_->fogFile = text;
            runtime.gameSystem.fogChanged = 1;
        }
        break;
    }
    return {};
}

} // namespace tarn
