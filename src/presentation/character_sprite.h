// CharacterSprite: how one character (the hero, a party member or a map event) is drawn on the map: its
// sheet and shadow in the graphics cache, the frame it shows, blend, opacity, colour effect, zoom and scale.
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

class Character;

// Which character a sprite draws. It is resolved in the current Runtime at every use (an event index past
// the list resolves to nothing), so a sprite never points at a character that a map load replaced.
struct SpriteSubject {
    enum Kind : uint8_t { None, Hero, Party, Event };
    Kind kind = None;
    int32_t index = 0; // party slot or event index
};

Character* ResolveSpriteSubject(const SpriteSubject& subject);

// Lifetimes: the sprite keeps image numbers of the graphics cache, valid until the cache is released; the
// scene then builds new sprites.
class CharacterSprite {
public:
    CharacterSprite() = default;
    // Binds the sprite and loads its sheet once (the construction's draw, of which only the loading shows).
    explicit CharacterSprite(SpriteSubject subject);

    // Loads the sheet and the shadow again when the character's graphic changed or the frame asks for it.
    void LoadCharacterSheet();
    void DrawCharacterSprite();

    SpriteSubject subject;
    // Fields, in the record's order.
    int32_t image = -1;
    int32_t frame = 1;
    int32_t shadowFrame = 1;
    int32_t shadowImage = -1;
    int32_t x = 0, y = 0;
    int32_t depth = 0;
    int32_t opacity = 255;
    int32_t blendType = 0;
    int32_t tileGraphic = -1;
    int32_t halfWidth = 0;
    int32_t drawnHeight = 0;
    int32_t shadowHalfWidth = 0;
    int32_t shadowHeight = 0;
    std::string sheetName;
    bool disabled = false;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t sheetKind = 0;
    int32_t columns = 6;
    int32_t shadowColumns = 0;

private:
    void ChooseFrame(const Character& character);
};

// The animation-pattern count of "Game.dat": a byte below 1 counts as 1 (it divides the sheet width).
int32_t AnimationPatternCount();

} // namespace tarn
