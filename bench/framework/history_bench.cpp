// Recording 100,000 value edits in an undo history: each edit is one action
// with one target that does the change; within the merge window every edit
// merges into the step before (one step, renamed); with the window closed
// every edit becomes a step of its own. Beside it, what a caller would
// otherwise pick: a plain undo log, a std::vector of (old, new) pairs
// appended per edit.
//
// Undoing 10,000 steps: one multi-step undo down to the oldest step against
// 10,000 single undos of the same history.
#include "framework/actions/gactionprocessor.h"
#include "objects/cmcontainer.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

constexpr int kEdits = 100000;

/** One change of an integer; a following change of the same integer merges
 * into it (the first's old value and the last's new value). */
struct ValueEdit final : GActionTarget
{
	int* value;
	int before;
	int after;
	ValueEdit (int* value, int after) : value (value), before (*value), after (after) {}
	bool doIt () override
	{
		*value = after;
		return true;
	}
	bool undoIt () override
	{
		*value = before;
		return true;
	}
	bool redoIt () override { return doIt (); }
	bool mergeWith (IActionTarget* next) override
	{
		auto* edit = static_cast<ValueEdit*> (next);
		if (edit->value != value)
			return false;
		after = edit->after;
		return true;
	}
};

void recordEdits (benchmark::State& state, int32 mergeWindow)
{
	const int32 savedWindow = GActionProcessor::getMergeWindow ();
	GActionProcessor::setMergeWindow (mergeWindow);
	for (auto _ : state)
	{
		int value = 0;
		auto history = adoptPtr (new GActionProcessor);
		for (int i = 1; i <= kEdits; i++)
		{
			auto* action = new GAction;
			action->addTarget (new ValueEdit (&value, i), false);
			history->performAction (action, u"Volume");
			action->release ();
		}
		benchmark::DoNotOptimize (value);
		benchmark::DoNotOptimize (history->getUndoAction ());
		state.PauseTiming ();
		history = nullptr;
		state.ResumeTiming ();
	}
	GActionProcessor::setMergeWindow (savedWindow);
	state.SetItemsProcessed (state.iterations () * kEdits);
}

void BM_HistoryRecordMerging (benchmark::State& state)
{
	recordEdits (state, GActionProcessor::kDefaultMergeWindow);
}
BENCHMARK (BM_HistoryRecordMerging)->Unit (benchmark::kMillisecond);

void BM_HistoryRecordSteps (benchmark::State& state)
{
	recordEdits (state, 0);
}
BENCHMARK (BM_HistoryRecordSteps)->Unit (benchmark::kMillisecond);

void BM_VectorUndoLogAppend (benchmark::State& state)
{
	for (auto _ : state)
	{
		int value = 0;
		std::vector<std::pair<int, int>> log;
		for (int i = 1; i <= kEdits; i++)
		{
			log.emplace_back (value, i);
			value = i;
		}
		benchmark::DoNotOptimize (value);
		benchmark::DoNotOptimize (log.data ());
	}
	state.SetItemsProcessed (state.iterations () * kEdits);
}
BENCHMARK (BM_VectorUndoLogAppend)->Unit (benchmark::kMillisecond);

constexpr int kUndoSteps = 10000;

/** Accepts one action, by identity. */
struct OneActionFilter final : CmObjectFilter
{
	CmObject* action = nullptr;
	bool matches (CmObject* object) const override { return object == action; }
};

/** A history of kUndoSteps separate steps (the merge window closed). */
IPtr<GActionProcessor> buildSteps (int& value, OneActionFilter& oldest)
{
	auto history = adoptPtr (new GActionProcessor);
	for (int i = 1; i <= kUndoSteps; i++)
	{
		auto* action = new GAction;
		action->addTarget (new ValueEdit (&value, i), false);
		history->performAction (action, u"Volume");
		if (i == 1)
			oldest.action = action;
		action->release ();
	}
	return history;
}

void undoSteps (benchmark::State& state, bool multiStep)
{
	const int32 savedWindow = GActionProcessor::getMergeWindow ();
	GActionProcessor::setMergeWindow (0);
	for (auto _ : state)
	{
		state.PauseTiming ();
		int value = 0;
		OneActionFilter oldest;
		IPtr<GActionProcessor> history = buildSteps (value, oldest);
		state.ResumeTiming ();
		if (multiStep)
			history->undoUntil (&oldest);
		else
			while (history->undo ())
				;
		benchmark::DoNotOptimize (value);
		state.PauseTiming ();
		if (value != 0)
			state.SkipWithError ("not every step was undone");
		history = nullptr;
		state.ResumeTiming ();
	}
	GActionProcessor::setMergeWindow (savedWindow);
	state.SetItemsProcessed (state.iterations () * kUndoSteps);
}

void BM_HistoryUndoUntilOldest (benchmark::State& state)
{
	undoSteps (state, true);
}
BENCHMARK (BM_HistoryUndoUntilOldest)->Unit (benchmark::kMillisecond);

void BM_HistorySingleUndos (benchmark::State& state)
{
	undoSteps (state, false);
}
BENCHMARK (BM_HistorySingleUndos)->Unit (benchmark::kMillisecond);

} // namespace
