/*
 * Builds, fills, saves and tears down the top object of one project. Construction leaves it quiet.
 * The document constructor or a load then fills it, and both go through createDefaults and
 * ensureTrackList, which add just what is still missing. activate hands tracks, history and device
 * setup to the transport and the studio and ends the quiet state; deactivate takes them back. The
 * binary form depends on a fixed order of objects that store and load share, while the attribute
 * form goes by names and tolerates gaps. The event-ID table holds plain pointers, so it is checked
 * against the tree when it is stored or loaded.
 */
#include "model/root/mroot.h"

#include "core/queryface.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/systhread.h"
#include "core/updatehandler.h"
#include "model/commands/mcommand.h"
#include "model/context/mcontext.h"
#include "model/data/meventfilter.h"
#include "model/data/meventrecords.h"
#include "model/data/mstoragecontext.h"
#include "model/root/mrootservices.h"
#include "model/root/mrootupdater.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtraversal.h"
#include "objects/cmarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "transport/tgtransport.h"
#include "framework/actions/gactionprocessor.h"
#include "components/hostbehaviour.h"
#include "transport/time/imusicaltracks.h"

#include <algorithm>
#include <cmath>

// The 5 is the class version that load gets back from the archive and branches on. A change to the
// order or number of objects in store needs a new number here and a matching branch there.
MetaClass MRoot::metaClass ("MRoot", &MRoot::create, nullptr, &MGroupEvent::metaClass, 5);

namespace
{

// A loose stored track of another class than the marker tracks', made into
// one by the installed services; null when it is none or cannot be.
IPtr<MEvent> upgradedMarkerTrack (MEvent* stored)
{
	// The result holds the service's new reference, so a caller that wants to keep the track must
	// take one of its own, as setMarkerTrack does.
	const MRootServices& services = MRootServices::current ();
	if (!stored || !services.upgradeMarkerTrack || !services.markerTrackClass ||
	    stored->isTypeOf (services.markerTrackClass) || !MEventRecords::isLooseEvent (stored))
		return {};
	return IPtr<MEvent>::adopt (services.upgradeMarkerTrack (stored));
}

// A stored marker track the root may take as its own: of the marker tracks'
// class and in no list, or in the root's own track list, where the marker
// track stands while it is shown (an event of any other list would be torn
// out of it).
bool takesAsMarkerTrack (MEvent* stored, const MDataNode* trackList)
{
	const char8* markerClass = MRootServices::current ().markerTrackClass;
	if (!stored || !markerClass || !stored->isTypeOf (markerClass))
		return false;
	return MEventRecords::isLooseEvent (stored) || (trackList && stored->getParentNode () == trackList);
}

// Older archives name the class so.
MetaClass rootAlias (MRoot::metaClass, "Root of Engine");

constexpr const char16* kMarkerName = u"Marker";
// 'PATH': the root's own path attribute when it has no document.
constexpr uint32 kPathKey = 0x48544150;
constexpr const char16* kTrackListName = u"Tracks";
// Nesting deeper than this is no tree a root builds.
constexpr int32 kMaxDepth = 1024;
// The smallest event-ID entry: an ID and an object reference.
constexpr int32 kMinShortEntryBytes = 2 + 4;
// Both sizes serve to refuse an impossible count before the entries are read: 1000 short entries
// need at least 6000 bytes, 1000 wide ones 8000.
constexpr int32 kMinWideEntryBytes = 4 + 4;

template <class I> I* rootFaceOf (CmObject* object)
{
	return borrowFace<I> (object);
}

/** The earliest start and latest end of the events below the root: tracks
 * are searched, every other event counts as a whole (points of the global
 * tracks count their start as an end too). */
class ContentBounds : public MTraversalTask
{
public:
	ContentBounds (const MEventFilter* filter) : filter (filter) {}
	int32 visit (MEvent* event, MContext* context, int32) override
	{
		// The filter is asked before the track test, so a track it refuses is skipped as a whole
		// and its events do not count.
		if (filter && !filter->accept (event))
			return kSkip;
		if (event->isTrack ())
			return kContinue;
		// Positions are relative to the parents; without a context there is no global time to
		// compare.
		if (!context)
			return kSkip;
		const double start = context->getGlobalStart (event);
		const double end = event->isGlobalTrackEvent () ? start : context->getGlobalEnd (event);
		// An infinite position would otherwise become the bound and, through updateProjectLength,
		// the project's length.
		if (std::isfinite (start))
			first = std::min (first, start);
		if (std::isfinite (end))
			last = std::max (last, end);
		return kSkip;
	}
	const MEventFilter* filter;
	// The start values are the answers for "nothing found": first begins at the largest position
	// so that an earlier start replaces it, and getContentStart turns an untouched value into 0;
	// last begins at 0 and can just grow.
	double first = MEvent::kMaxPosition;
	double last = 0.;
};

} // namespace

template <class T> void MRoot::replace (T*& field, T* value)
{
	// Counts the new value before letting the old one go, because the old object may hold the last
	// other reference to the new one. Passing null clears the field; passing the held value leaves
	// the counts as they are.
	if (value == field)
		return;
	if (value)
		value->addRef ();
	if (field)
		field->release ();
	field = value;
}

