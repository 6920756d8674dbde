// MRoot: the top of one arrangement's event tree. A group event whose
// content is the project's track list, with everything that belongs to the
// arrangement as a whole beside it: tempo, signature and marker tracks, the
// media pool, the history, the persistent event IDs, the working directory,
// the named objects and the stored device setup; it carries the model lock.
#pragma once

#include "components/fattributevalue.h"
#include "core/flock.h"
#include "core/frwlock.h"
#include "model/data/mrootlink.h"
#include "model/parts/mpartevent.h"

#include <utility>
#include <vector>

class FAttributes;
class FMemoryStream;
class FNPath;
class GActionProcessor;
class IProjectStorageNotification;
class IRootDocument;
class IRootHistory;
class IRootPool;
class ISignatureTrack;
class ITempoTrack;
class MContext;
class MEventFilter;
class MTrackList;
class MTraversalTask;

/** The root is its own root. A new project's root (made with a document)
 * creates its pool, tempo, signature and marker tracks and its track list;
 * a root read from an archive gets what the archive holds, and a track list
 * when the archive holds none.
 *
 * Ownership: the root owns its updater queue, pool, history, tempo,
 * signature and marker tracks, working directory, device setup and
 * auto-fade settings; the document, the storage listeners and the events of
 * the event-ID table are borrowed. A root detaches its whole tree from
 * itself before it goes, so nothing that outlives it points back at it.
 *
 * Threads: the main thread, except the model lock (FRwLock; any reader) and
 * queueNodeUpdate (any thread, under the updater lock). Lock order: the
 * model lock before the updater lock. */
class MRoot : public MGroupEvent, public MRootLink
{
	DECLARE_ABSTRACT_CMCLASS (MRoot, MGroupEvent)
public:
	enum RootFlags : int32
	{
		kEditSolo = 0x1,
		kMarkedModified = 0x2,
		kDragging = 0x4,
		kActivating = 0x8,
		kLiveUpdatesSuspended = 0x10,
		kRemovingTracks = 0x20,
		kRecordingQueued = 0x40,
		kChangePending = 0x80,
		kActivatedOnce = 0x100,
	};
	/** Event flags with a meaning of the root's own. */
	static constexpr uint32 kQuietFlag = 0x4000;
	static constexpr uint32 kClosingFlag = 0x8;
	static constexpr double kMaxLength = 2592000.;
	/** The binary form's own limit of event IDs (int16 count and IDs). */
	static constexpr int32 kMaxShortEventId = 32767;
	/** The int16 count that announces the wide event-ID table (int32 count and IDs). */
	static constexpr int16 kWideEventIds = -1;

	/** For a root read from an archive: nothing but locks, history and updater. */
	MRoot ();
	/** For a new project: pool, 120 bpm tempo, 4/4 signature, marker track
	 * and the track list. The document is borrowed (may be null). */
	explicit MRoot (IRootDocument* document);
	~MRoot () override;
	/** Roots are never copied: null. */
	MRoot* clone () const override { return nullptr; }

	/** Binary form (version 5): the group event, then the working directory,
	 * pool, marker, tempo and signature tracks, auto-fade settings, and the
	 * event-ID table (int16 count, int16 ID and event per entry). A table
	 * that does not fit 16 bits is written as int16 -1, int32 count and
	 * int32 IDs, which readers of this version take back exactly. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** "Idle": while recording the root grows ahead of the position; queued
	 * node updates are delivered. Every message counts as handled. */
	int32 handleMessage (FMessage* message) override;

	// ---- MEvent ----
	/** Clamped to 30 days; the tracks get the same length; the document hears of it. */
	void setLength (double length) override;
	bool activate () override;
	bool deactivate () override;
	int32 countInstances () override { return 1; }
	bool isRemovingTracks () const override { return (rootFlags & kRemovingTracks) != 0; }
	void collectTracks (CmContainer& list, bool recursive, void* reserved = nullptr) override;

	// ---- MRootLink ----
	MEvent* getRootEvent () override { return this; }
	FRwLock& getModelLock () override { return modelLock; }
	bool queueNodeUpdate (MDataNode* node) override;
	void cancelNodeUpdate (MDataNode* node) override;
	bool isLive () const override { return (flags & kQuietFlag) == 0; }
	bool isClosing () const override { return (flags & kClosingFlag) != 0; }
	ITempoTrack* getTempoTrackInterface () override { return tempoInterface; }
	ISignatureTrack* getSignatureTrackInterface () override { return signatureInterface; }
	bool isBeingRecorded (MEvent*) override { return false; }

	/** Clears the pending-change mark. */
	void onChangeDone (int32 message) override;

