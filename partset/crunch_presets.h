// Crunch settings that users choose by name, the same in both fronts.
#pragma once

#include "crunch.h"

// Wide streams, for decrunching in memory rather than from a stream: offsets
// up to 65535 and literal runs (split's --wide, the window's "Wide" box).
void crunch_settings_make_wide(crunch_settings* settings);
