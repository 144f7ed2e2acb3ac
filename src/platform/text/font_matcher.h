// Font faces by name through fontconfig: our mapping of the Windows faces games name, language hints
// from the character set, the kit's font enumeration, and private fonts added for this process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// One installed face file.
struct FontFaceFile {
    std::string path;
    int index = 0;      // face index inside a collection (.ttc)
    std::string family; // first family name, UTF-8
};

// The fontconfig language ("ja", "ko", "zh-tw", "zh-cn", "en") used to pick a face for `charset`
// (the kit's character sets: 1 Japanese, 2 Korean, 3 traditional and 4 simplified Chinese). Other
// values follow the game's code page, because games name Western sets and still show their own script.
std::string FontLanguageForCharset(int charset);

// The face to use for `faceUtf8`: the installed family of that name (private fonts included), else
// the installed face our table maps a Windows face to, else a face that covers the language of
// `charset`, else any face. `found` is false only when no font is installed at all.
FontFaceFile FontResolveFace(std::string_view faceUtf8, int charset, bool* found = nullptr);

// A face covering `language`, preferring the faces our table maps to; empty path when none does.
FontFaceFile FontResolveLanguageFace(const std::string& language);

// Whether a family of this name (game code-page bytes) is installed, or is a Windows face that our
// table maps to an installed face; charset -1 asks for any character set, others for a face that
// covers that set's language.
bool FontNameExists(std::string_view face, int charset);

// Writes up to `count` installed family names into `buffer` (64 bytes each, game code page,
// zero-terminated) and returns how many there are in all (buffer may be null to count). flag 0 lists
// each family once by its first name; any other flag lists every name a family goes by.
int FontListNames(char* buffer, int count, int flag);

// Writes up to `count` names (64 bytes each) under which the family of `face` is installed with a
// face covering `charset` (-1 any) and returns how many there are; 0 when `face` is not installed.
int FontListFamilyNames(char* buffer, int count, std::string_view face, int charset);

// Private fonts: visible to this process only. Paths are real paths (UTF-8).
bool FontAddPrivate(const std::string& path);
bool FontRemovePrivate(const std::string& path);
// Adds every "*.ttf" and then every "*.ttc" file of `folder` (extension in any case, names in
// sorted order); returns the paths added.
std::vector<std::string> FontAddPrivateFolder(const std::string& folder);
void FontRemoveAllPrivate();

// Matches only among `files` (and private fonts) from now on; an empty list returns to the
// system's configuration. Lets tests pin their fonts.
void FontUseOnlyFiles(const std::vector<std::string>& files);

// Starts fontconfig (its configuration and font caches: some milliseconds) on a worker, so that a start-up can
// open its window meanwhile; the first use of the fonts waits for it.
void FontStartWarmUp();
// Waits until the start begun by FontStartWarmUp has ended (nothing when none runs): before the process exits.
void FontFinishWarmUp();

// Changes whenever the set of fonts changes, so cached matches can be dropped.
int FontSetGeneration();

} // namespace tarn
