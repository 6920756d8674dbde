// PDataAccessor: what an import or export filter walks and edits through
// IDataAccessor3: the child events of one container (a track or a part), or
// the flattened playback segments of an audio track for an export, with
// their names, times, mute, priority, lane, volume, snap point, fades,
// crossfade partners, volume curves and audio. Also the parameters that
// steer every accessor of one filter run and the audio consolidation of an
// export's segments.
//
// Main thread: filters run on it and call back on it.
#pragma once

#include "app/exchange/projectfilterapi.h"
#include "audio/streams/aprocessingstreams.h"
#include "core/iptr.h"
#include "model/data/meventfilter.h"
#include "model/playback/pevent.h"

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class AudioAccessor;
class String;
class AudioFile;
class FFileType;
class FNPath;
class MAudioEvent;
class MRoot;
class MAccessor;
class MEditContext;
class MEvent;
class PProjectAccessor;
class UProgressHook;

/** Events that lie wholly inside start..end (seconds, global) of a context. */
class MInsideRangeFilter : public MEventFilter
{
public:
	MInsideRangeFilter (double start, double end, MEditContext* context);
	~MInsideRangeFilter ();
	bool accept (MEvent* event) const override;

	double start;
	double end;

private:
	MEditContext* context; ///< counted
};

/** What steers an export run; filled by the filter handler, borrowed by
 * every accessor of the run. */
class PExportParameters
{
public:
	enum MediaMode : int32
	{
		kNoMedia = 0,
		kReferenceMedia = 1,
		kCopyMedia = 2,
		kConsolidate = 3,
		kRenderNonFiles = 4,
		kConsolidateStreams = 5,
	};

	PExportParameters ();
	virtual ~PExportParameters ();

	bool applyPullFactor = true;
	bool rangeOnly = false;
	double rangeStart = 0;
	double rangeEnd = 0;
	bool filterConsolidates = false;
	double handleLength = 0;
	float projectSampleRate = 0;
	int32 projectBitDepth = 0;
	float targetSampleRate = 0;
	int32 targetBitDepth = 0;
	FFileType* targetFileType = nullptr; ///< counted
	bool separateFades = true;
	int32 mediaMode = kNoMedia;
	IPtr<FNPath> mediaFolder;
	/** Source stream -> the file or stream made from it (both counted). */
	std::unordered_map<CmObject*, std::pair<IPtr<CmObject>, IPtr<CmObject>>> producedMedia;
	/** The range filter of the track accessor being built (rangeOnly). */
	MInsideRangeFilter* rangeFilter = nullptr;
	/** Every range filter of the run; they live as long as the parameters,
	 * which outlive the run's accessors. */
	std::vector<std::unique_ptr<MInsideRangeFilter>> rangeFilters;

	void setTargetFileType (FFileType* type);
};

/** What steers an import run. */
class PImportParameters
{
public:
	virtual ~PImportParameters () = default;

	bool intoExistingProject = false;
	int32 trackKinds[5] = {0, 1, 2, 3, 4};
	int32 existingTrackCounts[5] = {0, 0, 0, 0, 0};
	float sampleRate = 44100.f;
	double pullFactor = 1.0;
	int32 frameRateCode = 5;
};

/** A segment made by consolidation: its audio is a new file or a window of
 * its source, to be played at volume. */
class PConsolidatedSegment : public PEvent
{
public:
	DECLARE_CMCLASS (PConsolidatedSegment, PEvent)

	PConsolidatedSegment () = default;
	PConsolidatedSegment (const PConsolidatedSegment& other);
	~PConsolidatedSegment () override;

	AudioStream* getStream () const { return stream; }
	/** A reference of its own (the previous one released). */
	void setStream (AudioStream* value);

	float volume = 1.f;
	bool fadesRendered = false;

private:
	AudioStream* stream = nullptr; ///< counted
};

/** A window (startFrame, frameCount) of a source stream, delivered as float
 * frames: what a filter that renders audio itself reads. */
class AudioConsolidatedStream : public AudioProcessingStream
{
public:
	DECLARE_CMCLASS (AudioConsolidatedStream, AudioProcessingStream)

	AudioConsolidatedStream (AudioStream* source = nullptr, int64 startFrame = 0, int64 frameCount = 0);
	AudioConsolidatedStream (const AudioConsolidatedStream& other) = default;

	int64 getStartFrame () const { return sourceOffset; }
	/** Frames pass unchanged. */
	bool process (float* frames, int32 count, int16 channels, int64 position) override { return true; }
};

