#include "engine/record/kpxpreloadthread.h"

#include "engine/record/kpxdiskload.h"
#include "engine/record/kpxpreloadtestsupport.h"
#include "engine/record/kpxtimebuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using preloadtest::Host;

TEST (PreloadWindow, ForwardAndBackwardWindows)
{
	Host host (1);
	KPXPreloadThread thread (host);
	KPXTimeBuffer& buffer = *host.buffers[0];
	struct Case
	{
		int64 position;
		bool backwards;
		int64 start, end;
	} cases[] = {
	    {100000, false, 100000 - 2048, 100000 - 2048 + 96000},
	    {100000, true, 100000 + 2048 - 96000, 100000 + 2048},
	    {5000, true, 0, 7048}, // clipped at the project start
	};
	for (const Case& c : cases)
	{
		int64 start = 0, end = 0;
		thread.computeWindow (buffer, c.position, true, c.backwards, start, end);
		EXPECT_EQ (start, c.start) << c.position << " " << c.backwards;
		EXPECT_EQ (end, c.end) << c.position << " " << c.backwards;
	}
	// Without a given position: the play position.
	host.position = 100000;
	int64 start = 0, end = 0;
	thread.computeWindow (buffer, -1, false, false, start, end);
	EXPECT_EQ (start, 100000 - 2048);
}

TEST (PreloadTask, WhatAGapMakesAndWhatARunLoads)
{
	// The window at position 100000 is [97952, 193952); the buffer holds
	// [97952, 193952 - gap).
	struct Case
	{
		int32 gap;
		int32 missing;
		int64 endAfterRun;
	} cases[] = {
	    {4095, 0, 193952 - 4095},
	    {4096, 4096, 193952 - 4096},         // a task that loads nothing
	    {4097, 4097, 193952},                // 8192 would pass the window's end
	    {20000, 20000, 193952 - 20000 + 8192}, // a top-up
	    {60000, 60000, 193952 - 60000 + 62400}, // more than half the window: 1.3 s
	};
	for (const Case& c : cases)
	{
		Host host (1);
		KPXPreloadThread thread (host);
		KPXTimeBuffer& buffer = *host.buffers[0];
		ASSERT_TRUE (buffer.fill (97952, 193952 - c.gap));
		KpxPreloadTask task = thread.makeTask (buffer, 100000, true, false);
		EXPECT_EQ (task.missing, c.missing) << c.gap;
		thread.runTask (task);
		int64 rs = 0, re = 0;
		buffer.getReadRange (rs, re);
		EXPECT_EQ (re, std::min<int64> (c.endAfterRun, 193952)) << c.gap;
	}
}

TEST (PreloadTask, AFullReloadIsLimitedTo1point3Seconds)
{
	Host host (1);
	KPXPreloadThread thread (host);
	KPXTimeBuffer& buffer = *host.buffers[0];
	ASSERT_TRUE (buffer.fill (0, 1000)); // far from the window
	KpxPreloadTask task = thread.makeTask (buffer, 500000, true, false);
	EXPECT_EQ (task.missing, 96000);
	thread.runTask (task);
	int64 rs = 0, re = 0;
	buffer.getReadRange (rs, re);
	EXPECT_EQ (rs, 500000 - 2048);
	EXPECT_EQ (re, 500000 - 2048 + 62400);
	EXPECT_TRUE (thread.hasPendingLoads ());
	EXPECT_EQ (thread.countHurriedLoads (), 1);
	EXPECT_FLOAT_EQ (thread.getDiskLoad (), 1.f);

	// After a slow pass while playing, full reloads land ahead of the position.
	KPXPreloadThread::setLookAheadShift (2.5);
	host.running = true;
	buffer.invalidate ();
	thread.runTask (task);
	buffer.getReadRange (rs, re);
	EXPECT_EQ (rs, 500000 - 2048 + 120000);
	KPXPreloadThread::setLookAheadShift (0);
}

// A slow pass places the next full reloads ahead by its own length, never
// more than 2.5 s, and only while the transport runs.
TEST (PreloadPass, LookAheadAfterASlowPass)
{
	struct Case { bool running; int64 ms; double shift; };
	const Case cases[] = {
		{true, 1000, 0.0}, {true, 1001, 1.001}, {true, 1800, 1.8},
		{true, 2500, 2.5}, {true, 9000, 2.5}, {false, 9000, 0.0}, {true, 0, 0.0},
	};
	for (const Case& c : cases)
		EXPECT_DOUBLE_EQ (KPXPreloadThread::lookAheadAfterPass (c.running, c.ms), c.shift)
			<< c.running << " " << c.ms;
}

