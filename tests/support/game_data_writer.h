// The game builder's writers of "Game.dat", "CommonEvent.dat", ".common", "TileSetData.dat" and map files.
#pragma once

#include <cstdint>
#include <vector>

#include "data/common_event.h"
#include "data/data_file_buffer.h"
#include "data/game_basic_info.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "data_file_writer.h"

namespace tarn::test {

// Record writers: each writes what the record's reader reads back. False when the record does
// not fit its stored form.
// A common-event record with `blocks` optional blocks (0 to 4); the number written is the
// event's own, so a test can store numbers out of order.
bool WriteCommonEventRecord(DataFileBuffer& cursor, const CommonEvent& event, int blocks = 4);
// A tileset record at `level`: names 8 to 15 only at level 3, flags as one byte at level 1 (a
// flag above 0xFF does not fit). Nothing of the reader's old-format conversion is undone: a
// writer of an old file supplies the lists as stored.
bool WriteTileSetRecord(DataFileBuffer& cursor, const TileSet& set, TileSetFormat level);

// Whole files; empty when a record does not fit. The head options choose plain or scrambled.
HeadOptions GameDatHead(bool scrambled = false);
HeadOptions CommonEventHead(bool scrambled = false);
HeadOptions TileSetHead(bool scrambled = false);
HeadOptions MapHead(bool scrambled = false);

// "Game.dat": the lists, the hidden string spread through two position tables the way the loader
// gathers it, and the end-check byte 0xC2 at the end (`endCheck` false leaves it 0).
std::vector<uint8_t> MakeGameDat(const GameBasicInfo& info, const HeadOptions& head = GameDatHead(),
                                 bool endCheck = true);
std::vector<uint8_t> MakeCommonEventDat(const CommonEventList& list, int blocks = 4,
                                        const HeadOptions& head = CommonEventHead());
// The same with the number of optional blocks given per event (missing entries: 4).
std::vector<uint8_t> MakeCommonEventDat(const CommonEventList& list, const std::vector<int>& blocksPerEvent,
                                        const HeadOptions& head = CommonEventHead());
// A ".common" file: magic, count and records of `events` (no head).
std::vector<uint8_t> MakeCommonFile(const std::vector<CommonEvent>& events, int blocks = 4);
std::vector<uint8_t> MakeTileSetDat(const TileSetList& list, TileSetFormat level = TileSetFormat::Level3,
                                    const HeadOptions& head = TileSetHead());
// A map file as MapData::SaveImage lays it out, or scrambled with a checksum.
std::vector<uint8_t> MakeMapFile(const MapData& map, const HeadOptions& head = MapHead());

} // namespace tarn::test