/** Reference counted on its own (not an FObject). The project accessor that
 * is current when it is made knows it: when that accessor's run ends, every
 * data accessor still alive is detached (context, list, segments and files
 * let go), so a filter that calls it later gets 1, never freed memory. */
class PDataAccessor : public Exchange::IDataAccessor3
{
public:
	/** context: taken over (the caller's reference); eventList: taken over,
	 * or null for a segment accessor. */
	PDataAccessor (MEditContext* context, MAccessor* eventList, PExportParameters* exportParameters,
	               PImportParameters* importParameters);
	PDataAccessor (const PDataAccessor&) = delete;
	PDataAccessor& operator= (const PDataAccessor&) = delete;

	// ---- FUnknown ----
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override;
	uint32 release () override;

	// ---- IDataAccessor ----
	tresult getNext (void** object) override;
	tresult reset () override;
	tresult countEvents (int32* count) override;
	tresult getTrack (void** track) override;
	tresult createEvent (int32 kind, void** event) override;
	tresult getEventKind (void* object, int32* kind) override;
	tresult openChildren (void* event, int32 access, Exchange::IDataAccessor** accessor) override;
	tresult insertEvent (void* event) override;
	tresult removeEvent (void* event) override;
	tresult setName (void* event, const char16* name) override;
	tresult getName (void* object, char16* name) override;
	tresult setStart (void* event, const Exchange::AccessorTime* time) override;
	tresult getStart (void* object, Exchange::AccessorTime* time) override;
	tresult setLength (void* event, const Exchange::AccessorTime* time) override;
	tresult getLength (void* object, Exchange::AccessorTime* time) override;
	tresult setEnd (void* event, const Exchange::AccessorTime* time) override;
	tresult getEnd (void* object, Exchange::AccessorTime* time) override;
	tresult setOffset (void* event, const Exchange::AccessorTime* time) override;
	tresult getOffset (void* object, Exchange::AccessorTime* time) override;
	tresult setMuted (void* event, bool muted) override;
	tresult isMuted (void* object, bool* muted) override;
	tresult setPriority (void* event, int32 priority) override;
	tresult getPriority (void* object, int32* priority) override;
	tresult setLane (void* event, int32 lane) override;
	tresult getLane (void* object, int32* lane) override;
	tresult hasFadeIn (void* object, bool* result) override;
	tresult getFadeInLength (void* object, Exchange::AccessorTime* time) override;
	tresult setFadeInLength (void* event, const Exchange::AccessorTime* time) override;
	tresult setFadeInCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys) override;
	tresult getFadeInCurve (void* object, int32* shape, int32* count, double* xs, double* ys) override;
	tresult getFadeInValue (void* object, double* value, double position) override;
	tresult hasFadeOut (void* object, bool* result) override;
	tresult setFadeOutLength (void* event, const Exchange::AccessorTime* time) override;
	tresult getFadeOutLength (void* object, Exchange::AccessorTime* time) override;
	tresult setFadeOutCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys) override;
	tresult getFadeOutCurve (void* object, int32* shape, int32* count, double* xs, double* ys) override;
	tresult getFadeOutValue (void* object, double* value, double position) override;
	tresult createCrossfade (void* first, void* second) override;
	tresult getNextCrossfadePartner (void* object, void** partner) override;
	tresult getPreviousCrossfadePartner (void* object, void** partner) override;
	tresult writeAudioFile (void* object, int32 part, const char16* folder, char16* path, void** file) override;
	tresult setVolume (void* event, float gain) override;
	tresult getVolume (void* object, float* gain) override;
	tresult setSnapPoint (void* event, const Exchange::AccessorTime* time) override;
	tresult getSnapPoint (void* object, Exchange::AccessorTime* time) override;
	tresult setClip (void* event, void* clip) override;
	tresult getAudio (void* object, void** audio) override;
	tresult unsupported50 () override { return kResultFalse; }
	tresult unsupported51 () override { return kResultFalse; }
	tresult unsupported52 () override { return kResultFalse; }
	tresult unsupported53 () override { return kResultFalse; }
	tresult unsupported54 () override { return kResultFalse; }
	tresult unsupported55 () override { return kResultFalse; }
	tresult unsupported56 () override { return kResultFalse; }
	tresult unsupported57 () override { return kResultFalse; }
	tresult unsupported58 () override { return kNotImplemented; }
	tresult unsupported59 () override { return kNotImplemented; }
	tresult hasVolumeCurve (void* object, bool* result) override;
	tresult setVolumeCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys) override;
	tresult getVolumeCurve (void* object, int32* shape, int32* count, double* xs, double* ys) override;
	tresult getVolumeValue (void* object, double* value, double position) override;

	// ---- the program's side ----
	bool isSegmentAccessor () const { return !eventList; }
	bool isDetached () const { return detached; }
	/** Lets go of everything it holds and leaves its project accessor; later
	 * calls answer 1. Called once, when the run ends or the count reaches 0. */
	void detach ();
	/** Appends a segment (a reference of its own). */
	void appendSegment (PEvent* segment);
	const std::vector<IPtr<PEvent>>& getSegments () const { return segments; }
	void replaceSegments (std::vector<IPtr<PEvent>>&& list);
	MEditContext* getContext () const { return context; }

	/** The segment consolidated for the parameters' media mode (a new
	 * segment, the caller's reference), or null; see docs/exchange.md. A
	 * cancel through the hook sets cancelled. */
	PConsolidatedSegment* consolidateSegment (PEvent* segment, PExportParameters& parameters, UProgressHook* progress,
	                                         bool& cancelled);

	/** The model event a playback segment plays (not counted), or null. */
	static MEvent* sourceEventOf (PEvent* segment);
	/** Copies frames from first on, read in blocks, into the file's new
	 * write stream; false when a stream fails, a write comes up short (the
	 * file is incomplete then), a cancel comes through the hook, or, with
	 * shortSourceFails, the source ends early. With a name the hook shows
	 * "Consolidating <name>". */
	static bool copyFramesToFile (AudioAccessor& reader, AudioFile& file, int64 first, int64 frames, int32 block,
	                              bool shortSourceFails, UProgressHook* progress, const String* name, bool& cancelled);

