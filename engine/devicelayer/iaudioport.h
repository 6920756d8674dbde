// A port of the audio device layer as the engine's device buses see it: the
// device's own sample buffer of the port for the current block, the port's
// latency and the speaker it carries. The buffer is looked up when a bus
// resolves its buffers, never per block; it stays valid while the device runs
// with the same block size.
#pragma once

#include "core/funknown.h"

class IAudioPort : public FUnknown
{
public:
	/** The port's 32-bit float buffer of one block; null when it has none. */
	virtual float* getBuffer () = 0;
	/** Latency of the port in samples. */
	virtual int32 getLatency () = 0;
	/** The speaker type the port carries (0: any). */
	virtual int32 getSpeaker () = 0;
	virtual void setSpeaker (int32 type) = 0;

	static constexpr FUID iid{0x3F1A6C52, 0xD08E4B17, 0xA6C3E95B, 0x12F47D08};

protected:
	~IAudioPort () = default;
};
