// The editor's panel in our host: its tables, texts and ids, and what real clicks on its controls do to the
// engine's program and to the MIDI the engine then routes.
#include "PanelTestSupport.h"

using quillon::host::EditorMode;
using quillon::test::Contains;
using quillon::test::Midi;
using quillon::test::OpenPanel;
using quillon::test::ReadPixel;
using quillon::test::RecordingPanel;

namespace {

int Colour(int entry) { return VStaticData::TableColour(entry); }

std::string LabelOf(const vela::gui::VControl* c) { return c->GetLabel().Text(); }

// The last line of a control's tooltip, as laid out in the tooltip.
std::string LastTipLine(const vela::gui::VControl* c) {
  const vela::gui::VToolTipData* data = c->GetTooltipData();
  if (!data || data->objects.empty()) return "";
  auto* line = dynamic_cast<const vela::gui::VTextObjectX*>(data->objects.back());
  return line ? line->text.Text() : "";
}

class Panel : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X();
    int x = 0, y = 0;
    if (!quillon::test::EditorPlace(vela::gui::LoadTimeDisplay(), x, y))
      GTEST_SKIP() << "screen too small for the editor";
  }
};

TEST_F(Panel, NoteTablesButtonTextsTooltipsAndConsecutiveIds) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;

  const struct {
    int entry;
    const char* text;
  } labels[] = {{0, "[None]"},        {1, "C -1 | 000"},   {10, "A -1 | 009"},
                {61, "C  4 | 060"},   {100, "D# 7 | 099"}, {128, "G  9 | 127"}};
  for (const auto& l : labels) EXPECT_STREQ(panel->noteLabels[l.entry].Text(), l.text) << l.entry;
  // The matrix has its own copy, one entry less (no "[None]").
  ASSERT_NE(panel->matrix->noteNames, nullptr);
  EXPECT_TRUE(panel->matrix->ownsNoteNames);
  EXPECT_STREQ(panel->matrix->noteNames[60].Text(), "C  4 | 060");
  EXPECT_STREQ(panel->matrix->noteNames[127].Text(), "G  9 | 127");
  EXPECT_NE(panel->matrix->noteNames[0].Text(), panel->noteLabels[1].Text());

  ASSERT_EQ(panel->channelButtons.size(), 17u);
  for (int c = 1; c <= 16; ++c) {
    SCOPED_TRACE(c);
    auto* button = panel->channelButtons[c - 1];
    char text[4];
    std::snprintf(text, sizeof(text), "%02d", c);
    EXPECT_EQ(LabelOf(button), text);
    EXPECT_EQ(LastTipLine(button), "(Channel = " + std::to_string(c) + ")");
  }
  EXPECT_EQ(LabelOf(panel->channelButtons[16]), "As Input");
  EXPECT_EQ(LastTipLine(panel->channelButtons[16]), "(same as input)");

  // Every child in the order of creation has the next id.
  const vela::gui::VControl* order[] = {
      panel->logoLabel,        panel->thruButton,       panel->clearButton,    panel->resetButton,
      panel->copyButton,       panel->pasteButton,      panel->presetsButton,  panel->highlightButton,
      panel->labelsButton,     panel->convertButton,    panel->learnInButton,  panel->inputDisplay,
      panel->outputDisplay,    panel->learnOutButton};
  std::vector<const vela::gui::VControl*> all(std::begin(order), std::end(order));
  for (auto* b : panel->channelButtons) all.push_back(b);
  for (const vela::gui::VControl* c : {static_cast<const vela::gui::VControl*>(panel->infoLabel1),
                                       static_cast<const vela::gui::VControl*>(panel->infoLabel2),
                                       static_cast<const vela::gui::VControl*>(panel->focusLabel),
                                       static_cast<const vela::gui::VControl*>(panel->selectAllButton),
                                       static_cast<const vela::gui::VControl*>(panel->selectNoneButton),
                                       static_cast<const vela::gui::VControl*>(panel->matrix),
                                       static_cast<const vela::gui::VControl*>(panel->navigation)})
    all.push_back(c);
  ASSERT_EQ(all.size(), 38u);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_NE(all[i], nullptr) << i;
  for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i]->GetId(), all[0]->GetId() + i) << all[i]->title.Text();
  EXPECT_EQ(std::string(panel->channelButtons[2]->title.Text()), "(Qwil) Button: Channels (3)");
  EXPECT_EQ(panel->logoFrame, panel->logoLabel->GetFrame());

  // Painted background: the program strip, the selection area and its frame (no editing cell: dark red).
  Display* d = o.host.GetDisplay();
  Window w = panel->GetWindow();
  unsigned long pixel = 0;
  ASSERT_TRUE(
      o.Pump(2000, [&] { return ReadPixel(d, w, 535, 60, pixel) && pixel == unsigned(Colour(kColourDarkRed)); }));
  EXPECT_TRUE(ReadPixel(d, w, 150, 645, pixel));
  EXPECT_EQ(pixel, unsigned(Colour(kColourGrey44)));
  EXPECT_TRUE(ReadPixel(d, w, 242, 582, pixel));
  EXPECT_EQ(pixel, unsigned(Colour(kColourDarkRed)));
}

