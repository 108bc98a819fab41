// Slices of a removal step, for a front end that must keep answering.
//
// The removal view runs on the window's thread: while a step works, the
// window takes no message, so it must come back to its queue within 100 ms
// (a repaint, a click, the system asking whether it still answers), however
// large the machine. On a print server a step is thousands of printers,
// files or keys, so a step that can be taken item by item stops when its
// slice's deadline comes (about 50 ms, REMOVAL_SLICE_MS of the view) and the
// next slice, asked for by the view, goes on where it stopped; the context
// keeps the place (sliceStep, sliceNext, sliceState). The view asks for the
// next slice by a message it posts to itself, which is taken before input and
// repaints; when either waits, by a one-shot timer, whose message comes after
// them (ContinueInSlices).
//
// One item may still be one long platform call that no deadline can cut (a
// printer's deletion on a print server, a key tree of thousands of keys).
// Such slices run on the part thread (CPartThread, env/PartThread): the
// window's call begins the slice there and only waits for it PART_WAIT_MS;
// the next call of the view waits again, until the slice is over. The slice
// on the part thread may go on PART_SLICE_EXTRA_MS past the view's slice,
// since the view only waits for it. While it runs the slice has the context
// to itself.
//
// The room to wait: a slice on the part thread that ends while the view's
// slice can still wait once more is followed at once by the next, so that
// the part thread does not sit idle until the view's next slice; and a part
// that cannot be cut, coming after parts that already took PART_ROOM_MS of
// the slice, waits for a slice of its own.
//
// With no deadline (until 0) every helper here runs its work whole, on the
// calling thread: that is how the console runner, which has no window to
// keep answering, takes the same steps through the same code.
#pragma once

#include <functional>

class CRemovalContext;

// What a slice may have spent on parts before it before a part that cannot
// be cut waits for a slice of its own.
constexpr unsigned long long PART_ROOM_MS = 10;
// How much longer than the view's slice a slice on the part thread may go on.
constexpr unsigned long long PART_SLICE_EXTRA_MS = 200;

// Whether a part that cannot be cut waits for a slice of its own: the slice,
// begun at sliceStart, has already spent PART_ROOM_MS. Never without a limit.
bool PartWaits(unsigned long long until, unsigned long long sliceStart);
// Whether the view's slice still has room to wait once more for a part on
// the part thread (PART_WAIT_MS). Always true without a limit.
bool RoomToWait(unsigned long long until);
// The deadline of a slice on the part thread for the view's slice until;
// 0 (no limit) for 0.
unsigned long long PartUntil(unsigned long long until);

// A slice of work: whole when there is no limit, else on the part thread.
// True with answer set to what the work returned once it ended in this call;
// false while it runs.
bool SliceOf(CRemovalContext& context, unsigned long long until, const std::function<bool()>& slice, bool& answer);
// Slices of work one after another while the view's slice has room to wait.
// False while a slice runs; else true with answer the last slice's (true
// once the work is done).
bool SlicesOf(CRemovalContext& context, unsigned long long until, const std::function<bool()>& slice,
              bool& answer);
