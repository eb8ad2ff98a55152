// One copy of the app per user and desktop session.
#pragma once

#include <string>

namespace tovra::platform {

// Unusable: the lock file cannot be opened at all (a folder or a link in its
// place, no right to it), so it is not known whether another copy writes there.
enum class Instance { First, AlreadyRunning, Unusable };

// Claims the single-instance lock and holds it for the life of the process;
// the system releases it when the process ends in any way, a crash included.
// Any failure other than "another copy holds it" counts as being the first.
Instance claimSingleInstance();

// Claims the data folder: an exclusive lock on the file "instance.lock" in
// it, held for the life of the process and released by the system however
// the process ends. Whatever the display, session or environment of two
// starts, at most one process writes a data folder. Taken before anything in
// the folder is read. A lock file that cannot be opened is Unusable; a file
// system that cannot lock at all counts as being the first.
Instance claimDataFolder(const std::string& folder);

}  // namespace tovra::platform
