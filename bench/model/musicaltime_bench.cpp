// Inserting two seconds of time into a project of 10,000 markers, 1,000
// tempo changes and 1,000 signature changes (the project-wide "Insert
// Silence" over its marker, tempo and signature tracks: the time action
// prepared, committed as one step and undone), against shifting the same
// points by hand, every point after the insert moved on, then back: kept in
// sorted plain arrays of their positions; kept in sorted arrays of records
// as a program keeping markers by hand holds them (position, length,
// number, flags, name); and, the floor of any edit of the project's own
// objects, the model's events themselves walked in their lists with no
// command, undo record or notification. The project is made anew for each
// run after the last one was freed, as a project opened after another one
// is: where its events lie then is part of what is measured. The same insert
// over each track alone (the others holding only their first event) against
// the same track's points shifted by hand gives each track's share.
#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
#include "model/data/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32 kMarkers = 10000;
constexpr int32 kTempos = 1000;
constexpr int32 kSignatures = 1000;
constexpr double kInsertAt = 10.;
constexpr double kInsertLength = 2.;

/** How many points each track holds; the benchmarks' argument picks one
 * track alone (1 markers, 2 tempo, 3 signatures), all three (0) or none (4:
 * every track holding only its first event, what the edit costs itself). */
struct Counts
{
	int32 markers = kMarkers, tempos = kTempos, signatures = kSignatures;

	static Counts of (int64 track)
	{
		if (track == 0)
			return {};
		if (track == 4)
			return {0, 1, 1};
		return {track == 1 ? kMarkers : 0, track == 2 ? kTempos : 1, track == 3 ? kSignatures : 1};
	}
};

struct MusicalProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));

	explicit MusicalProject (const Counts& counts = {})
	{
		root->activate ();
		auto* markers = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
		for (int32 i = 0; markers && i < counts.markers; i++)
			markers->getChildNode ()->insertChild (i % 4 == 0 ? static_cast<MMarkerEvent*> (new MRangeMarkerEvent (
			                                                        i * 0.5, 0.25, u"", i / 4 + 1))
			                                                  : new MMarkerEvent (i * 0.5, u"", i + 1));
		auto* tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempo->getTempoNode ()->newAccessor (MAccessor::kWrite));
			for (int32 i = 1; i < counts.tempos; i++)
				writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (i % 2 ? 120.f : 126.f), 0.,
				                                 i * 1920., 0));
		}
		auto* signatures = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
		{
			IPtr<MAccessor> writer =
			    IPtr<MAccessor>::adopt (signatures->getChildNode ()->newAccessor (MAccessor::kWrite));
			for (int32 i = 1; i < counts.signatures; i++)
				writer->insert (new MTimeSignatureEvent (i * 2, i % 2 ? int16 (3) : int16 (4), 4));
		}
		root->applyPendingUpdates ();
	}
	~MusicalProject () { root->deactivate (); }
};

void insertTimeOverTheMusicalTracks (benchmark::State& state)
{
	MusicalProject project (Counts::of (state.range (0)));
	for (auto _ : state)
	{
		MCommandPreparer preparer (project.root.get ());
		MInsertTimeAction action (preparer, kInsertAt, kInsertLength, false, true);
		project.root->traverse (action, true, true);
		benchmark::DoNotOptimize (preparer.commit (u"Insert Silence"));
		project.root->applyPendingUpdates ();
		project.root->getActionProcessor ()->undo ();
		project.root->applyPendingUpdates ();
	}
}

// The same insert at a place that changes every round (six places, more
// than the tables a track keeps of its last shifts): each do counts its
// tables on from the last ones, as a new edit does, while each undo finds
// the tables before it kept. All three tracks.
void insertTimeAtChangingPlaces (benchmark::State& state)
{
	MusicalProject project;
	int32 round = 0;
	for (auto _ : state)
	{
		MCommandPreparer preparer (project.root.get ());
		MInsertTimeAction action (preparer, kInsertAt + (round++ % 6), kInsertLength, false, true);
		project.root->traverse (action, true, true);
		benchmark::DoNotOptimize (preparer.commit (u"Insert Silence"));
		project.root->applyPendingUpdates ();
		project.root->getActionProcessor ()->undo ();
		project.root->applyPendingUpdates ();
	}
}

