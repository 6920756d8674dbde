// The edit methods of audio containers: the audio track's event list (and,
// through MAudioPartEditMethods, an audio part's) answers the audio command
// table of the time views (interpretCommand), and its operations gather the
// audio events they work on, prepare their commands in one preparer and
// commit them as one undo step under a translated title: fades to the cursor
// and fade curves, removing fades, closing gaps with crossfades, stepping an
// event's volume or fade lengths, moving events to their time of day. The
// crossfade settings (an attribute set describing one crossfade apart from
// where it lies) and the stored crossfade preset live here too.
//
// The object holds no state: one process-wide instance (shared ()).
//
// Two settings: the new-version mode (what an edit does with an event whose
// clip other events share: 0 ask, 1 assume new versions, 2 assume skipping)
// and the local-preview flag ("Playback Toggle triggers Local Preview",
// shown and stored only). The start-up hook "MAudioEditMethods" (priority
// 50) makes the mode's value and, with a preference manager, registers both
// preferences, which read the stored settings ("Audio" / "New Version Mode",
// "Transport" / "Local Preview Start/Stop"); the shut-down hook of the same
// name gives the value up, after which the accessors behave as without one.
//
// Threads: main thread only.
#pragma once

#include "core/ftypes.h"
#include "core/iptr.h"
#include "model/context/meditcandidates.h"
#include "model/data/meditmethods.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class AudioCluster;
class CmContainer;
class FAttributes;
class FPath;
class GAction;
class GSelection;
class MAudioEvent;
class MCommandPreparer;
class MContext;
class MDataNode;
class MEditContext;
class MEditUnit;
class MEvent;
class MInterpolator;
class MMacroCommand;
class MRoot;
class MRootLink;
class PAudioClip;
class UProgressHook;
class UStringListValue;

/** The working list of an audio operation: (event, context) pairs in the
 * order found and, when the unit's view has a range selection, its range in
 * global seconds. */
/** What one bounce works on: the chosen events, the contexts of their
 * tracks (each once, in the order their first event was met), the range of
 * a range selection (global seconds) and the replace choice: -1 ask, 1
 * replace, anything else keep the events. */
struct BounceRequest
{
	std::vector<MEvent*> events;
	std::vector<MEditContext*> tracks;
	bool range = false;
	double rangeStart = -1.;
	double rangeEnd = -1.;
	int32 replaceChoice = -1;
	/** A bounce longer than 5 s shows its progress (a batch caller may not). */
	bool showProgress = true;
};

struct MAudioCandidates
{
	MEditCandidateList pairs;
	bool hasRange = false;
	double rangeStart = 0.;
	double rangeEnd = 0.;

	/** The pairs whose event is an audio event, in order. */
	std::vector<std::pair<MAudioEvent*, MEditContext*>> audioPairs () const;
};

class MAudioEditMethods : public MEditMethods
{
public:
	/** collectAudioCandidates flags. */
	enum CandidateFlags : int32
	{
		kNoFallback = 0x1,      ///< ignore the whole-container fallback
		kNoRangeSelection = 0x4, ///< a range selection (kind 2) gives nothing
		kAllowFallback = 0x8,   ///< an empty event selection takes the current container's audio events
		kNoClipEditor = 0x10,   ///< a clip editor's clip does not count
		kAnyMedia = 0x20,       ///< any event whose data is a media descriptor
	};

	static MAudioEditMethods& shared ();

