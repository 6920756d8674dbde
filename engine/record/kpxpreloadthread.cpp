#include "engine/record/kpxpreloadthread.h"

#include "engine/record/kpxdiskload.h"
#include "engine/record/kpxtimebuffer.h"

#include "core/fbarrier.h"

#include <algorithm>
#include <cmath>

namespace {

std::atomic<double> sLookAheadShift {0.0};

constexpr int64 kSecond = 1000000000;

void raiseTo (std::atomic<float>& value, float candidate)
{
	float seen = value.load (std::memory_order_relaxed);
	while (candidate > seen && !value.compare_exchange_weak (seen, candidate, std::memory_order_relaxed))
	{
	}
}

int64 preloadNowMs ()
{
	return hostTimeNanoseconds () / 1000000;
}

} // namespace

//------------------------------------------------------------------------
class KpxLoaderThread : public FThread
{
public:
	explicit KpxLoaderThread (KPXPreloadThread& owner) : FThread ("KPX Loader"), owner (owner) { priority = 2; }

	std::atomic<bool> stopRequested {false};

	int32 run () override
	{
		// Every round starts at the start barrier, also the last: a loader that
		// looked at the stop request before it (having just left the end
		// barrier) would leave without meeting the stopping thread, which then
		// waits at the start barrier for ever.
		for (;;)
		{
			owner.startBarrier->wait ();
			if (stopRequested.load (std::memory_order_acquire))
				break;
			owner.takeTasks (false, 0);
			owner.endBarrier->wait ();
		}
		return 0;
	}

private:
	KPXPreloadThread& owner;
};

//------------------------------------------------------------------------
KPXPreloadThread::KPXPreloadThread (IKpxPreloadHost& host) : FThread ("KPX Preloader"), host (host)
{
	// The takes' writer runs above every time-sharing thread where real time
	// is allowed (below the audio threads, levels 4 and 5): among a build's
	// busy processes it stood still for seconds at a time and the rings
	// overwrote the takes' frames. It sleeps between passes and waits on the
	// disk, so it never holds a processor for long.
	priority = kWriterPriority;
}

KPXPreloadThread::~KPXPreloadThread ()
{
	stopLoaders ();
}

double KPXPreloadThread::getLookAheadShift ()
{
	return sLookAheadShift.load (std::memory_order_relaxed);
}

double KPXPreloadThread::lookAheadAfterPass (bool transportRunning, int64 passMs)
{
	const double seconds = double (passMs) / 1000;
	return transportRunning && seconds > 1.0 ? std::min (2.5, seconds) : 0.0;
}

void KPXPreloadThread::setLookAheadShift (double seconds)
{
	sLookAheadShift.store (seconds, std::memory_order_relaxed);
}

int32 KPXPreloadThread::preloadFrames ()
{
	return static_cast<int32> (host.getPreloadSeconds () * host.getSampleRate ());
}

//------------------------------------------------------------------------
// Tasks

void KPXPreloadThread::computeWindow (const KPXTimeBuffer& buffer, int64 position, bool positionGiven,
                                      bool backwards, int64& start, int64& end)
{
	KPXTimeBuffer& b = const_cast<KPXTimeBuffer&> (buffer);
	const int64 p = (positionGiven ? position : (host.hasRoot () ? host.getPlayPosition () : 0)) + b.getOffset ();
	const int32 frames = preloadFrames ();
	if (!backwards)
	{
		start = p - kMargin;
		end = p - kMargin + frames;
	}
	else
	{
		end = p + kMargin;
		start = std::max<int64> (0, p + kMargin - frames);
	}
}

KpxPreloadTask KPXPreloadThread::makeTask (KPXTimeBuffer& buffer, int64 position, bool positionGiven,
                                           bool backwards)
{
	KpxPreloadTask task;
	task.buffer = &buffer;
	task.position = position;
	task.positionGiven = positionGiven;
	task.backwards = backwards;
	int64 start = 0, end = 0, rs = 0, re = 0;
	computeWindow (buffer, position, positionGiven, backwards, start, end);
	buffer.getReadRange (rs, re);
	int64 missing = 0;
	if (rs == re || re < start || end < rs)
		missing = end - start;
	else
	{
		if (re < end)
			missing = end - re;
		if (start < rs)
			missing = std::max (missing, rs - start);
	}
	task.missing = missing <= kSmallGap ? 0 : static_cast<int32> (std::min<int64> (missing, INT32_MAX));
	return task;
}

