// A plug-in in an insert slot of a running channel is told where the
// transport stands with every block: the Test Gain processor (and the side
// chain's, whose blocks take the full path) logs the process contexts it is
// handed while the transport stands, plays, passes a
// tempo change, cycles and stops. The engine's holder is installed as the
// program installs its own; the test's thread does the main thread's idle
// step between blocks.
#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxprocesscontext.h"
#include "plugins/hosting/plugintestsupport.h"
#include "plugins/hosting/slottestsupport.h"

#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/testsupport/channelgraph.h"
#include "timing/time/ttempotracks.h"
#include "timing/tprojecttime.h"
#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace EngineTest;

namespace {

struct InsertContextTest : plugtest::ModuleTest
{
};

constexpr double kContextRate = 48000.;

/** What a block's context must say, worked out from the transport and the
 * engine's time of the block. */
struct ExpectedContext
{
	bool checked = true;
	bool playing = false;
	int64 position = 0;
	double tempo = 0;
};

} // namespace

TEST_F (InsertContextTest, APlugInSeesTheTransportsPlayStatePositionAndTempoAtEveryBlock)
{
	plugtest::SlotSeams seams;
	// The plain block (one bus each way) and the full one (a side-chain bus
	// beside the main one).
	for (const FUID* plugin : {&vdtestfx::gainId, &vdtestfx::sideChainId})
	{
		SCOPED_TRACE (plugin == &vdtestfx::gainId ? "Test Gain" : "Test Side Chain");
		transporttest::Rig transport;
		// 120 beats per minute up to 4 s (tick 3840), 60 from there.
		auto* tempo = new TLocalTempoTrack;
		tempo->addEntry (new TTempoTab (120.f, 0., 0., 0));
		tempo->addEntry (new TTempoTab (60.f, 4., 3840., 0));
		KpxProcessContext holder;
		KpxProcessContext* previous = KpxProcessContext::installForEngine (&holder);

		DrivenRootSetup setup;
		setup.sampleRate = kContextRate;
		DrivenRoot rig (setup);
		KPXChannelConfig config;
		config.insertCount = 1;
		ChannelIntoDevice chain (rig, config);
		auto* slot = FCast<APluginSlot> (chain.owner->getInsertFolder ()->getSlot (0));
		auto* hosted = plugtest::loadIntoSlot (slot, *plugin);
		ASSERT_NE (hosted, nullptr);
		rig.root->resumeAllPending ();
		FUnknown* component = hosted->getInstance ()->getComponent ();
		vdtestfx::IContextLog* log = nullptr;
		ASSERT_EQ (component->queryInterface (vdtestfx::IContextLog::iid.toTUID (), (void**)&log), kResultOk);

		// The project's tempo track arrives after the engine's blocks read
		// the transport's first one: the main thread's idle step hands the
		// audio thread the new snapshot.
		holder.idle ();
		rig.step (2);
		transport.transport->setTracks (tempo, nullptr);
		tempo->release ();
		transport.transport->locate (TTime (secondsDomain, 3.5));
		transport.runUntil (transport.now () + 0.05);
		holder.idle ();
		rig.step (2);
		log->clearContexts ();

		std::vector<ExpectedContext> expected;
		int32 wraps = 0;
		auto blocks = [&] (int32 count, bool checked = true) {
			for (int32 b = 0; b < count; b++)
			{
				if (b % 8 == 0)
					holder.idle ();
				rig.step (1);
				ExpectedContext e;
				e.checked = checked;
				e.playing = transport.transport->getPlayState () == TGTransport::kRunning;
				double seconds = transport.transport->getPositionSeconds ();
				if (e.playing)
				{
					// The engine's time of the block (the clock's, moved on as
					// the block began), through the transport's mapping of
					// eternal time onto the project (its cycle).
					const double eternal = (double)rig.timer->getSampleTime () / kContextRate;
					seconds = TEternalToProjectTransformer::instance ().transformTime (secondsDomain, eternal);
					// The mapping answers a time right on the cycle's end with
					// the end; a block that starts there plays the start.
					if (transport.transport->isCycleSwitchedOn () &&
					    seconds == transport.transport->getRightLocatorSeconds ())
						seconds = transport.transport->getLeftLocatorSeconds ();
				}
				e.position = std::llround (seconds * kContextRate);
				e.tempo = seconds < 4. ? 120. : 60.;
				if (!expected.empty () && e.playing && expected.back ().playing && e.position < expected.back ().position)
					wraps++;
				expected.push_back (e);
			}
		};
		resetTrappedAllocations ();
		blocks (20); // standing at 3.5 s
		transport.transport->start ();
		transport.runUntil (transport.now () + 0.3);
		ASSERT_EQ (transport.transport->getPlayState (), TGTransport::kRunning);
		// The engine's clock tied to where the transport starts, as the
		// transport ties its reference clock (the engine's) in the program.
		rig.timer->setReference (KpxProcessTimer::now () * 1e-9, transport.transport->getPositionSeconds ());
		blocks (2, false); // the clock ties itself to the reference
		blocks (500); // across the tempo change at 4 s (375 blocks on)
		transport.transport->setCycle (TTime (secondsDomain, 4.), TTime (secondsDomain, 4.25));
		transport.transport->setCycleSwitch (true);
		holder.idle ();
		blocks (600); // laps of a quarter second
		transport.transport->stop ();
		transport.runUntil (transport.now () + 0.05);
		// As the program's stop does (its transport's reference clock is
		// the engine's): the clock stands still for playback, tied, its time
		// running on with the device. The plug-ins hear the transport stand:
		// not playing, at the transport's position.
		rig.timer->standStill (transport.transport->getPositionSeconds ());
		ASSERT_TRUE (rig.root->isClockValid ());
		blocks (20);
		EXPECT_EQ (countTrappedAllocations (), 0) << "the blocks allocate nothing";
		EXPECT_GE (wraps, 3) << "the cycle's laps were heard";

		std::vector<Kpx::ProcessContext> seen (expected.size ());
		ASSERT_EQ (log->readContexts (seen.data (), (int32)seen.size ()), (int32)expected.size ());
		int32 wrong = 0;
		for (size_t i = 0; i < expected.size () && wrong < 5; i++)
		{
			const Kpx::ProcessContext& c = seen[i];
			const ExpectedContext& e = expected[i];
			if (!e.checked)
				continue;
			const bool playing = (c.state & Kpx::ProcessContext::kPlaying) != 0;
			const bool right = playing == e.playing && c.projectTimeSamples == e.position && c.tempo == e.tempo &&
			                   c.sampleRate == kContextRate && (c.state & Kpx::ProcessContext::kTempoValid);
			if (!right)
			{
				wrong++;
				ADD_FAILURE () << "block " << i << ": playing " << playing << " (" << e.playing << "), position "
				               << c.projectTimeSamples << " (" << e.position << "), tempo " << c.tempo << " ("
				               << e.tempo << ")";
			}
		}
		// Quarter notes follow the tempo map: 3.5 s at 120 is 7 of them.
		EXPECT_NEAR (seen[0].projectTimeMusic, 7., 1e-9);
		log->release ();

		slot->removePlugin ();
		KpxProcessContext::installForEngine (previous);
	}
}
