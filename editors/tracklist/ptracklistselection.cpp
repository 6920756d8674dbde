/*
 * Keeps grouped events selected together and lets the track selection follow the event selection.
 * Adding or removing an event also reaches its edit group partners or, failing those, the mark of
 * its virtual group. Changes in the selection or in the tracks' events arrive through updateFrom,
 * which sets a pending bit and posts one "Idle" message; when that message comes back, deliver
 * hands the current selection to the listeners. The synchronizer is such a listener and turns the
 * selected events or range rows into selected track entries, as long as its preference is on and
 * the transport isn't recording.
 */
#include "editors/tracklist/ptracklistselection.h"

#include "core/onetimeprocedure.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/preferences/gpreference.h"
#include "model/context/meditcandidates.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/prangeselection.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmiterator.h"
#include "transport/tgtransport.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "ui/desktop/uwindow.h"

#include <memory>

DEFINE_FCLASS (PTrackListSelection, &MEventSelection::metaClass, 0);
DEFINE_FCLASS (PSelectionChangeMessenger, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PTrackSelectionSynchronizer, &CmObject::metaClass, 0);

namespace {

/** The change bits of a data node this messenger reads: the root's events
 * node changed below it (0x40), a track's events were added, removed or
 * moved (0x10). */
constexpr uint32 kSubtreeChanged = 0x40;
constexpr uint32 kEventsChanged = 0x10;

bool selectionTransportRecords ()
{
	// Without a transport the answer is false, so selection following isn't held up.
	TGTransport* transport = TGTransport::current ();
	return transport && transport->isRecording ();
}

/** Whether any event of the track's own events carries the selected flag. */
bool trackHoldsSelectedEvent (MEvent* track)
{
	// The accessor is released by hand below, so leave the loop through its condition and not by
	// an early return. Null events are skipped, and the walk ends at the first selected one.
	MAccessor* walk = track ? track->newChildAccessor (MAccessor::kRead) : nullptr;
	if (!walk)
		return false;
	bool found = false;
	while (!found && !walk->isDone ())
		if (MEvent* event = walk->next ())
			found = event->isSelected ();
	walk->release ();
	return found;
}

bool isFolderLike (MEvent* track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	return asTrack && asTrack->isFolderTrack ();
}

} // namespace

//------------------------------------------------------------------------
// PTrackListSelection
//------------------------------------------------------------------------
PTrackListSelection::PTrackListSelection (PTrackViewList* viewer)
    : MEventSelection (viewer ? static_cast<CmObject*> (static_cast<PTimeView*> (viewer)) : nullptr, viewer),
      list (viewer)
{
}

// Returns true when the handler found partners, even if the event itself is the only one listed.
// False tells add and remove to try the virtual group instead.
bool PTrackListSelection::applyToPartners (MEvent* event, bool select)
{
	MEditGroupHandler* handler = MEditGroupHandler::instance ();
	if (!handler || !list)
		return false;
	MEditCandidateList partners;
	if (!handler->findGroupPartners (event, list->findContext (event), partners, false))
		return false;
	// The base class calls are deliberate: this class's own add and remove would look up the
	// partners of each partner again and recurse without end.
	for (int32 i = 0; i < partners.count (); i++)
		if (MEvent* partner = partners.getEvent (i); partner && partner != event)
			select ? MEventSelection::add (partner) : MEventSelection::remove (partner);
	return true;
}

bool PTrackListSelection::add (CmObject* element)
{
	auto* event = dynamic_cast<MEvent*> (element);
	if (!event)
		return false;
	MEventSelection::add (event);
	if (applyToPartners (event, true))
		return true;
	// An event of a virtual group marks the group it belongs to.
	auto* root = list && list->getEditContext () ? dynamic_cast<MRoot*> (list->getEditContext ()->getRoot ()) : nullptr;
	// The group gets only its flag and isn't added to the selection, so the redraw has to be asked
	// for here. A group already marked is left alone.
	if (root && (event->getFlags () & MEvent::kGrouped) != 0)
		if (MEvent* group = root->findVirtualGroupOf (event); group && !group->isSelected ())
		{
			group->setSelected (true);
			invalidate ();
		}
	return true;
}

