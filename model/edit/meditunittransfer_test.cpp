#include "model/edit/meditunit.h"

#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/edit/edittestsupport.h"
#include "ui/dnd/uclipboard.h"
#include "values/interfaceservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace commandtest;
using edittest::UnitView;

namespace {

std::u16string transferUndoTitle (Project& p)
{
	GAction* action = p.history ()->getUndoAction ();
	return action ? std::u16string (action->getTitle ().text16 ()) : u"";
}

/** Empties the clipboard when the test ends, whatever it put there. */
struct ClipboardScope
{
	~ClipboardScope () { UClipboard::setData (nullptr); }
};

std::vector<int32> rowsOf (MDataNode* node)
{
	std::vector<int32> out;
	for (int32 i = 0; node && i < node->countChildren (); i++)
		out.push_back (node->childAt (i)->getVertical ());
	return out;
}

} // namespace

// A range selection from 10 s to 20 s copies an event from 5 s to 15 s
// trimmed to 10 s .. 15 s, stored at offset 0 of the matrix; "Paste" puts a
// copy back where the range now starts, as one undo step that also moves
// the range, and undo leaves the project as it was.
TEST (MEditUnitTransfer, CopyTrimsToTheRangeAndPasteIsOneUndoStep)
{
	Project p;
	ClipboardScope clipboard;
	MTestNote* source = p.put (p.trackA, new MTestNote (5, 10));
	p.put (p.trackB, new MTestNote (40, 1));
	auto contextA = p.context (p.trackA);
	auto contextB = p.context (p.trackB);
	UnitView unit;
	unit.appendContext (contextA.get ());
	unit.appendContext (contextB.get ());

	auto range = adoptPtr (new PRangeSelection (static_cast<UView*> (&unit)));
	range->setActive (true);
	range->select (TTime (secondsDomain, 10.), TTime (secondsDomain, 20.));
	auto matrix = adoptPtr (unit.createTransferMatrix (range.get ()));
	ASSERT_TRUE (matrix);
	EXPECT_DOUBLE_EQ (matrix->getLinearRange ().start, 10.);
	EXPECT_DOUBLE_EQ (matrix->getLinearRange ().end, 20.);
	ASSERT_EQ (matrix->countTracks (), 1) << "only the track that had an event in the range";
	MTransferTrack* track = matrix->getTrack (0);
	ASSERT_EQ (track->countEvents (), 1);
	EXPECT_DOUBLE_EQ (track->getEvent (0)->getStart (), 0.);
	EXPECT_DOUBLE_EQ (track->getEvent (0)->getLength (), 5.);
	EXPECT_EQ (track->getSourceTrack (), p.trackA);
	EXPECT_EQ (matrix->getSourceContainer (), contextA->getContainer ());
	EXPECT_DOUBLE_EQ (source->getStart (), 5.) << "copying leaves the source alone";
	EXPECT_DOUBLE_EQ (source->getLength (), 10.);

	auto action = adoptPtr (new GAction ("Edit", "Paste"));
	EXPECT_EQ (unit.paste (range.get (), action.get (), false, true, false, 0.), -1) << "nothing on the clipboard";
	UClipboard::putObject (matrix.get ());
	EXPECT_EQ (unit.paste (range.get (), action.get (), false, true, false, 0.), 1);
	// The clipboard is the interface's: without its services there is none.
	const InterfaceServices* installed = setInterfaceServices (nullptr);
	EXPECT_EQ (unit.paste (range.get (), action.get (), false, true, false, 0.), -1);
	setInterfaceServices (installed);

	const Bytes before = p.bytes ();
	range->select (TTime (secondsDomain, 30.), TTime (secondsDomain, 31.));
	EXPECT_EQ (unit.paste (range.get (), action.get (), false, false, false, 0.), 1);
	EXPECT_EQ (spans (p.list (p.trackA)), (Spans {{5., 15.}, {30., 35.}}));
	EXPECT_EQ (spans (p.list (p.trackB)), (Spans {{40., 41.}})) << "the other track is untouched";
	EXPECT_EQ (transferUndoTitle (p), u"Paste");
	EXPECT_EQ (unit.events ()->count (), 1) << "the pasted event is the selection";
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);
	EXPECT_FALSE (p.history ()->getUndoAction () != nullptr) << "one step";
}