// Clear, connect a cell, channels 1 and 3, controller conversion, a move by the arrows, reset: each through
// real clicks, checked in the program and in what the engine then sends.
TEST_F(Panel, ClicksEditTheProgramAndTheRoutedMidi) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;

  o.p.plugin->ClearRecord();
  ASSERT_TRUE(o.Press(panel->clearButton, [&] { return !o.Program().Route(60, 60); }));
  {
    const auto automation = o.p.plugin->Record().automation;
    ASSERT_EQ(automation.size(), 2u);
    EXPECT_EQ(automation[0].index, 1);
    EXPECT_EQ(automation[0].value, 1.0f);
    EXPECT_EQ(automation[1].index, 1);
    EXPECT_EQ(automation[1].value, 0.0f);
  }
  EXPECT_TRUE(o.Play({quillon::test::Ev(0x92, 60, 100)}).empty());

  // A channel button without an editing cell changes nothing.
  ASSERT_TRUE(o.Pump(3000, [&] { return !panel->channelButtons[0]->Enabled(); }));
  o.Press(panel->channelButtons[0], [] { return true; });
  ASSERT_TRUE(o.Settle());
  EXPECT_EQ(o.Program().SelectedCell(), -1);

  ASSERT_TRUE(o.ClickCell(60, 64));
  EXPECT_TRUE(o.Program().Route(60, 64));
  EXPECT_EQ(o.Program().SelectedCell(), 60 * 128 + 64);
  ASSERT_TRUE(o.EditingCellShown());
  EXPECT_EQ(panel->inputDisplay->GetValue(), 61);
  EXPECT_EQ(panel->outputDisplay->GetValue(), 65);
  EXPECT_EQ(panel->channelButtons[16]->GetValue(), 1);  // mask 0: "As Input"
  EXPECT_EQ(o.Play({quillon::test::Ev(0x92, 60, 100)}), (std::vector<Midi>{{0x92, 64, 100}}));
  o.Play({quillon::test::Ev(0x82, 60, 0)});

  ASSERT_TRUE(o.Press(panel->channelButtons[0], [&] { return o.Program().channels[60][64] == 0x1; }));
  ASSERT_TRUE(o.Press(panel->channelButtons[2], [&] { return o.Program().channels[60][64] == 0x5; }));
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->channelButtons[16]->GetValue() == 0; }));
  EXPECT_EQ(o.Play({quillon::test::Ev(0x92, 60, 100)}), (std::vector<Midi>{{0x90, 64, 100}, {0x92, 64, 100}}));
  EXPECT_EQ(o.Play({quillon::test::Ev(0x82, 60, 0)}), (std::vector<Midi>{{0x80, 64, 0}, {0x82, 64, 0}}));

  ASSERT_TRUE(o.Press(panel->convertButton, [&] { return o.Program().CcRoute(60, 64); }));
  EXPECT_EQ(o.Play({quillon::test::Ev(0x92, 60, 100)}), (std::vector<Midi>{{0xB0, 64, 100}, {0xB2, 64, 100}}));

  // Select the connected cells, move them one input to the right: conversion and channels go along.
  ASSERT_TRUE(o.Press(panel->selectAllButton, [&] { return panel->matrix->selection.size() == 1; }));
  ASSERT_TRUE(o.Press(panel->navigation->rightButton, [&] { return o.Program().Route(61, 64); }));
  EXPECT_FALSE(o.Program().Route(60, 64));
  EXPECT_TRUE(o.Program().CcRoute(61, 64));
  EXPECT_FALSE(o.Program().CcRoute(60, 64));
  EXPECT_EQ(o.Program().channels[61][64], 0x5);
  EXPECT_EQ(o.Program().channels[60][64], 0);
  EXPECT_EQ(o.Play({quillon::test::Ev(0x91, 61, 90)}), (std::vector<Midi>{{0xB0, 64, 90}, {0xB2, 64, 90}}));

  // "As Input" on the editing cell, which moved along to (61, 64): off while the mask is 0x5, a click empties
  // the mask; a click while it is on leaves the mask 0 and the refresh shows it on again.
  ASSERT_EQ(o.Program().SelectedCell(), 61 * 128 + 64);
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->channelButtons[16]->GetValue() == 0; }));
  ASSERT_TRUE(o.Press(panel->channelButtons[16], [&] { return o.Program().channels[61][64] == 0; }));
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->channelButtons[0]->GetValue() == 0; }));
  EXPECT_EQ(panel->channelButtons[16]->GetValue(), 1);
  panel->ClearRefreshes();
  ASSERT_TRUE(o.Press(panel->channelButtons[16], [&] { return true; }));
  EXPECT_EQ(o.Program().channels[61][64], 0);
  ASSERT_TRUE(o.Refreshed(7));
  EXPECT_EQ(panel->channelButtons[16]->GetValue(), 1);
  // Mask 0: the input's own channel, still as a controller.
  EXPECT_EQ(o.Play({quillon::test::Ev(0x93, 61, 80)}), (std::vector<Midi>{{0xB3, 64, 80}}));

  o.p.plugin->ClearRecord();
  ASSERT_TRUE(o.Press(panel->resetButton, [&] { return o.Program().Route(60, 60); }));
  const auto automation = o.p.plugin->Record().automation;
  ASSERT_EQ(automation.size(), 2u);
  EXPECT_EQ(automation[0].index, 0);
  EXPECT_EQ(automation[0].value, 1.0f);
  EXPECT_EQ(automation[1].index, 0);
  EXPECT_EQ(automation[1].value, 0.0f);
  EXPECT_FALSE(o.Program().Route(61, 64));
}

