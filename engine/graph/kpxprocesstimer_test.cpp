#include "engine/graph/kpxprocesstimer.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"

#include "values/uvaluecontainer.h"
#include "values/ustringvalue.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace EngineTest;

namespace
{
int64 fakeNow = 0;
int64 readFakeNow ()
{
	return fakeNow;
}

struct Listener : IKpxClockListener
{
	int64 device = -1;
	int64 position = -1;
	bool valid = false;
	int32 calls = 0;
	void clockAdvanced (int64 d, int64 p, bool v) override
	{
		device = d;
		position = p;
		valid = v;
		calls++;
	}
};

struct Source : IKpxSyncSource
{
	bool jump = false;
	int32 answer = 0;
	int64 position = 0;
	bool hasDiscontinuity () override { return jump; }
	int32 getPosition (int64, int64& out) override
	{
		out = position;
		return answer;
	}
	bool isLocked () override { return true; }
};

struct Clock : ::testing::Test
{
	KpxProcessTimer* timer = new KpxProcessTimer;
	void SetUp () override { timer->setSampleRate (48000); }
	void TearDown () override { timer->release (); }
};
} // namespace

TEST (EngineLoadMeter, AveragesEightBlocksAgainstTheBlockPeriod)
{
	struct Case
	{
		int64 blockNs;
		double load;
	};
	const Case cases[] = {{6000000, 0.6}, {20000000, 1.1}, {0, 0.0}, {10000000, 1.0}};
	for (const Case& c : cases)
	{
		KpxLoadMeter meter;
		meter.setClock (&readFakeNow);
		for (int32 block = 0; block < 8; block++)
		{
			EXPECT_EQ (meter.getLoad (), 0.0);
			fakeNow = block * 100000000LL;
			meter.beginLoad ();
			fakeNow += c.blockNs;
			EXPECT_EQ (meter.endLoad (480, 48000), fakeNow);
		}
		EXPECT_DOUBLE_EQ (meter.getLoad (), c.load) << c.blockNs;
	}
	// No rate: the sums start again instead of growing.
	KpxLoadMeter meter;
	meter.setClock (&readFakeNow);
	for (int32 block = 0; block < 16; block++)
	{
		meter.beginLoad ();
		meter.endLoad (480, 0);
	}
	EXPECT_EQ (meter.getLoad (), 0.0);
}

TEST_F (Clock, RunsFreeUntilAReferenceThenSynchronisesAndConverts)
{
	Listener listener;
	EXPECT_EQ (timer->addListener (&listener), 0);
	timer->update (1000000000, 0, 480);
	timer->update (1010000000, 480, 480);
	EXPECT_FALSE (timer->isValid ());
	EXPECT_EQ (timer->getSampleTime (), 960);
	EXPECT_EQ (listener.calls, 2);
	EXPECT_EQ (listener.position, 0); // the reference position while unsynchronised
	int64 samples = 0;
	double seconds = 0;
	timer->getPosition (1.02, samples, seconds); // free-running: from the running time
	EXPECT_EQ (samples, 960 + 480);
	EXPECT_DOUBLE_EQ (timer->toHostTime (1440.0 / 48000), 1.02);

	// A reference: stream second 2.0 plays at system second 1.0.
	timer->setReference (1.0, 2.0);
	EXPECT_TRUE (timer->isWaitingForSync ());
	timer->getPosition (1.5, samples, seconds);
	EXPECT_EQ (samples, 96000 + 24000);
	EXPECT_DOUBLE_EQ (timer->toHostTime (2.5), 1.5);

	timer->update (1500000000, 1000, 480);
	ASSERT_TRUE (timer->isValid ());
	EXPECT_EQ (timer->getSampleTime (), 120000);
	EXPECT_EQ (timer->getOffset (), 1000 - 24000);
	EXPECT_TRUE (listener.valid);
	EXPECT_EQ (listener.position, 120000);
	// At the time of the last callback: reference + device position - offset.
	timer->getPosition (1.5, samples, seconds);
	EXPECT_EQ (samples, timer->getReferencePosition () + 1000 - timer->getOffset ());
	EXPECT_DOUBLE_EQ (seconds, 120000.0 / 48000);
	EXPECT_DOUBLE_EQ (timer->toHostTime (2.5), 1.5);
	timer->update (1510000000, 1480, 480);
	EXPECT_TRUE (timer->isValid ());
	EXPECT_EQ (timer->getSampleTime (), 120480);
	EXPECT_FALSE (timer->hasLostSync ());

	// The device jumps by two blocks: sync is lost and found again at once.
	timer->update (1530000000, 2440, 480);
	EXPECT_TRUE (timer->isValid ());
	EXPECT_TRUE (timer->takeLostSync ());
	EXPECT_FALSE (timer->takeLostSync ());
	EXPECT_EQ (timer->getSampleTime (), 96000 + 25440);

	timer->clearReferenceAt (500);
	EXPECT_FALSE (timer->isValid ());
	EXPECT_FALSE (timer->hasReference ());
	EXPECT_EQ (timer->getReferencePosition (), 500);
	EXPECT_EQ (timer->removeListener (&listener), 0);
	EXPECT_EQ (timer->removeListener (&listener), -1);
}

