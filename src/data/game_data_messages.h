// The translated message boxes and reports of the game-data loaders ("Game.dat", common events, tilesets, maps).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarn {

// Fills the "%s" and "%d" places of `format` in order with `values` (already text), with no limit
// on their length.
std::string FillMessage(std::string_view format, std::initializer_list<std::string_view> values);

std::string DefaultGameTitle(); // the translated "新規ゲーム名"
std::string NoneText();         // the translated "なし"

void ShowGameDatMissing(const std::string& path);
void ShowDataVersionWarning(const std::string& dataVersion, const std::string& playerVersion);
void ReportGameDatBroken();

void ShowCommonEventDataMissing();
void ShowCommonEventFileBroken(const std::string& path);
void ShowCommonEventVersionMismatch();

void ShowTileSetSeparatorWarning();
void ShowTileSetEndMarkerWrong();

void ShowMapFileMissing(const std::string& fileName, const std::string& path);
void ShowMapDataBroken(const std::string& fileName);

} // namespace tarn
