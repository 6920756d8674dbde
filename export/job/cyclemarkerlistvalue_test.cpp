/*
 * Runs the marker list and its table definition against a small real project: one active root with
 * one marker track. MarkerProject installs that project for the length of a test and puts the
 * earlier one back. The tests that use it declare it before their lists, so the lists are
 * destroyed first and still find the root to store into. Where the stored choice is checked, the
 * bits are read directly from the root's attribute instead of through the list.
 */
#include "export/job/cyclemarkerlistvalue.h"

#include "model/data/iprojectobject.h"
#include "model/data/mdatanode.h"
#include "model/data/mobjectbehind.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mtracklist.h"

#include "core/fvariant.h"
#include "core/iptr.h"
#include "objects/cmbitset.h"
#include "ui/controls/umatrixvalue.h"
#include "ui/controls/umatrixview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** An open project whose active root has a marker track. */
struct MarkerProject
{
	IPtr<MProject> project = IPtr<MProject>::adopt (new MProject);
	// Members are built in the order they are declared; install returns the project that was
	// current, which the destructor sets again.
	MProject* previous = MProject::install (project.get ());
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));

	MarkerProject ()
	{
		root->getTrackList ()->insertChild (track.get ());
		root->setMarkerTrack (track.get ());
		project->addRoot (root.get ());
		// The track is in place before the root becomes active, so a list made afterwards finds it
		// in its constructor.
		EXPECT_TRUE (project->setActiveRoot (root.get ()));
	}
	~MarkerProject ()
	{
		project->removeRoot (root.get ());
		root->getTrackList ()->removeChild (track.get ());
		root->applyPendingUpdates ();
		MProject::install (previous);
	}
	MMarkerEvent* add (MMarkerEvent* marker)
	{
		// The node takes over the marker's reference; the returned pointer is only borrowed.
		track->getChildNode ()->insertChild (marker);
		return marker;
	}
	/** The stored bits under the export's key, or "none". */
	std::string storedBits ()
	{
		IProjectObject2* face = nullptr;
		if (static_cast<MEvent*> (root.get ())->queryInterface (IProjectObject2::iid, reinterpret_cast<void**> (&face))
		    != kResultOk)
			return "no face";
		FVariant value;
		std::string bits = "none";
		if (face->getAttribute ("PAudioExportCycleMarkerSelection", value) == 0 && value.kind () == FVariant::kObject)
			if (auto* set = FCastUnknown<CmBitSet> (value.object))
			{
				bits.clear ();
				// Position 0 comes first in the string: 101 means entries 0 and 2.
				for (uint32 i = 0; i < set->getSize (); i++)
					bits += set->test (i) ? '1' : '0';
			}
		face->release ();
		return bits;
	}
};

std::vector<std::u16string> cycleMarkerNames (CycleMarkerListValue& list)
{
	std::vector<std::u16string> names;
	for (int32 i = 0; i < list.count (); i++)
		names.emplace_back (list.getStringAt (i));
	return names;
}

} // namespace

TEST (CycleMarkerList, ListsTheRangeMarkersWithTheirIds)
{
	MarkerProject p;
	p.add (new MRangeMarkerEvent (1., 2., u"A", 3));
	p.add (new MMarkerEvent (2., u"Point", 1)); // not a range: not listed
	// The second number is a length: this marker runs from 4 to 4 + 1 = 5 seconds, and
	// getMarkerRange gives 5 as its end.
	p.add (new MRangeMarkerEvent (4., 1., u"B", 7));
	auto list = IPtr<CycleMarkerListValue>::adopt (new CycleMarkerListValue ("PAudioExport"));
	EXPECT_EQ (cycleMarkerNames (*list), (std::vector<std::u16string> {u"A", u"B"}));
	EXPECT_EQ (list->getMarkerId (0), 3);
	EXPECT_EQ (list->getMarkerId (1), 7);
	EXPECT_EQ (list->getMarkerId (5), 0);
	double start = 0, end = 0;
	EXPECT_TRUE (list->getMarkerRange (7, start, end));
	EXPECT_DOUBLE_EQ (start, 4.);
	EXPECT_DOUBLE_EQ (end, 5.);

	CycleMarkerMatrixDef table (list.get ());
	String text;
	struct Case
	{
		int32 row;
		const char8* column;
		bool answers;
		const char16* text;
	};
	// Row 9 lies past the two entries: getMarkerId gives 0 and the id column still answers. An
	// unknown column answers false and leaves the text as it was reset.
	const Case cases[] = {{0, "name", true, u"A"}, {1, "id", true, u"7"}, {9, "id", true, u"0"}, {0, "other", false, u""}};
	for (const Case& c : cases)
	{
		text.assign ("");
		EXPECT_EQ (table.getText (c.row, c.column, text), c.answers) << c.column;
		EXPECT_EQ (text, String (c.text)) << c.column;
	}
	// Starts as true, so the false below must have been written by getFlag.
	bool flag = true;
	EXPECT_TRUE (table.getFlag (0, "add", flag));
	EXPECT_FALSE (flag);
	// Without a table nothing is ticked.
	table.setFlag (0, "add", true);
	EXPECT_EQ (list->countSelected (), 0);
}

