// The game builder's save files: a save of the built game from JSON, written by the player's own save writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "json.h"
#include "platform/text/code_page.h"

namespace tarn::test {

// What a save needs of the game it belongs to.
struct SaveGameContext {
    std::string title;               // the game's title, in its code page
    int32_t commonEventCount = 0;    // the store's common-event self variables are sized for it
    Database sysDataBase;            // the variable sets' sizes
    Database variableDatabase;       // "CDataBase" as built: the save's copy of it
    CodePage codePage = CodePage::Cp932;
};

// One save file: {"path": "Save/SaveData01.sav", "version": 128, "title": "...", "scrambled": false,
// "seeds": [a, b, c], "fillerSeed": 1, "ints": {"ID": value}, "strings": {"ID": text},
// "replay": [[kind, value], ...] or {"hex": "..."}, "system": {"keptBgm": n, "keptBgs": n, "drawSpeedMode": n,
// "keyConfig": [three keys, three pad masks]}, "variableDatabase": {database}}. The game starts fresh: the values given are written
// through the variable store by id (variable-database cells included) and the rest keep a new game's
// values. The file holds the fields of `version` (96 to 128). Sound numbers are stored against the sound
// lists of the game's "SysDataBase". "variableDatabase" replaces the game's "CDataBase" as the save's copy
// (a save made before the game's variable database changed). A replay gives the replay section a
// record (flag 1): entries, or the bytes of a TARN_REPLAY_OUT file as hex.
std::vector<uint8_t> SaveFileFromJson(const Json& save, const SaveGameContext& game);

} // namespace tarn::test
