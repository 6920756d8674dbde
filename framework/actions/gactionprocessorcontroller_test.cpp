#include "framework/actions/gactionprocessorcontroller.h"

#include "framework/actions/gactionbranchview.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/textcodec.h"
#include "core/updatehandler.h"
#include "framework/actions/actiontestsupport.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/umatrixclient.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/desktop/uwindowfilters.h"
#include "objects/cmarray.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uextensibleview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace actiontest;

namespace
{

int32 alertsSeen = 0;
/** Answers every alert with its second button ("Cancel"). */
void cancelAlert (UWindow* window)
{
	alertsSeen++;
	UWindow::postClose (window);
}

/** Counts the codes the controller sends. */
struct CodeLog : CmObject
{
	std::vector<int32> codes;
	void updateFrom (CmObject*, int32 message) override { codes.push_back (message); }
};

/** The first view of the class below the view, depth first. */
template <class T> T* findView (UView* view)
{
	if (!view)
		return nullptr;
	if (auto* found = FCast<T> (static_cast<CmObject*> (view)))
		return found;
	for (int32 i = 0; i < view->countChildren (); i++)
		if (T* found = findView<T> (view->getChildAt (i)))
			return found;
	return nullptr;
}

struct HistoryWindowTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController application {1};
	IPtr<GActionProcessor> history = adoptPtr (new GActionProcessor);
	std::vector<std::string> log;

	HistoryWindowTest () { UpdateHandler::instance (); }
	~HistoryWindowTest () override
	{
		GActionProcessor::setUndoBranchesEnabled (false);
		setAlertObserver (nullptr);
	}

	void edit (const char* title)
	{
		scope.platform ().sleep (1000); // out of the merge window
		auto action = adoptPtr (makeAction (&log, {title}));
		ASSERT_TRUE (history->performAction (action.get (), String (title).text16 ()));
	}
	/** Each row's title and "+" for done, "-" for undone. */
	static std::string rows (GActionProcessorDef& table)
	{
		std::string out;
		for (int32 row = 0; row < table.countRows (); row++)
		{
			GAction* action = table.getRowAction (row);
			out += std::string (action->getTitle ().text8 ()) + (action->getState () == GActionState::kDone ? "+" : "-");
		}
		return out;
	}
};

} // namespace

// Clicking a row makes every row above it done and the row itself and all
// below undone, in one multi-step operation: the table rebuilds once.
TEST_F (HistoryWindowTest, ClickingARowUndoesOrRedoesUpToIt)
{
	for (const char* title : {"A", "B", "C", "D", "E"})
		edit (title);
	auto controller = adoptPtr (new GActionProcessorController (history.get (), nullptr));
	GActionProcessorDef table (controller.get ());
	EXPECT_EQ (rows (table), "A+B+C+D+E+");
	EXPECT_EQ (table.getLastDoneRow (), 4);

	const struct
	{
		int32 row;
		const char* after;
		int32 lastDone;
	} clicks[] = {
	    {2, "A+B+C-D-E-", 1},  // undoes E, D and C
	    {4, "A+B+C+D+E-", 3},  // redoes C and D
	    {1, "A+B-C-D-E-", 0},
	    {3, "A+B+C+D-E-", 2},
	    {-1, "A+B+C+D+E+", 4}, // the empty row below: redo all
	    {0, "A-B-C-D-E-", -1},
	};
	for (const auto& click : clicks)
	{
		const int32 before = table.countRebuilds ();
		EXPECT_TRUE (table.clickRow (click.row));
		EXPECT_EQ (rows (table), click.after) << click.row;
		EXPECT_EQ (table.getLastDoneRow (), click.lastDone) << click.row;
		EXPECT_EQ (table.countRebuilds (), before + 1) << "one rebuild per operation";
	}
	const int32 before = table.countRebuilds ();
	EXPECT_TRUE (table.clickRow (0)) << "the line is there already";
	EXPECT_EQ (table.countRebuilds (), before);

	// The arrow keys pulse undo and redo.
	EXPECT_TRUE (table.onKey (14, 0));
	EXPECT_EQ (rows (table), "A+B-C-D-E-");
	EXPECT_TRUE (table.onKey (12, 0));
	EXPECT_EQ (rows (table), "A-B-C-D-E-");
	EXPECT_FALSE (table.onKey (14, 1)) << "not with a modifier";
	EXPECT_FALSE (table.onKey (40, 0));
}

