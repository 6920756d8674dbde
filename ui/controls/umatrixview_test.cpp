/*
 * Drives a matrix control on a headless desktop and checks what reaches its table definition, its
 * selection and the screen. The fixture's make () puts a matrix with rows 20 high over a
 * RecordingDef into an open window, and tests that need another definition, layout or window build
 * theirs by hand. Mouse and key helpers post events with rising times, and run () advances the
 * platform past the last of them, so a check of their effect has to come after run (). Other steps
 * call the client's handlers directly and can be checked at once. The definition writes each
 * callback down as a string, which makes both the order and the cell of a call comparable.
 */
#include "ui/controls/umatrixview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ukeyselector.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/uscale.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "values/uintvalue.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** A table of named rows that records what the matrix asks of it. */
class RecordingDef : public UMatrixDef
{
public:
	// A row's index is its position here. make () fills in "row 0", "row 1" and so on; the
	// type-ahead test puts words in their place.
	std::vector<std::string> names;
	// One log for the callbacks other than drawing, in the order they came. Cells are written
	// column first, as "0:2" for column 0, row 2.
	std::vector<std::string> calls;
	std::vector<std::string> cells; ///< "column:row" of drawCell
	std::vector<std::string> draws; ///< beginDraw, nextRow, endDraw
	std::vector<int32> selectedRows; ///< for definitionSelection
	int32 editAnswer = 0;           ///< 1: editCell answers true
	// Handed back by dragEntered: 0 refuses the drag, and another number is what the client keeps
	// as its drop answer.
	int32 dragAnswer = 0;
	int32 released = 0;
	// Points at a flag of the test that the destructor clears. The flag must outlive the
	// definition, or the pointer must be null.
	bool* alive = nullptr;
	// The value -1 matches no column, so with it each cell may take the focus.
	int32 refuseColumn = -1;

	// Lets a test see the moment of deletion, which tells whether the matrix released the
	// definition it held.
	~RecordingDef () override
	{
		if (alive)
			*alive = false;
	}
	// Paints nothing and only logs the cell, so a test can compare exactly which cells an update
	// asked for and in which order.
	void drawCell (UDrawPort&, const URect&, int32 column, int32 row) override
	{
		cells.push_back (std::to_string (column) + ":" + std::to_string (row));
	}
	// The suffix " key" tells a request that came from the keyboard, such as Tab in an open
	// editor, from the others. The answer is the test's choice, with 0 meaning that no editor was
	// opened.
	bool editCell (const URect&, int32 column, int32 row, bool byKeyboard) override
	{
		calls.push_back ("edit " + std::to_string (column) + ":" + std::to_string (row) + (byKeyboard ? " key" : ""));
		return editAnswer != 0;
	}
	bool canFocusCell (int32 column, int32 row) override { return column != refuseColumn; }
	// The row comes before the column here, the other way round than in editCell. The log still
	// puts the column first, so that both read alike.
	bool cellClicked (int32 row, int32 column, bool inside) override
	{
		calls.push_back ("click " + std::to_string (column) + ":" + std::to_string (row));
		return true;
	}
	// Has a say only when the matrix is made with kDefinitionSelection.
	bool isRowSelected (int32 row) override
	{
		for (int32 r : selectedRows)
			if (r == row)
				return true;
		return false;
	}
	void rowSelected (int32 row) override { calls.push_back ("selected " + std::to_string (row)); }
	// The matrix's row count is set apart from names, so a row can lie beyond them: the first test
	// sets ten rows with no names at all. Such a row answers false and leaves the text alone.
	bool getRowText (int32 row, String& text) override
	{
		if (row < 0 || row >= int32 (names.size ()))
			return false;
		text.assign (names[size_t (row)].c_str ());
		return true;
	}
	// The pack is never looked at, which is why the tests can pass nullptr for it. A cell of -1:-1
	// means a place beside the rows.
	int32 dragEntered (UDragPack*, int32 column, int32 row) override
	{
		calls.push_back ("drag " + std::to_string (column) + ":" + std::to_string (row));
		return dragAnswer;
	}
	void dropped (UDragPack*, int32 column, int32 row) override
	{
		calls.push_back ("drop " + std::to_string (column) + ":" + std::to_string (row));
	}
	// These three log only the order of the drawing calls; the cells go to their own list.
	void beginDraw () override { draws.push_back ("begin"); }
	void nextRow () override { draws.push_back ("next"); }
	void endDraw () override { draws.push_back ("end"); }
	int32 handleMessage (FMessage* message) override
	{
		calls.push_back (std::string ("message ") + message->getId ());
		return 1;
	}
};

// The scroll flag comes from another class's enum, so it is cast to the 64 bit style type before
// the two are joined.
constexpr uint64 kSelectStyle = UMatrixView::kSelect | uint64 (UScrollView::kVScroll);

