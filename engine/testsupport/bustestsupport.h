// Buses in tests and benchmarks: a sender that owns one buffer per channel
// and buffer set and publishes them through its sender queue, one that
// publishes driver pins, and a fixture with a root, a unit and the sample
// kernels. Header only.
#pragma once

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxsenderqueue.h"
#include "engine/devicelayer/testdevicedriver.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <algorithm>
#include <vector>

namespace EngineTest {

/** A sender whose buffers the test fills: channel c of set s is
 * buffer (s, c); every channel is live unless the test says otherwise. */
class QueueSender : public KpxOperator, public KpxSenderQueue
{
public:
	QueueSender (const ASpeakerArrangement& arrangement, int32 sets, int32 frames)
	: KpxOperator ("sender"), frames (frames), live (arrangement.countSpeakers (), 1)
	{
		setInputBusCount (0);
		setOutputArrangement (0, arrangement);
		for (int32 s = 0; s < sets; s++)
		{
			storage.emplace_back ();
			tables.emplace_back ();
			for (int32 c = 0; c < arrangement.countSpeakers (); c++)
				storage.back ().emplace_back (size_t (frames), 0.f);
			for (auto& channel : storage.back ())
				tables.back ().push_back (channel.data ());
		}
		sizeQueue (sets);
	}

	float* const* getQueueOutputs (int32 set) const override
	{
		return set >= 0 && set < static_cast<int32> (tables.size ()) ? tables[set].data () : nullptr;
	}
	int32 countQueueChannels () const override { return static_cast<int32> (live.size ()); }
	bool isQueueChannelLive (int32 channel) const override { return live[channel] != 0; }

	float* buffer (int32 set, int32 channel) { return storage[set][channel].data (); }
	/** Fills a set's channel with first + i * step. */
	void fill (int32 set, int32 channel, float first, float step)
	{
		for (int32 i = 0; i < frames; i++)
			storage[set][channel][i] = first + step * static_cast<float> (i);
	}
	/** Resumes the queue as its bus and owner would, so it publishes. */
	void open ()
	{
		markActive ();
		acknowledgeActivity ();
	}

	int32 frames;
	std::vector<uint8> live;

private:
	std::vector<std::vector<std::vector<float>>> storage;
	std::vector<std::vector<float*>> tables;
};

/** Publishes driver pins as its channels (channel c: pin + c), as a
 * channel's last patcher would, stamped with the block its processor runs. */
class PinSender : public QueueSender
{
public:
	PinSender (TestDeviceDriver& driver, int32 pin, const ASpeakerArrangement& shape)
	: QueueSender (shape, 1, driver.getBlockSize ()), driver (driver), pin (pin)
	{
	}
	/** Audio thread. */
	bool process () override
	{
		acknowledgeActivity ();
		for (int32 c = 0; c < countQueueChannels (); c++)
			std::copy (driver.getInputBuffer (pin + c), driver.getInputBuffer (pin + c) + frames, buffer (0, c));
		KpxProcessUnit* unit = findProcessUnit ();
		publish (root->getProcessingPosition (unit ? unit->getProcessorIndex () : 0), 0);
		return true;
	}

private:
	TestDeviceDriver& driver;
	int32 pin;
};

/** Publishes what is linked to its input, as a channel's last patcher would:
 * room for frames samples per channel, of which it copies the root's block. */
class LinkedSender : public QueueSender
{
public:
	explicit LinkedSender (int32 channels, int32 frames) : QueueSender (genericArrangement (channels), 1, frames)
	{
		setInputBusCount (1);
		setInputArrangement (0, genericArrangement (channels));
	}
	/** Audio thread. */
	bool process () override
	{
		acknowledgeActivity ();
		const int32 block = std::min (frames, root->getBlockSize ());
		for (int32 c = 0; c < countQueueChannels (); c++)
			std::copy (getInputs (0)[c], getInputs (0)[c] + block, buffer (0, c));
		KpxProcessUnit* unit = findProcessUnit ();
		publish (root->getProcessingPosition (unit ? unit->getProcessorIndex () : 0), 0);
		return true;
	}
};

/** A root with one unit and the kernels, and the position of its next block. */
struct BusFixture : OperatorRig
{
	int64 position () const { return root->getBlockSamplePosition (); }
};

} // namespace EngineTest
