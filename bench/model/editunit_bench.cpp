// The edit unit, the shared event order and the selection edits against
// what an editor would write without them.
//
// Walk: 100,000 events in 64 track lists, each event visited through the
// unit's walk (forEachEvent over its 64 contexts, the selected ones
// collected with their contexts) against a plain loop over the same 64
// lists' read accessors doing the same. Ratio: the unit's time over the
// plain loop's (goal 1.5 at most).
//
// Order: 100,000 audio-like events (priority-ordered, some muted) sorted in
// the shared event order (sortEventsInOrder) against std::sort of the same
// pointers on their start times. Ratio: the order's time over std::sort's
// (goal 1.3 at most).
//
// Mute: 10,000 selected events muted as one step through the unit
// (muteSelection: the selection's events, the edit methods' commands, one
// commit), then undone and redone, against a macro of the model's mute
// commands for the same events submitted as one step, undone and redone.
// Ratio: the unit's time over the plain macro's (goal 1.2 at most).
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/edit/meditunit.h"
#include "model/edit/meventorder.h"
#include "model/edit/meventselection.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kContexts = 64;
constexpr int kEvents = 100000;
constexpr int kMuted = 10000;

struct BenchUnit : UView, MEditUnit
{
	BenchUnit () : UView (URect (0, 0, 100, 100)) {}
	UView* getView () const override { return const_cast<BenchUnit*> (this); }
	GSelection* getSelection () override { return selection.get (); }
	IPtr<GSelection> selection = adoptPtr<GSelection> (new MEventSelection (this, this));
};

struct BenchProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<MListNode*> lists;
	BenchUnit unit;

	/** eventsInAll spread over the tracks; every selectEvery-th selected. */
	BenchProject (int eventsInAll, int selectEvery)
	{
		root->setLength (100000.);
		MTrackList* trackList = root->getTrackList ();
		const int perTrack = eventsInAll / kContexts;
		for (int t = 0; t < kContexts; t++)
		{
			const std::string name = "Track " + std::to_string (t + 1);
			auto node = IPtr<MListNode>::adopt (new MListNode (String (name.c_str ()).text16 ()));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			trackList->insertChild (track);
			{
				MListAccessor writer (node.get (), MAccessor::kWrite);
				for (int e = 0; e < perTrack; e++)
				{
					auto* note = new MTestNote (e * 2.0, 1.5);
					note->setSelected ((t * perTrack + e) % selectEvery == 0);
					writer.insert (note);
				}
			}
			lists.push_back (node.get ());
			auto context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
			unit.appendContext (context.get ());
		}
	}
};

void editUnitWalk (benchmark::State& state)
{
	BenchProject project (kEvents, 7);
	std::vector<std::pair<MEvent*, MEditContext*>> found;
	found.reserve (kEvents);
	for (auto _ : state)
	{
		found.clear ();
		project.unit.forEach ([&] (MEvent* event, MEditContext* context) {
			if (event->isSelected ())
				found.emplace_back (event, context);
			return true;
		});
		benchmark::DoNotOptimize (found.data ());
	}
	state.counters["collected"] = (double)found.size ();
}

void plainListWalk (benchmark::State& state)
{
	BenchProject project (kEvents, 7);
	std::vector<std::pair<MEvent*, MEditContext*>> found;
	found.reserve (kEvents);
	for (auto _ : state)
	{
		found.clear ();
		for (int i = 0; i < kContexts; i++)
		{
			MEditContext* context = project.unit.getContextAt (i);
			MAccessor* reader = project.lists[i]->newAccessor (MAccessor::kRead);
			while (!reader->isDone ())
			{
				MEvent* event = reader->next ();
				if (event && event->isSelected ())
					found.emplace_back (event, context);
			}
			reader->release ();
		}
		benchmark::DoNotOptimize (found.data ());
	}
	state.counters["collected"] = (double)found.size ();
}

struct SortSet
{
	std::vector<IPtr<MTestNote>> held;
	std::vector<MEvent*> events;
	SortSet ()
	{
		std::mt19937 random (100000);
		std::uniform_real_distribution<double> start (0., 36000.);
		std::uniform_int_distribution<int> small (0, 9);
		for (int i = 0; i < kEvents; i++)
		{
			auto note = IPtr<MTestNote>::adopt (new MTestNote (start (random), 1., MEvent::kOrderByPriority));
			note->setPriority (small (random));
			note->setMuted (small (random) == 0);
			events.push_back (note.get ());
			held.push_back (note);
		}
	}
};

void eventOrderSort (benchmark::State& state)
{
	SortSet set;
	std::vector<MEvent*> work;
	for (auto _ : state)
	{
		state.PauseTiming ();
		work = set.events;
		state.ResumeTiming ();
		sortEventsInOrder (work);
		benchmark::DoNotOptimize (work.data ());
	}
}

void stdSortOnStarts (benchmark::State& state)
{
	SortSet set;
	std::vector<MEvent*> work;
	for (auto _ : state)
	{
		state.PauseTiming ();
		work = set.events;
		state.ResumeTiming ();
		std::sort (work.begin (), work.end (), [] (MEvent* a, MEvent* b) { return a->getStart () < b->getStart (); });
		benchmark::DoNotOptimize (work.data ());
	}
}

void unitMuteUndoRedo (benchmark::State& state)
{
	BenchProject project (kMuted * 2, 2); // every second event: 10,000 selected
	GActionProcessor* history = project.root->getActionProcessor ();
	GActionProcessor::setMergeWindow (0);
	for (auto _ : state)
	{
		project.unit.muteSelection (nullptr, 0, false);
		history->undo ();
		history->redo ();
		state.PauseTiming ();
		history->undo ();
		state.ResumeTiming ();
	}
	GActionProcessor::setMergeWindow (GActionProcessor::kDefaultMergeWindow);
}

void plainMuteCommands (benchmark::State& state)
{
	BenchProject project (kMuted * 2, 2);
	GActionProcessor* history = project.root->getActionProcessor ();
	GActionProcessor::setMergeWindow (0);
	for (auto _ : state)
	{
		auto macro = adoptPtr (new MMacroCommand);
		for (MListNode* list : project.lists)
			for (int32 i = 0; i < list->countChildren (); i++)
				if (MEvent* event = list->childAt (i); event->isSelected ())
					macro->addCommand (new MMuteCommand (event, list, 1));
		macro->submit (u"Mute Events", project.root.get ());
		history->undo ();
		history->redo ();
		state.PauseTiming ();
		history->undo ();
		state.ResumeTiming ();
	}
	GActionProcessor::setMergeWindow (GActionProcessor::kDefaultMergeWindow);
}

} // namespace

BENCHMARK (editUnitWalk)->Unit (benchmark::kMillisecond);
BENCHMARK (plainListWalk)->Unit (benchmark::kMillisecond);
BENCHMARK (eventOrderSort)->Unit (benchmark::kMillisecond);
BENCHMARK (stdSortOnStarts)->Unit (benchmark::kMillisecond);
BENCHMARK (unitMuteUndoRedo)->Unit (benchmark::kMillisecond);
BENCHMARK (plainMuteCommands)->Unit (benchmark::kMillisecond);
