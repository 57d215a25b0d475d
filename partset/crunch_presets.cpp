/*
 * Changes two fields in place, so other settings made earlier survive.
 */
#include "crunch_presets.h"

void crunch_settings_make_wide(crunch_settings* settings)
{
    settings->offset_limit = 65535;
    settings->literal_runs = 1;
}
