// The message box behind VInfo and the dialogs it is made of: sizes for its texts, one window reused by
// every call, the OK button (and only it) closing the box, the box working although nobody delivers its
// events, the modal loop reading only the plug-in's own connection, and the start-up refusals in the box.
#include <gtest/gtest.h>
#include <unistd.h>

// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "HostEditor.h"
#include "TestSupport.h"
#include "VSTPluginDriver.h"
#include "XDrawFixture.h"
#include "editor/VPluginEditor.h"
#include "engine/VSTPlugin.h"
#include "gui/context/VDrawFont.h"
#include "gui/core/VDisplay.h"
#include "gui/dialog/VInfoBox.h"
#include "gui/dialog/VMessageDialog.h"
#include "shell/module/Entry.h"
#include "shell/VInfo.h"
#include "shell/VPlugin.h"
#include "system/VSystemData.h"
#include "threading/VTimerIdle.h"

using namespace vela::gui;
using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::test::Pixels;

namespace {

int C(int index) { return VStaticData::TableColour(index); }

class DialogTest : public quillon::test::XDrawTest {
 protected:
  void SetUp() override {
    XDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(quillon::test::ToolkitReady());
    own = LoadTimeDisplay();
    ASSERT_NE(own, nullptr);
    input = XOpenDisplay(nullptr);
    ASSERT_NE(input, nullptr);
  }
  void TearDown() override {
    WithInfoDialog([](VMessageDialog* d) {
      if (d) d->CloseDialog();
    });
    WaitFor([] { return !InfoDrainRunning(); });
    host.reset();
    if (input) XCloseDisplay(input);
    XDrawTest::TearDown();
  }

  // Polls for up to two seconds; the result of the last poll.
  static bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
    for (int waited = 0; waited < ms; waited += 2) {
      if (done()) return true;
      usleep(2000);
    }
    return done();
  }
  bool Viewable(Window w) { return quillon::test::Attributes(input, w).map_state == IsViewable; }
  // The control's frame as the server has it: position in root coordinates, size.
  VRect OnScreen(Window w) {
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(input, w, DefaultRootWindow(input), 0, 0, &x, &y, &child);
    const XWindowAttributes a = quillon::test::Attributes(input, w);
    return VRect(x, y, x + a.width, y + a.height);
  }
  // A real left click (XTest, from a connection of its own) in the middle of window.
  void Click(Window w) {
    const VRect r = OnScreen(w);
    XTestFakeMotionEvent(input, DefaultScreen(input), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, CurrentTime);
    XTestFakeButtonEvent(input, 1, True, CurrentTime);
    XTestFakeButtonEvent(input, 1, False, 20);
    XFlush(input);
  }
  int TitleWidth(VMessageDialog* d, const char* text) {
    return d->GetTitleFont()->TextWidth(text, static_cast<int>(std::strlen(text)));
  }
  int MessageWidth(VMessageDialog* d, const char* text) {
    return d->GetMessageFont()->TextWidth(text, static_cast<int>(std::strlen(text)));
  }
  int MessageLine(VMessageDialog* d) { return d->GetMessageFont()->Ascent() + d->GetMessageFont()->Descent(); }
  // The size rule of the box for m (the wider of message and title) and the message's total height.
  void ExpectLayout(VMessageDialog* d, int m, int total) {
    const int c = total + 88;
    EXPECT_EQ(d->GetFrame().Width(), m + 64);
    EXPECT_EQ(d->GetFrame().Height(), c + 40);
    EXPECT_EQ(d->GetTitleLabel()->GetFrame(), VRect(10, 10, 10 + m + 44, 30));
    EXPECT_EQ(d->GetMessageLabel()->GetFrame(), VRect(10, 40, 10 + m + 44, 40 + c - 50));
    EXPECT_EQ(d->GetButton()->GetFrame().TopLeft(), VPoint((m + 64) / 2 - 20, c));
    const VRect server = OnScreen(d->GetWindow());
    EXPECT_EQ(server.Width(), m + 64);
    EXPECT_EQ(server.Height(), c + 40);
  }

  // Runs use on the box under its lock (the idle thread's drain changes the box while it is shown).
  void Box(const std::function<void(VMessageDialog*)>& use) {
    WithInfoDialog([&](VMessageDialog* d) {
      ASSERT_NE(d, nullptr);
      use(d);
    });
  }

  Display* own = nullptr;
  Display* input = nullptr;
  std::unique_ptr<EditorWindow> host;
};