// A selected branch shows its path; the table then changes nothing and
// Activate Selected switches the document onto it; a new step returns the
// selection to the active branch.
TEST_F (HistoryWindowTest, BranchesAreSelectedActivatedAndRemoved)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	for (const char* title : {"A", "B", "C"})
		edit (title);
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	edit ("D");
	ASSERT_EQ (history->countBranches (), 2);
	auto controller = adoptPtr (new GActionProcessorController (history.get (), nullptr));
	auto codes = adoptPtr (new CodeLog);
	controller->addDependent (codes.get ());
	GActionProcessorDef table (controller.get ());
	EXPECT_EQ (rows (table), "A+D+");
	UValue* activate = controller->findValue ("activateSelected");
	UValue* remove = controller->findValue ("removeInactive");
	ASSERT_NE (activate, nullptr);
	EXPECT_FALSE (activate->isEnabled ());
	EXPECT_TRUE (remove->isEnabled ());
	EXPECT_TRUE (controller->hasFeature ("showBranches"));
	EXPECT_FALSE (controller->hasFeature ("hasFilters"));

	controller->setSelectedBranch (0);
	EXPECT_EQ (codes->codes.back (), GActionProcessorController::kSelectionChanged);
	EXPECT_EQ (rows (table), "A+B-C-");
	EXPECT_TRUE (activate->isEnabled ());
	EXPECT_FALSE (table.clickRow (3)) << "only the active branch is clicked";
	EXPECT_TRUE (table.onKey (12, 0));
	EXPECT_EQ (history->getUndoAction ()->getTitle (), ConstString ("D")) << "keys do nothing there";

	activate->setValueAndNotify (1);
	EXPECT_EQ (controller->getSelectedBranch (), -1);
	EXPECT_EQ (history->getActiveBranch (), 0);
	EXPECT_EQ (rows (table), "A+B+C+");

	controller->setSelectedBranch (1);
	EXPECT_EQ (rows (table), "A+D-");
	edit ("E");
	EXPECT_EQ (controller->getSelectedBranch (), -1) << "a new step shows the active branch";

	// Removing inactive branches asks first; Cancel keeps them.
	setAlertObserver (cancelAlert);
	alertsSeen = 0;
	remove->setValueAndNotify (1);
	EXPECT_EQ (alertsSeen, 1);
	EXPECT_GT (history->countBranches (), 1);
	UValue* branches = controller->findValue ("branchesEnabled");
	branches->setValueAndNotify (0);
	EXPECT_EQ (alertsSeen, 2);
	EXPECT_EQ (branches->getValue (), 1) << "Cancel turns the switch back on";
	EXPECT_TRUE (GActionProcessor::isUndoBranchesEnabled ());
	controller->removeDependent (codes.get ());
}

