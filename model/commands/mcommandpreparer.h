// MCommandPreparer: gathers every model change of one user edit into
// commands before anything changes, then commits them as one macro, one
// titled step of the root's history. An edit that is abandoned destroys the
// preparer and nothing happens. The preparer holds the edit rules the
// editors share: which events may move or go, how virtual-group members are
// taken along, when a part takes its track's name, where a split is refused,
// and how shuffle editing (the events behind an edited one move with it)
// becomes extra commands.
#pragma once

#include "core/ftypes.h"

#include <vector>

class CmContainer;
class CmObject;
class ConstString;
class GAction;
class MCommand;
class MContext;
class MDataNode;
class MEvent;
class MListNode;
class MMacroCommand;
class MRoot;
class MSplitCommand;

/** Built on the stack for one edit; never counted. The main macro and the
 * post macro (whose commands run after every main command, as the main
 * macro's last child) are created on first use and owned. An event or track
 * handed to insertEvent or insertTrack comes with the caller's reference
 * (the insert command takes it over); every other event keeps its callers'
 * references and the commands take their own.
 *
 * The preparer changes the model directly in three places only: the
 * priority and start of an event about to be inserted (it is in no list
 * yet), the "MaxPrio" of a list a priority is drawn from, and, for one call,
 * the start of a part whose domain changes.
 *
 * Main thread. */
class MCommandPreparer
{
public:
	/** Event flags the preparer reads. */
	static constexpr uint32 kNoShuffle = 0x2000;

	/** A given macro is filled instead of a new one (a reference is added). */
	explicit MCommandPreparer (MRoot* root, MMacroCommand* macro = nullptr, bool shuffle = false);
	/** The post macro joins the main macro as its last child when both exist
	 * and it has children; nothing is executed or recorded. */
	virtual ~MCommandPreparer ();
	MCommandPreparer (const MCommandPreparer&) = delete;
	MCommandPreparer& operator= (const MCommandPreparer&) = delete;

	// ---- collecting ----
	MMacroCommand* getMacro ();
	MMacroCommand* getPostMacro (bool create);
	/** Take over the caller's reference. */
	void addCommand (MCommand* command);
	void addPostCommand (MCommand* command);
	/** No main macro or an empty one (the post macro does not count). */
	bool isEmpty () const;
	/** The main macro's commands name the object as one of their events. */
	bool isAffected (CmObject* object);
	/** Appends the members of the event's virtual group that no command of
	 * the main macro names yet. */
	void collectGroupMembers (MEvent* event, std::vector<MEvent*>& out);
	void addCollected (CmObject* object);
	int32 countCollected () const { return (int32)collected.size (); }
	CmObject* getCollected (int32 index) const;
	MRoot* getRoot () const { return root; }
	bool isShuffle () const { return shuffle; }
	void setShuffle (bool on) { shuffle = on; }

	// ---- operations ----
	/** Nothing unless the list is a track list; flag 2 of the command with uniqueName. */
	virtual void insertTrack (MEvent* track, MListNode* trackList, int32 index, bool uniqueName);
	/** Nothing for a track outside a root or one that cannot be recorded
	 * (frozen, not movable); its virtual-group members leave their groups. */
	virtual void removeTrack (MEvent* track);
	virtual void insertEvent (MEvent* event, MContext* context, bool newPriority);
	/** False when refused (position locked with memberOnly, else not movable,
	 * unless forced). A group member takes its whole group along unless
	 * memberOnly or forced. */
	virtual bool removeEvent (MEvent* event, MContext* context, bool memberOnly, bool force);
	/** Quiet, not owning: the member lists of virtual groups. */
	virtual bool insertEventQuietly (MEvent* event, MDataNode* list);
	virtual bool removeEventQuietly (MEvent* event, MDataNode* list);
	virtual void moveEvent (MEvent* event, MContext* from, MContext* to, int32 priorityDelta, double time);
	virtual void moveEventInside (MEvent* event, MContext* context, int32 priorityDelta, int32 vertical, double time);
	virtual bool sizeStart (MEvent* event, MContext* context, double newStart);
	virtual bool sizeEnd (MEvent* event, MContext* context, double newEnd, const double* startOverride);
	virtual bool moveStart (MEvent* event, MContext* context, double newStart);
	virtual bool moveEnd (MEvent* event, MContext* context, double newEnd);
	/** Null for a locked event and for a global time at or within 1e-4 s of
	 * either edge or outside; else the split command (owned by the macro). */
	virtual MSplitCommand* splitEvent (MEvent* event, MContext* context, double time);
	virtual bool addSplitTime (MSplitCommand* split, double time);
	/** 0 refused, 1 done. */
	int32 moveEventsInside (const std::vector<MEvent*>& events, MContext* context, bool snap, int32 verticalDelta,
	                        double time);
	int32 moveEventsToContext (const std::vector<MEvent*>& events, MContext* from, MContext* to, bool snap,
	                           double time);
	/** New events (in no list yet, each with the caller's reference) go into
	 * the context's list as one block in shuffle fashion: one opening of
	 * their total shuffle length at the time (with snap, where the set
	 * lands), then each inserted there in turn, end to end. 0 refused (an
	 * event that takes no part in shuffling; nothing appended, the
	 * references stay the caller's), 1 done. */
	int32 insertEventsAsBlock (const std::vector<MEvent*>& events, MContext* context, bool snap, double time);
	/** Where a set of events lands in shuffle editing near the time. */
	static double findShuffleTime (MContext* context, const std::vector<MEvent*>& events, bool inserting, bool skipOwn,
	                               double time);

	// ---- finishing ----
	/** Submits the main macro (with the post macro) as one step; true when
	 * something was recorded. The preparer can be filled again afterwards. */
	bool commit (const char16* title);
	bool commitWithAction (GAction* action, const char16* title);
	/** Adds the macro to the action without performing it. */
	bool addToAction (GAction* action, const char16* title);
	/** Runs the macro at once without recording (it stays for a later commit). */
	bool execute ();

private:
	void settlePostMacro ();
	bool shuffleApplies (MEvent* event) const;
	MListNode* listOf (MContext* context) const;
	MEvent* virtualGroupOf (MEvent* event) const;

	MRoot* root;
	MMacroCommand* macro = nullptr;
	MMacroCommand* postMacro = nullptr;
	std::vector<CmObject*> collected;
	bool shuffle;
};