void KPXPreloadThread::runTask (const KpxPreloadTask& task)
{
	KPXTimeBuffer& buffer = *task.buffer;
	const double rate = host.getSampleRate ();
	const int32 frames = preloadFrames ();
	const int64 large = static_cast<int64> (1.3 * rate);
	int64 start = 0, end = 0, rs = 0, re = 0;
	computeWindow (buffer, task.position, task.positionGiven, task.backwards, start, end);
	buffer.getReadRange (rs, re);

	int64 l = 0;
	const bool full = rs == re || re < start || rs > end;
	if (full)
	{
		hurriedLoads.fetch_add (1, std::memory_order_acq_rel);
		l = end - start;
		const double shift = getLookAheadShift ();
		if (host.isRequestedRunning () && shift > 0)
		{
			const int64 ahead = static_cast<int64> (shift * rate);
			start += ahead;
			end += ahead;
		}
		buffer.fill (start, std::min (end, start + large));
	}
	else if (end > re)
	{
		l = end - re;
		if (l > kMinLoad)
		{
			const int64 to = frames / 2 < l ? re + large : re + kTopUp;
			buffer.fill (re, std::min (end, to));
		}
	}
	else if (start < rs)
	{
		l = rs - start;
		if (l > kMinLoad)
		{
			const int64 from = frames / 2 < l ? rs - large : rs - kTopUp;
			buffer.fill (std::max (from, start), rs);
		}
	}

	// Statistics: how far behind the worst buffer of the pass is.
	const float m = static_cast<float> (frames - 6144);
	float value;
	if (fullReloadInPass.load (std::memory_order_relaxed))
	{
		value = passMaxMissing.load (std::memory_order_relaxed);
		overloaded.store (true, std::memory_order_relaxed);
	}
	else if (full)
	{
		fullReloadInPass.store (true, std::memory_order_relaxed);
		passMaxMissing.store (1.f, std::memory_order_relaxed);
		overloaded.store (true, std::memory_order_relaxed);
		value = 1.f;
	}
	else
	{
		float fraction = m > 0 ? (static_cast<float> (l) - 0.125f * m) / (0.75f * m) : 1.f;
		fraction = std::clamp (fraction, 0.f, 1.f);
		raiseTo (passMaxMissing, fraction);
		value = passMaxMissing.load (std::memory_order_relaxed);
	}
	raiseTo (diskLoad, value);
}

void KPXPreloadThread::selectCandidates (std::vector<KpxPreloadTask>& list)
{
	if (list.empty ())
		return;
	auto [smallest, largest] = std::minmax_element (
	    list.begin (), list.end (), [] (const KpxPreloadTask& a, const KpxPreloadTask& b) { return a.missing < b.missing; });
	const int32 top = largest->missing;
	if (top - smallest->missing > kBand)
		list.erase (std::remove_if (list.begin (), list.end (),
		                            [top] (const KpxPreloadTask& t) { return t.missing < top - kBand; }),
		            list.end ());
	std::stable_sort (list.begin (), list.end (),
	                  [] (const KpxPreloadTask& a, const KpxPreloadTask& b) { return a.compare (b) < 0; });
}

void KPXPreloadThread::takeTasks (bool limited, int64 deadline)
{
	for (;;)
	{
		if (suspendCount.load (std::memory_order_acquire) != 0 || abortPass.load (std::memory_order_acquire))
			return;
		if (limited && preloadNowMs () - deadline > kWritingBudgetMs)
		{
			// Record writing comes first: the rest waits for a later pass.
			abortPass.store (true, std::memory_order_release);
			return;
		}
		const int32 index = nextTask.fetch_add (1, std::memory_order_acq_rel);
		if (index < 0 || index >= taskCount.load (std::memory_order_acquire))
			return;
		runTask (tasks[size_t (index)]);
		tasksDone.fetch_add (1, std::memory_order_acq_rel);
	}
}

int32 KPXPreloadThread::getPendingTaskCount () const
{
	return std::max (0, taskCount.load (std::memory_order_acquire) - tasksDone.load (std::memory_order_acquire));
}

bool KPXPreloadThread::computeDiskLoad (KpxDiskLoadState& state, int64 framesToLoad, bool overrun)
{
	return KpxDiskLoad::compute (state, framesToLoad, overrun, host.getPreloadSeconds (), host.getSampleRate ());
}

//------------------------------------------------------------------------
// Accounting

