#include "values/ucolumnlist.h"

#include "components/fdefaults.h"
#include "core/bitset.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/ucontroller.h"
#include "values/valueservices.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** Hears the list's changes with the markers set at that moment. */
struct ColumnListListener : FObject
{
	UColumnList* list = nullptr;
	std::vector<uint16> markers;
	void update (FUnknown*, int32 message) override
	{
		if (message == kChanged)
			markers.push_back (uint16 (list->getFlags () & UColumnList::kChangeMarkers));
	}
};

struct ColumnListTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{1};
	IPtr<UColumnList> list = IPtr<UColumnList>::adopt (new UColumnList (0x1F));
	IPtr<ColumnListListener> listener = IPtr<ColumnListListener>::adopt (new ColumnListListener);

	ColumnListTest ()
	{
		// The update handler the application makes before anything watches
		// anything: without it a dependent is not added, and when this test
		// ran first in its process, no earlier one had made it.
		UpdateHandler::instance ();
		listener->list = list.get ();
		list->addDependent (listener.get ());
	}
	~ColumnListTest () override
	{
		UpdateHandler::instance ()->removeDependent (static_cast<FObject*> (list.get ()), listener.get ());
	}
	void flush () { scope.platform ().runTicks (1); }
	/** Five columns 0..4, 100 wide, at least 20. */
	void addFive ()
	{
		for (const char16* t : {u"Name", u"Length", u"Rate", u"Channels", u"Path"})
			list->addColumn (100, t, 20);
	}
	std::vector<int32> order () const
	{
		std::vector<int32> out;
		for (int32 i = 0; i < list->count (); i++)
			out.push_back (list->columnAt (i)->getNumber ());
		return out;
	}
};

std::string columnListNarrow (const String& s)
{
	String copy (s);
	copy.toMultiByte ();
	return copy.text8 ();
}

} // namespace

TEST_F (ColumnListTest, NewColumnsTakeTheirBitsFromTheListAndTheOptions)
{
	UColumn* a = list->addColumn (80, u"Name", -1, 0);
	EXPECT_EQ (a->getFlags (), 0x0Fu);
	EXPECT_EQ (a->getMinWidth (), 80);
	UColumn* b = list->addColumn (80, u"Name", 20, 0x1D);
	EXPECT_EQ (b->getFlags (), 0x12u);
	EXPECT_EQ (b->getNumber (), 1);
	UColumnList plain (0x1B);
	UColumn* c = plain.addColumn (80, u"Name", -1, 0);
	EXPECT_EQ (c->getFlags (), 0x1Fu);
	EXPECT_EQ (columnListNarrow (c->getDisplayTitle ()), "Name");
	// Automatic width: the title in the default scheme's font 13 plus 11;
	// without a title nothing is added.
	UColumn* d = plain.addColumn (-1, u"Title");
	ASSERT_NE (d, nullptr);
	EXPECT_GT (d->getWidth (), 11);
	// The width is measured by the interface (the values' services): a
	// stand-in's measure, and without one only the margin.
	ValueServices measuring = valueServices ();
	measuring.textWidth = [] (const char16* text, int32 font) {
		return font == 13 ? 7 * int32 (String (text).length ()) : 0;
	};
	const ValueServices* installed = setValueServices (&measuring);
	UColumnList measured (0x1B);
	EXPECT_EQ (measured.addColumn (-1, u"Title")->getWidth (), 35 + 11);
	setValueServices (nullptr);
	EXPECT_EQ (measured.addColumn (-1, u"Title")->getWidth (), 11);
	setValueServices (installed);
	EXPECT_EQ (plain.addColumn (-1, nullptr), nullptr);
	EXPECT_EQ (plain.addColumn (0, u"x"), nullptr);
	// Stretch and fixed width.
	UColumn* e = plain.addColumn (10, u"S", -1, 0x402);
	EXPECT_EQ (e->getFlags () & 0xA0u, 0xA0u);
	EXPECT_TRUE (plain.hasFlag (UColumnList::kHasStretch));
	// Inserting numbers with the largest + 1 at the position.
	UColumn* f = plain.insertColumn (1, 30, u"Ins");
	EXPECT_EQ (f->getNumber (), 3);
	EXPECT_EQ (plain.columnAt (1), f);
	EXPECT_EQ (plain.insertColumn (1, 0, u"Ins"), nullptr);
}

