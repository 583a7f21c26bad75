// The base of every on-screen element: a VControl owns one X window, its drawing context, its input
// record, its outgoing events and optionally a timer, an idle timer and tooltip data.
//
// Threads: the rule is VDisplayConnection.h's. Controls are created and destroyed under the drain lock and
// the GUI lock; their X events come from whichever thread drains the connection (the host's in effEditIdle,
// else the idle thread), under the GUI lock, as do timer ticks and the idle functions' work. Repaint
// requests may come from any thread: they only send X events.
#pragma once

#include <X11/Xlib.h>

#include <atomic>

#include "data/datastring.h"
#include "gui/core/VEvent.h"
#include "gui/core/VGeometry.h"
#include "gui/core/VInput.h"

class VGlobals;

namespace vela::threading {
class VTimer;
class VTimerIdle;
class VMutexID;
}  // namespace vela::threading

namespace vela::gui::context {
class VDrawing;
class VDrawRegion;
class VDrawBitmap;
}  // namespace vela::gui::context

namespace vela::gui {

class VToolTip;
class VToolTipData;

// Style bits read by the core; all other bits belong to the widgets.
enum VControlStyle : unsigned {
  kStyleHasChildren = 0x2,
  kStyleOutlinesOnHover = 0x4,
  kStyleCaptureOnPress = 0x8,
  kStyleDialog = 0x100,
  kStyleApplication = 0x200,
  kStyleNoSizeHints = 0x400,
  kStyleMenu = 0x800,
  kStyleWheelToParentA = 0x2000,
  kStyleKeepDecorations = 0x20000,
  kStyleFrame = 0x40000,
  kStyleFramedLook = 0x80000,
  kStyleHasTimer = 0x100000,
  kStyleWheelToParentB = 0x200000,
  kStyleDialogOnRoot = 0x400000,
  kStyleDialogFullMask = 0x800000,
};

enum VControlState : unsigned {
  kStateEnabled = 0x1,
  kStateMapped = 0x4,
  kStateConstructed = 0x8,
  kStateTooltip = 0x20,
  kStateMaximized = 0x80,
  kStateFocused = 0x100,
};

// The event mask every control window selects.
constexpr long kControlEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                   EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask |
                                   ExposureMask | VisibilityChangeMask | StructureNotifyMask | FocusChangeMask |
                                   PropertyChangeMask | OwnerGrabButtonMask;
static_assert(kControlEventMask == 0x163a07f, "control event mask");

class VIExtended {
 public:
  virtual ~VIExtended() = default;
};

class VControl : public VIExtended {
 public:
  using Text = vela::data::datastring<32, char>;
  using IdleFunction = void (**)(void*);

  // An empty control without a window.
  VControl();
  // Builds the window at once (VControl::Create). parentWindow: X window to create in when no parent
  // control is given (0: the root window). The final flag has no effect.
  VControl(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y, int width,
           int height, Window parentWindow = 0, bool flag = false);
  ~VControl() override;
  VControl(const VControl&) = delete;
  VControl& operator=(const VControl&) = delete;

  // The event procedure published (through a trampoline) in every window's "_XEventProc" property.
  // Runs on the thread that delivers X events. Ignores events for windows that are not live controls.
  static int eventProc(XEvent* event);
  // The control that holds the mouse capture, or null.
  static VControl* Capture() { return capture.load(); }