	// ---- MEditMethods ----
	/** An audio event without a clip counts in samples at the project rate. */
	const TTimeDomain& getEventDomain (MContext& context, MEvent* event) override;
	/** The audio command table (categories "Audio", "Edit" and "Quantize
	 * Category"): 0 not ours, a positive answer enabled or done, -1 refused. */
	int32 interpretCommand (MEditUnit& unit, GAction& action, bool checkOnly) override;
	/** A pitch command that transposes an audio event by the semitones
	 * (held to -24 .. 24) and keeps its fine tune in whole cents; null for
	 * other events. A stored factor that is no positive number counts as 1. */
	MCommand* setPitch (MEvent* event, MDataNode* node, int32 semitones) override;
	/** The base copy; then a copy of an event whose next crossfade partner
	 * was copied too is linked to that partner's copy (a copy never keeps
	 * its source's partners). */
	bool copyChildren (MRootLink* root, const CmContainer& source, CmContainer& target, int32 mode,
	                   bool mark) override;
	/** A root key command for the event's clip when its root key differs
	 * (an event of another kind: nothing); true. */
	bool setRootKey (MCommandPreparer& preparer, MEvent* event, int32 key) override;
	/** Audio events are ours to edit. */
	bool handlesMedia (MEvent* event) override;
	/** adoptClipAttributes. */
	void assignClip (MEvent* trackEvent, FUnknown* clip) override { adoptClipAttributes (trackEvent, clip); }
	/** An audio track given a clip whose file has attributes takes them
	 * over as it remembers (MAudioTrackEvent::adoptFileAttributes): the
	 * file's musical category, and with it the category's colour. True
	 * when the track took something. */
	static bool adoptClipAttributes (MEvent* trackEvent, FUnknown* clip);

	// ---- drops and edit limits (maudioeditdrops.cpp) ----
	/** A drop or paste the track takes: an audio event or part, a clip (or
	 * a region of one) that does not lie in its pool's trash, a path of an
	 * audio file, or an object the converter registry turns into one. */
	bool canAccept (FUnknown* object, MContext& context) override;
	/** An event is moved as the base moves it; for a clip, a region or a
	 * path a new audio event (the caller's reference) of the clip entered
	 * into the project's pool: a whole clip at its length, a region from its
	 * start for its length with its marker's name and snap point. Null for a
	 * clip in the trash, a path that is no audio file or a pool that refuses. */
	FUnknown* makeInsertable (MContext& context, FUnknown* object, double time) override;
	/** The base length; an audio event whose next crossfade partner is among
	 * the events moved with it counts to the partner's start, so the
	 * crossfade is not counted twice. */
	double getEditLength (MContext& context, MEvent* event, CmContainer* events) override;
	/** The base test, the event's own (not being recorded) and, for an audio
	 * event, its clip's file usable (not missing, not unreadable). */
	bool isEditable (MEvent* event) override;
	/** A clip dropped on an audio event (not an event): entered into the
	 * project's pool, then a clip replace command for the event into the
	 * preparer, which its caller commits as one step "Replace Audio". When
	 * other events of the project play the event's clip, fileWork ().ask
	 * offers "All" (every such event gets the clip, one command each),
	 * "Only this" and "Cancel" (nothing, true all the same). False for any
	 * other event or object, or a pool that refuses the clip. */
	bool replaceMedia (MCommandPreparer& preparer, MEvent* event, FUnknown* media) override;
	static constexpr const char16* kReplaceMediaTitle = u"Replace Audio";
	/** The pitch factor of the semitones (snapped to a whole number within 1e-11). */
	static double semitoneFactor (int32 semitones);

	// ---- the shared helpers ----
	/** Fills the list from the unit (a clip editor's clip event, else the
	 * selection in order, or the fallback); true when it holds anything. */
	static bool collectAudioCandidates (MEditUnit& unit, MAudioCandidates& list, bool firstOnly, int32 flags);
	/** The range of the unit's range selection into the list (or its flag cleared). */
	static void readRangeSelection (MEditUnit& unit, MAudioCandidates& list);

	// ---- fades ----
	static bool fadeToCursor (MEditUnit& unit, GAction& action, bool queryOnly);
	static bool applyFadeCurve (MEditUnit& unit, GAction& action, bool queryOnly);
	/** The event's fade-out and its next partner's fade-in set to their
	 * overlap, directly (callers wrap it in their own commands). */
	static void fitFadesToPartner (MContext& context, MAudioEvent* event);
	/** fitFadesToPartner for a symmetric crossfade only. */
	static void fitSymmetricCrossfade (MContext& context, MAudioEvent* event);
	/** 50 samples in seconds at the root's (else the transport's) rate. */
	static double minimumCrossfadeLength (MRoot* root);

