// Counts the X round trips of a process: every reply Xlib waits for goes through its _XReply, which a
// program linking this library replaces with a counting wrapper around the real one (libX11 calls it
// through its PLT, so the definition in the executable wins, also for a plug-in module loaded later).
// Counted per connection, for the whole process and for the calling thread.
//
// Threads: any thread; the counters are atomic (process) or thread-local (per thread). At most 32
// connections are told apart; replies on further ones count only in the totals (display null).
#pragma once

#include <X11/Xlib.h>

namespace quillon::xcount {

// Replies waited for on display by any thread since the program started; display null: on every connection.
long RoundTrips(Display* display = nullptr);
// The same, only those waited for on the calling thread.
long ThreadRoundTrips(Display* display = nullptr);
// Whether the counting wrapper is the _XReply in use (false: the figures above stay 0).
bool Counting();

}  // namespace quillon::xcount
