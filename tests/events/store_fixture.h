// A fresh Runtime with fake databases, map, sound, input and window wired into it, and recorded reports.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/error_location.h"
#include "data/error_sink.h"
#include "data/language.h"
#include "events/store_fakes.h"
#include "platform/files/game_folder.h"
#include "shell/runtime.h"
#include "support/test_paths.h"

namespace tarn::test {

// "SysDataBase" has 24 types: the normal variables hold 100 entries (type 14), spare set 1 holds 20
// (type 15), the other spare sets 10. "DataBase" and "CDataBase" have 5 types of 10 data. Three
// common events. Map 1 is current, with event 3 on it, the hero and one party member.
class StoreFixture {
public:
    StoreFixture() : sysDataBase(24, 10), dataBase(5, 10), cDataBase(5, 10) {
        GameFolderResolver().SetBase(dir.path());
        SetErrorSink(&recorder);
        savedLanguage = LanguageIndex;
        LanguageIndex = 0;
        ErrorLocation = {};
        FakeDatabase::Resize(sysDataBase.types[14], 100);
        FakeDatabase::Resize(sysDataBase.types[15], 20);
        dataBase.types[2].ints[3][4] = 77;
        runtime.links.DataBase = &dataBase;
        runtime.links.CDataBase = &cDataBase;
        runtime.links.SysDataBase = &sysDataBase;
        runtime.links.mapState = &map;
        runtime.links.soundManager = &sound;
        runtime.links.inputState = &input;
        runtime.links.window = &window;
        runtime.links.downloadJob = &download;
        runtime.links.clock = &clock;
        runtime.variableStore.Resize(3, &sysDataBase);
        FakeCharacter& event3 = map.events[3];
        event3.x = 10;
        event3.y = 7;
        event3.height = 4;
        event3.extraByte = 200;
        event3.direction = 8;
        event3.graphic = "ev.png";
        map.hero.x = 5;
        map.hero.y = 9;
        map.hero.graphic = "hero.png";
        map.party.resize(1);
        map.party[0].eightDirections = true;
        InstallRuntime(&runtime);
    }
    ~StoreFixture() {
        InstallRuntime(nullptr);
        SetErrorSink(nullptr);
        GameFolderResolver().SetBase(FindGameFolder());
        LanguageIndex = savedLanguage;
    }
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;

    VariableStore& store() { return runtime.variableStore; }
    const std::vector<std::string>& reports() const { return recorder.reports; }

    TempDir dir;
    ReportRecorder recorder;
    int32_t savedLanguage = 1;
    FakeDatabase sysDataBase, dataBase, cDataBase;
    FakeMapState map;
    FakeSoundManager sound;
    FakeInputState input;
    FakeWindow window;
    FakeDownloadJob download;
    FakeCalendarClock clock;
    Runtime runtime;
};

} // namespace tarn::test
