// The message box behind VInfo: one VMessageDialog for the whole process, built on the first message and
// reused by every later one, destroyed at exit (or when the library unloads).
//
// Hosts deliver no events for it: its windows live on the plug-in's own connection (the load-time
// display), which no host reads, and most hosts deliver nothing at all. So while the box is shown, a
// drain on the shared idle thread hands the events of the box's windows on that connection to the event
// procedure (every idle tick, 50 ms unless an earlier idle timer fixed another period) and stops once the
// box is closed. Events of other windows stay queued for whoever serves them (the editor's own drain).
// The box's state is guarded by one lock, held by ShowInfo and by each drain pass (a pass that finds it
// taken is skipped, so the drain never waits while the idle thread holds the GUI lock).
//
// Without a connection of its own (the display could not be opened) VInfo writes its line on standard
// error instead, as before the box existed.
#pragma once

#include <functional>

namespace vela::gui {

class VMessageDialog;

// Any thread (the host's for the entry point and chunk loading). Returns at once.
void ShowInfo(const char* text, const char* title);
// Makes ShowInfo the sink of VInfo. Library load.
void InstallInfoBox();

// The box, or null before the first message or without a display (tests read it back). Its fields change
// on the idle thread while it is shown: read them inside WithInfoDialog, which holds the box's lock.
VMessageDialog* InfoDialog();
void WithInfoDialog(const std::function<void(VMessageDialog*)>& use);
// Whether the drain is registered with the idle thread now.
bool InfoDrainRunning();

}  // namespace vela::gui