// The transport ties the clock again at every start (after a locate, at
// the new position): the next block follows the new reference, in the
// stream position and in the conversions, as the first one did.
TEST_F (Clock, ANewReferenceIsTakenAtTheNextBlock)
{
	timer->setReference (1.0, 0.0);
	timer->update (1500000000, 1000, 480);
	ASSERT_TRUE (timer->isValid ());
	EXPECT_EQ (timer->getSampleTime (), 24000);
	// Located to 10 s and started again: stream second 10 plays at system
	// second 3.
	timer->update (1510000000, 1480, 480);
	timer->setReference (3.0, 10.0);
	EXPECT_DOUBLE_EQ (timer->toPlayTime (3.5), 10.5) << "before the next block";
	timer->update (3500000000, 1960, 480);
	EXPECT_TRUE (timer->isValid ());
	EXPECT_FALSE (timer->hasLostSync ()) << "a new reference is no loss of sync";
	EXPECT_EQ (timer->getSampleTime (), 480000 + 24000);
	EXPECT_EQ (timer->getOffset (), 1960 - 24000);
	EXPECT_DOUBLE_EQ (timer->toPlayTime (3.5), 10.5);
	EXPECT_DOUBLE_EQ (timer->toHostTime (10.5), 3.5);
	timer->update (3510000000, 2440, 480);
	EXPECT_EQ (timer->getSampleTime (), 480000 + 24480);
}

// A dropout: the device skipped whole blocks and its callback came late
// (a loaded machine). The clock moves on by exactly the frames the device
// skipped, which it counts as lost, whatever the callback's system time:
// every input's ring maps a punch-in to the same frame whether its newest
// block came before the dropout or after it. Tied again from the late
// system time, the clock moved 30 frames further than the frames lost, and
// one take of a recording ended 30 frames after the others. A restart of
// the stream and a new reference still tie it from the system time.
TEST_F (Clock, ADropoutMovesTheClockByTheFramesTheDeviceSkipped)
{
	constexpr int64 kLate = 30; // frames of lateness beyond the skip
	const auto ns = [] (int64 frames) { return frames * 1000000000 / 48000; };
	timer->setReference (0.0, 0.0);
	timer->update (0, 0, 480);
	ASSERT_TRUE (timer->isValid ());
	timer->update (ns (480), 480, 480);
	EXPECT_EQ (timer->getSampleTime (), 480);
	const int64 offsetBefore = timer->getOffset ();
	const uint32 referenceTie = timer->getReferenceTie ();

	// Two blocks skipped, the callback 30 frames late besides.
	timer->update (ns (960 + 960 + kLate), 960 + 960, 480);
	EXPECT_TRUE (timer->isValid ());
	EXPECT_TRUE (timer->takeLostSync ());
	EXPECT_EQ (timer->getLostDeviceFrames (), 960);
	EXPECT_EQ (timer->getSampleTime (), 480 + 480 + 960) << "on by the block and the frames lost";
	EXPECT_EQ (timer->getOffset (), offsetBefore);
	EXPECT_EQ (timer->getReferenceTie (), referenceTie) << "the same mapping";
	timer->update (ns (2400 + kLate), 2400, 480);
	EXPECT_EQ (timer->getSampleTime (), 2400);

	// A restart of the stream: tied again from its system time.
	timer->markDeviceRestart ();
	timer->update (ns (4800 + kLate), 4800, 480);
	EXPECT_TRUE (timer->isValid ());
	EXPECT_EQ (timer->getSampleTime (), 4800 + kLate);
	EXPECT_EQ (timer->getLostDeviceFrames (), 960) << "a restart is no dropout";
}

