// The event selection of a track area (PTrackViewList) and the ones who hear
// of its changes. The selected state lives in each event's own selected
// flag; PTrackListSelection counts and lists the selected events of the
// area's rows and selects whole edit groups and virtual groups together:
// selecting one event of an edit group selects its partners on the group's
// other tracks (MEditGroupHandler), one of a virtual group marks the group.
//
// PSelectionChangeMessenger collects the selection's and the project's
// changes and hands them, once per main-loop pass, to its listeners
// (ISelectionChangeListener), the first of which is always the area's
// PTrackSelectionSynchronizer: with the preference "Track Selection Follows
// Event Selection" on, the track selection follows the events.
//
// Main thread only.
#pragma once

#include "core/funknown.h"
#include "core/iptr.h"
#include "model/edit/meventselection.h"

#include <atomic>
#include <vector>

class FMessage;
class PTrackList;
class PTrackViewList;

/** Hears that the selection of a track area changed. */
class ISelectionChangeListener : public FUnknown
{
public:
	virtual void selectionChanged (GSelection* selection) = 0;

	static constexpr FUID iid{0xB0DC35DB, 0xE7F141DB, 0x84679A15, 0x20B5BD7E};

protected:
	~ISelectionChangeListener () = default;
};

/** The event selection over the rows of a track area. */
class PTrackListSelection : public MEventSelection
{
public:
	DECLARE_CMCLASS (PTrackListSelection, MEventSelection)

	/** Over the area's rows (borrowed); the count is stale at first. */
	explicit PTrackListSelection (PTrackViewList* viewer = nullptr);
	PTrackListSelection (const PTrackListSelection& other) = default;

	PTrackViewList* getTrackViewList () const { return list; }

	/** Selects the event and its edit-group partners; an event of a virtual
	 * group marks the group too. True. */
	bool add (CmObject* element) override;
	/** The mirror of add. False (as the base). */
	bool remove (CmObject* element) override;
	/** Every selected event deselected; every folder row's track hears
	 * "Select None", so that folder rows drop their own selections. */
	void removeAll () override;
	/** "Edit Groups Changed": every selected event is added again, so that
	 * the current partners of the selection become selected (1). */
	int32 handleMessage (FMessage* message) override;

private:
	PTrackViewList* list = nullptr;
	/** The partners of the event, selected or deselected; true when any. */
	bool applyToPartners (MEvent* event, bool select);
};

/** Hands the changes of an area's selection to its listeners once a pass. */
class PSelectionChangeMessenger : public CmObject
{
public:
	DECLARE_CMCLASS (PSelectionChangeMessenger, CmObject)

	static constexpr int32 kPending = 0x1;

	PSelectionChangeMessenger (PTrackViewList* list = nullptr, PTrackList* trackList = nullptr);
	PSelectionChangeMessenger (const PSelectionChangeMessenger& other);
	~PSelectionChangeMessenger () override;

	/** A reference on the listener (null ignored). */
	void addListener (ISelectionChangeListener* listener);
	int32 countListeners () const { return int32 (listeners.size ()); }
	ISelectionChangeListener* getListener (int32 index) const;
	/** The list's selection changed, or the project's tracks' events were
	 * added, removed or moved: a delivery becomes due (posted once). Nothing
	 * while no listener is installed. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Every listener hears selectionChanged with the list's selection, once
	 * for the changes collected. */
	void deliver ();
	bool isPending () const { return (pending & kPending) != 0; }
	/** The listeners anew: the list's synchronizer first, then what each
	 * row offers (our rows offer none). */
	void rebuildListeners (ISelectionChangeListener* synchronizer);
	/** "Idle" delivers. */
	int32 handleMessage (FMessage* message) override;
	/** The list goes: nothing is delivered any more. */
	void forgetList ();

private:
	PTrackViewList* list = nullptr;
	PTrackList* trackList = nullptr;
	int32 pending = 0;
	bool posted = false;
	std::vector<ISelectionChangeListener*> listeners; ///< one reference each

	void markPending ();
	void releaseListeners ();
};

/** Makes the track selection follow the event selection of a track area
 * while the preference asks for it (and the transport does not record). */
class PTrackSelectionSynchronizer : public CmObject, public ISelectionChangeListener
{
public:
	DECLARE_CMCLASS (PTrackSelectionSynchronizer, CmObject)

	explicit PTrackSelectionSynchronizer (PTrackList* trackList = nullptr, PTrackViewList* area = nullptr);
	PTrackSelectionSynchronizer (const PTrackSelectionSynchronizer& other) = default;

	PTrackList* getTrackList () const { return trackList; }

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** An empty selection keeps only the first selected track selected; a
	 * range selects the tracks of its rows; events select the tracks that
	 * hold a selected one and deselect the others. */
	void selectionChanged (GSelection* selection) override;

	/** The preference "Track Selection Follows Event Selection" (group
	 * "PEventEdit", key "Track Follows Event Selection"); off unless set. */
	static void setTrackFollowsEventSelection (bool on);
	static bool getTrackFollowsEventSelection ();
	static std::atomic<bool>& trackFollowsEventSelection ();
	/** The preference's record (the start-up hook's); true once done. */
	static bool registerPreference ();

private:
	PTrackList* trackList = nullptr;   ///< borrowed
	PTrackViewList* area = nullptr;    ///< borrowed
};