TEST (PreloadTask, CandidatesWithinTheBandSmallerFirst)
{
	std::vector<KpxPreloadTask> list (3);
	list[0].missing = 30000;
	list[1].missing = 10000;
	list[2].missing = 25000;
	KPXPreloadThread::selectCandidates (list);
	ASSERT_EQ (list.size (), 2u);
	EXPECT_EQ (list[0].missing, 25000);
	EXPECT_EQ (list[1].missing, 30000);
}

TEST (PreloadPass, FillsEveryBufferWithTheLoadersAndWritesRecordsFirst)
{
	Host host (12);
	host.position = 48000;
	host.wrote = true;
	KPXPreloadThread thread (host);
	// Every pass scans (passes back to back would leave the scans to the
	// interval: WritingPassesScanTheBuffersAtTheIntervalAfterShortLoads).
	thread.setWritingScanInterval (0);
	ASSERT_TRUE (thread.startLoaders ());
	EXPECT_EQ (thread.countLoaders (), 6);
	// A first pass reloads all (1.3 s each), later ones top up to the window.
	for (int32 pass = 0; pass < 8; pass++)
		thread.preloadPass (-1, IKpxPreloadHost::kInternal, false);
	for (auto& buffer : host.buffers)
	{
		int64 rs = 0, re = 0;
		buffer->getReadRange (rs, re);
		EXPECT_EQ (rs, 48000 - 2048);
		EXPECT_GE (re, 48000 - 2048 + 96000 - 4096);
		float out[64];
		float* channels[] = {out};
		ASSERT_TRUE (buffer->readBlock (48000, 48064, channels));
		EXPECT_EQ (out[5], 48005.f);
	}
	// Takes that always have more to write: every round of every pass.
	EXPECT_EQ (host.writes.load (), 8 * 12 * KPXPreloadThread::kRecordWriteRounds);
	EXPECT_EQ (host.splits.load (), 8 * 12 * KPXPreloadThread::kRecordWriteRounds);
	EXPECT_EQ (host.afterPasses.load (), 8);
	thread.stopLoaders ();
	EXPECT_EQ (thread.countLoaders (), 0);
}

// Passes that write takes come every few milliseconds: after a scan whose
// loads all ran short, they leave the buffers unscanned for the interval,
// still counted and told (afterPass); after a full reload, a pass that
// wrote nothing or the interval over, a pass scans again, and a buffer left
// behind meanwhile loads at that scan.
TEST (PreloadPass, WritingPassesScanTheBuffersAtTheIntervalAfterShortLoads)
{
	Host host (2);
	host.position = 48000;
	host.wrote = true;
	KPXPreloadThread thread (host);
	thread.setWritingScanInterval (60 * 60 * 1000);
	const auto pass = [&] { thread.preloadPass (-1, IKpxPreloadHost::kInternal, false); };
	const auto end = [&] {
		int64 rs = 0, re = 0;
		host.buffers[0]->getReadRange (rs, re);
		return re;
	};
	// The first pass reloads both buffers in full: the next scans too.
	pass ();
	EXPECT_EQ (host.scans.load (), 2);
	pass ();
	EXPECT_EQ (host.scans.load (), 4);
	// Passes scan until one leaves nothing for later; the pass after it
	// does not scan.
	const auto settle = [&] {
		int32 passed = 0;
		for (int32 asked = -1; asked != host.scans.load () && passed < 20; passed++)
		{
			asked = host.scans.load ();
			pass ();
		}
		return passed;
	};
	ASSERT_LT (settle (), 20);
	const int32 quiet = host.scans.load ();
	const int64 passes = thread.countPasses ();
	const int32 told = host.afterPasses.load ();
	for (int32 i = 0; i < 3; i++)
		pass ();
	EXPECT_EQ (host.scans.load (), quiet) << "written, nothing was missing";
	EXPECT_EQ (thread.countPasses (), passes + 3);
	EXPECT_EQ (host.afterPasses.load (), told + 3);
	EXPECT_EQ (host.writes.load (), int32 (thread.countPasses ()) * 2 * KPXPreloadThread::kRecordWriteRounds);
	// The play position far on: unscanned until the interval is over.
	const int64 before = end ();
	host.position = 48000 + 60000;
	pass ();
	EXPECT_EQ (end (), before);
	thread.setWritingScanInterval (0);
	pass ();
	EXPECT_EQ (host.scans.load (), quiet + 2);
	EXPECT_GT (end (), before) << "the scan that came loaded what was missing";
	// A pass that writes nothing scans whatever the interval.
	thread.setWritingScanInterval (60 * 60 * 1000);
	ASSERT_LT (settle (), 20);
	const int32 settled = host.scans.load ();
	host.wrote = false;
	pass ();
	EXPECT_EQ (host.scans.load (), settled + 2);
}

