// A running root driven by a test driver, for the engine's graph tests: the
// engine environment, the driver, the root's clock, load meter and analyser,
// the sample kernels, started and stopped the same way everywhere. What
// differs between tests is in DrivenRootSetup.
//
// Start: the root is activated, the edit it is born in is ended, and with
// more than one processor it runs workers. A test then builds its units
// inside an edit (edit ... commit) and steps blocks. Stop (destructor, or
// stop () first where the test's own members hold nodes of the root): the
// driver's thread ends, the root goes, the owned nodes after it, the kernels
// when the fixture made them, and the real-time switch is restored.
#pragma once

#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/fthread.h"
#include "core/iptr.h"

namespace EngineTest {

struct DrivenRootSetup
{
	int32 inputPins = 2;
	int32 outputPins = 2;
	int32 blockSize = 64;
	double sampleRate = 48000;
	/** Processors the environment reports; more than one runs workers. */
	int32 processors = 1;
	/** The root gets a clock, load meter and analyser of the fixture instead
	 * of the program's. */
	bool ownTimeServices = true;
	/** Threads get no real-time priority while the fixture lives. */
	bool realtimeOff = true;
	/** Step mode on virtual time (system times follow the position). */
	bool virtualTime = false;
	/** With workers: tests of the workers have every block run in parallel;
	 * benchmarks let the root time both ways. */
	KpxParallelPolicy::Mode parallelMode = KpxParallelPolicy::kAlwaysParallel;
};

struct DrivenRoot : NodeOwner
{
	explicit DrivenRoot (const DrivenRootSetup& setup = {})
	: realtimeWas (FThread::isRealtimeAllowed ()),
	  driver (setup.inputPins, setup.outputPins, setup.blockSize, setup.sampleRate)
	{
		if (setup.realtimeOff)
			FThread::setRealtimeAllowed (false);
		environment.driver = &driver;
		environment.processors = setup.processors;
		environment.available = setup.processors;
		if (setup.ownTimeServices)
			root->setTimeServices (timer.get (), &meter, &analyser);
		driver.setProcessor (root);
		if (setup.virtualTime)
			driver.setVirtualTime (true);
		root->activate ();
		root->resumeAllPending ();
		root->endGraphEdit (); // the edit a root is born in
		if (setup.processors > 1)
		{
			root->setMultiprocessing (true);
			root->setParallelMode (setup.parallelMode);
		}
		root->resumeAllPending ();
	}
	~DrivenRoot () { stop (); }
	/** Stops early: a fixture whose own members hold nodes of the root
	 * calls it first in its destructor. Once only. */
	void stop ()
	{
		if (!root)
			return;
		driver.stop ();
		driver.setProcessor (nullptr);
		root->release ();
		root = nullptr;
		nodes.clear ();
		if (madePrimitives)
			stopPrimitiveModules ();
		madePrimitives = false;
		FThread::setRealtimeAllowed (realtimeWas);
	}
	DrivenRoot (const DrivenRoot&) = delete;
	DrivenRoot& operator= (const DrivenRoot&) = delete;

	/** Begins an edit of the graph. */
	void edit () { root->beginGraphEdit (); }
	/** Ends the edit: the schedule is rebuilt and processing restarts. */
	void commit ()
	{
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
	/** Steps blocks, each after the workers finished the one before. */
	void step (int32 blocks) { stepSettled (*root, driver, blocks); }
	/** Steps blocks until the engine has caught up with the device after a
	 * stop (the kept blocks fed, the live block faded in) and one block has
	 * run after that: after a paced run on a loaded machine the engine may be
	 * dozens of blocks behind (an overload's rebuild, then one kept block a
	 * callback until the stall rule feeds two), which a fixed count of steps
	 * does not cover. An overload seen meanwhile is recovered from as the
	 * main thread's idle step does. Answers whether it caught up within
	 * limit blocks (the ring of kept input holds at most a second). */
	bool stepUntilCaughtUp (int32 limit = 4000)
	{
		for (int32 b = 0; b < limit; b++)
		{
			if (root->isOverloaded ())
				root->resumeAllPending ();
			const bool caughtUp = !root->isFadeInPending () && root->getBlockSamplePosition () == driver.getDevicePosition ();
			step (1);
			if (caughtUp && !root->isFadeInPending () && root->getBlockSamplePosition () == driver.getDevicePosition ())
				return true;
		}
		return false;
	}
	/** The device position of the last block's first sample. */
	int64 lastBlock () const { return driver.getDevicePosition () - driver.getBlockSize (); }

	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	bool realtimeWas;
	Environment environment;
	TestDeviceDriver driver;
	IPtr<KpxProcessTimer> timer = adoptPtr (new KpxProcessTimer);
	KpxLoadMeter meter;
	KpxRootPerformanceAnalyser analyser;
	KpxProcessRoot* root = new KpxProcessRoot;
};

} // namespace EngineTest