// A controller answers "ModelCompare" for its own history only (how an open
// history window is found); registered filters make the filter menu.
TEST_F (HistoryWindowTest, ModelCompareAndFilters)
{
	auto controller = adoptPtr (new GActionProcessorController (history.get (), nullptr));
	FMessage compare ("ModelCompare");
	compare.setObject ("Model", static_cast<CmObject*> (history.get ()), false);
	EXPECT_EQ (controller->handleMessage (&compare), 1);
	auto other = adoptPtr (new GActionProcessor);
	compare.setObject ("Model", static_cast<CmObject*> (other.get ()), false);
	EXPECT_EQ (controller->handleMessage (&compare), 0);
	EXPECT_EQ (controller->findValue ("filterList"), nullptr);

	struct TitleFilter : CmObjectFilter
	{
		bool matches (CmObject* object) const override
		{
			auto* action = FCast<GAction> (object);
			return action && action->getTitle () == ConstString ("B");
		}
	};
	GActionProcessorController::registerFilterItem (new TitleFilter, true, u"Only B");
	auto filtered = adoptPtr (new GActionProcessorController (history.get (), nullptr));
	EXPECT_TRUE (filtered->hasFeature ("hasFilters"));
	ASSERT_NE (filtered->findValue ("filterList"), nullptr);
	filtered.reset ();
	GActionProcessorController::removeFilterItems ();
	EXPECT_EQ (GActionProcessorController::countFilterItems (), 0);
}

// The cells' texts: number, title, a time, the state with the branch count
// and the description.
TEST_F (HistoryWindowTest, CellsShowNumberTitleTimeStateAndDetails)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	for (const char* title : {"A", "B", "C"})
		edit (title);
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	edit ("D"); // A now has two following steps: B and D
	history->getUndoAction ()->setDescriptionText (u"moved two notes");
	ASSERT_TRUE (history->undo ());
	auto controller = adoptPtr (new GActionProcessorController (history.get (), nullptr));
	GActionProcessorDef table (controller.get ());
	ASSERT_EQ (rows (table), "A+D-");
	auto text = [&] (int32 column, int32 row) {
		String out;
		if (!table.getCellText (column, row, out))
			return std::string ("(none)");
		out.toMultiByte (kCodePageUTF8); // a time may hold a narrow no-break space
		return std::string (out.text8 ());
	};
	const struct
	{
		int32 column, row;
		const char* expected;
	} cells[] = {
	    {0, 0, "1"}, {0, 1, "2"},  {1, 0, "A"},       {1, 1, "D"},
	    {3, 0, "Executed - Br: 2"}, {3, 1, "Undone"}, {4, 0, "(none)"}, {4, 1, "moved two notes"},
	    {1, 2, "(none)"}, // the empty row below the last step
	};
	for (const auto& cell : cells)
		EXPECT_EQ (text (cell.column, cell.row), cell.expected) << cell.column << "," << cell.row;
	EXPECT_NE (text (2, 0), "(none)");
	EXPECT_FALSE (text (2, 0).empty ());
}

// The done/undone line: along the bottom of the last done row and the top of
// the next, arrows in the "#" column; none while another branch is shown.
TEST_F (HistoryWindowTest, TheLineSitsBetweenDoneAndUndoneRowsOfTheActivePath)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	for (const char* title : {"A", "B", "C"})
		edit (title);
	ASSERT_TRUE (history->undo ());
	auto controller = adoptPtr (new GActionProcessorController (history.get (), nullptr));
	GActionProcessorDef table (controller.get ());
	ASSERT_EQ (table.getLastDoneRow (), 1);
	auto drawn = [&] (int32 column, int32 row) {
		uitest::RecordingDrawDevice recorder;
		auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 100)));
		root->setDrawDevice (&recorder);
		{
			UDrawPort port (root.get ());
			table.drawCell (port, URect (0, 16 * row, 20, 16 * row + 15), column, row);
		}
		root->setDrawDevice (nullptr);
		std::string out;
		for (const std::string& call : recorder.calls)
			if (call.rfind ("drawRect", 0) == 0 || call.rfind ("fillPolygon", 0) == 0)
				out += call + ";";
		return out;
	};
	EXPECT_EQ (drawn (1, 0), "");
	EXPECT_EQ (drawn (1, 1), "drawRect -1,30,21,32;") << "along row 1's bottom";
	EXPECT_EQ (drawn (1, 2), "drawRect -1,31,21,33;") << "along row 2's top";
	EXPECT_NE (drawn (0, 1).find ("fillPolygon"), std::string::npos) << "an arrow in the # column";

	edit ("D");
	ASSERT_TRUE (history->undo ());
	controller->setSelectedBranch (0);
	EXPECT_EQ (rows (table), "A+B+C-");
	for (int32 row = 0; row < 4; row++)
		EXPECT_EQ (drawn (0, row), "") << "no line on another branch, row " << row;
}