TEST_F (Clock, AnswersAsTheTransportsReferenceClock)
{
	// The transport asks for the one clock interface it knows (its use by
	// the transport: mixer/enginetests/kpxprocesstimer_test.cpp).
	IRefClock* clock = nullptr;
	ASSERT_EQ (timer->queryInterface (IRefClock::iid, reinterpret_cast<void**> (&clock)), kResultOk);
	EXPECT_EQ (clock, static_cast<IRefClock*> (timer));
	clock->release ();
}

TEST_F (Clock, FollowsTheAnswersOfAnExternalSource)
{
	Source source;
	timer->setSource (&source);
	EXPECT_TRUE (timer->isSourceLocked ());
	timer->setReference (0, 0);
	source.answer = 1; // not yet
	timer->update (0, 0, 64);
	EXPECT_FALSE (timer->isValid ());
	source.answer = 0;
	source.position = 5000;
	timer->update (1000000, 64, 64);
	EXPECT_TRUE (timer->isValid ());
	EXPECT_EQ (timer->getSampleTime (), 5000);
	EXPECT_EQ (timer->getOffset (), 64);
	source.jump = true; // a discontinuity loses sync; answer 2 takes the reference
	source.answer = 2;
	timer->update (2000000, 128, 64);
	EXPECT_TRUE (timer->takeLostSync ());
	EXPECT_TRUE (timer->isValid ());
	EXPECT_EQ (timer->getSampleTime (), 5000 + 96); // 2 ms on from the position the source gave
	timer->setSource (nullptr);
	EXPECT_FALSE (timer->isSourceLocked ());
}

TEST_F (Clock, HasTenListenerSlots)
{
	Listener listeners[11];
	for (int32 i = 0; i < 10; i++)
		EXPECT_EQ (timer->addListener (&listeners[i]), i);
	EXPECT_EQ (timer->addListener (&listeners[10]), -1);
	EXPECT_EQ (timer->removeListener (&listeners[3]), 3);
	EXPECT_EQ (timer->addListener (&listeners[10]), 3);
	timer->clearListeners ();
	timer->update (0, 0, 64);
	EXPECT_EQ (listeners[0].calls, 0);
}

namespace
{
std::string readReport (KpxRootPerformanceAnalyser& analyser)
{
	return vdtest::readFile (std::string (String (analyser.getName ()).text8 ()) + ".txt");
}

KpxReportContext reportContext ()
{
	KpxReportContext context;
	context.deviceName = "Test device";
	context.processorCount = 3;
	context.blockSize = 480;
	context.sampleRate = 48000;
	return context;
}
} // namespace

TEST (EnginePerformanceReport, WritesItsFiguresOnTheMainThreadAfterTheRun)
{
	vdtest::TempFolder folder;
	KpxRootPerformanceAnalyser analyser;
	analyser.setName (String (folder.file ("run").c_str ()));
	analyser.setFramesToMeasure (3);
	ASSERT_TRUE (analyser.arm ());
	EXPECT_FALSE (analyser.arm ());
	const int64 durations[] = {2000000, 4000000, 12000000, 1000000, 1000000};
	for (int64 d : durations)
		analyser.push (1000, 1000 + d);
	EXPECT_TRUE (analyser.isReportDue ());
	EXPECT_EQ (analyser.countSamples (), 4); // pushes stop once the run is complete
	EXPECT_FALSE (std::filesystem::exists (folder.file ("run.txt")));

	EXPECT_TRUE (analyser.writePendingReport (reportContext ()));
	EXPECT_FALSE (analyser.isArmed ());
	EXPECT_FALSE (analyser.writePendingReport (reportContext ()));
	std::string report = readReport (analyser);
	EXPECT_EQ (report, "Performance Validation Results:\n\n"
	                   "QDRV Driver:               Test device\n\n"
	                   "Audio Priority:            Normal\n"
	                   "CPU Energy Saving:         enabled (!)\n"
	                   "Control Room:              disabled\n"
	                   "\nFrames measured:           3\n\n"
	                   "Audio Thread Count:        3\n"
	                   "QDRV Block Size:           480 Samples (10.00 ms)\n\n"
	                   "Mean Processing Time:      6.00 ms (60.00%)\n"
	                   "Sample Standard Deviation: 5.29 ms (52.92%)\n\n"
	                   "Maximum Processing Time:   12.00 ms (120.00%)\n"
	                   "\nDROPOUTS DETECTED!\n");
}