// ---- construction ----

MRoot::MRoot () : homeThread (SysThread::threadSelf ())
{
	// The root is not live from here until activate clears the flag, so building and loading
	// happen in the quiet state.
	flags |= kQuietFlag;
	attachToRoot (this);
	// The service is given a root that has neither pool, tracks nor track list yet; it can keep
	// the reference but finds nothing in it.
	history = MRootServices::current ().createHistory (*this);
	attachHistoryHook ();
	updater = new MRootUpdater;
	// The handler is made when it does not exist yet: a root that was made
	// first must hear its updater all the same.
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->addDependent (static_cast<FObject*> (updater), static_cast<IDependent*> (static_cast<FObject*> (static_cast<MGroupEvent*> (this))));
}

// The delegated constructor runs first, so history, hook and updater exist before the default
// tracks are made and attached.
MRoot::MRoot (IRootDocument* document) : MRoot ()
{
	this->document = document;
	createDefaults ();
	ensureTrackList ();
	auto path = IPtr<FNPath>::adopt (new FNPath);
	// The root takes a reference of its own, and the local pointer drops the first one at the end
	// of the scope, which leaves a count of one.
	setWorkingDirectory (path.get ());
}

// Fills gaps and leaves what is there alone, so it serves a new project as well as one just read,
// where finishRead calls it.
void MRoot::createDefaults ()
{
	const MRootServices& services = MRootServices::current ();
	if (!pool)
	{
		pool = services.createPool (*this);
		poolInterface = rootFaceOf<IRootPool> (pool);
		if (poolInterface)
			poolInterface->setRoot (this);
	}
	// The two tracks can only be set as a pair. If one is missing, the other is passed in again:
	// with a tempo track at hand and no signature, the old tempo track goes back in beside a new
	// 4/4 signature.
	if (!tempoTrack || !signatureTrack)
	{
		IPtr<CmObject> tempo = IPtr<CmObject>::share (tempoTrack);
		if (!tempo)
			tempo = IPtr<CmObject>::adopt (services.createTempoTrack (120.f));
		IPtr<CmObject> signature = IPtr<CmObject>::share (signatureTrack);
		if (!signature)
			signature = IPtr<CmObject>::adopt (services.createSignatureTrack (4, 4));
		setMusicalTracks (tempo.get (), signature.get ());
	}
	if (!markerTrack)
	{
		// The reference that comes from the service is kept as the root's own, which is why no
		// addRef follows here, unlike in setMarkerTrack.
		markerTrack = services.createMarkerTrack (*this, kMarkerName);
		if (markerTrack)
			markerTrack->attachToRoot (this);
	}
}

void MRoot::ensureTrackList ()
{
	// A child node that came from an archive stays; a new list is made just for an empty slot.
	if (childNode)
		return;
	auto list = IPtr<MTrackList>::adopt (new MTrackList (kTrackListName));
	setChildNode (list.get ());
	list->setRoot (this);
}

MRoot::~MRoot ()
{
	flags |= kQuietFlag;
	// A root can be destroyed without a deactivate before it, so the idle registration made in
	// activate is taken back here too.
	if (IHostBehaviour* controller = hostBehaviour ())
		controller->removeIdleClient (static_cast<MGroupEvent*> (this));
	clearPendingUpdates ();
	// Nothing that outlives the root may point back at it.
	if (markerTrack)
	{
		markerTrack->attachToRoot (nullptr);
		markerTrack->release ();
		markerTrack = nullptr;
	}
	attachToRoot (nullptr);
	{
		// The recording macro is shared with the recording path, which may run on another thread,
		// so it is cleared under its lock.
		FGuard guard (recordingLock);
		if (recordMacro)
			recordMacro->release ();
		recordMacro = nullptr;
	}
	// The hook sits in the history's processor and has to be taken out while that still exists.
	// setHistory keeps the same order.
	detachHistoryHook ();
	delete history;
	history = nullptr;
	releaseHeld ();
	updater->removeDependent (this);
	updater->release ();
	updater = nullptr;
	if (projectPathFace)
		projectPathFace->release ();
	projectPathFace = nullptr;
	// Nodes and track records held outside the tree (commands, clipboards)
	// no longer point here.
	releasePointers ();
}

// A track the root already holds may be passed in: it is detached, left in place by replace, and
// attached again. createDefaults and loadAttributes rely on this when just one of the two changes.
void MRoot::setMusicalTracks (CmObject* tempo, CmObject* signature)
{
	// The tracks' nodes count in domains over both tracks (references of
	// their own): detached before they go, attached once both are in place.
	for (CmObject* track : {tempoTrack, signatureTrack})
		if (MEvent* event = FCast<MEvent> (track))
			event->attachToRoot (nullptr);
	replace<CmObject> (tempoTrack, tempo);
	// The interface is a borrowed face of the counted track and has to be fetched anew with each
	// exchange, or it would point into a released object. It becomes null when the track does.
	tempoInterface = rootFaceOf<ITempoTrack> (tempoTrack);
	replace<CmObject> (signatureTrack, signature);
	signatureInterface = rootFaceOf<ISignatureTrack> (signatureTrack);
	for (CmObject* track : {tempoTrack, signatureTrack})
		if (MEvent* event = FCast<MEvent> (track))
			event->attachToRoot (this);
}