void KPXPreloadThread::account (int64 passStart, int64 now)
{
	LoadStats& e = loadStats[statsIndex % 4];
	if (e.periodStart == 0)
		e.periodStart = now - kSecond;
	e.elapsed = now - e.periodStart;
	e.busy += now - passStart;
	if (e.elapsed > kSecond)
	{
		statsIndex++;
		LoadStats& next = loadStats[statsIndex % 4];
		next.periodStart = now;
		next.elapsed = 0;
		next.busy = 0;
	}
}

double KPXPreloadThread::busyRatio () const
{
	double total = 0, busy = 0;
	for (int32 k = 0; k < 4; k++)
	{
		const LoadStats& e = loadStats[(statsIndex - k + 4) % 4];
		if (e.elapsed <= 0)
			continue;
		if (total + double (e.elapsed) > 3.0 * kSecond)
		{
			const double x = 3.0 * kSecond - total;
			busy += double (e.busy) * x / double (e.elapsed);
			total += x;
			break;
		}
		total += double (e.elapsed);
		busy += double (e.busy);
	}
	return total != 0 ? busy / total : 0;
}

//------------------------------------------------------------------------
// Passes

void KPXPreloadThread::preloadPass (int64 position, int32 mode, bool backwards)
{
	if (!host.hasRoot ())
		return;
	const bool follow = mode != IKpxPreloadHost::kExternal;
	auto offHold = [&] {
		return suspendCount.load (std::memory_order_acquire) != 0 || abortPass.load (std::memory_order_acquire);
	};
	if (follow && offHold ())
	{
		FThread::sleep (50);
		return;
	}
	const int64 p = position >= 0 ? position : host.getPlayPosition ();

	int64 w = 0;
	bool writing = false;
	bool sleepAfter = false;
	{
		std::unique_lock<std::recursive_mutex> guard (passLock);
		const int64 passStart = hostTimeNanoseconds ();

		// Record writing first: it has priority over every load.
		bool playingNotRecording = false;
		if (mode == IKpxPreloadHost::kInternal)
		{
			playingNotRecording = host.isRequestedRunning () && !host.isPunchedIn ();
			host.placeRecordedTakes ();
			// Round by round, a share of each take a round: a recording's
			// first pass moves the whole pre-record of every take, and taken
			// one take after the other the last ones found their oldest
			// frames overwritten ("Too many tracks recording") on a loaded
			// machine. Their oldest frames go first now, all alike. Rounds
			// after the first go only to takes their budget held back: one
			// that wrote all there was waits for the next pass (more rounds
			// wrote the block or two that came meanwhile, a write a block).
			const int32 channels = host.countChannels ();
			for (int32 round = 0; round < kRecordWriteRounds; round++)
			{
				bool wrote = false;
				const int64 roundMs = preloadNowMs ();
				for (int32 i = 0; i < channels; i++)
				{
					// Hundreds of takes a few milliseconds apart: each one's
					// line is cold by the next pass.
					if (i + kChannelsAhead < channels)
						host.prefetchChannel (i + kChannelsAhead);
					if ((round == 0 || host.hasRecordBacklog (i)) && host.writeRecordedData (i, roundMs))
					{
						host.queueSplit (i);
						writing = wrote = true;
					}
				}
				if (!wrote)
					break;
			}
		}
		account (passStart, hostTimeNanoseconds ());

		// Held loads (file work) end the pass once the takes are written.
		if (follow && (offHold () || areLoadsHeld ()))
		{
			diskLoad.store (static_cast<float> (busyRatio ()), std::memory_order_relaxed);
			overloaded.store (false, std::memory_order_relaxed);
			const bool held = !offHold ();
			guard.unlock ();
			host.afterPass ();
			if (held)
				FThread::sleep (writing ? 4 : 10); // the next write, as after a whole pass
			return;
		}
		const int64 deadline = preloadNowMs ();
		const int32 frames = preloadFrames ();

		// A pass that wrote takes comes every 4 ms and scans every streamed
		// buffer (seven or so cold lines each: the channel, its time buffer,
		// the track's offset), and wakes the loaders for the few top-ups it
		// finds. A buffer's window is seconds long and makes a task only once
		// it misses more than kSmallGap frames, so after a scan whose loads
		// all ran, and short (none left for a later pass, no full reload, no
		// reload of a changed buffer, at most kShortLoadMs), a writing pass
		// leaves the scan to the pass due writingScanMs after it: the pace of
		// the passes that write nothing, which sleep 10 ms after such loads.
		if (writing && mode == IKpxPreloadHost::kInternal && lastScanSettled &&
		    deadline - lastScanMs < writingScanMs)
		{
			diskLoad.store (static_cast<float> (busyRatio ()), std::memory_order_relaxed);
			passes.fetch_add (1, std::memory_order_acq_rel);
			guard.unlock ();
			host.afterPass ();
			FThread::sleep (4);
			return;
		}
		lastScanSettled = false;
		bool reloaded = false;

		candidates.clear ();
		const int32 channels = host.countChannels ();
		const int32 extra = host.countExtraBuffers ();
		for (int32 i = 0; i < channels + extra; i++)
		{
			// The question of channel i reads a chain of cold lines (its
			// record, its channel, the time buffer, the track): fetched in
			// three steps.
			if (i + 2 * kChannelsAhead < channels)
				host.prefetchChannel (i + 2 * kChannelsAhead);
			if (i + kChannelsAhead < channels)
				host.prefetchStreaming (i + kChannelsAhead, 0);
			if (i + kChannelsAhead / 2 < channels)
				host.prefetchStreaming (i + kChannelsAhead / 2, 1);
			if (follow && (offHold () || areLoadsHeld () || host.getTransportMode () != mode))
			{
				guard.unlock ();
				host.afterPass ();
				return;
			}
			KPXTimeBuffer* buffer = i < channels ? host.getStreamingBuffer (i) : host.getExtraBuffer (i - channels);
			if (!buffer || buffer->getChannelCount () == 0)
				continue;
			if (mode == IKpxPreloadHost::kExternal)
			{
				const int64 a = p + buffer->getOffset ();
				const int64 d = a + frames;
				int64 rs = 0, re = 0;
				buffer->getReadRange (rs, re);
				if (rs == re || re < a || rs > d)
					buffer->fill (a, d);
				else
				{
					if (d > re)
						buffer->fill (re, d);
					if (a < rs)
						buffer->fill (a, rs);
				}
				continue;
			}
			int64 start = 0, end = 0;
			computeWindow (*buffer, p, mode == IKpxPreloadHost::kShuttle, backwards, start, end);
			if (host.countPendingStops () == 0 &&
			    buffer->reloadIfChanged (start, end, backwards, playingNotRecording, frames))
			{
				reloaded = true;
				continue;
			}
			KpxPreloadTask task = makeTask (*buffer, p, mode == IKpxPreloadHost::kShuttle, backwards);
			if (task.missing >= 1)
				candidates.push_back (task);
		}
		if (mode == IKpxPreloadHost::kExternal)
		{
			passes.fetch_add (1, std::memory_order_acq_rel);
			guard.unlock ();
			host.afterPass ();
			return;
		}

		lastScanMs = deadline;
		bool settled = mode == IKpxPreloadHost::kInternal && !reloaded;
		fullReloadInPass.store (false, std::memory_order_relaxed);
		passMaxMissing.store (0.f, std::memory_order_relaxed);
		float base = 0;
		if (!candidates.empty ())
		{
			const size_t found = candidates.size ();
			selectCandidates (candidates);
			settled = settled && candidates.size () == found;
			tasks.swap (candidates);
			const int64 t0 = preloadNowMs ();
			nextTask.store (0, std::memory_order_release);
			tasksDone.store (0, std::memory_order_release);
			taskCount.store (int32 (tasks.size ()), std::memory_order_release);
			const bool parallel = startBarrier != nullptr;
			if (parallel)
				startBarrier->wait ();
			takeTasks (writing, deadline);
			if (parallel)
				endBarrier->wait ();
			w = preloadNowMs () - t0;
			settled = settled && w <= kShortLoadMs && !abortPass.load (std::memory_order_acquire) &&
			          !fullReloadInPass.load (std::memory_order_relaxed) &&
			          tasksDone.load (std::memory_order_acquire) == taskCount.load (std::memory_order_acquire);
			setLookAheadShift (lookAheadAfterPass (host.isRequestedRunning (), w));
			taskCount.store (0, std::memory_order_release);
			tasks.clear ();
			abortPass.store (false, std::memory_order_release);
			base = passMaxMissing.load (std::memory_order_relaxed);
		}
		lastScanSettled = settled;
		diskLoad.store (base + static_cast<float> (busyRatio ()), std::memory_order_relaxed);
		raiseTo (peakDiskLoad, std::min (1.f, diskLoad.load (std::memory_order_relaxed)));
		overloaded.store (fullReloadInPass.load (std::memory_order_relaxed), std::memory_order_relaxed);
		passes.fetch_add (1, std::memory_order_acq_rel);
		sleepAfter = !offHold ();
	}
	// Failures found while writing are told only now, with no lock held.
	host.afterPass ();
	if (sleepAfter)
		FThread::sleep (writing || w > kShortLoadMs ? 4 : 10);
}

