// Playback flattening: the audio events of a track may overlap, but only one
// plays at any moment. The collector turns them into a time-ordered queue of
// audio segments, each naming one stream (with the event's fades, crossfades
// and volume curve built in), the stretch of it to play and where.
#pragma once

#include "audioformats/streams/iaudiosegment.h"
#include "core/iptr.h"
#include "model/data/meventfilter.h"
#include "model/playback/pevent.h"

#include <memory>
#include <unordered_map>
#include <vector>

class AudioCluster;
class AudioStream;
class MAudioEvent;
class MAutoFadeSetting;
class MAudioPlayTable;
class MContext;
class MDataNode;
class PAudioClip;

/** A stretch of a stream to play: PEvent's times (seconds) and counted
 * stream (its data), a gain, the stream of the event's own audio before a
 * fade or crossfade was put around it, and an attachment kept alive with it.
 * Made on the main thread; read by the engine under the track's lock,
 * through its face (IAudioSegment). */
class PAudioSegment : public PEvent, public IAudioSegment
{
	DECLARE_CMCLASS (PAudioSegment, PEvent)
public:
	enum SegmentFlags : uint16
	{
		kCrossfadeSegment = 0x80, ///< one of the event's crossfades with a partner
	};

	/** Plays the stream (counted); gain 1. */
	explicit PAudioSegment (AudioStream* stream = nullptr);
	/** Source event, flags, order, gain and source stream; with times also
	 * start, length, offset and the stream. Never the attachment. */
	PAudioSegment (const PAudioSegment& other, bool withTimes);
	PAudioSegment (const PAudioSegment& other) : PAudioSegment (other, true) {}
	~PAudioSegment () override;

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return PEvent::addRef (); }
	uint32 release () override { return PEvent::release (); }

	/** 0: no stream; 1: a crossfade segment. */
	bool testState (int32 which) override;

	// The event's times, answered for both faces.
	double getStart () override { return PEvent::getStart (); }
	double getLength () override { return PEvent::getLength (); }
	double getEnd () override { return PEvent::getEnd (); }
	double getOffset () override { return PEvent::getOffset (); }
	void setStart (double value) override { PEvent::setStart (value); }
	void setLength (double value) override { PEvent::setLength (value); }
	void setOffset (double value) override { PEvent::setOffset (value); }
	float getGain () override { return gain; }

	AudioStream* getStream () const override;
	/** The event's own stream when a fade was put around it, else the stream. */
	AudioStream* getSourceStream () const;
	void setSourceStream (AudioStream* stream);
	/** Kept alive with the segment (the previous one released). */
	void setAttachment (CmObject* object);
	CmObject* getAttachment () const override { return attachment; }

	/** The audio model's take maker (IAudioSegment::TakeMaker): a segment
	 * over the stream whose start is still continuous transport time. */
	static IAudioSegment* createTakeSegment (AudioStream* stream);

	float gain = 1.f;

private:
	AudioStream* sourceStream = nullptr; ///< counted
	CmObject* attachment = nullptr;      ///< counted
};

/** Cuts the segments of a queue whose stream is an audio cluster into
 * pieces that each play one part of the cluster straight from that part's
 * stream; other segments come out unchanged. A stack record for one
 * flattening pass: init, then nextPiece until it gives null. Times are
 * converted at the sample rate, rounded to the nearest sample. A part whose
 * stream is a cluster itself plays as one piece on that cluster. Main
 * thread. */
struct ClusterSegmentCursor
{
	PEventQueue* queue = nullptr;     ///< not owned; segments are taken from its head
	PAudioSegment* current = nullptr; ///< owned: the segment being cut
	int64 position = 0;               ///< in the current segment's cluster, in samples
	double sampleRate = 0.;
	bool fresh = false;

	void init (PEventQueue* segments, double rate);
	/** The next piece (the caller's reference), or null when the queue is
	 * empty or the rate is 0 or below. */
	PAudioSegment* nextPiece ();
	/** The segment at the queue's head, taken out (the caller's), or null. */
	PAudioSegment* takeNext ();
	void releaseCurrent ();
};

/** Filters of a collection. */
class MEventNotMuted : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
};
/** Events that are audible (not being recorded; muted events only when
 * muted events do not count as deleted). */
