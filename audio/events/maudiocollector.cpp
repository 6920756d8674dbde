#include "audio/events/maudiocollector.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioplaytable.h"
#include "audio/events/mfade.h"
#include "audio/streams/aprocessingstreams.h"
#include "audioformats/streams/audiocluster.h"
#include "audio/tracks/maudiotrack.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/data/mdatanode.h"
#include "model/math/minterpolator.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <cmath>
#include <utility>

MetaClass PAudioSegment::metaClass ("PAudioSegment", nullptr, nullptr, &PEvent::metaClass, 0);
MetaClass MAudioPlaybackIterator::metaClass ("MAudioPlaybackIterator", nullptr, nullptr, &CmObject::metaClass, 0);

namespace {

// Starts this close to an end touch it.
constexpr double kTouch = 0.0001;
// Crossfade regions of this many samples or fewer are not built.
constexpr int64 kShortestCrossfade = 5;
// A whole track is collected over this range (30 days).
constexpr double kTrackRangeEnd = 2592000.;

} // namespace

//------------------------------------------------------------------------------------------------

PAudioSegment::PAudioSegment (AudioStream* stream)
{
	setData (stream ? static_cast<IAudioStream*> (stream) : nullptr);
}

PAudioSegment::PAudioSegment (const PAudioSegment& other, bool withTimes)
: PEvent (other), gain (other.gain), sourceStream (other.sourceStream)
{
	if (!withTimes)
	{
		start = -1.;
		length = 0.;
		offset = 0.;
		setData (nullptr);
	}
	if (sourceStream)
		sourceStream->addRef ();
}

PAudioSegment::~PAudioSegment ()
{
	if (sourceStream)
		sourceStream->release ();
	if (attachment)
		attachment->release ();
}

tresult PAudioSegment::queryInterface (const TUID iid, void** object)
{
	if (IAudioSegment::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<IAudioSegment*> (this);
		return kResultOk;
	}
	return PEvent::queryInterface (iid, object);
}

IAudioSegment* PAudioSegment::createTakeSegment (AudioStream* stream)
{
	auto* segment = new PAudioSegment (stream);
	segment->flags |= kEternalStart;
	return segment;
}

bool PAudioSegment::testState (int32 which)
{
	if (which == 0)
		return getStream () == nullptr;
	if (which == 1)
		return (flags & kCrossfadeSegment) != 0;
	return false;
}

AudioStream* PAudioSegment::getStream () const
{
	auto* face = static_cast<IAudioStream*> (data);
	return face ? static_cast<AudioStream*> (face) : nullptr;
}

AudioStream* PAudioSegment::getSourceStream () const
{
	return sourceStream ? sourceStream : getStream ();
}

void PAudioSegment::setSourceStream (AudioStream* stream)
{
	if (stream == sourceStream)
		return;
	if (stream)
		stream->addRef ();
	if (sourceStream)
		sourceStream->release ();
	sourceStream = stream;
}

void PAudioSegment::setAttachment (CmObject* object)
{
	if (object == attachment)
		return;
	if (object)
		object->addRef ();
	if (attachment)
		attachment->release ();
	attachment = object;
}

namespace {

// Every binary that links the audio model records its takes on its segments:
// installed as it loads, before any channel starts a take.
[[maybe_unused]] const bool takeMakerInstalled = [] {
	IAudioSegment::setTakeMaker (&PAudioSegment::createTakeSegment);
	return true;
}();

} // namespace

//------------------------------------------------------------------------------------------------

bool MEventNotMuted::accept (MEvent* event) const
{
	return event && !event->isMuted ();
}

bool MCanPlayFilter::accept (MEvent* event) const
{
	return event && event->isAudible ();
}

bool MEventNotRecording::accept (MEvent* event) const
{
	return event && !event->testFlag4 ();
}

bool MAllowTopLevelMuted::accept (MEvent* event) const
{
	return event && (!event->isMuted () || event->getParentNode () == node);
}

bool MEditorSoloFilter::accept (MEvent* event) const
{
	if (!event)
		return false;
	if (event->isTrack ())
		return true;
	MDataNode* own = event->getChildNode ();
	MDataNode* parent = event->getParentNode ();
	if (!own && !parent)
		return true;
	return (own && (own->getFlags () & MDataNode::kEditSolo)) || (parent && (parent->getFlags () & MDataNode::kEditSolo));
}

bool MEventMacroFilter::accept (MEvent* event) const
{
	for (const MEventFilter* filter : filters)
		if (!filter->accept (event))
			return false;
	return true;
}

//------------------------------------------------------------------------------------------------

MAudioCollector::MAudioCollector (int32 flags, double sampleRate)
: flags (flags), sampleRate (sampleRate > 0 ? sampleRate : 44100.)
{
}

MAudioCollector::~MAudioCollector () = default;

