// The process-wide idle thread and its list of idle functions.
//
// The first VTimerIdle made while no idle thread runs starts it and decides its period; every period the
// thread calls each listed function (through the function pointer it points to) with its data, in list
// order. The VTimerIdle destructor that leaves the list empty stops the thread.
//
// Threads (the rule is in VThread.h): VTimerIdle objects are made and deleted by controls on the host thread (or the idle thread
// itself). The list is guarded by a lock that is never held during a call. Once a removal (Unregister,
// RemoveIdleFunction or the destructor) has returned, the removed function is not running and will not
// be called again, unless the removal was made from inside an idle call.
#pragma once

#include <cstddef>

namespace vela::gui {
class VControl;
}

namespace vela::threading {

class VTimerIdle {
 public:
  using IdleFunction = void (**)(void*);

  // The owner and the flag are not kept: the thread calls the registered function, never the control.
  VTimerIdle(vela::gui::VControl* control, int id, int period, bool flag);
  virtual ~VTimerIdle();
  VTimerIdle(const VTimerIdle&) = delete;
  VTimerIdle& operator=(const VTimerIdle&) = delete;

  // Stores the pair and lists it unless the same pair is listed already.
  void Register(IdleFunction function, void* data);
  // Removes the first listed entry equal to the stored pair.
  void Unregister();

  IdleFunction Function() const { return function; }
  void* Data() const { return data; }
  int Id() const { return id; }
  int Period() const { return period; }

  // The process-wide list and thread.
  static bool AddIdleFunction(IdleFunction function, void* data);     // false when already listed
  static bool RemoveIdleFunction(IdleFunction function, void* data);  // false when not listed
  static std::size_t IdleFunctionCount();
  static bool IdleThreadRunning();
  static int IdlePeriod();  // period of the running idle thread, 0 when none
  // The idle thread's next round of calls starts now instead of at the end of its period (after a round
  // still running). Nothing when no idle thread runs. Any thread; takes only the list's lock.
  static void WakeNow();
  // Stops the idle thread if it still runs (and waits for it) and empties the list; a later VTimerIdle
  // starts it again.
  static void Shutdown();
  // The module's teardown: as Shutdown, and from then on no idle thread starts and nothing is listed
  // (late users are refused: AddIdleFunction returns false). waitMs >= 0 bounds the wait (the process is
  // exiting while a host thread may still be inside the plug-in and hold what the thread waits for): a
  // thread not ended by then goes to the abandoned list.
  static void Close(int waitMs);
  static bool Closed();
  // How the idle thread makes each call: wrapper(function, data) instead of function(data) once set (the
  // GUI sets one that holds its lock). Null: plain calls. Any thread; takes effect from the next call.
  using CallWrapper = void (*)(void (*function)(void*), void* data);
  static void SetCallWrapper(CallWrapper wrapper);

 private:
  IdleFunction function;
  void* data;
  int id;
  int period;
};

}  // namespace vela::threading