// The window's pixels, read once the toolkit's connection has delivered its drawing.
std::vector<unsigned long> WindowPixels(Display* d, Window w, int width, int height) {
  {
    vela::gui::VGuiLock lock;
    if (Display* own = vela::gui::LoadTimeDisplay()) XSync(own, False);
  }
  XSync(d, False);
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return pixels;
}

// The input display draws the note of the editing cell's input as its text: the picture is the one the
// text "C  4 | 060" gives, and not the one of the next note's text.
TEST_F(Panel, TheInputDisplayDrawsTheNoteName) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;
  ASSERT_TRUE(o.ClickCell(60, 64));
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->inputDisplay->GetValue() == 61; }));
  ASSERT_TRUE(o.Settle());  // the pointer off the display: no hover frame
  vela::gui::VDial<int>* display = panel->inputDisplay;
  Display* d = o.host.GetDisplay();
  const int w = display->GetFrame().Width(), h = display->GetFrame().Height();
  const std::vector<unsigned long> shown = WindowPixels(d, display->GetWindow(), w, h);
  ASSERT_FALSE(shown.empty());
  auto drawnWith = [&](const char* text) {
    std::vector<VPluginPanel::NoteText> table(129);
    for (auto& entry : table) entry.Append(text);
    {
      vela::gui::VGuiLock lock;
      VPluginPanel::NoteText* own = display->valueTexts;
      display->valueTexts = table.data();
      display->Draw(display->GetClient());
      display->valueTexts = own;
    }
    const std::vector<unsigned long> pixels = WindowPixels(d, display->GetWindow(), w, h);
    vela::gui::VGuiLock lock;
    display->Draw(display->GetClient());
    return pixels;
  };
  EXPECT_EQ(shown, drawnWith("C  4 | 060"));
  EXPECT_NE(shown, drawnWith("C# 4 | 061"));
}