  // ---- virtual operations, in their fixed order ----
  virtual int Create(VGlobals* globals, VControl* parent, unsigned id, const char* title, int style, int x, int y,
                     int width, int height, Window parentWindow, bool flag);
  virtual void CreateContexts();
  virtual void CleanRessources();
  virtual void CleanUp();
  virtual void PrepareCleanUp();
  virtual void LoadControls() {}
  virtual void Reparent(Window window);
  virtual void ReparentChildren() {}
  virtual void Inherit(Window other);
  virtual void SetType(int) {}
  virtual void Enable(bool flag);
  virtual void EnableChildren(bool) {}
  virtual void Show();
  virtual void Hide();
  virtual void Reset() {}
  virtual void Toggle() {}
  virtual void Move(int dx, int dy);
  virtual void Move(const VPoint& offset) { Move(offset.x, offset.y); }
  virtual void Center();
  virtual void Center(VPoint& point);
  virtual void Foreground(bool flag);
  virtual void Minimized();
  virtual void WindowClose() {}
  virtual void WindowMinimize(bool) {}
  virtual void WindowMaximize(bool) {}
  virtual void CloseDialog() {}
  virtual void ClearState() {}
  virtual void CloseTip();
  virtual void Focussing(bool focus);
  virtual void Focus(bool take);
  virtual void FocusTopParent();
  virtual void ActivateOwner();
  virtual void Refresh();
  virtual void RefreshRectangle(const VRect& r);
  virtual void RefreshOutlines();
  virtual void RefreshRegion(context::VDrawRegion* region);
  virtual void RefreshArea(unsigned area);
  virtual void RefreshControls(long) {}
  virtual void Draw(const VRect& r);
  virtual void DrawRegion(context::VDrawRegion*) {}
  virtual void DrawArea(unsigned) {}
  virtual void DrawOutlines(const VRect& r);
  virtual void DrawBorder(const VRect& r);
  virtual void SetBitmaps(context::VDrawBitmap*, context::VDrawBitmap*) {}
  virtual void MousePosition(int x, int y);
  virtual bool* MouseState();
  virtual void MouseStateChanged(bool* /*state*/, int /*code*/) {}
  virtual void MousePosChanged(int /*dx*/, int /*dy*/) {}
  virtual void MouseTracker(bool) {}
  virtual bool MouseTracking();
  virtual void Modifiers(int xstate);
  virtual void KeyStateChanged(int /*key*/, bool /*pressed*/, int /*modifiers*/, int /*keyClass*/) {}
  virtual void UpdateModifiers(int, bool);
  virtual int Key(int, bool) { return 1; }
  virtual void MouseSetCapture();
  virtual void MouseReleaseCapture();
  virtual void MousePointer(int x, int y);
  virtual void SetDrawingMode(bool flag);
  virtual void SetBackgroundMode(bool flag);
  virtual void SetBackground(int pixel, bool on);
  virtual void SetBackgroundColour(bool on);
  virtual void SetBackgroundColour(int pixel);
  virtual int GetBackgroundColour();
  virtual int GetForegroundColour();
  virtual void SetColours(int background, int backgroundOn, int parentBackground, int foreground, int foregroundOn,
                          int text, int textActive);
  virtual void SetTextColour(int colour);
  virtual void SetTitleColour(bool) {}
  virtual void SetTitleText(const char* text);
  virtual int GetFrameColour(bool enabled, bool active);
  virtual void SetFrameColour(int enabled, int active, int disabled);
  virtual const Text& GetLabel() const { return title; }
  virtual void SetAlignment(int) {}
  virtual void SetOffset(VPoint) {}
  virtual void SetLabelOffset(VPoint&) {}
  virtual void SetTextSize(int) {}
  virtual void Highlight(bool, int, int, int) {}
  virtual void CreateTimer(int period, bool start);
  virtual void CreateIdleTimer(int period, bool flag);
  virtual void CreateIdleFunction(IdleFunction function, void* data);
  virtual void DestroyIdleTimer();
  virtual void DestroyIdleFunction();
  virtual void StartTimer(int period);
  virtual void StopTimer(bool destroy);
  // The caller owns the returned timer.
  virtual vela::threading::VTimer* AddTimer(int period, bool start);
  virtual void TimerProc(int) {}
  virtual void IdleProc() {}
  virtual void Run() {}
  virtual void Stop() {}
  virtual void ParseEvent(VEvent*) {}
  virtual void EnableHandlers() {}
  virtual void MenuProcess(short) {}
  virtual void ChangeMenu() {}
  virtual void ShowMenu(const VPoint&) {}
  virtual void CloseMenu() {}
  virtual void SetTooltip(VToolTip* tip, const char* text, int placement);
  virtual void SetTooltip(VToolTip* tip, const Text& text, int placement);
  virtual void SetTooltip(VToolTip* tip, VToolTipData* data, int placement);
  virtual void ShowTooltip(const VPoint& position);
  virtual void HideTooltip();
  virtual void EnableTooltip(bool flag);
  virtual void SetSize(int width, int height);
  virtual bool IsSubcontrol(unsigned id) const;
  virtual void SetRoundShape(bool round);

  // ---- non-virtual operations ----
  // Own enabled bit and that of every ancestor.
  bool Enabled() const;
  void SetPosition(int x, int y);
  // Reads position and size back from the server; Refresh() when redraw.
  void Resized(bool redraw);
  void GetClient2Screen(VPoint& point) const;
  void GetClient2Screen(int* x, int* y) const;
  void GetScreen2Client(VPoint& point) const;
  void GetScreen2Client(int* x, int* y) const;
  // The pointer's position in this control's client coordinates, asked of the server; false (point
  // untouched) without a window or when the pointer is on another screen. Any thread.
  bool GetPointerPosition(VPoint& point) const;
  // The pointer is inside the client rectangle, bounds included (0 <= x <= w, 0 <= y <= h).
  bool PointerInside() const;