// The member order matters: scope is built first and destroyed last, so the headless platform is
// there for the whole life of the controller and the window. The raw pointers belong to the view
// tree and may be used only while their window holds the matrix.
struct MatrixTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;
	UMatrixView* matrix = nullptr;
	RecordingDef* def = nullptr;
	// The time of the last event posted in this batch. Each post adds to it, which keeps the
	// events in order, and run () sets it back to 0.
	int32 clock = 0;

	void SetUp () override { UpdateHandler::instance (); }
	// Tests that close their window themselves, or never fill this member, pass through here as
	// well; the dialog test closes its own dialog.
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
	}

	/** A matrix of rows 20 high in an open window, its client focused. */
	void make (uint64 style, int32 rows, int32 options = 0, UColumnList* columns = nullptr, int32 windowType = 0)
	{
		// A test may call this more than once. The earlier window is closed before the pointers
		// into it are overwritten.
		if (window && window->isOpen ())
			window->doClose ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 400), 0, u"Matrix", windowType));
		// The matrix takes this reference over and releases the definition when it gets another
		// one, so the test must not release it.
		def = new RecordingDef;
		for (int32 i = 0; i < rows; i++)
			def->names.push_back ("row " + std::to_string (i));
		// Without a column list the matrix makes one column of its own, 100 wide.
		matrix = new UMatrixView (URect (0, 0, 300, 200), style, def, columns, 16, options);
		// The mouse helper click () counts on this height when it turns a row into a y position.
		matrix->setRowHeight (20);
		matrix->setRowCount (rows);
		window->addView (matrix);
		window->open ();
		// Keys go to the focused view, so without this the key () helper would not reach the
		// matrix.
		matrix->getClient ()->takeFocus ();
		// Building and opening may already have called the definition; the tests compare against a
		// log that starts empty.
		def->calls.clear ();
	}
	// Asks row by row instead of reading the matrix's selection object. With kDefinitionSelection
	// that object stays empty and only isSelected gives the definition's answer.
	std::vector<int32> selected () const
	{
		std::vector<int32> out;
		for (int32 r = 0; r < matrix->getRowCount (); r++)
			if (matrix->isSelected (r))
				out.push_back (r);
		return out;
	}
	// The mask holds until the next such event, so whoever sets one has to post 0 afterwards.
	void modifiers (uint32 state)
	{
		HeadlessEvent e;
		e.kind = HeadlessEvent::kModifiers;
		e.key.state = state;
		scope.platform ().postEvent (e, clock += 5);
	}
	// Takes client coordinates and turns them into screen coordinates at the time of posting, so
	// the scroll position of that moment counts.
	void mouse (HeadlessEvent::Kind kind, int32 x, int32 y, uint16 button = kLeftButton)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.button = button;
		UPoint p (x, y);
		matrix->getClient ()->localToScreen (p);
		e.where = Point (p.x, p.y);
		scope.platform ().postEvent (e, clock += 20);
	}
	/** A click at a row's middle (x 50), with native modifier masks. */
	void click (int32 row, uint32 state = 0, int32 x = 50, uint16 button = kLeftButton)
	{
		// The mask goes out before the press, which must already see it. Row 2, for example, is
		// then pressed at y 50, the middle of 40 to 60.
		modifiers (state);
		mouse (HeadlessEvent::kMouseMove, x, row * 20 + 10);
		mouse (HeadlessEvent::kMouseDown, x, row * 20 + 10, button);
		mouse (HeadlessEvent::kMouseUp, x, row * 20 + 10, button);
		modifiers (0);
		run ();
	}
	// Press and release are posted as a pair and run at once, so a check may follow directly.
	void key (uint32 keysym, uint32 state = 0)
	{
		HeadlessKeyEvent k;
		k.keysym = keysym;
		k.state = state;
		scope.platform ().postKey (k, true, clock += 5);
		scope.platform ().postKey (k, false, clock += 5);
		run ();
	}
	// Advances 400 beyond the last event to leave room for what the events set off. One click ()
	// adds 5, 20, 20, 20 and 5, so it advances by 470. The clock then starts over for the next
	// batch.
	void run ()
	{
		scope.platform ().advance (clock + 400);
		clock = 0;
	}
};

// X11 keysyms, the form in which postKey takes a key. Direct calls of handleKey use the virtual
// key codes instead.
constexpr uint32 kMatrixXKTab = 0xFF09, kMatrixXKReturn = 0xFF0D, kMatrixXKEscape = 0xFF1B, kMatrixXKLeft = 0xFF51, kMatrixXKUp = 0xFF52,
                 kMatrixXKRight = 0xFF53, kMatrixXKDown = 0xFF54, kMatrixXKEnd = 0xFF57;

} // namespace