// The note displays only show the editing cell: a drag on them and the wheel change nothing.
TEST_F(Panel, NoteDisplaysTakeNoInput) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;
  ASSERT_TRUE(o.ClickCell(60, 64));
  ASSERT_TRUE(o.EditingCellShown());
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->inputDisplay->GetValue() == 61; }));
  o.p.plugin->ClearRecord();
  Display* d = o.host.GetDisplay();
  for (vela::gui::VDial<int>* display : {panel->inputDisplay, panel->outputDisplay}) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, display->GetWindow(), DefaultRootWindow(d), 50, 20, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    for (int dy = 1; dy <= 12; ++dy) XTestFakeMotionEvent(d, -1, x, y - dy, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    for (unsigned wheel : {4u, 4u, 5u}) {
      XTestFakeButtonEvent(d, wheel, True, 0);
      XTestFakeButtonEvent(d, wheel, False, 0);
    }
    XSync(d, False);
  }
  ASSERT_TRUE(o.Settle());
  EXPECT_EQ(panel->inputDisplay->GetValue(), 61);
  EXPECT_EQ(panel->outputDisplay->GetValue(), 65);
  EXPECT_EQ(o.Program().SelectedCell(), 60 * 128 + 64);
  EXPECT_TRUE(o.p.plugin->Record().automation.empty());
}

TEST_F(Panel, CopyAndPasteCarryTheMatrixToAnotherProgram) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  ASSERT_TRUE(o.ClickCell(10, 20));
  ASSERT_TRUE(o.EditingCellShown());
  ASSERT_TRUE(o.Press(o.panel->channelButtons[3], [&] { return o.Program().channels[10][20] == 0x8; }));
  ASSERT_TRUE(o.Press(o.panel->copyButton, [&] { return o.Engine()->clipboardValid; }));
  VSTPluginProgram& first = o.Engine()->bank.programs[0];

  o.p.plugin->SetProgram(1);
  VSTPluginProgram& second = o.Engine()->bank.programs[1];
  EXPECT_FALSE(second.Route(10, 20));
  // The full refresh binds the matrix to the new program.
  ASSERT_TRUE(o.Pump(3000, [&] { return o.panel->matrix->routeWords[10][0] == &second.routes[10][0]; }));
  ASSERT_TRUE(o.Press(o.panel->pasteButton, [&] { return second.Route(10, 20); }));
  EXPECT_EQ(std::memcmp(first.routes, second.routes, sizeof(first.routes)), 0);
  EXPECT_EQ(second.channels[10][20], 0x8);
  EXPECT_TRUE(o.Pump(3000, [&] { return o.panel->matrix->IsConnected(10, 20); }));
  const auto played = o.Play({quillon::test::Ev(0x90, 10, 64)});
  EXPECT_TRUE(Contains(played, Midi{0x93, 20, 64})) << played.size() << " " << (played.empty() ? 0 : played[0][0]);
}

