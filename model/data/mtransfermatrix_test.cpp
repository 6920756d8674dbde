/*
 * Builds small transfer tracks from lists of start times, runs an operation on them and compares
 * the starts that are read back. The track tests cover shifting, merging and the automation that
 * goes along with a track. The matrix tests cover lookup, splitting into linear and musical parts,
 * media records and moving the range. Tracks are held by IPtr until detach () hands the pointer to
 * a folder, a matrix or an automation track.
 */
#include "model/data/mtransfermatrix.h"

#include "model/commands/commandtestsupport.h"
#include "model/data/meditmethods.h"
#include "model/tracks/mfoldertrack.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** A transfer track of the given domain type holding notes at the starts. */
IPtr<MTransferTrack> transferOf (int32 domainType, std::vector<double> starts)
{
	auto track = IPtr<MTransferTrack>::adopt (new MTransferTrack);
	// Ticks take the domain made of two null pointers, other types the one made from the type
	// number. merge () refuses two tracks that differ in this.
	track->setTimeDomain (domainType == TTimeDomain::kTicks ? TTimeDomain (nullptr, nullptr) : TTimeDomain (domainType, 0));
	for (double s : starts)
		track->addEvent (new MTestNote (s, 1));
	return track;
}

// Reads the starts in the track's own order, without sorting, so a comparison also checks where
// merge () has placed the events.
std::vector<double> startsOf (MTransferTrack& track)
{
	std::vector<double> out;
	for (int32 i = 0; i < track.countEvents (); i++)
		out.push_back (track.getEvent (i)->getStart ());
	return out;
}

} // namespace

TEST (MTransferTrack, ShiftsByDomainAndMergesWithoutInterleaving)
{
	auto musical = transferOf (TTimeDomain::kTicks, {0, 960});
	auto linear = transferOf (TTimeDomain::kSeconds, {0, 2});
	// shift () gets both amounts and the domain picks one: the tick track moves by 480, to 480 and
	// 1440, the seconds track by 1, to 1 and 3.
	musical->shift (1, 480);
	linear->shift (1, 480);
	EXPECT_EQ (startsOf (*musical), (std::vector<double> {480, 1440}));
	EXPECT_EQ (startsOf (*linear), (std::vector<double> {1, 3}));

	// The other track's events must lie wholly before or wholly after the ones here. With 1 and 10
	// here, 5 and 6 would fall between them, so merge () refuses and leaves 1 and 10 as they were.
	const struct
	{
		std::vector<double> here, there;
		bool merged;
		std::vector<double> result;
	} cases[] = {
	    {{10, 12}, {1, 2}, true, {1, 2, 10, 12}},
	    {{1, 2}, {10, 12}, true, {1, 2, 10, 12}},
	    {{1, 10}, {5, 6}, false, {1, 10}},
	    {{}, {5, 6}, true, {5, 6}},
	};
	for (const auto& c : cases)
	{
		auto here = transferOf (TTimeDomain::kSeconds, c.here);
		auto there = transferOf (TTimeDomain::kSeconds, c.there);
		EXPECT_EQ (here->merge (*there), c.merged);
		EXPECT_EQ (startsOf (*here), c.result);
	}
	auto other = transferOf (TTimeDomain::kTicks, {1});
	EXPECT_FALSE (linear->merge (*other)) << "domains differ";
	EXPECT_EQ (other->countEvents (), 1);
}