// Mirrors add. On the virtual group path the group loses its mark as soon as one member is
// removed, without a look at the members that stay selected.
bool PTrackListSelection::remove (CmObject* element)
{
	auto* event = dynamic_cast<MEvent*> (element);
	if (!event)
		return false;
	MEventSelection::remove (event);
	if (applyToPartners (event, false))
		return false;
	auto* root = list && list->getEditContext () ? dynamic_cast<MRoot*> (list->getEditContext ()->getRoot ()) : nullptr;
	if (root && (event->getFlags () & MEvent::kGrouped) != 0)
		if (MEvent* group = root->findVirtualGroupOf (event); group && group->isSelected ())
		{
			group->setSelected (false);
			invalidate ();
		}
	return false;
}

void PTrackListSelection::removeAll ()
{
	MEventSelection::removeAll ();
	// Folder rows keep selections of their own (their data rows): they drop
	// them too, whether or not any of their events was selected.
	PTrackList* tracks = list ? list->getTrackList () : nullptr;
	for (int32 i = 0; tracks && i < tracks->countEntries (); i++)
		if (MEvent* track = tracks->getEntry (i)->getTrack (); isFolderLike (track))
		{
			// Each folder gets a fresh message, which adoptPtr frees at the end of the pass.
			auto none = adoptPtr (new FMessage ("Select None"));
			track->handleMessage (none.get ());
		}
}

int32 PTrackListSelection::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Edit Groups Changed"))
	{
		// The events are copied out first because add changes the selection that the iterator
		// walks. Adding each one again pulls in its partners under the new groups; nothing is
		// deselected here.
		std::vector<MEvent*> selected;
		std::unique_ptr<CmIterator> walk (newIterator ());
		while (!walk->done ())
			if (auto* event = dynamic_cast<MEvent*> (walk->next ()))
				selected.push_back (event);
		for (MEvent* event : selected)
			add (event);
		return 1;
	}
	return MEventSelection::handleMessage (message);
}

//------------------------------------------------------------------------
// PSelectionChangeMessenger
//------------------------------------------------------------------------
PSelectionChangeMessenger::PSelectionChangeMessenger (PTrackViewList* list, PTrackList* trackList)
    : list (list), trackList (trackList)
{
	listeners.reserve (10);
}

// The copy shares the listeners and so needs a reference of its own to each, as its destructor
// releases them. The posted flag isn't taken over, since a message under way is addressed to the
// original.
PSelectionChangeMessenger::PSelectionChangeMessenger (const PSelectionChangeMessenger& other)
    : CmObject (other), list (other.list), trackList (other.trackList), pending (other.pending),
      listeners (other.listeners)
{
	for (ISelectionChangeListener* listener : listeners)
		listener->addRef ();
}

PSelectionChangeMessenger::~PSelectionChangeMessenger ()
{
	// A message still queued would otherwise reach a destroyed object.
	if (posted)
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->removeMessages (this);
	releaseListeners ();
}

void PSelectionChangeMessenger::releaseListeners ()
{
	// The member list is emptied before the first release, so code that runs during a release
	// finds no listener that is about to go.
	std::vector<ISelectionChangeListener*> gone;
	gone.swap (listeners);
	for (ISelectionChangeListener* listener : gone)
		listener->release ();
}

void PSelectionChangeMessenger::addListener (ISelectionChangeListener* listener)
{
	if (!listener)
		return;
	// This reference is paired with the release in releaseListeners. Duplicates aren't filtered: a
	// listener added twice is called twice and released twice.
	listener->addRef ();
	listeners.push_back (listener);
}

ISelectionChangeListener* PSelectionChangeMessenger::getListener (int32 index) const
{
	return index >= 0 && index < countListeners () ? listeners[size_t (index)] : nullptr;
}

