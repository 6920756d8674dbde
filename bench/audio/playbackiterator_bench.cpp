// The playback iterator a track hands out: a track of 10,000 audio events
// with fades, crossfade partners and overlaps collected into an iterator and
// walked, against flattening the same events, kept as a sorted vector, by
// hand into the same segments (each event plays until the next one starts,
// the later one winning) and walking them: once from its stretches
// computed beforehand, once reading the events' times from the model. The
// collector reads the track's flat copy of its events; it is also timed
// after one event was edited and after the copy was read anew.
#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/nodes/mlistnode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int32 kEvents = 10000;
constexpr double kRate = 44100.;

struct Track
{
	IPtr<PAudioClip> clip;
	IPtr<MAudioTrackEvent> track;
	/** The events' stretches, sorted by start: start, end, offset (seconds). */
	struct Range
	{
		double start, end, offset;
		MAudioEvent* event;
	};
	std::vector<Range> sorted;

	Track ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleSize (32);
		memory->setSampleFormat (2);
		memory->setSampleRate (float (kRate));
		std::vector<float> frames (size_t (kRate) * 20, 0.25f);
		memory->write (int32 (frames.size ()), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		track = adoptPtr (new MAudioTrackEvent (nullptr, MTrackConnection (), u"Audio"));
		std::mt19937 random (11);
		std::uniform_real_distribution<double> size (1, 8);
		double at = 0;
		MAudioEvent* previous = nullptr;
		for (int32 i = 0; i < kEvents; i++)
		{
			auto* event = new MAudioEvent (clip.get ());
			const double seconds = size (random);
			event->setStart (at);
			event->setLength (std::llround (seconds * kRate));
			event->setFadeInLength (2205);
			event->setFadeOutLength (2205);
			// Every other event overlaps its predecessor by 0.2 s as its crossfade partner.
			if (previous && i % 2 == 1)
				previous->linkCrossfadePartner (event);
			track->getChildNode ()->insertChild (event);
			sorted.push_back ({at, at + seconds, 0, event});
			previous = event;
			at += seconds - (i % 2 == 0 ? 0.2 : 0.);
		}
		std::stable_sort (sorted.begin (), sorted.end (), [] (const Range& a, const Range& b) { return a.start < b.start; });
	}
	~Track ()
	{
		for (const Range& range : sorted)
			range.event->linkCrossfadePartner (nullptr);
	}
};

Track& shared ()
{
	static Track track;
	return track;
}

double collectAndWalk (Track& t)
{
	auto iterator = IPtr<MAudioPlaybackIterator>::adopt (MAudioCollector::createPlaybackIterator (t.track.get (), false));
	double sum = 0;
	while (IPlaybackObject* object = iterator->next ())
		sum += object->getLength ();
	return sum;
}

// The track's flat copy of its events made by an earlier collection, as
// it is while a track plays on.
void BM_PlaybackIteratorCollect (benchmark::State& state)
{
	Track& t = shared ();
	collectAndWalk (t);
	for (auto _ : state)
		benchmark::DoNotOptimize (collectAndWalk (t));
	state.SetItemsProcessed (state.iterations () * kEvents);
}

// After one event was edited (its volume, told as a command tells it):
// that entry of the copy is read again.
void BM_PlaybackIteratorCollectAfterEdit (benchmark::State& state)
{
	Track& t = shared ();
	MDataNode* node = t.track->getChildNode ();
	MAudioEvent* edited = t.sorted[kEvents / 2].event;
	collectAndWalk (t);
	for (auto _ : state)
	{
		edited->setVolume (edited->getVolume () == 1.f ? 0.5f : 1.f);
		node->childChanged (edited, true);
		benchmark::DoNotOptimize (collectAndWalk (t));
	}
	edited->setVolume (1.f);
	node->childChanged (edited, true);
	state.SetItemsProcessed (state.iterations () * kEvents);
}

// After a change of the node as a whole (children came or went): the copy
// is read anew from the model, then collected.
void BM_PlaybackIteratorCollectAfterRebuild (benchmark::State& state)
{
	Track& t = shared ();
	MDataNode* node = t.track->getChildNode ();
	for (auto _ : state)
	{
		node->markChanged (MDataNode::kChildAddedOrRemoved);
		benchmark::DoNotOptimize (collectAndWalk (t));
	}
	node->clearChanged (MDataNode::kChildAddedOrRemoved);
	state.SetItemsProcessed (state.iterations () * kEvents);
}

// By hand: the sorted vector cut where the next event starts, one segment
// per stretch on the clip's stream, into a queue, then walked.
void BM_PlaybackFlattenByHand (benchmark::State& state)
{
	Track& t = shared ();
	AudioStream* stream = t.clip->getCluster ();
	for (auto _ : state)
	{
		PEventQueue queue;
		for (size_t i = 0; i < t.sorted.size (); i++)
		{
			const Track::Range& range = t.sorted[i];
			const double end = i + 1 < t.sorted.size () ? std::min (range.end, t.sorted[i + 1].start) : range.end;
			if (end <= range.start)
				continue;
			auto segment = IPtr<PAudioSegment>::adopt (new PAudioSegment (stream));
			segment->setStart (std::llround (range.start * kRate) / kRate);
			segment->setEnd (std::llround (end * kRate) / kRate);
			segment->setOffset (range.offset);
			segment->gain = range.event->getVolume ();
			segment->source = static_cast<MEvent*> (range.event);
			queue.insertSorted (segment.get ());
		}
		double sum = 0;
		for (CmIDLink* link = queue.getFirst (); link; link = link->getNext ())
			sum += static_cast<PEvent*> (link)->getLength ();
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}

// By hand from the model: the same sorted vector of the track's events,
// their times read through the track's context as the collector reads
// them, each event playing until the next one starts.
void BM_PlaybackFlattenByHandFromModel (benchmark::State& state)
{
	Track& t = shared ();
	AudioStream* stream = t.clip->getCluster ();
	std::vector<MAudioEvent*> events;
	for (const Track::Range& range : t.sorted)
		events.push_back (range.event);
	for (auto _ : state)
	{
		auto context = IPtr<MContext>::adopt (new MContext (t.track.get ()));
		auto inner = IPtr<MContext>::adopt (new MContext (context.get (), t.track.get ()));
		PEventQueue queue;
		double nextStart = 0;
		for (size_t i = 0; i < events.size (); i++)
		{
			MAudioEvent* event = events[i];
			const double start = i == 0 ? inner->getGlobalStart (event) : nextStart;
			double end = start + inner->getGlobalLength (event);
			if (i + 1 < events.size ())
			{
				nextStart = inner->getGlobalStart (events[i + 1]);
				end = std::min (end, nextStart);
			}
			if (end <= start)
				continue;
			auto segment = IPtr<PAudioSegment>::adopt (new PAudioSegment (stream));
			segment->setStart (std::llround (start * kRate) / kRate);
			segment->setEnd (std::llround (end * kRate) / kRate);
			segment->setOffset (std::llround (inner->getGlobalOffset (event) * kRate) / kRate);
			segment->gain = event->getVolume ();
			segment->source = static_cast<MEvent*> (event);
			queue.insertSorted (segment.get ());
		}
		double sum = 0;
		for (CmIDLink* link = queue.getFirst (); link; link = link->getNext ())
			sum += static_cast<PEvent*> (link)->getLength ();
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}

} // namespace

BENCHMARK (BM_PlaybackIteratorCollect)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlaybackIteratorCollectAfterEdit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlaybackIteratorCollectAfterRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlaybackFlattenByHand)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlaybackFlattenByHandFromModel)->Unit (benchmark::kMillisecond);
