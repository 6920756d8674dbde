/*
 * Checks region clips with and without a marker for origin time, equality and rate scaling, and
 * then a command that exchanges the history numbers of two clips. Both tests build their clips
 * with newClip inside a headless scope, which is declared first and so is destroyed last.
 */
#include "audio/clips/pregionclip.h"

#include "audio/clips/paudioclip.h"
#include "audio/commands/mcliphistorynumswitchcommand.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

IPtr<PAudioClip> newClip ()
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (44100.f);
	std::vector<int16> frames (4 * 44100, 1);
	memory->write ((int32)frames.size (), frames.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

} // namespace

TEST (RegionClips, OriginEqualityAndScaling)
{
	uitest::HeadlessScope scope;
	auto clip = newClip ();
	clip->setOriginTime (100);
	auto region = adoptPtr (new MRegionMarker);
	region->setStart (44100);
	region->setLength (1000);

	// The region's own origin wins; without one the clip's plus the start.
	PRegionClip withRegion (clip.get (), region.get ());
	// The clip's 100 s plus 44100 frames at 44100 Hz, which is 1 s.
	EXPECT_DOUBLE_EQ (withRegion.getOriginTime (), 101.0);
	region->setOrigin (12.5);
	EXPECT_DOUBLE_EQ (withRegion.getOriginTime (), 12.5);
	EXPECT_DOUBLE_EQ (PRegionClip (clip.get (), 0, 10).getOriginTime (), 100.0);
	// Neither a marker nor a clip to ask, so the origin is 0.
	EXPECT_EQ (PRegionClip (nullptr, 0, 10).getOriginTime (), 0.0);

	struct Case
	{
		int64 start, length;
		bool equal;
	} cases[] = {{0, 1000, true}, {0, 999, false}, {1, 1000, false}};
	PRegionClip range (clip.get (), 0, 1000);
	for (const Case& c : cases)
		EXPECT_EQ (range.isEqual (adoptPtr (new PRegionClip (clip.get (), c.start, c.length)).get ()), c.equal) << c.length;
	auto other = newClip ();
	// The same range of a different clip object is not equal, even though both clips have the same
	// content.
	EXPECT_FALSE (range.isEqual (adoptPtr (new PRegionClip (other.get (), 0, 1000)).get ()));
	EXPECT_TRUE (withRegion.isEqual (adoptPtr (new PRegionClip (clip.get (), region.get ())).get ()));

	range.scaleByRates (44100, 48000);
	EXPECT_EQ (range.getLength (), 1088); // trunc (1000 * 48000 / 44100)
	// Doubling the rate acts on the marker: start 44100 becomes 88200 and length 1000 becomes
	// 2000.
	withRegion.scaleByRates (44100, 88200);
	EXPECT_EQ (withRegion.getStart (), 88200);
	EXPECT_EQ (withRegion.getLength (), 2000);
}

TEST (RegionClips, HistoryNumbersSwitchAndBack)
{
	uitest::HeadlessScope scope;
	auto first = newClip ();
	auto second = newClip ();
	first->setHistoryNumber (3);
	second->setHistoryNumber (7);
	auto command = adoptPtr (new MClipHistoryNumSwitchCommand (first.get (), second.get ()));
	ASSERT_TRUE (command->execute ());
	EXPECT_EQ (first->getHistoryNumber (), 7);
	EXPECT_EQ (second->getHistoryNumber (), 3);
	ASSERT_TRUE (command->unexecute ());
	EXPECT_EQ (first->getHistoryNumber (), 3);
	EXPECT_EQ (second->getHistoryNumber (), 7);
	// With no second clip the command still reports success and leaves the first clip's number at
	// 3.
	EXPECT_TRUE (adoptPtr (new MClipHistoryNumSwitchCommand (first.get (), nullptr))->execute ());
	EXPECT_EQ (first->getHistoryNumber (), 3);
}
