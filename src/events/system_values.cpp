// System values (9000000 + n) and system strings (9900000 + n): storage, clamps, computed values, side effects.
#include <algorithm>
#include <limits>

#include "data/random.h"
#include "events/variable_store.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Shorts and bytes keep the low bits and read back sign-extended.
int16_t Low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}
uint8_t Low8(int32_t value) {
    return static_cast<uint8_t>(static_cast<uint32_t>(value));
}
int32_t SignedByte(uint8_t value) {
    return static_cast<int8_t>(value);
}

// The game's own width or height: the surface size over the scale (the surface size itself when no
// scale is set yet).
int32_t GamePixels(int32_t surface, int32_t scale) {
    return scale > 0 ? surface / scale : surface;
}

const CalendarClock& ClockOf(const Runtime& runtime) {
    static const SystemCalendarClock systemClock;
    return runtime.links.clock ? *runtime.links.clock : systemClock;
}

CalendarTime ClockNow(const Runtime& runtime) {
    const CalendarClock& clock = ClockOf(runtime);
    const int64_t t = clock.Now() + runtime.gameSystem.clockOffsetSeconds;
    return runtime.gameSystem.clockUsesUtc == 1 ? clock.Utc(t) : clock.Local(t);
}

// The scroll in pixels folded into one map width, so that a looping map reads a position on it.
// No map (or a map without size) reads 0.
int32_t ReadScroll(int32_t scrollQuarters, int32_t tiles, int32_t tileSize, double visibleTiles) {
    const int64_t span = int64_t{tiles} * tileSize;
    if (span <= 0)
        return 0;
    int64_t r = (scrollQuarters / 4) % span;
    const double bound = (tiles - visibleTiles) * tileSize;
    while (static_cast<double>(r) > bound)
        r -= span;
    return ClampToInt32(r);
}

// Upper bound first, then the lower one, so that a map smaller than the screen scrolls to 0.
int64_t ClampScroll(int32_t value, int64_t lower, int64_t upper) {
    int64_t x = std::min<int64_t>(value, upper);
    return std::max(x, lower);
}

void ChangeVolume(link::SoundChannel& channel, int32_t value, int32_t scale) {
    if (channel.fadeLeft < 0)
        channel.fadeLeft = channel.fadeTotal = 3;
    channel.fadeOrigin = {channel.volume, channel.volume};
    channel.volume = ClampToInt32(int64_t{value} * scale / 100);
}

void ChangeVolumeScale(link::SoundChannel& channel, int32_t scale, int32_t lastVolume) {
    if (channel.fadeLeft < 0) {
        channel.fadeTotal = 1;
        channel.fadeLeft = 0;
    }
    channel.fadeOrigin[0] = channel.volume;
    channel.volume = ClampToInt32(int64_t{scale} * lastVolume / 100);
}

void ChangeTempo(link::SoundManager& sound, link::SoundChannel& channel, int32_t tempo, bool midi) {
    channel.tempo = tempo;
    if (midi) {
        sound.SetMidiMasterTempo(tempo * 0.01);
        return;
    }
    sound.SndSetFrequency(ClampToInt32(int64_t{tempo} * sound.BaseFrequency(channel.handle) / 100), channel.handle);
}

// Text codes keep a backslash as 0x01 0x02 0x01; a graphic name uses "/" and no doubled separator.
std::string NormaliseGraphicName(const std::string& text) {
    std::string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\x01\x02\x01") == 0) {
            name += '/';
            i += 2;
        } else {
            name += text[i];
        }
    }
    for (size_t at = name.find("//"); at != std::string::npos; at = name.find("//"))
        name.erase(at, 1);
    return name;
}

link::Character* PartyCharacter(Runtime& runtime, int32_t k) {
    link::MapState* map = runtime.links.mapState;
    if (!map)
        return nullptr;
    if (k == 0)
        return map->GetHero();
    return k <= map->PartyMemberCount() ? map->GetPartyMember(k) : nullptr;
}

} // namespace