private:
	virtual ~PDataAccessor ();

	bool live () const { return !detached && owner; }
	/** An event time (its domain) as frames of its clip. */
	double clipFrames (MAudioEvent* event, double value) const;
	/** The crossfade of the event into its next partner, or null when
	 * there is none to render (no partner, an offline partner, a span of 5
	 * samples or less). */
	IPtr<AudioStream> crossfadeSource (MAudioEvent* first);
	/** The handle's object when the run handed it out, else null. */
	CmObject* resolve (void* handle) const;
	template <class T>
	T* resolveAs (void* handle) const;
	void* hand (CmObject* object) const;
	MEvent* resolveEvent (void* handle) const;
	MRoot* getRoot () const;
	/** The audio event behind the object on its fade-in or fade-out side. */
	MAudioEvent* resolveAudioEvent (CmObject* object, bool fadeOutSide);
	void applyPullFactor (Exchange::AccessorTime& record);
	tresult fillTime (const TTime& time, Exchange::AccessorTime* record, bool pull);
	bool readTime (const Exchange::AccessorTime* record, bool reinterpret, TTime& out);
	/** A length in the event's domain (mixed musical domains through global time). */
	double lengthInEventDomain (MEvent* event, const TTime& time, bool before);
	bool isMixedDomain (MEvent* event, const TTime& time);
	/** The handle's event and the record as a finite length in the event's
	 * domain; wrongObject when the handle is no event, 2 for a bad record. */
	tresult readEventLength (void* handle, const Exchange::AccessorTime* record, bool before, tresult wrongObject,
	                         MEvent*& event, double& value);
	void eventChanged (MEvent* event, bool content);
	tresult setFadeLength (void* handle, const Exchange::AccessorTime* time, bool fadeOut);
	tresult setFadeCurve (void* handle, int32 shape, int32 count, const double* xs, const double* ys, bool fadeOut);
	tresult getFadeCurve (void* handle, int32* shape, int32* count, double* xs, double* ys, bool fadeOut);
	tresult getFadeValue (void* handle, double* value, double position, bool fadeOut);
	tresult getFadeLength (void* handle, Exchange::AccessorTime* time, bool fadeOut);
	tresult hasFade (void* handle, bool* result, bool fadeOut);
	tresult getCrossfadePartner (void* handle, void** partner, bool next);
	/** The audio of the object (getAudio), not handed out. */
	CmObject* audioOf (CmObject* object, tresult& result);
	bool sameSource (PEvent* segment, MEvent* event);

	std::atomic<int32> refCount {1};
	bool detached = false;
	PProjectAccessor* owner = nullptr;
	MEditContext* context = nullptr; ///< counted
	MAccessor* eventList = nullptr;  ///< counted
	std::vector<IPtr<PEvent>> segments;
	size_t segmentCursor = 0;
	std::vector<IPtr<AudioFile>> producedFiles;
	PExportParameters* exportParameters = nullptr;
	PImportParameters* importParameters = nullptr;
	friend class PProjectAccessor;
};
