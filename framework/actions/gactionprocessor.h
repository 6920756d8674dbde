// The undo history: an action processor performs actions, records them as
// steps, merges quick successive edits into the previous step, gathers the
// actions of a macro into one step, and undoes and redoes steps.
//
// The history is a tree of GActionNodes: the root stands for the state
// before the first step; "current" is the last performed step; each node's
// active child is the step redo would perform. Undoing a few steps and
// recording a new one keeps the undone steps as a side branch while undo
// branches are on, and deletes them otherwise.
//
// Merging: a new action recorded less than the merge window (800 ms of the
// UI controller's tick count, compared by difference) after the last
// recording whose targets all merge, pair by pair, with those of the undo
// step only gives that step the new title; a merge announces nothing.
//
// Announcements: dependents hear change codes at once (1000 added, 1001
// undone, 1002 redone, 1003 cleared, 1004 multi-step ended, 1 removed or
// pruned); the application hears "UpdateEditMenus", posted with the unique
// flag, so it is queued once until delivered.
//
// Main thread only: the process-wide settings, the capture state and the
// list of processors are plain variables without locks.
#pragma once

#include "framework/actions/gaction.h"
#include "objects/tlinkedlist.h"

class GActionProcessor;
class CmContainer;

/** Change codes a history's dependents hear. */
namespace GHistoryChange {
enum : int32
{
	kRemoved = 1,
	kAdded = 1000,
	kUndone = 1001,
	kRedone = 1002,
	kCleared = 1003,
	kMultiStepEnded = 1004,
};
}

//------------------------------------------------------------------------
/** A step of a history as outside code walks it. */
class IActionNode
{
public:
	virtual GAction* getAction () const = 0;
	virtual int32 countChildren () const = 0;
	virtual IActionNode* getChild (int32 index) const = 0;

protected:
	~IActionNode () = default;
};

/** A walk over the actions of a history. */
class IActionIterator : public FUnknown
{
public:
	/** The next action, null at the end. */
	virtual GAction* nextAction () = 0;
	virtual bool isDone () = 0;
	virtual void reset () = 0;

	static constexpr FUID iid{0x91C3E7A2, 0x6F0B4D18, 0xA4E55C90, 0x3B72D1E6};

protected:
	~IActionIterator () = default;
};

/** What a history's owner hears (the project root). Not counted. */
class IActionProcessorHook
{
public:
	/** Every action offered for recording in state 1, before anything else
	 * happens with it. */
	virtual void recording (GAction* action) = 0;
	virtual void undone (GAction* action) = 0;
	virtual void redone (GAction* action) = 0;

protected:
	~IActionProcessorHook () = default;
};

/** The application's side of the histories: which one is current (the one
 * the Edit menu acts on). The application installs itself; without one the
 * histories only skip this step. */
class IActionProcessorHost
{
public:
	virtual GActionProcessorBase* getCurrentActionProcessor () = 0;
	/** Null chooses again (the default one, else the application's own). */
	virtual void setCurrentActionProcessor (GActionProcessorBase* processor) = 0;
	/** The history that stands in for the application's own while set (the
	 * open project's): the one a window without a history of its own
	 * follows in front, since the window behind lets its own go. Null:
	 * none. A host without the notion ignores it. */
	virtual void setDefaultActionProcessor (GActionProcessorBase* processor) { (void)processor; }
	/** The history goes (its owner closes, or it is destroyed): neither
	 * current nor default any more. */
	virtual void releaseActionProcessor (GActionProcessorBase* processor)
	{
		if (processor && getCurrentActionProcessor () == processor)
			setCurrentActionProcessor (nullptr);
	}

	static IActionProcessorHost* current ();
	/** Borrowed; answers the previous one. */
	static IActionProcessorHost* install (IActionProcessorHost* host);

protected:
	~IActionProcessorHost () = default;
};

//------------------------------------------------------------------------
/** A node of the history tree: one step (the root has no action). Owned by
 * its processor, not counted. While a node has one child, the active-child
 * field alone holds it; the array is used from the second child on. */
class GActionNode final : public IActionNode
{
public:
	/** Holds a reference on the action and becomes its node. */
	explicit GActionNode (GAction* action = nullptr);
	/** Clears the action's node and releases it. Children are not touched. */
	~GActionNode ();
	GActionNode (const GActionNode&) = delete;
	GActionNode& operator= (const GActionNode&) = delete;

