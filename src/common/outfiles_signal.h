// The interrupt of a run: no work file and no half-written output stay.
#pragma once

namespace Outfiles {

// An interrupt (SIGINT, SIGTERM, SIGHUP) removes what was created and not
// finished, the work file among them, then ends the process by that signal.
void install_signal_cleanup();

}  // namespace Outfiles
