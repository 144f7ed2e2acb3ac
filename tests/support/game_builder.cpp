// The game builder: JSON description to game files, written plain, scrambled or packed into archives.
#include "game_builder.h"

#include "archive_writer.h"
#include "data/archive_format.h"
#include "data_file_writer.h"
#include "drawn_images.h"
#include "database_json.h"
#include "font_file_writer.h"
#include "game_data_json.h"
#include "game_data_writer.h"
#include "image_writer.h"
#include "midi_writer.h"
#include "save_json.h"
#include "sound_writer.h"

namespace tarn::test {
namespace {

// Appends '/' unless the string is empty or already ends with one: "Data" gives "Data/", while ""
// stays "".
std::string FolderPath(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// "scrambled": true, with optional "seeds": [a, b, c] (not all zero) and "fillerSeed".
HeadOptions HeadFromJson(const Json& json, HeadOptions head) {
    // Absent keys keep the caller's default head, except "scrambled", which falls back to false
    // whatever the default says.
    head.scrambled = json.BoolOr("scrambled", false);
    if (const Json* seeds = json.Get("seeds")) {
        // "seeds", when given, must hold exactly three integers, each from 0 to 255.
        if (seeds->size() != 3) throw JsonError("JSON: \"seeds\" takes three bytes");
        for (size_t i = 0; i < 3; ++i) {
            const int64_t seed = (*seeds)[i].AsInt();
            if (seed < 0 || seed > 255) throw JsonError("JSON: a seed is a byte");
            head.seeds[i] = static_cast<uint8_t>(seed);
        }
    }
    // The value is cast to 32 bits; without the key, the default head's filler seed stays.
    head.fillerSeed = static_cast<uint32_t>(json.IntOr("fillerSeed", head.fillerSeed));
    return head;
}

TileSetFormat LevelFromJson(const Json& json) {
    // Defaults to 3, and 1..3 are cast straight to TileSetFormat, so those enum values must equal
    // the levels.
    const int64_t level = json.IntOr("level", 3);
    if (level < 1 || level > 3) throw JsonError("JSON: the tileset level is 1, 2 or 3");
    return static_cast<TileSetFormat>(level);
}

void Put(GameFiles& files, const std::string& path, std::vector<uint8_t> bytes, const char* what) {
    // An empty result is how the writers report data their stored form cannot hold; `what` names
    // the part in the error.
    if (bytes.empty()) throw JsonError(std::string("JSON: the ") + what + " does not fit its stored form");
    files[path] = std::move(bytes);
}

// "SysDataBase" type 0 (the map list: file, BGM, BGS, loop, panorama, BGM file, BGS file, panorama
// text) and type 7 (the start place: map, x, y) from "mapList" and "start", over the "SysDataBase"
// the spec gives, if any. Null when the spec has neither databases nor a map list.
Json WithMapList(const Json& spec) {
    const Json* databases = spec.Get("databases");
    const Json* mapList = spec.Get("mapList");
    const Json* start = spec.Get("start");
    // With neither key, the databases are returned unchanged, or a null Json when there are none,
    // which the caller reads as "no database files".
    if (!mapList && !start) return databases ? *databases : Json();
    // Starts from the given "SysDataBase" so its other types survive.
    Json system = databases && databases->Get("SysDataBase") ? *databases->Get("SysDataBase") : Json::Object();
    std::vector<Json> types = system.Get("types") ? system.Get("types")->Items() : std::vector<Json>();
    // Pads to at least eight types so that indices 0 and 7 exist; types past the eighth are kept.
    while (types.size() < 8)
        types.push_back(Json::Object());
    auto item = [](const char* name, const char* kind) {
        Json json = Json::Object();
        json.Set("name", name);
        json.Set("kind", kind);
        return json;
    };
    if (mapList) {
        // "mapList" is either the array of maps or an object holding them under "maps".
        const Json& maps = mapList->IsArray() ? *mapList : *mapList->Get("maps");
        // "items" below 8 stores fewer items (older games' map lists).
        const int64_t itemCount = mapList->IsObject() ? mapList->IntOr("items", 8) : 8;
        static const char* const names[8] = {"file",     "bgm",     "bgs",     "loop",
                                             "panorama", "bgmFile", "bgsFile", "panoramaText"};
        static const char* const kinds[8] = {"string", "int", "int", "int", "int", "string", "string", "string"};
        // Defaults for the int items; an absent string item becomes an empty string.
        static const int64_t defaults[8] = {0, -1, -1, 0, -1, 0, 0, 0};
        Json type = Json::Object();
        type.Set("name", "Maps");
        Json items = Json::Array();
        for (int64_t i = 0; i < itemCount && i < 8; ++i)
            items.Push(item(names[i], kinds[i]));
        type.Set("items", items);
        Json data = Json::Array();
        for (const Json& map : maps.Items()) {
            Json cells = Json::Array();
            for (int64_t i = 0; i < itemCount && i < 8; ++i) {
                // The kind's first letter picks a string cell over an int cell.
                if (kinds[i][0] == 's')
                    cells.Push(map.Get(names[i]) ? *map.Get(names[i]) : Json(std::string()));
                else
                    cells.Push(map.IntOr(names[i], defaults[i]));
            }
            Json record = Json::Object();
            record.Set("name", map.StringOr("name", ""));
            record.Set("cells", cells);
            data.Push(record);
        }
        type.Set("data", data);
        // Replaces any type 0 the spec gave.
        types[0] = type;
    }
    if (start) {
        Json type = Json::Object();
        type.Set("name", "Start");
        Json items = Json::Array();
        Json cells = Json::Array();
        // A single record holding map, x and y, each 0 when absent.
        for (const char* name : {"map", "x", "y"}) {
            items.Push(item(name, "int"));
            cells.Push(start->IntOr(name, 0));
        }
        type.Set("items", items);
        Json record = Json::Object();
        record.Set("cells", cells);
        Json data = Json::Array();
        data.Push(record);
        type.Set("data", data);
        types[7] = type;
    }
    Json typeArray = Json::Array();
    for (Json& type : types)
        typeArray.Push(std::move(type));
    system.Set("types", typeArray);
    // Copies the other databases and overwrites "SysDataBase" with the merged one.
    Json out = databases ? *databases : Json::Object();
    out.Set("SysDataBase", system);
    return out;
}

// Falls back only when the key is missing; a present key must read as a number.
double NumberOr(const Json& json, const std::string& key, double fallback) {
    const Json* value = json.Get(key);
    return value ? value->AsDouble() : fallback;
}

// "signal": "constant" (at "level"), "sine" (of "period" frames at "level"), "tune" ("notes": [[note, frames],
// ...]) or "counting" (frame i is i / 32768);
// "frames", "channels" (1 or 2) and "side" ("both", "left" or "right": the other channel silent).
std::vector<float> SignalFromJson(const Json& sound, int rate) {
    // Defaults to one second at `rate`, capped at 600 seconds' worth of frames.
    const int64_t frames = sound.IntOr("frames", rate);
    const int64_t channels = sound.IntOr("channels", 2);
    if (frames < 1 || frames > int64_t{rate} * 600) throw JsonError("JSON: a sound's \"frames\" are 1 to ten minutes");
    if (channels != 1 && channels != 2) throw JsonError("JSON: a sound has 1 or 2 \"channels\"");
    const std::string kind = sound.StringOr("signal", "constant");
    const float level = static_cast<float>(NumberOr(sound, "level", 0.5));
    const int n = static_cast<int>(frames), c = static_cast<int>(channels);
    std::vector<TuneNote> notes;
    if (const Json* list = sound.Get("notes"))
        for (const auto& note : list->Items()) {
            // Each note needs exactly two elements and at least one frame.
            if (note.size() != 2 || note[1].AsInt() < 1) throw JsonError("JSON: a note is [number, frames]");
            notes.push_back({static_cast<int>(note[0].AsInt()), static_cast<int>(note[1].AsInt())});
        }
    if (kind == "tune" && notes.empty()) throw JsonError("JSON: a tune needs its \"notes\"");
    // An unknown kind throws from inside the conditional, after the notes list was already
    // checked.
    std::vector<float> samples = kind == "constant" ? ConstantSignal(n, c, level)
                                 : kind == "sine"   ? SineSignal(n, c, NumberOr(sound, "period", 100.0), level)
                                 : kind == "tune"   ? TuneSignal(n, c, rate, notes, level)
                                 : kind == "counting"
                                     ? CountingSignal(n, c)
                                     : throw JsonError("JSON: the \"signal\" is constant, sine, tune or counting");
    const std::string side = sound.StringOr("side", "both");
    if (side != "both") {
        if (c != 2 || (side != "left" && side != "right"))
            throw JsonError("JSON: a sound's \"side\" is both, left or right (of two channels)");
        // Zeroes every other interleaved sample. For "left" it starts at 1, so in [L0, R0, L1, R1]
        // the R samples go silent.
        for (size_t i = side == "left" ? 1 : 0; i < samples.size(); i += 2)
            samples[i] = 0.0f;
    }
    return samples;
}

// "tracks": [[{"delta": 0, "bytes": [144, 60, 100]}, ...], ...] with "division" and "midiFormat".
std::vector<uint8_t> MidiFromJson(const Json& sound) {
    // Each track is a list of raw events; an event without "bytes" is written with no bytes.
    std::vector<MidiTrack> tracks;
    const Json* list = sound.Get("tracks");
    if (!list) throw JsonError("JSON: a MIDI sound needs its \"tracks\"");
    for (const auto& events : list->Items()) {
        MidiTrack track;
        for (const auto& event : events.Items()) {
            std::vector<uint8_t> bytes;
            for (const auto& byte : event.Get("bytes") ? event.Get("bytes")->Items() : std::vector<Json>())
                bytes.push_back(static_cast<uint8_t>(byte.AsInt()));
            track.Raw(static_cast<uint32_t>(event.IntOr("delta", 0)), bytes);
        }
        tracks.push_back(std::move(track));
    }
    // Defaults: format 1 and a division of 480 ticks.
    return WriteMidiFile(static_cast<int>(sound.IntOr("midiFormat", 1)), static_cast<int>(sound.IntOr("division", 480)),
                         tracks);
}

// "format": "wav" (default), "ogg" or "midi". Loop tags: "loopStart" and "loopLength" in samples; a WAV carries
// them in a chunk of their own beginning at byte "tagOffset" (default right after the format chunk), an Ogg as
// comments.
std::vector<uint8_t> SoundFromJson(const Json& sound) {
    const std::string format = sound.StringOr("format", "wav");
    if (format == "midi") return MidiFromJson(sound);
    // The rate is checked before SignalFromJson, which also uses it to bound "frames".
    const int rate = static_cast<int>(sound.IntOr("rate", 44100));
    if (rate < 8000 || rate > 192000) throw JsonError("JSON: a sound's \"rate\" is 8000 to 192000");
    const std::vector<float> samples = SignalFromJson(sound, rate);
    // Read again here; SignalFromJson already limited it to 1 or 2.
    const int channels = static_cast<int>(sound.IntOr("channels", 2));
    std::vector<std::string> tags;
    // A tag is added only when its key is present.
    if (sound.Has("loopStart")) tags.push_back("LOOPSTART=" + std::to_string(sound.IntOr("loopStart", 0)));
    if (sound.Has("loopLength")) tags.push_back("LOOPLENGTH=" + std::to_string(sound.IntOr("loopLength", 0)));
    if (format == "ogg") return WriteOggVorbisImage(samples, channels, rate, tags);
    if (format != "wav") throw JsonError("JSON: a sound's \"format\" is wav, ogg or midi");
    std::vector<uint8_t> wav = WriteWavImage(samples, channels, rate);
    if (tags.empty()) return wav;
    std::string text;
    // Each tag ends with a space, e.g. "LOOPSTART=10 LOOPLENGTH=20 ".
    for (const std::string& tag : tags)
        text += tag + " ";
    try {
        // The writer's invalid_argument for a bad offset is turned into the builder's own
        // JsonError.
        return WithWavTextChunk(std::move(wav), text, static_cast<size_t>(sound.IntOr("tagOffset", 0)));
    } catch (const std::invalid_argument&) {
        throw JsonError("JSON: a WAV's \"tagOffset\" is 0 or at least 44");
    }
}

} // namespace

GameFiles BuildGameFiles(const Json& spec) {
    GameFiles files;
    // Maps and BasicData sit under this folder; saves, sounds, files, images and fonts use their
    // paths as given.
    const std::string dataFolder = FolderPath(spec.StringOr("dataFolder", "Data"));
    const std::string basicData = dataFolder + "BasicData/";

    // "Game.dat" first: its character set decides the code page of every text.
    const Json gameDatSpec = spec.Has("gameDat") ? *spec.Get("gameDat") : Json::Object();
    // Only the "options" are parsed, with Cp932 as a placeholder, so that the character-set option
    // alone picks the code page used for every text, including Game.dat's own strings below.
    const CodePage codePage = [&] {
        Json optionsOnly = Json::Object();
        if (const Json* options = gameDatSpec.Get("options")) optionsOnly.Set("options", *options);
        return CodePageForCharacterSet(GameBasicInfoFromJson(optionsOnly, CodePage::Cp932).option(CharacterSet));
    }();
    const GameBasicInfo info = GameBasicInfoFromJson(gameDatSpec, codePage);
    // With "writeGameDat": false no file is written, but `info` still supplies the saves' title.
    if (spec.BoolOr("writeGameDat", true))
        Put(files, gameDatSpec.StringOr("path", basicData + "Game.dat"),
            MakeGameDat(info, HeadFromJson(gameDatSpec, GameDatHead()), gameDatSpec.BoolOr("endCheck", true)),
            "Game.dat");

    if (const Json* common = spec.Get("commonEvents")) {
        // An array, or an object holding the list under "events".
        const Json& events = common->IsArray() ? *common : *common->Get("events");
        std::vector<int> blocks;
        for (const auto& event : events.Items())
            blocks.push_back(static_cast<int>(event.IntOr("blocks", common->IntOr("blocks", 4))));
        Put(files, common->StringOr("path", basicData + "CommonEvent.dat"),
            MakeCommonEventDat(CommonEventListFromJson(events, codePage), blocks,
                               HeadFromJson(common->IsObject() ? *common : Json::Object(), CommonEventHead())),
            "common-event file");
    }

    if (const Json* commonFiles = spec.Get("commonFiles")) {
        for (const auto& file : commonFiles->Items()) {
            std::vector<CommonEvent> events;
            for (const auto& event : file.Get("events") ? file.Get("events")->Items() : std::vector<Json>())
                events.push_back(CommonEventFromJson(event, codePage));
            // Every file defaults to "Import.common", so same-path entries replace earlier ones.
            Put(files, file.StringOr("path", "Import.common"),
                MakeCommonFile(events, static_cast<int>(file.IntOr("blocks", 4))), ".common file");
        }
    }

    if (const Json* tileSets = spec.Get("tileSets")) {
        const Json& sets = tileSets->IsArray() ? *tileSets : *tileSets->Get("sets");
        TileSetList list;
        // Cleared so that only the spec's sets are written, whatever a default list holds.
        list.sets.clear();
        for (const auto& set : sets.Items())
            list.sets.push_back(TileSetFromJson(set, codePage));
        const Json options = tileSets->IsObject() ? *tileSets : Json::Object();
        Put(files, options.StringOr("path", basicData + "TileSetData.dat"),
            MakeTileSetDat(list, LevelFromJson(options), HeadFromJson(options, TileSetHead())), "tileset file");
    }

    // "databases": {"DataBase": {...}, "CDataBase": {...}, "SysDataBase": {...}}, each in "BasicData";
    // "mapList" and "start" become types 0 and 7 of "SysDataBase".
    const Json databasesWithMaps = WithMapList(spec);
    // Null means neither databases nor a map list was given.
    if (const Json* databases = databasesWithMaps.IsNull() ? nullptr : &databasesWithMaps) {
        for (const auto& [name, json] : databases->Members()) {
            DatabaseFileOptions options = DatabaseFileOptionsFromJson(json);
            options.head = HeadFromJson(json, options.head);
            const Database database = DatabaseFromJson(json, codePage);
            // Each named database gives a .dat and a .project in BasicData.
            Put(files, basicData + name + ".dat", MakeDatabaseDat(database, options), "database");
            Put(files, basicData + name + ".project", MakeDatabaseProject(database, options.version), "database");
        }
    }

    // Saves: {"path": ..., ...} (see SaveFileFromJson), written over the game as built.
    if (const Json* saves = spec.Get("saves")) {
        // The save context mirrors the game built above: title, code page, common-event count and
        // the system and variable databases.
        SaveGameContext game;
        game.title = info.string(GameTitle);
        game.codePage = codePage;
        if (const Json* common = spec.Get("commonEvents"))
            game.commonEventCount = static_cast<int32_t>((common->IsArray() ? *common : *common->Get("events")).size());
        if (!databasesWithMaps.IsNull()) {
            if (const Json* system = databasesWithMaps.Get("SysDataBase"))
                game.sysDataBase = DatabaseFromJson(*system, codePage);
            if (const Json* variable = databasesWithMaps.Get("CDataBase"))
                game.variableDatabase = DatabaseFromJson(*variable, codePage);
        }
        // Each save needs a path, taken as given rather than under the data folder.
        for (const auto& save : saves->Items()) {
            const std::string path = save.StringOr("path", "");
            if (path.empty()) throw JsonError("JSON: a save needs its \"path\"");
            Put(files, path, SaveFileFromJson(save, game), "save");
        }
    }

    if (const Json* maps = spec.Get("maps")) {
        for (const auto& map : maps->Items()) {
            const std::string file = map.StringOr("file", "");
            if (file.empty()) throw JsonError("JSON: a map needs its \"file\"");
            // Map paths are relative to the data folder, unlike the other kinds.
            Put(files, dataFolder + file, MakeMapFile(MapDataFromJson(map, codePage), HeadFromJson(map, MapHead())),
                "map");
        }
    }

    // Sounds from signals and MIDI tracks: {"path": ..., "format": ..., ...} (see SoundFromJson).
    if (const Json* sounds = spec.Get("sounds")) {
        for (const auto& sound : sounds->Items()) {
            const std::string path = sound.StringOr("path", "");
            if (path.empty()) throw JsonError("JSON: a sound needs its \"path\"");
            Put(files, path, SoundFromJson(sound), "sound");
        }
    }

    // Raw files: {"path": ..., "text": ...} (UTF-8 converted to the code page) or {"path": ..., "hex": ...}.
    if (const Json* extra = spec.Get("files")) {
        for (const auto& file : extra->Items()) {
            const std::string path = file.StringOr("path", "");
            if (path.empty()) throw JsonError("JSON: a file needs its \"path\"");
            // With "hex" the whole entry goes to GameTextFromJson; otherwise its "text".
            const std::string bytes =
                file.Has("hex") ? GameTextFromJson(file, codePage) : GameTextFromJson(*file.Get("text"), codePage);
            // Stored directly rather than through Put, so an empty file is allowed.
            files[path] = std::vector<uint8_t>(bytes.begin(), bytes.end());
        }
    }
    // Images: {"path": ..., "width": w, "height": h, "format": "png" | "bmp" | "jpeg", "color": 0xRRGGBBAA}; with
    // no "color" each pixel is x << 24 | y << 16 | 0xFF (opaque), so that pieces can be told apart; with
    // "draw" the picture is drawn by code (drawn_images.h) at the size its kind gives.
    if (const Json* images = spec.Get("images")) {
        for (const auto& image : images->Items()) {
            const std::string path = image.StringOr("path", "");
            // Both sides default to 1 and must be 1..4096, even when "draw" is used.
            const int64_t width = image.IntOr("width", 1), height = image.IntOr("height", 1);
            if (path.empty()) throw JsonError("JSON: an image needs its \"path\"");
            if (width < 1 || height < 1 || width > 4096 || height > 4096)
                throw JsonError("JSON: an image is 1..4096 pixels each way");
            const bool plain = image.Has("color");
            // Read as 0xRRGGBBAA; it is used only when "color" is present and there is no "cell"
            // or "draw".
            const uint32_t color = static_cast<uint32_t>(image.IntOr("color", 0));
            // "cell": [w, h] paints each w x h cell flat, red and green naming its column and row (24 apart,
            // from 16) and blue the image's "blue" (default 128): a tile, quarter or sheet frame then names
            // itself in every pixel, and screenshots of it compress well.
            int64_t cellW = 0, cellH = 0;
            if (const Json* cell = image.Get("cell")) {
                const auto& sizes = cell->Items();
                if (sizes.size() != 2 || sizes[0].AsInt() < 1 || sizes[1].AsInt() < 1)
                    throw JsonError("JSON: an image's \"cell\" is [width, height], each 1 or more");
                cellW = sizes[0].AsInt();
                cellH = sizes[1].AsInt();
            }
            // Only the low byte counts: 300 gives 44.
            const uint32_t blue = static_cast<uint32_t>(image.IntOr("blue", 128)) & 0xFF;
            // "draw" takes precedence over "cell", "color" and the coordinate pattern.
            const TestImage pixels = image.Has("draw") ? DrawImage(image) :
                MakeTestImage(static_cast<int>(width), static_cast<int>(height), [&](int x, int y) {
                    // With "cell": [16, 16], pixel (40, 5) is column 2, row 0, giving red 64 and
                    // green 16; column 10 wraps red to 0.
                    if (cellW > 0)
                        return static_cast<uint32_t>((16 + 24 * (x / cellW)) & 0xFF) << 24 |
                               static_cast<uint32_t>((16 + 24 * (y / cellH)) & 0xFF) << 16 | blue << 8 | 0xFFu;
                    // Without cells, coordinates wrap at 256: x = 300 shows red 44.
                    return plain
                               ? color
                               : static_cast<uint32_t>(x & 0xFF) << 24 | static_cast<uint32_t>(y & 0xFF) << 16 | 0xFFu;
                });
            const std::string format = image.StringOr("format", "png");
            if (format == "png")
                files[path] = WritePng(pixels);
            else if (format == "bmp")
                files[path] = WriteBmp(pixels);
            else if (format == "jpeg")
                files[path] = WriteJpeg(pixels);
            else
                throw JsonError("JSON: an image format is \"png\", \"bmp\" or \"jpeg\"");
        }
    }
    // Fonts: {"path": ..., "family": ...}: the builder's box font under that family name, for games that
    // bring their own font file.
    if (const Json* fonts = spec.Get("fonts")) {
        for (const auto& font : fonts->Items()) {
            const std::string path = font.StringOr("path", "");
            if (path.empty()) throw JsonError("JSON: a font needs its \"path\"");
            // The family defaults to "Tarn Box Face".
            const std::string bytes = WriteBoxFont(font.StringOr("family", "Tarn Box Face"));
            files[path] = std::vector<uint8_t>(bytes.begin(), bytes.end());
        }
    }
    // Archives: every file built under "folder" moves into the archive named after the folder
    // (paths inside it relative to the folder), as the editor packs a game.
    if (const Json* archives = spec.Get("archives")) {
        for (const auto& archive : archives->Items()) {
            const std::string folder = FolderPath(archive.StringOr("folder", ""));
            if (folder == "/") throw JsonError("JSON: an archive needs its \"folder\"");
            ArchiveWriterOptions options;
            options.version = static_cast<int>(archive.IntOr("version", options.version));
            if (archive.Has("key")) options.key = archive.StringOr("key", "");
            // Defaults to the number of the game's code page.
            options.codePage = static_cast<uint32_t>(archive.IntOr("codePage", KitCodePageNumber(codePage)));
            const bool compress = archive.BoolOr("compress", false);
            std::vector<ArchiveFileSpec> entries;
            for (auto it = files.begin(); it != files.end();) {
                // Prefix test: every file under the folder, including an archive an earlier entry
                // built, moves out of `files`, so the first archive to match a file takes it.
                if (it->first.rfind(folder, 0) == 0) {
                    entries.push_back({it->first.substr(folder.size()), std::move(it->second), compress});
                    // erase returns the next iterator, which keeps the loop valid.
                    it = files.erase(it);
                } else {
                    ++it;
                }
            }
            const std::string extension = archive.StringOr("extension", archive_format::kDefaultExtension);
            // Named after the folder without its slash: "Data/" becomes "Data.<extension>".
            files[folder.substr(0, folder.size() - 1) + "." + extension] = BuildArchive(entries, options);
        }
    }
    return files;
}

void WriteGameFiles(const GameFiles& files, const std::filesystem::path& folder) {
    // Each path is taken relative to `folder`.
    for (const auto& [path, bytes] : files)
        WriteBinaryFile(folder / path, bytes);
}

void BuildGame(const std::string& spec, const std::filesystem::path& folder) {
    // Parse errors and builder checks throw before anything is written.
    WriteGameFiles(BuildGameFiles(Json::Parse(spec)), folder);
}

} // namespace tarn::test
