// The host's holder of the record handed to a processor's process call: one
// bus record per audio bus in each direction, each with its array of channel
// pointers, sized from what the component reports and rebuilt only when that
// report or the sample format changed. It may own sample buffers of its own;
// the plug-in instances leave the channel pointers to the engine's buffers.
// A direction of one bus of at most two channels (an insert's usual shape)
// keeps its bus record and channel list inside the holder, beside the
// process record, so a block reads them on the record's lines instead of
// four small allocations of their own.
//
// Threads: no locks. prepare and unprepare run while the component does not
// process (the user serialises them with its process calls); a prepare that
// finds nothing changed only clears the silence flags and allocates nothing.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

namespace Kpx {

class HostProcessBuffers : public ProcessData
{
public:
	HostProcessBuffers ();
	~HostProcessBuffers () { unprepare (); }
	HostProcessBuffers (const HostProcessBuffers&) = delete;
	HostProcessBuffers& operator= (const HostProcessBuffers&) = delete;

	/** Makes the bus records match the component; bufferSamples > 0 also
	 * allocates a sample buffer per channel. True. */
	bool prepare (IComponent& component, int32 bufferSamples, int32 sampleSizeKind);
	/** Frees both directions and everything they own. */
	void unprepare ();
	/** Whether the records still match (ownership, sample size, bus and
	 * channel counts; a bus whose information fails is no mismatch). */
	bool matchesComponent (IComponent& component, int32 bufferSamples, int32 sampleSizeKind);

	bool ownsBuffers () const { return ownsSampleBuffers; }

private:
	void build (IComponent& component, int32 direction, int32 bufferSamples);
	void free (int32 direction);

	static constexpr int32 kInlineChannels = 2;
	bool ownsSampleBuffers = false;
	AudioBusBuffers inlineBus[2] {};                   ///< by direction: the bus record of a one-bus direction
	void* inlineChannels[2][kInlineChannels] {};       ///< by direction: its channel list
};

} // namespace Kpx