  // Events (the receiver asks EventHandled(type) of itself first).
  bool EventHandled(int type) const { return eventManager.EventHandled(type); }
  void AddEventListener(VControl* listener, int type);
  void RemoveEventListener(VControl* listener, int type);
  void EnableEventHandler(int type) { eventManager.EnableHandler(type); }
  void DisableEventHandler(int type) { eventManager.DisableHandler(type); }
  // Fills this control's record and hands it to every listener of type on the caller's thread; the mutex,
  // when given, is held around each listener call. Returns the number of listeners (0 for a bad type).
  unsigned SendEvent(int type, int value1, int value2, float fvalue, void* data, VControl* sender,
                     vela::threading::VMutexID* mutex);
  // Hands a prepared record (a timer's) to every listener of its type; nothing for null or a bad type.
  void SendEvent(VEvent* record);
  static void* PrepareEvent(VEvent& record, int type, int value1, int value2, float fvalue, void* data,
                            VControl* sender, vela::threading::VMutexID* mutex);
  // Destroys the X window without deleting the object.
  void Destroy();

  // ---- accessors ----
  // The control's X window; 0 before creation and after destruction.
  Window GetWindow() const { return window; }
  Window GetParentWindow() const { return parentWindow; }
  unsigned GetId() const { return id; }
  unsigned GetStyle() const { return style; }
  unsigned GetState() const { return state; }
  VControl* GetParent() const { return parent; }
  VGlobals* GetGlobals() const { return globals; }
  context::VDrawing* GetDrawing() const { return drawing; }
  VInput* GetInput() const { return input; }
  const VRect& GetFrame() const { return frame; }
  const VRect& GetClient() const { return client; }
  bool IsMapped() const { return (state & kStateMapped) != 0; }
  bool IsDestroying() const { return destroying.load(); }
  VToolTipData* GetTooltipData() const { return tooltipData; }
  // Where the tooltip opens when the pointer enters (root coordinates); (0, 0) without tooltip support.
  VPoint TooltipPosition();
  vela::threading::VTimer* GetTimer() const { return timer; }
  vela::threading::VTimerIdle* GetIdleTimer() const { return idleTimer; }
  // Key of this control in the registry of live controls (the value of "_VELAWND"); 0 while it has none.
  unsigned long RegistryKey() const { return registryKey; }

  // ---- fields (widgets and the panel read and set them) ----
  VGlobals* globals;
  VControl* parent;
  unsigned id;
  int timerId;
  Text title;
  VRect frame;
  VRect client;
  unsigned style;
  // Read by repaint requests on the idle and timer threads while map notifications change it.
  std::atomic<unsigned> state;
  VEventManager eventManager;
  VEvent event;
  context::VDrawing* drawing;
  VInput* input;
  vela::threading::VTimer* timer;
  vela::threading::VTimerIdle* idleTimer;
  VToolTipData* tooltipData;
  bool interactive;
  std::atomic<bool> destroying;  // read by timer threads
  bool cleanedUp;
  Window window;
  Window parentWindow;
  Window previousFocus;
  Atom deleteAtom;

 protected:
  // Destroys the X window, leaves the registry and drops the capture; shared by the destructor and Destroy.
  void DestroyWindow();
  // Sends ev to the control's own window (propagate false) when mapped.
  void SendToSelf(XEvent& ev, long mask);
  void SendPaintMessage(const char* atomName, long l1, long l3, long l4);

 private:
  void BuildWindow(Window parentWindowArg, bool flag);
  void WriteDecorationHints(Display* display);
  void WriteIdentityProperties(Display* display);
  void SetFixedSizeHints(Display* display, int width, int height);
  int NextTimerId();

  unsigned long registryKey;
  static std::atomic<VControl*> capture;
};

// For its lifetime, Refresh() on the constructing thread leaves its request in Xlib's buffer, and the
// buffer is flushed once when the outermost batch of the thread ends: building and refreshing a whole
// panel then costs one write to the server instead of one per control. Outside a batch every Refresh()
// flushes at once, for callers on threads that make nothing else of the connection afterwards.
class VFlushBatch {
 public:
  VFlushBatch();
  ~VFlushBatch();
  VFlushBatch(const VFlushBatch&) = delete;
  VFlushBatch& operator=(const VFlushBatch&) = delete;
  // Whether the calling thread is inside a batch.
  static bool Active();
};

}  // namespace vela::gui