// "Edit History" builds the window from the built-in templates, titled after
// its parent; a second call brings it to the front; the table's clicks map
// to rows and the branch map follows the branches switch.
TEST_F (HistoryWindowTest, TheWindowOpensOnceAndItsTableAndMapAct)
{
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	GActionProcessor::setUndoBranchesEnabled (true);
	for (const char* title : {"A", "B", "C", "D", "E"})
		edit (title);
	auto* parent = new uitest::TestWindow (URect (0, 0, 300, 200), 0, u"Song"); // goes with its close
	parent->open ();
	UDesktop* desktop = UDesktop::instance ();
	const int32 before = desktop->countWindows ();
	ASSERT_TRUE (GActionProcessorController::showHistory (history.get (), parent));
	ASSERT_TRUE (GActionProcessorController::showHistory (history.get (), parent));
	UWindowModelFilter byModel ("Model", static_cast<CmObject*> (history.get ()), true);
	UWindow* window = desktop->findWindow (byModel);
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (std::string (String (window->getName ()).text8 ()), "Edit History - Song");
	EXPECT_EQ (window->getOwnerWindow (), parent);
	CmArray open (0, 5);
	EXPECT_TRUE (desktop->collectWindows (byModel, open));
	EXPECT_EQ (open.size (), 1) << "one window per history";
	EXPECT_LE (desktop->countWindows (), before + 1);

	auto* matrix = findView<UMatrixView> (window);
	ASSERT_NE (matrix, nullptr);
	auto* table = FCast<GActionProcessorDef> (matrix->getDefinition ());
	ASSERT_NE (table, nullptr);
	EXPECT_EQ (matrix->getRowCount (), 6) << "five steps and the empty row";
	auto* extensible = findView<UExtensibleView> (window);
	ASSERT_NE (extensible, nullptr);
	EXPECT_TRUE (extensible->isExtended ()) << "branches on: the map shows";
	auto* map = findView<GActionBranchView> (window);
	ASSERT_NE (map, nullptr);

	// A press on row 2 (the mouse is up at once) undoes E, D and C; a press
	// below the rows redoes them.
	URect cell;
	ASSERT_TRUE (matrix->getCellRect (1, 2, cell));
	EXPECT_TRUE (table->handleMouseDown (UPoint (cell.left + 3, cell.top + 3)));
	EXPECT_EQ (rows (*table), "A+B+C-D-E-");
	EXPECT_TRUE (table->handleMouseDown (UPoint (cell.left + 3, 6 * 16 + 40)));
	EXPECT_EQ (rows (*table), "A+B+C+D+E+");

	// A drag from row 4 up to row 1 and back down to row 3, through the
	// window: the line follows the pointer; rows 0 to 2 end done.
	auto cellPoint = [&] (int32 row) {
		URect r;
		matrix->getCellRect (1, row, r);
		UPoint p (r.left + 5, r.top + 5);
		matrix->getClient ()->localToScreen (p);
		return Point (p.x, p.y);
	};
	window->activate ();
	uitest::scriptDrag (scope.platform (), {cellPoint (4), cellPoint (2), cellPoint (1), cellPoint (2), cellPoint (3)});
	EXPECT_EQ (rows (*table), "A+B+C+D-E-");
	EXPECT_EQ (table->getLastDoneRow (), 2);

	// The description editor sets the step's description.
	String none;
	EXPECT_FALSE (table->getRowAction (1)->getDescription (none));
	ASSERT_TRUE (table->onCellClick (UPoint (), 4, 1, true));
	auto* editor = FCast<UControl> (static_cast<CmObject*> (matrix->getCellEditor ()));
	ASSERT_NE (editor, nullptr);
	auto* text = FCast<UStringValue> (static_cast<CmObject*> (editor->getValue ()));
	ASSERT_NE (text, nullptr);
	text->setTextAndNotify (ConstString (u"louder"));
	String described;
	ASSERT_TRUE (table->getRowAction (1)->getDescription (described));
	EXPECT_EQ (std::string (described.text8 ()), "louder");
	EXPECT_FALSE (table->getRowAction (0)->getDescription (none));

	// Switching branches off hides the map.
	GActionProcessor::setUndoBranchesEnabled (false);
	EXPECT_FALSE (extensible->isExtended ());
	EXPECT_TRUE (window->requestClose ());
	parent->requestClose ();
	scope.platform ().runTicks (2);
	EXPECT_EQ (desktop->findWindow (byModel), nullptr);
	UIWizard::setCurrent (previous);
}