int32_t VariableStore::ReadSystemVariable(int32_t n) {
    if (!systemState_)
        return 0;
    const SystemState& s = *systemState_;
    Runtime& runtime = CurrentRuntime();
    const GameSystem& game = runtime.gameSystem;
    const RuntimeLinks& links = runtime.links;
    switch (n) {
    case 0: return s.faceNumber;
    case 1: return s.messageWindowX;
    case 2: return s.messageWindowY;
    case 3: return s.choiceWindowX;
    case 4: return s.choiceWindowY;
    case 5: return s.pauseCursorX;
    case 6: return s.pauseCursorOffsetY;
    case 7: return s.choiceStartPosition;
    case 8: return s.defaultFontSize;
    case 9: return s.messageSpeed;
    case 10: return s.messageWindowOption;
    case 11: return s.stringPictureSpeed;
    case 12: return game.messageShown;
    case 13: return links.mainInterpreter && links.mainInterpreter->IsRunning() ? 1 : 0;
    case 14: return SignedByte(s.choiceWindowShown);
    case 15: return s.keyRepeatDelay;
    case 16: return s.keyRepeatInterval;
    case 17: return s.choiceConfirmSe;
    case 18: return s.choiceCursorSe;
    case 19: return s.choiceCancelSe;
    case 20: return game.choiceCursor;
    case 21: return s.textShadowOffset;
    case 22: return s.choiceCursorBlend;
    case 23: return s.lineSpacing;
    case 24: return s.reservedValue24;
    case 25: return s.saveNumber;
    case 28: return s.frameCount;
    case 29: return s.playSeconds;
    case 30: return s.playMillis;
    case 31: return s.framesPerSecond;
    case 32: return s.drawsPerSecond;
    case 33: return s.drawSpeedMode;
    case 35: {
        link::Character* hero = links.mapState ? links.mapState->GetHero() : nullptr;
        return hero && hero->IsBetweenTiles() ? 1 : 0;
    }
    case 36: return s.heroShadow;
    case 37: return s.followerDistance;
    case 39: return s.textEntryState;
    case 40: return s.textEntryX;
    case 41: return s.textEntryY;
    case 42: return s.textEntryStyle;
    case 43: return runtime.downloadProgress.bytesReceived;
    case 44: return runtime.downloadProgress.totalBytes;
    case 45: return runtime.downloadProgress.bytesPerSecond;
    case 46: return runtime.downloadProgress.secondsElapsed;
    case 47: return runtime.downloadProgress.secondsLeft;
    case 48: return runtime.downloadProgress.state;
    case 49: return s.characterDrawOffset;
    case 50: return s.moveRouteAtOnce;
    case 51: return game.lastDownloadStatus;
    case 52: case 53: case 54: case 55: case 56: case 57: {
        const int32_t button = (n - 52) % 3;
        const bool pad = n >= 55;
        return links.inputState ? links.inputState->GetKeyBinding(button, pad)
                                : s.keyConfig[static_cast<size_t>(n - 52)];
    }
    case 59: return s.confirmKeyRepeat;
    case 60: return s.cancelKeyRepeat;
    case 61: return s.fogNumber;
    case 62: return s.fogScrollX;
    case 63: return s.fogScrollY;
    case 64: return s.fogBlend;
    case 65: return s.fogOpacity;
    case 66: return s.panoramaNumber;
    case 67: return s.panoramaScrollX;
    case 68: return s.panoramaScrollY;
    case 69: return game.cursorLockAllowed;
    case 70: return game.cursorLockMode;
    case 71: return links.inputState ? links.inputState->MouseX() : 0;
    case 72: return links.inputState ? links.inputState->MouseY() : 0;
    case 73: return s.cancelClosesMessage;
    case 74: return SignedByte(s.mouseCursorShown);
    case 75: return game.clockUsesUtc;
    case 76: {
        // Daylight saving of the present moment, without the offset.
        const CalendarClock& clock = ClockOf(runtime);
        return clock.Local(clock.Now()).daylightSaving ? 1 : 0;
    }
    case 77: return ClockNow(runtime).year;
    case 78: return ClockNow(runtime).month;
    case 79: return ClockNow(runtime).day;
    case 80: return ClockNow(runtime).hour;
    case 81: return ClockNow(runtime).minute;
    case 82: return ClockNow(runtime).second;
    case 83: return game.clockOffsetSeconds;
    case 84: {
        const int32_t w = runtime.GameScreenWidth, h = runtime.GameScreenHeight;
        return w == 320 && h == 240 ? 0 : w == 640 && h == 480 ? 1 : w == 800 && h == 600 ? 2 : -1;
    }
    case 85: return links.window && links.window->ScreenGetHardwareAccel() != 1 ? 1 : 0;
    case 87: case 88: case 89: case 90: case 91:
        return s.partyShadows.size() > static_cast<size_t>(n - 87) ? s.partyShadows[static_cast<size_t>(n - 87)] : -1;
    case 95: return s.bgmVolume;
    case 96: return links.soundManager ? links.soundManager->Bgm().tempo : 100;
    case 97: return s.bgsVolume;
    case 98: return links.soundManager ? links.soundManager->Bgs().tempo : 100;
    case 100: return s.bgmVolumeScale;
    case 101: return s.bgsVolumeScale;
    case 102: return s.seVolumeScale;
    case 104:
        return links.mapState ? ReadScroll(links.mapState->ScrollX(), links.mapState->Width(), runtime.DrawTileSize, 10.0)
                              : 0;
    case 105:
        return links.mapState ? ReadScroll(links.mapState->ScrollY(), links.mapState->Height(), runtime.DrawTileSize, 7.5)
                              : 0;
    case 108: return runtime.FrameCommandCounter;
    case 110: return NextRandom(RandomRead, 0);
    case 111: return links.window && links.window->WinIsActive() ? 1 : 0;
    case 112: return runtime.TestPlayFlag;
    case 113: case 114: return 0;
    case 115: return 222;
    case 116: return GamePixels(runtime.DisplayWidth, runtime.ScreenScale);
    case 117: return GamePixels(runtime.DisplayHeight, runtime.ScreenScale);
    case 118: return runtime.TileSizeOption;
    case 120: return runtime.ResetCause;
    case 121: return s.tileDrawMode;
    default: return -1;
    }
}