// Rows of a pasted block: events on rows 2 to 4 land so that the block ends
// at the target row, or with flag 0x20 starts there; never above row 0.
TEST (MEditUnitTransfer, PastedRowsEndOrStartAtTheTargetRow)
{
	struct Case
	{
		int32 row;
		int32 flags;
		std::vector<int32> rows;
	} cases[] = {
	    {5, 0, {3, 4, 5}},
	    {5, MEditUnit::kTransferRowsFromTop, {5, 6, 7}},
	    {0, 0, {0, 1, 2}},
	    {-1, 0, {2, 3, 4}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.row);
		Project p;
		auto contextB = p.context (p.trackB);
		UnitView unit;
		unit.appendContext (contextB.get ());
		MTransferMatrix matrix;
		IPtr<MEditContext> contextA = p.context (p.trackA);
		auto* track = new MTransferTrack (*contextA, 0, false);
		for (int32 r = 2; r <= 4; r++)
		{
			auto* note = new MTestNote (r, 1);
			note->setVertical (r);
			track->addEvent (note);
		}
		matrix.addTrack (track);
		matrix.setRangeFromSeconds (contextA.get (), 0., 5.);

		auto macro = adoptPtr (new MMacroCommand);
		double placed = -1.;
		EXPECT_TRUE (unit.buildEditCommand (matrix, macro.get (), c.row, c.flags, 0, 10., &placed));
		EXPECT_DOUBLE_EQ (placed, 10.);
		MCommandPreparer commit (p.root.get (), macro.get ());
		EXPECT_TRUE (commit.commit (u"Paste"));
		EXPECT_EQ (rowsOf (p.list (p.trackB)), c.rows);
		EXPECT_EQ (starts (p.list (p.trackB)), (std::vector<double> {12., 13., 14.})) << "a track of the same class takes them";
	}
}

// What cannot be inserted fails as a whole and submits nothing; the
// selection's notification is back on after every path.
TEST (MEditUnitTransfer, AFailedInsertionSubmitsNothingAndRestoresTheSelection)
{
	Project p;
	ClipboardScope clipboard;
	UnitView lonely;
	MTransferMatrix empty;
	auto macro = adoptPtr (new MMacroCommand);
	EXPECT_FALSE (lonely.buildEditCommand (empty, macro.get (), -1, 0, 0, 0.)) << "no context";

	auto contextA = p.context (p.trackA);
	UnitView unit;
	unit.appendContext (contextA.get ());
	EXPECT_TRUE (unit.buildEditCommand (empty, macro.get (), -1, MEditUnit::kTransferSelect, 0, 0.))
	    << "an empty matrix inserts nothing and succeeds";
	EXPECT_EQ (unit.log, (std::vector<std::string> {"begin", "end"})) << "the selection is still emptied and announced";
	EXPECT_TRUE (unit.getSelection ()->isNotifying ());
	EXPECT_EQ (macro->countCommands (), 0);

	// A media object no context takes: the paste fails, nothing is recorded.
	auto stranger = adoptPtr (new MTransferMatrix);
	MTransferEvent record;
	record.object = IPtr<FUnknown>::adopt (static_cast<FObject*> (new MTransferMatrix));
	stranger->addEvent (record);
	UClipboard::putObject (stranger.get ());
	const Bytes before = p.bytes ();
	auto action = adoptPtr (new GAction ("Edit", "Paste"));
	unit.log.clear ();
	EXPECT_EQ (unit.paste (nullptr, action.get (), false, false, false, 1.), -1);
	EXPECT_FALSE (p.history ()->getUndoAction () != nullptr);
	EXPECT_EQ (p.bytes (), before);
	EXPECT_TRUE (unit.getSelection ()->isNotifying ());
	EXPECT_EQ (unit.log, (std::vector<std::string> {"begin", "end"}));
}
