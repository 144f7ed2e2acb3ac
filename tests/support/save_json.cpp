// Save files of built games, written by the player's save writer over a fresh game state.
#include "support/save_json.h"

#include <algorithm>

#include "data/crt_random.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "save/save_snapshot.h"
#include "shell/runtime.h"
#include "support/database_json.h"
#include "support/game_data_json.h"
#include "support/save_file_writer.h"

namespace tarn::test {

namespace {

// The key must parse as a whole number within the int32 range. "12a" fails because `used` stops
// short of the end. A key stoll rejects or overflows throws, is caught, and becomes the JsonError
// below.
int32_t IdFromKey(const std::string& key) {
    try {
        size_t used = 0;
        const long long id = std::stoll(key, &used);
        if (used == key.size() && id >= INT32_MIN && id <= INT32_MAX) return static_cast<int32_t>(id);
    } catch (const std::exception&) {
    }
    throw JsonError("JSON: a save's variable id \"" + key + "\" is not a number");
}

// The replay section's bytes: flag 1 and the entries, or the bytes given as hex.
std::vector<uint8_t> ReplayBytes(const Json& replay, CodePage codePage) {
    // An object is taken as the section's raw bytes as given, with no flag or count added.
    if (replay.IsObject()) {
        const std::string bytes = GameTextFromJson(replay, codePage);
        return {bytes.begin(), bytes.end()};
    }
    std::vector<std::pair<uint8_t, int32_t>> entries;
    // Each array entry must be [kind, value], and the kind must fit in a byte.
    for (const Json& entry : replay.Items()) {
        if (entry.size() != 2) throw JsonError("JSON: a replay entry is [kind, value]");
        const int64_t kind = entry[0].AsInt();
        if (kind < 0 || kind > 255) throw JsonError("JSON: a replay entry's kind is a byte");
        entries.emplace_back(static_cast<uint8_t>(kind), static_cast<int32_t>(entry[1].AsInt()));
    }
    return ReplaySectionBytes(entries);
}

// The system-state fields that no variable id reaches.
void SystemFieldsFromJson(const Json& system, SystemState& state) {
    // A field that is absent keeps the value the fresh snapshot already holds.
    state.keptBgm = static_cast<int32_t>(system.IntOr("keptBgm", state.keptBgm));
    state.keptBgs = static_cast<int32_t>(system.IntOr("keptBgs", state.keptBgs));
    state.drawSpeedMode = static_cast<int32_t>(system.IntOr("drawSpeedMode", state.drawSpeedMode));
    if (const Json* keys = system.Get("keyConfig")) {
        // The array must match the state's key-config length exactly, or the whole save is
        // rejected.
        if (keys->size() != state.keyConfig.size()) throw JsonError("JSON: \"keyConfig\" takes six numbers");
        for (size_t i = 0; i < state.keyConfig.size(); ++i)
            state.keyConfig[i] = static_cast<int32_t>((*keys)[i].AsInt());
    }
}

} // namespace

std::vector<uint8_t> SaveFileFromJson(const Json& save, const SaveGameContext& game) {
    // The version defaults to the current format. Anything outside 96 to kSaveFormatVersion is
    // rejected before any state is built.
    const int64_t version = save.IntOr("version", kSaveFormatVersion);
    if (version < 96 || version > kSaveFormatVersion)
        throw JsonError("JSON: a save's version is 96 to " + std::to_string(kSaveFormatVersion));
    SaveSnapshot snapshot(game.commonEventCount, &game.sysDataBase);
    // A save made before the game's variable database changed holds the layout it had then.
    snapshot.variableDatabase =
        save.Has("variableDatabase") ? DatabaseFromJson(*save.Get("variableDatabase"), game.codePage) : game.variableDatabase;
    // This runs after the snapshot's variable database is chosen, because each write resolves
    // database cells against that copy.
    if (const Json* ints = save.Get("ints"))
        for (const auto& [id, value] : ints->Members())
            snapshot.variables.WriteInt(IdFromKey(id), static_cast<int32_t>(value.AsInt()), &snapshot.variableDatabase);
    if (const Json* strings = save.Get("strings"))
        for (const auto& [id, text] : strings->Members())
            snapshot.variables.WriteString(IdFromKey(id), GameTextFromJson(text, game.codePage),
                                           &snapshot.variableDatabase);

    if (const Json* system = save.Get("system")) SystemFieldsFromJson(*system, snapshot.systemState);

    // Only the last layout entry's writer is replaced. The lambda copies the bytes so that they
    // outlive this function.
    SaveLayout layout = StandardSaveLayout();
    if (const Json* replay = save.Get("replay")) {
        const std::vector<uint8_t> bytes = ReplayBytes(*replay, game.codePage);
        layout.back().write = [bytes](SaveRecords&, SaveBuffer& buffer) { buffer.WriteBytes(bytes.data(), bytes.size()); };
    }
    uint8_t seeds[3] = {0, 0, 0};
    // The seeds stay all zero unless "scrambled" is set. The defaults 90, 195 and 23 match
    // SaveFileSpec's 0x5A, 0xC3 and 0x17. Given or default seeds must each be a byte and must not
    // all be zero.
    if (save.BoolOr("scrambled", false)) {
        const uint8_t defaults[3] = {90, 195, 23};
        const Json* given = save.Get("seeds");
        if (given && given->size() != 3) throw JsonError("JSON: \"seeds\" takes three bytes");
        for (size_t i = 0; i < 3; ++i) {
            const int64_t seed = given ? (*given)[i].AsInt() : defaults[i];
            if (seed < 0 || seed > 255) throw JsonError("JSON: a seed is a byte");
            seeds[i] = static_cast<uint8_t>(seed);
        }
        if (!seeds[0] && !seeds[1] && !seeds[2]) throw JsonError("JSON: a scrambled save needs a seed other than 0");
    }
    // The filler generator seed defaults to 1, which is the same default SaveFileSpec uses.
    CrtRandom filler(static_cast<uint32_t>(save.IntOr("fillerSeed", 1)));
    const std::string title = save.Has("title") ? GameTextFromJson(*save.Get("title"), game.codePage) : game.title;
    SaveRecords records = snapshot.Records();
    // The global save version is kept here and put back after writing, so that a later save in the
    // same process starts from the same value.
    const int16_t savedVersion = SaveFileVersion();
    // Sound numbers are stored against the game's own sound lists ("SysDataBase" types 1 to 3), as the
    // running player knows them: a number past its list was registered at run time.
    auto& listSizes = CurrentRuntime().gameSystem.soundListSizes;
    // The installed runtime's sound-list sizes are swapped out for the game's SysDataBase types 1
    // to 3 while writing, then restored. A negative count is clamped to 0.
    const auto savedListSizes = listSizes;
    for (int32_t kind = 0; kind < 3; ++kind)
        listSizes[static_cast<size_t>(kind)] = std::max(game.sysDataBase.GetDataCount(kind + 1), 0);
    std::vector<uint8_t> image = WriteSaveImage(TheSaveBuffer(), records, title, seeds, filler, layout,
                                                static_cast<int16_t>(version));
    listSizes = savedListSizes;
    SaveFileVersion() = savedVersion;
    return image;
}

} // namespace tarn::test
