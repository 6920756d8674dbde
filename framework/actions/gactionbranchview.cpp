/*
 * Shows the undo history as a grid of blobs and lets the user select and activate branches by
 * mouse or key. rebuildLayout copies the controller's history tree into a tree of GActionTreeNode
 * and a table of rows; drawing, hit testing, key moves and scrolling then take their positions
 * from that copy. Whether a step is done and which branch is active are read live from the
 * history, so only a change of structure needs a new copy. Input goes out through the controller,
 * and the result comes back as a message to updateFrom.
 */
#include "framework/actions/gactionbranchview.h"

#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/actions/gactionprocessorcontroller.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <deque>

DEFINE_ABSTRACT_FCLASS (GActionBranchView, &UView::metaClass, 1);

namespace
{

constexpr int32 kBlobFont = 5;

// Stretches the whole bitmap into rect, so a skin may supply blobs of a different size. The bitmap
// must not be null; draw checks all four before it gets here.
void drawBitmapInto (UDrawPort& port, UBitmap* bitmap, const URect& rect)
{
	port.drawBitmapRect (bitmap, URect (0, 0, bitmap->getWidth (), bitmap->getHeight ()), rect, 0);
}

} // namespace

//------------------------------------------------------------------------
GActionBranchView::GActionTreeNode::GActionTreeNode (GAction* action, int32 row, int32 column, bool skipped)
: action (action), row (row), column (column), skipped (skipped)
{
	// The map may outlast a step that the history has already dropped, until the next full
	// rebuild. Its own reference keeps the action readable until then.
	if (action)
		action->addRef ();
}

GActionBranchView::GActionTreeNode::~GActionTreeNode ()
{
	children.clear ();
	if (action)
		action->release ();
}

GActionBranchView::GActionTreeNode* GActionBranchView::GActionTreeNode::addChild (GAction* step, int32 atRow,
                                                                                   int32 atColumn, bool wasSkipped)
{
	// The vector holds pointers, so the returned node stays at its address when later siblings
	// make the vector grow. walkHistory relies on this while it fills a node.
	children.push_back (std::make_unique<GActionTreeNode> (step, atRow, atColumn, wasSkipped));
	return children.back ().get ();
}

UColor GActionBranchView::schemeColor (const char8* name)
{
	UColor color (0xFF000000u);
	if (UScheme* scheme = UDelegatingScheme::current ())
		scheme->getNamedColor (name, color);
	return color;
}

URect GActionBranchView::GActionTreeNode::getCell () const
{
	// Column 2, row 1 gives the cell (66, 40, 99, 60). Cells touch sideways, while 20 units stay
	// free between rows for the branch lines.
	const int32 left = column * kCellWidth;
	const int32 top = row * kRowHeight;
	return URect (left, top, left + kCellWidth, top + kCellHeight);
}

//------------------------------------------------------------------------
struct GActionBranchView::Walk
{
	// Counts every further child, shown or filtered out, whereas row counts only rows really
	// opened. The two drift apart as soon as a branch has nothing to show.
	int32 branch = 0;
	int32 row = 0;
	int32 largestColumn = 0;
	CmObjectFilter* filter = nullptr;
	// Set by a filtered-out step and cleared by the next node added, so several filtered steps in
	// a row leave one mark.
	bool pendingSkip = false;
	GAction* undoAction = nullptr;
};

GActionBranchView::GActionBranchView (GActionProcessorController* owner, const URect& size)
: UView (size), controller (owner)
{
	setWantsFocus (true);
	setNotifyAlways (true);
	if (controller)
	{
		controller->addRef ();
		controller->addDependent (this);
	}
	rebuildLayout (true);
}

GActionBranchView::~GActionBranchView ()
{
	// The nodes release their actions first, while the controller is still held. The dependency
	// must also end before release, which may destroy the controller.
	root.reset ();
	if (controller)
	{
		controller->removeDependent (this);
		controller->release ();
	}
}

