// The file operations of the string command: read a text file, write one, list a folder; all inside the game folder.
#pragma once

#include <string>

namespace tarn {

// Operation 5: the text of the game file `name` (archives first) up to its first zero byte in `out`,
// or "<NoFile>" when it cannot be opened. False when the name is refused (reported in test play): the
// command then ends without a write.
bool ReadScriptTextFile(const std::string& name, std::string& out);

// Operation 6: `text` into the file `path` (the stripped form of `name`), with CRLF line ends, creating
// its folders. Refusals and failures are reported as the command reports them.
void WriteScriptTextFile(const std::string& name, const std::string& path, const std::string& text);

// Operation 7: the names in the folder `name` below the game folder, sorted, joined by "\n", or
// "<<ERROR>>" when it is no folder. False when the name is refused (reported in test play).
bool ListScriptFolder(const std::string& name, std::string& out);

} // namespace tarn