void MRoot::releaseHeld ()
{
	// The table points at events without counting them, so it is emptied before the objects that
	// may own those events go.
	eventIds.clear ();
	poolInterface = nullptr;
	replace<CmObject> (pool, nullptr);
	setMusicalTracks (nullptr, nullptr);
	replace<FNPath> (workingDirectory, nullptr);
	replace<CmObject> (autoFadeSettings, nullptr);
	replace<FMemoryStream> (setupStream, nullptr);
	replace<FAttributes> (setupAttributes, nullptr);
}

MTrackList* MRoot::getTrackList () const
{
	return FCast<MTrackList> (childNode);
}

void MRoot::setMarkerTrack (MEvent* track)
{
	if (!track || track == markerTrack)
		return;
	// Both tracks' views hear of the exchange (the marker change mark).
	auto announce = [] (MEvent* marker) {
		if (MDataNode* node = marker->getChildNode ())
		{
			node->markChanged (kMarkerChanged);
			node->notifyChanged ();
		}
	};
	// The new track is counted and attached before the old one is touched, so releasing the old
	// one cannot take the new one with it.
	track->addRef ();
	track->attachToRoot (this);
	announce (track);
	if (MEvent* old = markerTrack)
	{
		// Until the new track is entered below, getMarkerTrack answers null, so whatever reacts to
		// the detaching or the notice does not meet the outgoing track as the root's own.
		markerTrack = nullptr;
		// The old track leaves the root unless it stands in the track list.
		if (old->getParentNode () != childNode)
			old->attachToRoot (nullptr);
		announce (old);
		old->release ();
	}
	markerTrack = track;
	if (childNode)
		childNode->markChanged (MDataNode::kChildVisible);
}

void MRoot::setWorkingDirectory (FNPath* path)
{
	replace (workingDirectory, path);
}

void MRoot::setAutoFadeSettings (CmObject* settings)
{
	replace (autoFadeSettings, settings);
}

GActionProcessor* MRoot::getActionProcessor () const
{
	return history ? history->getActionProcessor () : nullptr;
}

void MRoot::setHistory (IRootHistory* value)
{
	// Setting the same history again must stop here, as the code below would delete the object it
	// is about to keep.
	if (value == history)
		return;
	detachHistoryHook ();
	delete history;
	history = value;
	// The mark points at a step of the deleted history and means nothing in the new one. With
	// null, a new history without a current action counts as saved, and one that has steps counts
	// as modified.
	savedMarker = nullptr;
	attachHistoryHook ();
}

void MRoot::setSetupStream (FMemoryStream* stream)
{
	replace (setupStream, stream);
	if (setupStream)
		setupStream->rewind ();
}

void MRoot::setSetupAttributes (FAttributes* attributes)
{
	replace (setupAttributes, attributes);
}

FAttributes* MRoot::storeDeviceSetup (bool force, bool forWriting)
{
	MStudioLink* studio = MStudioLink::current ();
	// Without force, the devices must currently belong to this root, which kDevicesInStudio
	// records between activate and deactivate. Otherwise another project's device state would be
	// stored as this one's.
	if (!studio || !studio->keepsProjectDevices () || (!force && !(rootFlags & kDevicesInStudio)))
		return nullptr;
	return studio->storeProjectDevices (forWriting);
}

FAttributes* MRoot::getDeviceSetupAttributes ()
{
	if (setupAttributes)
	{
		setupAttributes->addRef ();
		return setupAttributes;
	}
	return storeDeviceSetup (false, true);
}

// ---- length and content ----

void MRoot::setLength (double newLength)
{
	// Written as a negated comparison so that NaN is caught along with negative values: NaN >= 0
	// is false, so both NaN and -5 become 0.
	if (!(newLength >= 0.))
		newLength = 0.;
	newLength = std::min (newLength, kMaxLength);
	// Compared after clamping, so asking for 3000000 on a root already at 2592000 changes nothing
	// and the document hears nothing.
	if (newLength == length)
		return;
	MGroupEvent::setLength (newLength);
	if (document)
		document->lengthChanged (*this);
}

double MRoot::getContentEnd (const MEventFilter* filter)
{
	ContentBounds bounds (filter);
	// Walks with contexts, since ContentBounds needs them for global times, and includes the
	// tempo, signature and marker tracks that stand outside the list.
	traverse (bounds, true, true);
	return bounds.last;
}

double MRoot::getContentStart (const MEventFilter* filter)
{
	ContentBounds bounds (filter);
	traverse (bounds, true, true);
	return bounds.first >= MEvent::kMaxPosition ? 0. : bounds.first;
}

