// Taking a removal step in slices from a test, with a time long past: each
// slice may take one item at most, and a call may only wait for the slice
// running on the part thread.
#pragma once

#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace testworld {

// Calls RunStepSlice(context, step, 1) until the step is done (or the calls
// run out); taken(done) tells how many items the step has taken since its
// first call, done whether the last call ended it. Fails the test for a call
// that took more than one item; returns the number of calls that took one.
inline int SlicesTakingOneItem(CRemovalContext& context, int step,
                               const std::function<std::size_t(bool done)>& taken, int callLimit = 1000)
{
    int slices = 0;
    std::size_t before = 0;
    for (int call = 0; call < callLimit; ++call) {
        const bool done = RunStepSlice(context, step, 1);
        const std::size_t now = taken(done);
        EXPECT_LE(now - before, 1u) << "one call took " << now - before << " items";
        if (now > before)
            ++slices;
        before = now;
        if (done)
            break;
    }
    return slices;
}

} // namespace testworld
