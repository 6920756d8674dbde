// The project's tempo and signature tracks converted by a timer thread and an
// audio thread while the main thread edits them through the model (events
// inserted and removed, tempos and signatures changed, rehearsal switched,
// changes delivered, the stored form loaded back): no lock taken, nothing
// allocated on the converting threads, no table freed while read.
//
// This binary replaces the global allocator: allocations made while a thread
// marks itself converting are counted.
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"

#include "core/fsmallobjectpool.h"
#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mtrackactions.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "transport/time/ttimedomain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

thread_local bool converting = false;
std::atomic<int64> trapped {0};

void* allocate (std::size_t size, std::size_t alignment)
{
	if (converting)
		trapped.fetch_add (1, std::memory_order_relaxed);
	if (size == 0)
		size = 1;
	void* p = alignment > alignof (std::max_align_t) ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
	                                                 : std::malloc (size);
	if (!p)
		throw std::bad_alloc ();
	return p;
}

// Blocks the small-object pool serves from its own lists never reach the allocator.
void watchPooledBlock (std::size_t)
{
	if (converting)
		trapped.fetch_add (1, std::memory_order_relaxed);
}

} // namespace

void* operator new (std::size_t size) { return allocate (size, 0); }
void* operator new[] (std::size_t size) { return allocate (size, 0); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, static_cast<std::size_t> (a)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
	try
	{
		return allocate (size, 0);
	}
	catch (...)
	{
		return nullptr;
	}
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace {

constexpr int32 kEdits = 600;
constexpr int32 kWarmUp = 200;

/** A converting thread: seconds, ticks and bars both ways through domains over
 * the project's tracks, and the tracks' own queries. */
struct Converter
{
	TTimeDomain ticks, bars;
	ITempoTrack* tempo;
	ISignatureTrack* signature;
	double phase;
	std::atomic<int64> rounds {0};
	std::atomic<int64> bad {0};

	void run (const std::atomic<bool>& done)
	{
		converting = true;
		for (int64 i = 0; !done.load (std::memory_order_relaxed); i++)
		{
			const double seconds = std::fmod (phase + (double)i * 0.37, 600.);
			const double position = TTimeDomain::convert (secondsDomain, ticks, seconds);
			const double back = TTimeDomain::convert (ticks, secondsDomain, position);
			const double bar = TTimeDomain::convert (ticks, bars, position);
			SignatureBarInfo info;
			const bool found = signature->ticksToBar (info, position);
			const double start = signature->barToTicks (info.bar, info.beat, info.tick);
			const float bpm = tempo->getTempo (position) + tempo->getTempoAtSeconds (seconds);
			tempo->isTempoChanged ();
			signature->hasPendingChanges ();
			signature->roundToBar ((int64)position, 0, 0);
			if (!std::isfinite (position) || !std::isfinite (back) || !std::isfinite (bar) || !found ||
			    !std::isfinite (start) || !(bpm > 0) || info.beat < 0 || info.denominator <= 0)
				bad.fetch_add (1, std::memory_order_relaxed);
			rounds.fetch_add (1, std::memory_order_relaxed);
		}
		converting = false;
	}
};

} // namespace

TEST (MusicalTracksThreads, TimerAndAudioThreadsConvertWhileTheMainThreadEdits)
{
	FSmallObjectPool::setTakeWatch (watchPooledBlock);
	// The trap sees an allocation made while converting.
	converting = true;
	::operator delete (::operator new (8));
	converting = false;
	EXPECT_EQ (trapped.exchange (0), 1);

	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->activate ();
	auto* tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
	auto* signature = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
	ASSERT_TRUE (tempo && signature);
	MTempoTrackNode* tempoNode = tempo->getTempoNode ();

	// A stored form of a map of ramps to load back now and then.
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempoNode->newAccessor (MAccessor::kWrite));
		for (int32 i = 1; i < 40; i++)
			writer->insert (new MTempoEvent (60.f / (float)(80 + (i * 17) % 90), 0., 1920. * i, i % 2));
	}
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (tempo->storeAttributes (*stored));
	ASSERT_TRUE (stored->makeOwnedCopies ());
	root->applyPendingUpdates ();

	Converter timer {TTimeDomain (tempo, signature, TTimeDomain::kTicks), TTimeDomain (tempo, signature, TTimeDomain::kBars),
	                 tempo, signature, 0.};
	Converter audio {TTimeDomain (tempo, signature, TTimeDomain::kTicks), TTimeDomain (tempo, signature, TTimeDomain::kBars),
	                 tempo, signature, 0.5};
	std::atomic<bool> done {false};
	trapped.store (0);
	std::thread timerThread ([&] { timer.run (done); });
	std::thread audioThread ([&] { audio.run (done); });
	// The edits begin once both threads convert.
	while (timer.rounds.load () < kWarmUp || audio.rounds.load () < kWarmUp)
		std::this_thread::yield ();

	for (int32 edit = 0; edit < kEdits; edit++)
	{
		switch (edit % 6)
		{
		case 0: { // a tempo event in, through a write accessor
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempoNode->newAccessor (MAccessor::kWrite));
			writer->insert (new MTempoEvent (60.f / (float)(70 + edit % 100), 0., 240. * (1 + edit % 300), edit % 2));
			break;
		}
		case 1: // the newest of them changed through its face, then one removed
			if (MTempoEvent* event = tempoNode->tempoEventAt (tempoNode->countChildren () - 1))
				event->setTempo (nullptr, nullptr, (float)(50 + edit % 150));
			if (tempoNode->countChildren () > 30)
				if (MEvent* event = tempoNode->tempoEventAt (1); event && tempoNode->removeChild (event))
					event->release ();
			break;
		case 2:
			signature->setSignatureAt (1920 * (edit % 40), (int16)(2 + edit % 7), (int16)(edit % 3 ? 4 : 8));
			break;
		case 3:
			tempo->setRehearsalTempo ((float)(60 + edit % 100));
			tempo->setRehearsalMode (edit % 4 == 3);
			break;
		case 4:
			root->applyPendingUpdates ();
			break;
		case 5:
			if (edit % 60 == 5)
				tempo->loadAttributes (*stored);
			removeDuplicateBars (signature);
			break;
		}
	}
	done.store (true);
	timerThread.join ();
	audioThread.join ();
	root->applyPendingUpdates ();

	EXPECT_EQ (trapped.load (), 0);
	EXPECT_EQ (timer.bad.load (), 0);
	EXPECT_EQ (audio.bad.load (), 0);
	EXPECT_GE (timer.rounds.load (), kWarmUp);
	// With no reader left, one more table frees every replaced one.
	tempo->publish ();
	signature->publish ();
	tempo->publish ();
	signature->publish ();
	EXPECT_EQ (tempo->countRetiredMaps (), 0);
	EXPECT_EQ (signature->countRetiredLists (), 0);
	FSmallObjectPool::setTakeWatch (nullptr);
	root->deactivate ();
}

