// The conversion of older projects asks the current mixer for its
// instrument channels (the synth channels, in order), the instruments of
// its instrument slots, its effect returns still waiting for an automation
// track, and its first output channel (OldProjects::IConversionMixer).
// PConversionMixer answers from the process-wide mixer as it is at each
// question (nothing without one); the program installs it at start-up.
//
// Pending effect returns: every effect-return channel of the mixer that
// the conversion has not yet taken (removePendingEffectReturn); taken ones
// are held while the mixer has them (so no later channel can take their
// address), and let go once it has not.
//
// Main thread.
#pragma once

#include "app/project/oldprojectconversion.h"
#include "core/iptr.h"

#include <vector>

class FObject;
class KPXChannel;
class PDeviceNode;

class PConversionMixer : public OldProjects::IConversionMixer
{
public:
	PConversionMixer ();
	~PConversionMixer () override;

	int32 countInstrumentChannels () override;
	FUnknown* getInstrumentChannel (int32 index) override;
	int32 countInstrumentSlots () override;
	FUnknown* getSlotInstrument (int32 slot) override;
	int32 countPendingEffectReturns () override;
	FUnknown* getPendingEffectReturn (int32 index) override;
	void removePendingEffectReturn (FUnknown* channel) override;
	/** The display name of the plug-in in the first insert slot ("" when
	 * the slot is empty or the channel has none). */
	String getFirstInsertName (FUnknown* effectReturn) override;
	FUnknown* getOutputChannel () override;
	/** The display name, else the identifier. */
	String getName (FUnknown* device) override;
	String getPath (FUnknown* device) override;
	/** The studio's kind, else the mixer's own: a channel's by its kind
	 * (group 1, input and output 3, synth and instrument 4, tether 6,
	 * effect return 7), an instrument slot's plug-in 5. */
	int32 getDeviceKind (FUnknown* device) override;

	/** The process-wide one (made on first use). */
	static PConversionMixer& instance ();
	/** Lets go of the taken channels (at shut-down). */
	void reset ();

private:
	std::vector<IPtr<FObject>> taken; ///< taken effect returns the mixer still has

	std::vector<KPXChannel*> pendingReturns ();
};
