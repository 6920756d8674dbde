#include "timing/tprojecttime.h"

#include "core/updatehandler.h"
#include "core/updatehandler_testsupport.h"
#include "timing/tcycletransformer.h"
#include "transport/transport_testsupport.h"

#include <gtest/gtest.h>

#include <vector>

using transporttest::Rig;

namespace {

TEternalToProjectTransformer& mapping ()
{
	return TEternalToProjectTransformer::instance ();
}

std::vector<TProjectSlice> slicesOf (const TTimeDomain& domain, double start, double end)
{
	TProjectSlices slices;
	EXPECT_TRUE (mapping ().transformRange (domain, slices, start, end));
	std::vector<TProjectSlice> out;
	for (int32 i = 0; i < slices.count (); i++)
		out.push_back (slices.at (i));
	return out;
}

TProjectSlice slice (double start, double end, double offset, double jump, int32 flags)
{
	TProjectSlice s;
	s.projectStart = start;
	s.projectEnd = end;
	s.eternalOffset = offset;
	s.jumpTime = jump;
	s.flags = flags;
	return s;
}

// A cycle between the locators, switched on, located at a position.
void cycle (Rig& rig, double left, double right, double at)
{
	rig.transport->setCycle (TTime (secondsDomain, left), TTime (secondsDomain, right));
	rig.transport->setCycleSwitch (true);
	rig.transport->locateNow (TTime (secondsDomain, at));
}

class FixedLoop : public ITrackLoop
{
public:
	FixedLoop (double start, double end) : start (start), end (end) {}
	bool isActive () override { return active; }
	double getLoopStart (TTime* time) override { return time ? time->getDomain ().valueOf (TTime (secondsDomain, start)) : start; }
	double getLoopEnd (TTime* time) override { return time ? time->getDomain ().valueOf (TTime (secondsDomain, end)) : end; }
	double start, end;
	bool active = true;
};

} // namespace

TEST (TEternalToProjectTransformer, WithoutAStageOneSliceAtTheOffset)
{
	Rig rig (false); // no clock: no stage
	const struct
	{
		TTimeDomain domain;
		double start, end;
	} refused[] = {
	    {secondsDomain, 1., 1.},
	    {secondsDomain, 2., 1.},
	    {secondsDomain, 0., 0.000004},
	    {TTimeDomain (TTimeDomain::kSamples, 48000), 0., 0.5},
	};
	for (const auto& r : refused)
	{
		TProjectSlices slices;
		EXPECT_FALSE (mapping ().transformRange (r.domain, slices, r.start, r.end));
		EXPECT_EQ (slices.count (), 0);
	}
	EXPECT_EQ (slicesOf (secondsDomain, 0., 0.000005).size (), 1u);
	EXPECT_EQ (mapping ().getChangeCount (), -1);

	// The offset is eternal time minus position, taken from the transport.
	rig.transport->setTransportMode (ITransport::kExternal);
	rig.transport->locate (TTime (secondsDomain, 2.));
	rig.transport->start ();
	rig.transport->advanceTo (5.);
	rig.transport->locate (TTime (secondsDomain, 1.)); // eternal time follows the locate
	rig.transport->advanceTo (3.);
	EXPECT_EQ (rig.transport->getEternalTime (), 3.);
	EXPECT_EQ (rig.transport->getPositionSeconds (), 3.);
	mapping ().update (false);
	std::vector<TProjectSlice> plain = slicesOf (secondsDomain, 3., 4.);
	ASSERT_EQ (plain.size (), 1u);
	EXPECT_EQ (plain[0], slice (3., 4., 0., 0., 0));
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 3.5), 3.5);
}