int32 KPXPreloadThread::run ()
{
	int64 previous = -1;
	bool backwards = false;
	// Applied once at the start (a ceiling set while the thread started is
	// not missed), then whenever the ceiling moves (FThread::setRealtimeCeiling:
	// a sound server schedules the audio thread, and the writer stays below it).
	uint32 scheduling = FThread::getSchedulingGeneration () - 1;
	while (!stopRequested.load (std::memory_order_acquire))
	{
		if (const uint32 now = FThread::getSchedulingGeneration (); now != scheduling)
		{
			scheduling = now;
			setPriority (priority);
		}
		const int32 mode = host.getTransportMode ();
		if (mode == IKpxPreloadHost::kShuttle)
		{
			const int64 position = static_cast<int64> (host.getShuttlePosition ());
			if (previous >= 0 && position != previous)
				backwards = position < previous;
			preloadPass (position, IKpxPreloadHost::kShuttle, backwards);
			previous = position;
		}
		else if (mode == IKpxPreloadHost::kInternal)
		{
			preloadPass (-1, IKpxPreloadHost::kInternal, false);
			previous = -1;
		}
		else
			FThread::sleep (30);
	}
	return 0;
}

void KPXPreloadThread::waitUntilPreloaded (double seconds)
{
	const double rate = host.getSampleRate ();
	if (host.getTransportMode () == IKpxPreloadHost::kExternal)
	{
		preloadPass (static_cast<int64> (seconds * rate), IKpxPreloadHost::kExternal, false);
		return;
	}
	if (host.countChannels () == 0)
		return;
	const int64 deadline = preloadNowMs () + 1000;
	while (preloadNowMs () < deadline)
	{
		int64 least = INT64_MAX;
		for (int32 i = 0; i < host.countChannels (); i++)
		{
			KPXTimeBuffer* buffer = host.getStreamingBuffer (i);
			if (!buffer || !host.isPlaybackChannel (i))
				continue;
			int64 rs = 0, re = 0;
			buffer->getReadRange (rs, re);
			least = std::min (least, re);
		}
		if (least == INT64_MAX || seconds <= double (least) / rate)
			return;
		FThread::sleep (2);
	}
}