inline int64 MAudioCollector::toSamples (double seconds) const
{
	// Times from stored events are held within the model's range (NaN is
	// 0), so sample positions and their sums and differences stay far from
	// the 64-bit ends.
	const double held = std::isfinite (seconds) ? std::clamp (seconds, -MEvent::kMaxEnd, MEvent::kMaxEnd) : 0.;
	// The nearest sample, halves away from zero, without the library call
	// (x - trunc (x) is exact). An edge an edit left on the half between two
	// samples reaches here from sums of seconds and of samples that each
	// round on their own (a start moved by a range's length, an end as start
	// plus length): the same half comes a few units in the last place to
	// either side, and rounding the two apart left a gap of a frame, or a
	// frame twice, where two pieces meet (or dropped an end's last frame).
	// Within kHalfWidth (a ten-millionth of a sample, grown with the
	// position as the units in the last place do) of a half it counts as
	// the half, so every edge meant to be one lands on one sample.
	const double x = held * sampleRate;
	const int64 whole = (int64)x;
	const double rest = x - (double)whole;
	const double half = 0.5 - (kHalfWidth + std::fabs (x) * kHalfWidthPerSample);
	// Without branches: the halves come at random, a branch would miss.
	return whole + int64 (rest >= half) - int64 (rest <= -half);
}

void MAudioCollector::flatten (PlaySliceList& slices, PlaySliceList& output)
{
	// Slices waiting, in start order; a slice put back goes after those of
	// the same start (the sequence number). The input is in start order
	// already and keeps its own (sequences 0 .. n-1); only the slices put
	// back wait in a small binary heap. (start, sequence) orders every slice
	// apart, so the front is the one a sorted set of all of them would give.
	struct Waiting
	{
		PlaySlice slice;
		uint64 sequence;
	};
	// The heap's "less" is "later": its front is the earliest slice.
	auto later = [] (const Waiting& a, const Waiting& b) {
		return a.slice.start != b.slice.start ? a.slice.start > b.slice.start : a.sequence > b.sequence;
	};
	// Input out of start order is put in order first (stably: equal starts
	// keep their sequence).
	const auto byStart = [] (const PlaySlice& a, const PlaySlice& b) { return a.start < b.start; };
	PlaySliceList ordered;
	if (!std::is_sorted (slices.begin (), slices.end (), byStart))
	{
		ordered = slices;
		std::stable_sort (ordered.begin (), ordered.end (), byStart);
	}
	const PlaySliceList& input = ordered.empty () ? slices : ordered;
	std::vector<Waiting> putBack;
	putBack.reserve (64);
	size_t next = 0;
	uint64 sequence = input.size ();
	// The front: the next input slice, or the earliest put back when it
	// starts earlier (on equal starts the input's lower sequence goes
	// first); null when both are empty. fromInput tells take which it was.
	bool fromInput = true;
	const auto peek = [&] () -> const PlaySlice* {
		const bool haveInput = next < input.size ();
		fromInput = true;
		if (putBack.empty ())
			return haveInput ? &input[next] : nullptr;
		if (haveInput && input[next].start <= putBack.front ().slice.start)
			return &input[next];
		fromInput = false;
		return &putBack.front ().slice;
	};
	// Takes what peek answered last.
	const auto take = [&] () {
		if (fromInput)
		{
			next++;
			return;
		}
		std::pop_heap (putBack.begin (), putBack.end (), later);
		putBack.pop_back ();
	};
	const auto put = [&] (const PlaySlice& slice) {
		putBack.push_back (Waiting {slice, sequence++});
		std::push_heap (putBack.begin (), putBack.end (), later);
	};
	auto wins = [] (const PlaySlice& a, const PlaySlice& b) {
		return a.priority != b.priority ? a.priority > b.priority : a.order > b.order;
	};
	double covered = -3600000.;
	auto emit = [&] (PlaySlice r) {
		r.start = std::max (r.start, covered);
		covered = std::max (covered, r.end);
		if (r.end > r.start)
			output.push_back (r);
	};
	while (const PlaySlice* first = peek ())
	{
		PlaySlice r = *first;
		take ();
		for (;;)
		{
			const PlaySlice* following = peek ();
			if (!following || following->start >= r.end - kTouch)
			{
				emit (r);
				break;
			}
			PlaySlice q = *following;
			if (wins (r, q))
			{
				take ();
				if (q.end > r.end + kTouch)
				{
					q.start = r.end;
					put (q);
				}
				continue;
			}
			if (r.end > q.end + kTouch)
			{
				PlaySlice rest = r;
				rest.start = q.end;
				put (rest);
			}
			if (q.start > r.start + kTouch)
			{
				r.end = q.start;
				emit (r);
			}
			break;
		}
	}
}