	GAction* getAction () const override { return action; }
	int32 countChildren () const override;
	GActionNode* getChild (int32 index) const override;
	GActionNode* getParent () const { return parent; }
	GActionNode* getActiveChild () const { return activeChild; }
	int32 getBranchNumber () const { return branchNumber; }
	void setBranchNumber (int32 number) { branchNumber = number; }

	/** Links the child. A node without children takes it as its active
	 * child; otherwise it is inserted at the index (appended when negative
	 * or beyond) and made active with makeActive. True. */
	bool addChild (GActionNode* child, bool makeActive, int32 index = -1);
	/** Unlinks the child (not deleted); an active child gives way to the
	 * first remaining one. */
	void removeChild (GActionNode* child);
	/** Leaves the parent; the node's children take its place there, in
	 * order, and its active child becomes the parent's active child when
	 * the node was. False without a parent. */
	bool detach ();
	/** Detaches the node and puts it right after target (between target
	 * and its single child). False, changing nothing, without a parent,
	 * for null, for the parent itself, or for a target with more than one
	 * child. */
	bool moveAfter (GActionNode* target);
	/** False when the node has a child list without it. */
	bool setActiveChild (GActionNode* child);
	int32 indexOfChild (const GActionNode* child) const;
	/** The first child that is not active; null without a child list. */
	GActionNode* firstInactiveChild () const;

private:
	GAction* action;
	GActionNode* parent = nullptr;
	GActionNode* activeChild = nullptr;
	TArray<GActionNode*> children {0, 5};
	int32 branchNumber = 0;
};

//------------------------------------------------------------------------
/** A walk over a history's nodes: mode -2 every node (active paths first,
 * the other children queued), -1 the active path, n >= 0 the path of
 * branch n. */
class GActionNodeIterator : public CmObject, public IActionIterator
{
public:
	DECLARE_CMCLASS (GActionNodeIterator, CmObject)

	enum Mode : int32
	{
		kEveryNode = -2,
		kActivePath = -1,
	};

	GActionNodeIterator (GActionNode* start = nullptr, int32 mode = kActivePath);
	GActionNodeIterator (const GActionNodeIterator& other) = default;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	GAction* nextAction () override;
	bool isDone () override { return currentNode == nullptr; }
	void reset () override;
	/** The current node, then moves on; null when done. */
	GActionNode* next ();

private:
	TLinkedList<GActionNode*> pending;
	GActionNode* currentNode = nullptr;
	GActionNode* start = nullptr;
	int32 mode = kActivePath;
};

//------------------------------------------------------------------------
/** The abstract undo history. */
class GActionProcessorBase : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (GActionProcessorBase, CmObject)

	GActionProcessorBase () = default;
	GActionProcessorBase (const GActionProcessorBase&) : CmObject () {}
	/** A processor that is the application's current one (and not the
	 * default one) makes the application choose again. */
	~GActionProcessorBase () override;

	/** Sets the title when given, executes the action and records it when
	 * that succeeded; false and nothing recorded otherwise. */
	virtual bool performAction (GAction* action, const char16* title = nullptr);
	virtual bool recordAction (GAction* action) = 0;
	virtual bool undo () = 0;
	virtual bool redo () = 0;
	virtual GAction* getUndoAction () = 0;
	virtual GAction* getRedoAction () = 0;
	virtual GAction* findAction (CmObjectFilter* filter) = 0;
	virtual bool collectActions (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out) = 0;
	virtual bool clear () = 0;
	virtual bool removeAction (GAction* action) = 0;
	virtual bool removeMatching (CmObjectFilter* filter) = 0;
	/** Raises or lowers the busy counter; "UpdateEditMenus" when it leaves
	 * or reaches 0. */
	virtual void setBusy (bool busy);
	virtual bool isBusy () { return busyCount > 0; }

	/** Performs the action and records it (the name other parts of the
	 * framework use). */
	bool submit (GAction* action, const char16* title = nullptr) { return performAction (action, title); }

	/** The process-wide default history (the application's; borrowed), used
	 * when no other applies. */
	static GActionProcessorBase* getDefault ();
	/** Installs the default history; answers the previous one. */
	static GActionProcessorBase* setDefault (GActionProcessorBase* processor);

