// A crunch context for the tests and benchmarks that run a crunch's steps
// themselves (the list build, the passes, the writer): one thread, no stop
// flag, no progress callback; freed with the scope.
#pragma once

#include "crunch_context.h"

class CrunchScope {
public:
    CrunchScope() : m_context(crunch_context_create(nullptr)) {}
    ~CrunchScope() { crunch_context_free(m_context); }
    CrunchScope(const CrunchScope&) = delete;
    CrunchScope& operator=(const CrunchScope&) = delete;
    crunch_context* Get() const { return m_context; }

private:
    crunch_context* m_context;
};

// One context for a test program's own calls of the steps, made on first use
// and kept until the program ends: the tests run one at a time.
crunch_context* test_crunch();