TEST_F (MatrixTest, ConstructionRowCountAndDefinition)
{
	make (kSelectStyle, 0);
	ASSERT_EQ (matrix->getColumnCount (), 1);
	EXPECT_EQ (matrix->getColumns ()->columnAt (0)->getWidth (), 100);
	EXPECT_EQ (matrix->getDefinition ()->getView (), matrix);

	// The current count and a negative one change nothing and post nothing.
	int32 changes = 0;
	// A dependent that counts each update it gets, whatever the message.
	struct Counter : public CmObject
	{
		int32* n;
		explicit Counter (int32* n) : n (n) {}
		void updateFrom (CmObject*, int32 message) override { (*n)++; }
	};
	auto counter = IPtr<Counter>::adopt (new Counter (&changes));
	matrix->addDependent (counter.get ());
	matrix->setRowCount (0);
	matrix->setRowCount (-3);
	// Updates are deferred. Without the flush the count would still be 0 even if a change had been
	// posted, and the check would prove nothing.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (changes, 0);
	matrix->setRowCount (10);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (changes, 1);
	// The selection grows with the row count, so it has a place for each row.
	EXPECT_EQ (matrix->getSelection ().getSize (), 10u);
	EXPECT_EQ (matrix->getClient ()->getHeight (), 200) << "ten rows of 20";
	// The counter dies at the end of this test while the matrix lives on in the fixture's window,
	// so it has to be taken off first.
	matrix->removeDependent (counter.get ());

	// A copy holds its own definition, columns, scale and client.
	auto copy = IPtr<UMatrixView>::adopt (static_cast<UMatrixView*> (matrix->clone ()));
	EXPECT_EQ (copy->getRowCount (), 10);
	EXPECT_NE (copy->getDefinition (), matrix->getDefinition ());
	EXPECT_EQ (copy->getDefinition ()->getView (), copy.get ());
	EXPECT_NE (copy->getColumns (), matrix->getColumns ());
	EXPECT_NE (copy->getRowScale (), matrix->getRowScale ());
	EXPECT_EQ (copy->getClient ()->getOwner (), copy.get ());

	// The same definition again is ignored; another one tells the old null
	// and releases it.
	bool alive = true;
	def->alive = &alive;
	// Releasing the old definition before comparing would delete the very object being set; the
	// flag shows that this does not happen.
	matrix->setDefinition (def);
	EXPECT_TRUE (alive);
	auto* other = new RecordingDef;
	// From here on def points at a deleted object and must not be used; other now belongs to the
	// matrix.
	matrix->setDefinition (other);
	EXPECT_FALSE (alive);
	EXPECT_EQ (other->getView (), matrix);
}

// Walks through three ways of owning the selection: one that must not run empty when the row count
// changes, one that holds a single row, and one that lives in the definition.
TEST_F (MatrixTest, SelectAlwaysExclusiveAndDefinitionSelection)
{
	make (kSelectStyle | UMatrixView::kSelectAlways, 0);
	matrix->setRowCount (10);
	EXPECT_EQ (selected (), (std::vector<int32>{0})) << "filling an empty list selects row 0";
	// An explicit deselect empties the selection even in this style. Otherwise row 0 would still
	// be selected and the shrink below would have nothing to replace.
	matrix->deselectAll ();
	matrix->select (8);
	matrix->setRowCount (5);
	EXPECT_EQ (selected (), (std::vector<int32>{4})) << "the selection fell off: the new last row";
	// Counterpart to the step before: row 2 lies inside the five remaining rows, so the shrink
	// leaves it alone.
	matrix->setRowCount (10);
	matrix->deselectAll ();
	matrix->select (2);
	matrix->setRowCount (5);
	EXPECT_EQ (selected (), (std::vector<int32>{2}));

	make (kSelectStyle | UMatrixView::kExclusive, 6);
	matrix->select (3);
	EXPECT_EQ (matrix->getClient ()->getAnchorRow (), 3) << "selected into an empty selection";
	matrix->select (5);
	EXPECT_EQ (selected (), (std::vector<int32>{5}));
	EXPECT_EQ (matrix->getClient ()->getAnchorRow (), 5);

	make (kSelectStyle | UMatrixView::kDefinitionSelection, 6);
	def->selectedRows = {1, 4};
	// With this style select () only tells the definition, which logs "selected 2" and keeps
	// answering with rows 1 and 4. Row 1 is therefore the first selected row although row 2 was
	// asked for.
	matrix->select (2);
	EXPECT_EQ (selected (), (std::vector<int32>{1, 4})) << "only the definition answers";
	EXPECT_TRUE (matrix->getSelection ().isEmpty ());
	EXPECT_EQ (matrix->getFirstSelectedRow (), 1);
	EXPECT_EQ (def->calls.back (), "selected 2");
}