private:
	int32 busyCount = 0;
};

//------------------------------------------------------------------------
/** The undo history of one document or editor. */
class GActionProcessor : public GActionProcessorBase
{
public:
	DECLARE_CMCLASS (GActionProcessor, GActionProcessorBase)

	/** Flag bits. */
	enum Flags : int32
	{
		kMultiStep = 1,      ///< a multi-step operation runs
		kBranchesValid = 2,  ///< branch numbers are up to date
		kShapeChanged = 4,   ///< the tree's shape changed since the last notification
		kBranchSetting = 8,  ///< the undo-branches setting changed
	};

	static constexpr int32 kDefaultMergeWindow = 800;

	/** An empty tree (root only); joins the process-wide list. */
	GActionProcessor ();
	/** An empty history of its own (a history is never shared). */
	GActionProcessor (const GActionProcessor& other);
	/** Stops capturing, deletes the tree (releasing every action) and
	 * leaves the process-wide list. */
	~GActionProcessor () override;

	static CmObject* create () { return new GActionProcessor; }

	//--- GActionProcessorBase
	/** Only done actions (state 1) that are no step yet. The hook hears it; capture opens this
	 * processor's group; an open group takes the targets; else a merge into
	 * the undo step within the merge window; else a new step (the event
	 * hooks hear it). True unless refused. */
	bool recordAction (GAction* action) override;
	bool undo () override { return undoAction (getUndoAction ()); }
	bool redo () override { return redoAction (getRedoAction ()); }
	/** The current node's action; null at the root. */
	GAction* getUndoAction () override;
	/** The action of the current node's active child. */
	GAction* getRedoAction () override;
	GAction* findAction (CmObjectFilter* filter) override;
	bool collectActions (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out) override;
	/** Deletes every step; announces 1003. True. */
	bool clear () override;
	/** Takes a step of this history out (its later steps follow the one
	 * before it); announces 1. False for anything else. */
	bool removeAction (GAction* action) override;
	/** Strips the matching targets from every step and removes the steps
	 * that match as a whole or lost every target. */
	bool removeMatching (CmObjectFilter* filter) override;
	bool isBusy () override { return GActionProcessorBase::isBusy () || group != nullptr; }
	/** Clears the shape-changed and branch-setting bits once every dependent
	 * heard a change. */
	void onChangeDone (int32 message) override;

	//--- Steps
	/** Refused while busy, for an action that is not a done step of this
	 * history, or when its undo fails. */
	bool undoAction (GAction* action);
	bool redoAction (GAction* action);
	GActionNode* getRootNode () const { return root; }
	GActionNode* getCurrentNode () const { return currentNode; }
	/** A new walk from the root (already past it); the caller releases it. */
	IActionIterator* newIterator (int32 mode);
	/** The number of steps on the path from the root to the current one. */
	int32 countUndoSteps () const;

	//--- Grouping
	/** Opens the group or deepens it. True. */
	bool beginGroup ();
	/** Closes one level; at depth 0 a group with targets becomes one step
	 * (titled when a title is given). True only then. */
	bool endGroup (const char16* title = nullptr);
	/** Starts the process-wide capture of a macro: the first processor that
	 * records opens its group. False when capture is on already. */
	static bool beginCapture ();
	/** Ends the capture: the capturing processor's group becomes one step.
	 * True when it held targets. */
	static bool endCapture (const char16* title);
	static bool isCapturing () { return captureOn; }
	static bool beginGlobalGroup () { return beginCapture (); }
	static bool endGlobalGroup (const char16* title) { return endCapture (title); }

	//--- Branches
	void updateBranchNumbers ();
	int32 countBranches ();
	int32 getActiveBranch ();
	int32 getFlags () const { return flags; }
	/** Deletes every branch beside the active path (the first inactive
	 * child of each path node, again while it has several); announces 1
	 * (no "UpdateEditMenus") when anything went. True then. */
	bool pruneBranches ();
	/** Whether any live history has more than one branch. */
	static bool anyHistoryHasBranches ();
	/** Moves the document onto branch n: undoes the active path's done steps
	 * beyond the fork (deepest first), then redoes branch n's undone steps
	 * (nearest the root first), each with its own 1001 or 1002, without
	 * stopping at a failing step and without the hook; ends with 1004.
	 * False while busy, for the active branch, a number outside the count,
	 * or when nothing was to be done. */
	bool setActiveBranch (int32 branch);