TEST_F (ColumnListTest, GeometryCountsVisibleColumnsOnly)
{
	addFive ();
	ASSERT_TRUE (list->showColumn (1, false));
	EXPECT_EQ (list->countVisible (), 4);
	EXPECT_EQ (list->getVisibleWidth (), 400);
	EXPECT_EQ (list->getVisibleColumnNumber (1), 2);
	EXPECT_EQ (list->getVisibleIndex (1), -1);
	EXPECT_EQ (list->getVisibleIndex (3), 2);
	int32 left = 0, right = 0;
	ASSERT_TRUE (list->getColumnExtent (1, left, right)); // hidden: its left among the visible
	EXPECT_EQ (left, 100);
	EXPECT_EQ (right, 200);
	ASSERT_TRUE (list->getColumnExtent (3, left, right));
	EXPECT_EQ (left, 200);
	EXPECT_FALSE (list->getColumnExtent (9, left, right));
	EXPECT_EQ (list->columnNumberAt (99), 0);
	EXPECT_EQ (list->columnNumberAt (100), 2); // a right edge belongs to the next
	EXPECT_EQ (list->columnNumberAt (399), 4);
	EXPECT_EQ (list->columnNumberAt (400), -1);
	EXPECT_EQ (list->visibleIndexAt (250), 2);
}

TEST_F (ColumnListTest, SortColumnFollowsHidingAndRemoval)
{
	addFive ();
	list->setSortColumn (3);
	// Removing the visible column 2 renumbers and keeps the sort column on
	// the renumbered former 3, notified with the marker at once.
	ASSERT_TRUE (list->removeColumnAt (2));
	EXPECT_EQ (list->getSortColumn (), 2);
	EXPECT_EQ (order (), (std::vector<int32>{0, 1, 2, 3}));
	EXPECT_EQ (listener->markers, (std::vector<uint16>{UColumnList::kSortColumnChanged}));
	EXPECT_EQ (list->getFlags () & UColumnList::kChangeMarkers, 0);
	// Removing the sort column itself re-chooses the first visible sortable.
	listener->markers.clear ();
	ASSERT_TRUE (list->removeColumnAt (2));
	EXPECT_EQ (list->getSortColumn (), 0);
	EXPECT_FALSE (list->removeColumnAt (7));
	// Hiding the sort column re-chooses it (one notification, both markers).
	listener->markers.clear ();
	ASSERT_TRUE (list->showColumn (0, false));
	EXPECT_EQ (list->getSortColumn (), 1);
	EXPECT_EQ (listener->markers,
	           (std::vector<uint16>{UColumnList::kSortColumnChanged | UColumnList::kVisibilityChanged}));
	EXPECT_FALSE (list->showColumn (0, false)); // already hidden
	// The visible set hides everything hideable: no sortable left, -1.
	BitSet set;
	ASSERT_TRUE (list->getVisibleSet (set));
	set.clearAll ();
	list->applyVisibleSet (set);
	EXPECT_EQ (list->countVisible (), 0);
	EXPECT_EQ (list->getSortColumn (), -1);
	// A column without the hideable bit always stays visible.
	UColumn* fixed = list->addColumn (50, u"Fixed", -1, UColumnList::kOptionNotHideable);
	EXPECT_FALSE (list->showColumn (fixed->getNumber (), false));
	list->applyVisibleSet (set);
	EXPECT_TRUE (fixed->isVisible ());
}

TEST_F (ColumnListTest, WidthChangesArePostedAndMovesChecked)
{
	addFive ();
	list->setMinWidth (0, 40);
	listener->markers.clear ();
	EXPECT_TRUE (list->setColumnWidth (0, 10)); // raised to the minimum
	EXPECT_TRUE (list->setColumnWidth (1, 150));
	EXPECT_TRUE (listener->markers.empty ());
	flush ();
	EXPECT_EQ (listener->markers, (std::vector<uint16>{UColumnList::kWidthChanged}));
	EXPECT_EQ (list->findColumn (0)->getWidth (), 40);
	EXPECT_EQ (list->getFlags () & UColumnList::kChangeMarkers, 0);
	EXPECT_FALSE (list->setColumnWidth (9, 10));

	EXPECT_TRUE (list->moveColumn (0, 3));
	EXPECT_EQ (order (), (std::vector<int32>{1, 2, 3, 0, 4}));
	EXPECT_FALSE (list->moveColumn (2, 2));
	list->columnAt (1)->setFlag (UColumn::kMovable, false);
	EXPECT_FALSE (list->moveColumn (0, 3)); // column 2 at position 1 is in between
	EXPECT_FALSE (list->moveColumn (1, 0)); // not movable itself
	EXPECT_TRUE (list->moveColumn (3, 4));
	EXPECT_EQ (order (), (std::vector<int32>{1, 2, 3, 4, 0}));
}