// Learn: the input note, then the output note played through the host become a routing, pair after pair.
TEST_F(Panel, LearnsAnInputAndAnOutputNotePlayedThroughTheHost) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;
  VSTPlugin* engine = o.Engine();

  ASSERT_TRUE(o.Press(panel->learnInButton, [&] { return engine->learnActive.load(); }));
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->learnInButton->GetValue() == 1 && !panel->learnStepPending; }));
  EXPECT_TRUE(o.Play({quillon::test::Ev(0x91, 50, 90)}).empty());  // learned, not routed
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->inputDisplay->GetValue() == 51; }));
  EXPECT_EQ(panel->matrix->markedColumn, 50);
  // The next tick turns to the output note.
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->learnOutButton->GetValue() == 1 && engine->learnHaveInput; }));
  o.Play({quillon::test::Ev(0x94, 70, 90)});
  ASSERT_TRUE(o.Pump(3000, [&] { return o.Program().Route(50, 70); }));
  EXPECT_EQ(o.Program().channels[50][70], 1 << 4);
  EXPECT_EQ(o.Program().SelectedCell(), 50 * 128 + 70);
  EXPECT_EQ(engine->learnInNote, -1);
  // Pair after pair: the input step comes back.
  ASSERT_TRUE(o.Pump(3000, [&] { return panel->learnInButton->GetValue() == 1 && !engine->learnHaveInput; }));
  ASSERT_TRUE(engine->learnActive.load());

  ASSERT_TRUE(o.Press(panel->learnInButton, [&] { return !engine->learnActive.load(); }));
  EXPECT_FALSE(panel->learnTimerRunning);
  EXPECT_EQ(panel->matrix->markedColumn, -1);
  EXPECT_TRUE(Contains(o.Play({quillon::test::Ev(0x91, 50, 90)}), Midi{0x94, 70, 90}));
}

TEST_F(Panel, OutputNoteWithoutAnInputNoteWritesNothing) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;
  VSTPlugin* engine = o.Engine();
  o.Program().ClearMatrix();
  // An output step whose input display shows "[None]": no routing, both displays restored.
  panel->learnWaitingOutput = true;
  panel->savedInputValue = 7;
  panel->savedOutputValue = 9;
  panel->inputDisplay->SetValue(0, false);
  engine->learnInChannel = 1;
  engine->learnOutChannel = 2;
  engine->learnOutNote = 30;
  panel->RefreshControls(9);
  EXPECT_EQ(panel->inputDisplay->GetValue(), 7);
  EXPECT_EQ(panel->outputDisplay->GetValue(), 9);
  for (int n = 0; n < 128; ++n) EXPECT_FALSE(o.Program().Route(n, 30)) << n;
  EXPECT_EQ(engine->learnOutNote, 30);  // the learn fields keep their values
  // Indices the panel does not show change nothing.
  const int before = panel->inputDisplay->GetValue();
  panel->RefreshControls(10);
  panel->RefreshControls(11);
  EXPECT_EQ(panel->inputDisplay->GetValue(), before);
}

TEST_F(Panel, LogoClickAndTooltipSquare) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;
  Display* d = o.host.GetDisplay();
  ASSERT_TRUE(o.Press(panel->logoLabel, [&] { return !panel->logoLabel->IsMapped(); }));
  // The texts under the logo show now: white pixels of the version line where the logo was.
  unsigned long pixel = 0;
  EXPECT_TRUE(o.Pump(2000, [&] {
    for (int x = 93; x < 160; ++x)
      for (int y = 15; y < 24; ++y)
        if (ReadPixel(d, panel->GetWindow(), x, y, pixel) && pixel == unsigned(Colour(kColourWhite))) return true;
    return false;
  }));
  ASSERT_TRUE(o.Click(panel, 20, 20, [&] { return panel->logoLabel->IsMapped(); }));

  // The square at the top left switches every tooltip and shows red (on) or blue (off).
  const bool on = panel->tooltip->TooltipsEnabled();
  ASSERT_TRUE(o.Click(panel, 5, 5, [&] { return panel->tooltip->TooltipsEnabled() != on; }));
  EXPECT_TRUE(o.Pump(2000, [&] {
    return ReadPixel(d, panel->GetWindow(), 5, 5, pixel) && pixel == unsigned(Colour(on ? kColourBlue : kColourRed));
  }));
}