	// ---- crossfade settings and the preset ----
	/** A new settings set of the crossfade of left into right (the caller's). */
	static FAttributes* crossfadeSettingsFromEvents (MContext& context, MAudioEvent* left, MAudioEvent* right);
	/** The settings applied to the crossfade as one macro, executed already
	 * (the caller's, to record or release); null when the set or the events'
	 * edit limits are missing. */
	static MMacroCommand* applyCrossfadeSettings (FAttributes* settings, MContext& context, MAudioEvent* left,
	                                             MAudioEvent* right, bool useDefaults);
	/** The stored preset (borrowed), or null. */
	static FAttributes* getCrossfadePreset ();
	/** Stores a copy of the set as the preset (the crossfade editor's "As
	 * Default"); a preset kept in the settings is read all the same. */
	static void setCrossfadePreset (FAttributes* settings);
	/** New curves (the caller's): the preset's, else the linear defaults. */
	static MInterpolator* getDefaultCrossfadeInCurve ();
	static MInterpolator* getDefaultCrossfadeOutCurve ();
	/** The larger of the preset's lengths; 0.03 s without them. */
	static double getDefaultCrossfadeLength ();

	// ---- the repair after an edit ----
	/** Fits the fades of the list's audio events and keeps their crossfades
	 * consistent after the action's edit: the repair is one macro, performed
	 * and added to the action (so one undo takes back both). The mode ("keep
	 * the fade-in", "keep the fade-out", "leave lengths") is decided once per
	 * action and kept in its "PreferFade". True. */
	static bool checkCrossfadeConstraints (MDataNode* node, GAction* action, MEvent* track);

	// ---- operations ----
	static bool removeFades (MEditUnit& unit, GAction& action, bool testOnly);
	static bool closeGapsCrossfade (MEditUnit& unit, GAction& action, bool testOnly);
	static bool stepEventValue (MEditUnit& unit, bool testOnly, const char8* parameter, int32 step);
	static bool moveEventsToOrigin (MEditUnit& unit, GAction& action, bool testOnly);
	/** The action's "AudioEvent" cut into its "ListRegions" (events whose
	 * start and length count clip samples at the project rate; a region
	 * marker names its piece) when "AddAsEvents" is set, as one step "Detect
	 * Silence". Never enabled by itself (test mode: false). */
	static bool eventsFromRegions (MEditUnit& unit, GAction& action, bool testOnly);
	/** The tempo at which the cycle's musical length lasts as long as the
	 * first chosen event: the fixed tempo directly, the project's one tempo
	 * (when the user agrees) or a local change as one step. In test mode
	 * true for any chosen event of a positive length: a missing cycle or a
	 * tempo outside 1 .. 300 BPM is refused with its alert when chosen. */
	static bool setTempoFromEvent (MEditUnit& unit, GAction& action, bool testOnly);
	/** The display time offset in seconds (the project start time minus the
	 * display offset) that To Origin counts from; the transport device
	 * installs it at start-up, 0 without it. */
	static std::function<double ()>& displayTimeOffsetSource ();

	// ---- deleting overlaps (maudiooverlaps.cpp) ----
	/** "Delete Overlaps": the chosen audio events (an event selection, the
	 * tracks not locked) lose what other events hide (an edge with a
	 * crossfade excepted; a middle piece hidden splits the event in two and
	 * the crossfade of its end moves to the second), events hidden whole
	 * go, and all that remains moves to the lowest lane of the chosen ones;
	 * one step "Delete Overlaps", after which the selection holds the
	 * resulting events. False with nothing to do or when a cut gives fewer
	 * pieces than it should (nothing recorded then). */
	static bool deleteOverlaps (MEditUnit& unit, GAction& action, bool testOnly);
	/** The selection emptied and given the events that lie in a list. */
	static void replaceChildren (GSelection& selection, const std::vector<MEvent*>& events);