TEST_F (MatrixTest, DrawsEveryRowInOrderAndOnlyTheCellsInTheUpdate)
{
	// Four columns of 100 are wider than the view's 300, so the client's width has to come from
	// the columns and not from the view.
	auto* columns = new UColumnList (3);
	for (int32 i = 0; i < 4; i++)
		columns->addColumn (100, u"c", 10);
	make (kSelectStyle | UMatrixView::kVLines | UMatrixView::kHLines, 30, 0, columns);
	// Gives up the test's reference only; the matrix holds its own, which keeps the list alive.
	columns->release ();
	UView* client = matrix->getClient ();
	EXPECT_EQ (client->getWidth (), 400) << "as wide as the columns";
	EXPECT_EQ (client->getHeight (), 600);

	// Paints what opening the window left invalid, so that the lists filled below stem from the
	// small rectangle alone.
	window->redraw ();
	def->draws.clear ();
	def->cells.clear ();
	// Rows 2 and 3, columns 1 and 2 (x 150 to 250).
	client->invalidateRect (URect (150, 45, 250, 65));
	window->redraw ();
	ASSERT_FALSE (def->draws.empty ());
	EXPECT_EQ (def->draws.front (), "begin");
	EXPECT_EQ (def->draws.back (), "end");
	// One nextRow per row from the top lets a definition that steps through its data stay at the
	// right record even when rows above the update are not drawn.
	EXPECT_EQ (std::count (def->draws.begin (), def->draws.end (), "next"), 4) << "rows 0 to 3, drawn or not";
	EXPECT_EQ (def->cells, (std::vector<std::string>{"1:2", "2:2", "1:3", "2:3"}));

	// Scrolled down, the top rows are skipped but still walked.
	matrix->setVerticalPosition (200);
	run ();
	window->redraw ();
	def->cells.clear ();
	client->invalidateVisible ();
	window->redraw ();
	ASSERT_FALSE (def->cells.empty ());
	EXPECT_EQ (def->cells.front (), "0:10");
}

// Follows one selection through plain, shift and control clicks, then checks that a drag gives
// rows back when it returns.
TEST_F (MatrixTest, ClicksSelectExtendAndToggle)
{
	make (kSelectStyle, 10);
	click (2);
	EXPECT_EQ (selected (), (std::vector<int32>{2}));
	EXPECT_EQ (def->calls.front (), "click 0:2");
	// Extends from the anchor the plain click left at row 2.
	click (5, kNativeShift);
	EXPECT_EQ (selected (), (std::vector<int32>{2, 3, 4, 5}));
	click (3, kNativeControl); // Command
	EXPECT_EQ (selected (), (std::vector<int32>{2, 4, 5}));
	click (8, kNativeControl);
	EXPECT_EQ (selected (), (std::vector<int32>{2, 4, 5, 8}));

	// A drag from row 1 down to row 4 and back up to row 3.
	modifiers (0);
	mouse (HeadlessEvent::kMouseMove, 50, 30);
	// The y positions 30, 50, 90 and 70 lie in rows 1, 2, 4 and 3. The plain press replaces the
	// earlier selection, and row 4 is dropped again as the drag turns back.
	mouse (HeadlessEvent::kMouseDown, 50, 30);
	mouse (HeadlessEvent::kMouseMove, 50, 50);
	mouse (HeadlessEvent::kMouseMove, 50, 90);
	mouse (HeadlessEvent::kMouseMove, 50, 70);
	mouse (HeadlessEvent::kMouseUp, 50, 70);
	run ();
	EXPECT_EQ (selected (), (std::vector<int32>{1, 2, 3}));
	EXPECT_FALSE (matrix->isTracking ());

	// Shift-drag from the anchor down three rows and back up one; a row that
	// was selected in that range before stays.
	matrix->deselectAll ();
	matrix->select (0);
	// The anchor is set by the first selection into an empty list, so adding row 2 leaves it at
	// row 0.
	matrix->select (2);
	ASSERT_EQ (matrix->getClient ()->getAnchorRow (), 0);
	modifiers (kNativeShift);
	mouse (HeadlessEvent::kMouseMove, 50, 10);
	// Starts at row 0, goes to row 3 (y 70) and back to row 2 (y 50). Row 3 is given back, row 1
	// stays because it is inside the range, and row 2 was selected before.
	mouse (HeadlessEvent::kMouseDown, 50, 10);
	mouse (HeadlessEvent::kMouseMove, 50, 70);
	mouse (HeadlessEvent::kMouseMove, 50, 50);
	mouse (HeadlessEvent::kMouseUp, 50, 50);
	modifiers (0);
	run ();
	EXPECT_EQ (selected (), (std::vector<int32>{0, 1, 2}));
}

TEST_F (MatrixTest, EditMultiSelectionKeepsOrCollapses)
{
	make (kSelectStyle | UMatrixView::kEditMultiSelection, 6);
	// Fills the selection through the control, so the click below meets a row that is already part
	// of a multiple selection. The definition's editAnswer is 0, so no edit takes the click.
	for (int32 r : {1, 2, 3})
		matrix->select (r);
	click (2);
	EXPECT_EQ (selected (), (std::vector<int32>{2})) << "released without an edit: the clicked row alone";
	click (2);
	EXPECT_EQ (selected (), (std::vector<int32>{2}));

	// A right click keeps a multiple selection whole.
	matrix->select (4);
	click (4, 0, 50, kRightButton);
	EXPECT_EQ (selected (), (std::vector<int32>{2, 4}));

	// Row 8 would be at y 170, inside the view but below the six rows, which end at 120. The
	// definition is asked about cell -1:-1.
	click (8); // below the last row
	EXPECT_TRUE (selected ().empty ());
	EXPECT_EQ (def->calls.back (), "edit -1:-1");

	make (kSelectStyle | UMatrixView::kEditMultiSelection | UMatrixView::kSelectAlways, 6);
	EXPECT_EQ (selected (), (std::vector<int32>{0}));
	matrix->select (1);
	// The same click beside the rows, but this style must not end with nothing selected, so both
	// rows stay.
	click (8);
	EXPECT_EQ (selected (), (std::vector<int32>{0, 1}));
}