bool MAudioCollector::collectSegments (MEvent* container, MContext& context, PEventQueue& queue, double start,
                                       double end, double shift)
{
	if (!container || !(container->isTrack () || container->isPart ()))
		return false;
	MDataNode* node = container->getChildNode ();
	if (!node)
		return false;
	auto inner = IPtr<MContext>::adopt (new MContext (&context, container));
	// What one collection keeps of the model is its own.
	for (SamplesMemo& memo : samplesMemo)
		memo = SamplesMemo {};
	openedClusters.clear ();
	lastCluster = nullptr;
	lastClip = nullptr;
	lastClipCluster = nullptr;
	ownFacts.clear ();
	gatheredFacts = nullptr;
	gatheredCount = 0;

	MEventNotMuted notMuted;
	MCanPlayFilter canPlay;
	MEventNotRecording notRecording;
	MAllowTopLevelMuted topLevelMuted (node);
	MEditorSoloFilter editorSolo;
	// The whole chain, and the part of it a flat copy cannot answer (the
	// caller's filter and the editor solo ask the live event).
	MEventMacroFilter chain, live;
	if (extraFilter)
	{
		chain.add (extraFilter);
		live.add (extraFilter);
	}
	if (flags & kEditorSolo)
		if (auto* root = dynamic_cast<MRoot*> (container->getNodeOwner ()); root && root->isEditSolo ())
		{
			chain.add (&editorSolo);
			live.add (&editorSolo);
		}
	if (flags & (kPlayMuted | kOnlySkipRecording))
	{
		chain.add (&notRecording);
		if (flags & kPlayMuted)
			chain.add (&topLevelMuted);
	}
	else
	{
		if (flags & kSkipMuted)
			chain.add (&notMuted);
		chain.add (&canPlay);
	}

	// An audio track's events are read from its flat copy, made on the
	// first collection and kept up to date by the node's notifications.
	MAudioPlayTable* table = nullptr;
	if (auto* list = FCast<MListNode> (node); list && useFlatCopy && FCast<MAudioTrackEvent> (container))
	{
		table = dynamic_cast<MAudioPlayTable*> (node->getChildWatcher ());
		if (!table && !node->getChildWatcher ())
		{
			auto made = IPtr<MAudioPlayTable>::adopt (new MAudioPlayTable);
			node->setChildWatcher (made.get ());
			table = made.get ();
		}
		if (table && !table->update (*this, *inner, *list))
			table = nullptr;
	}
	PlaySliceList slices, flat;
	if (table)
		gatherFromTable (*table, chain, live, start, end, slices);
	else
		gatherFromModel (*inner, node, chain, start, end, slices);
	gatheredPlayable.assign (gatheredCount, -1);
	// A list keeps its children in start order; flatten sorts what is not.
	flat.reserve (slices.size ());
	flatten (slices, flat);
	for (size_t i = 0; i < flat.size (); i++)
		buildSlice (*inner, flat[i], queue, i > 0 ? &flat[i - 1] : nullptr, i + 1 < flat.size () ? &flat[i + 1] : nullptr);
	if (flags & kCutClusters)
	{
		std::vector<PAudioSegment*> pieces;
		ClusterSegmentCursor cursor;
		cursor.init (&queue, sampleRate);
		while (PAudioSegment* piece = cursor.nextPiece ())
			pieces.push_back (piece);
		cursor.releaseCurrent ();
		queue.clear ();
		for (PAudioSegment* piece : pieces)
		{
			queue.insertSorted (piece);
			piece->release ();
		}
	}
	shiftSegments (queue, shift);
	return queue.size () > 0;
}

bool MAudioCollector::readChild (MContext& inner, MEvent* child, double& start, double& end, EventFacts& facts) const
{
	// An audio event's times are converted once, here, for its slices and
	// the segments built from them.
	auto* audio = FCast<MAudioEvent> (child);
	if (!audio)
	{
		start = inner.getGlobalStart (child);
		end = start + inner.getGlobalLength (child);
		return false;
	}
	const MContext::GlobalTimes times = inner.getGlobalTimes (audio, audio->getFadeInLength (), audio->getFadeOutLength ());
	start = times.start;
	end = times.start + times.length;
	facts = factsFrom (*audio, times.start, times.length, times.offset, times.first, times.second);
	return true;
}

void MAudioCollector::gatherFromModel (MContext& inner, MDataNode* node, const MEventFilter& chain, double start,
                                       double end, PlaySliceList& slices)
{
	const int32 count = node->countChildren ();
	slices.reserve (size_t (count));
	ownFacts.reserve (size_t (count));
	// The children in order under one read accessor: asking a list node for
	// child i walks its list from the head, so a long track took quadratic
	// time that way.
	std::unique_ptr<MListAccessor> walk;
	if (auto* list = FCast<MListNode> (node))
		walk = std::make_unique<MListAccessor> (list, MAccessor::kRead);
	for (int32 i = 0; i < count; i++)
	{
		MEvent* child = walk ? (walk->isDone () ? nullptr : walk->next ()) : node->childAt (i);
		if (!child || !chain.accept (child))
			continue;
		double childStart = 0, childEnd = 0;
		EventFacts facts;
		int32 gathered = -1;
		if (readChild (inner, child, childStart, childEnd, facts))
		{
			gathered = int32 (ownFacts.size ());
			ownFacts.push_back (facts);
		}
		if (childStart >= end || childEnd <= start)
			continue;
		const double from = std::max (start, childStart);
		const double to = std::min (end, childEnd);
		if (to > from)
			slices.push_back (PlaySlice {from, to, child->getPriority (), i, child, gathered});
	}
	gatheredFacts = ownFacts.data ();
	gatheredCount = ownFacts.size ();
}

