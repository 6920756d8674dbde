#include "framework/actions/gactionprocessorcontroller.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/actiontestsupport.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/values/uvalue.h"

#include <gtest/gtest.h>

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