TEST (MusicalTracksThreads, ATableIsFreedOnlyAfterItsReadersLeft)
{
	MSnapshotCell<MTempoMap> cell;
	auto* first = new MTempoMap;
	first->rehearsalTempo = 1.f;
	cell.publish (first);
	EXPECT_EQ (cell.countRetired (), 0); // the starting table had no readers
	std::atomic<int32> stage {0};
	std::thread reader ([&] {
		MSnapshotCell<MTempoMap>::Reader read (cell);
		stage.store (1);
		while (stage.load () != 2)
			std::this_thread::yield ();
		// Still the table it took, unfreed (the sanitizers would tell).
		EXPECT_EQ (read->rehearsalTempo, 1.f);
	});
	while (stage.load () != 1)
		std::this_thread::yield ();
	cell.publish (new MTempoMap);
	cell.publish (new MTempoMap);
	EXPECT_EQ (cell.countRetired (), 2); // held by the reader's grace period
	stage.store (2);
	reader.join ();
	cell.reclaim ();
	cell.reclaim ();
	EXPECT_EQ (cell.countRetired (), 0);
}

// Time inserted into long tracks, undone and redone, while the timer and
// audio threads convert: the tables the edits publish share blocks with
// earlier versions (and publish kept ones again), and the readers, reading
// blocks through plain pointers, allocate nothing, see only whole tables
// and keep every block they read alive (the sanitizers would tell).
TEST (MusicalTracksThreads, ReadersConvertWhileShiftsShareTheTablesBlocks)
{
	FSmallObjectPool::setTakeWatch (watchPooledBlock);
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->activate ();
	auto* tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
	auto* signature = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
	ASSERT_TRUE (tempo && signature);
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (tempo->getTempoNode ()->newAccessor (MAccessor::kWrite));
		for (int32 i = 1; i < 400; i++)
			writer->insert (new MTempoEvent (60.f / (i % 2 ? 120.f : 60.f), 0., 960. * i, 0));
	}
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signature->getSignatureNode ()->newAccessor (MAccessor::kWrite));
		for (int32 i = 1; i < 300; i++)
			writer->insert (new MTimeSignatureEvent (i, int16 (3 + i % 3), 4));
	}
	root->applyPendingUpdates ();

	Converter timer {TTimeDomain (tempo, signature, TTimeDomain::kTicks), TTimeDomain (tempo, signature, TTimeDomain::kBars),
	                 tempo, signature, 0.};
	Converter audio {TTimeDomain (tempo, signature, TTimeDomain::kTicks), TTimeDomain (tempo, signature, TTimeDomain::kBars),
	                 tempo, signature, 0.5};
	std::atomic<bool> done {false};
	trapped.store (0);
	std::thread timerThread ([&] { timer.run (done); });
	std::thread audioThread ([&] { audio.run (done); });
	while (timer.rounds.load () < kWarmUp || audio.rounds.load () < kWarmUp)
		std::this_thread::yield ();

	GActionProcessor& history = *root->getActionProcessor ();
	for (int32 edit = 0; edit < 60; edit++)
	{
		{
			// On the grid and off it: offsets and counting on alike.
			MCommandPreparer preparer (root.get ());
			MInsertTimeAction action (preparer, 20. + 7. * (edit % 9), edit % 2 ? 10. : 3.37, false, true);
			root->traverse (action, true, true);
			if (!preparer.isEmpty ())
				preparer.commit (u"Insert Silence");
		}
		root->applyPendingUpdates ();
		history.undo ();
		root->applyPendingUpdates ();
		if (edit % 3 == 0)
		{
			history.redo ();
			root->applyPendingUpdates ();
		}
	}
	done.store (true);
	timerThread.join ();
	audioThread.join ();
	root->applyPendingUpdates ();

	EXPECT_EQ (trapped.load (), 0);
	EXPECT_EQ (timer.bad.load (), 0);
	EXPECT_EQ (audio.bad.load (), 0);
	tempo->publish ();
	signature->publish ();
	tempo->publish ();
	signature->publish ();
	EXPECT_EQ (tempo->countRetiredMaps (), 0);
	EXPECT_EQ (signature->countRetiredLists (), 0);
	FSmallObjectPool::setTakeWatch (nullptr);
	root->deactivate ();
}
