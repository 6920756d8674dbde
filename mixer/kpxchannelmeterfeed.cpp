/*
 * Turns the peaks measured in a channel's processing into the values its meters show. updateMeters
 * takes the peaks, lets old levels fall gradually and queues the results with a due time;
 * publishMeters then moves the due ones into the channel's values. The queues must match the
 * channel's meter count, and the published flag records whether the shown values still reflect
 * them, which lets silent channels skip the work.
 */
#include "mixer/kpxchannelmeterfeed.h"

#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "engine/operators/kpxopchannelsplitter.h"

#include "values/uvalue.h"

#include <algorithm>
#include <chrono>
#include <cmath>

KpxChannelMeterFeed::KpxChannelMeterFeed (KPXChannel* channel) : channel (channel)
{
	updateMeterCount ();
}

float KpxChannelMeterFeed::overThreshold (int32 kind)
{
	return kind == KPXChannel::kInputChannel ? 0.99999994f : 1.f;
}

int64 KpxChannelMeterFeed::steadyMs ()
{
	return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now ().time_since_epoch ())
	    .count ();
}

// An installed clock wins, then a pass time of zero or more, then the steady clock. 5 ms becomes
// 5,000,000 ns.
double KpxChannelMeterFeed::nowNs (int64 passMs) const
{
	const int64 ms = clock ? clock () : passMs >= 0 ? passMs : steadyMs ();
	return static_cast<double> (ms) * 1e6;
}

float KpxChannelMeterFeed::readPeak (int32 index)
{
	if (peaks)
		return peaks (index);
	KpxProcessChannel* processing = channel->getProcessChannel ();
	KpxOpChannelVuSplitter* splitter = processing ? processing->getMeterSplitter () : nullptr;
	return splitter ? splitter->takePeak (index) : 0.f;
}

void KpxChannelMeterFeed::updateMeterCount ()
{
	channel->updateMeterArrays ();
	fitQueues ();
}

// Clearing published on a size change keeps the silent shortcut from skipping meters that have not
// been written yet.
void KpxChannelMeterFeed::fitQueues ()
{
	const int32 n = channel->getMeterLevels ().countMeters ();
	if (n != countQueues ())
	{
		queues.resize (size_t (n));
		published = false;
	}
}

void KpxChannelMeterFeed::dropLevels ()
{
	for (Queue& queue : queues)
		queue = Queue ();
	published = false;
}

// Returns true when a step was taken, even a silent one, and false when there is nothing to meter
// or it is too early.
bool KpxChannelMeterFeed::updateMeters (bool hold, int64 passMs)
{
	KpxProcessChannel* processing = channel->getProcessChannel ();
	fitQueues (); // the meter arrays may have been sized since
	if (queues.empty () || !processing)
		return false;
	const double now = nowNs (passMs);
	double elapsed = now - lastUpdate;
	if (elapsed < 0)
		elapsed = kMinUpdateNs; // the tick went back
	// 2048 frames at 48000 Hz last about 42.7 ms, so a pass 30 ms after the last one returns here
	// with the peaks still untaken.
	const double blockNs = processing->getBlockSize () * processing->getSampleRateInverse () * 1e9;
	if (elapsed < kMinUpdateNs || blockNs > elapsed)
		return false;
	lastUpdate = now;
	// With a rate of 2 and 0.1 s elapsed, levels are multiplied by 0.8. The clamp stops a long gap
	// from making the factor negative.
	const float factor = static_cast<float> (std::max (0.0, 1.0 - static_cast<double> (fallbackRate) * elapsed * 1e-9));
	// A channel silent since its levels fell to 0 (most tracks of a big
	// session while nothing plays) has nothing to queue or publish: every
	// value it would set already reads so. Its peaks are read (and
	// cleared) all the same.
	bool quiet = published && hold == publishedHold;
	for (int32 i = 0; i < countQueues (); i++)
	{
		Queue& queue = queues[size_t (i)];
		queue.read = readPeak (i);
		quiet = quiet && queue.read == 0.f && queue.last == 0.f && queue.shown == 0.f && queue.loud == 0;
	}
	if (quiet)
	{
		quietSteps++;
		return true;
	}
	const double due = now + processing->getMeterLatency () * 1e9;
	for (Queue& queue : queues)
	{
		// From 0.5 with factor 0.8 and a new peak of 0.3, the level is 0.4. Below kFloor it snaps
		// to 0, because multiplication alone would keep it above zero for very long.
		const float fallen = factor * queue.last;
		float level = queue.read;
		if (fallen > queue.read)
			level = fallen < kFloor ? 0.f : fallen;
		queue.last = level;
		queue.pending.push_back ({level, due});
		// Counts the non-zero levels still waiting, so the silence test need not walk the queue.
		// popDueLevel takes them off again.
		queue.loud += level != 0.f ? 1 : 0;
	}
	publishMeters (hold, now);
	return true;
}

