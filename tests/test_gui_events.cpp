// Control-to-control events: listeners per type, the sender's record, the walk that survives listeners
// registering and unregistering while it runs, and the optional lock around each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/VControl.h"
#include "threading/VMutex.h"

using namespace vela::gui;

namespace {

// One log is shared by all listeners of a test, so it records the order of calls across them.
struct Log {
  std::vector<std::string> calls;
};

class Listener : public VControl {
 public:
  Listener(Log* log, const char* name) : log(log), name(name) {}
  void ParseEvent(VEvent* e) override {
    log->calls.push_back(name);
    // The copy keeps the values as they were during the call, since the sender uses its record
    // again for later events. The pointer is kept only to check which record was passed.
    last = *e;
    record = e;
    // A counter of 1 means held exactly once. Without a mutex the flag keeps its former value, so
    // a test that sends twice has to reset it in between.
    if (e->mutex) lockedDuringCall = e->mutex->IsLocked() && e->mutex->Counter() == 1;
    // Runs last, so a listener that unregisters itself here is already in the log.
    if (action) action(this);
  }
  Log* log;
  const char* name;
  VEvent last;
  VEvent* record = nullptr;
  bool lockedDuringCall = false;
  std::function<void(Listener*)> action;
};

TEST(Events, ListenersOfATypeGetTheSendersRecord) {
  Log log;
  VControl sender;
  Listener a(&log, "a"), b(&log, "b"), other(&log, "other");
  sender.AddEventListener(&a, kEventNotify);
  sender.AddEventListener(&b, kEventNotify);
  sender.AddEventListener(&a, kEventNotify);         // already registered
  sender.AddEventListener(nullptr, kEventNotify);    // ignored
  sender.AddEventListener(&other, kEventTypeCount);  // outside 0..12
  sender.AddEventListener(&other, -1);
  sender.AddEventListener(&other, kEventValue);
  int payload = 0;
  // The result counts the listeners called: a once despite its second registration, b once, and
  // other not at all, as it is registered for a different type.
  EXPECT_EQ(sender.SendEvent(kEventNotify, 1, 42, 0.5f, &payload, &sender, nullptr), 2u);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.record, &sender.event);  // one record, the sender's own
  EXPECT_EQ(b.last.type, kEventNotify);
  EXPECT_EQ(b.last.value1, 1);
  EXPECT_EQ(b.last.value2, 42);
  EXPECT_EQ(b.last.fvalue, 0.5f);
  EXPECT_EQ(b.last.data, &payload);
  EXPECT_EQ(b.last.sender, &sender);
  EXPECT_EQ(b.last.mutex, nullptr);
  EXPECT_EQ(sender.SendEvent(kEventTypeCount, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  EXPECT_EQ(sender.SendEvent(-1, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  // Type 4 is within the range but has no listener, which gives 0 just like a type outside it.
  EXPECT_EQ(sender.SendEvent(4, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  EXPECT_EQ(log.calls.size(), 2u);

  // One removal is enough although a was added twice, because the second registration left no
  // entry.
  sender.RemoveEventListener(&a, kEventNotify);
  sender.RemoveEventListener(&a, kEventNotify);  // not registered any more: nothing
  log.calls.clear();
  sender.SendEvent(kEventNotify, 0, 0, 0, nullptr, &sender, nullptr);
  EXPECT_EQ(log.calls, std::vector<std::string>{"b"});
}

TEST(Events, TheWalkGoesByIndexWhileListenersComeAndGo) {
  Log log;
  VControl sender;
  Listener a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d");
  for (Listener* l : {&a, &b, &c}) sender.AddEventListener(l, kEventNotify);
  // a leaves and brings d: b moves into a's place and is passed over, d joins the same walk.
  a.action = [&](Listener*) {
    sender.RemoveEventListener(&a, kEventNotify);
    sender.AddEventListener(&d, kEventNotify);
  };
  // Index 0 calls a, which turns [a, b, c] into [b, c, d]. Index 1 is now c and index 2 is d, so
  // the result is 3 without b.
  EXPECT_EQ(sender.SendEvent(kEventNotify, 0, 0, 0, nullptr, &sender, nullptr), 3u);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "c", "d"}));
  // The last listener removing everyone ends the walk.
  log.calls.clear();
  d.action = [&](Listener*) {
    for (Listener* l : {&b, &c, &d}) sender.RemoveEventListener(l, kEventNotify);
  };
  // This walk starts from [b, c, d]. At index 2, d empties the list, so index 3 finds nothing and
  // the walk stops after three calls.
  sender.SendEvent(kEventNotify, 0, 0, 0, nullptr, &sender, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b", "c", "d"}));
  log.calls.clear();
  EXPECT_EQ(sender.SendEvent(kEventNotify, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  EXPECT_TRUE(log.calls.empty());
}

TEST(Events, TheGivenLockIsHeldAroundEachCallOnly) {
  Log log;
  VControl sender;
  Listener a(&log, "a"), b(&log, "b");
  sender.AddEventListener(&a, kEventTimer);
  sender.AddEventListener(&b, kEventTimer);
  vela::threading::VMutexID lock;
  sender.SendEvent(kEventTimer, 1, 2, 0, nullptr, &sender, &lock);
  // Both listeners must have seen the counter at 1, so the call to b adds no second hold to one
  // left over from a. Afterwards the lock is free and the counter is back at 0.
  EXPECT_TRUE(a.lockedDuringCall);
  EXPECT_TRUE(b.lockedDuringCall);
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_EQ(lock.Counter(), 0);

  // A prepared record (a timer's) goes out with its own lock and type.
  VEvent record;
  // A fresh record has a type outside the valid range, so it reaches nobody until PrepareEvent
  // sets one.
  EXPECT_EQ(record.type, -1);
  void* data = &record;
  EXPECT_EQ(VControl::PrepareEvent(record, kEventTimer, 1, 7, 0, data, &sender, &lock), data);
  record.time = 1234;
  // Still true from the first send, so it is cleared to make the check below depend on this one.
  a.lockedDuringCall = false;
  log.calls.clear();
  sender.SendEvent(&record);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.record, &record);
  EXPECT_EQ(a.last.time, 1234);  // PrepareEvent and SendEvent(VEvent*) leave the time alone
  EXPECT_TRUE(a.lockedDuringCall);
  sender.SendEvent(nullptr);
  record.type = 40;
  sender.SendEvent(&record);
  // Still the two calls from the prepared record: neither the null pointer nor type 40 reached a
  // listener.
  EXPECT_EQ(log.calls.size(), 2u);
}

TEST(Events, OwnHandlersAreEnabledPerType) {
  VControl c;
  for (int t = 0; t < 13; ++t) EXPECT_FALSE(c.EventHandled(t));
  c.EnableEventHandler(kEventTimer);
  c.EnableEventHandler(kEventTypeCount);
  c.EnableEventHandler(-1);
  EXPECT_TRUE(c.EventHandled(kEventTimer));
  EXPECT_FALSE(c.EventHandled(kEventTypeCount));
  EXPECT_FALSE(c.EventHandled(-1));
  c.DisableEventHandler(kEventTimer);
  EXPECT_FALSE(c.EventHandled(kEventTimer));
  EXPECT_EQ(c.eventManager.GetEventHandler(kEventTypeCount), nullptr);
  // 12 is the last valid type. It is not enabled at this point, yet its handler object exists:
  // enabling switches a handler on and does not create it.
  ASSERT_NE(c.eventManager.GetEventHandler(12), nullptr);
  EXPECT_EQ(c.eventManager.GetEventHandler(12)->Type(), 12);
}

}  // namespace