TEST (EnginePerformanceReport, EdgeRunsStayFinite)
{
	vdtest::TempFolder folder;
	KpxRootPerformanceAnalyser analyser;
	analyser.setName (String (folder.file ("edge").c_str ()));
	// One frame: a standard deviation of 0.
	analyser.setFramesToMeasure (1);
	analyser.arm ();
	analyser.push (0, 3000000);
	analyser.push (0, 3000000);
	ASSERT_TRUE (analyser.writePendingReport (reportContext ()));
	EXPECT_NE (readReport (analyser).find ("Sample Standard Deviation: 0.00 ms (0.00%)"), std::string::npos);
	EXPECT_EQ (readReport (analyser).find ("DROPOUTS"), std::string::npos);

	// No frames to measure: the run ends when the store is full, with zeros.
	analyser.setFramesToMeasure (0);
	analyser.arm ();
	for (int32 i = 0; i < KpxRootPerformanceAnalyser::kMaxSamples + 10; i++)
		analyser.push (0, 1);
	EXPECT_EQ (analyser.countSamples (), KpxRootPerformanceAnalyser::kMaxSamples);
	ASSERT_TRUE (analyser.writePendingReport (reportContext ()));
	EXPECT_NE (readReport (analyser).find ("Mean Processing Time:      0.00 ms (0.00%)"), std::string::npos);

	// A report that cannot be written is skipped; the analyser disarms anyway.
	analyser.setName (String (folder.file ("missing/folder/report").c_str ()));
	analyser.setFramesToMeasure (1);
	analyser.arm ();
	analyser.push (0, 1);
	analyser.push (0, 1);
	EXPECT_TRUE (analyser.writePendingReport (reportContext ()));
	EXPECT_FALSE (analyser.isArmed ());
}

namespace
{
int32 framesEntered = 0;
bool confirm = true;
bool runDialog (const char* name, UValueContainer& values)
{
	EXPECT_STREQ (name, "PerformanceValidationDialog");
	EXPECT_EQ (values.getIntValueByName ("framesCount"), 1000);
	values.findValueByTag (2)->setValue (framesEntered);
	static_cast<UStringValue*> (values.findValue ("fileName"))->setText (String ("chosen"));
	return confirm;
}
} // namespace

TEST (EnginePerformanceReport, ConfigurationLimitsTheFrameCount)
{
	KpxRootPerformanceAnalyser analyser;
	EXPECT_FALSE (analyser.configure ()); // no user interface
	KpxRootPerformanceAnalyser::setDialogRunner (&runDialog);
	framesEntered = 2000;
	confirm = false;
	EXPECT_FALSE (analyser.configure ());
	EXPECT_EQ (analyser.getFramesToMeasure (), 1000);
	confirm = true;
	EXPECT_TRUE (analyser.configure ());
	EXPECT_EQ (analyser.getFramesToMeasure (), 1024);
	EXPECT_STREQ (String (analyser.getName ()).text8 (), "chosen");
	KpxRootPerformanceAnalyser::setDialogRunner (nullptr);
	KpxUnitPerformanceAnalyser unitAnalyser;
	EXPECT_FALSE (unitAnalyser.configure ());
	EXPECT_STREQ (String (unitAnalyser.getName ()).text8 (), "PerformanceAnalyserExport");
}

TEST (EnginePerformanceReport, TheRootMeasuresBlocksAndTheIdleStepWritesTheReport)
{
	vdtest::TempFolder folder;
	Environment environment;
	TestDeviceDriver driver (1, 1, 64, 48000);
	environment.driver = &driver;
	auto* timer = new KpxProcessTimer;
	KpxLoadMeter meter;
	KpxRootPerformanceAnalyser analyser;
	auto* root = new KpxProcessRoot;
	root->setTimeServices (timer, &meter, &analyser);
	driver.setProcessor (root);
	root->activate ();
	root->resumeAllPending ();
	root->endGraphEdit ();
	analyser.setName (String (folder.file ("engine").c_str ()));
	analyser.setFramesToMeasure (4);
	analyser.arm ();
	driver.step (5);
	EXPECT_TRUE (analyser.isReportDue ());
	EXPECT_FALSE (std::filesystem::exists (folder.file ("engine.txt")));
	root->resumeAllPending ();
	EXPECT_NE (readReport (analyser).find ("QDRV Block Size:           64 Samples (1.33 ms)"), std::string::npos);
	EXPECT_NE (readReport (analyser).find ("Audio Thread Count:        1"), std::string::npos);
	driver.step (8);
	EXPECT_GE (meter.getLoad (), 0.0);
	EXPECT_EQ (timer->getSampleTime (), 13 * 64);
	driver.setProcessor (nullptr);
	root->release ();
	timer->release ();
}