void MRoot::updateProjectLength ()
{
	const double end = getContentEnd ();
	// With content up to 95 s, a length of 90 becomes 105, while a length of 100 stays as it is.
	if (length < end)
		setLength (end + kContentMargin);
}

float MRoot::getProjectSampleRate ()
{
	return document ? (float)document->getNominalSampleRate () : 44100.f;
}

int32 MRoot::getBitDepth ()
{
	return document ? document->getBitDepth () : 16;
}

double MRoot::getSampleRate ()
{
	return document ? document->getSampleRate () : 44100.;
}

void MRoot::markChangePending ()
{
	rootFlags |= kChangePending;
	notifyChanged ();
}

bool MRoot::getProjectPath (FString& path)
{
	if (document && document->getFilePath (path))
		return true;
	if (FNPath* stored = FCast<FNPath> (getObject (kPathKey)))
	{
		path = stored->fullPath ();
		return true;
	}
	return false;
}

bool MRoot::getSetupText (FString& text)
{
	return document && document->getSetupText (text);
}

// ---- modified state ----

bool MRoot::isModified ()
{
	if (rootFlags & kMarkedModified)
		return true;
	// Compares the identity of the step, not a count of edits, so a project whose history is back
	// at the saved step reads as unmodified again.
	if (history && history->getCurrentAction () != savedMarker)
		return true;
	return poolInterface && poolInterface->isModified ();
}

void MRoot::setSaved ()
{
	savedMarker = history ? history->getCurrentAction () : nullptr;
	// An edit soon after the save (a second nudge within the merge window)
	// would otherwise merge into the saved step: the project changed, the
	// mark still the current step, so it read as saved and Save wrote nothing.
	if (GActionProcessor* processor = getActionProcessor ())
		processor->endMerging ();
	rootFlags &= ~kMarkedModified;
	if (poolInterface)
		poolInterface->setSaved ();
}

// ---- tracks ----

void MRoot::collectTracks (CmContainer& list, bool recursive, void* reserved)
{
	MGroupEvent::collectTracks (list, recursive, reserved);
	collectGlobalTracks (list);
}

// A global track that is shown in the track list is left out, because a walk of the list already
// meets it there. With the marker track in the list, out holds tempo and signature and the answer
// is 2.
int32 MRoot::getFreeGlobalTracks (MEvent* out[3]) const
{
	int32 count = 0;
	for (CmObject* object : {tempoTrack, signatureTrack, static_cast<CmObject*> (markerTrack)})
		if (MEvent* track = FCast<MEvent> (object); track && track->getParentNode () != childNode)
			out[count++] = track;
	return count;
}

void MRoot::collectGlobalTracks (CmContainer& list)
{
	MEvent* tracks[3] = {};
	for (int32 i = 0, n = getFreeGlobalTracks (tracks); i < n; i++)
	{
		tracks[i]->addRef ();
		// The reference added above is meant for an owning container. It is given back when the
		// add fails or when the container does not own its content, or the track would never be
		// freed.
		if (!list.add (tracks[i]) || list.ownership != CmContainer::kOwns)
			tracks[i]->release ();
	}
}

bool MRoot::traverse (MTraversalTask& task, bool withContext, bool includeGlobalTracks)
{
	MEvent* tracks[3] = {};
	const int32 globals = includeGlobalTracks ? getFreeGlobalTracks (tracks) : 0;
	if (withContext)
	{
		// One context for the root serves both the track list and the global tracks, so their
		// times are measured from the same origin.
		MContext top (this);
		if (!MTraversal::traverseTracksIn (childNode, top, task, 0))
			return false;
		// Each global track is itself passed to the task and not descended into here, so kSkip and
		// kContinue come to the same; kStop makes the whole walk answer false.
		for (int32 i = 0; i < globals; i++)
			if (task.visit (tracks[i], &top, 0) == MTraversalTask::kStop)
				return false;
		return true;
	}
	if (!MTraversal::traverseTracks (task, childNode, 0))
		return false;
	for (int32 i = 0; i < globals; i++)
		if (task.visit (tracks[i], nullptr, 0) == MTraversalTask::kStop)
			return false;
	return true;
}

// ---- activation ----

