// The built-in processing stages of a mixer channel: its input filter,
// equaliser and compressor. The engine knows them only through this face;
// the plug-in library makes them (hosted processors of the class IDs the
// channel's devices host) through the maker it installs at start-up. A
// stage places its processor in the channel's chain, reshapes it with the
// channel's input and takes it out again. Main thread.
#pragma once

#include "core/funknown.h"

class ASpeakerArrangement;
class FAttributeReader;
class FAttributeWriter;
class KPXChannel;
class PDeviceNode;

class IKpxChannelStage : public FUnknown
{
public:
	enum Kind : int32
	{
		kInputFilter = 0,
		kEqualizer = 1,
		kCompressor = 2,
		kKindCount = 3,
	};
	/** The stage's device (borrowed): the controller the strip's displays bind to. */
	virtual PDeviceNode* getStageDevice () = 0;
	/** Shaped to the arrangement and (back) in the channel's chain; out of
	 * it while the arrangement has no speaker. */
	virtual void reshape (KPXChannel& channel, const ASpeakerArrangement& arrangement) = 0;
	/** Out of the channel's chain (when the channel still owns it), unloaded. */
	virtual void detach (KPXChannel& channel) = 0;
	/** The device's stored settings (its storeAttributes) written straight
	 * as a nested set entry named key: the bytes of that set. False, with
	 * nothing written, when the device has no such writer (the caller then
	 * stores its set). */
	virtual bool writeSettings (FAttributeWriter& writer, const char8* key) = 0;
	/** The device's loadAttributes of the settings set at the reader's
	 * cursor, read straight from its bytes. False, with nothing changed,
	 * when it reads that set only as a tree (the caller then hands it one). */
	virtual bool readSettings (FAttributeReader& reader) = 0;

	static constexpr FUID iid {0x4B505843, 0x53746167, 0x65564430, 0x00000001};

protected:
	~IKpxChannelStage () = default;
};

/** Makes the stage of a kind for the channel (the caller's reference), null
 * when its processor is not to be had. */
using KpxChannelStageMaker = IKpxChannelStage* (*) (KPXChannel& channel, int32 kind);
/** Answers the previous maker. Installed by the plug-in library's start-up
 * hook "KpxChannelStages"; without one channels have no stages. */
KpxChannelStageMaker setKpxChannelStageMaker (KpxChannelStageMaker maker);
KpxChannelStageMaker getKpxChannelStageMaker ();