TEST_F(DialogTest, AnEmptyTextGivesTheMinimumBoxCentredOnItsMonitor) {
  ShowInfo("", "Quillon");
  Box([&](VMessageDialog* d) {
    EXPECT_TRUE(d->IsShown());
    ExpectLayout(d, TitleWidth(d, "Quillon"), 0);
    EXPECT_EQ(d->GetButton()->GetFrame().y1, 88);
    EXPECT_EQ(d->GetFrame().Height(), 128);
    VDisplay monitors;
    monitors.AllMonitorRects();
    const VRect* monitor = monitors.MonitorFor(VPoint(d->GetFrame().x1, d->GetFrame().y1));
    ASSERT_NE(monitor, nullptr);
    const VPoint centred = VDisplay::CenterPosition(*monitor, d->GetFrame().Width(), d->GetFrame().Height());
    EXPECT_EQ(OnScreen(d->GetWindow()).TopLeft(), centred);
  });
  // An empty title measures 0: the box is as small as it gets.
  ShowInfo("", "");
  Box([&](VMessageDialog* d) { ExpectLayout(d, 0, 0); });
}

TEST_F(DialogTest, MessageLinesAreMeasuredWithEmptyLinesAsHighAsTheLineBefore) {
  ShowInfo("first line\n\nthird", "");
  Box([&](VMessageDialog* d) {
    const int lh = MessageLine(d);
    const int widest = std::max(MessageWidth(d, "first line"), MessageWidth(d, "third"));
    ExpectLayout(d, widest, 3 * lh);
    EXPECT_STREQ(d->GetMessageLabel()->GetLabel().Text(), "first line\n\nthird");
    const struct {
      const char* text;
      int lines;
    } cases[] = {{"", 0}, {"one", 1}, {"\nafter an empty first line", 2}, {"trailing\n", 2}, {"a\n\n\nb", 4}};
    for (const auto& k : cases) {
      SCOPED_TRACE(k.text);
      EXPECT_EQ(VMessageDialog::MeasureMessage(k.text, d->GetMessageFont()).total, k.lines * lh);
    }
    EXPECT_EQ(VMessageDialog::MeasureMessage("text", nullptr).total, 0);  // no font: the minimum box
  });
}

TEST_F(DialogTest, TwoCallsReuseOneWindowSizedForTheSecondText) {
  ShowInfo("short", "Quillon");
  VMessageDialog* first = InfoDialog();
  ASSERT_NE(first, nullptr);
  Window window = 0;
  Box([&](VMessageDialog* d) { window = d->GetWindow(); });
  const char* second = "a considerably longer second message\nover two lines";
  ShowInfo(second, "Quillon");
  EXPECT_EQ(InfoDialog(), first);
  Box([&](VMessageDialog* d) {
    EXPECT_EQ(d->GetWindow(), window);
    EXPECT_STREQ(d->GetMessage().Text(), second);
    EXPECT_STREQ(d->GetMessageLabel()->GetLabel().Text(), second);
    EXPECT_STREQ(d->GetTitleLabel()->GetLabel().Text(), "Quillon");
    ExpectLayout(d, MessageWidth(d, "a considerably longer second message"), 2 * MessageLine(d));
  });
  XSync(own, False);
  EXPECT_EQ(quillon::test::TopLevelsNamed(input, "Quillon"), 1);
}

TEST_F(DialogTest, OnlyTheOkButtonsPressClosesTheBox) {
  ShowInfo("press OK", "Quillon");
  Box([&](VMessageDialog* d) {
    VControl* ok = d->GetButton();
    struct Case {
      const char* name;
      int type;
      int value2;
      VControl* sender;
      bool closes;
    };
    const Case cases[] = {
        {"another sender", 3, 1, d->GetMessageLabel(), false},
        {"no sender", 3, 1, nullptr, false},
        {"OK released", 3, 0, ok, false},
        {"a value change of OK", 5, 1, ok, false},
        {"OK pressed", 3, 1, ok, true},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      ASSERT_TRUE(d->IsShown());
      ok->GetInput()->x = 7;
      VEvent event;
      event.type = k.type;
      event.value1 = 1;
      event.value2 = k.value2;
      event.sender = k.sender;
      d->ParseEvent(&event);
      EXPECT_EQ(d->IsShown(), !k.closes);
      EXPECT_EQ(ok->GetInput()->x, k.closes ? -1 : 7);  // the button forgets its interaction
    }
    XSync(own, False);
    EXPECT_FALSE(Viewable(d->GetWindow()));
  });
  // The button's own notification reaches the box as its listener.
  ShowInfo("again", "Quillon");
  Box([&](VMessageDialog* d) {
    ASSERT_TRUE(d->IsShown());
    VControl* ok = d->GetButton();
    EXPECT_EQ(ok->SendEvent(kEventNotify, 1, 1, 0.0f, nullptr, ok, nullptr), 1u);
    EXPECT_FALSE(d->IsShown());
  });
}

