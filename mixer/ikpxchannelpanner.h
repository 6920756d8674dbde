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
class FObject;
class KpxDirectMonitoringNode;
class KpxDirectMonitoringRoot;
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
	/** The role the device was made for: a main panner (channels, sends)
	 * may host a surround panner and keeps the user's stereo mode; another
	 * (output and foldback slots) passes surround layouts through and pans
	 * stereo by balance. Called once, right after the class registry made
	 * the device (which makes main panners). */
	virtual void setPannerRole (bool mainPanner, bool secondFlag) = 0;
	/** The default pan positions again (centre, no bypass). */
	virtual void resetPannerSettings () = 0;
	/** Linked panners: the channel's panner takes its sends' panners into
	 * its group (counted; add false takes one out), and while the group is
	 * enabled a pan edit of the channel's panner moves theirs too. */
	virtual void linkPanner (IKpxChannelPanner* other, bool add) = 0;
	virtual void setLinkEnabled (bool flag) = 0;
	/** Empties the group (its members are released). */
	virtual void clearLinks () = 0;
	/** Hardware direct monitoring: the device makes a gain node of its
	 * panner type under the root (and keeps its gains), lets it go again,
	 * and answers it (null without one). */
	virtual void attachDirectMonitoringNode (KpxDirectMonitoringRoot* root) = 0;
	virtual void detachDirectMonitoringNode () = 0;
	virtual KpxDirectMonitoringNode* getDirectMonitoringNodeOf () = 0;

	static constexpr FUID iid{0x6C1F4A83, 0xD2B54E07, 0x9A3E58C1, 0x47B0F29D};

protected:
	~IKpxChannelPanner () = default;
};

/** The class registry's name of the channel panner device. */
constexpr const char* kKpxChannelPannerClass = "KpxCtrlPanner";

/** A new panner device through the class registry (the caller's reference)
 * and its face (borrowed from the device); null without the class. Main
 * thread. */
FObject* makeKpxChannelPanner (IKpxChannelPanner*& face);