void VariableStore::WriteSystemVariable(int32_t n, int32_t value) {
    if (!systemState_)
        return;
    SystemState& s = *systemState_;
    Runtime& runtime = CurrentRuntime();
    GameSystem& game = runtime.gameSystem;
    RuntimeLinks& links = runtime.links;
    const int32_t tile = runtime.DrawTileSize;
    switch (n) {
    case 0: s.faceNumber = value; return;
    case 1: s.messageWindowX = value == -1 ? tile / 2 : value; return;
    case 2: s.messageWindowY = value == -1 ? static_cast<int32_t>(tile * 9.5) : value; return;
    case 3: s.choiceWindowX = value == -1 ? tile * 10 : value; return;
    case 4: s.choiceWindowY = value == -1 ? GamePixels(170, runtime.ScreenScale) : value; return;
    case 5: s.pauseCursorX = Low16(value); return;
    case 6: s.pauseCursorOffsetY = Low16(value); return;
    case 7: s.choiceStartPosition = value; return;
    case 8: s.defaultFontSize = value; return;
    case 9: s.messageSpeed = value; return;
    case 10: s.messageWindowOption = value; return;
    case 11: s.stringPictureSpeed = value; return;
    case 14: s.choiceWindowShown = Low8(value); return;
    case 15: s.keyRepeatDelay = std::max(value, 1); return;
    case 16: s.keyRepeatInterval = std::max(value, 1); return;
    case 17: s.choiceConfirmSe = value; return;
    case 18: s.choiceCursorSe = value; return;
    case 19: s.choiceCancelSe = value; return;
    case 21: s.textShadowOffset = value; return;
    case 22: s.choiceCursorBlend = std::clamp(value, 0, 3); return;
    case 23: s.lineSpacing = std::max(value, 0); return;
    case 25: s.saveNumber = value; return;
    case 28: s.frameCount = value; return;
    case 29: s.playSeconds = value; return;
    case 30: s.playMillis = value; return;
    case 33:
        s.SetDrawSpeedMode(value);
        if (IsLiveSystemState())
            runtime.DrawSpeedMode = s.drawSpeedMode; // saved as "FrameSkip=" at exit
        return;
    case 36: s.heroShadow = Low16(value); return;
    case 37: s.followerDistance = Low16(value); return;
    case 40: s.textEntryX = Low16(value); return;
    case 41: s.textEntryY = Low16(value); return;
    case 42: s.textEntryStyle = std::clamp(value, 0, 3); return;
    case 48:
        // Only a running download can be stopped; stopping leaves the state at -1.
        if (value == -1 && runtime.downloadProgress.state == 0) {
            if (links.downloadJob)
                links.downloadJob->Stop();
            runtime.downloadProgress.state = -1;
        }
        return;
    case 49: s.characterDrawOffset = value; return;
    case 50: s.moveRouteAtOnce = value; return;
    case 52: case 53: case 54: case 55: case 56: case 57: {
        const int32_t button = (n - 52) % 3;
        const bool pad = n >= 55;
        if (links.inputState)
            links.inputState->SetKeyBinding(value, button, pad);
        else
            s.keyConfig[static_cast<size_t>(n - 52)] = value;
        return;
    }
    case 59: s.confirmKeyRepeat = value; return;
    case 60: s.cancelKeyRepeat = value; return;
    case 61: s.fogNumber = value; return;
    case 62: s.fogScrollX = value; return;
    case 63: s.fogScrollY = value; return;
    case 64: s.fogBlend = value; return;
    case 65: s.fogOpacity = value; return;
    case 66: s.panoramaNumber = value; return;
    case 67: s.panoramaScrollX = value; return;
    case 68: s.panoramaScrollY = value; return;
    case 69:
        game.cursorLockAllowed = value;
        if (links.window)
            links.window->ConfineCursor(-1);
        game.statusLineMode = -10;
        return;
    case 70:
        if (links.window)
            links.window->ConfineCursor(value);
        else
            game.cursorLockMode = std::clamp(value, 0, 1);
        game.statusLineMode = -10;
        return;
    case 71: case 72: {
        if (!links.inputState)
            return;
        link::InputState& input = *links.inputState;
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
    case 73: s.cancelClosesMessage = value; return;
    case 74:
        s.mouseCursorShown = value != 0 ? 1 : 0;
        if (links.window) {
            const bool inactive = !links.window->WinIsActive();
            const bool mouseAbove = links.inputState && links.inputState->MouseY() < 0;
            links.window->WinShowCursor(inactive || mouseAbove ? true : s.mouseCursorShown != 0);
        }
        return;
    case 75: game.clockUsesUtc = value; return;
    case 83: game.clockOffsetSeconds = value; return;
    case 87: case 88: case 89: case 90: case 91:
        if (s.partyShadows.size() > static_cast<size_t>(n - 87))
            s.partyShadows[static_cast<size_t>(n - 87)] = value;
        return;
    case 95: case 97: {
        const bool bgm = n == 95;
        if (links.soundManager)
            ChangeVolume(bgm ? links.soundManager->Bgm() : links.soundManager->Bgs(), value,
                         bgm ? s.bgmVolumeScale : s.bgsVolumeScale);
        (bgm ? s.bgmVolume : s.bgsVolume) = value;
        (bgm ? game.bgmVolumeLast : game.bgsVolumeLast) = value;
        return;
    }
    case 96: case 98:
        if (links.soundManager) {
            link::SoundManager& sound = *links.soundManager;
            const bool bgm = n == 96;
            ChangeTempo(sound, bgm ? sound.Bgm() : sound.Bgs(), value, bgm && sound.BgmPlaysThroughMidi());
        }
        return;
    case 100: case 101: {
        const bool bgm = n == 100;
        if (links.soundManager && IsLiveSystemState())
            ChangeVolumeScale(bgm ? links.soundManager->Bgm() : links.soundManager->Bgs(), value,
                              bgm ? game.bgmVolumeLast : game.bgsVolumeLast);
        (bgm ? s.bgmVolumeScale : s.bgsVolumeScale) = std::max(value, 0);
        return;
    }
    case 102: s.seVolumeScale = value; return;
    case 104: case 105: {
        link::MapState* map = links.mapState;
        if (!map || !IsLiveSystemState())
            return;
        if (n == 104) {
            const int64_t x = map->LoopsHorizontally()
                                  ? ClampScroll(value, 1 - int64_t{10} * tile, int64_t{map->Width() - 10} * tile)
                                  : ClampScroll(value, 0, int64_t{map->Width() - 20} * tile);
            map->SetScrollX(ClampToInt32(x * 4));
        } else {
            const int64_t y =
                map->LoopsVertically()
                    ? ClampScroll(value, static_cast<int64_t>(tile * -7.5) - 1,
                                  static_cast<int64_t>((map->Height() - 7.5) * tile + 1.0))
                    : ClampScroll(value, 0, int64_t{map->Height() - 15} * tile + 1);
            map->SetScrollY(ClampToInt32(y * 4));
        }
        return;
    }
    case 110: NextRandom(RandomSet, value); return;
    case 120: runtime.ResetCause = std::clamp(value, 0, 2); return;
    case 121: s.tileDrawMode = value; return;
    default: return; // read-only, computed or unlisted
    }
}

std::string VariableStore::ReadSystemString(int32_t n) {
    Runtime& runtime = CurrentRuntime();
    const link::InputState* input = runtime.links.inputState;
    if (n >= 1 && n <= 6)
        return input ? input->BindingName((n - 1) % 3, n >= 4) : std::string();
    if (n >= 10 && n <= 15) {
        const link::Character* character = PartyCharacter(runtime, n - 10);
        return character ? character->GraphicName() : std::string();
    }
    if (n >= 40 && n <= 49)
        return runtime.gameSystem.choiceTexts[static_cast<size_t>(n - 40)];
    if (!systemState_ && n >= 26 && n <= 34)
        return {};
    switch (n) {
    case 20: return runtime.Proxy;
    case 21: return runtime.ProxyPort;
    case 25: return runtime.gameSystem.lastMessageText;
    case 26: return systemState_->messagePrefix;
    case 27: return systemState_->messageSuffix;
    case 30: return systemState_->panoramaFile;
    case 31: return systemState_->fogFile;
    case 33: return systemState_->currentBgmFile;
    case 34: return systemState_->currentBgsFile;
    case 51: return runtime.FreeSystemString;
    case 52: return runtime.DataFolder;
    default: return {};
    }
}

std::string VariableStore::WriteSystemString(int32_t n, const std::string& text) {
    Runtime& runtime = CurrentRuntime();
    if (n >= 10 && n <= 15) {
        if (link::Character* character = PartyCharacter(runtime, n - 10))
            character->SetGraphic(NormaliseGraphicName(text));
        return {};
    }
    switch (n) {
    case 20: runtime.Proxy = text; break;
    case 21: runtime.ProxyPort = text; break;
    case 51: runtime.FreeSystemString = text; break;
    default:
        if (!systemState_)
            break;
        if (n == 26)
            systemState_->messagePrefix = text;
        else if (n == 27)
            systemState_->messageSuffix = text;
        else if (n == 30) {
            systemState_->panoramaFile = text;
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