TEST_F(DialogTest, TheOkButtonWorksInHostsThatDeliverNothing) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(input, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTest";
  // Nobody in this test reads any connection: no host connection at all, then a host's window open (the
  // box stays on the plug-in's own connection, where the host would never see its events).
  for (const bool withHost : {false, true}) {
    SCOPED_TRACE(withHost ? "a host window open" : "no host connection");
    if (withHost) {
      host = std::make_unique<EditorWindow>(EditorMode::kWindowProperty, 200, 100);
      ASSERT_TRUE(host->Valid());
      ASSERT_EQ(ActiveDisplay(), LoadTimeDisplay());
    }
    ShowInfo("Failed to load plugin\n(Reason: Host not supported (Usine))", "Quillon");
    EXPECT_TRUE(InfoDrainRunning());
    Window box = 0, ok = 0;
    VRect frame, button;
    Box([&](VMessageDialog* d) {
      box = d->GetWindow();
      ok = d->GetButton()->GetWindow();
      frame = d->GetFrame();
      button = d->GetButton()->GetFrame();
    });
    ASSERT_TRUE(WaitFor([&] { return Viewable(ok); }));
    // Drawn by the drain: the button's background shows.
    EXPECT_TRUE(WaitFor([&] {
      const Pixels p = Read(box, frame.Width(), frame.Height());
      return p.width > 0 && p.At(button.x1 + 3, button.y1 + 10) == static_cast<unsigned long>(C(kColourGrey44));
    }));
    if (!withHost) {
      EXPECT_TRUE(SavePng(box, frame.Width(), frame.Height(), quillon::test::OutputPath("message-box.png")));
    }
    Click(ok);
    EXPECT_TRUE(WaitFor([&] { return !InfoDialog()->IsShown(); }));
    EXPECT_TRUE(WaitFor([&] { return !Viewable(box); }));
    EXPECT_TRUE(WaitFor([] { return !InfoDrainRunning(); }));  // the drain stops with the box
    if (withHost) {
      // The host's connection saw none of it.
      XSync(host->GetDisplay(), False);
      XEvent ev;
      EXPECT_FALSE(XCheckTypedEvent(host->GetDisplay(), ButtonPress, &ev));
    }
  }
}

// Controls with idle timers make the idle thread call every idle function (the box's drain included) under
// the GUI lock, the display lock of the plug-in's connection here. Messages shown meanwhile must not wait
// for each other's locks in opposite orders.
std::atomic<int> idleCalls{0};
void BusyIdle(void*) {
  ++idleCalls;
  if (Display* d = ActiveDisplay()) XSync(d, False);  // some Xlib work under the GUI lock
}
void (*busyIdle)(void*) = &BusyIdle;

TEST_F(DialogTest, MessagesWhileTheIdleThreadHoldsTheGuiLockNeverDeadlock) {
  VGlobals globals;
  VControl control(&globals, nullptr, 1, "idle", 0, 0, 0, 10, 10, 0);
  control.CreateIdleTimer(50, false);
  control.CreateIdleFunction(&busyIdle, nullptr);
  idleCalls = 0;
  auto messages = std::async(std::launch::async, [] {
    // Close together for half a second: the drain's passes find the box busy again and again.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
      ShowInfo(i % 2 ? "odd\nmessage" : "even message", "Quillon");
      usleep(500);
    }
  });
  if (messages.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Deadlocked threads would hold the process at exit: end it here with the failure reported.
    ADD_FAILURE() << "ShowInfo and the idle thread block each other";
    std::fflush(stdout);
    std::_Exit(1);
  }
  messages.get();
  EXPECT_TRUE(WaitFor([] { return idleCalls.load() > 2; }));
  EXPECT_TRUE(InfoDrainRunning());
  control.DestroyIdleFunction();
  control.DestroyIdleTimer();
}

