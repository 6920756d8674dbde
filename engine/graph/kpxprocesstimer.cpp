#include "engine/graph/kpxprocesstimer.h"

#include "core/fthread.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/queryface.h"
#include "values/uvaluecontainer.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

DEFINE_ABSTRACT_FCLASS (KpxProcessTimer, &CmObject::metaClass, 0);

namespace
{
KpxProcessTimer* processTimer = nullptr;
std::atomic<KpxRootPerformanceAnalyser::DialogRunner> dialogRunner {nullptr};
} // namespace

//------------------------------------------------------------------------
// KpxProcessTimer
//------------------------------------------------------------------------

tresult KpxProcessTimer::queryInterface (const TUID iid, void** obj)
{
	if (IRefClock::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IRefClock*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

int64 KpxProcessTimer::now ()
{
	return hostTimeNanoseconds ();
}

KpxProcessTimer* KpxProcessTimer::getProcessTimer ()
{
	if (!processTimer)
		processTimer = new KpxProcessTimer;
	return processTimer;
}

void KpxProcessTimer::releaseProcessTimer ()
{
	if (processTimer)
		processTimer->release ();
	processTimer = nullptr;
}

ONE_TIME_SHUTDOWN (releaseProcessTimerHook, "KpxProcessTimer", 50)
{
	KpxProcessTimer::releaseProcessTimer ();
	return true;
}

void KpxProcessTimer::setSampleRate (double rate)
{
	sampleRate.store (rate);
}

void KpxProcessTimer::setReference (double systemSeconds, double positionSeconds)
{
	// The next block follows the new pair (a start after a locate ties the
	// stream to another position); until then the pair alone converts. The
	// tie stays odd while the pair is written, so the device thread never
	// ties the stream to half of it.
	ties.fetch_add (1);
	valid.store (0);
	referencePosition.store (static_cast<int64> (positionSeconds * sampleRate.load ()));
	referenceSystemTime.store (static_cast<int64> (systemSeconds * 1e9));
	referenceTie.store (ties.fetch_add (1) + 1, std::memory_order_release);
	reference.store (1, std::memory_order_release);
	standing.store (0, std::memory_order_release);
}

void KpxProcessTimer::invalidate ()
{
	ties.fetch_add (1);
	valid.store (0);
	ties.fetch_add (1);
}

bool KpxProcessTimer::readTiedSampleTime (int64& samples, uint32& tie) const
{
	const uint32 before = ties.load ();
	const bool isNowValid = valid.load () != 0;
	samples = sampleTime.load ();
	tie = before;
	return isNowValid && (before & 1) == 0 && ties.load () == before;
}

void KpxProcessTimer::clearReference ()
{
	invalidate ();
	reference.store (0);
}

void KpxProcessTimer::clearReferenceAt (int64 position)
{
	clearReference ();
	referencePosition.store (position);
}

void KpxProcessTimer::standStill (double)
{
	// Without it every track played its clips after a stop (and its meter
	// showed them) as the running engine time passed over them. The clock
	// itself stays tied: the rings' blocks place the takes by it.
	standing.store (1, std::memory_order_release);
}

bool KpxProcessTimer::isSourceLocked () const
{
	IKpxSyncSource* s = source.load ();
	return s && s->isLocked ();
}

void KpxProcessTimer::update (int64 systemTime, int64 devicePosition, int32 blockSize)
{
	IKpxSyncSource* s = source.load (std::memory_order_acquire);
	// What the device's position moved past the last block's end: a dropout,
	// unless the engine knows the cause (an offline render while the device
	// ran on, a restart of its stream).
	// Both marks are this thread's own (markOfflineBreak, markDeviceRestart):
	// a look, and a store only where one was set (no locked exchange a block).
	const bool offlineBreak = breakPending.load (std::memory_order_relaxed) != 0;
	const bool restart = restartPending.load (std::memory_order_relaxed) != 0;
	if (offlineBreak)
		breakPending.store (0, std::memory_order_relaxed);
	if (restart)
		restartPending.store (0, std::memory_order_relaxed);
	// A dropout of the running device under the same reference ties the
	// clock again exactly the frames the device skipped on: the time it
	// counts is the device's, and the recorders' rings hold the dropout as
	// those frames (toHeldRunPosition). Tied again from the late callback's
	// system time instead, the clock moved on by the skip plus the
	// callback's lateness, and every input's ring written after the dropout
	// mapped the punch-in a few frames away from one written before it: the
	// takes of one recording, placed a moment apart, ended that many frames
	// apart. Device thread: atomics only.
	bool carried = false;
	int64 carriedTime = 0;
	uint32 carriedTie = 0;
	if (isValid ())
	{
		const int64 expected = lastDevicePosition.load () + blockSize;
		bool jumped = devicePosition != expected;
		if (jumped || (s && s->hasDiscontinuity ()))
		{
			invalidate ();
			lostSync.store (1);
			sampleTime.fetch_add (blockSize);
			if (!s && devicePosition > expected && !restart && !offlineBreak)
			{
				carried = true;
				carriedTime = sampleTime.load () + (devicePosition - expected);
				carriedTie = ties.load ();
			}
		}
	}
	if (deviceSeen.load (std::memory_order_relaxed))
	{
		int64 skipped = devicePosition - (lastDevicePosition.load () + blockSize);
		if (skipped > 0)
			skippedDeviceFrames.fetch_add (skipped, std::memory_order_release);
		if (restart)
		{
			if (skipped > 0)
				restartFrames.fetch_add (skipped, std::memory_order_relaxed);
			deviceRestarts.fetch_add (1, std::memory_order_release);
		}
		else if (skipped > 0 && !offlineBreak)
			lostDeviceFrames.fetch_add (skipped, std::memory_order_release);
	}
	deviceSeen.store (1, std::memory_order_relaxed);
	// The pair is published between two sequence steps (odd while writing).
	// This thread alone writes the count, so stores step it, no locked add:
	// a reader whose acquire load takes either half of the new pair sees the
	// odd count before it (each half a release store) and so looks again;
	// the even count's release store publishes the pair whole.
	const uint32 step = sequence.load (std::memory_order_relaxed);
	sequence.store (step + 1, std::memory_order_relaxed);
	lastSystemTime.store (systemTime, std::memory_order_release);
	lastDevicePosition.store (devicePosition, std::memory_order_release);
	sequence.store (step + 2, std::memory_order_release);

	// The tie a new one of this block is made under: a reference being
	// written (odd) waits for the next block.
	const uint32 tie = ties.load ();
	if (hasReference () && !isValid () && (tie & 1) == 0)
	{
		bool fromReference = true;
		if (s)
		{
			int64 position = 0;
			int32 answer = s->getPosition (devicePosition, position);
			if (answer == 0)
			{
				// The source gives the position: a mapping of its own.
				referenceTie.store (tie, std::memory_order_release);
				referencePosition.store (position);
				sampleTime.store (position);
				offset.store (devicePosition);
				valid.store (1, std::memory_order_release);
				fromReference = false;
			}
			else if (answer != 2)
				fromReference = false;
		}
		if (fromReference && carried && tie == carriedTie)
		{
			// No new reference since the jump: the same mapping, on by the
			// device's frames.
			sampleTime.store (carriedTime);
			offset.store (devicePosition - (carriedTime - referencePosition.load ()));
			valid.store (1, std::memory_order_release);
		}
		else if (fromReference)
		{
			auto samples =
			    static_cast<int64> (static_cast<double> (systemTime - referenceSystemTime.load ()) * sampleRate.load () * 1e-9);
			sampleTime.store (referencePosition.load () + samples);
			offset.store (devicePosition - samples);
			valid.store (1, std::memory_order_release);
		}
		// A new reference while this block tied the stream: the next block
		// ties it to the new one.
		if (ties.load () != tie)
			valid.store (0);
	}
	else if (isValid () || !hasReference ())
		// This thread alone moves the count on (a tie stores it here too): a
		// load and a release store, no locked add a block. A reader's tie
		// check (readTiedSampleTime) takes either count of the same tie.
		sampleTime.store (sampleTime.load (std::memory_order_relaxed) + blockSize, std::memory_order_release);

	bool isNowValid = isValid ();
	int64 position = isNowValid ? sampleTime.load () : referencePosition.load ();
	for (auto& slot : listeners)
		if (IKpxClockListener* listener = slot.load (std::memory_order_acquire))
			listener->clockAdvanced (devicePosition, position, isNowValid);
}

void KpxProcessTimer::readLast (int64& systemTime, int64& devicePosition) const
{
	for (;;)
	{
		uint32 before = sequence.load (std::memory_order_acquire);
		// Acquire loads keep the second sequence read after them.
		systemTime = lastSystemTime.load (std::memory_order_acquire);
		devicePosition = lastDevicePosition.load (std::memory_order_acquire);
		if ((before & 1) == 0 && sequence.load (std::memory_order_relaxed) == before)
			return;
	}
}

void KpxProcessTimer::getPosition (double systemSeconds, int64& samples, double& seconds) const
{
	int64 lastTime = 0;
	int64 lastPosition = 0;
	readLast (lastTime, lastPosition);
	double rate = sampleRate.load ();
	double x = systemSeconds * 1e9;
	double e = (x - static_cast<double> (lastTime)) * rate * 1e-9;
	if (isValid ())
		samples = referencePosition.load () + static_cast<int64> (e) + lastPosition - offset.load ();
	else if (!hasReference ())
		samples = static_cast<int64> (static_cast<double> (sampleTime.load ()) + e);
	else
		samples = static_cast<int64> (static_cast<double> (referencePosition.load ()) +
		                              (x - static_cast<double> (referenceSystemTime.load ())) * rate * 1e-9);
	seconds = static_cast<double> (samples) * (rate > 0 ? 1.0 / rate : 0.0);
}

double KpxProcessTimer::toPlayTime (double systemSeconds)
{
	int64 samples = 0;
	double seconds = 0;
	getPosition (systemSeconds, samples, seconds);
	return seconds;
}

double KpxProcessTimer::toHostTime (double positionSeconds)
{
	int64 lastTime = 0;
	int64 lastPosition = 0;
	readLast (lastTime, lastPosition);
	double rate = sampleRate.load ();
	double inverse = rate > 0 ? 1.0 / rate : 0.0;
	auto p = static_cast<int64> (positionSeconds * rate);
	auto ns = [&] (int64 samples) { return static_cast<int64> (static_cast<double> (samples) * inverse * 1e9); };
	if (isValid ())
		return static_cast<double> (lastTime + ns (p + offset.load () - lastPosition - referencePosition.load ())) * 1e-9;
	if (!hasReference ())
		return static_cast<double> (lastTime + ns (p - sampleTime.load ())) * 1e-9;
	return static_cast<double> (ns (p - referencePosition.load ()) + referenceSystemTime.load ()) * 1e-9;
}

int32 KpxProcessTimer::addListener (IKpxClockListener* listener)
{
	FGuard guard (lock);
	for (int32 i = 0; i < kListenerSlots; i++)
		if (!listeners[i].load ())
		{
			listeners[i].store (listener, std::memory_order_release);
			return i;
		}
	return -1;
}

int32 KpxProcessTimer::removeListener (IKpxClockListener* listener)
{
	FGuard guard (lock);
	for (int32 i = 0; i < kListenerSlots; i++)
		if (listeners[i].load () == listener)
		{
			listeners[i].store (nullptr, std::memory_order_release);
			return i;
		}
	return -1;
}

void KpxProcessTimer::clearListeners ()
{
	FGuard guard (lock);
	for (auto& slot : listeners)
		slot.store (nullptr);
}

//------------------------------------------------------------------------
// KpxLoadMeter
//------------------------------------------------------------------------

KpxLoadMeter& KpxLoadMeter::global ()
{
	static KpxLoadMeter meter;
	return meter;
}

int64 KpxLoadMeter::beginLoad ()
{
	start = clock ();
	return start;
}

int64 KpxLoadMeter::endLoad (int32 frames, double rate)
{
	int64 end = clock ();
	accumulated += end - start;
	count++;
	if (count > 7)
	{
		auto period = rate > 0 ? static_cast<int64> (frames / rate * 1e9) : 0;
		if (period > 0)
			load.store (std::clamp (static_cast<double> (accumulated / 8) / static_cast<double> (period), 0.0, 1.1),
			            std::memory_order_relaxed);
		// Without a period the sums start again rather than growing without end.
		count = 0;
		accumulated = 0;
	}
	return end;
}

//------------------------------------------------------------------------
// KpxRootPerformanceAnalyser
//------------------------------------------------------------------------

KpxRootPerformanceAnalyser::KpxRootPerformanceAnalyser () = default;

KpxRootPerformanceAnalyser& KpxRootPerformanceAnalyser::global ()
{
	static KpxRootPerformanceAnalyser analyser;
	return analyser;
}

void KpxRootPerformanceAnalyser::setDialogRunner (DialogRunner runner)
{
	dialogRunner.store (runner);
}

void KpxRootPerformanceAnalyser::setFramesToMeasure (int32 n)
{
	framesToMeasure = std::clamp (n, 0, kMaxSamples);
}

bool KpxRootPerformanceAnalyser::arm ()
{
	if (isArmed ())
		return false;
	count.store (0);
	reportDue.store (0);
	armed.store (1, std::memory_order_release);
	return true;
}

void KpxRootPerformanceAnalyser::push (int64 start, int64 end)
{
	if (!isArmed () || isReportDue ())
		return;
	int32 c = count.load (std::memory_order_relaxed);
	if (c >= kMaxSamples)
		return;
	samples[c][0] = start;
	samples[c][1] = end;
	count.store (c + 1, std::memory_order_release);
	// The report is written by the main thread, never here: file work blocks.
	int32 frames = framesToMeasure.load (std::memory_order_relaxed);
	if ((frames > 0 && frames < c + 1) || c + 1 == kMaxSamples)
		reportDue.store (1, std::memory_order_release);
}

bool KpxRootPerformanceAnalyser::writePendingReport (const KpxReportContext& context)
{
	if (!isReportDue ())
		return false;
	writeReport (context);
	return true;
}

bool KpxRootPerformanceAnalyser::configure ()
{
	DialogRunner runner = dialogRunner.load ();
	if (!runner)
		return false;
	IPtr<UValueContainer> values = adoptPtr (new UValueContainer);
	UValue* file = values->addStringValue (nullptr, 1, "fileName");
	if (!name.isEmpty ())
		static_cast<UStringValue*> (file)->setText (name);
	UValue* frames = values->addIntValue (0, kMaxSamples, nullptr, 2, "framesCount");
	frames->setValue (framesToMeasure.load ());
	// The value would clamp; the count is read as entered and limited here.
	if (!runner ("PerformanceValidationDialog", *values))
		return false;
	const String& text = static_cast<UStringValue*> (file)->getText ();
	if (!text.isEmpty ())
		name = text;
	framesToMeasure = std::clamp (values->getIntValue (2), 0, kMaxSamples);
	return true;
}

void KpxRootPerformanceAnalyser::writeReport (const KpxReportContext& context)
{
	String path (name);
	path.append (".txt");
	FILE* file = std::fopen (path.text8 (), "w");
	if (file)
	{
		int32 n = std::min (framesToMeasure.load (), count.load (std::memory_order_acquire));
		int64 sum = 0;
		int64 maximum = 0;
		for (int32 i = 0; i < n; i++)
		{
			int64 d = samples[i][1] - samples[i][0];
			sum += d;
			maximum = std::max (maximum, d);
		}
		// An empty run reports zeros rather than dividing by zero.
		int64 mean = n > 0 ? sum / n : 0;
		double squares = 0;
		for (int32 i = 0; i < n; i++)
		{
			double d = static_cast<double> (samples[i][1] - samples[i][0] - mean);
			squares += d * d;
		}
		double deviation = n > 1 ? std::sqrt (squares / (n - 1)) : 0;
		double blockMs = context.sampleRate > 0 ? context.blockSize / context.sampleRate * 1000.0 : 0;
		auto percent = [&] (double ms) { return blockMs > 0 ? ms / blockMs * 100.0 : 0.0; };

		std::fputs ("Performance Validation Results:\n\n", file);
		if (!context.applicationVersion.isEmpty ())
			std::fprintf (file, "Sequencer Version:         %s (Build %s)\n", context.applicationVersion.text8 (),
			              context.applicationBuild.text8 ());
		std::fprintf (file, "QDRV Driver:               %s", context.deviceName.text8 ());
		std::fprintf (file, "\n\nAudio Priority:            %s", context.audioBoost ? "Boost\n" : "Normal\n");
		std::fprintf (file, "CPU Energy Saving:         %s", context.powerAssertion ? "disabled\n" : "enabled (!)\n");
		std::fputs ("Control Room:              disabled\n", file);
		std::fprintf (file, "\nFrames measured:           %d\n\n", framesToMeasure.load ());
		std::fprintf (file, "Audio Thread Count:        %d\n", context.processorCount);
		std::fprintf (file, "QDRV Block Size:           %d Samples (%.2f ms)\n\n", context.blockSize, blockMs);
		double meanMs = static_cast<double> (mean) / 1e6;
		double deviationMs = deviation / 1e6;
		double maximumMs = static_cast<double> (maximum) / 1e6;
		std::fprintf (file, "Mean Processing Time:      %.2f ms (%.2f%%)\n", meanMs, percent (meanMs));
		std::fprintf (file, "Sample Standard Deviation: %.2f ms (%.2f%%)\n\n", deviationMs, percent (deviationMs));
		std::fprintf (file, "Maximum Processing Time:   %.2f ms (%.2f%%)\n", maximumMs, percent (maximumMs));
		if (maximumMs > blockMs)
			std::fputs ("\nDROPOUTS DETECTED!\n", file);
		std::fclose (file);
	}
	reportDue.store (0);
	armed.store (0, std::memory_order_release);
}
