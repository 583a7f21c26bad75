// The routing grid: mouse, wheel and keyboard through the host's event path (hand-made events and one
// real XTest drag), the selection model and moves, and the pictures in the front buffer and the window.
#include <gtest/gtest.h>  // before Xlib: its macros (None, Bool) break gtest

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <random>
#include <set>

#include "MatrixFixture.h"
#include "gui/widgets/VLabel.h"

using namespace vela::gui;
using quillon::test::Connection;
using quillon::test::Editing;
using quillon::test::MatrixTest;
using quillon::test::Moved;
using quillon::test::Pixels;
using quillon::test::SentEvent;
using Events = std::vector<SentEvent>;
using Cells = std::vector<std::pair<int, int>>;

namespace {

// ---- the selection list and its membership bitset (no X needed) ----

TEST(MatrixSelection, MembershipAnswersAsASearchOfTheListWouldThroughEveryKindOfChange) {
  // The fixed seed gives the same sequence of steps on every run, so a failing step number can be
  // reproduced.
  std::mt19937 random(5);
  VMatrixSelection selection;
  std::vector<VMatrixSelection::Cell> list;  // the plain list, searched
  auto cell = [&] {
    // Mostly a small area (many duplicates), sometimes cells no grid of ours has.
    const int pick = static_cast<int>(random() % 20);
    // About one cell in twenty has a column from -3 to -1 and one in twenty has column 130.
    // Membership must answer for these as well, although they lie outside the 128 columns of the
    // grid.
    if (pick == 0) return VMatrixSelection::Cell(-1 - static_cast<int>(random() % 3), 5);
    if (pick == 1) return VMatrixSelection::Cell(130, static_cast<int>(random() % 3));
    return VMatrixSelection::Cell(static_cast<int>(random() % 6), static_cast<int>(random() % 6));
  };
  for (int step = 0; step < 6000; ++step) {
    const int op = static_cast<int>(random() % 10);
    // Four steps in ten append. When the list is empty, the erase and replace steps fall through
    // to the RemoveFirst branch, which then has to report false on an empty selection.
    if (op < 4) {
      const auto c = cell();
      selection.push_back(c);
      list.push_back(c);
    } else if (op < 6 && !list.empty()) {
      const std::size_t i = random() % list.size();
      selection.erase(i);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (op < 8 && !list.empty()) {
      const std::size_t i = random() % list.size();
      const auto c = cell();
      selection.Replace(i, c);
      list[i] = c;
    } else if (op < 9) {
      // Only the first copy goes. With a duplicate left in the list Contains must stay true, which
      // a plain bit cleared on removal would get wrong.
      const auto c = cell();
      auto it = std::find(list.begin(), list.end(), c);
      EXPECT_EQ(selection.RemoveFirst(c), it != list.end());
      if (it != list.end()) list.erase(it);
    } else if (random() % 20 == 0) {
      // Reached in about one step in 200, so the list has time to grow between clears.
      selection.clear();
      list.clear();
    }
    ASSERT_EQ(selection.size(), list.size());
    ASSERT_TRUE(std::equal(list.begin(), list.end(), selection.begin()));
    // Covers the columns that cell() can produce and also 129, which it never does, so a stray hit
    // beside column 130 would show.
    for (int x : {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 129, 130}) {
      for (int y = 0; y < 6; ++y) {
        const bool searched = std::find(list.begin(), list.end(), VMatrixSelection::Cell(x, y)) != list.end();
        ASSERT_EQ(selection.Contains(x, y), searched) << "step " << step << " cell " << x << ", " << y;
      }
    }
  }
}

// ---- mouse: clicks and drags ----

TEST_F(MatrixTest, ClicksConnectPickAndDropTheEditingCellWithTheirEvents) {
  // A value left from before, so that the zero checked below proves that connecting clears the
  // cell's channels. The editing cell's index is column * 128 + row, here 2 * 128 + 3 = 259.
  program.channels[2][3] = 0x55;
  Click(2, 3);
  EXPECT_EQ(log.Take(), (Events{Connection(2, 3), Editing(2 * 128 + 3)}));
  EXPECT_TRUE(Routed(2, 3));
  EXPECT_EQ(program.channels[2][3], 0);
  EXPECT_EQ(matrix->editCell, 2 * 128 + 3);

  Click(2, 3);  // the second click drops the editing cell and leaves the connection
  EXPECT_EQ(log.Take(), (Events{Editing(-1)}));
  EXPECT_TRUE(Routed(2, 3));
  EXPECT_EQ(matrix->editCell, -1);

  Click(2, 3);  // a connected cell becomes the editing cell without a connection event
  EXPECT_EQ(log.Take(), (Events{Editing(2 * 128 + 3)}));
  // Set again because the disconnecting right click has to clear the channels too. It sends the
  // connection event first and then Editing(-1).
  program.channels[2][3] = 0x0F;
  Click(2, 3, 3);  // right click on the editing cell
  EXPECT_EQ(log.Take(), (Events{Connection(2, 3), Editing(-1)}));
  EXPECT_FALSE(Routed(2, 3));
  EXPECT_EQ(program.channels[2][3], 0);

  // Makes (9, 9) connected and the editing cell. The right click on (40, 41) then sends a
  // connection event although that cell was not connected, and leaves (9, 9) connected.
  Click(9, 9);
  log.Take();
  Click(40, 41, 3);  // right click elsewhere also drops the editing cell
  EXPECT_EQ(log.Take(), (Events{Connection(40, 41), Editing(-1)}));
  EXPECT_TRUE(Routed(9, 9));

  Click(20, 20, 1, Mod1Mask);  // Alt: nothing
  Click(20, 20, 3, Mod1Mask);
  EXPECT_TRUE(log.Take().empty());
  EXPECT_FALSE(Routed(20, 20));
}

TEST_F(MatrixTest, WithoutClickEditsAPressOnlyPicksTheEditingCell) {
  // With this off a press still moves the editing cell but no longer connects, and a drag paints
  // none of the cells it crosses.
  matrix->clickEdits = false;
  Route(4, 4);
  Click(4, 4);
  EXPECT_EQ(log.Take(), (Events{Editing(4 * 128 + 4)}));
  Click(5, 5);  // not connected: stays so, but becomes the editing cell as the press rule says
  EXPECT_EQ(log.Take(), (Events{Editing(5 * 128 + 5)}));
  EXPECT_FALSE(Routed(5, 5));
  Drag({{6, 6}, {7, 6}, {8, 6}}, 1, 0);
  EXPECT_FALSE(Routed(7, 6));
  EXPECT_FALSE(Routed(8, 6));
}

TEST_F(MatrixTest, LeftDragPaintsRightDragErasesAndOutsideTheWindowNothingIsPainted) {
  Drag({{10, 20}, {11, 20}, {12, 20}, {12, 21}}, 1, 0);
  for (auto [c, r] : Cells{{10, 20}, {11, 20}, {12, 20}, {12, 21}}) EXPECT_TRUE(Routed(c, r)) << c << "," << r;
  EXPECT_EQ(matrix->editCell, 12 * 128 + 21);  // every painted cell became the editing cell in turn
  Events events = log.Take();
  // Painting a cell sends its connection event once, even though the pointer goes on to further
  // cells while the button is held.
  EXPECT_EQ(std::count(events.begin(), events.end(), Connection(11, 20)), 1);

  // While captured, motion beyond the window paints nothing; the right or bottom edge counts as the last cell.
  Motion(At(30), At(30));
  // The drag is made of single events here because its points lie on and beyond the window's edge.
  Button(ButtonPress, 1, At(30), At(30), 0);
  // x = 552 is outside, so row 31 gets nothing. The next motion at x = 512, one past the last
  // pixel, is taken as column 127 and connects (127, 32).
  Motion(kSize + 40, At(31));
  Motion(kSize, At(32));
  Button(ButtonRelease, 1, kSize, At(32), 0);
  EXPECT_TRUE(Routed(30, 30));
  EXPECT_TRUE(Routed(127, 32));
  // The last column must hold row 32 alone; a connection in row 31 would mean the motion outside
  // had been clamped into the grid.
  for (int r = 0; r < 128; ++r) {
    if (r != 32) {
      EXPECT_FALSE(Routed(127, r));
    }
  }

  // The right drag begins at (11, 20), so (10, 20) from the first drag stays connected. Erasing
  // also drops the editing cell.
  Drag({{11, 20}, {12, 20}, {12, 21}}, 3, 0);
  EXPECT_TRUE(Routed(10, 20));
  EXPECT_FALSE(Routed(11, 20));
  EXPECT_FALSE(Routed(12, 21));
  EXPECT_EQ(matrix->editCell, -1);
}

// A 3 x 3 block with 4 connected cells; then Shift adds, a right Ctrl- or Shift-drag removes.
TEST_F(MatrixTest, RectanglesSelectInColumnThenRowOrderAddAndRemove) {
  // Four of these cells lie in columns and rows 10 to 12. (11, 13), (20, 20) and (21, 21) lie
  // outside, for the Shift drag to add later.
  for (auto [c, r] : Cells{{12, 11}, {10, 10}, {11, 12}, {10, 12}, {20, 20}, {21, 21}, {11, 13}}) Route(c, r);
  Drag({{12, 12}, {11, 11}, {10, 10}}, 1, ControlMask);  // dragged up-left: the rectangle is normalised
  EXPECT_EQ(Selection(), (Cells{{10, 10}, {10, 12}, {11, 12}, {12, 11}}));
  EXPECT_TRUE(log.Take().empty());
  EXPECT_FALSE(matrix->rubberActive);
  EXPECT_EQ(matrix->rubberRect, VRect(0, 0, 0, 0));

  Drag({{11, 11}, {21, 21}}, 1, ShiftMask);  // overlaps: only new connected cells, at the end
  EXPECT_EQ(Selection(), (Cells{{10, 10}, {10, 12}, {11, 12}, {12, 11}, {11, 13}, {20, 20}, {21, 21}}));

  // This rectangle covers columns 10 to 11 and rows 12 to 13, so (10, 12), (11, 12) and (11, 13)
  // leave the list while the others keep their order.
  Drag({{10, 12}, {11, 13}}, 3, ShiftMask);
  EXPECT_EQ(Selection(), (Cells{{10, 10}, {12, 11}, {20, 20}, {21, 21}}));
  Drag({{19, 19}, {20, 20}}, 3, ControlMask);
  EXPECT_EQ(Selection(), (Cells{{10, 10}, {12, 11}, {21, 21}}));
  EXPECT_TRUE(Routed(20, 20));  // removing from the selection disconnects nothing

  // A rectangle drawn without Shift replaces the selection, and since (0, 0) is not connected yet
  // the result is empty. Once the cell is routed the same drag selects it.
  Drag({{0, 0}, {0, 0}}, 1, ControlMask);  // zero size after clamping still selects the cell under it
  EXPECT_TRUE(Selection().empty());
  Route(0, 0);
  Drag({{0, 0}, {0, 0}}, 1, ControlMask);
  EXPECT_EQ(Selection(), (Cells{{0, 0}}));

  matrix->options = 1;  // without 0x2 no rectangle starts
  Drag({{10, 10}, {12, 12}}, 1, ControlMask);
  EXPECT_EQ(Selection(), (Cells{{0, 0}}));
  EXPECT_FALSE(matrix->rubberActive);
}

TEST_F(MatrixTest, RightClickRemovesTheCellFromTheSelection) {
  Route(3, 3);
  Route(3, 4);
  Drag({{3, 3}, {3, 4}}, 1, ControlMask);
  // One right click does both: it disconnects the cell and takes it out of the selection, so a
  // later move cannot bring it back.
  Click(3, 3, 3);
  EXPECT_EQ(Selection(), (Cells{{3, 4}}));
  EXPECT_FALSE(Routed(3, 3));
}

// ---- moving the selection ----

TEST_F(MatrixTest, MovingUpFromRowZeroDropsThatCellAndMovesTheRest) {
  for (auto [c, r] : Cells{{5, 0}, {5, 9}, {7, 3}}) Route(c, r);
  Drag({{5, 0}, {7, 9}}, 1, ControlMask);
  ASSERT_EQ(Selection(), (Cells{{5, 0}, {5, 9}, {7, 3}}));
  Click(5, 9);  // (5, 9) becomes the editing cell; the selection stays
  log.Take();
  // Direction 0 is up, 1 down, 2 left and 3 right. (5, 0) would land in row -1, so it is
  // disconnected and leaves the list, while the other two move up one row.
  matrix->MoveSelection(0);
  EXPECT_EQ(Selection(), (Cells{{5, 8}, {7, 2}}));
  EXPECT_FALSE(Routed(5, 0));
  EXPECT_TRUE(Routed(5, 8));
  EXPECT_FALSE(Routed(5, 9));
  EXPECT_TRUE(Routed(7, 2));
  EXPECT_FALSE(Routed(7, 3));
  Events events = log.Take();
  // Counts the move records. Two cells moved, so there are two, and the dropped cell has none.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const SentEvent& e) { return e.record.size() == 5 && e.record[4] == 1; }), 2);
}

TEST_F(MatrixTest, MoveEventsAndTheEditingCellFollowTheWalk) {
  for (auto [c, r] : Cells{{5, 0}, {5, 9}, {7, 3}}) Route(c, r);
  Drag({{5, 0}, {7, 9}}, 1, ControlMask);
  Click(5, 9);
  log.Take();
  matrix->MoveSelection(0);
  // Each cell that stays sends the event for its old place, then for its new place, then the move
  // itself; the dropped (5, 0) sends only the first. The editing event comes once, after the whole
  // walk.
  EXPECT_EQ(log.Take(), (Events{Connection(5, 0), Connection(5, 9), Connection(5, 8), Moved(5, 9, 5, 8),
                                Connection(7, 3), Connection(7, 2), Moved(7, 3, 7, 2), Editing(5 * 128 + 8)}));
  EXPECT_EQ(matrix->editCell, 5 * 128 + 8);
  // Hands the editing mark to the other selected cell. Two moves to the left take it from column 7
  // to column 5, with the row unchanged.
  matrix->editCell = 7 * 128 + 2;
  matrix->MoveSelection(2);
  matrix->MoveSelection(2);
  EXPECT_EQ(matrix->editCell, 5 * 128 + 2);
  // The cells start at (3, 8) and (5, 2). After three moves the first stands in column 0 and the
  // fourth drops it, while the second reaches column 0 with the fifth.
  for (int i = 0; i < 5; ++i) matrix->MoveSelection(2);  // (3, 8) leaves the grid on the fourth
  EXPECT_EQ(Selection(), (Cells{{0, 2}}));
  EXPECT_FALSE(Routed(0, 8));
  EXPECT_EQ(matrix->editCell, 2);
  log.Take();
  matrix->MoveSelection(2);  // the editing cell leaves the grid
  EXPECT_EQ(log.Take(), (Events{Connection(0, 2), Editing(-1)}));
  // Index 0 is the real cell (0, 0); only -1 means that there is no editing cell. Moving up from
  // row 0 must therefore still report that the editing cell is lost.
  matrix->editCell = 0;
  matrix->selection.push_back({0, 0});
  matrix->MoveSelection(0);
  EXPECT_EQ(log.Take(), (Events{Connection(0, 0), Editing(-1)}));
  EXPECT_TRUE(matrix->selection.empty());
}

// Adjacent selected cells keep every connection in any list order and any direction.
TEST_F(MatrixTest, AdjacentSelectedCellsKeepTheirConnectionsWhateverTheListOrder) {
  // Shows why a move cannot finish one cell after the other. Take (5, 5) and (5, 6) going down:
  // the first connects (5, 6), and the second would then disconnect it on leaving for (5, 7), so
  // one connection would be lost. The list keeps its order through the move, so after is given in
  // the order of list.
  struct Case {
    const char* name;
    Cells list;
    int direction;
    Cells after;
  };
  const Case cases[] = {
      {"column order, up", {{5, 5}, {5, 6}}, 0, {{5, 4}, {5, 5}}},
      {"reversed, up", {{5, 6}, {5, 5}}, 0, {{5, 5}, {5, 4}}},
      {"column order, down", {{5, 5}, {5, 6}}, 1, {{5, 6}, {5, 7}}},
      {"reversed, down", {{5, 6}, {5, 5}}, 1, {{5, 7}, {5, 6}}},
      {"row neighbours reversed, left", {{6, 5}, {5, 5}}, 2, {{5, 5}, {4, 5}}},
      {"row neighbours, right", {{5, 5}, {6, 5}}, 3, {{6, 5}, {7, 5}}},
      {"row neighbours reversed, right", {{6, 5}, {5, 5}}, 3, {{7, 5}, {6, 5}}},
      {"three after Shift additions, up", {{5, 7}, {5, 5}, {5, 6}}, 0, {{5, 6}, {5, 4}, {5, 5}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    program.ClearMatrix();
    matrix->selection.clear();
    for (auto [c, r] : k.list) {
      Route(c, r);
      matrix->selection.push_back({c, r});
    }
    matrix->MoveSelection(k.direction);
    EXPECT_EQ(Selection(), k.after);
    // Counting over the whole grid also finds an old position that stayed connected, which the
    // check of the expected cells alone would miss.
    int connected = 0;
    for (int c = 0; c < 128; ++c)
      for (int r = 0; r < 128; ++r) connected += Routed(c, r);
    EXPECT_EQ(connected, static_cast<int>(k.after.size()));
    for (auto [c, r] : k.after) EXPECT_TRUE(Routed(c, r)) << c << "," << r;
  }
}

// Random selections in random order: after a move exactly the moved cells (those still inside) and the
// unselected cells are connected.
TEST_F(MatrixTest, RandomSelectionsMoveAsAWhole) {
  std::mt19937 random(17);
  for (int round = 0; round < 40; ++round) {
    program.ClearMatrix();
    matrix->selection.clear();
    std::set<std::pair<int, int>> connected, selected;
    // Sixty draws from 64 cells give many neighbours and repeats. A cell drawn again may still
    // join the selection, but never twice.
    for (int i = 0; i < 60; ++i) {
      const int c = static_cast<int>(random() % 8), r = static_cast<int>(random() % 8);
      Route(c, r);
      connected.insert({c, r});
      if (random() % 2 && !selected.count({c, r})) {
        selected.insert({c, r});
        matrix->selection.push_back({c, r});
      }
    }
    const int direction = static_cast<int>(random() % 4);
    // Turns the direction into a step: up is row -1, down row +1, left column -1 and right column
    // +1.
    const int dc = direction == 2 ? -1 : direction == 3 ? 1 : 0, dr = direction == 0 ? -1 : direction == 1 ? 1 : 0;
    std::set<std::pair<int, int>> expected;
    for (const auto& cell : connected)
      if (!selected.count(cell)) expected.insert(cell);
    // Only the lower bounds are tested, because cells start in 0 to 7 and can reach 8 at most, far
    // from column or row 127. The set also merges a moved cell with an unselected one already at
    // its target.
    for (const auto& [c, r] : selected)
      if (c + dc >= 0 && r + dr >= 0) expected.insert({c + dc, r + dr});
    matrix->MoveSelection(direction);
    std::set<std::pair<int, int>> now;
    // Ten columns and rows are enough to see each cell that can be connected here, with a margin
    // of one beyond 8.
    for (int c = 0; c < 10; ++c)
      for (int r = 0; r < 10; ++r)
        if (Routed(c, r)) now.insert({c, r});
    ASSERT_EQ(now, expected) << "round " << round << " direction " << direction;
  }
}

TEST_F(MatrixTest, AMoveOntoAConnectedUnselectedCellMergesWithIt) {
  Route(8, 8);
  Route(8, 7, 0x30);  // not selected
  matrix->selection.push_back({8, 8});
  matrix->MoveSelection(0);
  EXPECT_TRUE(Routed(8, 7));
  EXPECT_EQ(program.channels[8][7], 0);  // cleared by the connection (editEnabled)
  EXPECT_FALSE(Routed(8, 8));
  // The move does not remember that (8, 7) was connected before the selection arrived, so leaving
  // it disconnects it like any other old position.
  matrix->MoveSelection(0);  // moving on disconnects the merged position
  EXPECT_FALSE(Routed(8, 7));
  EXPECT_TRUE(Routed(8, 6));
}

TEST_F(MatrixTest, TheWheelMovesTheSelectionVerticallyAndWithShiftSideways) {
  Wheel(true);  // no selection: nothing
  EXPECT_TRUE(log.Take().empty());
  Route(50, 50);
  matrix->selection.push_back({50, 50});
  // Wheel up moves to the row above, from 50 to 49. With Shift, wheel up moves right and wheel
  // down moves left, so the column goes from 50 to 51 and then back to 49.
  Wheel(true);
  EXPECT_EQ(Selection(), (Cells{{50, 49}}));
  Wheel(false);
  Wheel(false);
  EXPECT_EQ(Selection(), (Cells{{50, 51}}));
  Wheel(true, ShiftMask);
  EXPECT_EQ(Selection(), (Cells{{51, 51}}));
  Wheel(false, ShiftMask);
  Wheel(false, ShiftMask);
  EXPECT_EQ(Selection(), (Cells{{49, 51}}));
  EXPECT_TRUE(Routed(49, 51));
}

TEST_F(MatrixTest, KeysMoveAndDeleteOnlyWithSelectingOptionAndOnPress) {
  Key(XK_Delete);  // empty selection: nothing
  EXPECT_TRUE(log.Take().empty());
  Route(60, 60);
  Route(61, 60);
  matrix->selection.push_back({60, 60});
  matrix->selection.push_back({61, 60});
  matrix->editCell = 61 * 128 + 60;
  // The release of the key; a move here as well would shift the selection twice for each
  // keystroke.
  Key(XK_Up, false);
  EXPECT_EQ(Selection(), (Cells{{60, 60}, {61, 60}}));
  Key(XK_Up);
  Key(XK_Right);
  EXPECT_EQ(Selection(), (Cells{{61, 59}, {62, 59}}));
  Key(XK_Down);
  Key(XK_Left);
  EXPECT_EQ(Selection(), (Cells{{60, 60}, {61, 60}}));
  EXPECT_EQ(matrix->editCell, 61 * 128 + 60);
  // Without 0x2 the keys leave the selection alone, even Delete. With options back at 3, Delete
  // disconnects the cells in list order and then reports that the editing cell, one of them, is
  // gone.
  matrix->options = 1;
  Key(XK_Up);
  Key(XK_Delete);
  EXPECT_EQ(Selection(), (Cells{{60, 60}, {61, 60}}));
  matrix->options = 3;
  log.Take();
  Key(XK_Delete);
  EXPECT_EQ(log.Take(), (Events{Connection(60, 60), Connection(61, 60), Editing(-1)}));
  EXPECT_TRUE(matrix->selection.empty());
  EXPECT_FALSE(Routed(60, 60));
  EXPECT_FALSE(Routed(61, 60));
}

// ---- drawing ----

// The fill inside a cell's outline, and the outline, of the cell at (c, r).
unsigned long FillOf(const Pixels& p, int c, int r) { return p.At(c * 4 + 1, r * 4 + 1); }
// Reads the cell's top left pixel, which belongs to the outline; FillOf goes one pixel further in.
// For cell (2, 3) these are (8, 12) and (9, 13).
unsigned long OutlineOf(const Pixels& p, int c, int r) { return p.At(c * 4, r * 4); }

TEST_F(MatrixTest, ACellIsDrawnBetweenItsCornersWithOutlineAndFill) {
  Route(2, 3);
  matrix->DrawAll();
  const Pixels p = Front();
  ASSERT_FALSE(p.values.empty());
  // A pixel of cell (75, 75), which is not connected, serves as the background that Ink compares
  // with.
  const unsigned long bg = p.At(300, 300);
  // The far edges of the rectangle are exclusive: the cell covers x 8 to 11 and y 12 to 15. Its 16
  // pixels are 4 of fill and 12 of outline.
  EXPECT_EQ(p.Ink(bg), VRect(8, 12, 12, 16));
  EXPECT_EQ(p.At(8, 12), Colour(kColourGrey));
  EXPECT_EQ(p.At(11, 15), Colour(kColourGrey));
  EXPECT_EQ(p.At(9, 13), Colour(kColourBlue));
  EXPECT_EQ(p.At(10, 14), Colour(kColourBlue));
  EXPECT_EQ(p.Count(Colour(kColourBlue)), 4);
  EXPECT_EQ(p.Count(Colour(kColourGrey)), 12);
}

TEST_F(MatrixTest, CellColoursFollowEditingThenSelectionThenConnected) {
  // Cells 1 and 4 are only connected, cell 2 is also selected, and cell 3 is both selected and the
  // editing cell, so each rule of precedence has a cell that shows it.
  for (auto [c, r] : Cells{{1, 1}, {2, 2}, {3, 3}, {4, 4}}) Route(c, r);
  matrix->editCell = 3 * 128 + 3;
  matrix->selection.push_back({2, 2});
  matrix->selection.push_back({3, 3});
  struct Case {
    int options;
    unsigned long outline[4], fill[4];
  };
  // With options 3 the editing cell keeps its lime outline around the selection's fill. Without
  // 0x1 the selection is not coloured: cell 2 looks merely connected and cell 3 is lime
  // throughout.
  const Case cases[] = {
      {3,
       {Colour(kColourGrey), Colour(kColourRed), Colour(kColourLime), Colour(kColourGrey)},
       {Colour(kColourBlue), Colour(kColourMagenta), Colour(kColourMagenta), Colour(kColourBlue)}},
      {2,
       {Colour(kColourGrey), Colour(kColourGrey), Colour(kColourLime), Colour(kColourGrey)},
       {Colour(kColourBlue), Colour(kColourBlue), Colour(kColourLime), Colour(kColourBlue)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    matrix->options = k.options;
    matrix->DrawAll();
    const Pixels p = Front();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(OutlineOf(p, i + 1, i + 1), k.outline[i]) << "cell " << i + 1;
      EXPECT_EQ(FillOf(p, i + 1, i + 1), k.fill[i]) << "cell " << i + 1;
    }
  }
  matrix->options = 3;
  matrix->editEnabled = false;  // the editing cell exists only with editEnabled
  matrix->DrawAll();
  EXPECT_EQ(FillOf(Front(), 3, 3), Colour(kColourMagenta));
  EXPECT_EQ(OutlineOf(Front(), 3, 3), Colour(kColourRed));
}

TEST_F(MatrixTest, DrawAreaRedrawsExactlyTheCellOfItsIndex) {
  struct Case {
    unsigned index;
    int c, r;
  };
  // The index is column * 128 + row: 16383 = 127 * 128 + 127 is the last cell of the grid, and 130
  // = 1 * 128 + 2 would give another cell if column and row were swapped.
  for (const Case& k : {Case{16383, 127, 127}, Case{130, 1, 2}}) {
    SCOPED_TRACE(k.index);
    matrix->DrawAll();
    const Pixels before = Front();
    Route(k.c, k.r);
    Route(k.c == 1 ? 2 : 126, 5);  // connected but not redrawn
    matrix->DrawArea(k.index);
    const Pixels after = Front();
    int changed = 0;
    // Starts inside out, so that the first changed pixel sets all four edges.
    VRect box(512, 512, 0, 0);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (before.At(x, y) != after.At(x, y)) {
          ++changed;
          box = VRect(std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x + 1), std::max(box.y2, y + 1));
        }
    // A cell is 4 x 4 pixels. More than 16 changes would mean that the second routed cell, or
    // something else, had been drawn too.
    EXPECT_EQ(changed, 16);
    EXPECT_EQ(box, VRect(k.c * 4, k.r * 4, k.c * 4 + 4, k.r * 4 + 4));
    program.ClearMatrix();
  }
  const Pixels before = Front();
  // 128 * 128 = 16384 is the first index past the last cell, and the largest unsigned value must
  // be refused in the same way.
  matrix->DrawArea(16384);  // beyond the grid (a forged message): nothing
  matrix->DrawArea(0xFFFFFFFFu);
  EXPECT_EQ(Front().values, before.values);
}

TEST_F(MatrixTest, TheCrossHighlightFillsOneRowAndOneColumnStripUnderTheirCells) {
  program.SetIdentity();
  matrix->DrawAll();
  matrix->highlightColumn = 5;
  matrix->highlightRow = 7;
  matrix->DrawHighlight();
  const Pixels p = Front();
  const unsigned long h = Colour(kColourBrown);
  const Pixels back = Background();
  int strip = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Row 7 covers y 28 to 31 and column 5 covers x 20 to 23, at four pixels a cell.
      const bool inRow = y >= 28 && y < 32, inColumn = x >= 20 && x < 24;
      const bool cell = (x / 4 == y / 4);  // the identity's cells
      if ((inRow || inColumn) && !cell) {
        ASSERT_EQ(p.At(x, y), h) << x << "," << y;
        ++strip;
      }
      if (!inRow && !inColumn && !cell) {
        ASSERT_EQ(p.At(x, y), back.At(x, y)) << x << "," << y;
      }
    }
  // Two strips of 512 x 4 pixels make 4096. The 16 pixels where they cross would count twice, and
  // each strip has one identity cell of 16 pixels on top, (7, 7) or (5, 5), which leaves 4048.
  EXPECT_EQ(strip, 512 * 4 * 2 - 16 - 4 * 4 - 16);
  EXPECT_EQ(FillOf(p, 7, 7), Colour(kColourBlue));  // the cells of row 7 and column 5 on top
  EXPECT_EQ(FillOf(p, 5, 5), Colour(kColourBlue));
  SavePng(p, "matrix-highlight");

  // Moving the highlight takes the old strips away.
  matrix->previousHighlightColumn = 5;
  // DrawHighlight clears the strips named by the previous values. It is called directly here,
  // without pointer motion, so the test has to fill them in itself.
  matrix->previousHighlightRow = 7;
  matrix->highlightColumn = matrix->highlightRow = -1;
  matrix->DrawHighlight();
  // Repeating the call with nothing highlighted must not change the picture; the comparison with a
  // full redraw below would show any trace.
  matrix->DrawHighlight();
  const Pixels cleared = Front();
  EXPECT_EQ(cleared.Count(h), 0);
  matrix->DrawAll();
  EXPECT_EQ(Front().values, cleared.values);
}

TEST_F(MatrixTest, PointerMotionMovesTheHighlightAndLeavingRemovesIt) {
  matrix->highlightEnabled = true;
  Motion(At(5), At(7));
  EXPECT_EQ(matrix->highlightColumn, 5);
  EXPECT_EQ(matrix->highlightRow, 7);
  // y = 29 lies in row 7, and x = 300 is far from column 5, so this pixel can only have its colour
  // from the row strip.
  EXPECT_EQ(Front().At(300, 29), Colour(kColourBrown));
  Motion(At(6), At(7));
  EXPECT_EQ(matrix->previousHighlightColumn, 5);
  const Pixels p = Front();
  // x = 21 belongs to column 5, which must be background again, and x = 25 to column 6, which now
  // carries the strip. y = 300 keeps both clear of row 7.
  EXPECT_EQ(p.At(21, 300), Background().At(21, 300));
  EXPECT_EQ(p.At(25, 300), Colour(kColourBrown));
  Crossing(LeaveNotify, 600, 600);
  EXPECT_EQ(matrix->highlightColumn, -1);
  EXPECT_EQ(Front().Count(Colour(kColourBrown)), 0);
}

TEST_F(MatrixTest, TheMarkedColumnIsFilledAndTakenAwayAgain) {
  program.SetIdentity();
  matrix->DrawAll();
  matrix->markedColumn = 9;
  matrix->DrawHighlightColumn();
  Pixels p = Front();
  // Column 9 covers x 36 to 39. The first and last rows of pixels show that the strip runs the
  // full height of the grid.
  EXPECT_EQ(p.At(37, 0), Colour(kColourDeepRed));
  EXPECT_EQ(p.At(37, 511), Colour(kColourDeepRed));
  EXPECT_EQ(FillOf(p, 9, 9), Colour(kColourBlue));
  // As with the cross highlight, the column to clear is taken from the previous value, which is
  // set by hand because nothing else in this test moves the mark.
  matrix->previousMarkedColumn = 9;
  matrix->markedColumn = -1;
  matrix->DrawHighlightColumn();
  EXPECT_EQ(Front().Count(Colour(kColourDeepRed)), 0);
}

TEST_F(MatrixTest, TheSelectionBandDrawnTwiceRestoresTheBufferAndIsALineWithoutWidth) {
  program.SetIdentity();
  matrix->DrawAll();
  const Pixels before = Front();
  matrix->rubberActive = true;
  VRect none(0, 0, 0, 0);
  // The second band has x1 equal to x2. Its two long sides would fall on the same pixels, and
  // since drawing twice restores them, they would cancel out unless the band is drawn as one line.
  for (VRect band : {VRect(40, 50, 200, 220), VRect(60, 10, 60, 300)}) {
    matrix->rubberRect = band;
    matrix->DrawSelectionRect(none, false);
    const Pixels drawn = Front();
    const unsigned long bg = before.At(300, 100);
    int changed = 0;
    for (std::size_t i = 0; i < drawn.values.size(); ++i) changed += drawn.values[i] != before.values[i];
    if (band.x1 == band.x2) {
      EXPECT_NE(drawn.At(60, 150), before.At(60, 150));
      EXPECT_EQ(drawn.At(61, 150), bg);
      // The line runs from y 10 to 300, at most 291 pixels with both ends. The lower bound leaves
      // some room, but a line that cancelled itself would stay far below it.
      EXPECT_GE(changed, 280);
      EXPECT_LE(changed, 291);
    } else {
      EXPECT_NE(drawn.At(40, 100), before.At(40, 100));
      EXPECT_NE(drawn.At(100, 219), before.At(100, 219));
      EXPECT_EQ(drawn.At(100, 100), before.At(100, 100));
    }
    // The second call with the same band must bring back each pixel, including those of the
    // identity cells the band crossed.
    matrix->DrawSelectionRect(none, false);
    EXPECT_EQ(Front().values, before.values);
  }
  // Moving the band: the old one goes, the new one comes.
  matrix->rubberRect = VRect(10, 10, 100, 100);
  matrix->DrawSelectionRect(none, false);
  // The old rectangle has to be kept before rubberRect changes, because DrawSelectionRect needs it
  // to take the old band away.
  VRect old = matrix->rubberRect;
  matrix->rubberRect = VRect(10, 10, 150, 120);
  matrix->DrawSelectionRect(old, false);
  old = matrix->rubberRect;
  // With true the old band is removed and no new one is drawn, which ends the sequence on the
  // untouched picture.
  matrix->DrawSelectionRect(old, true);
  EXPECT_EQ(Front().values, before.values);
  matrix->rubberActive = false;
  matrix->rubberRect = none;
}

TEST_F(MatrixTest, DuringARectangleDragTheBufferShowsOnlyTheCurrentBand) {
  REQUIRE_GRID_ON_SCREEN();
  program.SetIdentity();
  matrix->DrawAll();
  const Pixels before = Front();
  Motion(100, 100, ControlMask);
  Button(ButtonPress, 1, 100, 100, ControlMask);
  // Seven motions, from x = 110 to x = 200 in steps of 15, so the band is redrawn several times
  // and a band left behind by an earlier step would show up below.
  for (int x = 110; x <= 200; x += 15) Motion(x, x + 20, ControlMask);
  ASSERT_TRUE(matrix->rubberActive);
  const VRect band = matrix->rubberRect;
  EXPECT_EQ(band, VRect(100, 100, 200, 220));
  const Pixels during = Front();
  Pump();
  const Pixels screen = Screen();
  EXPECT_EQ(screen.values, during.values);  // the window shows the buffer
  SavePng(during, "matrix-band");
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // The band is one pixel wide, and its right and bottom lines lie at x2 - 1 and y2 - 1,
      // because those edges are exclusive.
      const bool onBand = ((x == band.x1 || x == band.x2 - 1) && y >= band.y1 && y < band.y2) ||
                          ((y == band.y1 || y == band.y2 - 1) && x >= band.x1 && x < band.x2);
      if (!onBand) {
        ASSERT_EQ(during.At(x, y), before.At(x, y)) << x << "," << y;
      }
    }
  Button(ButtonRelease, 1, 200, 220, ControlMask);
  // Pixels 100 to 200 span columns 25 to 50, since 200 / 4 = 50, and rows go on to 55. The
  // diagonal has 26 cells in that area.
  EXPECT_EQ(Selection().size(), 26u);  // the identity cells 25..50
  const Pixels after = Front();
  EXPECT_EQ(FillOf(after, 30, 30), Colour(kColourMagenta));
  EXPECT_EQ(OutlineOf(after, 30, 30), Colour(kColourRed));
  EXPECT_EQ(FillOf(after, 60, 60), Colour(kColourBlue));
  SavePng(after, "matrix-selection");
}

TEST_F(MatrixTest, CaptionsReachTheWindowOnlyAfterDrawAll) {
  REQUIRE_GRID_ON_SCREEN();
  const unsigned long caption = Colour(kColourPanel);
  program.SetIdentity();
  matrix->captionsShown = false;
  matrix->DrawLabels();
  matrix->DrawAll();
  EXPECT_EQ(Screen().Count(caption), 0);
  matrix->captionsShown = true;
  // Draws the captions into the background picture only, so the window still shows none until
  // DrawAll copies them over.
  matrix->DrawLabels();
  const Pixels background = Background();
  EXPECT_GT(background.Count(caption), 100);
  EXPECT_EQ(Screen().Count(caption), 0);
  matrix->DrawAll();
  const Pixels shown = Screen();
  // Both captions: the horizontal one right of x 265 near the top, the turned one in the left strip.
  const VRect top = VRect(265, 30, 512, 50), side = VRect(45, 225, 75, 435);
  // Every caption pixel on the screen is sorted into one of three counts; elsewhere must stay 0,
  // so text that runs out of its strip fails the test.
  int inTop = 0, inSide = 0, elsewhere = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (shown.At(x, y) != caption) continue;
      if (top.ContainsInclusive(x, y))
        ++inTop;
      else if (side.ContainsInclusive(x, y))
        ++inSide;
      else
        ++elsewhere;
    }
  EXPECT_GT(inTop, 50);
  EXPECT_GT(inSide, 50);
  EXPECT_EQ(elsewhere, 0);
  // The smallest rectangle around the turned caption: all pixels outside the side strip or of
  // another colour are set to 0, and Ink(0) then measures what is left.
  const VRect sideInk = [&] {
    Pixels only = shown;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (!side.ContainsInclusive(x, y) || shown.At(x, y) != caption) only.values[static_cast<std::size_t>(y * kSize + x)] = 0;
    return only.Ink(0);
  }();
  EXPECT_GT(sideInk.Height(), sideInk.Width() * 4);  // turned: tall and narrow
  SavePng(shown, "matrix-captions");
}

TEST_F(MatrixTest, IdentityGridPicture) {
  REQUIRE_GRID_ON_SCREEN();
  program.SetIdentity();
  matrix->DrawAll();
  const Pixels p = Screen();
  // 128 cells of 4 fill and 12 outline pixels each. Nothing is selected and there is no editing
  // cell, so every cell has the plain colours.
  EXPECT_EQ(p.Count(Colour(kColourBlue)), 128 * 4);
  EXPECT_EQ(p.Count(Colour(kColourGrey)), 128 * 12);
  for (int n = 0; n < 128; ++n) ASSERT_EQ(FillOf(p, n, n), Colour(kColourBlue)) << n;
  SavePng(p, "matrix-identity");
}

TEST_F(MatrixTest, TheLabelsNameTheColumnAndRowUnderThePointer) {
  vela::gui::context::VDrawFont* font = VStaticData::Instance()->FindFont(8, 0);
  VLabel<false> column(&globals, nullptr, 702, "column", 0, 530, 30, 60, 16, editor->GetWindow());
  VLabel<false> row(&globals, nullptr, 703, "row", 0, 530, 50, 60, 16, editor->GetWindow());
  column.SetLabel("", font, 0);
  row.SetLabel("", font, 0);
  Motion(At(5), At(7));  // without labels nothing is shown and nothing fails
  matrix->columnLabel = &column;
  matrix->rowLabel = &row;
  Motion(At(5), At(70));
  EXPECT_STREQ(column.GetLabel().Text(), "5");
  EXPECT_STREQ(row.GetLabel().Text(), "70");
  // Pixel 512 is one past the last cell, 512 / 4 = 128, and must be clamped to 127 before it is
  // used to pick a name from an array of 128.
  Motion(kSize, kSize);  // the right and bottom edge name the last column and row
  EXPECT_STREQ(column.GetLabel().Text(), "127");
  EXPECT_STREQ(row.GetLabel().Text(), "127");

  // Must come from new[], since ownership passes to the grid with the flag below; the test must
  // not delete the array as well.
  auto* names = new VControl::Text[128];
  for (int n = 0; n < 128; ++n) names[n].Append(16, "note %d", n);
  matrix->noteNames = names;
  matrix->ownsNoteNames = true;  // the grid deletes them
  Motion(At(60), At(64));
  EXPECT_STREQ(column.GetLabel().Text(), "note 60");
  EXPECT_STREQ(row.GetLabel().Text(), "note 64");
  Crossing(LeaveNotify, 600, 600);
  EXPECT_STREQ(column.GetLabel().Text(), "");
  EXPECT_STREQ(row.GetLabel().Text(), "");
  // Both labels live on this function's stack and go before the fixture's grid does, so the grid
  // must not keep pointers to them.
  matrix->columnLabel = matrix->rowLabel = nullptr;
}

TEST_F(MatrixTest, MiddleClickTogglesTheKeyboardFocusAndAFinishedRectangleTakesIt) {
  // Pumps first, so that the clicks just sent have been handled, and then asks the server itself
  // which window holds the focus.
  auto focus = [&] {
    Pump();
    Window w = 0;
    int revert = 0;
    XGetInputFocus(H(), &w, &revert);
    return w;
  };
  XSetInputFocus(H(), editor->GetWindow(), RevertToParent, CurrentTime);
  ASSERT_EQ(focus(), editor->GetWindow());
  // The focus is on the host's window and the pointer over the grid: the grid has had a FocusIn
  // (detail NotifyPointer) but not the focus; the first middle click takes it, the second gives it back.
  Click(3, 3, 2);
  EXPECT_EQ(focus(), W());
  Click(3, 3, 2);
  EXPECT_EQ(focus(), editor->GetWindow());
  Click(3, 3, 2);
  EXPECT_EQ(focus(), W());
  Click(3, 3, 2);
  // Set only after the fourth click has given the focus back, so the middle click that follows
  // starts with the host window focused and must leave it there.
  matrix->options = 2;  // without 0x1 the middle button does nothing
  Click(3, 3, 2);
  EXPECT_EQ(focus(), editor->GetWindow());
  // The finished rectangle takes the focus even without 0x1; that bit governs only the middle
  // button here.
  Drag({{1, 1}, {2, 2}}, 1, ControlMask);
  EXPECT_EQ(focus(), W());
}

TEST_F(MatrixTest, FocusIndicatorShowsTheKeyboardFocus) {
  VControl indicator(&globals, nullptr, 701, "focus", 0, 530, 10, 10, 10, editor->GetWindow());
  matrix->focusIndicator = &indicator;
  const int own = matrix->GetBackgroundColour();
  // White differs from the grid's own background, so the check after losing the focus proves that
  // Focussing(false) really sets the colour.
  indicator.SetBackgroundColour(static_cast<int>(Colour(kColourWhite)));
  matrix->Focussing(true);
  EXPECT_EQ(static_cast<unsigned long>(indicator.GetBackgroundColour()), Colour(kColourGreen));
  matrix->Focussing(false);
  EXPECT_EQ(indicator.GetBackgroundColour(), own);
  matrix->options = 2;  // without 0x1 the indicator is left alone
  matrix->Focussing(true);
  EXPECT_EQ(indicator.GetBackgroundColour(), own);
  // The indicator is a local object that is destroyed before the grid, so the pointer is taken
  // back first.
  matrix->focusIndicator = nullptr;
}

// One painting drag made by the X server's test extension: real events with real times, delivered by
// the host's pump through "_XEventProc".
TEST_F(MatrixTest, RealPointerDragPaintsTheCellsItCrosses) {
  REQUIRE_GRID_ON_SCREEN();
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(H(), &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTest";
  const int x0 = hostX + 10, y0 = hostY + 10;  // the grid's origin on the screen
  const int screen = DefaultScreen(H());
  XTestFakeMotionEvent(H(), screen, x0 + At(20), y0 + At(40), CurrentTime);
  XTestFakeButtonEvent(H(), 1, True, 20);
  // Visits each column from 21 to 30 in turn. The last argument is a delay in milliseconds, which
  // gives the events real times that lie apart.
  for (int c = 21; c <= 30; ++c) XTestFakeMotionEvent(H(), screen, x0 + At(c), y0 + At(40), 5);
  XTestFakeMotionEvent(H(), screen, x0 + At(30), y0 + At(45), 5);
  XTestFakeButtonEvent(H(), 1, False, 20);
  XFlush(H());
  // Waits for the last cell and also for the end of the capture, so the button's release has been
  // handled before anything is checked.
  EXPECT_TRUE(editor->PumpUntil(3000, [&] { return Routed(30, 45) && !VControl::Capture(); }));
  for (int c = 20; c <= 30; ++c) EXPECT_TRUE(Routed(c, 40)) << c;
  EXPECT_TRUE(Routed(30, 45));
  EXPECT_EQ(matrix->editCell, 30 * 128 + 45);
  Pump();
  const Pixels p = Screen();
  EXPECT_EQ(FillOf(p, 25, 40), Colour(kColourBlue));
  // The last painted cell is the editing cell and so has the lime fill, while (25, 40), painted on
  // the way, is back to blue.
  EXPECT_EQ(FillOf(p, 30, 45), Colour(kColourLime));
  // Takes the real pointer away to the corner of the screen and pumps once more, so the resulting
  // events are handled while the editor still exists.
  XTestFakeMotionEvent(H(), screen, 0, 0, CurrentTime);
  XFlush(H());
  editor->PumpFor(20);
}

}  // namespace
