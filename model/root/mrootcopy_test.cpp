/*
 * These tests copy a time range of a project into a transfer matrix and paste it into the same
 * project or another one. Expected results are written as spans, pairs of start and end, so a part
 * made with start 1 and length 3 reads {1, 4}. Copied events count from the start of the range,
 * and the paste position is added to that. The cases cover pairing of tracks, undo, an empty
 * range, folders and a matrix kept longer than its project.
 */
#include "model/root/mroot.h"

#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/pprojectedit.h"
#include "model/data/mtransfermatrix.h"
#include "model/tracks/mfoldertrack.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** Pastes the matrix into the project as one step; what the paste answered. */
bool pasteInto (Project& p, MTransferMatrix& matrix, int32 options, double position)
{
	// The paste only fills the macro. It becomes an undo step when it is submitted, so a refused
	// paste leaves the history as it was.
	IPtr<MMacroCommand> macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	const bool pasted = p.root->pasteTransfer (macro.get (), matrix, options, 0, position);
	if (pasted)
	{
		EXPECT_TRUE (macro->submit (u"Paste", p.root.get ()));
	}
	return pasted;
}

// The matrix holds the global tracks first, so this count is also the index of track A's transfer
// track.
int32 countGlobals (Project& p)
{
	CmArray globals;
	p.root->collectGlobalTracks (globals);
	return globals.size ();
}

} // namespace

TEST (MRootCopy, CopiesEveryTrackAndPastesIntoTheSameTracks)
{
	Project p;
	p.put (p.trackA, newPart (1, 3));
	p.put (p.trackA, newPart (5, 1));
	p.put (p.trackB, newPart (3, 4));
	// The range 2 to 6 cuts A's {1, 4} to {2, 4} and B's {3, 7} to {3, 6}. Counted from 2 they are
	// {0, 2} and {1, 4}, which at position 20 gives {20, 22} and {21, 24}.
	auto matrix = IPtr<MTransferMatrix>::adopt (p.root->copyToTransfer (0, 0, 2, 6));
	ASSERT_TRUE (matrix);
	EXPECT_EQ (matrix->countTracks (), countGlobals (p) + 2) << "one transfer track per track, empty ones too";
	EXPECT_DOUBLE_EQ (matrix->getLinearRange ().start, 2);
	MTransferTrack* a = matrix->getTrack (countGlobals (p));
	ASSERT_EQ (a->countEvents (), 2);
	EXPECT_EQ (a->getEvent (0)->getStart (), 0) << "cut at the range start, counted from it";
	EXPECT_EQ (a->getEvent (0)->getLength (), 2);
	EXPECT_EQ (a->getTrackName (), u"A");

	// Compared byte for byte after the undo, so a leftover that the spans don't show fails as
	// well.
	const Bytes before = p.bytes ();
	ASSERT_TRUE (pasteInto (p, *matrix, 0, 20));
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{1, 4}, {5, 6}, {20, 22}, {23, 24}}));
	EXPECT_EQ (spans (p.list (p.trackB)), (Spans {{3, 7}, {21, 24}}));
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);

	// Only selected tracks receive with 0x1000.
	p.trackB->setSelected (true);
	p.wait ();
	ASSERT_TRUE (pasteInto (p, *matrix, 0x1000, 30));
	// The undo took A back to its two parts, and a third would mean that the unselected track
	// received.
	EXPECT_EQ (p.list (p.trackA)->countChildren (), 2);
	EXPECT_EQ (spans (p.list (p.trackB)), (Spans {{3, 7}, {31, 34}}));
}

TEST (MRootCopy, PairsByClassAndNameOrCreatesTracks)
{
	Project source;
	source.put (source.trackA, newPart (0, 1));
	source.put (source.trackB, newPart (0, 2));
	auto matrix = IPtr<MTransferMatrix>::adopt (source.root->copyToTransfer (0, 0, 0, 4));
	ASSERT_TRUE (matrix);

	// Another order: matched by name.
	{
		Project target;
		// The first track is now B and the second A. Pairing by position would put the part of
		// length 2 into the second track, so {10, 12} in the first shows that the name decides.
		MTrackEvent* b = target.trackA;
		b->setNodeName (u"B");
		target.trackB->setNodeName (u"A");
		target.addTrack (u"C");
		ASSERT_TRUE (pasteInto (target, *matrix, 0, 10));
		EXPECT_EQ (spans (target.list (b)), (Spans {{10, 12}}));
		EXPECT_EQ (spans (target.list (target.trackB)), (Spans {{10, 11}}));
	}
	// An empty project: every track is made, named as its source.
	{
		Project empty;
		empty.root->getTrackList ()->removeChild (empty.trackA), empty.trackA->release ();
		empty.root->getTrackList ()->removeChild (empty.trackB), empty.trackB->release ();
		ASSERT_TRUE (pasteInto (empty, *matrix, 0, 0));
		MDataNode* tracks = empty.root->getTrackList ();
		ASSERT_EQ (tracks->countChildren (), 2);
		EXPECT_EQ (std::u16string (tracks->childAt (0)->getNodeName ()), u"A");
		EXPECT_EQ (spans (tracks->childAt (1)->getChildNode ()), (Spans {{0, 2}}));
		// The created tracks belong to the same step as their parts, so one undo takes both away.
		ASSERT_TRUE (empty.history ()->undo ());
		EXPECT_EQ (tracks->countChildren (), 0);
	}
	// Nothing to paste is a failure, never an empty step.
	{
		Project target;
		// A range without events still yields a matrix. It is the paste that fails, both on the
		// root and through PProjectEdit.
		auto nothing = IPtr<MTransferMatrix>::adopt (target.root->copyToTransfer (0, 0, 100, 101));
		ASSERT_TRUE (nothing);
		EXPECT_FALSE (pasteInto (target, *nothing, 0, 0));
		PProjectEdit edit;
		EXPECT_EQ (edit.pasteTransfer (static_cast<IProject2*> (target.root.get ()), static_cast<FObject*> (nothing.get ()), 0, 0), 4);
		EXPECT_EQ (target.history ()->countUndoSteps (), 0);
	}
}