TEST (CycleMarkerList, TheChoiceIsKeptByPositionInTheRoot)
{
	MarkerProject p;
	MMarkerEvent* first = p.add (new MRangeMarkerEvent (1., 1., u"A", 1));
	p.add (new MRangeMarkerEvent (3., 1., u"B", 2));
	p.add (new MRangeMarkerEvent (5., 1., u"C", 3));
	auto list = IPtr<CycleMarkerListValue>::adopt (new CycleMarkerListValue ("PAudioExport"));
	list->setSelected (0, true);
	list->setSelected (2, true);
	list->storeSelection (static_cast<IProject2*> (p.root.get ()));
	EXPECT_EQ (p.storedBits (), "101");

	// A marker goes: the bits come back by position, so the choice shifts.
	ASSERT_TRUE (p.track->getChildNode ()->removeChild (first));
	first->release (); // the node hands its reference back
	// The bits 101 of the three old entries, cut to two, become 10: B now has A's tick and C has
	// none, although C was ticked.
	list->updateFrom (p.track.get (), 1);
	EXPECT_EQ (cycleMarkerNames (*list), (std::vector<std::u16string> {u"B", u"C"}));
	EXPECT_TRUE (list->isSelected (0));
	EXPECT_FALSE (list->isSelected (1));

	// A fresh list reads the root's bits, cut to its entries; something
	// else under the key is ignored.
	list->setSelected (1, true);
	list->storeSelection (static_cast<IProject2*> (p.root.get ()));
	auto again = IPtr<CycleMarkerListValue>::adopt (new CycleMarkerListValue ("PAudioExport"));
	EXPECT_EQ (again->countSelected (), 2);

	// Leaving the root stores and empties the list.
	again->setSelected (0, false);
	// The second list has cleared bit 0, so 01 replaces the 11 stored before; the first list still
	// holds both bits.
	again->detachRoot (static_cast<IProject2*> (p.root.get ()));
	EXPECT_EQ (again->count (), 0);
	EXPECT_EQ (again->getMarkerTrack (), nullptr);
	EXPECT_EQ (p.storedBits (), "01");
}

TEST (CycleMarkerList, TickingSetsTheBitsOfTheTablesSelectedRows)
{
	MarkerProject p;
	for (int32 id = 1; id <= 3; id++)
		p.add (new MRangeMarkerEvent (id * 2., 1., u"M", id));
	auto list = IPtr<CycleMarkerListValue>::adopt (new CycleMarkerListValue ("PAudioExport"));
	auto table = IPtr<UMatrixView>::adopt (new UMatrixView);
	auto* def = new CycleMarkerMatrixDef (list.get ());
	table->setDefinition (def); // takes the reference
	// The count comes from setView, which gives the table a row per entry as the definition is
	// attached.
	ASSERT_EQ (table->getRowCount (), 3);

	def->setFlag (1, "add", true); // no row selected: nothing
	EXPECT_EQ (list->countSelected (), 0);
	table->select (0);
	table->select (2);
	// Row 2 is given, but rows 0 and 2 are selected, so both bits are set.
	def->setFlag (2, "add", true);
	EXPECT_TRUE (list->isSelected (0));
	EXPECT_FALSE (list->isSelected (1));
	EXPECT_TRUE (list->isSelected (2));
	def->setFlag (0, "other", false);
	EXPECT_EQ (list->countSelected (), 2);
	// Clearing works on the same selection: naming row 0 clears row 2 too.
	def->setFlag (0, "add", false);
	EXPECT_EQ (list->countSelected (), 0);
}