bool MRoot::activate ()
{
	// Kept so that the modified mark can be put back at the end as it was: activating may touch
	// the project but must not make it look edited.
	const int32 entryFlags = rootFlags;
	rootFlags |= kActivating;
	if (document)
		document->activate (*this);
	// The stored device setup goes to a studio that keeps device state (and
	// the root lets go of it); without one it stays with the root.
	bool result = true;
	MStudioLink* studio = MStudioLink::current ();
	if (studio && !studio->keepsProjectDevices ())
		studio = nullptr;
	if (studio)
	{
		// A stored stream takes precedence over the attribute set; the attributes are handed in
		// just when there is no stream. A failure here does not stop the activation, it becomes
		// the return value.
		result = studio->restoreProjectDevices (setupStream, setupStream ? nullptr : setupAttributes);
		replace<FMemoryStream> (setupStream, nullptr);
		replace<FAttributes> (setupAttributes, nullptr);
		rootFlags |= kDevicesInStudio;
	}
	if (MStudioLink* link = MStudioLink::current ())
		link->adoptProjectHistory (getActionProcessor ());
	if (TGTransport* transport = TGTransport::current ())
	{
		transport->setTracks (tempoInterface, signatureInterface);
		if (CmObject* object = FCast<CmObject> (static_cast<FObject*> (tempoTrack)))
			object->removeDependent (transport);
		if (CmObject* object = FCast<CmObject> (static_cast<FObject*> (signatureTrack)))
			object->removeDependent (transport);
	}
	MEvent* globalTracks[3] = {};
	for (int32 i = 0, n = getFreeGlobalTracks (globalTracks); i < n; i++)
		globalTracks[i]->activate ();

	// The tracks are gathered first and told afterwards, so the message handlers run when the walk
	// is over. This pass comes before the root's own activation.
	CmArray tracks;
	MTrackEventCollector collector (tracks);
	traverse (collector, false, true);
	for (int32 i = 0; i < tracks.size (); i++)
	{
		IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("Before Activate"));
		static_cast<MEvent*> (tracks.at (i))->handleMessage (message.get ());
	}

	MEvent::activate ();
	if (childNode)
		childNode->markChanged (MDataNode::kActivation);
	// From here on isLive answers true. The tracks have been activated by now, so the changes made
	// on the way fell into the quiet state.
	flags &= ~kQuietFlag;
	if (studio)
		studio->finishProjectActivation ();
	numberTracks ();
	// The idle pass records what the recording path handed back.
	if (IHostBehaviour* controller = hostBehaviour ())
		controller->addIdleClient (static_cast<MGroupEvent*> (this));
	rootFlags &= ~kActivating;
	rootFlags |= kActivatedOnce;
	// Takes the mark from the entry state and the other bits from the present one: 0x302 now with
	// a clear mark on entry gives 0x300.
	rootFlags = (rootFlags & ~kMarkedModified) | (entryFlags & kMarkedModified);
	return result;
}

bool MRoot::deactivate ()
{
	const int32 entryFlags = rootFlags;
	if (document)
		document->deactivate (*this);
	// The studio's device state comes back to the root (a closing root keeps
	// none); the studio's devices then return to their defaults.
	MStudioLink* studio = (rootFlags & kDevicesInStudio) ? MStudioLink::current () : nullptr;
	if (studio && studio->keepsProjectDevices () && !isClosing ())
		if (IPtr<FAttributes> kept = IPtr<FAttributes>::adopt (studio->storeProjectDevices ()))
		{
			// activate prefers the stream, so an old one left here would win over the state just
			// fetched. If the studio gives nothing, the previous setup stays untouched.
			replace<FMemoryStream> (setupStream, nullptr);
			replace<FAttributes> (setupAttributes, kept.get ());
		}
	MTrack::captureAllTracks ();
	MEvent* globalTracks[3] = {};
	for (int32 i = 0, n = getFreeGlobalTracks (globalTracks); i < n; i++)
		globalTracks[i]->deactivate ();
	// Another root may have given the transport its tracks in the meantime; they are cleared just
	// when at least one of this root's is still in use.
	if (TGTransport* transport = TGTransport::current ())
		if (transport->getTempoTrack () == tempoInterface || transport->getSignatureTrack () == signatureInterface)
			transport->setTracks (nullptr, nullptr);
	MEvent::deactivate ();
	if (IHostBehaviour* controller = hostBehaviour ())
		controller->removeIdleClient (static_cast<MGroupEvent*> (this));
	// Comes after the state was fetched above, since the reset wipes it. A closing root skips the
	// fetching but still resets the devices.
	if (studio && studio->keepsProjectDevices ())
		studio->resetProjectDevices ();
	if (MStudioLink* link = MStudioLink::current ())
		link->releaseProjectHistory (getActionProcessor ());
	rootFlags &= ~kDevicesInStudio;
	rootFlags = (rootFlags & ~kMarkedModified) | (entryFlags & kMarkedModified);
	if (isClosing ())
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	return true;
}

// ---- event IDs ----

namespace
{

/** Whether the event stands in the root's tree: up through parent nodes and
 * their primary users until the root. */
bool standsIn (MRoot* root, MEvent* event)
{
	// The depth limit also ends the climb if parents should form a ring; such an event counts as
	// not in the tree.
	for (int32 depth = 0; event && depth < kMaxDepth; depth++)
	{
		// The three global tracks count as standing in the tree even when they are not in the
		// track list, so events below them keep their IDs.
		if (event == root || event == root->getMarkerTrack () || event == root->getTempoTrack () ||
		    event == root->getSignatureTrack ())
			return true;
		MDataNode* node = event->getParentNode ();
		if (!node)
			return false;
		event = node->getPrimaryUser ();
	}
	return false;
}

} // namespace

int32 MRoot::assignEventId (MEvent* event)
{
	// 0 stands for "no ID", which is why numbering starts at 1.
	if (!event || event->isVolatile ())
		return 0;
	for (const auto& entry : eventIds)
		if (entry.second == event)
			return entry.first;
	// Takes the number after the last entry, not the first gap: entries 1, 2 and 7 give 8. This
	// relies on the table staying in ascending order.
	const int32 id = eventIds.empty () ? 1 : eventIds.back ().first + 1;
	eventIds.emplace_back (id, event);
	return id;
}

