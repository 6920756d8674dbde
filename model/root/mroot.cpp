#include "model/root/mroot.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/context/mcontext.h"
#include "model/data/meventfilter.h"
#include "model/data/meventrecords.h"
#include "model/data/mstoragecontext.h"
#include "model/root/mrootservices.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtraversal.h"
#include "objects/cmarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "transport/tgtransport.h"
#include "transport/time/imusicaltracks.h"

#include <algorithm>
#include <cmath>

MetaClass MRoot::metaClass ("MRoot", &MRoot::create, nullptr, &MGroupEvent::metaClass, 5);

namespace
{

// Older archives name the class so.
MetaClass rootAlias (MRoot::metaClass, "Root of Engine");

constexpr const char16* kMarkerName = u"Marker";
// 'PATH': the root's own path attribute when it has no document.
constexpr uint32 kPathKey = 0x48544150;
constexpr const char16* kTrackListName = u"Tracks";
// Recording grows the root this far ahead of the position, once the
// position comes within the margin of the end.
constexpr double kRecordMargin = 30.;
constexpr double kRecordAhead = 330.;
constexpr double kContentMargin = 10.;
// Nesting deeper than this is no tree a root builds.
constexpr int32 kMaxDepth = 1024;
// The smallest event-ID entry: an ID and an object reference.
constexpr int32 kMinShortEntryBytes = 2 + 4;
constexpr int32 kMinWideEntryBytes = 4 + 4;

template <class I> I* faceOf (CmObject* object)
{
	I* face = nullptr;
	if (!object || object->queryInterface (I::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return nullptr;
	face->release (); // the object's own reference holds it
	return face;
}

/** The latest end or earliest start of the visited events. */
class ContentBounds : public MTraversalTask
{
public:
	ContentBounds (const MEventFilter* filter) : filter (filter) {}
	int32 visit (MEvent* event, MContext* context, int32) override
	{
		if (!context || (filter && !filter->accept (event)))
			return kContinue;
		// Tracks span the project; their content counts, not they.
		if (event->isTrack ())
			return kContinue;
		const double start = context->getGlobalStart (event);
		const double end = context->getGlobalEnd (event);
		if (std::isfinite (start) && std::isfinite (end))
		{
			first = found ? std::min (first, start) : start;
			last = found ? std::max (last, end) : end;
			found = true;
		}
		return kContinue;
	}
	const MEventFilter* filter;
	bool found = false;
	double first = 0., last = 0.;
};

} // namespace

template <class T> void MRoot::replace (T*& field, T* value)
{
	if (value == field)
		return;
	if (value)
		value->addRef ();
	if (field)
		field->release ();
	field = value;
}

// ---- construction ----

MRoot::MRoot ()
{
	flags |= kQuietFlag;
	attachToRoot (this);
	history = MRootServices::current ().createHistory (*this);
}

MRoot::MRoot (IRootDocument* document) : MRoot ()
{
	this->document = document;
	createDefaults ();
	ensureTrackList ();
	auto path = IPtr<FNPath>::adopt (new FNPath);
	setWorkingDirectory (path.get ());
}

void MRoot::createDefaults ()
{
	const MRootServices& services = MRootServices::current ();
	if (!pool)
	{
		pool = services.createPool (*this);
		poolInterface = faceOf<IRootPool> (pool);
		if (poolInterface)
			poolInterface->setRoot (this);
	}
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
		markerTrack = services.createMarkerTrack (*this, kMarkerName);
		if (markerTrack)
			markerTrack->attachToRoot (this);
	}
}

void MRoot::ensureTrackList ()
{
	if (childNode)
		return;
	auto list = IPtr<MTrackList>::adopt (new MTrackList (kTrackListName));
	setChildNode (list.get ());
	list->setRoot (this);
}

MRoot::~MRoot ()
{
	flags |= kQuietFlag;
	clearPendingUpdates ();
	// Nothing that outlives the root may point back at it.
	if (markerTrack)
	{
		markerTrack->attachToRoot (nullptr);
		markerTrack->release ();
		markerTrack = nullptr;
	}
	attachToRoot (nullptr);
	releaseHeld ();
	delete history;
	history = nullptr;
}

void MRoot::setMusicalTracks (CmObject* tempo, CmObject* signature)
{
	// The tracks' nodes count in domains over both tracks (references of
	// their own): detached before they go, attached once both are in place.
	for (CmObject* track : {tempoTrack, signatureTrack})
		if (MEvent* event = FCast<MEvent> (track))
			event->attachToRoot (nullptr);
	replace<CmObject> (tempoTrack, tempo);
	tempoInterface = faceOf<ITempoTrack> (tempoTrack);
	replace<CmObject> (signatureTrack, signature);
	signatureInterface = faceOf<ISignatureTrack> (signatureTrack);
	for (CmObject* track : {tempoTrack, signatureTrack})
		if (MEvent* event = FCast<MEvent> (track))
			event->attachToRoot (this);
}

void MRoot::releaseHeld ()
{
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
	if (track == markerTrack)
		return;
	if (track)
	{
		track->addRef ();
		track->attachToRoot (this);
	}
	if (markerTrack)
	{
		markerTrack->attachToRoot (nullptr);
		markerTrack->release ();
	}
	markerTrack = track;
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
	if (value == history)
		return;
	delete history;
	history = value;
	savedMarker = nullptr;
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

void MRoot::addStorageNotification (IProjectStorageNotification* listener)
{
	if (listener)
		storageNotifications.push_back (listener);
}

void MRoot::removeStorageNotification (IProjectStorageNotification* listener)
{
	auto found = std::find (storageNotifications.begin (), storageNotifications.end (), listener);
	if (found != storageNotifications.end ())
		storageNotifications.erase (found);
}

// ---- length and content ----

void MRoot::setLength (double newLength)
{
	if (!(newLength >= 0.))
		newLength = 0.;
	newLength = std::min (newLength, kMaxLength);
	if (newLength == length)
		return;
	MGroupEvent::setLength (newLength);
	if (document)
		document->lengthChanged (*this);
}

double MRoot::getContentEnd (const MEventFilter* filter)
{
	ContentBounds bounds (filter);
	traverse (bounds, true, false);
	return bounds.found ? bounds.last : 0.;
}

double MRoot::getContentStart (const MEventFilter* filter)
{
	ContentBounds bounds (filter);
	traverse (bounds, true, false);
	return bounds.found ? bounds.first : 0.;
}

void MRoot::updateProjectLength ()
{
	const double end = getContentEnd ();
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

void MRoot::onChangeDone (int32 message)
{
	rootFlags &= ~kChangePending;
	MGroupEvent::onChangeDone (message);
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
	if (history && history->getCurrentAction () != savedMarker)
		return true;
	return poolInterface && poolInterface->isModified ();
}

void MRoot::setSaved ()
{
	savedMarker = history ? history->getCurrentAction () : nullptr;
	rootFlags &= ~kMarkedModified;
	if (poolInterface)
		poolInterface->setSaved ();
}

// ---- messages ----

int32 MRoot::handleMessage (FMessage* message)
{
	if (message && std::strcmp (message->getId (), "Idle") == 0)
	{
		TGTransport* transport = TGTransport::current ();
		if (transport && transport->isRecording ())
		{
			const double position = transport->getPositionSeconds ();
			if (position + kRecordMargin > length)
				setLength (position + kRecordAhead);
		}
		applyPendingUpdates ();
	}
	return 1;
}

// ---- tracks ----

void MRoot::collectTracks (CmContainer& list, bool recursive, void* reserved)
{
	MGroupEvent::collectTracks (list, recursive, reserved);
	collectGlobalTracks (list);
}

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
		MContext top (this);
		if (!MTraversal::traverseTracksIn (childNode, top, task, 0))
			return false;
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

void MRoot::numberTracks ()
{
	CmArray tracks;
	MTrackEventCollector collector (tracks);
	traverse (collector, false, false);
	int32 number = 1;
	for (int32 i = 0; i < tracks.size (); i++)
	{
		MTrackEvent* track = FCast<MTrackEvent> (tracks.at (i));
		if (!track || (track->getTrackFlags () & MTrackEvent::kUnnumbered) || !track->getTrackRecord ())
			continue;
		track->getTrackRecord ()->setTrackNumber (number++);
	}
}

// ---- activation ----

bool MRoot::activate ()
{
	const int32 entryFlags = rootFlags;
	rootFlags |= kActivating;
	if (document)
		document->activate (*this);
	// Restoring a stored device setup waits for the studio: it stays stored.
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
	flags &= ~kQuietFlag;
	numberTracks ();
	rootFlags &= ~kActivating;
	rootFlags |= kActivatedOnce;
	rootFlags = (rootFlags & ~kMarkedModified) | (entryFlags & kMarkedModified);
	return true;
}

bool MRoot::deactivate ()
{
	const int32 entryFlags = rootFlags;
	if (document)
		document->deactivate (*this);
	MTrack::captureAllTracks ();
	MEvent* globalTracks[3] = {};
	for (int32 i = 0, n = getFreeGlobalTracks (globalTracks); i < n; i++)
		globalTracks[i]->deactivate ();
	if (TGTransport* transport = TGTransport::current ())
		if (transport->getTempoTrack () == tempoInterface || transport->getSignatureTrack () == signatureInterface)
			transport->setTracks (nullptr, nullptr);
	MEvent::deactivate ();
	rootFlags = (rootFlags & ~kMarkedModified) | (entryFlags & kMarkedModified);
	if (isClosing ())
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	return true;
}

// ---- updates ----

bool MRoot::queueNodeUpdate (MDataNode* node)
{
	if (!node || !isLive () || (rootFlags & kLiveUpdatesSuspended))
		return false;
	FGuard guard (updaterLock);
	if ((node->getFlags () & MDataNode::kQueued) == 0)
	{
		node->setFlags (MDataNode::kQueued, true);
		node->addRef ();
		pendingNodes.push_back (node);
	}
	return true;
}

void MRoot::cancelNodeUpdate (MDataNode* node)
{
	MDataNode* found = nullptr;
	{
		FGuard guard (updaterLock);
		auto at = std::find (pendingNodes.begin (), pendingNodes.end (), node);
		if (at == pendingNodes.end ())
			return;
		pendingNodes.erase (at);
		node->setFlags (MDataNode::kQueued, false);
		found = node;
	}
	found->release ();
}

bool MRoot::hasPendingUpdates ()
{
	FGuard guard (updaterLock);
	return !pendingNodes.empty ();
}

void MRoot::clearPendingUpdates ()
{
	std::vector<MDataNode*> nodes;
	{
		FGuard guard (updaterLock);
		nodes.swap (pendingNodes);
	}
	for (MDataNode* node : nodes)
	{
		node->setFlags (MDataNode::kQueued, false);
		node->release ();
	}
}

void MRoot::setLiveUpdates (bool on)
{
	rootFlags = on ? (rootFlags & ~kLiveUpdatesSuspended) : (rootFlags | kLiveUpdatesSuspended);
}

int32 MRoot::applyPendingUpdates ()
{
	std::vector<MDataNode*> nodes;
	modelLock.lockShared ();
	{
		FGuard guard (updaterLock);
		nodes.swap (pendingNodes);
	}
	modelLock.unlockShared ();
	UpdateHandler* handler = UpdateHandler::instance ();
	for (MDataNode* node : nodes)
	{
		node->setFlags (MDataNode::kQueued, false);
		node->prepareDelivery ();
		if ((rootFlags & kDragging) == 0)
			if (MTrackEvent* track = FCast<MTrackEvent> (node->getPrimaryUser ()))
				track->refreshPlayback ();
		if (handler)
			handler->notify (static_cast<FObject*> (node), FObject::kChanged, true);
		node->onChangeDone (FObject::kChanged);
		node->release ();
	}
	return (int32)nodes.size ();
}

// ---- event IDs ----

namespace
{

/** Whether the event stands in the root's tree: up through parent nodes and
 * their primary users until the root. */
bool standsIn (MRoot* root, MEvent* event)
{
	for (int32 depth = 0; event && depth < kMaxDepth; depth++)
	{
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
	if (!event || event->isVolatile ())
		return 0;
	for (const auto& entry : eventIds)
		if (entry.second == event)
			return entry.first;
	const int32 id = eventIds.empty () ? 1 : eventIds.back ().first + 1;
	eventIds.emplace_back (id, event);
	return id;
}

MEvent* MRoot::findEventById (int32 id, bool verify)
{
	for (const auto& entry : eventIds)
		if (entry.first == id)
			return !verify || standsIn (this, entry.second) ? entry.second : nullptr;
	return nullptr;
}

void MRoot::verifyEventIds ()
{
	eventIds.erase (std::remove_if (eventIds.begin (), eventIds.end (),
	                                [this] (const auto& entry) { return !standsIn (this, entry.second); }),
	                eventIds.end ());
}

void MRoot::setEventId (int32 id, MEvent* event)
{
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
	int32 count = shortCount < 0 ? 0 : shortCount;
	if (wide && !MEventRecords::readCount (archive, count, kMinWideEntryBytes))
		return false;
	const int64 left = streamBytesLeft (*stream);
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
			if (archive.checkStatus () == FArchive::kStreamFailure)
				return false;
			archive.clearError ();
			continue;
		}
		read.emplace_back (id, static_cast<MEvent*> (object.get ()));
		held.push_back (std::move (object));
	}
	eventIds.clear ();
	for (const auto& entry : read)
		if (standsIn (this, entry.second))
			eventIds.push_back (entry);
	return true;
}

bool MRoot::store (FArchive& archive)
{
	for (IProjectStorageNotification* listener : std::vector<IProjectStorageNotification*> (storageNotifications))
		listener->projectWillStore (*this);
	modelLock.lockShared ();
	bool result = MGroupEvent::store (archive);
	if (result)
	{
		IPtr<FNPath> directory = IPtr<FNPath>::share (workingDirectory);
		if (!directory)
			directory = IPtr<FNPath>::adopt (new FNPath); // readers need one
		result = archive.writeObject (directory.get ()) && archive.writeObject (pool) && archive.writeObject (markerTrack) &&
		         archive.writeObject (tempoTrack) && archive.writeObject (signatureTrack) &&
		         archive.writeObject (autoFadeSettings);
	}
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

	IPtr<FNPath> directory = IPtr<FNPath>::adopt (FCast<FNPath> (archive.readObject (FNPath::kFClassName)));
	if (!directory)
		return false;
	setWorkingDirectory (directory.get ());

	IPtr<CmObject> readPool = IPtr<CmObject>::adopt (archive.readObject (nullptr));
	if (!readPool)
		return false;
	replace<CmObject> (pool, readPool.get ());
	poolInterface = faceOf<IRootPool> (pool);

	IPtr<MEvent> marker = IPtr<MEvent>::adopt (FCast<MEvent> (archive.readObject (nullptr)));
	if (archive.checkStatus () == FArchive::kStreamFailure)
		return false;
	archive.clearError ();
	const char8* markerClass = MRootServices::current ().markerTrackClass;
	if (marker && marker->isTypeOf (markerClass) && MEventRecords::isLooseEvent (marker.get ()))
		setMarkerTrack (marker.get ());
	else
	{
		auto created = IPtr<MEvent>::adopt (MRootServices::current ().createMarkerTrack (*this, kMarkerName));
		setMarkerTrack (created.get ());
	}

	IPtr<CmObject> tempo = IPtr<CmObject>::adopt (archive.readObject (nullptr));
	if (!faceOf<ITempoTrack> (tempo.get ()))
		return false;
	IPtr<CmObject> signature = IPtr<CmObject>::adopt (archive.readObject (nullptr));
	if (!faceOf<ISignatureTrack> (signature.get ()))
		return false;
	setMusicalTracks (tempo.get (), signature.get ());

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

void MRoot::finishRead ()
{
	rootFlags &= ~kMarkedModified;
	ensureTrackList ();
	createDefaults ();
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
		listener->projectWillStore (*this);
	modelLock.lockShared ();
	MGroupEvent::storeAttributes (attributes);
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
	if (object && faceOf<IRootPool> (object.get ()))
	{
		replace<CmObject> (pool, object.get ());
		poolInterface = faceOf<IRootPool> (pool);
	}
	IPtr<CmObject> tempo = IPtr<CmObject>::adopt (attributes.getObject ("Tempo Track"));
	if (!faceOf<ITempoTrack> (tempo.get ()))
		tempo = IPtr<CmObject>::share (tempoTrack);
	IPtr<CmObject> signature = IPtr<CmObject>::adopt (attributes.getObject ("Signature Track"));
	if (!faceOf<ISignatureTrack> (signature.get ()))
		signature = IPtr<CmObject>::share (signatureTrack);
	setMusicalTracks (tempo.get (), signature.get ());
	const char8* markerClass = MRootServices::current ().markerTrackClass;
	object = IPtr<CmObject>::adopt (attributes.getObject ("Marker Track", markerClass));
	if (!object)
		if (FAttributes* older = attributes.getSubAttributes ("Marker"))
			object = IPtr<CmObject>::adopt (older->getObject ("Marker Track", markerClass));
	if (MEvent* marker = FCast<MEvent> (object.get ()); marker && MEventRecords::isLooseEvent (marker))
		setMarkerTrack (marker);
	object = IPtr<CmObject>::adopt (attributes.getObject ("Auto Fade Settings"));
	if (object)
		setAutoFadeSettings (object.get ());

	eventIds.clear ();
	std::vector<std::pair<int32, MEvent*>> read;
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
	finishRead ();
	for (const auto& entry : read)
		if (standsIn (this, entry.second))
			eventIds.push_back (entry);
	return true;
}