TEST (MRootCopy, AClipboardOutlivesItsProject)
{
	// Declared outside the block, so that it is still held when the project is destroyed.
	IPtr<MTransferMatrix> matrix;
	{
		Project p;
		p.put (p.trackA, newPart (0, 2));
		MTestPart* part = p.put (p.trackA, newPart (3, 1));
		part->getChildNode ()->insertChild (new MTestNote (0, 1));
		PProjectEdit edit;
		FUnknown* made = nullptr;
		ASSERT_EQ (edit.copyRange (static_cast<IProject2*> (p.root.get ()), &made, 0, 4), 0);
		// copyRange hands over a reference, which adopt takes without adding another.
		matrix = IPtr<MTransferMatrix>::adopt (FCast<MTransferMatrix> (static_cast<FObject*> (made)));
		ASSERT_TRUE (matrix);
		EXPECT_EQ (matrix->findRoot (), static_cast<MRootLink*> (p.root.get ()));
	}
	EXPECT_EQ (matrix->findRoot (), nullptr) << "the copies no longer name the closed project";
	Project other;
	EXPECT_TRUE (pasteInto (other, *matrix, 0, 1));
	EXPECT_EQ (spans (other.list (other.trackA)), (Spans {{1, 3}, {4, 5}}));
}

TEST (MRootCopy, FoldersTravelAsTransferFolders)
{
	Project p;
	auto* folder = new MFolderTrack (p.root.get (), u"F");
	ASSERT_TRUE (p.root->getTrackList ()->insertChild (folder));
	// The test keeps its own references to the node and the record, so the node can still be read
	// after the paste.
	auto node = IPtr<MListNode>::adopt (new MListNode (u"In"));
	auto record = IPtr<MTrack>::adopt (new MTrack (p.root.get (), MTrackConnection ()));
	auto* inner = new MTrackEvent (node.get (), record.get ());
	ASSERT_TRUE (folder->getChildNode ()->insertChild (inner));
	p.put (inner, newPart (1, 1));
	auto matrix = IPtr<MTransferMatrix>::adopt (p.root->copyToTransfer (0, 0, 0, 4));
	ASSERT_TRUE (matrix);
	// The folder was inserted after A and B, so it is the last transfer track.
	auto* transferFolder = FCast<MTransferFolder> (matrix->getTrack (matrix->countTracks () - 1));
	ASSERT_TRUE (transferFolder);
	ASSERT_EQ (transferFolder->countChildren (), 1);
	EXPECT_EQ (transferFolder->getChild (0)->countEvents (), 1);
	ASSERT_TRUE (pasteInto (p, *matrix, 0, 10));
	// The part landed in the existing inner track, so tracks inside folders are paired too.
	EXPECT_EQ (spans (node.get ()), (Spans {{1, 2}, {11, 12}}));
}

// A copy that begins a part of a sample before the range's start (audio
// trimmed to the sample nearest it) is the range's content and pastes; one
// further before is not.
TEST (MRootCopy, ACopyAPartOfASampleBeforeTheRangesStartPastes)
{
	Project p;
	p.put (p.trackA, newPart (2, 1));
	p.put (p.trackA, newPart (3, 1));
	auto matrix = IPtr<MTransferMatrix>::adopt (p.root->copyToTransfer (0, 0, 2, 6));
	ASSERT_TRUE (matrix);
	MTransferTrack* a = matrix->getTrack (countGlobals (p));
	ASSERT_EQ (a->countEvents (), 2);
	// The starts set below are in seconds, which holds only for a track that is not musical.
	ASSERT_FALSE (a->isMusical ());
	const double partOfASample = -0.4 / 48000.;
	a->getEvent (0)->setStart (partOfASample);
	// At 48000 samples a second this is 480 samples early, far more than a part of one.
	a->getEvent (1)->setStart (-0.01);
	ASSERT_TRUE (pasteInto (p, *matrix, 0, 20));
	const Spans pasted = spans (p.list (p.trackA));
	ASSERT_EQ (pasted.size (), 3u) << "the one a part of a sample before pastes, the other not";
	EXPECT_NEAR (pasted[2].first, 20. + partOfASample, 1e-9);
}
