// Control-to-control events: listeners per type, the sender's record, the walk that survives listeners
// registering and unregistering while it runs, and the optional lock around each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/VControl.h"
#include "threading/VMutex.h"

using namespace vela::gui;

namespace {

struct Log {
  std::vector<std::string> calls;
};

class Listener : public VControl {
 public:
  Listener(Log* log, const char* name) : log(log), name(name) {}
  void ParseEvent(VEvent* e) override {
    log->calls.push_back(name);
    last = *e;
    record = e;
    if (e->mutex) lockedDuringCall = e->mutex->IsLocked() && e->mutex->Counter() == 1;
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
  sender.AddEventListener(&a, 3);
  sender.AddEventListener(&b, 3);
  sender.AddEventListener(&a, 3);        // already registered
  sender.AddEventListener(nullptr, 3);   // ignored
  sender.AddEventListener(&other, 13);   // outside 0..12
  sender.AddEventListener(&other, -1);
  sender.AddEventListener(&other, 5);
  int payload = 0;
  EXPECT_EQ(sender.SendEvent(3, 1, 42, 0.5f, &payload, &sender, nullptr), 2u);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.record, &sender.event);  // one record, the sender's own
  EXPECT_EQ(b.last.type, 3);
  EXPECT_EQ(b.last.value1, 1);
  EXPECT_EQ(b.last.value2, 42);
  EXPECT_EQ(b.last.fvalue, 0.5f);
  EXPECT_EQ(b.last.data, &payload);
  EXPECT_EQ(b.last.sender, &sender);
  EXPECT_EQ(b.last.mutex, nullptr);
  EXPECT_EQ(sender.SendEvent(13, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  EXPECT_EQ(sender.SendEvent(-1, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  EXPECT_EQ(sender.SendEvent(4, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  EXPECT_EQ(log.calls.size(), 2u);

  sender.RemoveEventListener(&a, 3);
  sender.RemoveEventListener(&a, 3);  // not registered any more: nothing
  log.calls.clear();
  sender.SendEvent(3, 0, 0, 0, nullptr, &sender, nullptr);
  EXPECT_EQ(log.calls, std::vector<std::string>{"b"});
}

TEST(Events, TheWalkGoesByIndexWhileListenersComeAndGo) {
  Log log;
  VControl sender;
  Listener a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d");
  for (Listener* l : {&a, &b, &c}) sender.AddEventListener(l, 3);
  // a leaves and brings d: b moves into a's place and is passed over, d joins the same walk.
  a.action = [&](Listener*) {
    sender.RemoveEventListener(&a, 3);
    sender.AddEventListener(&d, 3);
  };
  EXPECT_EQ(sender.SendEvent(3, 0, 0, 0, nullptr, &sender, nullptr), 3u);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "c", "d"}));
  // The last listener removing everyone ends the walk.
  log.calls.clear();
  d.action = [&](Listener*) {
    for (Listener* l : {&b, &c, &d}) sender.RemoveEventListener(l, 3);
  };
  sender.SendEvent(3, 0, 0, 0, nullptr, &sender, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b", "c", "d"}));
  log.calls.clear();
  EXPECT_EQ(sender.SendEvent(3, 0, 0, 0, nullptr, &sender, nullptr), 0u);
  EXPECT_TRUE(log.calls.empty());
}

TEST(Events, TheGivenLockIsHeldAroundEachCallOnly) {
  Log log;
  VControl sender;
  Listener a(&log, "a"), b(&log, "b");
  sender.AddEventListener(&a, 9);
  sender.AddEventListener(&b, 9);
  vela::threading::VMutexID lock;
  sender.SendEvent(9, 1, 2, 0, nullptr, &sender, &lock);
  EXPECT_TRUE(a.lockedDuringCall);
  EXPECT_TRUE(b.lockedDuringCall);
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_EQ(lock.Counter(), 0);

  // A prepared record (a timer's) goes out with its own lock and type.
  VEvent record;
  EXPECT_EQ(record.type, -1);
  void* data = &record;
  EXPECT_EQ(VControl::PrepareEvent(record, 9, 1, 7, 0, data, &sender, &lock), data);
  record.time = 1234;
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
  EXPECT_EQ(log.calls.size(), 2u);
}

TEST(Events, OwnHandlersAreEnabledPerType) {
  VControl c;
  for (int t = 0; t < 13; ++t) EXPECT_FALSE(c.EventHandled(t));
  c.EnableEventHandler(9);
  c.EnableEventHandler(13);
  c.EnableEventHandler(-1);
  EXPECT_TRUE(c.EventHandled(9));
  EXPECT_FALSE(c.EventHandled(13));
  EXPECT_FALSE(c.EventHandled(-1));
  c.DisableEventHandler(9);
  EXPECT_FALSE(c.EventHandled(9));
  EXPECT_EQ(c.eventManager.GetEventHandler(13), nullptr);
  ASSERT_NE(c.eventManager.GetEventHandler(12), nullptr);
  EXPECT_EQ(c.eventManager.GetEventHandler(12)->Type(), 12);
}

}  // namespace