// In every way our host can drive an editor, the panel draws and a real click on a cell routes.
TEST_F(Panel, EachHostStyleDrawsAndAClickOnACellRoutes) {
  const struct {
    const char* name;
    EditorMode mode;
  } styles[] = {{"Ardour", EditorMode::kArdour},
                {"Qtractor", EditorMode::kQtractor},
                {"MusE", EditorMode::kMusE},
                {"Display passed, nothing delivered", EditorMode::kDisplayNoDelivery},
                {"bare", EditorMode::kBare}};
  for (const auto& style : styles) {
    SCOPED_TRACE(style.name);
    OpenPanel o(style.mode);
    ASSERT_TRUE(o.ready);
    unsigned long pixel = 0;
    EXPECT_TRUE(o.Pump(3000, [&] {
      return ReadPixel(o.host.GetDisplay(), o.panel->GetWindow(), 535, 60, pixel) &&
             pixel == unsigned(Colour(kColourDarkRed));
    }));
    EXPECT_FALSE(o.Program().Route(3, 100));
    ASSERT_TRUE(o.ClickCell(3, 100));
    EXPECT_TRUE(o.Program().Route(3, 100));
    EXPECT_TRUE(Contains(o.Play({quillon::test::Ev(0x90, 3, 80)}), Midi{0x90, 100, 80}));
  }
}

}  // namespace

namespace {

// Writes the window's pixels as a PNG through a PPM and ImageMagick; false when that fails. Without
// ImageMagick nothing is written (and that is said): only the picture is missing.
bool SaveWindowPng(Display* d, Window w, int width, int height, const std::string& path) {
  const std::string converter = quillon::test::ImageConverter();
  if (converter.empty()) {
    std::printf("no ImageMagick: %s not written\n", path.c_str());
    return true;
  }
  XSync(d, False);
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (!image) return false;
  const bool ok = quillon::test::WritePng(
      converter, width, height, [&](int x, int y) { return XGetPixel(image, x, y); }, path);
  XDestroyImage(image);
  return ok;
}

// A picture of the whole editor after a few edits (written as editor.png in the test output folder).
TEST_F(Panel, ScreenshotAfterAFewEdits) {
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;
  ASSERT_TRUE(o.Press(panel->labelsButton, [&] { return o.Engine()->getParameter(4) > 0.5f; }));
  for (const auto& cell : {std::pair<int, int>{60, 64}, {60, 67}, {48, 52}, {48, 55}}) ASSERT_TRUE(o.ClickCell(cell.first, cell.second));
  ASSERT_TRUE(o.EditingCellShown());
  ASSERT_TRUE(o.Press(panel->channelButtons[0], [&] { return o.Program().channels[48][55] == 0x1; }));
  ASSERT_TRUE(o.Press(panel->channelButtons[2], [&] { return o.Program().channels[48][55] == 0x5; }));
  Display* d = o.host.GetDisplay();
  Window w = panel->GetWindow();
  unsigned long pixel = 0;
  // The selection area's frame lights up while a cell is edited; the note displays show the cell.
  EXPECT_TRUE(o.Pump(3000, [&] { return ReadPixel(d, w, 242, 582, pixel) && pixel == unsigned(Colour(kColourLime)); }));
  // The frame lit up with the first cell already: the displays show the last one once its refresh came.
  EXPECT_TRUE(o.Pump(3000, [&] {
    return panel->inputDisplay->GetValue() == 49 && panel->outputDisplay->GetValue() == 56;
  }));
  // For the picture only (nothing is checked after it): the last repaints land. A click to settle would move
  // the pointer off the channel button and change the picture.
  o.Pump(300, [] { return false; });
  const std::string path = quillon::test::OutputPath("editor.png");
  EXPECT_TRUE(SaveWindowPng(d, w, quillon::kEditorWidth, quillon::kEditorHeight, path));
  std::printf("editor picture: %s\n", path.c_str());
}

}  // namespace
