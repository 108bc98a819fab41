// The slices of a removal step and the part thread they run on.
#include "removal/StepSlices.h"

#include "env/PartThread.h"
#include "removal/RemovalContext.h"

#include <memory>

namespace {

// The part thread of the step's slices, kept in the context between the
// view's calls.
struct CSlicePart {
    CPartThread thread;
    bool running = false;
    bool answer = false;
};

// false while the slice still runs; else true with answer set to what the
// slice returned. A slice is begun only when none is running.
bool SliceOnPart(CRemovalContext& context, const std::function<bool()>& slice, bool& answer)
{
    std::shared_ptr<CSlicePart> part = std::static_pointer_cast<CSlicePart>(context.slicePart);
    if (!part) {
        part = std::make_shared<CSlicePart>();
        context.slicePart = part;
    }
    if (!part->running) {
        part->running = true;
        part->answer = false;
        CSlicePart* running = part.get();
        part->thread.Begin([running, slice] { running->answer = slice(); });
    }
    if (!part->thread.Wait(PART_WAIT_MS))
        return false;
    part->running = false;
    answer = part->answer;
    return true;
}

} // namespace

bool PartWaits(unsigned long long until, unsigned long long sliceStart)
{
    return until && GetTickCount64() - sliceStart >= PART_ROOM_MS;
}

bool RoomToWait(unsigned long long until)
{
    return !until || GetTickCount64() + PART_WAIT_MS <= until;
}

unsigned long long PartUntil(unsigned long long until)
{
    return until ? until + PART_SLICE_EXTRA_MS : 0;
}

bool SliceOf(CRemovalContext& context, unsigned long long until, const std::function<bool()>& slice, bool& answer)
{
    if (!until) {
        answer = slice();
        return true;
    }
    return SliceOnPart(context, slice, answer);
}

bool SlicesOf(CRemovalContext& context, unsigned long long until, const std::function<bool()>& slice,
              bool& answer)
{
    while (SliceOf(context, until, slice, answer))
        if (answer || !RoomToWait(until))
            return true;
    return false;
}