// The definition interface a matrix's user asks: texts within the caller's
// size, untouched for other columns; flags as the table's own.
TEST (CycleMarkerList, TheDefinitionInterfaceAnswersLikeTheTable)
{
	MarkerProject p;
	p.add (new MRangeMarkerEvent (1., 1., u"Verse", 12));
	p.add (new MRangeMarkerEvent (3., 1., u"B", 2));
	auto list = IPtr<CycleMarkerListValue>::adopt (new CycleMarkerListValue ("PAudioExport"));
	auto table = IPtr<UMatrixView>::adopt (new UMatrixView);
	auto* def = new CycleMarkerMatrixDef (list.get ());
	table->setDefinition (def); // takes the reference
	void* out = nullptr;
	ASSERT_EQ (static_cast<FObject*> (def)->queryInterface (IMatrixDef::iid.toTUID (), &out), kResultOk);
	// queryInterface handed out a reference; adopt takes it over, so it is released once.
	auto face = IPtr<IMatrixDef>::adopt (static_cast<IMatrixDef*> (out));
	EXPECT_TRUE (face->definesCells ());

	struct Case
	{
		int32 row;
		const char8* column;
		int32 size;
		std::u16string text;
	};
	// Size 3 leaves room for two characters and the terminator, hence Ve; size 1 holds the
	// terminator alone.
	const Case cases[] = {{0, "name", 16, u"Verse"}, {0, "name", 3, u"Ve"}, {0, "id", 16, u"12"},
	                      {1, "id", 1, u""},         {0, "other", 16, u"untouched"}};
	for (const Case& c : cases)
	{
		// The seventeenth element keeps the mark at index 16 inside the array for the largest
		// size.
		char16 buffer[17] = u"untouched";
		buffer[c.size] = u'#'; // just past the size given: never written
		EXPECT_EQ (face->getCellText (c.row, c.column, buffer, c.size), kResultOk);
		EXPECT_EQ (std::u16string (buffer), c.text) << c.column << " " << c.size;
		EXPECT_EQ (buffer[c.size], u'#') << c.column << " " << c.size;
	}

	// setCellFlag works on selected rows and returns kResultOk even when nothing is set, so the
	// flag is read back.
	table->select (1);
	EXPECT_EQ (face->setCellFlag (1, "add", true), kResultOk);
	bool flag = false;
	EXPECT_EQ (face->getCellFlag (1, "add", &flag), kResultOk);
	EXPECT_TRUE (flag);
	// Set to true beforehand: false afterwards shows that row 0's clear bit was written.
	flag = true;
	face->getCellFlag (0, "add", &flag);
	EXPECT_FALSE (flag);
	flag = true;
	face->getCellFlag (0, "name", &flag);
	EXPECT_TRUE (flag) << "a column without flags leaves it";
}

TEST (CycleMarkerList, EmptyWithoutAProject)
{
	MProject* previous = MProject::install (nullptr);
	auto list = IPtr<CycleMarkerListValue>::adopt (new CycleMarkerListValue ("PAudioExport"));
	EXPECT_EQ (list->count (), 0);
	list->setSelected (0, true);
	EXPECT_EQ (list->countSelected (), 0);
	// The list ends while no project is installed, so its destructor has no root to store into and
	// no listener to remove.
	list.reset ();
	MProject::install (previous);
}

// Another root leaving the project changes nothing; the current root
// leaving takes its choice with it and empties the list.
TEST (CycleMarkerList, OnlyTheCurrentRootLeavingEmptiesTheList)
{
	MarkerProject p;
	p.add (new MRangeMarkerEvent (1., 1., u"A", 1));
	p.add (new MRangeMarkerEvent (3., 1., u"B", 2));
	auto list = IPtr<CycleMarkerListValue>::adopt (new CycleMarkerListValue ("PAudioExport"));
	ASSERT_EQ (list->count (), 2);
	// Ticked but not stored: "none" below therefore shows that the other root's removal wrote
	// nothing to this root.
	list->setSelected (1, true);

	auto other = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	p.project->addRoot (other.get ());
	p.project->removeRoot (other.get ()); // through the project's notification
	list->onRootRemoved (nullptr);
	EXPECT_EQ (list->count (), 2);
	EXPECT_EQ (list->getMarkerTrack (), p.track.get ());
	EXPECT_EQ (p.storedBits (), "none");

	// Called directly for the active root: the tick at position 1, not stored until now, is kept
	// as 01 before the list is emptied.
	list->onRootRemoved (static_cast<IProject2*> (p.root.get ()));
	EXPECT_EQ (list->count (), 0);
	EXPECT_EQ (list->getMarkerTrack (), nullptr);
	EXPECT_EQ (p.storedBits (), "01");
	other->applyPendingUpdates ();
}