void KpxChannelMeterFeed::popDueLevel (Queue& queue, double now)
{
	// If several levels are due, the latest one stays in shown; if none is due, shown keeps its
	// value.
	while (!queue.pending.empty () && queue.pending.front ().due <= now)
	{
		queue.shown = queue.pending.front ().level;
		queue.loud -= queue.shown != 0.f ? 1 : 0;
		queue.pending.pop_front ();
	}
	if (beforeStart && beforeStart ())
		queue.shown = 0;
}

const KpxChannelMeterFeed::Paths& KpxChannelMeterFeed::findPaths ()
{
	const uint64 generation = PMixerChannel::getPathGeneration ();
	// The found pointers are reused until the path generation changes, which spares four lookups
	// on every pass.
	if (pathGeneration != generation)
	{
		pathGeneration = generation;
		pathLookups++;
		paths.peak = channel->getValueByPath ("peak");
		paths.clip = channel->getValueByPath ("clip");
		paths.all = channel->getValueByPath ("allMeter");
		paths.allMax = channel->getValueByPath ("allMeterMax");
	}
	return paths;
}

void KpxChannelMeterFeed::publishMeters (bool hold, double now)
{
	KpxChannelMeterValue& meters = channel->getMeterLevels ();
	if (meters.countMeters () != countQueues ())
		return;
	published = true;
	publishedHold = hold;
	const Paths& found = findPaths ();
	UValue* peakValue = found.peak;
	UValue* clipValue = found.clip;
	const float threshold = overThreshold (channel->getKind ());
	float m = 0;
	for (int32 i = 0; i < countQueues (); i++)
	{
		UValue* level = meters.getLevelValue (i);
		UValue* maximum = meters.getMaximumValue (i);
		if (!level || !maximum)
			continue;
		Queue& queue = queues[size_t (i)];
		popDueLevel (queue, now);
		const float d = queue.shown;
		m = std::max (m, d);
		if (d != level->getFloatValue ())
		{
			if (!hold)
				maximum->setFloatValue (0.f, false);
			else if (d > maximum->getFloatValue ())
				maximum->setFloatValue (d, false);
			level->setFloatValue (d, false);
		}
		else if (!hold)
			maximum->setFloatValue (0.f, false);
		// The peak only rises here, and clip is set only along with a new peak. Both stay until
		// resetPeak.
		if (peakValue && d > peakValue->getFloatValue () && now > quietUntil)
		{
			peakValue->setFloatValue (d, true);
			if (clipValue && d > threshold)
				clipValue->setValue (1);
		}
	}
	UValue* all = found.all;
	UValue* allMax = found.allMax;
	if (all && m != all->getFloatValue ())
	{
		if (allMax)
		{
			if (!hold)
				allMax->setFloatValue (0.f, false);
			else if (m > allMax->getFloatValue ())
				allMax->setFloatValue (m, false);
		}
		all->setFloatValue (m, false);
	}
}

void KpxChannelMeterFeed::resetPeak ()
{
	const Paths& found = findPaths ();
	if (found.peak)
		found.peak->setFloatValue (0.f, false);
	if (found.clip)
		found.clip->setValue (0);
	// Levels queued before the reset may still come due, so the peak ignores them for kQuietNs.
	quietUntil = nowNs () + kQuietNs;
}
