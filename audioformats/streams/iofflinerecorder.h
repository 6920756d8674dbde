// The face of a player that writes what it plays into a file of its own
// while it plays (the mixer's preview channel): a client creates it through
// the component registry by its class ID (IOfflineRecorder::iid), starts a
// recording into a path and stops it; the file then holds every frame played
// in between. Main thread.
#pragma once

#include "core/funknown.h"

class IOfflineRecorder : public FUnknown
{
public:
	/** Records into a new file at the UTF-8 path with sampleSize bits (16,
	 * 24, or 32 as float samples) at the engine's rate: false, and no file
	 * of ours left behind (one that was there stays as it was), for an empty
	 * path, one whose file cannot be made, a player that plays into no bus
	 * or one that records already. */
	virtual bool startRecording (const char8* path, int32 sampleSize) = 0;
	/** Finishes the file with every frame it received (the header states
	 * them); true, also when nothing records. */
	virtual bool stopRecording () = 0;
	virtual bool isOfflineRecording () = 0;

	static constexpr FUID iid{0x9E40FC44, 0x4668438B, 0xA87FEDD9, 0x6B35E313};

protected:
	~IOfflineRecorder () = default;
};