int32 GActionBranchView::getRowBranch (int32 row) const
{
	// Callers may ask for a row just outside the table: onKeyDown relies on kNoBranch as the sign
	// that there is nowhere to move.
	return row >= 0 && row < countRows () ? rowBranches[size_t (row)] : kNoBranch;
}

int32 GActionBranchView::findBranchRow (int32 branch) const
{
	for (int32 row = 0; row < countRows (); row++)
		if (rowBranches[size_t (row)] == branch)
			return row;
	return -1;
}

void GActionBranchView::walkHistory (const IActionNode& from, GActionTreeNode& into, int32 column, Walk& walk)
{
	// Walks depth first, the order in which updateBranchNumbers counts. Take a step A with
	// children B and C, where B has children D and E: A, B and D share row 0, E opens row 1 and C
	// row 2, so the table is {0, 1, 2}. With E filtered out, C moves up to row 1 and the table is
	// {0, 2}.
	for (int32 i = 0, n = from.countChildren (); i < n; i++)
	{
		const IActionNode* child = from.getChild (i);
		if (i > 0)
			walk.branch++; // follows the history's numbering of branches
		if (!child)
			continue;
		GAction* action = child->getAction ();
		if (action && (!walk.filter || action->acceptFilter (walk.filter, 0)))
		{
			if (into.countChildren () == 0)
			{
				if (rowBranches.empty ())
					rowBranches.push_back (walk.branch);
			}
			else
			{
				walk.row++;
				rowBranches.push_back (walk.branch);
			}
			GActionTreeNode* node = into.addChild (action, walk.row, column, walk.pendingSkip);
			walk.pendingSkip = false;
			walk.largestColumn = std::max (walk.largestColumn, column);
			walkHistory (*child, *node, column + 1, walk);
		}
		else
		{
			walk.pendingSkip = true;
			// Passing on the same parent and column attaches the children of a filtered step to
			// the nearest shown ancestor, without leaving an empty column.
			walkHistory (*child, into, column, walk);
		}
	}
}

void GActionBranchView::rebuildLayout (bool full)
{
	if (full)
	{
		root.reset ();
		rowBranches.clear ();
		contentSize = UPoint (kCellWidth, kCellHeight);
		GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
		if (history && history->getRootNode ())
		{
			// The root has no action and sits in column -1, so the first real steps land in column
			// 0.
			root = std::make_unique<GActionTreeNode> (nullptr, 0, -1, false);
			Walk walk;
			walk.filter = controller->getCurrentFilter ();
			walkHistory (*history->getRootNode (), *root, 0, walk);
			// The last row adds only a cell's height, not a full row: largest column 4 and last
			// row 2 give 165 by 100.
			contentSize = UPoint (walk.largestColumn * kCellWidth + kCellWidth, walk.row * kRowHeight + kCellHeight);
		}
		applySize ();
	}
	scrollToUndoStep ();
}

GActionBranchView::GActionTreeNode* GActionBranchView::findNode (const GAction* action) const
{
	// The root node's action is null, so a search for null would otherwise find the root.
	if (!root || !action)
		return nullptr;
	std::deque<GActionTreeNode*> queue {root.get ()};
	while (!queue.empty ())
	{
		GActionTreeNode* node = queue.front ();
		queue.pop_front ();
		if (node->getAction () == action)
			return node;
		for (int32 i = 0; i < node->countChildren (); i++)
			queue.push_back (node->getChild (i));
	}
	return nullptr;
}

void GActionBranchView::scrollToUndoStep ()
{
	GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
	// There is no node to scroll to when everything is undone or when the filter hides the undo
	// step; the view then stays where it is.
	if (GActionTreeNode* node = history ? findNode (history->getUndoAction ()) : nullptr)
		makeRectVisible (node->getCell (), 0);
}