class MCanPlayFilter : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
};
class MEventNotRecording : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
};
/** Unmuted events, and muted ones right in the container's node. */
class MAllowTopLevelMuted : public MEventFilter
{
public:
	explicit MAllowTopLevelMuted (MDataNode* node) : node (node) {}
	bool accept (MEvent* event) const override;

private:
	MDataNode* node;
};
/** What the editor's solo lets through: tracks, events in no node, and
 * events whose own node or parent node carries the edit-solo mark (0x1) the
 * project set on the nodes its editors show. */
class MEditorSoloFilter : public MEventFilter
{
public:
	bool accept (MEvent* event) const override;
};
/** Every filter of the list must accept (an empty list accepts all). */
class MEventMacroFilter : public MEventFilter
{
public:
	void add (const MEventFilter* filter) { filters.push_back (filter); }
	bool accept (MEvent* event) const override;
	bool isEmpty () const { return filters.empty (); }

private:
	std::vector<const MEventFilter*> filters;
};

class MTrackEvent;

/** The engine's and outside code's walk over a collected track: next hands
 * out the segments in start order, seek finds one without moving. */
class IPlaybackIterator : public FUnknown
{
public:
	/** The next segment, or null at the end. */
	virtual IPlaybackObject* next () = 0;
	virtual bool done () = 0;
	/** Back to the first segment; answers it (null when there is none). */
	virtual IPlaybackObject* first () = 0;
	/** The first segment ending at or after the time, or null; the position
	 * stays where it was. */
	virtual IPlaybackObject* seek (double time) = 0;

	static constexpr FUID iid{0x51E0A7C3, 0x2B9D4F16, 0x8C73E05A, 0xD41B96F2};

protected:
	~IPlaybackIterator () = default;
};

/** The segments of one collection and a position on them. Clones share the
 * segments (the queue is never changed after the collection) and copy the
 * position. Walking allocates nothing and takes no lock. */
class MAudioPlaybackIterator : public CmObject, public IPlaybackIterator
{
	DECLARE_CMCLASS (MAudioPlaybackIterator, CmObject)
public:
	MAudioPlaybackIterator ();
	MAudioPlaybackIterator (const MAudioPlaybackIterator& other);
	~MAudioPlaybackIterator () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	IPlaybackObject* next () override;
	bool done () override;
	IPlaybackObject* first () override;
	IPlaybackObject* seek (double time) override;

	/** The queue to fill; only before the first walk. */
	PEventQueue& getQueue () { return *queue; }
	int32 countSegments () const { return queue->size (); }

private:
	std::shared_ptr<PEventQueue> queue;
	CmIDLink* position = nullptr; ///< the segment next hands out
};

/** The settings of one collection (a stack object, main thread). Times are
 * seconds; sample positions are at the project's sample rate, rounded half
 * away from zero. */
class MAudioCollector
{
public:
	enum CollectFlags : int32
	{
		kSkipMuted = 0x1,
		kPlayMuted = 0x2,
		kOnlySkipRecording = 0x4,
		kNoAutoFades = 0x8,
		kSliceSource = 0x10,
		kPlainStreams = 0x20,
		kCutClusters = 0x40, ///< cluster segments cut into one piece per part (ClusterSegmentCursor)
		kEditorSolo = 0x80,
	};

	/** An audio event's times in samples at the collection's rate. */
	struct EventSamples
	{
		int64 start, end, offset, origin, fadeIn, fadeOut;
	};
	/** What a collection reads of one audio event, read once: its sample
	 * positions and the values its segments take. */
	struct EventFacts
	{
		EventSamples samples;
		MAudioEvent* previousPartner;
		MAudioEvent* nextPartner;
		PAudioClip* clip;
		float volume;
		bool muted;
	};

	/** A stretch of one event in global time. order: the event's place among
	 * its container's children (ties of priority go to the later one). */
	struct PlaySlice
	{
		double start;
		double end;
		int32 priority;
		int32 order;
		MEvent* event;
		/** The event's facts as the collection gathered them (an index of
		 * its own), -1 when they are asked for again. */
		int32 gathered = -1;
	};
	/** The intermediate flat list of a collection: slices by value in one
	 * block (a slice is a few words; a linked list of them would cost an
	 * allocation and a cache miss per slice). */
	using PlaySliceList = std::vector<PlaySlice>;