// The same points in plain sorted arrays: marker starts in seconds, tempo
// positions in ticks, signature bars; each moved on past the insert and
// back again.
void shiftSortedArraysByHand (benchmark::State& state)
{
	const Counts counts = Counts::of (state.range (0));
	std::vector<double> markers, tempos;
	std::vector<int64> bars;
	for (int32 i = 0; i < counts.markers; i++)
		markers.push_back (i * 0.5);
	for (int32 i = 0; i < counts.tempos; i++)
		tempos.push_back (i * 1920.);
	for (int32 i = 0; i < counts.signatures; i++)
		bars.push_back (i * 2);
	const double insertTicks = kInsertAt * 960., lengthTicks = kInsertLength * 960.;
	const int64 insertBar = 5, lengthBars = 1;
	for (auto _ : state)
	{
		for (double sign : {1., -1.})
		{
			for (auto it = std::lower_bound (markers.begin (), markers.end (), kInsertAt); it != markers.end (); ++it)
				*it += sign * kInsertLength;
			for (auto it = std::upper_bound (tempos.begin (), tempos.end (), insertTicks); it != tempos.end (); ++it)
				*it += sign * lengthTicks;
			for (auto it = std::upper_bound (bars.begin (), bars.end (), insertBar); it != bars.end (); ++it)
				*it += int64 (sign) * lengthBars;
		}
		benchmark::DoNotOptimize (markers.data ());
		benchmark::DoNotOptimize (tempos.data ());
		benchmark::DoNotOptimize (bars.data ());
	}
}

// Sorted arrays of records: markers with their length, number, flags and
// name, tempo changes with their tempo and type, signatures with their
// numerator and denominator.
void shiftSortedRecordsByHand (benchmark::State& state)
{
	struct Marker
	{
		double start, length;
		int32 id;
		uint32 flags;
		std::u16string name;
	};
	struct Tempo
	{
		double ticks;
		float secondsPerQuarter;
		int32 type;
	};
	struct Signature
	{
		int64 bar;
		int16 numerator, denominator;
	};
	std::vector<Marker> markers;
	std::vector<Tempo> tempos;
	std::vector<Signature> signatures;
	for (int32 i = 0; i < kMarkers; i++)
		markers.push_back ({i * 0.5, i % 4 == 0 ? 0.25 : 0., i + 1, 0, u""});
	for (int32 i = 0; i < kTempos; i++)
		tempos.push_back ({i * 1920., 0.5f, 0});
	for (int32 i = 0; i < kSignatures; i++)
		signatures.push_back ({i * 2, 4, 4});
	const double insertTicks = kInsertAt * 960., lengthTicks = kInsertLength * 960.;
	const int64 insertBar = 5, lengthBars = 1;
	for (auto _ : state)
	{
		for (double sign : {1., -1.})
		{
			auto m = std::lower_bound (markers.begin (), markers.end (), kInsertAt,
			                           [] (const Marker& a, double t) { return a.start < t; });
			for (; m != markers.end (); ++m)
				m->start += sign * kInsertLength;
			auto t = std::upper_bound (tempos.begin (), tempos.end (), insertTicks,
			                           [] (double at, const Tempo& a) { return at < a.ticks; });
			for (; t != tempos.end (); ++t)
				t->ticks += sign * lengthTicks;
			auto b = std::upper_bound (signatures.begin (), signatures.end (), insertBar,
			                           [] (int64 at, const Signature& a) { return at < a.bar; });
			for (; b != signatures.end (); ++b)
				b->bar += int64 (sign) * lengthBars;
		}
		benchmark::DoNotOptimize (markers.data ());
		benchmark::DoNotOptimize (tempos.data ());
		benchmark::DoNotOptimize (signatures.data ());
	}
}

// The project's own events walked in their lists and moved where they
// stand, then back: no command, no undo record, no notification, no tempo
// map refreshed.
void shiftModelEventsByHand (benchmark::State& state)
{
	MusicalProject project;
	auto* markers = FCast<MListNode> (FCast<MMarkerTrackEvent> (project.root->getMarkerTrack ())->getChildNode ());
	auto* signatures = FCast<MListNode> (FCast<MSignatureTrackEvent> (project.root->getSignatureTrack ())->getChildNode ());
	MDataNode* tempo = FCast<MTempoTrackEvent> (project.root->getTempoTrack ())->getTempoNode ();
	const double insertTicks = kInsertAt * 960., lengthTicks = kInsertLength * 960.;
	const double insertBar = 5, lengthBars = 1;
	auto shiftList = [] (MListNode* list, double from, double by) {
		for (CmIDLink* link = list->getChildren ().getFirst (); link; link = link->getNext ())
			if (auto* event = static_cast<MEvent*> (link); event->getStart () >= from)
				event->setStart (event->getStart () + by);
	};
	for (auto _ : state)
	{
		for (double sign : {1., -1.})
		{
			shiftList (markers, kInsertAt, sign * kInsertLength);
			shiftList (signatures, insertBar + 0.5, sign * lengthBars);
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (tempo->newAccessor (MAccessor::kUnlocked));
			while (!accessor->isDone ())
				if (MEvent* event = accessor->next (); event->getStart () > insertTicks)
					event->setStart (event->getStart () + sign * lengthTicks);
		}
		benchmark::ClobberMemory ();
	}
}

