// MRoot: the top of one arrangement's event tree. A group event whose
// content is the project's track list, with everything that belongs to the
// arrangement as a whole beside it: tempo, signature and marker tracks, the
// media pool, the history, the persistent event IDs, the working directory,
// the named objects and the stored device setup; it carries the model lock,
// collects changed nodes in its updater, holds the recording macro and hooks
// into every step its history records. Outside code reaches it as IProject2.
#pragma once

#include "components/fattributevalue.h"
#include "core/flock.h"
#include "core/frwlock.h"
#include "core/fstring.h"
#include "model/data/mrootlink.h"
#include "model/parts/mpartevent.h"
#include "model/root/iproject.h"

#include <utility>
#include <vector>

class FAttributes;
class FMemoryStream;
class FNPath;
class GAction;
class GActionProcessor;
class IActionProcessorHook;
class IProjectStorageNotification;
class IRootDocument;
class IRootHistory;
class IRootPool;
class ISignatureTrack;
class ITempoTrack;
class MContext;
class MEditContext;
class MEventFilter;
class MMacroCommand;
class MRootUpdater;
class MTrackList;
class MTransferMatrix;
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
class MRoot : public MGroupEvent, public MRootLink, public IProject2, public IProjectPrivate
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
		kDevicesInStudio = 0x200,
	};
	/** Event flags with a meaning of the root's own. */
	static constexpr uint32 kQuietFlag = 0x4000;
	static constexpr uint32 kClosingFlag = 0x8;
	static constexpr double kMaxLength = 2592000.;
	/** The root grows to its content's end plus kContentMargin. */
	static constexpr double kContentMargin = 10.;
	/** While recording, the root grows to the position plus kRecordAhead once
	 * the position comes within kRecordMargin of its end. */
	static constexpr double kRecordMargin = 30.;
	static constexpr double kRecordAhead = 330.;
	/** The change mark of a marker track that became or stopped being the root's. */
	static constexpr uint32 kMarkerChanged = 0x400;
	/** The binary form's own limit of event IDs (int16 count and IDs). */
	static constexpr int32 kMaxShortEventId = 32767;
	/** The int16 count that announces the wide event-ID table (int32 count and IDs). */
	static constexpr int16 kWideEventIds = -1;

	/** The message the history hook sends to the changed nodes and events. */
	static constexpr const char8* kTestConstraints = "TestConstraints";
	/** Posted to the root from the recording path: the history's busy mark. */
	static constexpr const char8* kHistoryBusy = "HistoryBusy";

	/** For a root read from an archive: nothing but locks, history and updater. */
	MRoot ();
	/** For a new project: pool, 120 bpm tempo, 4/4 signature, marker track
	 * and the track list. The document is borrowed (may be null). */
	explicit MRoot (IRootDocument* document);
	~MRoot () override;
	/** Roots are never copied: null. */
	MRoot* clone () const override { return nullptr; }

	// ---- FUnknown (every face) ----
	/** IProject and IProject2 give the IProject2 face, IProjectPrivate its own. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return MGroupEvent::addRef (); }
	uint32 release () override { return MGroupEvent::release (); }

	/** Binary form (version 5): the group event, then the working directory,
	 * pool, marker, tempo and signature tracks, auto-fade settings, and the
	 * event-ID table (int16 count, int16 ID and event per entry). A table
	 * that does not fit 16 bits is written as int16 -1, int32 count and
	 * int32 IDs, which readers of this version take back exactly. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** "Idle": while recording the root grows ahead of the position, and the
	 * recording macros queued since the last idle pass are recorded, each as
	 * one step "Record". Every message counts as handled. */
	int32 handleMessage (FMessage* message) override;
	/** The updater's deferred change: the pending updates are applied. */
	void updateFrom (CmObject* sender, int32 message) override;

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
	/** The open recording macro holds the insertion of the event. */
	bool isBeingRecorded (MEvent* event) override;

	/** The replace commands' clean-up pass, then the pending-change mark cleared. */
	void onChangeDone (int32 message) override;

	// ---- IProject2 ----
	double getProjectLength () override { return getLength (); }
	void setProjectLength (double seconds) override { setLength (seconds); }
	/** The root grows to its content end plus 10 s; it never shrinks here. */
	void updateProjectLength () override;
	bool setProjectName (const char16* name) override { return setNodeName (name); }
	float getProjectSampleRate () override;
	int32 getBitDepth () override;
	IPath* getWorkingDirectory () override;
	IPath* getProjectPath () override;
	IRootPool* getPool () override { return poolInterface; }
	FUnknown* getMarkerTrackInterface () override;
	FUnknown* getProjectWindow () override;
	IProjectContext* getEditContext (FUnknown* object) override;
	ITrack3* createTrack (const char8* className) override;
	void addStorageNotification (IProjectStorageNotification* listener) override;
	void removeStorageNotification (IProjectStorageNotification* listener) override;
	bool isModified () override;
	void setModified () override { rootFlags |= kMarkedModified; }
	void setSaved () override;

	// ---- IProjectPrivate ----
	bool getSetupText (FString& text) override;
	bool isActivating () const override { return (rootFlags & kActivating) != 0; }

	// ---- project ----
	MTrackList* getTrackList () const;
	/** The document's file path, else the root's own "PATH" attribute; false without either. */
	bool getProjectPath (FString& path);
	/** Marks a change pending (0x80) and tells the dependents at once. */
	void markChangePending ();
	double getSampleRate ();
	/** The latest end (earliest start) of the events below the root that pass
	 * the filter, in seconds; 0 without any. */
	double getContentEnd (const MEventFilter* filter = nullptr);
	double getContentStart (const MEventFilter* filter = nullptr);
	/** The root is the open project's active root. */
	bool isCurrentProject () const;
	/** Renames the project's document: its title without a file, else the
	 * file on disk (keeping the project's extension). A name that is empty,
	 * "." or "..", or holds a path separator or a control character is
	 * refused: a rename never leaves the file's folder. */
	bool setNodeName (const char16* name) override;
	/** The file name without the project extension, the document's title,
	 * or "Untitled"; null without a document. */
	const char16* getNodeName () const override;
	void markClosing () { setEditLocked (true); }
	/** The root's lock bits (0x4008: quiet and closing), set and cleared
	 * together: a locked root's nodes take no updates and its musical
	 * commands run unrecorded, as a closing root's; a revert locks the root
	 * it replaces until it closes. */
	void setEditLocked (bool state)
	{
		flags = state ? (flags | kQuietFlag | kClosingFlag) : (flags & ~(kQuietFlag | kClosingFlag));
	}
	bool isEditLocked () const { return (flags & (kQuietFlag | kClosingFlag)) == (kQuietFlag | kClosingFlag); }
	int32 getRootFlags () const { return rootFlags; }
	/** Walks the tree as MTraversal does; with global tracks, the tempo,
	 * signature and marker tracks that are not in the track list are visited
	 * after it. True when the walk ran to its end. */
	bool traverse (MTraversalTask& task, bool withContext, bool includeGlobalTracks);
	/** A new transfer matrix (the caller's reference) of [start, end) of the
	 * free global tracks and every top-level track (folders with their
	 * tracks), one transfer track per track even where nothing was taken;
	 * null when the project has no tracks. Option 0x8: no source copies;
	 * the rest go to the edit methods. */
	MTransferMatrix* copyToTransfer (int32 options, int32 value, double start, double end);
	/** Prepares pasting the matrix at the position (seconds) into the macro:
	 * pairwise into the same structure of tracks, else by class and name,
	 * creating the tracks that are missing (option 0x1000: only selected
	 * tracks receive and none is created; created tracks get 0x80). False
	 * when nothing could be pasted, or when time to be inserted (option
	 * 0x1) is refused on a target by a lock or a crossfade (the whole paste
	 * is refused: the caller drops the macro). */
	bool pasteTransfer (MMacroCommand* macro, MTransferMatrix& matrix, int32 options, int32 value, double position);
	/** Appends the tempo, signature and marker tracks (in this order) that
	 * are not in the track list. */
	void collectGlobalTracks (CmContainer& list);
	/** Those tracks, up to three; answers their number. */
	int32 getFreeGlobalTracks (MEvent* out[3]) const;
	/** Numbers the track records 1, 2, ... in tree order (by their "TLID"
	 * bucket, 9 first, when the project shows several track lists), then
	 * gives them mixer indexes; unnumbered tracks, tracks with "TBan" and
	 * tracks without a record are left out. */
	void numberTracks ();
	/** Takes the tracks out without the history: each is removed by a
	 * command executed at once, and every step of the history that names one
	 * of them or their content is dropped. */
	void removeTracks (CmContainer& tracks);
	/** Clears every edit-solo mark; on, marks the data nodes of the contexts. */
	void setEditSolo (bool on, CmContainer* contexts);
	bool isEditSolo () const { return (rootFlags & kEditSolo) != 0; }
	void setDragging (bool on) { rootFlags = on ? (rootFlags | kDragging) : (rootFlags & ~kDragging); }

	// ---- services ----
	/** Renames the event to its name followed by " %02d", counting up from
	 * the number of events of its class plus 1 to the first free name. */
	void makeUniqueName (MEvent* event);
	/** An edit context for the object (one reference for the caller): the
	 * chain of contexts from the root down to it, reusing open ones where
	 * asked. Null for an object without content or outside the tree. */
	MEditContext* createEditContext (MEvent* object, bool reuse);
	MEditContext* getEditContextFor (MDataNode* node, bool reuse);

	// ---- recording ----
	/** The open recording macro with a reference for the caller; with create,
	 * one is opened when none is (the history is marked busy). Any thread. */
	MMacroCommand* getRecordMacro (bool create);
	/** Hands a reference back; the last one queues a macro with commands for
	 * the next idle pass. Any thread. */
	void releaseRecordMacro (MMacroCommand* macro);
	/** The history hook: "TestConstraints" to the changed nodes and their
	 * events, the post-edit hooks' commands added to the action, the length
	 * fitted to the content (a growth is a step of the action: its undo
	 * gives the project its length back). */
	void beforeRecordAction (GAction* action);
	/** Sends "TestConstraints" to the changed nodes (and their events). */
	void testConstraints (GAction* action);
	MRootUpdater* getUpdater () const { return updater; }
	const std::vector<IProjectStorageNotification*>& getStorageNotifications () const { return storageNotifications; }

	// ---- held objects ----
	CmObject* getPoolObject () const { return pool; }
	IRootPool* getPoolInterface () const { return poolInterface; }
	CmObject* getTempoTrack () const { return tempoTrack; }
	CmObject* getSignatureTrack () const { return signatureTrack; }
	MEvent* getMarkerTrack () const { return markerTrack; }
	/** Replaces the marker track (a reference of its own); null or the
	 * current one changes nothing. */
	void setMarkerTrack (MEvent* track);
	FNPath* getWorkingDirectoryPath () const { return workingDirectory; }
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
	/** Applies every queued node in one pass: change marks carried up, track
	 * playback refreshed, tempo changes handed on, tracks numbered, then every
	 * visited node's dependents told and its change done. Answers the number
	 * of nodes visited. */
	int32 applyPendingUpdates ();
	void clearPendingUpdates ();
	/** Suspended live updates keep the nodes queued until resumed. */
	void setLiveUpdates (bool on);

	// ---- device setup ----
	/** The stream is rewound; both replace the stored setup (references of their own). */
	void setSetupStream (FMemoryStream* stream);
	void setSetupAttributes (FAttributes* attributes);
	FMemoryStream* getSetupStream () const { return setupStream; }
	FAttributes* getSetupAttributes () const { return setupAttributes; }
	/** A new set of the studio's device state for this root (one reference
	 * for the caller): only while the studio holds this root's devices
	 * (it is the active root) unless forced; null without a studio that
	 * keeps device state or when it cannot store them. */
	FAttributes* storeDeviceSetup (bool force, bool forWriting = false);
	/** What a save stores as the project's device data: the held attribute
	 * set (a reference added), else storeDeviceSetup without force, for
	 * writing (written into the file at once, never kept). */
	FAttributes* getDeviceSetupAttributes ();

	static FUnknown* create () { return static_cast<FObject*> (static_cast<MGroupEvent*> (new MRoot)); }

private:
	void createDefaults ();
	void checkMarkerTrack ();
	void attachHistoryHook ();
	void detachHistoryHook ();
	/** The history's busy mark, set on the root's own thread: from another
	 * thread (the recording path) it is posted there. */
	void markHistoryBusy (bool busy);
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
	FLock recordingLock;
	MRootUpdater* updater = nullptr;       ///< owned
	MMacroCommand* recordMacro = nullptr;  ///< counted once per holder; written under recordingLock (isBeingRecorded reads it without)
	int32 recordMacroHolders = 0;          ///< the references handed out; under recordingLock
	uint64 homeThread = 0;                 ///< the thread the root was made on (the main thread)
	IActionProcessorHook* historyHook = nullptr;  ///< owned
	IPath* projectPathFace = nullptr;      ///< counted; the last path handed out
	FString displayName;                   ///< what getNodeName answers
	std::vector<IProjectStorageNotification*> storageNotifications;
};
