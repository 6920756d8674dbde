// The marker window's list of 10,000 markers, filtered to position markers
// and sorted by each column, against std::sort of the same pointers with the
// same comparison; and removing a user attribute that 10,000 markers carry
// as one undo step, against a plain loop taking the key off every marker.
#include "components/fdefaults.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkerlist.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/muserattributecommands.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tracks/mtracklist.h"
#include "ui/controls/ucolumnlist.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32 kMarkers = 10000;

// A project whose marker track holds 10,000 markers (every third a cycle
// marker) with shuffled names, IDs and lengths, a comment and a user number.
struct MarkerListBench
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Marker"));
	PMarkerAttributeSettings* settings = nullptr;
	String level;
	std::vector<MMarkerEvent*> markers;

	MarkerListBench ()
	{
		FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0);
		root->getTrackList ()->insertChild (track.get ());
		settings = getMarkerAttributeSettings (root.get ());
		level = String (settings->addUserAttribute (u"Level", kMarkerAttributeNumber));
		MDataNode* node = track->getChildNode ();
		for (int32 i = 0; i < kMarkers; i++)
		{
			const int32 shuffled = (int32)(((int64)i * 7919) % kMarkers);
			const std::u16string name = u"Take " + std::u16string (1, char16 (u'A' + shuffled % 26)) +
			                            std::u16string (1, char16 (u'a' + (shuffled / 26) % 26));
			MMarkerEvent* marker = i % 3 == 2 ? new MRangeMarkerEvent (i * 0.5, 0.1 + shuffled * 0.001, name.c_str (), shuffled + 1)
			                                  : new MMarkerEvent (i * 0.5, name.c_str (), shuffled + 1);
			setMarkerUserValue (marker, "User:STR_MAComment", FVariant (name.c_str ()));
			setMarkerUserValue (marker, level.text8 (), FVariant (double (shuffled % 97)));
			node->insertChild (marker);
			markers.push_back (marker);
		}
		root->applyPendingUpdates ();
	}
	~MarkerListBench ()
	{
		root->getTrackList ()->removeChild (track.get ());
		root->applyPendingUpdates ();
		FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0);
	}
	FilteredMarkerList& list () { return *MarkerListAccessor::getFilteredList (track.get ()); }
};

// Columns 1 "ID", 3 "End", 4 "Length", 6 "Description", 7 "Comment", 34 the user number.
const std::vector<int64> kColumns = {1, 3, 4, 6, 7, 34};

void listFilteredAndSorted (benchmark::State& state)
{
	MarkerListBench bench;
	FilteredMarkerList& list = bench.list ();
	bench.settings->getListColumns ()->setSortColumn ((int32)state.range (0));
	list.setTypeFilter (FilteredMarkerList::kPositionMarkers);
	for (auto _ : state)
	{
		list.rebuild ();
		benchmark::DoNotOptimize (list.at (0));
	}
	state.SetLabel (std::to_string (list.count ()) + " rows");
}

// The same markers filtered into a vector and sorted with the same comparison.
void stdSortOfTheSamePointers (benchmark::State& state)
{
	MarkerListBench bench;
	FilteredMarkerList& list = bench.list ();
	bench.settings->getListColumns ()->setSortColumn ((int32)state.range (0));
	std::vector<MMarkerEvent*> sorted;
	for (auto _ : state)
	{
		sorted.clear ();
		for (MMarkerEvent* marker : bench.markers)
			if (marker->isZeroLength ())
				sorted.push_back (marker);
		std::sort (sorted.begin (), sorted.end (),
		           [&] (MMarkerEvent* a, MMarkerEvent* b) { return list.compareMarkers (a, b) < 0; });
		benchmark::DoNotOptimize (sorted.data ());
	}
}

// One undo step removing the attribute (the values remembered for undo);
// undo puts attribute and values back for the next round.
void removeUserAttributeAsOneStep (benchmark::State& state)
{
	MarkerListBench bench;
	for (auto _ : state)
	{
		const char8* id = bench.settings->findIDString (u"Level", kMarkerAttributeNumber, true);
		auto command = IPtr<MRemoveUserAttributeCommand>::adopt (new MRemoveUserAttributeCommand (id, bench.settings));
		command->submit (u"Remove Marker Attribute", bench.root.get ());
		state.PauseTiming ();
		bench.root->getActionProcessor ()->undo ();
		state.ResumeTiming ();
	}
}

// A plain loop taking the key off every marker's user attribute set.
void plainLoopRemovingTheKey (benchmark::State& state)
{
	MarkerListBench bench;
	const String key (bench.level);
	for (auto _ : state)
	{
		for (MMarkerEvent* marker : bench.markers)
			removeMarkerUserValue (marker, key.text8 ());
		state.PauseTiming ();
		for (MMarkerEvent* marker : bench.markers)
			setMarkerUserValue (marker, key.text8 (), FVariant (1.));
		state.ResumeTiming ();
	}
}

void columnArgs (benchmark::internal::Benchmark* b)
{
	for (int64 column : kColumns)
		b->Arg (column);
}

} // namespace

BENCHMARK (listFilteredAndSorted)->Apply (columnArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (stdSortOfTheSamePointers)->Apply (columnArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (removeUserAttributeAsOneStep)->Unit (benchmark::kMillisecond);
BENCHMARK (plainLoopRemovingTheKey)->Unit (benchmark::kMillisecond);
