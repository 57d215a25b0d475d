// Gives memory back to the system before its block is freed: the match
// graph's build state is read only a bounded distance above the positions
// still being worked on, so the list build returns the rest of it while the
// lists grow.
#pragma once

#include <cstddef>

// Returns the whole pages inside the `bytes` bytes from `begin` to the
// system; the bytes are not to be read again, the block is still to be
// freed as usual. Where the system offers no such call, nothing happens.
void page_release(void* begin, size_t bytes);