TEST (MTransferMatrix, SplitsByDomainAndFindsWhatItHolds)
{
	auto matrix = IPtr<MTransferMatrix>::adopt (new MTransferMatrix);
	EXPECT_EQ (matrix->findTrack (nullptr), nullptr);
	EXPECT_EQ (matrix->getFirstRow (), -1);
	auto* folder = new MTransferFolder;
	folder->setTrackName (u"Folder");
	folder->row = 3;
	folder->addChild (transferOf (TTimeDomain::kSeconds, {1}).detach ());
	folder->addChild (transferOf (TTimeDomain::kTicks, {2}).detach ());
	matrix->addTrack (folder);
	matrix->addTrack (transferOf (TTimeDomain::kTicks, {4}).detach ());
	// A null class name matches whatever comes first, here the folder; on the empty matrix above
	// it found nothing.
	EXPECT_EQ (matrix->findTrack (nullptr), folder);
	EXPECT_EQ (matrix->findTrack ("MNoSuchTrack"), nullptr);
	EXPECT_EQ (matrix->getFirstRow (), 3);
	std::vector<MTransferTrack*> all;
	matrix->collectTracks (all);
	EXPECT_EQ (all.size (), 3u);

	MTransferMatrix linear, musical;
	// The folder holds one child of each domain, so both sides get a folder of their own. The
	// plain tick track joins the musical side, which makes two there against one, and the source
	// is left without tracks.
	matrix->split (linear, musical);
	EXPECT_EQ (matrix->countTracks (), 0);
	ASSERT_EQ (linear.countTracks (), 1);
	ASSERT_EQ (musical.countTracks (), 2);
	auto* linearPart = FCast<MTransferFolder> (linear.getTrack (0));
	auto* musicalPart = FCast<MTransferFolder> (musical.getTrack (0));
	ASSERT_TRUE (linearPart && musicalPart);
	EXPECT_EQ (linearPart->getTrackName (), u"Folder");
	EXPECT_EQ (musicalPart->row, 3);
	EXPECT_EQ (linearPart->countChildren (), 1);
	EXPECT_FALSE (linearPart->isMusical ());
	EXPECT_TRUE (musicalPart->isMusical ());

	// Media records: inserting after an unknown entry appends; removing one appends nothing.
	MTransferEvent first, second;
	first.index = 1, second.index = 2;
	matrix->addEvent (first);
	matrix->insertEventAfter (second, 7);
	EXPECT_EQ (matrix->getMediaEvent (1)->index, 2);
	EXPECT_FALSE (matrix->removeEvent (5));
	EXPECT_EQ (matrix->countMediaEvents (), 2);
}

namespace {

/** A note whose content begins before its start (as an audio event's clip). */
class TransferContentNote : public MTestNote
{
public:
	TransferContentNote (double start, double content) : MTestNote (start, 1), content (content) {}
	double getContentPosition () const override { return content; }
	double content;
};

} // namespace

TEST (MTransferTrack, AutomationMovesAndMergesWithItsTrack)
{
	auto track = transferOf (TTimeDomain::kSeconds, {0});
	track->addAutomation (new MTransferAutoTrack (transferOf (TTimeDomain::kSeconds, {0, 1}).detach (), 7, u"Volume"));
	auto later = transferOf (TTimeDomain::kSeconds, {5});
	later->addAutomation (new MTransferAutoTrack (transferOf (TTimeDomain::kSeconds, {5}).detach (), 7, u"Volume"));
	later->addAutomation (new MTransferAutoTrack (transferOf (TTimeDomain::kSeconds, {6}).detach (), 8, u"Pan"));
	// The first automation pair is merged along with the events: 0 and 1 take in 5. The second one
	// of later has no partner here and is not added.
	ASSERT_TRUE (track->merge (*later));
	ASSERT_EQ (track->countAutomation (), 1); // pairwise, up to the shorter list
	EXPECT_EQ (startsOf (*track->getAutomation (0)->getData ()), (std::vector<double> {0, 1, 5}));
	track->shift (2, 0);
	EXPECT_EQ (startsOf (*track->getAutomation (0)->getData ()), (std::vector<double> {2, 3, 7}));
	// A copy shares the event data by pointer, so an edit made through one shows in the other,
	// while its position reads -1.
	MTransferAutoTrack copy (*track->getAutomation (0));
	EXPECT_EQ (copy.getData (), track->getAutomation (0)->getData ());
	EXPECT_EQ (copy.getValue (), 7);
	EXPECT_EQ (copy.position, -1.);
	EXPECT_EQ (track->getAutomation (1), nullptr);
}

TEST (MTransferMatrix, TheRangeMovesToWhereTheFirstContentBegan)
{
	MTransferMatrix matrix;
	matrix.setRanges (0, 0, 10, 14, 0, 0);
	matrix.moveRangeByContentPosition (nullptr); // no tracks: nothing
	EXPECT_EQ (matrix.getLinearRange ().start, 10);
	auto plain = transferOf (TTimeDomain::kSeconds, {1});
	auto track = IPtr<MTransferTrack>::adopt (new MTransferTrack);
	track->setTimeDomain (TTimeDomain (TTimeDomain::kSeconds, 0));
	// This track is added second, so reaching 7 takes a search beyond the first track.
	track->addEvent (new TransferContentNote (1, 3));
	matrix.addTrack (plain.detach ());
	matrix.addTrack (track.detach ());
	// Range start 10 + start 1 - content 3, less the start again: 7.
	matrix.moveRangeByContentPosition (nullptr);
	EXPECT_DOUBLE_EQ (matrix.getLinearRange ().start, 7);
	EXPECT_DOUBLE_EQ (matrix.getLinearRange ().end, 11); // the length kept
}
