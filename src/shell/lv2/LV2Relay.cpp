#include "shell/lv2/LV2Relay.h"

#include <thread>

namespace quillon::lv2 {

void EditorRelay::Attach(VEditorInterface* editor, HostSink* hostSink) {
  sink.store(hostSink);
  target.store(editor);
}

void EditorRelay::Detach() {
  target.store(nullptr);
  sink.store(nullptr);
  // A call that began before the stores may still run on another thread: it ends within a few
  // instructions of flag stores, so a yielding wait is short.
  while (inUse.load() != 0) std::this_thread::yield();
}

void EditorRelay::update() {
  Use use(*this);
  if (VEditorInterface* e = target.load()) e->update();
}

void EditorRelay::postUpdate() {
  Use use(*this);
  if (VEditorInterface* e = target.load()) e->postUpdate();
}

void EditorRelay::updateIndexed() {
  Use use(*this);
  if (VEditorInterface* e = target.load()) e->updateIndexed();
}

void EditorRelay::postUpdateIndexed(long index) {
  Use use(*this);
  if (VEditorInterface* e = target.load()) e->postUpdateIndexed(index);
}

void EditorRelay::updateAtIndex(long index) {
  Use use(*this);
  if (VEditorInterface* e = target.load()) e->updateAtIndex(index);
}

bool EditorRelay::Automate(int index, float value) {
  Use use(*this);
  HostSink* s = sink.load();
  if (!s) return false;
  s->Automate(index, value);
  return true;
}

bool EditorRelay::SizeWindow(int width, int height) {
  Use use(*this);
  HostSink* s = sink.load();
  return s && s->SizeWindow(width, height);
}

bool EditorRelay::CanResize() {
  Use use(*this);
  HostSink* s = sink.load();
  return s && s->CanResize();
}

}  // namespace quillon::lv2
