// Backups of the journal: the archives the user saves and restores, and the
// checks an archive passes before anything is touched. (The daily copies
// beside the safety copies in backups/: daily_copies.hpp.)
//
// An archive is a plain .zip that any zip tool opens:
//   manifest.json   {"app": "tovra journal", "format": 1, "version": "<app version>",
//                    "made": "<UTC ISO time>", "days": N, "images": N,
//                    "files": [{"name": "journal.json", "size": N, "sha256": "<hex>"}, ...]}
//   journal.json    the journal file as the store lays it out
//   images/<name>   every screenshot the journal names, as stored
//
// Errors that reach the page are "code: detail"; the page words the code in
// Persian (see kRefusalCodes), the detail is for the log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "journal_store.hpp"
#include "result.hpp"

namespace tovra::backup {

inline constexpr const char* kAppName = "tovra journal";
inline constexpr int kFormat = 1;
// The data folder's folder of daily copies and safety copies.
inline constexpr const char* kFolder = "backups";
// Archives of the state before a restore kept in backups/ (before-restore-*.zip).
inline constexpr int kRestoreCopies = 10;

// What an archive may hold at most, unpacked; anything past it is "too-big".
struct Limits {
  std::uint64_t totalBytes = 8ull << 30;
  std::uint64_t journalBytes = 256ull << 20;
  std::uint64_t imageBytes = 64ull << 20;
  std::size_t entries = 100'000;
  std::uint64_t manifestBytes = 32ull << 20;
};

// Refusal codes, each with one Persian wording in the page:
//   not-zip      not a zip archive that can be read at all
//   not-ours     a zip, but no manifest of this app (another program's archive)
//   newer        made by a newer format than this app reads
//   damaged      a file missing, truncated, or whose size or digest differs from the manifest;
//                entries that share bytes; a screenshot that is not a JPEG
//   unsafe       a name outside the archive's folders ("..", absolute, a link, an odd name)
//   too-big      past the Limits
//   bad-journal  journal.json is not a journal the store accepts
//   write        the data folder or the chosen file could not be written (disk full, no right)
//   data-folder  the file chosen to write is in the data folder (its journal, a screenshot, a copy)
//   cancelled    the user closed the dialog (not an error the page shows)

// What an archive holds, as the page shows it before a restore.
struct Summary {
  std::string made;     // the manifest's UTC ISO time
  std::string version;  // the app version that made it
  int days = 0;         // day documents ("j-YYYY-MM-DD") in its journal
  int images = 0;
  std::string firstDay, lastDay;  // date keys, empty when it has no day
  std::uint64_t bytes = 0;        // all files unpacked
};

// The whole journal and its screenshots into a new archive at `dest`: written
// to a temporary name beside it and moved into place durably, so `dest` is
// either the old file or the complete archive. `journalText` is the journal
// file's content (JournalStore::fileText()).
Result<Summary> writeArchive(const std::string& journalText, const std::string& imagesFolder,
                             const std::string& dest, const std::string& version, const std::string& madeIso);

// An archive that passed every check: what the page is shown, and what the
// restore needs. The images are read again (and checked again) at restore time.
struct Checked {
  std::string path;
  Summary summary;
  std::string journalText;
  std::vector<std::string> images;  // names under images/
  struct Listed {
    std::uint64_t size = 0;
    std::string sha256;
  };
  std::map<std::string, Listed> files;  // the manifest's list, by name in the archive
};
Result<Checked> checkArchive(const std::string& path, const Limits& limits = {});

enum class Mode { Replace, Merge };

struct Restored {
  int days = 0;    // day documents in the journal afterwards
  int images = 0;  // image files written
  std::string safetyCopy;  // the archive of the state before, in backups/
};

// Restores a checked archive into the data folder through the store: first
// the current state is archived to backups/, then the images the new journal
// needs are written beside the live ones, then the journal is swapped in
// durably (the one moment the change happens), then images no longer named
// are removed. Replace takes the archive's journal whole; Merge keeps, per
// day, the document with the newer "updated" (the current one on a tie) and
// every other current document, taking archive documents the journal lacks.
Result<Restored> restoreArchive(JournalStore& store, const std::string& dataFolder, const Checked& checked, Mode mode,
                                const std::string& version, const std::string& madeIso);

// Whether a file chosen to write lies in the data folder or in a folder
// below it (through any spelling or link of its path): a backup there goes
// with the folder it should outlive, and its name may be one of the app's own
// files, which the write would replace (journal.json with a zip).
bool insideDataFolder(const std::string& path, const std::string& dataFolder);

// Removes what a write or restore cut short by a crash left in the data
// folder: temporary files in images/ and backups/. For start-up; every
// restore does it first too.
void removeStrays(const std::string& dataFolder);

}  // namespace tovra::backup