void GActionBranchView::applySize ()
{
	int32 width = contentSize.x;
	int32 height = contentSize.y;
	if (UView* parent = getParent ())
	{
		width = std::max (width, parent->getClientRect ().getWidth ());
		height = std::max (height, parent->getClientRect ().getHeight ());
	}
	const URect& frame = getFrame ();
	// Also reached from clientSizeChanged, so an unchanged size must end here instead of setting
	// the frame again.
	if (frame.getWidth () == width && frame.getHeight () == height)
		return;
	setFrame (URect (frame.left, frame.top, frame.left + width, frame.top + height), true);
	// The scroll view around the map takes the new extent.
	if (UView* parent = getParent ())
		if (auto* scroll = FCast<UScrollView> (parent->getParent ()))
			scroll->updateScrollBars ();
}

void GActionBranchView::fitToParent ()
{
	applySize ();
}

bool GActionBranchView::attached (UView* newParent)
{
	const bool result = UView::attached (newParent);
	if (getWindow ())
		rebuildLayout (true);
	else
		applySize ();
	return result;
}

void GActionBranchView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	fitToParent ();
}

void GActionBranchView::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || sender != static_cast<CmObject*> (controller))
	{
		UView::updateFrom (sender, message);
		return;
	}
	if (getParent () && !isVisible ())
		return;
	if (message == GActionProcessorController::kStructureChanged)
	{
		rebuildLayout (true);
		invalidate ();
	}
	else if (message == GActionProcessorController::kSelectionChanged)
		invalidate ();
	else
	{
		// The cells keep their places; only the done or undone look and the position changed, and
		// draw reads those afresh.
		rebuildLayout (false);
		invalidate ();
	}
}

void GActionBranchView::draw (const URect& area)
{
	UBitmap* executed = UIWizard::findCurrentBitmap ("bmExecutedActionBlob");
	UBitmap* undone = UIWizard::findCurrentBitmap ("bmUndoneActionBlob");
	UBitmap* executedSkipped = UIWizard::findCurrentBitmap ("bmExecutedSkippedActionBlob");
	UBitmap* undoneSkipped = UIWizard::findCurrentBitmap ("bmUndoneSkippedActionBlob");
	GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
	// A history was found only if there is a controller, so the code below uses controller without
	// asking again.
	if (!executed || !undone || !executedSkipped || !undoneSkipped || !history || !root)
		return;
	UDrawPort port (this);
	const int32 width = getClientRect ().getWidth ();
	auto band = [&] (int32 row, const char8* colorName) {
		// The band reaches 3 units beyond the cell above and below: row 1 has its cell at 40 to 60
		// and its band at 37 to 63.
		const URect r (-1, row * kRowHeight - 3, width + 1, row * kRowHeight + 23);
		if (row < 0 || !r.intersects (area))
			return;
		port.setBrush (UBrush (schemeColor (colorName)));
		port.drawRect (r);
	};
	const int32 active = history->getActiveBranch ();
	if (controller->isShowingActiveBranch ())
		band (findBranchRow (active), "activeBranchBackgroundColor");
	else
	{
		// The active band is painted second, so it covers the selected one if both fall on the
		// same row.
		band (findBranchRow (controller->getShownBranch ()), "selectedBranchBackgroundColor");
		band (findBranchRow (active), "activeBranchBackgroundColor");
	}

	UFont font;
	if (UScheme* scheme = getScheme ())
		font = scheme->getFont (kBlobFont);
	const UColor executedText = schemeColor ("executedActionsTextColor");
	const UColor undoneText = schemeColor ("undoneActionsTextColor");
	port.setPen (UPen (schemeColor ("connectionLineColor"), 2, false));
	std::deque<GActionTreeNode*> queue {root.get ()};
	while (!queue.empty ())
	{
		GActionTreeNode* node = queue.front ();
		queue.pop_front ();
		// Children are queued before the checks below, so neither the root without an action nor a
		// cell outside the area cuts off its subtree.
		for (int32 i = 0; i < node->countChildren (); i++)
			queue.push_back (node->getChild (i));
		GAction* action = node->getAction ();
		if (!action)
			continue;
		const URect cell = node->getCell ();
		if (cell.intersects (area))
		{
			const int32 y = cell.top + 10;
			if (node->isSkipped ())
			{
				// The line is broken to leave room for a small 7 by 7 blob between left + 2 and
				// left + 9, which stands for the filtered steps.
				port.moveTo (UPoint (cell.left, y));
				port.lineTo (UPoint (cell.left + 1, y));
				port.moveTo (UPoint (cell.left + 9, y));
				port.lineTo (UPoint (cell.right - 23, y));
				// The small blob takes its state from the action before this one; without such an
				// action it is drawn as undone.
				GAction* before = action->getPreviousAction ();
				const bool beforeDone = before && before->getState () == GActionState::kDone;
				drawBitmapInto (port, beforeDone ? executedSkipped : undoneSkipped,
				                URect (cell.left + 2, cell.top + 7, cell.right - 24, cell.bottom - 6));
			}
			else
			{
				port.moveTo (UPoint (cell.left, y));
				port.lineTo (UPoint (cell.right - 23, y));
			}
			const bool done = action->getState () == GActionState::kDone;
			const URect blob (cell.right - 22, cell.top + 1, cell.right, cell.bottom - 1);
			drawBitmapInto (port, done ? executed : undone, blob);
			String number;
			number.format ("%d", int (node->getColumn () + 1));
			font.setColor (done ? executedText : undoneText);
			port.setFont (font);
			port.drawString (number.text16 (), blob, 0, 0);
		}
		// The branches leave from below the blob, down to each further
		// child's row and across to it.
		if (node->countChildren () >= 2 && node->getColumn () >= 0)
		{
			// Starts at the middle of the 22 wide blob. Each piece begins where the last one
			// ended: from row 0 to children in rows 1 and 2 the line runs 19 to 50, then 50 to 90.
			// Child 0 is left out because it continues the row.
			const int32 x = cell.right - 11;
			int32 from = cell.bottom - 1;
			for (int32 i = 1; i < node->countChildren (); i++)
			{
				const URect childCell = node->getChild (i)->getCell ();
				const int32 y = childCell.top + 10;
				port.moveTo (UPoint (x, from));
				port.lineTo (UPoint (x, y));
				port.lineTo (UPoint (childCell.left, y));
				from = y;
			}
		}
	}
	UView::draw (area);
}

