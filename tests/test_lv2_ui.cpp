// The LV2 UI as a host shows it, through libsuil under X: the editor embedded in the host's window, a real
// click on a matrix cell changing the state the DSP saves, a click on Thru writing its control port through
// the write function, and many create/destroy cycles (also with the host's window destroyed first) that
// leave no thread, window or connection behind.
#include <gtest/gtest.h>

// The LV2 headers before X11's: Xlib's Bool and None macros would clash with their names.
#include "LV2Host.h"
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <suil/suil.h>

#include <chrono>
#include <thread>

#include "EditorTestSupport.h"
#include "Watchdog.h"

namespace quillon::test::lv2 {
namespace {

constexpr const char* kUiUri = "http://velaworks.example/plugins/quillon#ui";
// Where the panel puts the grid and the Thru switch (its layout).
constexpr int kGridX = 25, kGridY = 70, kCell = 4;
constexpr int kThruX = 393 + 22, kThruY = 15 + 10;

int OpenFiles() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

// A host window and the UI in it, through suil, on the DSP instance of the test.
class Host {
 public:
  Host(Instance& dsp, UridMap& urids) : dsp(dsp) {
    display = XOpenDisplay(nullptr);
    suilHost = suil_host_new(&Write, &PortIndex, nullptr, nullptr);
    resizeFeature.handle = this;
    resizeFeature.ui_resize = &Resize;
    mapFeature = {LV2_URID__map, &urids.map};
    resize = {LV2_UI__resize, &resizeFeature};
    instanceAccess = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(dsp.instance)};
  }
  ~Host() {
    Close();
    DestroyParent();
    suil_host_free(suilHost);
    if (display) XCloseDisplay(display);
  }

  bool MakeParent() {
    int x = 0, y = 0;
    EditorPlace(display, x, y);
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, quillon::kEditorWidth,
                                 quillon::kEditorHeight, 0, 0, 0);
    XMapRaised(display, parent);
    XSync(display, False);
    return parent != 0;
  }
  void DestroyParent() {
    if (!parent) return;
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = 0;
  }

  bool Open() {
    parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature* features[] = {&mapFeature, &parentFeature, &instanceAccess, &resize, nullptr};
    const std::string bundle = BundlePath();
    ui = suil_instance_new(suilHost, this, LV2_UI__X11UI, kUri, kUiUri, LV2_UI__X11UI, bundle.c_str(),
                           (bundle + "quillon-ui.so").c_str(), features);
    if (!ui) return false;
    idle = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(ui, LV2_UI__idleInterface));
    // As hosts do: every control port's value once.
    for (uint32_t i = 0; i < 6; ++i) suil_instance_port_event(ui, kFirstSwitch + i, sizeof(float), 0, &dsp.switches[i]);
    return true;
  }
  void Close() {
    if (ui) suil_instance_free(ui);
    ui = nullptr;
    idle = nullptr;
  }
  Window Widget() const { return ui ? reinterpret_cast<Window>(suil_instance_get_widget(ui)) : 0; }

  // The host's GUI loop: the UI's idle call, then the condition; false when it did not hold in time.
  template <typename Predicate>
  bool Pump(int ms, Predicate done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (idle) idle->idle(suil_instance_get_handle(ui));
      XSync(display, False);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  bool Viewable(Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
  }

  Instance& dsp;
  Display* display = nullptr;
  Window parent = 0;
  SuilHost* suilHost = nullptr;
  SuilInstance* ui = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  std::vector<std::pair<uint32_t, float>> writes;
  std::vector<std::pair<int, int>> sizes;

 private:
  static void Write(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    auto* self = static_cast<Host*>(controller);
    if (protocol != 0 || size != sizeof(float)) return;
    const float value = *static_cast<const float*>(buffer);
    self->writes.push_back({port, value});
    // The host's control port: the DSP reads it at its next run.
    if (port >= kFirstSwitch && port < kFirstSwitch + 6) self->dsp.switches[port - kFirstSwitch] = value;
  }
  static uint32_t PortIndex(SuilController, const char*) { return LV2UI_INVALID_PORT_INDEX; }
  static int Resize(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<Host*>(handle)->sizes.push_back({width, height});
    return 0;
  }

  LV2UI_Resize resizeFeature{};
  LV2_Feature mapFeature{}, parentFeature{}, instanceAccess{}, resize{};
};