void PSelectionChangeMessenger::rebuildListeners (ISelectionChangeListener* synchronizer)
{
	releaseListeners ();
	addListener (synchronizer);
	// Rows could offer listeners of their own here; ours offer none.
}

// A message already posted may still arrive after this. It does no harm, because deliver returns
// when nothing is pending or the list is null.
void PSelectionChangeMessenger::forgetList ()
{
	list = nullptr;
	trackList = nullptr;
	pending = 0;
	releaseListeners ();
}

void PSelectionChangeMessenger::markPending ()
{
	pending |= kPending;
	// One delivery a pass: the first change posts it, the rest join it.
	if (posted)
		return;
	if (FMessenger* messenger = FMessenger::instance ())
	{
		// Stays set until handleMessage receives the message. Three changes before then give one
		// post and one delivery.
		posted = true;
		messenger->post (this, new FMessage ("Idle"), true);
	}
}

void PSelectionChangeMessenger::updateFrom (CmObject* sender, int32 message)
{
	if (listeners.empty () || !list || !sender)
		return;
	GSelection* current = list->peekSelection ();
	// Both sides are compared as CmObject pointers, because a pointer to another base of the same
	// object can hold a different address.
	if (current && sender == static_cast<CmObject*> (current))
	{
		// A selection flagged as replaced marks nothing.
		if ((current->getFlags () & GSelection::kReplaced) == 0)
			markPending ();
		return;
	}
	MRoot* root = trackList ? trackList->getRoot () : nullptr;
	if (root && sender == static_cast<CmObject*> (root))
	{
		// A delivery is already due, so walking the tracks could add nothing.
		if (isPending ())
			return;
		MDataNode* events = root->getChildNode ();
		if (!events || (events->getChanges () & kSubtreeChanged) == 0)
			return;
		// One changed track is enough. Folders are passed over, as they are in selectionChanged. A
		// node with changes 0x50 passes the test, since 0x50 & 0x10 is 0x10; one with 0x40 alone
		// doesn't.
		for (int32 i = 0; i < trackList->countEntries (); i++)
		{
			MEvent* track = trackList->getEntry (i)->getTrack ();
			MDataNode* node = track && !isFolderLike (track) ? track->getChildNode () : nullptr;
			if (node && (node->getChanges () & kEventsChanged) != 0)
			{
				markPending ();
				return;
			}
		}
		return;
	}
	CmObject::updateFrom (sender, message);
}

void PSelectionChangeMessenger::deliver ()
{
	if (!isPending () || !list)
		return;
	// Cleared before the calls, so a change that a listener causes can mark the messenger again
	// and gets a delivery of its own.
	pending &= ~kPending;
	GSelection* current = list->getSelection ();
	if (!current)
		return;
	// A listener may drop the last outside reference to this messenger; this one keeps it alive
	// until the calls are done.
	auto keep = sharePtr (this);
	// A listener may change the listeners: call a copy, each held.
	std::vector<IPtr<ISelectionChangeListener>> calls;
	for (ISelectionChangeListener* listener : listeners)
		calls.push_back (sharePtr (listener));
	for (auto& listener : calls)
		listener->selectionChanged (current);
}

int32 PSelectionChangeMessenger::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		// Reset before deliver, so that changes made during the delivery can post a new message.
		posted = false;
		deliver ();
		return 1;
	}
	return CmObject::handleMessage (message);
}

//------------------------------------------------------------------------
// PTrackSelectionSynchronizer
//------------------------------------------------------------------------
PTrackSelectionSynchronizer::PTrackSelectionSynchronizer (PTrackList* trackList, PTrackViewList* area)
    : trackList (trackList), area (area)
{
}

