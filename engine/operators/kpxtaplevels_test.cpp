#include "engine/operators/kpxtaplevels.h"

#include "engine/operators/kpxopchannelsplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

TEST (TapLevelTable, RunsTakenOneAfterAnotherLieSideBySideAndComeBackFresh)
{
	KpxTapLevelTable table;
	KpxTapRequest* a = table.take (4);
	KpxTapRequest* b = table.take (4);
	ASSERT_TRUE (a && b);
	EXPECT_EQ (b, a + 4) << "adjacent";
	EXPECT_EQ (table.countFree (), KpxTapLevelTable::kCapacity - 8);
	// The runs lie beside the entries, side by side as they do.
	ASSERT_TRUE (table.runsOf (a) && table.runsOf (b));
	EXPECT_EQ (table.runsOf (b), table.runsOf (a) + 4);
	a[1].gain.store (0.25f);
	a[1].state.store (1);
	table.runsOf (a)[1].hold = 3;
	table.runsOf (a)[1].suspended = 0;
	table.give (a, 4);
	KpxTapRequest* again = table.take (4);
	ASSERT_TRUE (again);
	// The run after b comes first; the freed run is found when the end is
	// reached. Every run starts at level 1, off.
	EXPECT_EQ (again, b + 4);
	for (const int32 bad : {0, -1, KpxTapLevelTable::kCapacity + 1})
		EXPECT_EQ (table.take (bad), nullptr) << bad;
	KpxTapRequest* rest = table.take (KpxTapLevelTable::kCapacity - 12);
	ASSERT_TRUE (rest);
	KpxTapRequest* reused = table.take (4);
	ASSERT_EQ (reused, a) << "the freed run, from the start";
	EXPECT_EQ (reused[1].gain.load (), 1.f);
	EXPECT_EQ (reused[1].state.load (), 0);
	EXPECT_EQ (table.runsOf (reused)[1].hold, 0) << "a new tap's run";
	EXPECT_EQ (table.runsOf (reused)[1].suspended, 1);
	EXPECT_EQ (table.countFree (), 0);
	EXPECT_EQ (table.take (1), nullptr) << "full";
	table.give (nullptr, 4);
	KpxTapRequest outside;
	table.give (&outside, 1);
	EXPECT_FALSE (table.holds (&outside));
	EXPECT_EQ (table.runsOf (&outside), nullptr);
	EXPECT_EQ (table.runsOf (nullptr), nullptr);
	EXPECT_EQ (table.countFree (), 0);
}

TEST (TapLevelTable, SplittersKeepTheirLevelsInTheSharedTableAndGiveThemBack)
{
	KpxTapLevelTable& shared = KpxTapLevelTable::shared ();
	const int32 before = shared.countFree ();
	{
		KpxOpChannelVuSplitter first ("first", 4);
		KpxOpChannelVuSplitter second ("second", 4);
		EXPECT_EQ (shared.countFree (), before - 8);
		first.setTapLevel (2, 0.5f);
		second.setTapLevel (2, 0.125f);
		EXPECT_EQ (first.getTapLevel (2), 0.5f);
		EXPECT_EQ (second.getTapLevel (2), 0.125f);
		EXPECT_EQ (first.getTapLevel (0), 1.f);
	}
	EXPECT_EQ (shared.countFree (), before);
}

TEST (TapLevelTable, RunsOfUpToAGroupStayOnOneLineLongerOnesStartOne)
{
	// Taken one after another as a channel's splitters take them (one tap,
	// three, four, six, two, four): a run of up to four never crosses a
	// group of four (its runs one cache line), a longer one starts a group.
	KpxTapLevelTable table;
	const KpxTapRequest* base = table.take (1);
	ASSERT_TRUE (base);
	EXPECT_EQ (reinterpret_cast<uintptr_t> (table.runsOf (base)) % 64, 0u) << "the runs start a line";
	EXPECT_EQ (reinterpret_cast<uintptr_t> (base) % 64, 0u) << "the requests start a line";
	for (const int32 count : {3, 4, 6, 2, 4, 1, 3})
	{
		const KpxTapRequest* taken = table.take (count);
		ASSERT_TRUE (taken) << count;
		const int32 first = static_cast<int32> (taken - base);
		const int32 group = KpxTapLevelTable::kGroup;
		if (count > group)
			EXPECT_EQ (first % group, 0) << count << " taps from " << first;
		else
			EXPECT_EQ (first / group, (first + count - 1) / group) << count << " taps from " << first;
		const auto* runs = reinterpret_cast<const char*> (table.runsOf (taken));
		EXPECT_EQ (reinterpret_cast<uintptr_t> (runs) / 64,
		           (reinterpret_cast<uintptr_t> (runs) + std::min (count, group) * sizeof (KpxTapRun) - 1) / 64)
		    << count << " taps' runs on one line";
	}
}