// The table keeps its column widths; a step whose title the "Action"
// column cuts has the whole title as that cell's tip, a title that fits
// none (the table's own tip stays).
TEST_F (HistoryWindowTest, ACutTitleIsTheCellsTip)
{
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const char* long_ = "Move Events to the Cursor of Every Selected Track in the Project";
	for (const char* title : {"Cut", long_})
		edit (title);
	auto* parent = new uitest::TestWindow (URect (0, 0, 300, 200), 0, u"Song"); // goes with its close
	parent->open ();
	ASSERT_TRUE (GActionProcessorController::showHistory (history.get (), parent));
	UWindowModelFilter byModel ("Model", static_cast<CmObject*> (history.get ()), true);
	UWindow* window = UDesktop::instance ()->findWindow (byModel);
	ASSERT_NE (window, nullptr);
	auto* matrix = findView<UMatrixView> (window);
	ASSERT_NE (matrix, nullptr);
	auto* table = FCast<GActionProcessorDef> (matrix->getDefinition ());
	ASSERT_NE (table, nullptr);
	EXPECT_TRUE (matrix->getClient ()->hasTooltip ());
	URect cell;
	ASSERT_TRUE (matrix->getCellRect (1, 1, cell));
	EXPECT_EQ (cell.getWidth (), 150) << "the column keeps its width";
	ASSERT_GT (table->getTextWidth (String (long_).text16 (), false), cell.getWidth ()) << "the title is cut";
	auto tip = [&] (int32 column, int32 row) {
		String text;
		if (!table->getCellTip (column, row, text))
			return std::string ("(none)");
		return std::string (text.text8 ());
	};
	EXPECT_EQ (tip (1, 1), long_);
	EXPECT_EQ (tip (1, 0), "(none)") << "a title that fits";
	EXPECT_EQ (tip (0, 1), "(none)");
	EXPECT_EQ (tip (1, 2), "(none)") << "the empty row below the last step";
	EXPECT_TRUE (window->requestClose ());
	parent->requestClose ();
	scope.platform ().runTicks (2);
	UIWizard::setCurrent (previous);
}

