// The transport record handed to every hosted processor with each block:
// play state, sample rate, positions in samples and quarter notes, bar
// start, cycle, tempo, signature, time-code rate and offset, and the
// distance to the next clock. The process root fills it once per block
// (update); each effect operator hands its processor a copy advanced by its
// own time offset (advance). Beside it a ring of five project-slice lists
// lets the audio thread map positions through the play order while the
// streaming side prepares the next list.
//
// The audio thread never asks the transport for its tempo or signature
// track: the main thread swaps in a snapshot (the transport with counted
// references to both tracks) whenever the transport's tracks change
// (followTransport), and update reads only the snapshot it took. The old
// snapshot goes back to the main thread, which frees it (the tracks' last
// references never drop on the audio thread). Edits of a track's map need
// no new snapshot: the tracks convert from maps they publish themselves for
// real-time readers (timing/time/imusicaltracks.h).
//
// The program's holder is the engine's process-context source
// (IKpxProcessContextSource, installed by the start-up hook
// "KpxProcessContext"): the process root fills it at every block, every
// hosted effect and instrument hands its plug-in a copy (engineRecord), and
// the main thread's idle step keeps the snapshot and the slice lists fresh.
//
// Threads: update, advance and mapPositionThroughSlices run on the audio
// thread and the real-time workers: they allocate nothing, take no blocking
// lock and make no system call (the slice lists are filled on the streaming
// side with room reserved, and published with one 32-bit store).
// refreshSlices runs on the streaming side (here the main thread's idle
// step); followTransport on the main thread; waitForSlices on the thread
// that ends a graph edit.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "engine/graph/kpxengineenvironment.h"

#include "core/flock.h"

#include <atomic>
#include <vector>

struct TProjectSlice;
class TGTransport;
class ITempoTrack;
class ISignatureTrack;

class KpxProcessContext : public IKpxProcessContextSource
{
public:
	static constexpr int32 kRingSize = 5;

	KpxProcessContext ();
	KpxProcessContext (const KpxProcessContext&) = delete;
	KpxProcessContext& operator= (const KpxProcessContext&) = delete;
	virtual ~KpxProcessContext ();

	/** Publishes the process-wide transport and its tempo and signature
	 * tracks for the audio thread when they differ from the last published
	 * (none without a transport), and frees the snapshots the audio thread
	 * gave back. Main thread. */
	void followTransport ();
	/** Fills the record for a block from the snapshot's transport: playing
	 * while the transport runs or forcePlaying is set (a root rendering by
	 * itself); the position is the block's (engine time, mapped through the
	 * published slice list) while playing, the transport's position while it
	 * stands. False, record untouched, without a snapshot. Audio thread. */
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

	// ---- the engine's source (IKpxProcessContextSource) ----
	/** update for the root's block; the record then is engineRecord's.
	 * Audio thread. */
	void updateProcessContext (bool offline, int64 systemTime, int64 position, double rate, double inverse) override;
	/** followTransport, the slices refreshed at the last block's position,
	 * then waitForSlices. Main thread. */
	bool waitForProcessContext (int32 ms) override;
	/** The main thread's idle step: followTransport, the time-code start
	 * of the transport's device link, and refreshSlices at the last block's
	 * position. */
	void idle ();

	/** Installs a holder as the engine's source and the one engineRecord
	 * answers (null: none); answers the previous one. Main thread, no block
	 * running. */
	static KpxProcessContext* installForEngine (KpxProcessContext* holder);
	/** The installed holder's record of the block running now, as the root
	 * filled it (a copy that outlives any holder); null without a holder or
	 * before a filled block. Audio thread and real-time workers, inside the
	 * block. */
	static const Kpx::ProcessContext* engineRecord ();

	const Kpx::ProcessContext& getContext () const { return context; }
	/** The transport device's time-code start, in seconds (0 by default);
	 * idle takes it from the transport's device link. Any thread. */
	void setTimeCodeStart (double seconds) { timeCodeStart.store (seconds, std::memory_order_relaxed); }
	double getCycleLengthSeconds () const { return cycleLength; }
	int32 getPublishedIndex () const { return currentIndex.load (std::memory_order_acquire); }

private:
	struct Snapshot;
	/** Takes a newly published snapshot unless the last one given back is
	 * still to be freed. Audio thread. */
	void takeSnapshot ();
	/** Frees the snapshot the audio thread gave back. Main thread. */
	void collectSnapshot ();
	/** The slice offset (eternal minus project time) at a time; false
	 * outside the published list. Audio thread. */
	bool sliceOffset (double seconds, double& offset);

	Kpx::ProcessContext context;
	// The snapshots: the main thread's mailbox, the audio thread's own, and
	// the one it gave back.
	std::atomic<Snapshot*> mailbox {nullptr};
	std::atomic<Snapshot*> givenBack {nullptr};
	Snapshot* live = nullptr;
	// Held by followTransport and refreshSlices (never by the audio
	// thread): a graph edit may end on another thread than the idle step's.
	FLock publishLock;
	// What the main thread published last (compared only).
	const void* publishedTransport = nullptr;
	const void* publishedTempo = nullptr;
	const void* publishedSignature = nullptr;
	std::atomic<double> lastBlockSeconds {0.};
	double lastTransportOffset = 0;

	std::vector<TProjectSlice>* lists;
	std::atomic<int32> currentIndex {-1};
	int32 playOrderSeen = 0;
	double lastRefresh = -1000.;
	double cycleLength = 0;
	double secondsPerSample = 1. / 44100.;
	std::atomic<uint8> busy {0};
	std::atomic<double> timeCodeStart {0.};
};