	// ---- bouncing (maudiobounce.cpp) ----
	/** "Bounce" (simple false: asks once whether to replace the events) and
	 * "Simple Bounce" (replaces without asking): each chosen event's track
	 * rendered through the playback flattening into a new file of the
	 * project's audio folder (a free name after the track's), the file a
	 * new clip of the pool, one undo step "Bounce Selection". In test mode
	 * whether anything is chosen. False on a file error, a full disk, a
	 * file that cannot be made or a cancel (each but the cancel told);
	 * earlier tracks' work stays. */
	static bool bounceSelection (MEditUnit& unit, GAction& action, bool testOnly, bool simple);
	/** The tracks of the request one by one into the preparer; the new
	 * clips and placed events go to the lists when given. */
	static bool bounceTracks (BounceRequest& request, MCommandPreparer& preparer,
	                          std::vector<PAudioClip*>* createdClips, std::vector<MEvent*>* placedEvents);

	// ---- freezing and minimising clip files (maudiofilework.cpp) ----
	/** freezeClip flags. */
	enum FreezeFlags : int32
	{
		kFreezeAsk = 0x1,     ///< ask the user (replace or new file; sure)
		kFreezeNewFile = 0x2, ///< always a new file
	};
	/** Renders the clip's audio (its edits included) into a file the clip
	 * then plays: in place of its file or as a new file (flags, a target,
	 * a file other media share or a clip without pool), with the progress
	 * (may be null). A replaced file changes in one rename, so a failure
	 * leaves the old file whole. Not undoable. True when the clip plays
	 * the new audio. */
	static bool freezeClip (PAudioClip* clip, int32 flags, FPath* target, UProgressHook* progress);
	/** Writes a file that holds only the parts of the clip's file its
	 * events play (0.05 s of silence between them) and shifts the events'
	 * offsets to match: at the target, else in place of the file (one
	 * rename). testOnly answers whether the file would shrink. The folder
	 * is where a new file goes when there is no target (null: beside the
	 * old one). */
	static bool minimizeClipFile (PAudioClip* clip, bool testOnly, UProgressHook* progress, FPath* target,
	                              FPath* targetFolder);
	/** A reduced file written at a target and checked, which the clip has
	 * not taken yet: minimizeClipFile with a target in two halves, so that
	 * a caller reducing several clips lets them take their files only once
	 * every file is whole. */
	struct MinimizedFile
	{
		/** A used range of the old file: [first, end) in frames, and where
		 * it starts in the new one. */
		struct Range
		{
			int64 first = 0;
			int64 end = 0;
			int64 placed = 0;
		};
		std::vector<Range> ranges;
		IPtr<FPath> path;
		IPtr<AudioCluster> cluster; ///< over the written file
		MinimizedFile ();
		~MinimizedFile ();
		MinimizedFile (MinimizedFile&&) noexcept;
		MinimizedFile& operator= (MinimizedFile&&) noexcept;
	};
	/** Writes the clip's reduced file at the target (the old file's format,
	 * progress may be null) and opens it; the clip and its events stay as
	 * they are. False, with nothing left at the target, when the clip
	 * cannot be reduced or the file cannot be written whole. */
	/** Whether writeMinimizedFile would write a shorter file for the clip
	 * (its file may be shared: the reduced one is the clip's own). */
	static bool canMinimizeInto (PAudioClip* clip);
	static bool writeMinimizedFile (PAudioClip* clip, UProgressHook* progress, FPath& target, MinimizedFile& out);
	/** The clip plays the written file: its origin moves by the first used
	 * range, the events' offsets follow their ranges. */
	static void takeMinimizedFile (PAudioClip* clip, MinimizedFile& file);
	/** The distinct clips of the candidate audio events, in their order. */
	static void collectCandidateClips (MEditUnit& unit, std::vector<PAudioClip*>& clips);
	/** "Freeze Edits": in test mode whether a chosen clip has an edit
	 * history; else freezeClips on those that have one. */
	static bool freezeEdits (MEditUnit& unit, GAction& action, bool testOnly);
	/** Asks once (replace or new files) and freezes the clips one by one;
	 * false when the user cancelled. */
	static bool freezeClips (const std::vector<PAudioClip*>& clips);
	/** What the file work needs beyond this layer: the studio's processing
	 * suspended while files change under it (the pool's start-up hook sets
	 * both), the three-button question (runAlert when unset) and the
	 * rename that replaces a file (the file system's when unset; tests
	 * make it fail). */
	struct FileWork
	{
		std::function<void (bool stopTransport)> suspendProcessing;
		std::function<void ()> resumeProcessing;
		std::function<int32 (const char16* message, const char16* button1, const char16* button2,
		                     const char16* button3, bool* notAgain)>
		    ask;
		std::function<bool (const FPath& replacement, const FPath& target)> replaceFile;
		/** The extension of the studio's record file type (a bounce is
		 * written in it; "wav" when unset). The pool's start-up hook sets it. */
		std::function<std::u16string ()> recordExtension;
		/** The remembered answers (process-wide until exit). */
		int32 freezeAnswer = 0;
		bool freezeNotAgain = false;
		bool replaceProtectedWithoutAsking = false;
	};
	static FileWork& fileWork ();