	explicit MAudioCollector (int32 flags = 0, double sampleRate = 44100.);
	~MAudioCollector ();

	/** Slices in start order become the stretches that play: where two
	 * overlap, the higher priority (then the later order) wins; starts within
	 * 0.0001 s of an end touch. Output in start order, none empty. */
	static void flatten (PlaySliceList& slices, PlaySliceList& output);

	/** A new iterator over the track's segments (0 to 30 days) with plain
	 * streams, no automatic fades and each segment naming its own event;
	 * with skipRecordingOnly muted events play too and only events being
	 * recorded are left out. Null when nothing was collected. */
	static MAudioPlaybackIterator* createPlaybackIterator (MTrackEvent* trackEvent, bool skipRecordingOnly);
	/** The track's segments over 0 to 30 days in its project's edit
	 * context; with withDelay shifted by the track's delay. */
	bool collectTrack (MTrackEvent* trackEvent, PEventQueue& queue, bool withDelay);
	/** The container's (a track or a part) audio events over start..end
	 * (seconds) flattened into segments in the queue, shifted by shift; true
	 * when the queue holds a segment. */
	bool collectSegments (MEvent* container, MContext& context, PEventQueue& queue, double start, double end,
	                      double shift = 0);
	/** The event's playback stream: its clip's stream, or a volume-curve
	 * stream over it (one per collection and event). Not counted. */
	AudioStream* getEventStream (MAudioEvent& event);
	/** Adds the time to every segment's start. */
	static void shiftSegments (PEventQueue& queue, double time);

	const MEventFilter* extraFilter = nullptr;
	/** An audio track's events are read from the track's flat copy of them
	 * (MAudioPlayTable, kept by the track's content node and told of every
	 * change); off, they are read from the model (what the copy is checked
	 * against). */
	bool useFlatCopy = true;
	/** The automatic fades of the track collected (its own setting, else the
	 * project's); borrowed, null for none. Bits 0x1 automatic fade-in, 0x2
	 * fade-out, 0x4 crossfade between touching slices. */
	const MAutoFadeSetting* autoFades = nullptr;

private:
	friend class MAudioPlayTable;
	EventSamples computeEventSamples (MContext& context, MAudioEvent& event);
	EventSamples samplesFrom (double start, double length, double offset, double fadeIn, double fadeOut) const;
	/** The child's global start and end (seconds) and, for an audio event
	 * (then true), its facts. */
	bool readChild (MContext& inner, MEvent* child, double& start, double& end, EventFacts& facts) const;
	/** The event's facts from its global times (seconds). */
	EventFacts factsFrom (MAudioEvent& event, double start, double length, double offset, double fadeIn,
	                      double fadeOut) const;
	/** The slice's event as an audio event, or null. */
	static MAudioEvent* audioEventOf (const PlaySlice& slice);
	/** The slice's event's samples: those gathered, else computed. */
	EventSamples samplesOf (MContext& context, const PlaySlice& slice, MAudioEvent& event);
	/** A crossfade partner's samples: a neighbouring slice's gathered ones
	 * when the partner is its event, else computed. */
	EventSamples partnerSamples (MContext& context, MAudioEvent& partner, const PlaySlice* a, const PlaySlice* b);
	/** Earlier event's fade-out start .. later event's fade-in end. */
	void computeCrossfadeRegion (const MAudioEvent& earlier, EventSamples& a, EventSamples& b, int64& from,
	                             int64& to);
	bool canPlay (MAudioEvent& event);
	/** The event's stream as its facts give it (the clip's cluster for
	 * plain streams). */
	AudioStream* streamOf (MAudioEvent& event, const EventFacts& facts);
	/** canPlay of the slice's event, asked once per gathered event. */
	bool canPlayOf (const PlaySlice& slice, MAudioEvent& event);
	/** canPlay of a crossfade partner: a neighbouring slice's answer when
	 * the partner is its event. */
	bool partnerCanPlay (MAudioEvent& partner, const PlaySlice* a, const PlaySlice* b);
	/** Whether the cluster opens, asked once per collection: a clip's
	 * cluster answers for every event on it. */
	bool clusterOpens (AudioCluster* cluster);
	/** The crossfade of an earlier event (its stream first) into a later one
	 * over their region, heard from one of them (own: its stream; p..e the
	 * stretch still to build, o its clip offset); false when none is built. */
	bool addCrossfade (PEventQueue& queue, MEvent* source, MAudioEvent& earlier, EventSamples& a, AudioStream* first,
	                   MAudioEvent& later, EventSamples& b, AudioStream* second, int64 p, int64 e, int64 o,
	                   AudioStream* own, float ownVolume, int64& from, int64& to);
	/** Marks the order of a built slice can carry for the one after it. */
	static constexpr int32 kAutoFadeInMark = -2;          ///< gets an automatic fade-in
	static constexpr int32 kAfterAutoCrossfadeMark = -1;  ///< follows an automatic crossfade
	/** previous and next: the neighbouring slices of the flat list, or null;
	 * an automatic crossfade moves the next one's start and marks it. */
	void buildSlice (MContext& context, const PlaySlice& slice, PEventQueue& queue, const PlaySlice* previousSlice,
	                 PlaySlice* nextSlice);
	/** The slice plays on without a break from (into) the other slice: the
	 * same clip at the same clip position where they touch. */
	bool isSeamless (MContext& context, const PlaySlice& first, const PlaySlice& second);
	void addSegment (PEventQueue& queue, MEvent* source, AudioStream* stream, int64 from, int64 to, int64 offset,
	                 float gain, AudioStream* sourceStream, bool crossfade);
	/** The time's sample: the nearest, halves away from zero; a time within
	 * kHalfWidth + |samples| * kHalfWidthPerSample of a half counts as the
	 * half (the noise in the last places of edges an edit left there). */
	int64 toSamples (double seconds) const;
	static constexpr double kHalfWidth = 1e-7;
	static constexpr double kHalfWidthPerSample = 1e-14;
	double toSeconds (int64 samples) const { return (double)samples / sampleRate; }