	//--- Multi-step navigation
	/** The nearest step towards the root (from the current one) whose action
	 * matches; with stopAtBranch none past a non-matching step that has
	 * several children. */
	GAction* findUndoAction (CmObjectFilter* filter, bool stopAtBranch);
	/** The nearest step along the active children below the current one. */
	GAction* findRedoAction (CmObjectFilter* filter, bool stopAtBranch);
	/** Undoes every step down to and including the nearest matching one,
	 * as one multi-step operation (ends with 1004). False when none matches
	 * (nothing happens) or when a step failed (the history stays there). */
	bool undoUntil (CmObjectFilter* filter);
	/** Redoes up to and including the nearest matching redo step, then on
	 * up to (not including) the next matching one. False as undoUntil. */
	bool redoUntil (CmObjectFilter* filter);
	/** Brackets a sequence of the caller's: sets or clears the multi-step
	 * bit; clearing announces 1004. */
	void setMultiStep (bool on);
	/** The active path's matching steps: the done ones into done, newest
	 * first (the order undo meets them), the others into undone in path
	 * order. Both containers share what they hold (mode 2). True. */
	bool collectDoneAndUndone (CmObjectFilter* filter, CmContainer& done, CmContainer& undone);
	/** collectDoneAndUndone with every step matching. */
	bool collectAllDoneAndUndone (CmContainer& done, CmContainer& undone);

	/** The next recorded action starts a step of its own, however soon it
	 * comes: the current step is a mark (a saved state's), and an action
	 * merged into it would change what the mark stands for unseen. */
	void endMerging () { mergeEnded = true; }

	//--- Process-wide settings
	static int32 getMergeWindow () { return mergeWindow; }
	/** The program leaves it unset: the default merge window stays. */
	static void setMergeWindow (int32 milliseconds) { mergeWindow = milliseconds; }
	/** -1 no limit, 0 no history at all. */
	static int32 getMaximumSteps () { return maximumSteps; }
	static void setMaximumSteps (int32 steps) { maximumSteps = steps; }
	static bool isUndoBranchesEnabled () { return undoBranches; }
	/** Switching marks every processor (branch-setting bit) and tells it
	 * (change 1). */
	static void setUndoBranchesEnabled (bool on);
	static void setUndoBranches (bool on) { setUndoBranchesEnabled (on); }
	static bool getUndoBranches () { return isUndoBranchesEnabled (); }
	/** Posts "UpdateEditMenus" to the application (queued once until
	 * delivered); nothing without an application. */
	static void updateEditMenus ();
	static void postUpdateEditMenus () { updateEditMenus (); }
	/** The live processors in order of construction. */
	static TLinkedList<GActionProcessor*>& getProcessors ();

	void setHook (IActionProcessorHook* value) { hook = value; }
	IActionProcessorHook* getHook () const { return hook; }

protected:
	/** Makes the action a new step (trimming to the maximum); false and
	 * the whole history gone when the maximum is 0. */
	bool addStep (GAction* action);
	/** Takes the node out (its children take its place) and deletes it. */
	bool removeStep (GActionNode* node);
	/** Deletes the node and everything below it. */
	void deleteSubtree (GActionNode* node);
	void deleteChildren (GActionNode* node);
	/** updateEditMenus and the change code to the dependents. */
	void announce (int32 change, bool editMenus = true);

private:
	GActionNode* root;
	GActionNode* currentNode;
	int32 activeBranch = 0;
	int32 branchCount = 1;
	int32 flags = 0;
	uint32 lastRecordTime = 0;
	bool mergeEnded = false;
	IActionProcessorHook* hook = nullptr;
	GAction* group = nullptr;
	int32 groupDepth = 0;

	static int32 mergeWindow;
	static int32 maximumSteps;
	static bool undoBranches;
	static bool captureOn;
	static GActionProcessor* capturing;

	void markShapeChanged () { flags = (flags & ~kBranchesValid) | kShapeChanged; }
	bool isStepOfThis (GAction* action) const;
	void endMultiStep ();
	void collectPath (CmObjectFilter* filter, bool everyStep, CmContainer& done, CmContainer& undone);
};