// The offset is the transport's: a transport that goes takes it along, and
// a mapping made without one (a render's, a freeze player's) is plain.
TEST (TEternalToProjectTransformer, TheOffsetGoesWithItsTransport)
{
	{
		Rig rig;
		cycle (rig, 0., 1., 0.);
		rig.transport->start ();
		rig.transport->advanceTo (1.5);
		ASSERT_NE (rig.transport->getEternalTime (), rig.transport->getPositionSeconds ()) << "wrapped";
		rig.transport->stopClock (); // the cycle stage goes: the offset is the transport's
		mapping ().update (false);
		const double offset = rig.transport->getEternalTime () - rig.transport->getPositionSeconds ();
		EXPECT_EQ (mapping ().transformTime (secondsDomain, 2.), 2. - offset);
		rig.transport->stop ();
	}
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 2.), 2.);
	mapping ().setStage (nullptr); // nor does a stage set without a transport bring one back
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 2.), 2.);
}

TEST (TCycleTransformer, CycleWrapsAndSkipJumpsOver)
{
	Rig rig;
	cycle (rig, 4., 8., 7.5);
	EXPECT_TRUE (rig.transport->isCycleActive ());
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 9.), 5.);
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 12.), 8.); // the end of a pass, not the start
	EXPECT_EQ (slicesOf (secondsDomain, 7.5, 9.5),
	           (std::vector<TProjectSlice>{slice (7.5, 8., 0., 8., 2), slice (4., 5.5, 4., 0., 1)}));
	// Positions map back through the slices; the first slice holding a
	// shared end wins, and a position outside all of them stays.
	TProjectSlices played;
	mapping ().transformRange (secondsDomain, played, 7.5, 9.5);
	EXPECT_EQ (mapPositionThroughSlices (played, 7.75), 7.75);
	EXPECT_EQ (mapPositionThroughSlices (played, 8.), 8.);
	EXPECT_EQ (mapPositionThroughSlices (played, 9.), 5.);
	EXPECT_EQ (mapPositionThroughSlices (played, 12.), 12.);
	// A range over several passes: every slice after a wrap begins at the cycle start.
	EXPECT_EQ (slicesOf (secondsDomain, 7.5, 16.5),
	           (std::vector<TProjectSlice>{slice (7.5, 8., 0., 8., 2), slice (4., 8., 4., 8., 3),
	                                       slice (4., 8., 8., 8., 3), slice (4., 4.5, 12., 0., 1)}));
	// Samples: times round to whole samples.
	const TTimeDomain samples (TTimeDomain::kSamples, 48000);
	EXPECT_EQ (mapping ().transformTime (samples, 9.5 * 48000 + 0.3), 264000.);
	EXPECT_EQ (slicesOf (samples, 7.5 * 48000, 8.5 * 48000),
	           (std::vector<TProjectSlice>{slice (360000., 384000., 0., 384000., 2),
	                                       slice (192000., 216000., 192000., 0., 1)}));

	// Locators closer than 0.05 s: no cycle.
	rig.transport->setCycle (TTime (secondsDomain, 4.), TTime (secondsDomain, 4.04));
	EXPECT_FALSE (rig.transport->isCycleActive ());
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 9.), 9.);

	// Inverted locators skip from 4 s to 8 s.
	rig.transport->setCycle (TTime (secondsDomain, 8.), TTime (secondsDomain, 4.));
	rig.transport->locateNow (TTime (secondsDomain, 1.));
	EXPECT_TRUE (rig.transport->isCycleActive ());
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 3.), 3.);
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 4.), 8.);
	EXPECT_EQ (slicesOf (secondsDomain, 3., 5.),
	           (std::vector<TProjectSlice>{slice (3., 4., 0., 4., 2), slice (8., 9., -4., 0., 1)}));
	EXPECT_EQ (slicesOf (secondsDomain, 5., 6.), (std::vector<TProjectSlice>{slice (9., 10., -4., 0., 0)}));
}

