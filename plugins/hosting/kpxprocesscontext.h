// The transport record handed to every hosted processor with each block:
// play state, sample rate, positions in samples and quarter notes, bar
// start, cycle, tempo, signature, time-code rate and offset, and the
// distance to the next clock. The process root fills it once per block
// (update); each effect operator hands its processor a copy advanced by its
// own time offset (advance). Beside it a ring of five project-slice lists
// lets the audio thread map positions through the play order while the
// streaming side prepares the next list.
//
// Threads: update, advance and mapPositionThroughSlices run on the audio
// thread and the real-time workers: they allocate nothing, take no blocking
// lock and make no system call (the slice lists are filled on the streaming
// side with room reserved, and published with one 32-bit store).
// refreshSlices runs on the streaming side; waitForSlices on the thread
// that ends a graph edit.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include <atomic>
#include <vector>

struct TProjectSlice;
class TGTransport;

class KpxProcessContext
{
public:
	static constexpr int32 kRingSize = 5;

	KpxProcessContext ();
	KpxProcessContext (const KpxProcessContext&) = delete;
	KpxProcessContext& operator= (const KpxProcessContext&) = delete;
	~KpxProcessContext ();

	/** Fills the record for a block from the transport; false, record
	 * untouched, without a transport or a tempo track. Audio thread. */
	bool update (bool forcePlaying, int64 systemTime, int64 positionSamples, double sampleRate, double secondsPerSample);
	/** A copy of source moved forward by seconds (an operator's offset).
	 * Audio thread or real-time worker. */
	static bool advance (const Kpx::ProcessContext& source, Kpx::ProcessContext& destination, double seconds,
	                     int64 timerSamplePosition = -1, double secondsPerSample = 1. / 44100.);
	/** Prepares the next slice list when the play order changed or the
	 * position moved 1.5 s from the last refresh. Streaming side. */
	void refreshSlices (double seconds);
	/** Returns once a list was published, polling every 10 ms, or when the
	 * time is up. */
	void waitForSlices (int32 milliseconds);
	/** The time through the published slice list (unchanged outside it). */
	double mapPositionThroughSlices (double seconds);
	/** Whether the two times lie apart in the play order otherwise than in time. */
	bool isSliceDiscontinuity (double a, double b);

	const Kpx::ProcessContext& getContext () const { return context; }
	/** The transport device's time-code start, in seconds (0 by default). */
	void setTimeCodeStart (double seconds) { timeCodeStart = seconds; }
	double getCycleLengthSeconds () const { return cycleLength; }
	int32 getPublishedIndex () const { return currentIndex.load (std::memory_order_acquire); }

private:
	Kpx::ProcessContext context;
	std::vector<TProjectSlice>* lists;
	std::atomic<int32> currentIndex {-1};
	int32 playOrderSeen = 0;
	double lastRefresh = -1000.;
	double cycleLength = 0;
	double secondsPerSample = 1. / 44100.;
	std::atomic<uint8> busy {0};
	double timeCodeStart = 0;
};
