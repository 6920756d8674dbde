// A port of the audio device layer as the engine's device buses and the port
// registry see it: the device's own sample buffer of the port for the current
// block, the port's latency and the speaker role it carries. The buffer is
// looked up when a bus resolves its buffers, never per block; it stays valid
// while the device runs with the same block size.
//
// The interface lives with the ports (not with the engine) so that port
// descriptors can keep the role of a port they describe.
#pragma once

#include "core/funknown.h"

class IAudioPort : public FUnknown
{
public:
	/** The role of a port that carries no particular speaker. */
	static constexpr int32 kNoRole = 2147483647;

	/** The port's 32-bit float buffer of one block; null when it has none. */
	virtual float* getBuffer () = 0;
	/** Latency of the port in samples. */
	virtual int32 getLatency () = 0;
	/** The speaker type the port carries (kNoRole: none). */
	virtual void setRole (int32 speakerType) = 0;
	virtual int32 getRole () = 0;
	/** The speaker's key text of the role ("L", "R", ...); null without a
	 * role. */
	virtual const char8* getRoleName () = 0;

	static constexpr FUID iid{0x3F1A6C52, 0xD08E4B17, 0xA6C3E95B, 0x12F47D08};

protected:
	~IAudioPort () = default;
};