void MAudioCollector::gatherFromTable (MAudioPlayTable& table, const MEventFilter& chain, const MEventMacroFilter& live,
                                       double start, double end, PlaySliceList& slices)
{
	// The chain's own filters answered from the copy: not muted, audible
	// (not being recorded; muted only while muted events do not count as
	// deleted), not recording, muted right in the container (every entry
	// is). Other children, and the live filters, ask the event.
	const bool playOrRecording = (flags & (kPlayMuted | kOnlySkipRecording)) != 0;
	const bool skipMuted = !playOrRecording && (flags & kSkipMuted) != 0;
	const bool mutedIsDeleted = MAudioEvent::isMutedLikeDeleted ();
	const bool askLive = !live.isEmpty ();
	const std::vector<MAudioPlayTable::Entry>& entries = table.getEntries ();
	slices.reserve (entries.size ());
	for (size_t i = 0; i < entries.size (); i++)
	{
		const MAudioPlayTable::Entry& entry = entries[i];
		if (entry.facts < 0)
		{
			if (!chain.accept (entry.event))
				continue;
		}
		else
		{
			if (entry.recording || (skipMuted && entry.muted) || (!playOrRecording && mutedIsDeleted && entry.muted))
				continue;
			if (askLive && !live.accept (entry.event))
				continue;
		}
		if (entry.start >= end || entry.end <= start)
			continue;
		const double from = std::max (start, entry.start);
		const double to = std::min (end, entry.end);
		if (to > from)
			slices.push_back (PlaySlice {from, to, entry.priority, int32 (i), entry.event, entry.facts});
	}
	gatheredFacts = table.getFacts ().data ();
	gatheredCount = table.getFacts ().size ();
}

bool MAudioCollector::collectTrack (MTrackEvent* trackEvent, PEventQueue& queue, bool withDelay)
{
	if (!trackEvent || !trackEvent->getChildNode ())
		return false;
	IPtr<MContext> context;
	if (auto* root = dynamic_cast<MRoot*> (trackEvent->getNodeOwner ()))
		context = IPtr<MContext>::adopt (root->createEditContext (trackEvent, false));
	if (!context)
		context = IPtr<MContext>::adopt (new MContext (trackEvent));
	return collectSegments (trackEvent, *context, queue, 0, kTrackRangeEnd, withDelay ? trackEvent->getDelay () : 0.);
}

MAudioPlaybackIterator* MAudioCollector::createPlaybackIterator (MTrackEvent* trackEvent, bool skipRecordingOnly)
{
	auto* root = trackEvent ? dynamic_cast<MRoot*> (trackEvent->getNodeOwner ()) : nullptr;
	MAudioCollector collector (kNoAutoFades | kSliceSource | kPlainStreams | (skipRecordingOnly ? kOnlySkipRecording : 0),
	                           root ? root->getSampleRate () : 44100.);
	auto* iterator = new MAudioPlaybackIterator;
	if (!collector.collectTrack (trackEvent, iterator->getQueue (), false))
	{
		iterator->release ();
		return nullptr;
	}
	iterator->first ();
	return iterator;
}

//------------------------------------------------------------------------------------------------

MAudioPlaybackIterator::MAudioPlaybackIterator () : queue (std::make_shared<PEventQueue> ()) {}

MAudioPlaybackIterator::MAudioPlaybackIterator (const MAudioPlaybackIterator& other)
: CmObject (other), queue (other.queue), position (other.position)
{
}

MAudioPlaybackIterator::~MAudioPlaybackIterator () = default;

