// The history window's branch map: every step of the history as a numbered
// blob, every branch as a row.
//
// The map is rebuilt from the history tree (the controller's history,
// through its filter): a step sits in the cell (column × 33, row × 40,
// + 33 wide, 20 high) with its column the depth below the first step; the
// first child of a step continues its row, every further child opens a new
// row below what the earlier children took. The row table holds the branch
// number of each row (branches counted as the history numbers them). A
// filtered-out step leaves no blob; the next shown step is marked skipped.
//
// A press selects the branch of the row (the controller's selection), a
// double click on another row activates it; Up and Down move the selection
// row by row, Return or Enter activate it. The map hears the controller:
// 1001 rebuilds, 1000 redraws, any other code scrolls the undo step into
// view; nothing while it is hidden. Skin colours and the four blob bitmaps
// are looked up on every draw (without all four bitmaps nothing is drawn),
// so a new skin takes effect at once.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

#include <memory>
#include <vector>

class GAction;
class GActionProcessorController;
class IActionNode;
class UColor;

class GActionBranchView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (GActionBranchView, UView)

	static constexpr int32 kCellWidth = 33;
	static constexpr int32 kRowHeight = 40;
	static constexpr int32 kCellHeight = 20;
	/** What the row table answers outside its rows. */
	static constexpr int32 kNoBranch = -11;

	/** One step of the map. */
	class GActionTreeNode
	{
	public:
		GActionTreeNode (GAction* action, int32 row, int32 column, bool skipped);
		~GActionTreeNode ();
		GActionTreeNode (const GActionTreeNode&) = delete;
		GActionTreeNode& operator= (const GActionTreeNode&) = delete;

		GAction* getAction () const { return action; }
		int32 getRow () const { return row; }
		int32 getColumn () const { return column; }
		bool isSkipped () const { return skipped; }
		int32 countChildren () const { return int32 (children.size ()); }
		GActionTreeNode* getChild (int32 index) const
		{
			return index >= 0 && index < countChildren () ? children[size_t (index)].get () : nullptr;
		}
		GActionTreeNode* addChild (GAction* action, int32 row, int32 column, bool skipped);
		/** The step's cell in the map. */
		URect getCell () const;

	private:
		GAction* action; ///< counted; null for the root
		int32 row;
		int32 column;
		bool skipped;
		std::vector<std::unique_ptr<GActionTreeNode>> children;
	};

	/** Holds the controller and depends on it; the map is built. */
	GActionBranchView (GActionProcessorController* controller, const URect& size);
	~GActionBranchView () override;

	/** full: the map anew from the history; then the undo step's cell is
	 * scrolled into view. */
	void rebuildLayout (bool full);
	/** Grows the frame to at least the parent's client size. */
	void fitToParent ();

	int32 countRows () const { return int32 (rowBranches.size ()); }
	/** The branch shown in the row; kNoBranch outside the table. */
	int32 getRowBranch (int32 row) const;
	/** The first row showing the branch, -1 when none does. */
	int32 findBranchRow (int32 branch) const;
	GActionTreeNode* getRootNode () const { return root.get (); }
	/** The node of the step, breadth first; null when the map has none. */
	GActionTreeNode* findNode (const GAction* action) const;
	/** The scheme's colour of the name (opaque black when it has none). */
	static UColor schemeColor (const char8* name);
	/** The size the map needs (before growing to the parent). */
	const UPoint& getContentSize () const { return contentSize; }

	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override { invalidate (); }
	void onFocusLost () override { invalidate (); }
	bool attached (UView* newParent) override;
	void clientSizeChanged (const URect& oldClient) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	GActionProcessorController* controller; ///< counted
	std::unique_ptr<GActionTreeNode> root;
	std::vector<int32> rowBranches;
	UPoint contentSize;

	/** State of one walk of the history tree. */
	struct Walk;
	void walkHistory (const IActionNode& from, GActionTreeNode& into, int32 column, Walk& walk);
	void scrollToUndoStep ();
	void applySize ();
	void activate (int32 branch);
};
