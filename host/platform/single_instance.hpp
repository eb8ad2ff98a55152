// One copy of the app per user and desktop session.
#pragma once

namespace tovra::platform {

enum class Instance { First, AlreadyRunning };

// Claims the single-instance lock and holds it for the life of the process;
// the system releases it when the process ends in any way, a crash included.
// Any failure other than "another copy holds it" counts as being the first.
Instance claimSingleInstance();

}  // namespace tovra::platform
