// The channel's panner device while the test driver's device thread runs
// the root: the main thread moves the channel's output between buses of
// one, two and six speakers (each move a graph edit that takes the panner
// out, shapes it again or reloads its plug-in) and edits the pan and the
// law through the relay; the audio thread allocates nothing meanwhile and
// the last stereo blocks carry the law's gains.
#include "plugins/builtin/kpxctrlpannertestrig.h"

#include "core/fthread.h"
#include "engine/testsupport/allocationtrap.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (CtrlPannerMt, GraphEditsAndPanEditsWhileTheDeviceThreadRuns)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	PannerTest::BuiltInClasses classes;
	EngineTest::DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	EngineTest::DrivenRoot rig (setup);
	PannerTest::ChannelRig graph (rig, 2);
	KpxCtrlPanner* panner = graph.panner ();
	ASSERT_NE (panner, nullptr);

	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	while (rig.driver.countBlocks () < 1)
		FThread::sleep (1);
	if (EngineTest::hasAllocationTrap ())
		EngineTest::resetTrappedAllocations ();
	const int32 widths[] = {2, 1, 6};
	for (int32 round = 0; round < 30; round++)
	{
		graph.route (widths[round % 3]);
		for (int32 edit = 0; edit < 8; edit++)
		{
			graph.owner->setPanLawMode ((round + edit) % 5);
			if (UValue* pan = panner->getValueByPath ("panX"))
				pan->setNormalizedAndNotify (float (edit) / 7.f, true);
			panner->onIdle ();
			FThread::sleep (1);
		}
	}
	graph.route (2);
	graph.owner->setPanLawMode (1);
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.5f, true);
	const int64 settled = rig.driver.countBlocks ();
	while (rig.driver.countBlocks () < settled + 8)
		FThread::sleep (1);
	rig.driver.stop ();
	if (EngineTest::hasAllocationTrap ())
	{
		EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
	}
	EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kMonoToStereo);
	EXPECT_EQ (graph.channel->getMainOutputOperator (), panner->getProcessOperator ());
	// Stepped on this thread now: centred under the -3 dB law.
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({std::sqrt (0.5f), std::sqrt (0.5f)}));
	rig.root->resumeAllPending ();
}