MEvent* MRoot::findEventById (int32 id, bool verify)
{
	// With verify, an event outside the tree is just not reported; its entry stays until
	// verifyEventIds drops it.
	for (const auto& entry : eventIds)
		if (entry.first == id)
			return !verify || standsIn (this, entry.second) ? entry.second : nullptr;
	return nullptr;
}

void MRoot::verifyEventIds ()
{
	// remove_if keeps the order of the remaining entries, which assignEventId needs for its next
	// number.
	eventIds.erase (std::remove_if (eventIds.begin (), eventIds.end (),
	                                [this] (const auto& entry) { return !standsIn (this, entry.second); }),
	                eventIds.end ());
}

void MRoot::setEventId (int32 id, MEvent* event)
{
	// No check for duplicates: if an ID is entered twice, findEventById answers the first entry.
	if (event)
		eventIds.emplace_back (id, event);
}

// ---- named objects ----

CmObject* MRoot::getNamedObject (const char8* name) const
{
	return namedObjects.getObject (name);
}

void MRoot::setNamedObject (const char8* name, CmObject* object)
{
	namedObjects.setAttributeObject (name, object, 2);
}

bool MRoot::removeNamedObject (const char8* name)
{
	return namedObjects.removeAttribute (name);
}

// ---- stored forms ----

bool MRoot::storeEventIds (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The count and each single ID have to fit. One ID of 40000 in a table of three entries is
	// enough to write the whole table in the wide form, as is a negative ID.
	bool fitsShort = eventIds.size () <= (size_t)kMaxShortEventId;
	for (const auto& entry : eventIds)
		fitsShort = fitsShort && entry.first >= 0 && entry.first <= kMaxShortEventId;
	if (fitsShort)
	{
		stream->writeInt16 ((int16)eventIds.size ());
		for (const auto& entry : eventIds)
		{
			stream->writeInt16 ((int16)entry.first);
			if (!archive.writeObject (entry.second))
				return false;
		}
	}
	else
	{
		// IDs beyond 16 bits: the wide table, which a 16-bit reader takes as empty.
		stream->writeInt16 (kWideEventIds);
		stream->writeInt32 ((int32)eventIds.size ());
		for (const auto& entry : eventIds)
		{
			stream->writeInt32 (entry.first);
			if (!archive.writeObject (entry.second))
				return false;
		}
	}
	return archive.checkStatus () == FArchive::kOk;
}

bool MRoot::loadEventIds (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int16 shortCount = 0;
	if (!stream->readInt16 (shortCount))
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;
	const bool wide = shortCount == kWideEventIds;
	// -1 announces the wide table, whose real count is read next; another negative count, such as
	// -2, is taken as an empty table.
	int32 count = shortCount < 0 ? 0 : shortCount;
	if (wide && !MEventRecords::readCount (archive, count, kMinWideEntryBytes))
		return false;
	const int64 left = streamBytesLeft (*stream);
	// A count of 1000 with 5000 bytes left cannot be true and is refused before the loop. A
	// negative remainder skips the test.
	if (!wide && left >= 0 && (int64)count * kMinShortEntryBytes > left)
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;

	// Every event read is held until all are checked: entries keep only
	// events that stand in this root's tree (the table holds no reference).
	std::vector<IPtr<CmObject>> held;
	std::vector<std::pair<int32, MEvent*>> read;
	for (int32 i = 0; i < count; i++)
	{
		int32 id = 0;
		int16 shortId = 0;
		if (wide ? !stream->readInt32 (id) : !stream->readInt16 (shortId))
			return archive.recordError (FArchive::kStreamFailure, nullptr), false;
		if (!wide)
			id = shortId;
		IPtr<CmObject> object = IPtr<CmObject>::adopt (archive.readObject (MEvent::kFClassName));
		if (!object)
		{
			// A broken stream ends the load, because the position of the next entry is lost. Other
			// errors cost just this entry and are cleared so that later status checks do not trip
			// over them.
			if (archive.checkStatus () == FArchive::kStreamFailure)
				return false;
			archive.clearError ();
			continue;
		}
		read.emplace_back (id, static_cast<MEvent*> (object.get ()));
		held.push_back (std::move (object));
	}
	// The old table is replaced after the new one has been read to its end; a failure on the way
	// leaves it as it was.
	eventIds.clear ();
	for (const auto& entry : read)
		if (standsIn (this, entry.second))
			eventIds.push_back (entry);
	return true;
}

