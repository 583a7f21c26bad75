// The editor as the plug-in object and the engine see it: the host's editor opcodes (AEffEditor), the
// host the editor identified, and the five update operations. VPluginEditor in the GUI library implements
// it; the engine library holds only this, so it links without the GUI and without X11.
#pragma once

#include "platform/vst/AEffEditor.h"

class VEditorInterface : public AEffEditor {
 public:
  using AEffEditor::AEffEditor;

  // Redraw everything now / request it; the post* forms only store flags (no lock, no allocation, no X
  // call) and may be called from any thread, the audio thread included.
  virtual void update() = 0;
  virtual void postUpdate() = 0;
  // Redraw the controls whose indexed flags are set / set the flag of one parameter (any thread, as above).
  virtual void updateIndexed() = 0;
  virtual void postUpdateIndexed(long index) = 0;
  // Redraw the controls of one parameter now.
  virtual void updateAtIndex(long index) = 0;

  // effEditIdle, on the host's GUI thread (the plug-in's dispatcher passes it on); nothing by default.
  virtual void HostIdle() {}

  // Called by the plug-in object right before it deletes the editor, on the host's thread: the editor
  // closes (an open one is left open by hosts that send no effEditClose) and no other thread uses it any
  // more when this returns; nothing is sent to the host. Nothing by default.
  virtual void Retire() {}

  // The host identified at construction (0 unknown); read by the plug-in's refusal message.
  virtual int HostCode() const = 0;
};