class Lv2Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(world.plugin, nullptr);
    dsp = std::make_unique<Instance>(world, urids);
    ASSERT_TRUE(*dsp);
    dsp->Activate();
    dsp->Run(64);
    host = std::make_unique<Host>(*dsp, urids);
    ASSERT_NE(host->display, nullptr);
  }
  void TearDown() override {
    host.reset();
    dsp.reset();
  }
  // Program 1's routing bit (input, output) in the bank the DSP saves.
  bool SavedRoute(int input, int output) {
    const StateMap s = dsp->Save();
    const auto& bank = s.at(urids.Id("http://velaworks.example/plugins/quillon#bank")).data;
    return (bank[96 + 16 * input + output / 8] >> (output % 8)) & 1;
  }

  World world;
  UridMap urids;
  std::unique_ptr<Instance> dsp;
  std::unique_ptr<Host> host;
};

TEST_F(Lv2Ui, TheEditorInTheHostsWindowEditsTheStateAndWritesThePorts) {
  Watchdog watchdog(60, "the embedded editor");
  ASSERT_TRUE(host->MakeParent());
  ASSERT_TRUE(host->Open());
  const Window widget = host->Widget();
  ASSERT_NE(widget, 0u);
  Window root = 0, parentOfWidget = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(host->display, widget, &root, &parentOfWidget, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parentOfWidget, host->parent) << "embedded in ui:parent";
  EXPECT_EQ(host->sizes, (std::vector<std::pair<int, int>>{{quillon::kEditorWidth, quillon::kEditorHeight}}))
      << "its size through ui:resize";
  ASSERT_TRUE(host->Pump(5000, [&] { return host->Viewable(widget); }));

  // Input 60 to output 64: identity routing has no such cell yet.
  ASSERT_FALSE(SavedRoute(60, 64));
  ClickAt(host->display, widget, kGridX + 60 * kCell + 2, kGridY + 64 * kCell + 2);
  EXPECT_TRUE(host->Pump(5000, [&] { return SavedRoute(60, 64); })) << "the click reached the saved state";
  dsp->Run(64);
  dsp->Run(64);
  EXPECT_EQ(dsp->Run(64, {{3, {0x90, 60, 100}}}).size(), 2u) << "and the routing: 60 and 64";

  // Past the double-click time of the last click, then Thru.
  host->Pump(400, [] { return false; });
  host->writes.clear();
  ClickAt(host->display, widget, kThruX, kThruY);
  EXPECT_TRUE(host->Pump(5000, [&] {
    for (const auto& [port, value] : host->writes)
      if (port == kFirstSwitch + kThru && value == 1.0f) return true;
    return false;
  })) << "the Thru port was written through the write function";
  dsp->Run(64);
  EXPECT_EQ(dsp->Run(64, {{0, {0xB0, 7, 90}}}).size(), 1u) << "Thru on: a controller passes";

  // The engine's own change (Thru off with a program whose Thru is off) reaches the port too.
  host->writes.clear();
  dsp->switches[kPresetChange] = 1.0f;
  suil_instance_port_event(host->ui, kFirstSwitch + kPresetChange, sizeof(float), 0, &dsp->switches[kPresetChange]);
  dsp->Run(64, {{0, {0xC1, 4}}});
  EXPECT_TRUE(host->Pump(5000, [&] {
    for (const auto& [port, value] : host->writes)
      if (port == kFirstSwitch + kThru && value == 0.0f) return true;
    return false;
  })) << "a Program Change to a program without Thru: the host's Thru follows";
}

TEST_F(Lv2Ui, ManyOpeningsLeaveNoThreadWindowOrConnectionBehind) {
  Watchdog watchdog(240, "UI create/destroy cycles");
  // The first opening loads the UI module and the toolkit: what it leaves is the baseline.
  ASSERT_TRUE(host->MakeParent());
  ASSERT_TRUE(host->Open());
  host->Close();
  host->DestroyParent();
  const int threads = ThreadCount(), windows = CountWindows(host->display), files = OpenFiles();
  for (int cycle = 0; cycle < 200; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(host->MakeParent());
    ASSERT_TRUE(host->Open());
    ASSERT_NE(host->Widget(), 0u);
    host->Pump(0, [] { return true; });
    // Every other time the host destroys its window before the UI's cleanup (as Qtractor does).
    if (cycle % 2 == 1) host->DestroyParent();
    host->Close();
    host->DestroyParent();
  }
  // The editor's threads end once stopped: wait (for a bounded time) until they have.
  host->Pump(5000, [&] { return ThreadCount() <= threads; });
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(CountWindows(host->display), windows);
  EXPECT_EQ(OpenFiles(), files);
}

}  // namespace
}  // namespace quillon::test::lv2