// A table shows the keyboard focus as a frame one pixel around it in the
// focus colour, through the window: Tab onto Settings' port matrix or Key
// Commands' key list (row selection), or onto the start view's recent list
// (a focus cell, a faint mark on the selected row), moved the focus where
// nothing showed. The frame goes when the focus goes.
TEST_F (MatrixTest, ATableIsFramedWhileItHasTheKeyboardFocus)
{
	for (const uint64 style : {kSelectStyle, kSelectStyle | UMatrixView::kCellFocus})
	{
		SCOPED_TRACE (style == kSelectStyle ? "row selection" : "cell focus");
		// The second round replaces the window, so the first round's window has to be closed
		// before.
		if (window && window->isOpen ())
			window->doClose ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 400), 0, u"Framed"));
		def = new RecordingDef;
		for (int32 i = 0; i < 4; i++)
			def->names.push_back ("row " + std::to_string (i));
		// Placed 20 away from the window's corner, because the frame is drawn outside the table
		// and needs pixels there that can be read.
		matrix = new UMatrixView (URect (20, 20, 220, 160), style, def, nullptr, 16, 0);
		matrix->setRowHeight (20);
		matrix->setRowCount (4);
		window->addView (matrix);
		// A second table that can take the focus, so one change shows a frame going and another
		// one coming.
		auto* other = new UMatrixView (URect (260, 20, 360, 160), kSelectStyle, new RecordingDef, nullptr, 16, 0);
		window->addView (other);
		ASSERT_TRUE (window->open ());
		matrix->getClient ()->takeFocus ();
		run ();
		window->redraw ();
		CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
		ASSERT_NE (platform, nullptr);
		const uint32 ink = UScheme::focusPen (matrix->getScheme ()).color.getARGB ();
		// The frame's left and top edges beside the table, the same places
		// beside the other table.
		auto framed = [&] (int32 left, int32 top) {
			return platform->getPixel (left - 1, top + 70) == ink && platform->getPixel (left + 50, top - 1) == ink;
		};
		// If the window's ground had the frame's colour, framed () would answer true with no frame
		// drawn.
		ASSERT_NE (platform->getPixel (5, 5), ink) << "the window's ground is not the focus colour";
		EXPECT_TRUE (framed (20, 20)) << "the focused table";
		EXPECT_FALSE (framed (260, 20)) << "the other table";
		other->getClient ()->takeFocus ();
		run ();
		platform->redrawNow (); // what the focus change invalidated, alone
		EXPECT_FALSE (framed (20, 20)) << "the frame goes with the focus";
		EXPECT_TRUE (framed (260, 20)) << "and comes to the table that takes it";
	}
}

// One chain of keys in which each check builds on the selection the last key left: 0, then 1, then
// 1 and 2, back to 1, then 4.
TEST_F (MatrixTest, ArrowKeysMoveTheSelectionFromItsEdge)
{
	make (kSelectStyle, 5);
	key (kMatrixXKUp);
	EXPECT_EQ (selected (), (std::vector<int32>{0})) << "no selection: row 0";
	key (kMatrixXKDown);
	key (kMatrixXKDown, kNativeShift);
	EXPECT_EQ (selected (), (std::vector<int32>{1, 2}));
	key (kMatrixXKUp, kNativeShift);
	EXPECT_EQ (selected (), (std::vector<int32>{1})) << "the far edge moves back to the anchor";
	key (kMatrixXKEnd);
	EXPECT_EQ (selected (), (std::vector<int32>{4}));
	key (kMatrixXKDown);
	EXPECT_EQ (selected (), (std::vector<int32>{4})) << "nothing below the last row";
	EXPECT_EQ (matrix->getFocusRow (), 4);
}

