// The hosted processor's relay across threads: the main thread edits
// parameters and drains what the plug-in reports while another thread runs
// the blocks. Run under ThreadSanitizer.
#include "plugins/hosting/kpxctrlinternaleffect.h"

#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/plugintestsupport.h"
#include "storage/fmemorystream.h"

#include <atomic>
#include <cstring>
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
	double applied = -1;
	ASSERT_EQ (state.getSize (), 8);
	std::memcpy (&applied, state.getData (), 8);
	EXPECT_DOUBLE_EQ (applied, 0.75);
	EXPECT_NEAR (peak->getNormalizedCopy (), 0.75, 1e-6); // the last block's report, drained on the main thread
	device->stopProcessing ();
}