	// ---- project ----
	MTrackList* getTrackList () const;
	void setProjectLength (double seconds) { setLength (seconds); }
	double getProjectLength () const { return getLength (); }
	bool setProjectName (const char16* name) { return setNodeName (name); }
	/** The document's file path, else the root's own "PATH" attribute; false without either. */
	bool getProjectPath (FString& path);
	bool getSetupText (FString& text);
	/** Marks a change pending (0x80) and tells the dependents at once. */
	void markChangePending ();
	float getProjectSampleRate ();
	int32 getBitDepth ();
	double getSampleRate ();
	/** The root grows to its content end plus 10 s; it never shrinks here. */
	void updateProjectLength ();
	/** The latest end (earliest start) of the events below the root that pass
	 * the filter, in seconds; 0 without any. */
	double getContentEnd (const MEventFilter* filter = nullptr);
	double getContentStart (const MEventFilter* filter = nullptr);
	bool isModified ();
	void setModified () { rootFlags |= kMarkedModified; }
	void setSaved ();
	bool isActivating () const { return (rootFlags & kActivating) != 0; }
	void markClosing () { flags |= kQuietFlag | kClosingFlag; }
	int32 getRootFlags () const { return rootFlags; }
	/** Walks the tree as MTraversal does; with global tracks, the tempo,
	 * signature and marker tracks that are not in the track list are visited
	 * after it. True when the walk ran to its end. */
	bool traverse (MTraversalTask& task, bool withContext, bool includeGlobalTracks);
	/** Appends the tempo, signature and marker tracks (in this order) that
	 * are not in the track list. */
	void collectGlobalTracks (CmContainer& list);
	/** Those tracks, up to three; answers their number. */
	int32 getFreeGlobalTracks (MEvent* out[3]) const;
	/** Numbers the tracks 1, 2, ... in tree order; tracks marked unnumbered are left out. */
	void numberTracks ();

	// ---- held objects ----
	CmObject* getPool () const { return pool; }
	IRootPool* getPoolInterface () const { return poolInterface; }
	CmObject* getTempoTrack () const { return tempoTrack; }
	CmObject* getSignatureTrack () const { return signatureTrack; }
	MEvent* getMarkerTrack () const { return markerTrack; }
	/** Replaces the marker track (a reference of its own). */
	void setMarkerTrack (MEvent* track);
	FNPath* getWorkingDirectory () const { return workingDirectory; }
	void setWorkingDirectory (FNPath* path);
	CmObject* getAutoFadeSettings () const { return autoFadeSettings; }
	void setAutoFadeSettings (CmObject* settings);
	IRootDocument* getDocument () const { return document; }
	void setDocument (IRootDocument* value) { document = value; }
	IRootHistory* getHistory () const { return history; }
	/** The action processor of the history; null without one. */
	GActionProcessor* getActionProcessor () const;
	/** Replaces the history (owned). */
	void setHistory (IRootHistory* value);
	void addStorageNotification (IProjectStorageNotification* listener);
	void removeStorageNotification (IProjectStorageNotification* listener);

	// ---- event IDs ----
	/** The event's ID, handing out the next one (after the last entry) when
	 * it has none. 0 for null or for volatile events. */
	int32 assignEventId (MEvent* event);
	/** With verify, an event that no longer stands in the tree is not found. */
	MEvent* findEventById (int32 id, bool verify = false);
	/** Drops entries whose events are no longer in the tree. */
	void verifyEventIds ();
	int32 countEventIds () const { return (int32)eventIds.size (); }
	/** Adds an entry as it is (loading and tests). */
	void setEventId (int32 id, MEvent* event);

	// ---- named objects ----
	CmObject* getNamedObject (const char8* name) const;
	/** The object is kept with a reference. */
	void setNamedObject (const char8* name, CmObject* object);
	bool removeNamedObject (const char8* name);

	// ---- updates ----
	bool hasPendingUpdates ();
	/** Delivers every queued node in one pass: prepared, its dependents
	 * told, done. Answers the number delivered. */
	int32 applyPendingUpdates ();
	void clearPendingUpdates ();
	/** Suspended live updates queue nothing. */
	void setLiveUpdates (bool on);

	// ---- device setup ----
	/** The stream is rewound; both replace the stored setup (references of their own). */
	void setSetupStream (FMemoryStream* stream);
	void setSetupAttributes (FAttributes* attributes);
	FMemoryStream* getSetupStream () const { return setupStream; }
	FAttributes* getSetupAttributes () const { return setupAttributes; }

	static FUnknown* create () { return static_cast<MGroupEvent*> (new MRoot); }

private:
	void createDefaults ();
	void ensureTrackList ();
	void finishRead ();
	void releaseHeld ();
	/** Holds the two tracks (references of its own), the old ones detached,
	 * the new ones attached to the root. */
	void setMusicalTracks (CmObject* tempo, CmObject* signature);
	bool storeEventIds (FArchive& archive);
	bool loadEventIds (FArchive& archive);
	template <class T> static void replace (T*& field, T* value);

	IRootDocument* document = nullptr;
	FNPath* workingDirectory = nullptr;
	CmObject* autoFadeSettings = nullptr;
	std::vector<std::pair<int32, MEvent*>> eventIds;
	CmObject* pool = nullptr;
	IRootPool* poolInterface = nullptr;  ///< the pool's face, not counted
	IRootHistory* history = nullptr;
	CmObject* tempoTrack = nullptr;
	ITempoTrack* tempoInterface = nullptr;           ///< not counted
	CmObject* signatureTrack = nullptr;
	ISignatureTrack* signatureInterface = nullptr;   ///< not counted
	MEvent* markerTrack = nullptr;
	FStringIDAttributeList namedObjects;
	const void* savedMarker = nullptr;
	int32 rootFlags = 0;
	FMemoryStream* setupStream = nullptr;
	FAttributes* setupAttributes = nullptr;
	FRwLock modelLock;
	FLock updaterLock;
	std::vector<MDataNode*> pendingNodes;  ///< counted; under updaterLock
	std::vector<IProjectStorageNotification*> storageNotifications;
};