// The branch map: one row per branch in the history's numbering, steps at
// their depth; a press selects a row's branch, the arrows move row by row,
// Return activates; a filtered step leaves the next one marked skipped.
TEST_F (HistoryWindowTest, TheBranchMapLaysOutSelectsAndActivatesBranches)
{
	GActionProcessor::setUndoBranchesEnabled (true);
	for (const char* title : {"A", "B", "C"})
		edit (title);
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	edit ("D");
	ASSERT_TRUE (history->undo ());
	edit ("E"); // A is followed by B (then C), D and E
	ASSERT_EQ (history->countBranches (), 3);
	auto controller = adoptPtr (new GActionProcessorController (history.get (), nullptr));
	auto map = adoptPtr (new GActionBranchView (controller.get (), URect (0, 0, 10, 10)));
	ASSERT_EQ (map->countRows (), 3);
	EXPECT_EQ (map->getRowBranch (0), 0);
	EXPECT_EQ (map->getRowBranch (1), 1);
	EXPECT_EQ (map->getRowBranch (2), 2);
	EXPECT_EQ (map->getRowBranch (3), GActionBranchView::kNoBranch);
	EXPECT_EQ (history->getActiveBranch (), 2) << "the map numbers branches as the history does";
	EXPECT_EQ (map->getContentSize (), UPoint (3 * 33, 2 * 40 + 20));
	auto where = [&] (const char* title) {
		std::string out;
		std::function<void (GActionBranchView::GActionTreeNode*)> find = [&] (GActionBranchView::GActionTreeNode* node) {
			if (node->getAction () && node->getAction ()->getTitle () == ConstString (title))
				out = std::to_string (node->getRow ()) + ":" + std::to_string (node->getColumn ()) +
				      (node->isSkipped () ? "s" : "");
			for (int32 i = 0; i < node->countChildren (); i++)
				find (node->getChild (i));
		};
		find (map->getRootNode ());
		return out;
	};
	EXPECT_EQ (where ("A"), "0:0");
	EXPECT_EQ (where ("C"), "0:2");
	EXPECT_EQ (where ("D"), "1:1");
	EXPECT_EQ (where ("E"), "2:1");

	// A press on the middle row selects branch 1; the arrows move the
	// selection; Return makes it the document's path.
	EXPECT_TRUE (map->onMouseDown (UPoint (5, 45)));
	EXPECT_EQ (controller->getSelectedBranch (), 1);
	EXPECT_TRUE (map->onMouseDown (UPoint (5, 500))) << "below the rows: the last row";
	EXPECT_EQ (controller->getSelectedBranch (), -1) << "the active branch is stored as -1";
	EXPECT_TRUE (map->onKeyDown (UKeyCode (0, 12, 0)));
	EXPECT_TRUE (map->onKeyDown (UKeyCode (0, 12, 0)));
	EXPECT_EQ (controller->getSelectedBranch (), 0);
	EXPECT_TRUE (map->onKeyDown (UKeyCode (0, 12, 0))) << "at the top: consumed, nothing moves";
	EXPECT_EQ (controller->getSelectedBranch (), 0);
	EXPECT_TRUE (map->onKeyDown (UKeyCode (0, 14, 0)));
	EXPECT_EQ (controller->getSelectedBranch (), 1);
	EXPECT_FALSE (map->onKeyDown (UKeyCode (0, 14, 1))) << "not with a modifier";
	EXPECT_TRUE (map->onKeyDown (UKeyCode (0, 4, 0)));
	EXPECT_EQ (history->getActiveBranch (), 1);
	EXPECT_EQ (history->getUndoAction ()->getTitle (), ConstString ("D"));
	EXPECT_EQ (controller->getSelectedBranch (), -1);

	// A new step reshapes the history: the map rebuilds.
	edit ("F");
	EXPECT_EQ (where ("F"), "1:2");

	// A filter that hides B: C follows A directly, marked skipped.
	struct NotB : CmObjectFilter
	{
		bool matches (CmObject* object) const override
		{
			auto* action = FCast<GAction> (object);
			return action && !(action->getTitle () == ConstString ("B"));
		}
	};
	auto filtered = adoptPtr (new GActionProcessorController (history.get (), new NotB));
	auto filteredMap = adoptPtr (new GActionBranchView (filtered.get (), URect (0, 0, 10, 10)));
	map = filteredMap;
	EXPECT_EQ (where ("B"), "");
	EXPECT_EQ (where ("C"), "0:1s");
	EXPECT_EQ (where ("D"), "1:1");
}
