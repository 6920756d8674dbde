// Histories that keep no steps of their own: a filtered view of one history
// (an editor's undo of its own edits inside the project's history) and a
// combination of several histories in one undo order (the media pool's own
// history beside a filtered view of the project's).
//
// Main thread only: the members' change codes arrive synchronously through
// updateFrom.
#pragma once

#include "framework/actions/gactionprocessor.h"
#include "objects/cmlinkedlist.h"

//------------------------------------------------------------------------
/** One history seen through a filter: undo and redo act on the nearest step
 * the filter accepts (newer rejected steps in between stay done; the search
 * stops at a rejected step with several branches), which the inner history
 * moves next to its current position. Records go to the inner history
 * whatever the filter says. Holds the inner history (a reference, and as its
 * dependent, forwarding every change code) and owns the filter. */
class GFilteredActionProcessor : public GActionProcessorBase
{
public:
	DECLARE_CMCLASS (GFilteredActionProcessor, GActionProcessorBase)

	GFilteredActionProcessor () = default;
	/** Takes a reference on inner and the filter over. */
	GFilteredActionProcessor (GActionProcessor* inner, CmObjectFilter* filter);
	/** A copy looks through the same history but has no filter (a filter
	 * cannot be copied), so it offers no undo or redo. */
	GFilteredActionProcessor (const GFilteredActionProcessor& other);
	~GFilteredActionProcessor () override;
	GFilteredActionProcessor& operator= (const GFilteredActionProcessor&) = delete;

	static CmObject* create () { return new GFilteredActionProcessor; }

	GActionProcessor* getInner () const { return inner; }
	CmObjectFilter* getFilter () const { return filter; }

	/** Forwards the inner history's change codes to the own dependents. */
	void updateFrom (CmObject* sender, int32 message) override;

	bool recordAction (GAction* action) override;
	bool undo () override;
	bool redo () override;
	GAction* getUndoAction () override;
	GAction* getRedoAction () override;
	/** The next four pass the caller's filter (not this one's) to the inner
	 * history. */
	GAction* findAction (CmObjectFilter* filter) override;
	bool collectActions (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out) override;
	bool removeAction (GAction* action) override;
	bool removeMatching (CmObjectFilter* filter) override;
	/** Clears the whole inner history and announces 1003 itself as well, so
	 * dependents hear it twice (forwarded and own). */
	bool clear () override;
	void setBusy (bool busy) override;
	/** True without an inner history. */
	bool isBusy () override;

private:
	GActionProcessor* inner = nullptr;
	CmObjectFilter* filter = nullptr;

	void attach (GActionProcessor* processor);
};

//------------------------------------------------------------------------
/** Several histories in one undo order: it remembers which member recorded,
 * undid or redid last (one entry per step on the undo and the redo stack)
 * and undoes or redoes on that member. New actions go to the default member
 * (not owned; else the process-wide default history). Holds each member (a
 * reference, and as its dependent); delivers nothing to its own dependents
 * but 1003 when cleared. */
class GCombinedActionProcessor : public GActionProcessorBase
{
public:
	DECLARE_CMCLASS (GCombinedActionProcessor, GActionProcessorBase)

	GCombinedActionProcessor ();
	/** A copy has the same members and default member and empty stacks. */
	GCombinedActionProcessor (const GCombinedActionProcessor& other);
	~GCombinedActionProcessor () override;
	GCombinedActionProcessor& operator= (const GCombinedActionProcessor&) = delete;

	static CmObject* create () { return new GCombinedActionProcessor; }

	/** Appends a member; false for null. */
	bool addProcessor (GActionProcessorBase* processor);
	void setDefaultProcessor (GActionProcessorBase* processor) { defaultMember = processor; }
	GActionProcessorBase* getDefaultProcessor () const { return defaultMember; }
	const CmLinkedList& getMembers () const { return members; }
	/** The member an undo (redo) would act on; null when none. */
	GActionProcessorBase* getUndoMember () const;
	GActionProcessorBase* getRedoMember () const;

	/** Keeps the stacks: 1000 pushes the member and empties the redo order,
	 * 1001 moves its topmost entry from the undo to the redo order, 1002
	 * back, 1003 drops every entry of it. Other codes and senders that are
	 * no histories are ignored. */
	void updateFrom (CmObject* sender, int32 message) override;

	bool recordAction (GAction* action) override;
	bool undo () override;
	bool redo () override;
	GAction* getUndoAction () override;
	GAction* getRedoAction () override;
	/** The first member's non-null answer. */
	GAction* findAction (CmObjectFilter* filter) override;
	/** Every member collects into out in member order; always false. */
	bool collectActions (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out) override;
	/** Clears every member and both stacks; announces 1003. True. */
	bool clear () override;
	bool removeAction (GAction* action) override;
	bool removeMatching (CmObjectFilter* filter) override;
	void setBusy (bool busy) override;
	bool isBusy () override;
	/** The default member's collectActions; nothing without one. */
	void collectFromDefault (CmObjectFilter* filter, TContainer<IPtr<FUnknown>>& out);

private:
	CmLinkedList members;
	CmStack undoOrder;
	CmStack redoOrder;
	GActionProcessorBase* defaultMember = nullptr;

	static void removeEveryEntry (CmStack& stack, CmObject* member);
};
