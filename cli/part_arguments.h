// How `join` and `info` name a part set on the command line: one name that
// is a base, or the part files themselves.
#pragma once

#include "part_reader.h"

// Reads the set named by the `count` names at `names` (count >= 1), taken as
// the bytes they are. A single name is a base when NAME.01 exists or the
// name itself does not: its parts are NAME.01, NAME.02, ... up to the count
// in the headers. NAME.xx, when neither it nor NAME.xx.01 exists, is the
// base NAME, as the split's log names the set. Otherwise every name is a
// part file, in any order.
void read_part_arguments(char** names, int count, part_set* set);
