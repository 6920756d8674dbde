// MEditContext: the context that an editor, a view or the project root keeps
// open for as long as it shows or edits a container. Every edit context is
// known in one process-wide list, so that the model finds the context that
// already shows a container, hands it out again and re-derives it when the
// tree changes under it (an event moved to another parent, a domain or an
// offset changed). It also carries IProjectContext, through which code
// outside the model navigates contexts and converts seconds and ticks.
#pragma once

#include "model/context/mcontext.h"
#include "model/root/iproject.h"

#include <vector>

class CmContainer;

/** A child context holds a counted reference on the edit context of its
 * container's parent (null at top level). The two process-wide lists (the
 * open contexts, in order of creation, and the pending contexts whose
 * container moved under a parent that no open context shows yet) hold no
 * references: a context joins the open list when it is made and leaves both
 * when it goes. A copy (clone) is not listed. The open contexts are also
 * indexed by container, so that finding a container's contexts reads only
 * its own (a project of many tracks opens one context per track).
 *
 * Main thread only; the lists have no lock. */
class MEditContext : public MContext, public IProjectContext
{
	DECLARE_CMCLASS (MEditContext, MContext)
public:
	/** Top level for the event; no parent. */
	explicit MEditContext (MEvent* event = nullptr);
	/** A child of the parent edit context for the event; adopts the pending
	 * contexts whose container the event now holds. */
	MEditContext (MContext* parent, MEvent* event);
	/** Every field, references of its own; not listed. */
	MEditContext (const MEditContext& other);
	~MEditContext () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return MContext::addRef (); }
	uint32 release () override { return MContext::release (); }

	// ---- IProjectContext ----
	IProjectContext* createChildContext (FUnknown* object) override;
	IProjectContext* getParentContext () override;
	FUnknown* getContainerObject () override;
	double secondsToTicks (double seconds) override { return MContext::secondsToTicks (seconds); }
	double ticksToSeconds (double ticks) override { return MContext::ticksToSeconds (ticks); }

	/** A context registered as a dependent of its data node re-derives
	 * itself when that node announces a change. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** As the context's; a listed context taking another container moves in
	 * the open contexts' index by container. */
	bool setContainer (MContext* parent, MEvent* event, MDataNode* node) override;

	MEditContext* getParent () const { return parent; }
	double getContainerOffset () const { return containerOffset; }
	/** Re-derives the context after model changes (the project root runs it
	 * for every open context of its own after a delivery); tells its
	 * dependents (change 1) when anything moved. */
	void update (bool force);
	/** Derives the context again from its parent and container. */
	void refresh ();
	/** Another parent (ignored when null or the same); tells the dependents. */
	void setParent (MEditContext* newParent);

	// ---- the container's edit methods ----
	bool canAccept (FUnknown* object);
	FUnknown* makeInsertable (FUnknown* object, double globalTime);
	bool copyChildren (const CmContainer& source, CmContainer& target, int32 mode);
	MEvent* createEvent (int32 flag = 0);

	// ---- the open contexts ----
	/** The first open context (in order of creation) for the node; borrowed. */
	static MEditContext* findOpenContext (MDataNode* node);
	static MEditContext* findOpenContextFor (MEvent* event, MDataNode* node);
	/** Appends every open context of the event; true when the list is not empty. */
	static bool collectOpenContexts (MEvent* event, CmContainer& list);
	/** Every open context whose root is the root event, in order of creation. */
	static void collectOpenContextsOf (MEvent* root, std::vector<MEditContext*>& out);
	static int32 countOpenContexts ();
	static bool isPending (const MEditContext* context);

private:
	void adoptPendingChildren ();
	void listOpen ();
	void unlistOpen ();
	void takeParent (MEditContext* newParent);
	MDataNode* expectedDataNode () const;

	MEditContext* parent = nullptr;
	double containerOffset = 0.;
	// Where the open contexts' index holds it (a copy is not listed), and
	// its place in the order of creation.
	bool listed = false;
	MEvent* listedUnder = nullptr;
	uint64 openOrder = 0;
};
