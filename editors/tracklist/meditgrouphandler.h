// Edit groups: the tracks of a folder whose edit-group mark is set (or, in
// the whole-project mode, every track of the project) are edited together.
// An event's partners on the group's other tracks are the events with the
// same global start and end (within the tolerance) and the same rank among
// the equal events of their track, counted from the top of the stacking
// order: the topmost of several equal events on one track corresponds to the
// topmost on every other. Editors add the partners to the candidates of
// their edits; the event selection of the track area selects them with the
// event. Everything answers nothing while the application's feature
// "EDIT_GROUPS" is 0 (or the program has no application). Main thread only.
#pragma once

#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "objects/cmobject.h"

class CmContainer;
class MContextCandidateList;
class MEditCandidateList;
class MEditContext;
class MEvent;
class MFolderTrack;
class MTrackEvent;

/** Sets or clears a folder's edit-group mark and keeps the mark it had, so
 * that undo gives it back; void when the mark is that already. The folder
 * is told (deferred), so its controller's "editGroup" follows. */
class MEditGroupCommand : public MCommand
{
	DECLARE_CMCLASS (MEditGroupCommand, MCommand)
public:
	MEditGroupCommand () = default;
	MEditGroupCommand (MFolderTrack* folder, bool on);
	MEditGroupCommand (const MEditGroupCommand& other);
	~MEditGroupCommand () override;
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MFolderTrack> folder;
	bool on = false;
};

class MEditGroupHandler : public CmObject
{
	DECLARE_CMCLASS (MEditGroupHandler, CmObject)
public:
	/** compareGroup's answers. */
	enum Comparison : int32
	{
		kGroupMatches = 0,
		kGroupDiffers = 1,
		kNotApplicable = 4,
	};

	MEditGroupHandler () = default;

	/** The process-wide handler, made on first use (tolerance 0.0001 s) and
	 * released at exit; null once the singletons were released. */
	static MEditGroupHandler* instance ();
	/** Whether the feature "EDIT_GROUPS" of the running application is on. */
	static bool isFeatureOn ();

	bool isWholeProject () const { return wholeProject; }
	void setWholeProject (bool on) { wholeProject = on; }
	double getTolerance () const { return tolerance; }
	void setTolerance (double seconds) { tolerance = seconds; }

	/** Adds each partner of the event with its track's context to the list
	 * (the event's own track too when asked); the context of the event may
	 * be given. Answers whether the list holds any entry. */
	bool findGroupPartners (MEvent* event, MEditContext* context, MEditCandidateList& out, bool includeOwnTrack = false);
	/** The other tracks of the track's group into the container (all: the
	 * track itself too); false when nothing was added. For a lane, its
	 * track's group and, of each grouped track with lanes, the lane of the
	 * same index (none: left out); the lane nodes not shown go into
	 * laneNodes (when given) once each. */
	bool collectGroupTracks (MEvent* track, CmContainer& out, CmContainer* laneNodes = nullptr, bool all = false);
	/** Whether the folder's tracks hold matching events (0), differ (1) or
	 * the question does not apply (4); the unselected event of a matching
	 * pair whose selection differs is selected. */
	int32 compareGroup (MEvent* folder);
	/** The partners of every entry added to the list itself. */
	bool addGroupPartners (MEditCandidateList& list);
	/** The partners of every entry of the first list added to the second. */
	bool collectGroupPartners (const MEditCandidateList& list, MEditCandidateList& out);
	/** The same for lists filed by context. */
	bool addGroupPartnersByContext (const MContextCandidateList& list, MContextCandidateList& out);

	/** The group node of a track: the project root in the whole-project
	 * mode, else its folder when that folder's edit-group mark is set;
	 * null otherwise. */
	MEvent* groupOf (MEvent* track) const;

private:
	bool wholeProject = false;
	double tolerance = 0.0001;
};