// The floor of an edit whose readers on the audio thread see immutable
// tables made anew (before the tables kept blocks and versions): the tempo
// map's and the signature list's points made anew after the insert and
// again after its undo, by hand (a new array each, a copy
// of the last one whose points after the insert are moved on in place, the
// seconds and the starts counted on over them as the conversions need),
// with no event, command or undo record. Argument as above (0 both
// tables, 2 the tempo map alone, 3 the signature list alone).
void publishTablesByHand (benchmark::State& state)
{
	const Counts counts = Counts::of (state.range (0));
	std::vector<MTempoPoint> tempos ((size_t)counts.tempos);
	for (int32 i = 0; i < counts.tempos; i++)
		tempos[size_t (i)] = {i * 1920., 0., MTempoEvent::secondsPerQuarterOf (i % 2 ? 120.f : 126.f), 0};
	for (size_t i = 1; i < tempos.size (); i++)
		tempos[i].seconds = tempos[i - 1].seconds + MTempoMap::segmentSeconds (tempos[i - 1], tempos[i]);
	std::vector<MSignaturePoint> signatures ((size_t)counts.signatures);
	for (int32 i = 0; i < counts.signatures; i++)
	{
		MSignaturePoint& point = signatures[size_t (i)];
		point.bar = i * 2;
		point.numerator = i % 2 ? int16 (3) : int16 (4);
		MSignatureList::lengthsOf (point.numerator, point.denominator, point.beatLength, point.barLength);
		if (i > 0)
			point.start = signatures[size_t (i - 1)].start + (point.bar - signatures[size_t (i - 1)].bar) *
			                                                     signatures[size_t (i - 1)].barLength;
	}
	const double insertTicks = kInsertAt * 960., lengthTicks = kInsertLength * 960.;
	const int64 insertBar = 5, lengthBars = 1;
	for (auto _ : state)
	{
		for (double sign : {1., -1.})
		{
			if (counts.tempos > 1)
			{
				auto* next = new std::vector<MTempoPoint> (tempos);
				MTempoPoint* points = next->data ();
				for (size_t i = 1; i < next->size (); i++)
					if (points[i].position > insertTicks)
					{
						points[i].position += sign * lengthTicks;
						points[i].seconds = points[i - 1].seconds + MTempoMap::segmentSeconds (points[i - 1], points[i]);
					}
				tempos.swap (*next);
				benchmark::DoNotOptimize (tempos.data ());
				delete next;
			}
			if (counts.signatures > 1)
			{
				auto* next = new std::vector<MSignaturePoint> (signatures);
				MSignaturePoint* points = next->data ();
				for (size_t i = 1; i < next->size (); i++)
					if (points[i].bar > insertBar)
					{
						points[i].bar += int64 (sign) * lengthBars;
						const MSignaturePoint& previous = points[i - 1];
						points[i].start = previous.start + (points[i].bar - previous.bar) * previous.barLength;
						points[i - 1].end = points[i].start;
					}
				signatures.swap (*next);
				benchmark::DoNotOptimize (signatures.data ());
				delete next;
			}
		}
	}
}

} // namespace

// Argument 0: all three tracks; 1, 2, 3: the markers, the tempo changes or
// the signatures alone; 4: none. One unit for the ratios.
BENCHMARK (insertTimeOverTheMusicalTracks)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (insertTimeAtChangingPlaces)->Unit (benchmark::kMicrosecond);
BENCHMARK (shiftSortedArraysByHand)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK (shiftSortedRecordsByHand)->Unit (benchmark::kMicrosecond);
BENCHMARK (shiftModelEventsByHand)->Unit (benchmark::kMicrosecond);
BENCHMARK (publishTablesByHand)->Arg (0)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);
