// The meter feed of one mixer channel: on the user interface's clock it
// takes the peaks the channel's metering operator collected since the last
// read (one atomic exchange each, so nothing raised between read and clear is
// lost), lets them fall back, queues them with the time the audio they belong
// to is heard (the channel's latency), and publishes the due levels into the
// channel's meter values with peak hold, a summed meter ("allMeter",
// "allMeterMax"), the highest level since a reset ("peak") and the over
// indicator ("clip").
//
// A channel silent since its levels fell to 0 queues and publishes
// nothing until a peak comes again: every value already reads so.
//
// The four values are found by path once and kept while the channels' path
// answers stand (PMixerChannel::getPathGeneration): the feed runs for every
// channel at every tick, and the look-up by name was most of its cost.
//
// Threads: main thread only (the peaks are the audio thread's atomics).
#pragma once

#include "core/ftypes.h"

#include <deque>
#include <functional>
#include <vector>

class KPXChannel;
class UValue;

class KpxChannelMeterFeed
{
public:
	/** Updates come at most this often (and never within one block). */
	static constexpr double kMinUpdateNs = 25e6;
	/** A reset keeps "peak" and "clip" still this long. */
	static constexpr double kQuietNs = 250e6;
	/** Levels below this after falling back are 0. */
	static constexpr float kFloor = 1e-7f;

	/** Borrows the channel; sizes the queues and values to its meter arrangement. */
	explicit KpxChannelMeterFeed (KPXChannel* channel);

	/** The monotonic clock in milliseconds, as a feed without a clock of
	 * its own reads it. */
	static int64 steadyMs ();
	/** Per second; 2.0 unless set (the mixer's meter setting). */
	void setFallbackRate (float rate) { fallbackRate = rate; }
	/** The clock in milliseconds (the user interface's tick); tests set one. */
	void setClock (std::function<int64 ()> tickMs) { clock = std::move (tickMs); }
	/** Where the peaks come from (channel i, read and clear); by default the
	 * channel's metering splitter. */
	void setPeakSource (std::function<float (int32)> source) { peaks = std::move (source); }
	/** Whether a process timer that counts says the audio is before its start
	 * (levels then show 0); by default the engine's answer is "no". */
	void setBeforeStartQuery (std::function<bool ()> query) { beforeStart = std::move (query); }

	/** Feeds and publishes; false when the update was skipped (too soon,
	 * no meters, no processing). At passMs, the monotonic clock as the
	 * mixer's meter step read it once for all its channels (where no clock
	 * of the feed's own is set); below 0 the feed reads the clock. */
	bool updateMeters (bool hold, int64 passMs = -1);
	void publishMeters (bool hold, double nowNs);
	/** Sizes the meter values (the channel's meter arrays) and the queues to
	 * the processing arrangement. */
	void updateMeterCount ();
	/** One queue per meter value of the channel. */
	void fitQueues ();
	/** "peak" and "clip" to 0, and still for 250 ms. */
	void resetPeak ();
	/** The levels waiting and falling back are dropped: the next update
	 * starts from silence (a reset of the levels, a device gone). */
	void dropLevels ();

	/** 1.0, or for input channels the largest float below it. */
	static float overThreshold (int32 kind);
	int32 countQueues () const { return static_cast<int32> (queues.size ()); }
	/** Times the feed looked its values up by path (tests). */
	int64 countPathLookups () const { return pathLookups; }
	/** Updates that found the channel quiet (silent, its levels at 0, the
	 * hold as published) and published nothing (tests). */
	int64 countQuietSteps () const { return quietSteps; }
	/** Entries waiting in a queue (tests). */
	int32 countPending (int32 channel) const { return static_cast<int32> (queues[size_t (channel)].pending.size ()); }

private:
	struct Entry
	{
		float level;
		double due;
	};
	struct Queue
	{
		std::deque<Entry> pending;
		float shown = 0;
		float last = 0;
		float read = 0; ///< the peak read at this update
		int32 loud = 0; ///< entries pending above 0
	};

	KPXChannel* channel;
	std::vector<Queue> queues;
	float fallbackRate = 2.f;
	double lastUpdate = -1e300;
	double quietUntil = 0;
	std::function<int64 ()> clock;
	std::function<float (int32)> peaks;
	std::function<bool ()> beforeStart;
	/** "peak", "clip", "allMeter", "allMeterMax" as found at pathGeneration. */
	struct Paths
	{
		UValue* peak = nullptr;
		UValue* clip = nullptr;
		UValue* all = nullptr;
		UValue* allMax = nullptr;
	} paths;
	uint64 pathGeneration = 0;
	int64 pathLookups = 0;
	/** Whether the values were published since the queues were made or
	 * dropped, and with which hold: a quiet channel publishes again once
	 * either changes (its values read the silence, the maxima the hold). */
	bool published = false;
	bool publishedHold = false;
	int64 quietSteps = 0;

	/** The values by path, looked up again when the answers may have moved. */
	const Paths& findPaths ();

	double nowNs (int64 passMs = -1) const;
	void popDueLevel (Queue& queue, double nowNs);
	float readPeak (int32 channel);
};
