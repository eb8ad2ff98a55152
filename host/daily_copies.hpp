// The daily copies of the journal in the data folder's backups/: the journal
// as each day began, kept apart from the archives the user saves (backup.hpp).
#pragma once

#include <functional>
#include <string>

#include "journal_store.hpp"

namespace tovra::backup {

// Daily copies of journal.json kept in backups/ (journal-YYYY-MM-DD.json).
inline constexpr int kDailyCopies = 30;

// The store's hook that makes the daily copies: before the first write of
// each local day, the journal file as it stands is copied to
// backups/journal-YYYY-MM-DD.json beside it (through a temporary name,
// synced), unless that day's copy is there already or the journal holds no
// document; then the newest kDailyCopies are kept. A copy that fails is only
// logged. `localDate` gives the day as YYYY-MM-DD (the system's clock when
// empty). One hook per store: it remembers the day it last saw to.
JournalStore::BeforeWrite dailyCopies(std::function<std::string()> localDate = {});

}  // namespace tovra::backup
