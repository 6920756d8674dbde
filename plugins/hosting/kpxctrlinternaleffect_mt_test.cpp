// The hosted processor's relay across threads: the main thread edits
// parameters and drains what the plug-in reports while another thread runs
// the blocks. Run under ThreadSanitizer.
#include "plugins/hosting/kpxctrlinternaleffect.h"

#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/plugintestsupport.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct HostedRelayMtTest : plugtest::ModuleTest
{
};

} // namespace

TEST_F (HostedRelayMtTest, EditsReachTheAudioThreadAndReportsComeBack)
{
	constexpr int32 kBlock = 32;
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_TRUE (device->prepareProcessing (kBlock, 48000.0));
	device->getOnValue ().setValue (1);
	KpxParamValue* gain = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
	KpxParamValue* peak = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag + 1);
	ASSERT_TRUE (gain && peak);

	std::atomic<bool> stop {false};
	std::atomic<int64> blocks {0};
	std::thread audio ([&] {
		std::vector<float> in[2], out[2];
		float* inTable[2];
		float* outTable[2];
		for (int c = 0; c < 2; c++)
		{
			in[c].assign (kBlock, 1.f);
			out[c].assign (kBlock, 0.f);
			inTable[c] = in[c].data ();
			outTable[c] = out[c].data ();
		}
		while (!stop.load (std::memory_order_acquire))
		{
			device->processBuffers (kBlock, inTable, 2, outTable, 2, false);
			blocks.fetch_add (1, std::memory_order_release);
		}
	});
	for (int32 i = 1; i <= 2000; i++)
	{
		gain->setNormalized ((float)(i % 100) / 100.f);
		device->hostChange (gain);
		if (i % 16 == 0)
			device->onIdle ();
	}
	gain->setNormalized (0.75f);
	device->hostChange (gain);
	// Two more blocks after the last edit: the last one runs with it.
	int64 seen = blocks.load (std::memory_order_acquire);
	while (blocks.load (std::memory_order_acquire) < seen + 2)
		std::this_thread::yield ();
	stop.store (true, std::memory_order_release);
	audio.join ();
	// The reports of blocks that found the change ring full were dropped;
	// once drained, the next block's report arrives.
	device->onIdle ();
	{
		std::vector<float> in (kBlock, 1.f), out (kBlock, 0.f);
		float* inTable[1] = {in.data ()};
		float* outTable[1] = {out.data ()};
		device->processBuffers (kBlock, inTable, 1, outTable, 1, false);
	}
	device->onIdle ();

	FMemoryStream state;
	ASSERT_TRUE (device->storeComponentState (&state));
	EXPECT_DOUBLE_EQ (plugtest::storedGain (state), 0.75);
	EXPECT_NEAR (peak->getNormalizedCopy (), 0.75, 1e-6); // the last block's report, drained on the main thread
	device->stopProcessing ();
}

namespace {

using plugtest::storedGain;

/** The gain the plug-in's component state holds, read as a project stores
 * it (the state set) or as the component state alone. */
double storedGain (KpxCtrlInternalEffect& device, bool stateSet)
{
	if (!stateSet)
	{
		FMemoryStream state;
		return device.storeComponentState (&state) ? storedGain (state) : -1;
	}
	FAttributes set;
	if (!device.storeAttributes (set))
		return -1;
	auto object = IPtr<CmObject>::adopt (set.getObject ("audioComponent"));
	auto* state = FCast<FMemoryStream> (object.get ());
	return state ? storedGain (*state) : -1;
}

/** Blocks on a thread of their own, as the device layer runs them. */
struct BlockThread
{
	static constexpr int32 kBlock = 32;
	KpxCtrlInternalEffect& device;
	std::atomic<bool> stop {false};
	std::thread thread;

	explicit BlockThread (KpxCtrlInternalEffect& d) : device (d)
	{
		thread = std::thread ([this] {
			std::vector<float> in (kBlock, 1.f), out (kBlock, 0.f);
			float* inTable[1] = {in.data ()};
			float* outTable[1] = {out.data ()};
			while (!stop.load (std::memory_order_acquire))
			{
				device.processBuffers (kBlock, inTable, 1, outTable, 1, false);
				std::this_thread::sleep_for (std::chrono::microseconds (200));
			}
		});
	}
	~BlockThread ()
	{
		stop.store (true, std::memory_order_release);
		thread.join ();
	}
};

} // namespace