TEST_F (ColumnListTest, AllThreeStoredFormsRoundTrip)
{
	addFive ();
	list->findColumn (2)->getAttributes ().setInt ("cell", 7);
	list->findColumn (3)->setTooltip (String (u"Channel count"));
	list->showColumn (1, false);
	list->setSortColumn (4);
	list->clickSortColumn (4); // descending now
	flush ();

	// Binary object archive.
	FMemoryStream stream;
	{
		FNewArchive out (&stream, true);
		ASSERT_TRUE (out.writeObject (list.get ()));
	}
	stream.rewind ();
	FNewArchive in (&stream, false);
	auto loaded = IPtr<CmObject>::adopt (in.readObject ("UColumnList"));
	auto* copy = FCast<UColumnList> (loaded.get ());
	ASSERT_NE (copy, nullptr);
	auto same = [&] (UColumnList& other) {
		ASSERT_EQ (other.count (), 5);
		EXPECT_EQ (other.getSortColumn (), 4);
		EXPECT_TRUE (other.isDescending ());
		EXPECT_FALSE (other.findColumn (1)->isVisible ());
		EXPECT_EQ (columnListNarrow (other.findColumn (3)->getTitle ()), "Channels");
		EXPECT_EQ (other.findColumn (2)->getAttributes ().getInt64Value ("cell"), 7);
		EXPECT_EQ (other.findColumn (0)->getFlags (), list->findColumn (0)->getFlags ());
	};
	same (*copy);

	// Attribute set.
	FAttributes form;
	list->storeAttributes (form);
	UColumnList fromForm;
	fromForm.loadAttributes (form);
	same (fromForm);
	EXPECT_EQ (columnListNarrow (fromForm.findColumn (3)->getTooltip ()), "Channel count");

	// User layout in the defaults pool: widths, order, visibility.
	list->moveColumn (0, 4);
	list->setColumnWidth (2, 33);
	list->setSettingsName ("TestColumnLayout");
	list->saveSettings ();
	UColumnList fresh (0x1F);
	for (const char16* t : {u"Name", u"Length", u"Rate", u"Channels", u"Path"})
		fresh.addColumn (100, t);
	fresh.setSettingsName ("TestColumnLayout");
	EXPECT_EQ (fresh.findColumn (2)->getWidth (), 33);
	EXPECT_FALSE (fresh.findColumn (1)->isVisible ());
	EXPECT_EQ (fresh.columnAt (4)->getNumber (), 0);
	FDefaultPool::instance ().removeGroup ("TestColumnLayout", 0);
}

