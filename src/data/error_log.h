// The error log "Game_ErrorLog.txt" in the game folder: one CRLF line per text, appended.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarn {

inline constexpr char kErrorLogName[] = "Game_ErrorLog.txt";

// A game that reports every frame would fill the disk in a long session: 4 MiB holds some twenty thousand
// reports, more than anyone reads, and is little on any disk. The log starts anew at each start, so the bound
// holds for one run.
inline constexpr uint64_t kErrorLogLimit = uint64_t{4} << 20;
// The log's last line once the next lines would take it past kErrorLogLimit; the log never grows past it.
inline constexpr char kErrorLogEndLine[] = "The error log stops here: it reached 4 MiB; later reports are not written.";

// The log is the player's own file in the game folder (the base of GameFolderResolver, whatever the current folder
// is), its name matched in any case, and written under the rule of every write: a link there stays, and the lines go
// where it leads inside the game folder; one that leads out (each link of a chain judged by the folder it leads to) is
// not followed. A name that leads to the null device takes the lines without being opened. A link out, another
// device, a FIFO, a socket or a folder is left as it is and said once on stderr; the reports go on without the log.
// Unlike every other file the player writes, the log is written in place, so it is written only while it has one name:
// a file that has another (a hard link, maybe of a file outside the game folder) is left as it is, said once, and the
// reports go on without the log. The place is found once for the run, at the start (or by a report made before it),
// and takes every report of the run.

// Appends `text` and CR LF. True when the log opened for appending at the first try. Otherwise false: a plain file at
// the name (or none) is removed, created anew and the line written there when that works; nothing else is removed.
// Lines that would take the log past kErrorLogLimit are not written: the first such write leaves
// kErrorLogEndLine instead, and nothing is written after it until DeleteErrorLog.
bool AppendErrorLog(std::string_view text);
// The same for several lines at once, each with its CR LF, with one opening of the log.
bool AppendErrorLog(std::span<const std::string_view> lines);

// Starts the log anew and lets it grow again: finds its place for the run, removes a plain file at the name (or empties
// it where it cannot be removed), empties the plain file a link there leads to; a file that has another name is not
// emptied, and the run goes on without the log. A missing log is no error. Always true.
bool DeleteErrorLog();

} // namespace tarn