tresult MAudioPlaybackIterator::queryInterface (const TUID iid, void** obj)
{
	if (IPlaybackIterator::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IPlaybackIterator*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

namespace {

// A segment queue holds events only (PEventQueue takes them through
// insertSorted alone): no class test by name per step.
IPlaybackObject* playbackObjectOf (CmIDLink* link)
{
	return link ? static_cast<IPlaybackObject*> (static_cast<PEvent*> (link)) : nullptr;
}

} // namespace

IPlaybackObject* MAudioPlaybackIterator::next ()
{
	// No allocation, no lock: the queue is fixed once collected.
	CmIDLink* current = position;
	if (current)
		position = current->getNext ();
	return playbackObjectOf (current);
}

bool MAudioPlaybackIterator::done ()
{
	return position == nullptr;
}

IPlaybackObject* MAudioPlaybackIterator::first ()
{
	position = queue->getFirst ();
	return playbackObjectOf (position);
}

IPlaybackObject* MAudioPlaybackIterator::seek (double time)
{
	for (CmIDLink* link = queue->getFirst (); link; link = link->getNext ())
		if (static_cast<PEvent*> (link)->getEnd () >= time)
			return playbackObjectOf (link);
	return nullptr;
}

//------------------------------------------------------------------------
// Cutting cluster segments into parts
//------------------------------------------------------------------------
void ClusterSegmentCursor::init (PEventQueue* segments, double rate)
{
	queue = segments;
	sampleRate = rate;
	current = nullptr;
	position = 0;
	fresh = false;
}

PAudioSegment* ClusterSegmentCursor::takeNext ()
{
	while (queue && queue->size () > 0)
	{
		CmIDLink* first = queue->detachFirst (); // the queue's reference is ours now
		if (auto* segment = FCast<PAudioSegment> (first))
			return segment;
		if (first)
			first->release ();
	}
	return nullptr;
}

void ClusterSegmentCursor::releaseCurrent ()
{
	if (current)
		std::exchange (current, nullptr)->release ();
}

PAudioSegment* ClusterSegmentCursor::nextPiece ()
{
	if (!(sampleRate > 0.))
		return nullptr;
	auto samples = [this] (double seconds) { return int64 (std::llround (seconds * sampleRate)); };
	for (;;)
	{
		if (!current)
		{
			current = takeNext ();
			if (!current)
				return nullptr;
			fresh = true;
		}
		const int64 segmentStart = samples (current->getStart ());
		const int64 origin = samples (current->getStart () - current->getOffset ());
		const int64 segmentEnd = samples (current->getStart () + current->getLength ());
		if (fresh)
		{
			position = segmentStart - origin;
			fresh = false;
		}
		auto* cluster = FCast<AudioCluster> (current->getStream ());
		if (!cluster)
			return std::exchange (current, nullptr);
		AudioCluster::Table* table = cluster->acquireTable ();
		std::vector<AudioCluster::Piece> parts;
		if (table)
		{
			table->copyPieces (parts);
			table->release ();
		}
		size_t found = parts.size ();
		for (size_t i = 0; i < parts.size () && found == parts.size (); i++)
			if (parts[i].stream && (position <= 0 || parts[i].start + parts[i].length - 1 >= position))
				found = i;
		if (found == parts.size ())
		{
			releaseCurrent ();
			continue;
		}
		const AudioCluster::Piece& part = parts[found];
		int64 pieceStart = 0, pieceOffset = 0;
		if (position < part.start)
		{
			pieceStart = part.start + segmentStart - position;
			if (pieceStart >= segmentEnd)
			{
				releaseCurrent ();
				continue;
			}
			pieceOffset = part.offset;
		}
		else
		{
			pieceStart = position + origin;
			pieceOffset = part.offset + position - part.start;
		}
		auto* piece = new PAudioSegment (*current, false);
		piece->setData (static_cast<IAudioStream*> (part.stream));
		piece->setSourceStream (current->getSourceStream ());
		position = part.start + part.length;
		int64 pieceEnd = segmentEnd;
		bool more = false;
		if (position + origin < segmentEnd)
		{
			pieceEnd = position + origin;
			for (size_t i = found + 1; i < parts.size (); i++)
				if (parts[i].stream)
				{
					position = parts[i].start;
					more = segmentEnd >= parts[i].start + origin;
					break;
				}
		}
		if (!more)
			releaseCurrent ();
		piece->setStart (double (pieceStart) / sampleRate);
		piece->setLength (double (pieceEnd - pieceStart) / sampleRate);
		piece->setOffset (double (pieceOffset) / sampleRate);
		return piece;
	}
}

void MAudioCollector::shiftSegments (PEventQueue& queue, double time)
{
	if (time == 0)
		return;
	for (int32 i = 0; i < queue.size (); i++)
		if (auto* segment = FCast<PEvent> (queue.at (i)))
			segment->setStart (segment->getStart () + time);
}

AudioStream* MAudioCollector::getEventStream (MAudioEvent& event)
{
	PAudioClip* clip = event.getClip ();
	AudioStream* clipStream = clip ? clip->getCluster () : nullptr;
	if (!clipStream || (flags & kPlainStreams))
		return clipStream;
	MInterpolator* curve = event.getVolumeCurve ();
	if (!curve)
		return clipStream;
	IPtr<AudioStream>& cached = streamCache[&event];
	if (!cached)
		cached = IPtr<AudioStream>::adopt (new AudioVolumeCurveStream (clipStream, 0, curve, clipStream->getFrameCount ()));
	return cached.get ();
}

MAudioCollector::EventSamples MAudioCollector::computeEventSamples (MContext& context, MAudioEvent& event)
{
	// A slice asks for its own event's samples and for its crossfade
	// partners', which are its neighbours' events: the last few answers are
	// kept, so each event is converted once.
	for (const SamplesMemo& memo : samplesMemo)
		if (memo.event == &event && memo.context == &context)
			return memo.samples;
	const MContext::GlobalTimes t = context.getGlobalTimes (&event, event.getFadeInLength (), event.getFadeOutLength ());
	const EventSamples s = samplesFrom (t.start, t.length, t.offset, t.first, t.second);
	samplesMemo[memoNext] = SamplesMemo {&event, &context, s};
	memoNext = (memoNext + 1) % kSamplesMemo;
	return s;
}

MAudioCollector::EventSamples MAudioCollector::samplesFrom (double start, double length, double offset, double fadeIn,
                                                            double fadeOut) const
{
	EventSamples s {};
	s.start = toSamples (start);
	s.end = toSamples (start + length);
	// Where the clip's frame 0 lies in the project: the start less the
	// offset rounded once, as the cluster cursor places a segment's pieces.
	// Rounded each on its own (fractions of a frame after a drag or a
	// split), they put the clip a frame apart from that, and the two parts
	// of a split apart from each other: the mix jumped a frame there.
	s.origin = toSamples (start - offset);
	s.offset = s.start - s.origin;
	s.fadeIn = toSamples (fadeIn);
	s.fadeOut = toSamples (fadeOut);
	return s;
}

inline MAudioEvent* MAudioCollector::audioEventOf (const PlaySlice& slice)
{
	// Gathered samples belong to audio events only: no class test again.
	if (slice.gathered >= 0)
		return static_cast<MAudioEvent*> (slice.event);
	return FCast<MAudioEvent> (slice.event);
}

inline MAudioCollector::EventSamples MAudioCollector::samplesOf (MContext& context, const PlaySlice& slice,
                                                          MAudioEvent& event)
{
	if (slice.gathered >= 0 && size_t (slice.gathered) < gatheredCount)
		return gatheredFacts[size_t (slice.gathered)].samples;
	return computeEventSamples (context, event);
}

inline MAudioCollector::EventSamples MAudioCollector::partnerSamples (MContext& context, MAudioEvent& partner,
                                                               const PlaySlice* a, const PlaySlice* b)
{
	for (const PlaySlice* slice : {a, b})
		if (slice && slice->event == &partner)
			return samplesOf (context, *slice, partner);
	return computeEventSamples (context, partner);
}

inline void MAudioCollector::computeCrossfadeRegion (const MAudioEvent& earlier, EventSamples& a, EventSamples& b,
                                              int64& from, int64& to)
{
	if (earlier.isFlag2Clear ())
		a.fadeOut = b.fadeIn = std::max<int64> (0, a.end - b.start);
	from = std::min (a.end - a.fadeOut, b.start);
	to = std::max (a.end, b.start + b.fadeIn);
}

MAudioCollector::EventFacts MAudioCollector::factsFrom (MAudioEvent& event, double start, double length,
                                                        double offset, double fadeIn, double fadeOut) const
{
	return EventFacts {samplesFrom (start, length, offset, fadeIn, fadeOut),
	                   event.getPreviousCrossfadePartner (),
	                   event.getNextCrossfadePartner (),
	                   event.getClip (),
	                   event.getVolume (),
	                   event.isMuted ()};
}

inline const MAudioCollector::EventFacts& MAudioCollector::factsOf (MContext& context, const PlaySlice& slice,
                                                            MAudioEvent& event)
{
	if (slice.gathered >= 0 && size_t (slice.gathered) < gatheredCount)
		return gatheredFacts[size_t (slice.gathered)];
	readFacts = factsFrom (event, 0, 0, 0, 0, 0);
	readFacts.samples = computeEventSamples (context, event);
	return readFacts;
}

inline AudioCluster* MAudioCollector::clusterOf (PAudioClip* clip)
{
	if (clip != lastClip)
	{
		lastClip = clip;
		lastClipCluster = clip ? clip->getCluster () : nullptr;
	}
	return lastClipCluster;
}

inline bool MAudioCollector::canPlay (const EventFacts& facts)
{
	if (facts.muted && !(flags & kPlayMuted))
		return false;
	if (!(facts.volume > 0))
		return false;
	AudioCluster* cluster = clusterOf (facts.clip);
	return cluster && clusterOpens (cluster);
}

bool MAudioCollector::canPlay (MAudioEvent& event)
{
	return canPlay (EventFacts {{}, nullptr, nullptr, event.getClip (), event.getVolume (), event.isMuted ()});
}

inline AudioStream* MAudioCollector::streamOf (MAudioEvent& event, const EventFacts& facts)
{
	if (flags & kPlainStreams)
		return clusterOf (facts.clip);
	return getEventStream (event);
}

inline bool MAudioCollector::canPlayOf (const PlaySlice& slice, MAudioEvent& event)
{
	// Asked for a slice's event and again as its neighbours' partner: once
	// per gathered event.
	if (slice.gathered < 0 || size_t (slice.gathered) >= gatheredPlayable.size ())
		return canPlay (event);
	int8& known = gatheredPlayable[size_t (slice.gathered)];
	if (known < 0)
		known = canPlay (gatheredFacts[size_t (slice.gathered)]) ? 1 : 0;
	return known != 0;
}

inline bool MAudioCollector::partnerCanPlay (MAudioEvent& partner, const PlaySlice* a, const PlaySlice* b)
{
	for (const PlaySlice* slice : {a, b})
		if (slice && slice->event == &partner)
			return canPlayOf (*slice, partner);
	return canPlay (partner);
}

inline bool MAudioCollector::clusterOpens (AudioCluster* cluster)
{
	if (cluster == lastCluster)
		return lastClusterOpens;
	auto [at, added] = openedClusters.try_emplace (cluster, false);
	if (added)
		at->second = cluster->open ();
	lastCluster = cluster;
	lastClusterOpens = at->second;
	return lastClusterOpens;
}

void MAudioCollector::addSegment (PEventQueue& queue, MEvent* source, AudioStream* stream, int64 from, int64 to,
                                  int64 offset, float gain, AudioStream* sourceStream, bool crossfade)
{
	if (to <= from)
		return;
	auto segment = IPtr<PAudioSegment>::adopt (new PAudioSegment (stream));
	segment->setStart (toSeconds (from));
	segment->setEnd (toSeconds (to));
	segment->setOffset (toSeconds (offset));
	segment->gain = std::max (gain, 0.f);
	segment->source = source;
	if (sourceStream && sourceStream != stream)
		segment->setSourceStream (sourceStream);
	if (crossfade)
		segment->flags |= PAudioSegment::kCrossfadeSegment;
	queue.insertSorted (segment.get ());
}

bool MAudioCollector::addCrossfade (PEventQueue& queue, MEvent* source, MAudioEvent& earlier, EventSamples& a,
                                    AudioStream* first, MAudioEvent& later, EventSamples& b, AudioStream* second,
                                    int64 p, int64 e, int64 o, AudioStream* own, float ownVolume, int64& from,
                                    int64& to)
{
	computeCrossfadeRegion (earlier, a, b, from, to);
	if (!(to - from > kShortestCrossfade && to > p && from < e))
		return false;
	const int64 begin = std::max (p, from), end = std::min (e, to);
	if (flags & kPlainStreams)
	{
		// This event's own audio at its own volume.
		addSegment (queue, source, own, begin, end, o + (begin - p), ownVolume, nullptr, true);
		return true;
	}
	// The earlier event fades out from its fade-out start, the later one in
	// from its offset, shifted by the distance between the two.
	const int64 fadeOutStart = a.end - a.fadeOut;
	auto crossfade = IPtr<ACrossfadeStream>::adopt (new ACrossfadeStream (
	    first, fadeOutStart - a.origin, earlier.getFadeOutCurve (), (int32)a.fadeOut, second, b.offset,
	    later.getFadeInCurve (), (int32)b.fadeIn, (int32)(b.start - fadeOutStart), later.getVolume () / earlier.getVolume ()));
	addSegment (queue, source, crossfade.get (), begin, end, std::max<int64> (0, p - from), earlier.getVolume (), own,
	            true);
	return true;
}

bool MAudioCollector::isSeamless (MContext& context, const PlaySlice& first, const PlaySlice& second)
{
	MAudioEvent* a = audioEventOf (first);
	MAudioEvent* b = audioEventOf (second);
	if (!a || !b || !a->getClip () || a->getClip () != b->getClip () || std::fabs (second.start - first.end) > 0.0001)
		return false;
	EventSamples sa = samplesOf (context, first, *a);
	EventSamples sb = samplesOf (context, second, *b);
	const int64 touch = toSamples (first.end);
	return std::llabs ((sa.offset + (touch - sa.start)) - (sb.offset + (touch - sb.start))) <= 1;
}

void MAudioCollector::buildSlice (MContext& context, const PlaySlice& slice, PEventQueue& queue,
                                  const PlaySlice* previousSlice, PlaySlice* nextSlice)
{
	MAudioEvent* event = audioEventOf (slice);
	if (!event)
		return;
	MEvent* source = (flags & kSliceSource) ? slice.event : context.getContainer ();
	const bool plain = (flags & kPlainStreams) != 0;
	const EventFacts& facts = factsOf (context, slice, *event);
	EventSamples ev = facts.samples;
	int64 p = toSamples (slice.start);
	int64 e = toSamples (slice.end);
	int64 o = ev.offset + (p - ev.start);
	const int64 sliceStart = p, sliceEnd = e;
	AudioStream* stream = canPlayOf (slice, *event) ? streamOf (*event, facts) : nullptr;
	MAudioEvent* previous = facts.previousPartner;
	MAudioEvent* next = facts.nextPartner;
	if (previous && !partnerCanPlay (*previous, previousSlice, nextSlice))
		previous = nullptr;
	if (next && !partnerCanPlay (*next, nextSlice, previousSlice))
		next = nullptr;
	const float volume = facts.volume;

	if (stream)
	{
		if (previous)
		{
			EventSamples pe = partnerSamples (context, *previous, previousSlice, nextSlice);
			int64 from = 0, to = 0;
			// Plain streams play this event's own audio only.
			if (addCrossfade (queue, source, *previous, pe, plain ? nullptr : getEventStream (*previous), *event, ev,
			                  stream, p, e, o, stream, volume, from, to))
			{
				o += to - p;
				p = to;
			}
		}
		else if (ev.fadeIn > 0 && ev.start + ev.fadeIn > p && !plain && event->getFadeInCurve ())
		{
			const int64 fadeEnd = ev.start + ev.fadeIn;
			auto fade = IPtr<AudioVolumeCurveStream>::adopt (
			    new AudioVolumeCurveStream (stream, ev.offset, event->getFadeInCurve (), ev.fadeIn));
			addSegment (queue, source, fade.get (), std::max (p, ev.start), std::min (e, fadeEnd),
			            std::max<int64> (0, p - ev.start), volume, stream, false);
			o += fadeEnd - p;
			p = fadeEnd;
		}
		if (next)
		{
			EventSamples ne = partnerSamples (context, *next, nextSlice, previousSlice);
			int64 from = 0, to = 0;
			if (addCrossfade (queue, source, *event, ev, stream, *next, ne, plain ? nullptr : getEventStream (*next), p,
			                  e, o, stream, volume, from, to))
				e = std::max (p, from);
		}
		else if (ev.fadeOut > 0 && ev.end - ev.fadeOut < e && !plain && event->getFadeOutCurve ())
		{
			const int64 fadeStart = ev.end - ev.fadeOut;
			auto fade = IPtr<AudioVolumeCurveStream>::adopt (new AudioVolumeCurveStream (
			    stream, fadeStart - ev.origin, event->getFadeOutCurve (), ev.fadeOut + kShortestCrossfade, ev.fadeOut));
			addSegment (queue, source, fade.get (), std::max (fadeStart, p), e, std::max<int64> (0, p - fadeStart),
			            volume, stream, false);
			e = std::max (p, fadeStart);
		}
		// Automatic fades at the edges the event's own fades leave alone.
		const MAutoFadeSetting* setting = autoFades;
		const int64 length = setting ? toSamples (setting->fadeLength) : 0;
		if (setting && !plain && (flags & kNoAutoFades) == 0 && length > 0 &&
		    2 * length < toSamples (slice.end) - toSamples (slice.start))
		{
			const bool ownFadeIn = ev.fadeIn > 0 && event->getFadeInCurve ();
			const bool ownFadeOut = ev.fadeOut > 0 && event->getFadeOutCurve ();
			const int64 half = length / 2;
			bool forceFadeOut = false;
			// An automatic crossfade into the slice that starts where this one ends.
			MAudioEvent* following = nextSlice ? audioEventOf (*nextSlice) : nullptr;
			if ((setting->flags & MAutoFadeSetting::kAutoCrossfade) && setting->getCrossfadeInCurve () &&
			    setting->getCrossfadeOutCurve () && following && !next && e == sliceEnd &&
			    std::fabs (nextSlice->start - slice.end) <= 0.0001 && !isSeamless (context, slice, *nextSlice) &&
			    !(ownFadeIn && ev.start + ev.fadeIn >= e - half) && !ownFadeOut &&
			    toSamples (nextSlice->end) - toSamples (nextSlice->start) > 2 * length)
			{
				EventSamples ne = samplesOf (context, *nextSlice, *following);
				const int64 nextStart = toSamples (nextSlice->start);
				const int64 nextPosition = ne.offset + (nextStart - ne.start);
				AudioStream* nextStream = canPlayOf (*nextSlice, *following) ? getEventStream (*following) : nullptr;
				if (!nextStream || nextPosition < half || stream->getFrameCount () < o + (e - p) + length - half)
				{
					nextSlice->order = kAutoFadeInMark;
					forceFadeOut = true;
				}
				else
				{
					auto crossfade = IPtr<ACrossfadeStream>::adopt (new ACrossfadeStream (
					    stream, o + (e - p) - half, setting->getCrossfadeOutCurve (), (int32)length, nextStream,
					    nextPosition - half, setting->getCrossfadeInCurve (), (int32)length, 0,
					    volume > 0 ? following->getVolume () / volume : 1.f));
					addSegment (queue, source, crossfade.get (), e - half, e - half + length, 0, volume, stream, true);
					e -= half;
					nextSlice->start += toSeconds (length - half);
					nextSlice->order = kAfterAutoCrossfadeMark;
				}
			}
			const bool fadeInAsked = ((setting->flags & MAutoFadeSetting::kAutoFadeIn) || slice.order == kAutoFadeInMark);
			if (fadeInAsked && slice.order != kAfterAutoCrossfadeMark && setting->getFadeInCurve () && !previous &&
			    !(previousSlice && isSeamless (context, *previousSlice, slice)) &&
			    p == sliceStart && !(ownFadeIn && ev.start + ev.fadeIn > sliceStart) &&
			    p + length < ev.end - (ownFadeOut ? ev.fadeOut : 0) && p + length <= e)
			{
				auto fade = IPtr<AudioVolumeCurveStream>::adopt (
				    new AudioVolumeCurveStream (stream, o, setting->getFadeInCurve (), length));
				addSegment (queue, source, fade.get (), p, p + length, 0, volume, stream, false);
				o += length;
				p += length;
			}
			if (((setting->flags & MAutoFadeSetting::kAutoFadeOut) || forceFadeOut) && setting->getFadeOutCurve () &&
			    !next && !ownFadeOut && !(nextSlice && isSeamless (context, slice, *nextSlice)) && e == sliceEnd &&
			    !(ownFadeIn && ev.start + ev.fadeIn >= e - length) && e - length >= p)
			{
				auto fade = IPtr<AudioVolumeCurveStream>::adopt (
				    new AudioVolumeCurveStream (stream, o + (e - length - p), setting->getFadeOutCurve (), length));
				addSegment (queue, source, fade.get (), e - length, e, 0, volume, stream, false);
				e -= length;
			}
		}
	}
	else
	{
		// Only the partners' halves of the crossfades sound.
		if (previous)
		{
			EventSamples pe = partnerSamples (context, *previous, previousSlice, nextSlice);
			int64 from = 0, to = 0;
			computeCrossfadeRegion (*previous, pe, ev, from, to);
			const int64 fadeOutStart = pe.end - pe.fadeOut;
			AudioStream* partner = getEventStream (*previous);
			if (to - from > kShortestCrossfade && to > p && from < e && partner && previous->getFadeOutCurve ())
			{
				auto fade = IPtr<AudioVolumeCurveStream>::adopt (
				    new AudioVolumeCurveStream (partner, fadeOutStart - pe.origin, previous->getFadeOutCurve (),
				                                pe.fadeOut + kShortestCrossfade, pe.fadeOut));
				addSegment (queue, source, fade.get (), std::max (fadeOutStart, p), e,
				            std::max<int64> (0, p - fadeOutStart), previous->getVolume (), partner, false);
				e = std::max (p, fadeOutStart);
			}
		}
		if (next)
		{
			EventSamples ne = partnerSamples (context, *next, nextSlice, previousSlice);
			int64 from = 0, to = 0;
			computeCrossfadeRegion (*event, ev, ne, from, to);
			AudioStream* partner = getEventStream (*next);
			if (to - from > kShortestCrossfade && to > p && from < e && partner && next->getFadeInCurve ())
			{
				const int64 fadeEnd = std::min (e, ne.start + ne.fadeIn);
				auto fade = IPtr<AudioVolumeCurveStream>::adopt (
				    new AudioVolumeCurveStream (partner, ne.offset, next->getFadeInCurve (), ne.fadeIn));
				addSegment (queue, source, fade.get (), std::max (ne.start, p), fadeEnd,
				            std::max<int64> (0, p - ne.start), next->getVolume (), partner, false);
				o += fadeEnd - p;
				p = std::max (p, fadeEnd);
			}
		}
	}
	if (e > p)
		addSegment (queue, source, stream, p, e, o, volume, nullptr, false);
}