// A column's binary body by the version of its class header: version 2
// carries the flags and the attribute set, version 0 a 16-bit "movable"
// word in place of the flags and no attribute set.
TEST_F (ColumnListTest, ColumnBodiesReadByTheirVersion)
{
	struct VersionedArchive : vdtest::BodyArchive
	{
		VersionedArchive (FStream* stream, bool writing, int32 version) : BodyArchive (stream, writing), version (version)
		{
		}
		int32 getVersion () const override { return version; }
		int32 version;
	};
	UColumn written (120, u"Level", 40, true, nullptr);
	written.setFlags (0x5);
	written.getAttributes ().setInt ("cell", 3);
	FMemoryStream current;
	{
		VersionedArchive out (&current, true, 2);
		ASSERT_TRUE (written.store (out));
	}
	current.rewind ();
	VersionedArchive in (&current, false, 2);
	UColumn read;
	ASSERT_TRUE (read.load (in));
	EXPECT_EQ (read.getWidth (), 120);
	EXPECT_EQ (read.getFlags (), 0x5u);
	EXPECT_EQ (read.getAttributes ().getInt64Value ("cell"), 3);

	for (int16 movable : {1, 0})
	{
		FMemoryStream old;
		VersionedArchive out (&old, true, 0);
		old.writeInt32 (80);
		old.writeInt32 (30);
		ASSERT_TRUE (writeStringToArchive (String ("Old"), out));
		old.writeInt32 (4);
		old.writeInt16 (movable);
		old.rewind ();
		VersionedArchive back (&old, false, 0);
		UColumn column;
		column.setFlags (uint32 (UColumn::kVisible) | (movable ? 0u : uint32 (UColumn::kMovable)));
		ASSERT_TRUE (column.load (back)) << movable;
		EXPECT_EQ (column.getWidth (), 80);
		EXPECT_EQ (column.getNumber (), 4);
		EXPECT_EQ (columnListNarrow (column.getTitle ()), "Old");
		EXPECT_EQ (column.isMovable (), movable != 0);
		EXPECT_TRUE (column.isVisible ()) << "the other flags stay";
		EXPECT_EQ (old.tell (), old.getSize ()) << "nothing read past the word";
	}
}

TEST_F (ColumnListTest, StoredLayoutsAndOldArchivesReadAsGiven)
{
	// Layout naming columns 2 and 0 of four: order 2, 0, 1, 3; a width
	// below the minimum is taken as stored; unknown numbers are skipped.
	for (const char16* t : {u"A", u"B", u"C", u"D"})
		list->addColumn (100, t);
	auto* set = new FAttributes;
	for (int32 n : {2, 9, 0})
	{
		auto* entry = new FAttributes;
		entry->setInt ("number", n);
		entry->setInt ("width", 5);
		set->addSubAttributes ("columns", entry);
	}
	FDefaultPool::instance ().setObject ("TestColumnOrder", UColumnList::kSettingsKey, set, 0);
	list->setSettingsName ("TestColumnOrder");
	EXPECT_EQ (order (), (std::vector<int32>{2, 0, 1, 3}));
	EXPECT_EQ (list->findColumn (2)->getWidth (), 5);
	FDefaultPool::instance ().removeGroup ("TestColumnOrder", 0);

	// A foreign object under the key is ignored.
	FDefaultPool::instance ().setObject ("TestColumnOrder", UColumnList::kSettingsKey, new UColumn, 0);
	list->setSettingsName ("TestColumnOrder");
	EXPECT_EQ (order (), (std::vector<int32>{2, 0, 1, 3}));
	FDefaultPool::instance ().removeGroup ("TestColumnOrder", 0);

	// Empty settings name: nothing stored.
	UColumnList unnamed;
	unnamed.addColumn (10, u"x");
	unnamed.saveSettings ();

	// A version-0 list body: an empty container, then one int32 whose low
	// 16 bits are the flags; "translate" is added, the sort column stays.
	struct VersionZeroArchive : vdtest::BodyArchive
	{
		using BodyArchive::BodyArchive;
		int32 getVersion () const override { return 0; }
	};
	FMemoryStream stream;
	stream.writeInt16 (1);
	stream.writeInt32 (0);
	stream.writeInt32 (0x00070012);
	stream.rewind ();
	VersionZeroArchive archive (&stream, false);
	UColumnList old;
	old.setSortColumn (0);
	EXPECT_TRUE (old.load (archive));
	EXPECT_EQ (old.getFlags (), 0x16);
	EXPECT_EQ (old.getSortColumn (), 0);

	// A stored column numbered far beyond the list does not make the
	// visible set allocate without bound.
	FAttributes form;
	auto* huge = new UColumn (50, u"Huge", 10, true, nullptr);
	FAttributes columnForm;
	huge->storeAttributes (columnForm);
	columnForm.setInt ("Number", 0x7FFFFFF0);
	huge->loadAttributes (columnForm);
	form.appendObject ("Columns", huge, true);
	UColumnList stored;
	stored.loadAttributes (form);
	ASSERT_EQ (stored.count (), 1);
	BitSet visible;
	ASSERT_TRUE (stored.getVisibleSet (visible));
	EXPECT_LE (visible.getSize (), uint32 (UColumnList::kMaxVisibleSetBits));
}