TEST_F (MatrixTest, CellFocusTabAndEditors)
{
	auto* columns = new UColumnList (3);
	for (int32 i = 0; i < 3; i++)
		columns->addColumn (80, u"c", 10);
	// The style leaves out kSelect, so the keys move a focus cell here and not a selection.
	make (UMatrixView::kCellFocus | uint64 (UScrollView::kVScroll), 3, 0, columns);
	columns->release ();
	UMatrixClient* client = matrix->getClient ();
	EXPECT_EQ (client->getFocusColumn (), 0);
	EXPECT_EQ (client->getFocusRow (), 0);
	key (kMatrixXKRight);
	key (kMatrixXKRight);
	key (kMatrixXKRight); // past the last column: the first of the next row
	EXPECT_EQ (client->getFocusColumn (), 0);
	EXPECT_EQ (client->getFocusRow (), 1);
	key (kMatrixXKLeft);
	EXPECT_EQ (client->getFocusColumn (), 2);
	EXPECT_EQ (client->getFocusRow (), 0);

	// A refused column is skipped.
	def->refuseColumn = 1;
	key (kMatrixXKLeft);
	EXPECT_EQ (client->getFocusColumn (), 0);
	def->refuseColumn = -1;

	// Return edits the focus cell.
	def->calls.clear ();
	// The log has no " key" suffix: Return asks as a click would, while Tab in an editor asks by
	// keyboard.
	key (kMatrixXKReturn);
	EXPECT_EQ (def->calls, (std::vector<std::string>{"edit 0:0"}));

	// Tab in an open editor moves on and asks again by keyboard; at the last
	// cell of the last row it stays there with the editor closed.
	client->setCellEditor (new UView (URect (0, 0, 80, 20)), true);
	ASSERT_TRUE (client->isEditing ());
	// (A text field hands Tab, Up and Down to its parent, the client.)
	def->editAnswer = 1;
	def->calls.clear ();
	EXPECT_TRUE (client->handleKey (UKeyCode (0, kVKeyTab, 0)));
	EXPECT_EQ (def->calls, (std::vector<std::string>{"edit 1:0 key"}));
	// Puts the focus on the last cell of the last row, where Tab has nowhere to go and the
	// definition must not be asked.
	client->setFocusColumn (2);
	client->setFocusRow (2);
	client->setCellEditor (new UView (URect (0, 0, 80, 20)), true);
	def->calls.clear ();
	EXPECT_TRUE (client->handleKey (UKeyCode (0, kVKeyTab, 0)));
	EXPECT_TRUE (def->calls.empty ());
	EXPECT_FALSE (client->isEditing ());
	EXPECT_EQ (client->getFocusColumn (), 2);
	EXPECT_EQ (client->getFocusRow (), 2);

	// A change of the editor closes it after the current event.
	client->setCellEditor (new UView (URect (0, 0, 80, 20)), true);
	// The editor is still inside its own notification here, so it has to stay until that returns.
	// It is open right after the call and gone only after run ().
	client->getCellEditor ()->notifyChanged ();
	EXPECT_TRUE (client->isEditing ());
	run ();
	EXPECT_FALSE (client->isEditing ());
}

TEST_F (MatrixTest, CloseAnswersTheModalDialog)
{
	// Stands in for a dialog that reacts to its answer: it collects the tags and does not pass the
	// updates on to UModalDialog.
	struct AnswerWindow : public UModalDialog
	{
		using UModalDialog::UModalDialog;
		std::vector<int32> tags;
		void updateFrom (CmObject* sender, int32 message) override
		{
			// Only a value that stands at 1 counts as an answer, so an update with another number,
			// such as a value going back, adds no tag.
			if (auto* v = FCast<UValue> (sender); v && v->getValue () == 1)
				tags.push_back (v->getTag ());
		}
	};
	auto dialog = sharePtr (new AnswerWindow (URect (100, 100, 500, 400), 0, u"Dialog"));
	def = new RecordingDef;
	matrix = new UMatrixView (URect (0, 0, 300, 200), kSelectStyle | UMatrixView::kClose, def, nullptr, 16, 0);
	matrix->setRowHeight (20);
	matrix->setRowCount (4);
	dialog->addView (matrix);
	dialog->open ();
	matrix->getClient ()->takeFocus ();
	key (kMatrixXKReturn);
	key (kMatrixXKEscape);
	// A double click on a row.
	mouse (HeadlessEvent::kMouseMove, 50, 30);
	mouse (HeadlessEvent::kMouseDown, 50, 30);
	mouse (HeadlessEvent::kMouseUp, 50, 30);
	// The second press is built by hand because mouse () does not set a click count.
	HeadlessEvent e;
	e.kind = HeadlessEvent::kMouseDown;
	e.clickCount = 2;
	UPoint p (50, 30);
	matrix->getClient ()->localToScreen (p);
	e.where = Point (p.x, p.y);
	scope.platform ().postEvent (e, clock += 30);
	mouse (HeadlessEvent::kMouseUp, 50, 30);
	run ();
	// Return answers 1, Escape -1 and the double click 1 again, in the order they were sent.
	EXPECT_EQ (dialog->tags, (std::vector<int32>{1, -1, 1}));
	// The dialog is not in the fixture's window member, so TearDown would not close it.
	dialog->doClose ();
}

TEST_F (MatrixTest, LeaveRightHandsTheRowToTheNextMatrix)
{
	make (kSelectStyle, 8, UMatrixView::kLeaveRight);
	// The neighbour starts where the first matrix ends, and its kLeaveLeft pairs with the first
	// one's kLeaveRight.
	auto* second = new UMatrixView (URect (300, 0, 400, 200), kSelectStyle, new RecordingDef, nullptr, 16,
	                                UMatrixView::kLeaveLeft);
	second->setRowHeight (20);
	second->setRowCount (8);
	window->addView (second);
	matrix->select (5);
	UMatrixClient* client = matrix->getClient ();
	EXPECT_FALSE (client->handleKey (UKeyCode (0, kVKeyRight, 0))) << "the key is given back";
	// The row is kept by the class and not by one view, which is how the second matrix finds it
	// when it takes the focus. Reading it there sets it back to -1, so it is used once.
	EXPECT_GE (UMatrixClient::getHandOverRow (), 0);
	second->getClient ()->takeFocus ();
	EXPECT_EQ (UMatrixClient::getHandOverRow (), -1) << "consumed";
	EXPECT_TRUE (second->isSelected (5));
	EXPECT_EQ (second->getFocusRow (), 5);
}

