// The panner device of a mixer channel as the channel sees it. The device
// lives in the plug-in library (it is a hosted processor); the channel makes
// it through the class registry by its class name (kKpxChannelPannerClass) and asks
// it for this interface, so the engine needs nothing of plug-in hosting.
//
// Threads: the main thread; setArrangements inside the channel's graph edit.
#pragma once

#include "core/funknown.h"

class ASpeakerArrangement;
class FAttributes;
class KpxOpEffect;

class IKpxChannelPanner : public FUnknown
{
public:
	/** Chooses panner type and class from the arrangement reaching the
	 * panner and the one it feeds, and shapes plug-in and operator to them.
	 * Main thread, while the operator does not process (a graph edit). */
	virtual bool setArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output) = 0;
	/** The project's pan law (0 to 4). */
	virtual void setModeValue (int32 law) = 0;
	/** The operator the channel places at its panner position. */
	virtual KpxOpEffect* getProcessOperator () = 0;
	/** The settings the channel stores under "Panner" (the device's
	 * attribute form); false when there is nothing to store. */
	virtual bool storeSettings (FAttributes& settings) = 0;
	/** Restores what storeSettings wrote, in the channel's reader mode (0 and
	 * 2 everything, other modes the built-in panner's settings for the
	 * current layout). Main thread, outside the processing. */
	virtual bool restoreSettings (FAttributes& settings, int32 mode) = 0;

	static constexpr FUID iid{0x6C1F4A83, 0xD2B54E07, 0x9A3E58C1, 0x47B0F29D};

protected:
	~IKpxChannelPanner () = default;
};

/** The class registry's name of the channel panner device. */
constexpr const char* kKpxChannelPannerClass = "KpxCtrlPanner";