TEST_F(DialogTest, TheModalLoopReadsOnlyThePluginsOwnConnection) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(input, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTest";
  host = std::make_unique<EditorWindow>(EditorMode::kWindowProperty, 200, 100);
  ASSERT_TRUE(host->Valid());
  VMessageDialog dialog;
  ASSERT_NE(dialog.GetWindow(), 0u);
  // An event waiting on the host's connection, which the loop must leave alone.
  XEvent mine{};
  mine.xclient.type = ClientMessage;
  mine.xclient.window = host->GetWindow();
  mine.xclient.message_type = XInternAtom(host->GetDisplay(), "QUILLON_TEST_HOST_EVENT", False);
  mine.xclient.format = 32;
  XSendEvent(host->GetDisplay(), host->GetWindow(), False, NoEventMask, &mine);
  XSync(host->GetDisplay(), False);

  // Ends it from outside when a check failed, so that the test never hangs.
  auto endFromOutside = [&] {
    XEvent protocols{};
    protocols.xclient.type = ClientMessage;
    protocols.xclient.window = dialog.GetWindow();
    protocols.xclient.message_type = XInternAtom(input, "WM_PROTOCOLS", False);
    protocols.xclient.format = 32;
    XSendEvent(input, dialog.GetWindow(), False, NoEventMask, &protocols);
    XFlush(input);
  };

  // The OK button ends the loop and closes the dialog.
  auto loop = std::async(std::launch::async, [&] { dialog.ShowModal("modal", "Quillon"); });
  EXPECT_TRUE(WaitFor([&] { return Viewable(dialog.GetButton()->GetWindow()); }));
  usleep(20000);  // the loop has drawn the box
  Click(dialog.GetButton()->GetWindow());
  if (loop.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the OK button did not end the modal loop";
    endFromOutside();
  }
  loop.get();
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_FALSE(dialog.IsRunning());

  // A window-manager protocol message ends it at once; the dialog stays shown.
  auto second = std::async(std::launch::async, [&] { dialog.ShowModal(); });
  EXPECT_TRUE(WaitFor([&] { return Viewable(dialog.GetWindow()); }));
  endFromOutside();
  if (second.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "WM_PROTOCOLS did not end the modal loop";
    dialog.CloseDialog();
    endFromOutside();
  }
  second.get();
  EXPECT_TRUE(dialog.IsShown());
  EXPECT_TRUE(Viewable(dialog.GetWindow()));
  dialog.CloseDialog();

  XEvent back;
  EXPECT_TRUE(XCheckTypedWindowEvent(host->GetDisplay(), host->GetWindow(), ClientMessage, &back));
}

VEditorInterface* RealEditor(VPlugin* plugin, VGlobals* globals, int& status) {
  return new VPluginEditor(plugin, globals, status);
}

std::unique_ptr<vela::system::VSystemData> Machine(const std::string& cpuinfo) {
  vela::system::VSystemPaths paths;
  paths.cpuinfo = quillon::test::FixturePath("system/cpuinfo/" + cpuinfo);
  paths.ostype = quillon::test::FixturePath("system/kernel/ostype");
  paths.osrelease = quillon::test::FixturePath("system/kernel/osrelease-6.1.0-18-amd64");
  paths.version = quillon::test::FixturePath("system/kernel/version");
  auto sd = std::make_unique<vela::system::VSystemData>(paths);
  sd->getOSInfos();
  sd->getCPUInfos();
  return sd;
}

TEST_F(DialogTest, StartUpRefusalsAppearInTheBox) {
  InstallInfoBox();
  VPlugin::editorFactory = &RealEditor;
  const struct {
    const char* cpuinfo;
    const char* product;
    const char* text;
  } cases[] = {
      {"pentium-no-mmx.txt", "test host",
       "Failed to load plugin\n(Reason: System not supported\nPlease check the requirements)"},
      {"intel-core-i5-4cores.txt", "Usine", "Failed to load plugin\n(Reason: Host not supported (Usine))"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.product);
    quillon::test::TestHost().product = k.product;
    auto sd = Machine(k.cpuinfo);
    EXPECT_EQ(vela::shell::StartPlugin(&quillon::test::TestHostCallback, *sd), nullptr);
    Window window = 0;
    Box([&](VMessageDialog* d) {
      EXPECT_TRUE(d->IsShown());
      EXPECT_STREQ(d->GetMessageLabel()->GetLabel().Text(), k.text);
      EXPECT_STREQ(d->GetTitleLabel()->GetLabel().Text(), "Quillon");
      window = d->GetWindow();
      d->CloseDialog();
    });
    char* name = nullptr;
    XSync(own, False);
    ASSERT_TRUE(XFetchName(input, window, &name) && name);
    EXPECT_STREQ(name, "Quillon");
    XFree(name);
  }
  VPlugin::editorFactory = nullptr;
  vela::shell::SetInfoSink(nullptr);
}

}  // namespace