	int32 flags;
	double sampleRate;
	/** The volume-curve streams built in this collection, by event: found
	 * in constant time (a list searched from the head made a track of many
	 * events with volume curves quadratic). Kept here rather than on the
	 * events, so a collection writes nothing into the model. */
	std::unordered_map<const MAudioEvent*, IPtr<AudioStream>> streamCache;
	std::unordered_map<const AudioCluster*, bool> openedClusters;
	/** The facts of the audio events gathered, by PlaySlice::gathered: the
	 * flat copy's, else ownFacts. */
	const EventFacts* gatheredFacts = nullptr;
	size_t gatheredCount = 0;
	std::vector<EventFacts> ownFacts;
	std::vector<int8> gatheredPlayable; ///< their canPlay: -1 not asked yet, else 0 or 1
	const PAudioClip* lastClip = nullptr;
	AudioCluster* lastClipCluster = nullptr;
	/** The clip's cluster, asked once per clip in a row. */
	AudioCluster* clusterOf (PAudioClip* clip);
	bool canPlay (const EventFacts& facts);
	/** The facts of the slice's event: gathered, else read (into
	 * readFacts, good until the next call). */
	const EventFacts& factsOf (MContext& context, const PlaySlice& slice, MAudioEvent& event);
	EventFacts readFacts {};
	/** The gathering of the container's children into slices. */
	void gatherFromModel (MContext& inner, MDataNode* node, const MEventFilter& chain, double start, double end,
	                      PlaySliceList& slices);
	void gatherFromTable (MAudioPlayTable& table, const MEventFilter& chain, const MEventMacroFilter& live, double start,
	                      double end, PlaySliceList& slices);
	struct SamplesMemo
	{
		const MAudioEvent* event = nullptr;
		const MContext* context = nullptr;
		EventSamples samples {};
	};
	static constexpr int32 kSamplesMemo = 4;
	SamplesMemo samplesMemo[kSamplesMemo];
	int32 memoNext = 0;
	const AudioCluster* lastCluster = nullptr;
	bool lastClusterOpens = false;
};
