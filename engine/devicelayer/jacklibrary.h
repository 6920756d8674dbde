// libjack, loaded at run time: the part of its C interface the JACK driver
// (and the JACK tests and benchmarks) call. A machine without libjack loads
// nothing and offers the dummy driver alone.
#pragma once

#include "core/ftypes.h"

namespace Jack {

struct Client;
struct Port;
using Frames = uint32;

/** Options and flags of the C interface. */
enum : uint32
{
	kNoStartServer = 0x01,
	kPortIsInput = 0x1,
	kPortIsOutput = 0x2,
	kPortIsPhysical = 0x4,
	kCaptureLatency = 0,
	kPlaybackLatency = 1
};

constexpr const char* kAudioType = "32 bit float mono audio";

struct LatencyRange
{
	uint32 min;
	uint32 max;
};

/** The entry points; every one is there when loaded () answers true. */
struct Library
{
	Client* (*clientOpen) (const char* name, uint32 options, uint32* status, ...);
	int (*clientClose) (Client*);
	int (*activate) (Client*);
	int (*deactivate) (Client*);
	int (*setProcessCallback) (Client*, int (*) (Frames, void*), void*);
	int (*setBufferSizeCallback) (Client*, int (*) (Frames, void*), void*);
	int (*setSampleRateCallback) (Client*, int (*) (Frames, void*), void*);
	int (*setPortRegistrationCallback) (Client*, void (*) (uint32, int, void*), void*);
	void (*onShutdown) (Client*, void (*) (void*), void*);
	Frames (*getSampleRate) (Client*);
	Frames (*getBufferSize) (Client*);
	int (*setBufferSize) (Client*, Frames);
	const char** (*getPorts) (Client*, const char* namePattern, const char* typePattern, unsigned long flags);
	void (*free) (void*);
	Port* (*portRegister) (Client*, const char* name, const char* type, unsigned long flags, unsigned long bufferSize);
	int (*portUnregister) (Client*, Port*);
	void* (*portGetBuffer) (Port*, Frames);
	const char* (*portName) (const Port*);
	Port* (*portByName) (Client*, const char*);
	void (*portGetLatencyRange) (Port*, int mode, LatencyRange*);
	int (*connect) (Client*, const char* source, const char* destination);
	Frames (*lastFrameTime) (const Client*);
	/** The present cycle's frame time, its start and the next's (the
	 * server's clock, microseconds) and its length; 0 when known. Reads
	 * what the server shares: for the process thread too. */
	int (*getCycleTimes) (const Client*, Frames* currentFrames, uint64* currentMicroseconds, uint64* nextMicroseconds,
	                      float* periodMicroseconds);
	/** The server's clock now (microseconds). */
	uint64 (*getTime) ();
	/** The real-time priority of the client's process thread, -1 when it
	 * runs without. Optional: null where the library lacks it. */
	int (*clientRealTimePriority) (Client*) = nullptr;

	/** Loads libjack once per process (main thread); true when every entry
	 * point resolved. While a stand-in is installed, the stand-in. */
	static const Library* load ();
	/** A stand-in answered by load () instead of libjack (a test's server
	 * whose cycles it drives); null gives libjack back. Answers the one
	 * installed before. Main thread, no JACK client open. */
	static const Library* install (const Library* standIn);
};

} // namespace Jack