TEST (TCycleTransformer, TheChangeCountFollowsTheMapping)
{
	Rig rig;
	int32 lastSeen = mapping ().getChangeCount ();
	EXPECT_FALSE (mapping ().checkPlayOrderChanged (lastSeen));
	cycle (rig, 4., 8., 1.);
	EXPECT_TRUE (mapping ().checkPlayOrderChanged (lastSeen));
	EXPECT_FALSE (mapping ().checkPlayOrderChanged (lastSeen));
	rig.transport->setCycle (TTime (secondsDomain, 4.), TTime (secondsDomain, 8.)); // unchanged
	EXPECT_FALSE (mapping ().checkPlayOrderChanged (lastSeen));
	rig.transport->setCycle (TTime (secondsDomain, 2.), TTime (secondsDomain, 8.));
	EXPECT_TRUE (mapping ().checkPlayOrderChanged (lastSeen));
	rig.transport->setCycleSwitch (false);
	EXPECT_TRUE (mapping ().checkPlayOrderChanged (lastSeen));

	// In shuttle mode the stage is bypassed.
	rig.transport->setCycleSwitch (true);
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 9.), 3.);
	rig.transport->setTransportMode (ITransport::kShuttle);
	EXPECT_EQ (mapping ().transformTime (secondsDomain, 9.), 9.);
	rig.transport->setTransportMode (ITransport::kInternal);
}

TEST (TEternalToProjectTransformer, OnlyAGivenStageIsAnnounced)
{
	// The process-wide handler when one exists (other tests may have made
	// the shared one), else one for this test.
	IPtr<UpdateHandler> own;
	if (!UpdateHandler::current ())
		own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	ASSERT_NE (UpdateHandler::current (), nullptr);
	std::vector<std::string> log;
	auto recorder = IPtr<uhtest::Recorder>::adopt (new uhtest::Recorder ("mapping", log));
	mapping ().addDependent (recorder.get ());
	{
		Rig rig; // installs the cycle stage as default and current stage: announced
		EXPECT_EQ (log, (std::vector<std::string>{"mapping:1"}));
		log.clear ();
		mapping ().setStage (nullptr); // falls back to the default stage: not announced
		EXPECT_TRUE (log.empty ());
		EXPECT_TRUE (mapping ().isStageOfClass ("TCycleTransformer"));
		rig.transport->setCycleSwitch (true); // installs the default stage again: announced
		EXPECT_EQ (log, (std::vector<std::string>{"mapping:1"}));
	}
	mapping ().removeDependent (recorder.get ());
	EXPECT_FALSE (mapping ().isStageOfClass ("TCycleTransformer"));
}

TEST (TrackLoopSlicer, WrapsTheGlobalSlicesIntoTheLoop)
{
	Rig rig (false); // the global mapping is plain
	FixedLoop loop (2., 4.);
	TrackLoopSlicer slicer;
	slicer.init (&loop, secondsDomain);
	TProjectSlices slices;
	ASSERT_TRUE (slicer.transformRange (slices, 3., 7.));
	ASSERT_EQ (slices.count (), 3);
	EXPECT_EQ (slices.at (0), slice (3., 4., 0., 4., 2));
	EXPECT_EQ (slices.at (1), slice (2., 4., 2., 4., 3));
	EXPECT_EQ (slices.at (2), slice (2., 3., 4., 4., 1));

	// A slice starting within the tolerance of the loop end starts at the loop start.
	slices.removeAll ();
	ASSERT_TRUE (slicer.transformRange (slices, 3.9999995, 4.5));
	EXPECT_EQ (slices.at (0).projectStart, 2.);
	EXPECT_EQ (slices.at (0).flags & TProjectSlice::kBeginsAtJumpTarget, TProjectSlice::kBeginsAtJumpTarget);

	// Moving the loop counts a change; an empty loop passes the slices through.
	EXPECT_EQ (slicer.refresh (), 0);
	loop.end = 2.;
	EXPECT_EQ (slicer.refresh (), 1);
	slices.removeAll ();
	ASSERT_TRUE (slicer.transformRange (slices, 3., 7.));
	ASSERT_EQ (slices.count (), 1);
	EXPECT_EQ (slices.at (0), slice (3., 7., 0., 0., 0));

	loop.active = false;
	EXPECT_FALSE (slicer.transformRange (slices, 3., 7.));
}