//------------------------------------------------------------------------
// Loaders and suspension (main thread)

bool KPXPreloadThread::startLoaders ()
{
	// The barriers change only while no pass runs.
	suspend (true);
	stopLoaders ();
	startBarrier = std::make_unique<FBarrier> (kLoaderCount + 1);
	endBarrier = std::make_unique<FBarrier> (kLoaderCount + 1);
	for (int32 i = 0; i < kLoaderCount; i++)
	{
		auto loader = std::make_unique<KpxLoaderThread> (*this);
		if (!loader->start ())
			break;
		loaders.push_back (std::move (loader));
	}
	// A loader the system would not start must not be waited for.
	const int32 parties = int32 (loaders.size ()) + 1;
	startBarrier->setCount (parties);
	endBarrier->setCount (parties);
	if (loaders.empty ())
	{
		startBarrier.reset ();
		endBarrier.reset ();
	}
	suspend (false);
	return int32 (loaders.size ()) == kLoaderCount;
}

void KPXPreloadThread::stopLoaders ()
{
	if (loaders.empty ())
		return;
	// No pass may meet the loaders at the start barrier meanwhile.
	suspend (true);
	for (auto& loader : loaders)
		loader->stopRequested.store (true, std::memory_order_release);
	startBarrier->wait ();
	for (auto& loader : loaders)
		loader->join ();
	loaders.clear ();
	startBarrier.reset ();
	endBarrier.reset ();
	suspend (false);
}

void KPXPreloadThread::holdLoads (bool on)
{
	if (on)
	{
		// A pass already loading ends first; later ones see the hold.
		if (loadHoldCount.fetch_add (1, std::memory_order_acq_rel) == 0)
			std::lock_guard<std::recursive_mutex> wait (passLock);
	}
	else if (loadHoldCount.load (std::memory_order_acquire) > 0)
		loadHoldCount.fetch_sub (1, std::memory_order_acq_rel);
}

void KPXPreloadThread::suspend (bool on)
{
	if (on)
	{
		if (suspendCount.fetch_add (1, std::memory_order_acq_rel) == 0)
			passLock.lock ();
	}
	else if (suspendCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
		passLock.unlock ();
}