// Held loads (file work): passes still write the takes, load nothing, and
// the buffers fill once the last hold goes.
TEST (PreloadPass, HeldLoadsStillWriteTakesAndLoadNothing)
{
	Host host (3);
	host.position = 48000;
	host.wrote = true;
	KPXPreloadThread thread (host);
	thread.holdLoads (true);
	thread.holdLoads (true);
	for (int32 pass = 0; pass < 3; pass++)
		thread.preloadPass (-1, IKpxPreloadHost::kInternal, false);
	EXPECT_EQ (host.writes.load (), 3 * 3 * KPXPreloadThread::kRecordWriteRounds);
	auto loaded = [&] {
		int64 rs = 0, re = 0;
		host.buffers[0]->getReadRange (rs, re);
		return re > rs;
	};
	EXPECT_FALSE (loaded ());
	thread.holdLoads (false);
	thread.preloadPass (-1, IKpxPreloadHost::kInternal, false);
	EXPECT_FALSE (loaded ()) << "one hold is left";
	thread.holdLoads (false);
	thread.holdLoads (false); // one too many is ignored
	EXPECT_FALSE (thread.areLoadsHeld ());
	thread.preloadPass (-1, IKpxPreloadHost::kInternal, false);
	EXPECT_TRUE (loaded ());
	EXPECT_EQ (host.writes.load (), 5 * 3 * KPXPreloadThread::kRecordWriteRounds);
}

// The disk status the program reads: the first pass reloads every buffer
// in full (pending loads, a peak load of 1, the hurried loads counted),
// later passes only top up (no pending loads; the peak stays); no load is
// pending between passes; a channel's disk load at the thread's preload
// time and rate.
TEST (PreloadPass, TheDiskStatus)
{
	Host host (3);
	host.position = 48000;
	KPXPreloadThread thread (host);
	EXPECT_FALSE (thread.hasPendingLoads ());
	EXPECT_EQ (thread.getPeakDiskLoad (), 0.f);
	thread.preloadPass (-1, IKpxPreloadHost::kInternal, false);
	EXPECT_TRUE (thread.hasPendingLoads ());
	EXPECT_EQ (thread.countHurriedLoads (), 3);
	EXPECT_EQ (thread.getPeakDiskLoad (), 1.f);
	EXPECT_EQ (thread.getPendingTaskCount (), 0);
	for (int32 pass = 0; pass < 4; pass++)
		thread.preloadPass (-1, IKpxPreloadHost::kInternal, false);
	EXPECT_FALSE (thread.hasPendingLoads ());
	EXPECT_EQ (thread.countHurriedLoads (), 3);
	EXPECT_EQ (thread.getPeakDiskLoad (), 1.f) << "the peak stays";
	KpxDiskLoadState state;
	EXPECT_FALSE (thread.computeDiskLoad (state, 61152, false));
	EXPECT_NEAR (state.load, 0.74f, 0.005f);
}

TEST (PreloadPass, AtOnceAtAPositionAndWaitingForIt)
{
	Host host (3);
	KPXPreloadThread thread (host);
	host.mode = IKpxPreloadHost::kExternal;
	thread.waitUntilPreloaded (10.0); // externally driven: a pass at 10 s
	for (auto& buffer : host.buffers)
	{
		int64 rs = 0, re = 0;
		buffer->getReadRange (rs, re);
		EXPECT_EQ (rs, 480000);
		EXPECT_EQ (re, 480000 + 96000);
	}
	host.mode = IKpxPreloadHost::kInternal;
	thread.preloadAt (0);
	int64 rs = 0, re = 0;
	host.buffers[0]->getReadRange (rs, re);
	EXPECT_EQ (rs, 0);
	EXPECT_EQ (re, 96000);
	// Everything up to 1 s is there: no wait.
	thread.waitUntilPreloaded (1.0);
}

TEST (PreloadPass, ErrorsAreToldWithThePassLockReleased)
{
	Host host (1);
	host.wrote = true;
	KPXPreloadThread thread (host);
	// Telling the transport may make another thread take the recording lock:
	// it must get it while the report is still running.
	bool otherGotIt = false;
	host.onAfterPass = [&] {
		auto other = std::async (std::launch::async, [&] {
			thread.suspend (true);
			thread.suspend (false);
		});
		otherGotIt = other.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
	};
	thread.preloadPass (-1, IKpxPreloadHost::kInternal, false);
	EXPECT_TRUE (otherGotIt);
	host.onAfterPass = nullptr;
}
