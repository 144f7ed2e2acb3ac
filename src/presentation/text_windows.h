// The message window and the choice window of the map scene: typing, keys, answers, skins and drawing.
// Both are members of the map-scene object (one each, for the whole run) and reached elsewhere through
// `RuntimeLinks`. They own their skin handles; the interpreter that waits on them is named in
// `GameSystem` by handle, so an owner destroyed while a window is open is simply not answered.
#pragma once

#include <cstdint>
#include <vector>

#include "presentation/rich_text.h"

namespace tarn {

class MessageWindow {
public:
    MessageWindow() = default;
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void Update();
    void Draw();
    // Closes the window and releases the waiting interpreter.
    void Reset();
    void Start();
    void Place();
    // The pause cursor from "SysDataBase" type 10, data 0.
    void LoadSkin();
    // Back to the state as made: no text, no image (the reset point; the skin is loaded again after).
    void Release();

    RichText text;
    bool open = false;
    bool waiting = false; // the pause cursor is shown
    int cursorImage = -1;
    bool cursorAvailable = false;
    int32_t cursorFrames = 1;
    int32_t cursorWidth = 0, cursorHeight = 0;
    int32_t cursorCounter = 0;
    int32_t openingDelay = 0;
    int32_t textTop = 0;
    int32_t active = 0;
};

class ChoiceWindow {
public:
    ChoiceWindow();
    ~ChoiceWindow();
    ChoiceWindow(const ChoiceWindow&) = delete;
    ChoiceWindow& operator=(const ChoiceWindow&) = delete;

    void Update();
    void Draw();
    // Closes the window and answers the waiting interpreter with the selection + 2.
    void Reset();
    void Start();
    void Place();
    // The frame (data 1) and the cursor (data 2) from "SysDataBase" type 10.
    void LoadSkin();
    void ReleaseSkin();
    // Back to the state as made, the skin released.
    void Release();

    // The choice count as the window uses it: at least 1.
    int32_t Count() const;
    // Choice `index`'s line height, 0 when the layout has no entry for it (disabled).
    int32_t LineHeight(int32_t index) const;

    RichText text;
    int32_t frameShown = 0;
    bool open = false;
    std::vector<int> skinPieces;   // the whole skin, then its 3 x 3 pieces
    std::vector<int> cursorPieces; // the whole cursor, then 9 pieces per frame
    int32_t skinPieceWidth = 0, skinPieceHeight = 0;
    int32_t cursorPieceWidth = 0, cursorPieceHeight = 0;
    int32_t cursorFrames = 1;
    int32_t cursorCounter = 0;
    int cursorImage = -1;
    int32_t fade = 0;
    int32_t pulse = 0;
    int32_t cursorAlpha = 255;
    int32_t selection = 0;
    int32_t active = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t openingDelay = 0;
    bool skinLoaded = false;
    bool cursorLoaded = false;

private:
    // One step up (-1) or down (+1), past disabled choices.
    void MoveSelection(int32_t direction);
    // The mouse hit test and buttons; true when the window closed.
    void UpdateMouse();
};

} // namespace tarn
