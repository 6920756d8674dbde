/*
 * Checks the selection list through a fixture that listens twice, once as the viewer and once as a
 * dependent. Changes are posted, so a test reads them with heard, which flushes the update
 * handler, compares both listeners and empties their records for the next step. The tests cover
 * borrowing and order, paused notification, and creation through the metaclass.
 */
#include "framework/edit/gselection.h"

#include "core/updatehandler.h"
#include "objects/cmiterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/** Records what a selection tells it (as viewer or dependent). */
struct SelectionListener : CmObject
{
	std::vector<int32> codes;
	void updateFrom (CmObject* sender, int32 message) override { codes.push_back (message); }
};

struct SelectionTest : ::testing::Test
{
	// The update handler exists before anything registers a dependent (run
	// alone, no earlier test has made it).
	UpdateHandler* handler = UpdateHandler::instance ();
	IPtr<SelectionListener> viewer = adoptPtr (new SelectionListener);
	IPtr<SelectionListener> dependent = adoptPtr (new SelectionListener);
	// Declared after both listeners, so it is released before them; it holds the viewer as a plain
	// pointer.
	IPtr<GSelectionList> selection = adoptPtr (new GSelectionList (viewer.get ()));
	IPtr<CmObject> a = adoptPtr (new CmObject), b = adoptPtr (new CmObject), c = adoptPtr (new CmObject);

	SelectionTest () { selection->addDependent (dependent.get ()); }
	~SelectionTest () override
	{
		// Delivers what is still posted while the listeners exist, and only then unhooks the
		// dependent.
		flush ();
		selection->removeDependent (dependent.get ());
	}
	void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
	std::vector<int32> heard ()
	{
		flush ();
		EXPECT_EQ (viewer->codes, dependent->codes) << "the viewer hears what the dependents heard";
		dependent->codes.clear ();
		// Returns the viewer's codes and leaves the vector empty, so each call reports only what
		// came since the last one.
		return std::exchange (viewer->codes, {});
	}
};

} // namespace

TEST_F (SelectionTest, ObjectsAreBorrowedKeptOnceAndInTheOrderAdded)
{
	// The comma expression takes a reference and gives it back, leaving the count as release
	// reports it. The same expression after add must yield the same number.
	const int32 before = (a->addRef (), a->release ());
	EXPECT_TRUE (selection->add (a.get ()));
	EXPECT_EQ (heard (), (std::vector<int32>{1}));
	EXPECT_FALSE (selection->add (a.get ())) << "already selected";
	EXPECT_TRUE (heard ().empty ());
	EXPECT_EQ (selection->count (), 1);
	EXPECT_EQ ((a->addRef (), a->release ()), before) << "no reference taken";

	selection->add (c.get ());
	selection->add (b.get ());
	std::unique_ptr<CmIterator> walk (selection->newSelectionIterator ());
	std::vector<CmObject*> order;
	while (CmObject* object = walk->next ())
		order.push_back (object);
	EXPECT_EQ (order, (std::vector<CmObject*>{a.get (), c.get (), b.get ()}));
	// Discards the change posted by the two adds, so the refused removals below can be checked for
	// silence.
	heard ();

	auto other = adoptPtr (new CmObject);
	EXPECT_FALSE (selection->remove (other.get ()));
	EXPECT_FALSE (selection->removeAt (0)) << "not offered";
	EXPECT_EQ (selection->count (), 3);
	EXPECT_TRUE (heard ().empty ());
	EXPECT_TRUE (selection->remove (c.get ()));
	EXPECT_FALSE (selection->containsEqual (c.get ()));
	walk.reset (selection->newIterator ());
	// The fresh iterator already stands on the first object, so this removes a. With c gone as
	// well, b moves to index 0.
	EXPECT_TRUE (selection->removeCurrent (*walk));
	EXPECT_EQ (selection->count (), 1);
	EXPECT_EQ (selection->at (0), b.get ());
	// Two removals since the last flush, yet a single code 1 arrives.
	EXPECT_EQ (heard (), (std::vector<int32>{1})) << "posted changes come once per flush";
	EXPECT_EQ (selection->getKind (), GSelection::kObjects);

	IPtr<GSelectionList> copy = adoptPtr (selection->clone ());
	EXPECT_EQ (copy->getViewer (), viewer.get ());
	EXPECT_EQ (copy->count (), 1);
	EXPECT_TRUE (copy->contains (b.get ()));
}

TEST_F (SelectionTest, PausedChangesAreAnnouncedOnceWhenNotificationReturns)
{
	// Five changes follow while paused: three adds, one remove and one removeAll.
	selection->setNotify (false);
	for (CmObject* object : {a.get (), b.get (), c.get ()})
		selection->add (object);
	selection->remove (b.get ());
	selection->removeAll ();
	EXPECT_TRUE (heard ().empty ());
	selection->setNotify (true);
	EXPECT_EQ (viewer->codes, (std::vector<int32>{1})) << "at once, before any flush";
	// Still a single 1: the flush inside heard adds nothing to the change already delivered.
	EXPECT_EQ (heard (), (std::vector<int32>{1}));
	selection->setNotify (true);
	EXPECT_TRUE (heard ().empty ()) << "already on";

	selection->markReplaced ();
	EXPECT_EQ (selection->getFlags (), GSelection::kNotify | GSelection::kReplaced);
}

TEST_F (SelectionTest, ASelectionMadeByNameHasNoViewer)
{
	auto made = adoptPtr (static_cast<GSelectionList*> (
	    static_cast<FObject*> (GSelectionList::metaClass.createInstance ())));
	ASSERT_TRUE (made);
	EXPECT_EQ (made->getViewer (), nullptr);
	EXPECT_TRUE (made->isTypeOf ("GSelection") && made->isTypeOf ("CmContainer"));
	EXPECT_EQ (GSelection::metaClass.createInstance (), nullptr) << "the base cannot be made by name";
	made->addDependent (dependent.get ());
	// With no viewer, onChangeDone has nobody to call, and the dependent must still hear the
	// change.
	made->add (a.get ());
	flush ();
	EXPECT_EQ (dependent->codes, (std::vector<int32>{1}));
	made->removeDependent (dependent.get ());
}