bool MRoot::store (FArchive& archive)
{
	// Loops over a copy, so a listener may add or remove itself during the call. The listeners are
	// told before the lock is taken, so they can still bring the model up to date.
	for (IProjectStorageNotification* listener : std::vector<IProjectStorageNotification*> (storageNotifications))
		listener->projectWillStore (static_cast<IProject2*> (this));
	// Nothing between here and the unlock may return early; failures are carried in result
	// instead, or the lock would stay held.
	modelLock.lockShared ();
	bool result = MGroupEvent::store (archive);
	if (result)
	{
		IPtr<FNPath> directory = IPtr<FNPath>::share (workingDirectory);
		if (!directory)
			directory = IPtr<FNPath>::adopt (new FNPath); // readers need one
		// The order is the file format: load reads these objects back one by one in the same
		// sequence, and the first failed write stops the rest.
		result = archive.writeObject (directory.get ()) && archive.writeObject (pool) && archive.writeObject (markerTrack) &&
		         archive.writeObject (tempoTrack) && archive.writeObject (signatureTrack) &&
		         archive.writeObject (autoFadeSettings);
	}
	// When IDs are excluded, a count of 0 is still written, because load expects a table from
	// version 3 on.
	if (result && (MStorageContext::current ().excludeMask & MStorageContext::kExcludeEventIDs) == 0)
	{
		verifyEventIds ();
		result = storeEventIds (archive);
	}
	else if (result)
		archive.getStream ()->writeInt16 (0);
	modelLock.unlockShared ();
	return result && archive.checkStatus () == FArchive::kOk;
}

bool MRoot::load (FArchive& archive)
{
	if (!MGroupEvent::load (archive))
		return false;
	const int32 version = archive.getClassVersion (kFClassName);

	// A missing directory fails the load, as a missing pool does below. That is why store writes
	// an empty path when the root has none.
	IPtr<FNPath> directory = IPtr<FNPath>::adopt (FCast<FNPath> (archive.readObject (FNPath::kFClassName)));
	if (!directory)
		return false;
	setWorkingDirectory (directory.get ());

	IPtr<CmObject> readPool = IPtr<CmObject>::adopt (archive.readObject (nullptr));
	if (!readPool)
		return false;
	replace<CmObject> (pool, readPool.get ());
	poolInterface = rootFaceOf<IRootPool> (pool);

	// Whatever the slot holds is released unless it is a marker track (an
	// object of another class used to stay alive for ever).
	IPtr<CmObject> markerObject = IPtr<CmObject>::adopt (archive.readObject (nullptr));
	// Just a broken stream is fatal here. A missing or unreadable marker track is made good by a
	// new one below.
	if (archive.checkStatus () == FArchive::kStreamFailure)
		return false;
	archive.clearError ();
	MEvent* marker = FCast<MEvent> (markerObject.get ());
	IPtr<MEvent> upgraded = upgradedMarkerTrack (marker);
	if (upgraded)
		setMarkerTrack (upgraded.get ());
	else if (takesAsMarkerTrack (marker, childNode))
		setMarkerTrack (marker);
	else
	{
		auto created = IPtr<MEvent>::adopt (MRootServices::current ().createMarkerTrack (*this, kMarkerName));
		setMarkerTrack (created.get ());
	}

	IPtr<CmObject> tempo = IPtr<CmObject>::adopt (archive.readObject (nullptr));
	// Both tracks are checked before either is set, so a failure leaves the root with the pair it
	// had.
	if (!rootFaceOf<ITempoTrack> (tempo.get ()))
		return false;
	IPtr<CmObject> signature = IPtr<CmObject>::adopt (archive.readObject (nullptr));
	if (!rootFaceOf<ISignatureTrack> (signature.get ()))
		return false;
	setMusicalTracks (tempo.get (), signature.get ());

	// These objects are read to move the stream past them and are then released. A version 2
	// archive has two here, then the fades and no ID table; version 4 has one, then fades and
	// table; version 5 goes straight to the fades.
	if (version >= 1 && version <= 4)
	{
		IPtr<CmObject> zoom = IPtr<CmObject>::adopt (archive.readObject (nullptr));
		if (version <= 3)
			IPtr<CmObject> view = IPtr<CmObject>::adopt (archive.readObject (nullptr));
		if (archive.checkStatus () == FArchive::kStreamFailure)
			return false;
		archive.clearError ();
	}
	if (version >= 2)
	{
		IPtr<CmObject> fades = IPtr<CmObject>::adopt (archive.readObject (nullptr));
		if (archive.checkStatus () == FArchive::kStreamFailure)
			return false;
		archive.clearError ();
		setAutoFadeSettings (fades.get ());
	}
	if (version >= 3 && !loadEventIds (archive))
		return false;
	finishRead ();
	return true;
}

// Common end of both load paths: completes the root, then points the read objects at it. The
// tracks are numbered last, when list and global tracks are in place.
void MRoot::finishRead ()
{
	rootFlags &= ~kMarkedModified;
	ensureTrackList ();
	createDefaults ();
	// createDefaults introduces the root just to a pool it makes itself; one that came from an
	// archive learns of it here.
	if (poolInterface)
		poolInterface->setRoot (this);
	attachToRoot (this);
	if (markerTrack)
		markerTrack->attachToRoot (this);
	numberTracks ();
}