tresult PTrackSelectionSynchronizer::queryInterface (const TUID _iid, void** obj)
{
	if (ISelectionChangeListener::iid.equals (_iid))
	{
		// The caller receives a counted reference and has to release it.
		addRef ();
		*obj = static_cast<ISelectionChangeListener*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// One switch shared by all synchronizers, off until the preference or a caller sets it.
std::atomic<bool>& PTrackSelectionSynchronizer::trackFollowsEventSelection ()
{
	static std::atomic<bool> on{false};
	return on;
}

void PTrackSelectionSynchronizer::setTrackFollowsEventSelection (bool on)
{
	trackFollowsEventSelection ().store (on);
}

bool PTrackSelectionSynchronizer::getTrackFollowsEventSelection ()
{
	return trackFollowsEventSelection ().load ();
}

void PTrackSelectionSynchronizer::selectionChanged (GSelection* selection)
{
	if (!getTrackFollowsEventSelection () || selectionTransportRecords () || !trackList || !selection)
		return;
	bool changed = false;
	// Writes only where the state differs, so changed stays false, and the window isn't redrawn,
	// when the tracks already match.
	auto select = [&] (PTrackListEntry* entry, bool on) {
		if (entry->isSelected () != on)
		{
			entry->setSelected (on);
			changed = true;
		}
	};
	if (selection->isEmpty ())
	{
		// Of the selected tracks only the first stays.
		bool first = true;
		// With entries 2, 4 and 5 selected, 2 stays and 4 and 5 are deselected. If none is
		// selected, none gets selected.
		for (int32 i = 0; i < trackList->countEntries (); i++)
			if (PTrackListEntry* entry = trackList->getEntry (i); entry->isSelected ())
			{
				if (!first)
					select (entry, false);
				first = false;
			}
	}
	else if (auto* range = FCast<PRangeSelection> (selection))
	{
		// The range's rows are the rows that show events.
		for (int32 row = 0; area && row < area->countRows (); row++)
			if (PTrackListEntry* entry = trackList->findEntry (area->getRowTrack (row)))
				select (entry, range->isAllTracks () || range->isRowSelected (row));
	}
	else
	{
		// A track is selected when at least one of its own events is, and deselected otherwise.
		for (int32 i = 0; i < trackList->countEntries (); i++)
		{
			PTrackListEntry* entry = trackList->getEntry (i);
			MEvent* track = entry->getTrack ();
			// Folders' rows show their children's events: they keep their state.
			if (!isFolderLike (track))
				select (entry, trackHoldsSelectedEvent (track));
		}
	}
	if (changed && area)
		if (UWindow* window = area->getWindow ())
			window->redraw ();
}

namespace {

// Direction 0 copies the setting into the value; any other direction copies the value into the
// setting, with nonzero meaning on.
void trackFollowsChanged (UValue* value, int32 direction)
{
	if (!value)
		return;
	if (direction == 0)
		value->setValue (PTrackSelectionSynchronizer::getTrackFollowsEventSelection () ? 1 : 0);
	else
		PTrackSelectionSynchronizer::setTrackFollowsEventSelection (value->getValue () != 0);
}

} // namespace

bool PTrackSelectionSynchronizer::registerPreference ()
{
	// An existing entry is left as it is, so a repeated call adds no duplicate. The lookup relies
	// on the same two strings that setKey uses below; change them together.
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager || manager->findPreference ("PEventEdit", "Track Follows Event Selection"))
		return true;
	auto* preference = new GPreferenceValue (GPreferenceValue::kCheckBox,
	                                         getTranslatedLiteral ("Track Selection Follows Event Selection"),
	                                         &trackFollowsChanged, 0, new UIntValue (0, 1));
	preference->setKey ("PEventEdit", "Track Follows Event Selection");
	preference->setCategory ("General");
	manager->addPreference (preference, {String (getTranslatedLiteral ("Editing"))});
	// Gives up the reference that came with new, after the manager has been handed the preference.
	preference->release ();
	return true;
}

VD_ONE_TIME_HOOK (true, ptracklistselectionHook, "PTrackSelectionSynchronizer", 50)
{
	return PTrackSelectionSynchronizer::registerPreference ();
}