void GActionBranchView::activate (int32 branch)
{
	GActionProcessor* history = controller ? controller->getProcessor () : nullptr;
	if (!history || branch < 0 || branch == history->getActiveBranch ())
		return;
	// The selection is dropped only after a real switch; a busy history or an unknown branch
	// number leaves it alone.
	if (history->setActiveBranch (branch))
		controller->setSelectedBranch (-1);
}

bool GActionBranchView::onMouseDown (const UPoint& where)
{
	// Without rows the upper bound of the clamp below would be -1, under its lower bound, which
	// std::clamp does not allow.
	if (!controller || countRows () == 0)
		return true;
	// The gap under a cell belongs to its row, and a press below the last row counts as the last:
	// y 95 gives row 2 if there are three rows.
	const int32 row = std::clamp (where.y / kRowHeight, 0, countRows () - 1);
	const int32 branch = getRowBranch (row);
	if (branch == kNoBranch)
		return true;
	controller->setSelectedBranch (branch);
	if (UController* ui = UController::instance (); ui && ui->isDoubleClick ())
		activate (branch);
	return true;
}

bool GActionBranchView::onKeyDown (const UKeyCode& key)
{
	if (!controller)
		return false;
	if (key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter)
	{
		activate (controller->getSelectedBranch ());
		return true;
	}
	// Arrow keys count only without modifiers, while Return and Enter were taken above with any.
	// Keys refused here are reported as not handled.
	if (key.modifiers != 0 || (key.virtualKey != kVKeyUp && key.virtualKey != kVKeyDown))
		return false;
	const int32 row = findBranchRow (controller->getShownBranch ());
	if (row >= 0)
	{
		// The selection stops at the first and last row rather than wrapping round; the key still
		// counts as handled.
		const int32 next = row + (key.virtualKey == kVKeyUp ? -1 : 1);
		const int32 branch = getRowBranch (next);
		if (branch != kNoBranch)
			controller->setSelectedBranch (branch);
	}
	return true;
}
