// A fresh Runtime with fake databases, map, sound and window wired into it, the player's own input link,
// and recorded reports.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/error_location.h"
#include "data/language.h"
#include "events/interpreter.h"
#include "events/store_fakes.h"
#include "shell/player_links.h"
#include "shell/runtime.h"
#include "support/report_recorder.h"

namespace tarn::test {

// "SysDataBase" has 24 types: the normal variables hold 100 entries (type 14), spare set 1 holds 20
// (type 15), the other spare sets 10. "DataBase" and "CDataBase" have 5 types of 10 data. Three
// common events. Map 1 is current, with event 3 on it, the hero and one party member.
class StoreFixture {
public:
    StoreFixture()
        : sysDataBase(MakeDatabase(kDatabaseKindSystem, 24, 10)), dataBase(MakeDatabase(kDatabaseKindUser, 5, 10)),
          cDataBase(MakeDatabase(kDatabaseKindVariable, 5, 10)) {
        savedLanguage = LanguageIndex;
        LanguageIndex = 0;
        ErrorLocation = {};
        sysDataBase.SetDataCount(14, 100);
        sysDataBase.SetDataCount(15, 20);
        dataBase.WriteInt(2, 3, 4, 77);
        runtime.links.DataBase = &dataBase;
        runtime.links.CDataBase = &cDataBase;
        runtime.links.SysDataBase = &sysDataBase;
        runtime.links.mapState = &map;
        runtime.links.soundManager = &sound;
        ConnectRuntimeLinks(runtime); // the input state and the frame input are the runtime's own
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
        LanguageIndex = savedLanguage;
    }
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;

    VariableStore& store() { return runtime.variableStore; }
    // Runs `list` as common event 0 for one frame; true when it reached its end.
    bool RunList(const CommandList& list) {
        Interpreter interpreter;
        interpreter.Init(0, false);
        interpreter.Start(&list, -1, 0);
        runtime.FrameCommandCounter = 0;
        runtime.gameSystem.sceneMode = 1; // interpreters run only in a scene
        interpreter.RunFrame();
        return !interpreter.IsRunning();
    }
    // Each report's three texts joined by '|'.
    std::vector<std::string> reports() const {
        std::vector<std::string> joined;
        for (const RecordedReport& report : recorder.reports)
            joined.push_back(report.message + "|" + report.detail + "|" + report.extra);
        return joined;
    }

    ReportRecorder recorder; // reports and message boxes, in a fresh game folder
    int32_t savedLanguage = 1;
    Database sysDataBase, dataBase, cDataBase;
    FakeMapState map;
    FakeSoundManager sound;
    FakeWindow window;
    FakeDownloadJob download;
    FakeCalendarClock clock;
    Runtime runtime;
};

} // namespace tarn::test
