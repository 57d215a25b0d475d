// The straightforward class-list programme: a memoised recursion over (base,
// class index) that tries all sixteen widths of every state it reaches, its
// results remembered in a radix tree and its records taken from a pool. It
// lives in the tests only, as the oracle the production programme must agree
// with record for record.
#pragma once

#include <cstdint>

#include "optimal/encoding.h"

// Same contract as class_list_optimize.
value_class* oracle_class_list_optimize(const int32_t* counts, const int32_t* penalties, int32_t class_limit,
                                        int32_t selector_mode);
