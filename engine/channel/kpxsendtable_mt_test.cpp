// The send table's hand-over under a reader that never stops: every read
// gives one refresh's entry whole, however the refreshes fall.
#include "engine/channel/kpxsendtable.h"

#include "engine/operators/kpxtaplevels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
void readWhileRefreshing (int32 sends)
{
	// Refresh r names request r % 8 with pan gain r and the switch of odd
	// refreshes in every entry: a read that mixed two refreshes shows a
	// request, a gain and a switch that disagree.
	constexpr int32 kRequests = 8;
	KpxTapRequest requests[kRequests];
	std::atomic<uint32> counter {0};
	KpxSendTable table (sends);
	auto refreshAs = [&] (int32 r) {
		table.refresh ([&] (int32, KpxSendTable::Entry& entry) {
			entry.request = &requests[r % kRequests];
			entry.counter = &counter;
			entry.panGain = float (r);
			entry.switchable = (r & 1) != 0;
		});
	};
	refreshAs (0);
	std::atomic<bool> stop {false};
	std::atomic<int32> mixed {0};
	std::atomic<int32> reads {0};
	std::thread reader ([&] {
		KpxSendTable::Entry entry;
		while (!stop.load (std::memory_order_relaxed))
			for (int32 i = 0; i < sends; i++)
			{
				if (!table.read (i, entry))
					mixed.fetch_add (1);
				const int32 r = int32 (entry.panGain);
				if (entry.request != &requests[r % kRequests] || entry.switchable != ((r & 1) != 0) || entry.counter != &counter)
					mixed.fetch_add (1);
				reads.fetch_add (1, std::memory_order_relaxed);
			}
	});
	uint32 before = table.getChangeCount ();
	for (int32 r = 1; r <= 20000; r++)
	{
		refreshAs (r);
		const uint32 now = table.getChangeCount ();
		EXPECT_EQ (now - before, 2u);
		before = now;
	}
	while (reads.load () < 1000)
		std::this_thread::yield ();
	stop.store (true);
	reader.join ();
	EXPECT_EQ (mixed.load (), 0);
	KpxSendTable::Entry entry;
	EXPECT_FALSE (table.read (sends, entry));
	EXPECT_FALSE (table.read (-1, entry));
}
} // namespace

TEST (SendTableThreads, EveryReadGivesOneRefreshWhole)
{
	// Copies in the table itself, and on the heap beyond its inline room.
	for (int32 sends : {3, KpxSendTable::kInlineSends + 4})
	{
		SCOPED_TRACE (sends);
		readWhileRefreshing (sends);
	}
}