TEST_F (HostedRelayMtTest, StoredStateHoldsTheLastEditWithOrWithoutRunningBlocks)
{
	struct Case
	{
		const char* name;
		bool running;
		bool edit;
		bool stateSet;
		double expected;
		bool prepared = true;
	};
	const Case cases[] = {
	    {"stopped, edited, component state", false, true, false, 0.25},
	    {"stopped, edited, state set", false, true, true, 0.25},
	    {"running, edited, component state", true, true, false, 0.25},
	    {"running, edited, state set", true, true, true, 0.25},
	    {"stopped, not edited", false, false, false, 1.0},
	    {"running, not edited", true, false, true, 1.0},
	    // Loaded, never set up for processing: no first block takes them.
	    {"not set up, edited, component state", false, true, false, 0.25, false},
	    {"not set up, edited, state set", false, true, true, 0.25, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
		if (c.prepared)
		{
			ASSERT_TRUE (device->prepareProcessing (BlockThread::kBlock, 48000.0));
		}
		KpxParamValue* gain = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
		ASSERT_NE (gain, nullptr);
		{
			std::unique_ptr<BlockThread> blocks;
			if (c.running)
				blocks = std::make_unique<BlockThread> (*device);
			if (c.edit)
			{
				gain->setNormalized (0.5f);
				device->hostChange (gain);
				gain->setNormalized (0.25f); // the last edit counts
				device->hostChange (gain);
			}
			EXPECT_DOUBLE_EQ (storedGain (*device, c.stateSet), c.expected);
		}
		// The edit reached the plug-in once: a state set behind the relay's
		// back stays through the next blocks.
		FMemoryStream other;
		const double set = 0.75;
		other.writeRaw (&set, 8);
		other.rewind ();
		ASSERT_TRUE (device->getInstance ()->setState (&other));
		if (!c.prepared)
		{
			ASSERT_TRUE (device->prepareProcessing (BlockThread::kBlock, 48000.0));
		}
		{
			std::vector<float> in (BlockThread::kBlock, 1.f), out (BlockThread::kBlock, 0.f);
			float* inTable[1] = {in.data ()};
			float* outTable[1] = {out.data ()};
			for (int32 i = 0; i < 3; i++)
				device->processBuffers (BlockThread::kBlock, inTable, 1, outTable, 1, false);
			EXPECT_FLOAT_EQ (out[0], 0.75f);
		}
		EXPECT_DOUBLE_EQ (storedGain (*device, false), 0.75);

		// A state loaded over a pending edit stays: the edit lands first.
		if (c.edit)
		{
			gain->setNormalized (0.5f);
			device->hostChange (gain);
			other.rewind ();
			ASSERT_TRUE (device->restoreComponentState (&other));
			EXPECT_DOUBLE_EQ (storedGain (*device, c.stateSet), 0.75);
		}
		device->stopProcessing ();
	}
}

TEST_F (HostedRelayMtTest, StoredStateWaitsForTheBlockThatTookTheEdit)
{
	// A block took the edit off the ring and is still running the plug-in
	// (held up 30 ms before it applies it): the state stored now waits for
	// that block and holds the edit, in either form a project stores.
	for (bool stateSet : {false, true})
	{
		SCOPED_TRACE (stateSet ? "state set" : "component state");
		auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
		ASSERT_EQ (probe (device->getInstance ()->getComponent (), vdtestfx::ITestProbe::kSlowChangeBlocks), 1);
		ASSERT_TRUE (device->prepareProcessing (BlockThread::kBlock, 48000.0));
		KpxParamValue* gain = device->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
		ASSERT_NE (gain, nullptr);
		{
			BlockThread blocks (*device);
			gain->setNormalized (0.25f);
			device->hostChange (gain);
			// The next block (200 us on) takes the edit and is held up; a
			// store made before it took the edit holds the edit all the same.
			std::this_thread::sleep_for (std::chrono::milliseconds (10));
			EXPECT_DOUBLE_EQ (storedGain (*device, stateSet), 0.25);
		}
		device->stopProcessing ();
	}
}