TEST_F (MatrixTest, ContextMenusDropsAndTheDragImage)
{
	make (kSelectStyle, 25);
	UMatrixClient* client = matrix->getClient ();
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	// The menu stays with its own IPtr, while the newly made points are handed over to the
	// message.
	message->setObject ("Menu", menu.get (), false);
	message->setObject ("Where", new UPoint (250, 30), true);
	EXPECT_EQ (client->handleMessage (message.get ()), 1);
	// The point 250, 30 lies in row 1, which starts at y 20, so the point within the cell is 250,
	// 10.
	EXPECT_EQ (message->getInt ("Column"), 0);
	EXPECT_EQ (message->getInt ("Row"), 1);
	auto* cellPoint = FCast<UPoint> (message->getCmObject ("CellPoint"));
	ASSERT_NE (cellPoint, nullptr);
	EXPECT_EQ (*cellPoint, UPoint (250, 10)) << "the single column reaches the right edge";
	auto empty = adoptPtr (new FMessage ("ContextMenu"));
	empty->setObject ("Where", new UPoint (50, 590), true);
	// Three rows end at y 60, so a point at y 590 hits none of them and the message is not taken.
	matrix->setRowCount (3);
	EXPECT_EQ (client->handleMessage (empty.get ()), 0) << "beside all cells";

	// Without acceptDrops a drag is refused.
	def->dragAnswer = 1;
	EXPECT_FALSE (client->onDragEnter (UPoint (10, 10), nullptr));
	EXPECT_EQ (client->getDropAnswer (), 0);

	matrix->setRowCount (25);
	EXPECT_EQ (matrix->createDragImage (), nullptr) << "nothing selected";
	matrix->selectAll ();
	// The caller owns the image. All 25 rows are selected, but its height stops at
	// kMaxDragImageRows rows.
	auto image = IPtr<UBitmap>::adopt (matrix->createDragImage ());
	ASSERT_TRUE (image);
	EXPECT_EQ (image->getHeight (), 20 * UMatrixView::kMaxDragImageRows);

	// Select All and Select None in the context menu.
	auto* overlay = new USelectAllNoneView (matrix);
	window->addView (overlay);
	auto menu2 = IPtr<UMenu>::adopt (new UMenu);
	auto context = adoptPtr (new FMessage ("ContextMenu"));
	context->setObject ("Menu", menu2.get (), false);
	context->setObject ("Where", new UPoint (5, 5), true);
	// The answer is the number of items added to the menu: one to select all, one to select none.
	EXPECT_EQ (overlay->handleMessage (context.get ()), 2);
	ASSERT_EQ (menu2->countItems (), 2);
	EXPECT_FALSE (menu2->getItem (0)->isEnabled ()) << "everything is selected already";
	EXPECT_TRUE (menu2->getItem (1)->isEnabled ());
	// Plays the user's choice by sending the message a chosen item would send, with the item's
	// tag.
	auto none = adoptPtr (new FMessage ("MenuSelect"));
	none->setInt ("Tag", USelectAllNoneView::kTagSelectNone);
	overlay->handleMessage (none.get ());
	EXPECT_TRUE (selected ().empty ());
}

TEST_F (MatrixTest, DropsReachTheDefinitionWithTheCell)
{
	make (kSelectStyle | UMatrixView::kAcceptDrops, 5);
	UMatrixClient* client = matrix->getClient ();
	def->dragAnswer = 2;
	// With rows 20 high, y 45 is row 2 and y 65 is row 3; the five rows end at 100, so y 150 is
	// beside them.
	EXPECT_TRUE (client->onDragEnter (UPoint (10, 45), nullptr));
	EXPECT_EQ (client->getDropAnswer (), 2) << "kept";
	EXPECT_TRUE (client->onDragOver (UPoint (10, 65), nullptr));
	EXPECT_TRUE (client->onDrop (UPoint (10, 65), nullptr));
	EXPECT_TRUE (client->onDragEnter (UPoint (10, 150), nullptr)) << "beside the rows";
	// onDragOver leaves no entry: it repeats the answer of the last onDragEnter and does not ask
	// the definition again.
	EXPECT_EQ (def->calls, (std::vector<std::string>{"drag 0:2", "drop 0:3", "drag -1:-1"}));
	def->dragAnswer = 0;
	EXPECT_FALSE (client->onDragEnter (UPoint (10, 5), nullptr));
	EXPECT_FALSE (client->onDragOver (UPoint (10, 5), nullptr)) << "the refusal is kept";
}