bool MRoot::storeAttributes (FAttributes& attributes)
{
	for (IProjectStorageNotification* listener : std::vector<IProjectStorageNotification*> (storageNotifications))
		listener->projectWillStore (static_cast<IProject2*> (this));
	modelLock.lockShared ();
	MGroupEvent::storeAttributes (attributes);
	// Excluding the root storage drops the working directory and the pool only; the global tracks
	// and fade settings are still written.
	const bool full = (MStorageContext::current ().excludeMask & MStorageContext::kExcludeRootStorage) == 0;
	if (full && workingDirectory)
		attributes.setObject ("Working Directory", workingDirectory, false);
	if (full && pool)
		attributes.setObject ("Pool", pool, false);
	if (tempoTrack)
		attributes.setObject ("Tempo Track", tempoTrack, false);
	if (signatureTrack)
		attributes.setObject ("Signature Track", signatureTrack, false);
	if (markerTrack)
		attributes.setObject ("Marker Track", markerTrack, false);
	if (autoFadeSettings)
		attributes.setObject ("Auto Fade Settings", autoFadeSettings, false);
	if ((MStorageContext::current ().excludeMask & MStorageContext::kExcludeEventIDs) == 0)
	{
		verifyEventIds ();
		for (const auto& entry : eventIds)
		{
			auto set = IPtr<FAttributes>::adopt (new FAttributes);
			set->setInt ("ID", entry.first);
			set->setObject ("Event", entry.second, false);
			// detach gives the reference of the set away, so the local pointer does not release
			// it.
			attributes.addSubAttributes ("Event IDs", set.detach ());
		}
	}
	modelLock.unlockShared ();
	return true;
}

bool MRoot::loadAttributes (FAttributes& attributes)
{
	if (!MGroupEvent::loadAttributes (attributes))
		return false;
	IPtr<CmObject> object = IPtr<CmObject>::adopt (attributes.getObject ("Working Directory", FNPath::kFClassName));
	setWorkingDirectory (FCast<FNPath> (object.get ()));

	object = IPtr<CmObject>::adopt (attributes.getObject ("Pool"));
	// More lenient than the binary form: a pool that is missing or of the wrong kind leaves the
	// present one, and finishRead makes one if there is none.
	if (object && rootFaceOf<IRootPool> (object.get ()))
	{
		replace<CmObject> (pool, object.get ());
		poolInterface = rootFaceOf<IRootPool> (pool);
	}
	IPtr<CmObject> tempo = IPtr<CmObject>::adopt (attributes.getObject ("Tempo Track"));
	// An unusable tempo track is replaced by the one already held; if that is null too,
	// createDefaults supplies it in finishRead. The signature is treated alike.
	if (!rootFaceOf<ITempoTrack> (tempo.get ()))
		tempo = IPtr<CmObject>::share (tempoTrack);
	IPtr<CmObject> signature = IPtr<CmObject>::adopt (attributes.getObject ("Signature Track"));
	if (!rootFaceOf<ISignatureTrack> (signature.get ()))
		signature = IPtr<CmObject>::share (signatureTrack);
	setMusicalTracks (tempo.get (), signature.get ());
	// Any track class is read: a plain track stored where the marker track
	// stood moves into a marker track.
	object = IPtr<CmObject>::adopt (attributes.getObject ("Marker Track", MTrackEvent::kFClassName));
	// Fallback for sets that keep the marker track one level deeper, under "Marker".
	if (!object)
		if (FAttributes* older = attributes.getSubAttributes ("Marker"))
			object = IPtr<CmObject>::adopt (older->getObject ("Marker Track", MTrackEvent::kFClassName));
	MEvent* storedMarker = FCast<MEvent> (object.get ());
	if (IPtr<MEvent> upgraded = upgradedMarkerTrack (storedMarker))
		setMarkerTrack (upgraded.get ());
	else if (takesAsMarkerTrack (storedMarker, childNode))
		setMarkerTrack (storedMarker);
	object = IPtr<CmObject>::adopt (attributes.getObject ("Auto Fade Settings"));
	if (object)
		setAutoFadeSettings (object.get ());

	eventIds.clear ();
	std::vector<std::pair<int32, MEvent*>> read;
	// Holds the events until the function ends, since the list beside it has plain pointers and an
	// event that joined no tree would otherwise be gone before the check below.
	std::vector<IPtr<CmObject>> held;
	const int32 count = attributes.countList ("Event IDs");
	for (int32 i = 0; i < count; i++)
	{
		IPtr<FAttributes> set = IPtr<FAttributes>::adopt (attributes.nextSubAttributes ("Event IDs"));
		if (!set)
			continue;
		int32 id = 0;
		set->getInt32 ("ID", id);
		IPtr<CmObject> event = IPtr<CmObject>::adopt (set->getObject ("Event", MEvent::kFClassName));
		if (!event)
			continue;
		read.emplace_back (id, static_cast<MEvent*> (event.get ()));
		held.push_back (std::move (event));
	}
	// Has to run before the entries are checked: standsIn also accepts events under the global
	// tracks, and these are complete only afterwards.
	finishRead ();
	for (const auto& entry : read)
		if (standsIn (this, entry.second))
			eventIds.push_back (entry);
	return true;
}