	// ---- shared clips (maudioeditclips.cpp) ----
	/** The version commands of collectClipVersions in a new macro, which
	 * goes to the preparer when it holds any; false when collecting failed. */
	static bool makeClipVersions (MEditUnit& unit, MAudioCandidates& list, MCommandPreparer& preparer);
	/** Gives the chosen events that share a clip with events outside the
	 * choice a new version of their own (one per clip), and every chosen
	 * event that plays its clip differently from the first chosen one a
	 * version of its own; each switch performed at once and appended to the
	 * macro. In a clip editor its event gets a version and the candidates
	 * that play other material leave the list. False without a view. */
	static bool collectClipVersions (MEditUnit& unit, MAudioCandidates& list, MMacroCommand& macro);
	/** The same clip, pitch and stretch factors, offset and length, and the
	 * same tempo course over both events (the tempo at their start and end
	 * and every change at the same distance from the start, with the same
	 * tempo and type). */
	static bool playsSameMaterial (MAudioEvent* a, MContext& contextA, MAudioEvent* b, MContext& contextB);
	/** The clip's "SyncPoint" to the frame as a command of the macro (none
	 * when it has that value); with moveSnapPoints every event of the clip
	 * gets its snap point there too (held to the event). False without clip
	 * or macro. No hook: the program leaves it unset because it is an
	 * operation that no command of the operation table invokes by itself
	 * (the editors that move sync points call it). */
	static bool setClipSyncPoint (PAudioClip* clip, MMacroCommand* macro, bool moveSnapPoints, double frame);
	/** The audio events of the project (placed in the tree) that play the clip. */
	static std::vector<MAudioEvent*> projectEventsOf (PAudioClip& clip);

	// ---- the two settings ----
	/** The mode's current integer; 0 without the value. */
	static int32 getNewVersionMode ();
	/** A plain set of the mode (its dependents hear of it); nothing without the value. */
	static void setNewVersionMode (int32 mode);
	static bool isLocalPreviewStartStop ();
	/** The mode's value (borrowed); null before the start-up hook and after
	 * the shut-down hook. */
	static UStringListValue* getNewVersionModeValue ();
	/** What the start-up hook does: the value (made once) and, when a
	 * preference manager is installed, the two preferences. */
	static bool startUp ();
	/** What the shut-down hook does: the process's reference to the value goes. */
	static bool shutDown ();
	/** The flag the local-preview preference mirrors. */
	static std::atomic<bool>& localPreviewFlag ();

	static constexpr const char8* kCrossfadeGroup = "Crossfade Settings";
	static constexpr const char8* kCrossfadePresetKey = "Crossfade Preset";
};