TEST_F (MatrixTest, RowsMoveByTheInsertionBar)
{
	// Starts a row move from its own mouse handler, as a definition with movable rows would.
	struct MovingDef : public RecordingDef
	{
		int32 moved = -1;
		bool handleMouseDown (const UPoint& where) override
		{
			int32 target = -1;
			// Tracks the mouse until the button goes up and then fills target. If it answers
			// false, moved keeps its -1.
			if (trackRowMove (where.y / 20, target))
				moved = target;
			return true;
		}
	};
	window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 400), 0, u"Rows"));
	auto* moving = new MovingDef;
	matrix = new UMatrixView (URect (0, 0, 300, 200), kSelectStyle, moving, nullptr, 16, 0);
	matrix->setRowHeight (20);
	matrix->setRowCount (6);
	window->addView (matrix);
	window->open ();
	// Row 1 dragged to the boundary below row 3 (y 80): it becomes row 3.
	mouse (HeadlessEvent::kMouseMove, 50, 30);
	mouse (HeadlessEvent::kMouseDown, 50, 30);
	mouse (HeadlessEvent::kMouseMove, 50, 60);
	mouse (HeadlessEvent::kMouseMove, 50, 78);
	mouse (HeadlessEvent::kMouseUp, 50, 78);
	run ();
	// The boundary at y 80 is position 4 counted with row 1 still in place. Taking row 1 out from
	// above shifts it up by one, which gives 3.
	EXPECT_EQ (moving->moved, 3);
	// The insertion bar is a child of the window while the row is dragged, so only the matrix may
	// be left.
	EXPECT_EQ (window->countChildren (), 1) << "the bar went";
}

TEST_F (MatrixTest, ExtendedLastColumnFollowsTheViewDownToItsMinimum)
{
	auto* columns = new UColumnList (3);
	columns->addColumn (100, u"a", 50);
	columns->addColumn (150, u"b", 60);
	make (UMatrixView::kExtLastCol | uint64 (UScrollView::kTitle), 4, 0, columns);
	columns->release ();
	matrix->setFrame (URect (0, 0, 400, 200), true);
	// The last column takes what the first leaves: 400 - 100 = 300. At a width of 120 only 20
	// would be left, so its minimum of 60 holds. The list can still be read after release ()
	// because the matrix keeps it.
	EXPECT_EQ (columns->columnAt (1)->getWidth (), 300);
	matrix->setFrame (URect (0, 0, 120, 200), true);
	EXPECT_EQ (columns->columnAt (1)->getWidth (), 60) << "never below its minimum";
}

TEST_F (MatrixTest, TypeAheadSelectsByPrefixWithinTheTimeOut)
{
	make (kSelectStyle | UMatrixView::kKeySelection, 0);
	// The names are put in while the matrix has no rows, so it never shows the old ones.
	def->names = {"apple", "banana", "berry", "cherry"};
	matrix->setRowCount (4);
	matrix->select (0);
	UMatrixClient* client = matrix->getClient ();
	// Builds a key from a character. A lower case letter gets its virtual key by offset, 'b' (98)
	// giving 146; other characters get 0, so they count by character alone.
	auto type = [&] (char16 c, uint8 mods = 0) {
		return client->handleKey (UKeyCode (c, c >= u'a' && c <= u'z' ? uint8 (c - 32 + 80) : 0, mods));
	};
	EXPECT_TRUE (type (u'b'));
	EXPECT_EQ (selected (), (std::vector<int32>{1}));
	// A pause of 500 keeps the sequence alive, so "e" makes it "be". The 1200 further down ends
	// it, and "b" starts a new one.
	scope.platform ().advance (500);
	EXPECT_TRUE (type (u'e'));
	EXPECT_EQ (selected (), (std::vector<int32>{2})) << "prefix be";
	scope.platform ().advance (1200);
	EXPECT_TRUE (type (u'b'));
	EXPECT_EQ (selected (), (std::vector<int32>{1})) << "a new sequence starts after berry and wraps";
	// A letter that matches nothing is still consumed, but is not added to what was typed, so the
	// sequence stays at "b".
	EXPECT_TRUE (type (u'x'));
	EXPECT_EQ (selected (), (std::vector<int32>{1})) << "no match";
	EXPECT_EQ (client->getKeySelector ()->getTyped (), u"b");
	EXPECT_FALSE (type (u'B', kShiftModifier)) << "a modifier ends the sequence";
	EXPECT_FALSE (client->getKeySelector ()->isRunning ());
	EXPECT_FALSE (type (u' ')) << "a space with nothing typed";
	// Calls the selector directly: a digit from the keypad is refused by its virtual key although
	// the character itself could be typed.
	EXPECT_FALSE (client->getKeySelector ()->onKey (UKeyCode (u'1', kVKeyNumpad0 + 1, 0))) << "keypad";

	// A list of one entry: a first letter is consumed and selects nothing new.
	matrix->setRowCount (1);
	EXPECT_TRUE (type (u'a'));
}
