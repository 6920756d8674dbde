// Finders searching on their own thread while the main thread draws,
// stops and closes.
#include "ui/controls/ufinder.h"

#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ulabel.h"
#include "values/uvalue.h"
#include "ui/graphics/udrawport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

/** Serves numbered names; each step waits a little so the main thread runs
 * beside the search. */
class CountingFinder : public UFinder
{
public:
	DECLARE_ABSTRACT_CMCLASS (CountingFinder, UFinder)
	int32 total = 0;
	int32 delayMs = 0;
	std::atomic<int32> served {0};
	IPtr<CmString> current;

	void beginSearch (UObjectFilter*) override { served.store (0); }
	CmObject* nextCandidate () override
	{
		if (served.load () >= total)
			return nullptr;
		if (delayMs > 0)
			std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
		String name;
		name.format ("item %d", (int)served.fetch_add (1));
		current = adoptPtr (new CmString (name));
		return current.get ();
	}
	String getItemText (CmObject* object) override { return String (*FCast<CmString> (object)); }
};
DEFINE_ABSTRACT_FCLASS (CountingFinder, &UFinder::metaClass, 1);

class AcceptEveryOther : public UObjectFilter
{
public:
	DECLARE_ABSTRACT_CMCLASS (AcceptEveryOther, UObjectFilter)
	std::atomic<int32> seen {0};
	bool accept (CmObject*) override { return (seen.fetch_add (1) % 2) == 0; }
	String getTitle () override { return String (u"Half"); }
	UView* createView () override { return nullptr; }
};
DEFINE_ABSTRACT_FCLASS (AcceptEveryOther, &UObjectFilter::metaClass, 1);

/** A threaded finder with far more candidates than a test waits for, one
 * a millisecond. */
IPtr<CountingFinder> slowThreadedFinder ()
{
	IPtr<CountingFinder> finder = adoptPtr (new CountingFinder);
	finder->total = 100000;
	finder->delayMs = 1;
	finder->addFilter (new AcceptEveryOther);
	finder->setThreaded (true);
	return finder;
}

/** Runs main-thread steps (posted messages, deferred changes) until done. */
template <class Done> bool pumpUntil (Done done)
{
	// Real time: the headless clock would not let the finder thread run.
	for (int32 i = 0; i < 20000 && !done (); i++)
	{
		UController::instance ()->flushChanges ();
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	}
	UController::instance ()->flushChanges ();
	return done ();
}

TEST (FinderThread, SearchesBesideTheMainThreadAndListsEveryResult)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<CountingFinder> finder = adoptPtr (new CountingFinder);
	finder->total = 400;
	finder->addFilter (new AcceptEveryOther);
	finder->setThreaded (true);
	IPtr<UFinderView> view =
	    adoptPtr (new UFinderView (URect (0, 0, 500, 300), finder.get (), UFinderView::kStatusLine));
	view->getStartButton ()->getValue ()->setValueAndNotify (1);
	EXPECT_TRUE (view->isThreadRunning ());
	view->getStartButton ()->getValue ()->setValueAndNotify (1); // ignored while it runs

	// The main thread reads the results as a drawing pass does while they grow.
	UMatrixDef* definition = view->getMatrix ()->getDefinition ();
	int32 passes = 0;
	ASSERT_TRUE (pumpUntil ([&] {
		definition->beginDraw ();
		for (int32 row = 0; row < view->getMatrix ()->getRowCount (); row++)
			definition->nextRow ();
		definition->endDraw ();
		passes++;
		return !view->isThreadRunning ();
	}));
	EXPECT_GT (passes, 0);
	EXPECT_EQ (finder->countResults (), 200);
	EXPECT_EQ (view->getMatrix ()->getRowCount (), 200);
	EXPECT_EQ (String (view->getStatusLabel ()->getName ()), ConstString (u"200 file(s) found"));
	EXPECT_TRUE (view->getStartButton ()->isEnabled ());
}

TEST (FinderThread, StopEndsTheSearchAndKeepsWhatWasFound)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<CountingFinder> finder = slowThreadedFinder ();
	IPtr<UFinderView> view = adoptPtr (new UFinderView (URect (0, 0, 500, 300), finder.get (), 0));
	view->getStartButton ()->getValue ()->setValueAndNotify (1);
	ASSERT_TRUE (pumpUntil ([&] { return finder->countResults () >= 3; }));
	view->getStopButton ()->getValue ()->setValueAndNotify (1);
	ASSERT_TRUE (pumpUntil ([&] { return !view->isThreadRunning (); }));
	EXPECT_GE (finder->countResults (), 3);
	EXPECT_LT (finder->served.load (), finder->total);
	EXPECT_EQ (view->getMatrix ()->getRowCount (), finder->countResults ());
}

TEST (FinderThread, ClosingDuringASearchStopsAndJoinsTheThreadFirst)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<CountingFinder> finder = slowThreadedFinder ();
	{
		IPtr<UFinderDialog> dialog = adoptPtr (new UFinderDialog (finder.get (), UFinderView::kSearchOnThread, u"Find"));
		dialog->addRef (); // the creator's reference, which closing gives up
		dialog->open ();
		finder->served.store (0);
		dialog->getFinderView ()->getStartButton ()->getValue ()->setValueAndNotify (1);
		ASSERT_TRUE (pumpUntil ([&] { return finder->served.load () > 2; }));
		EXPECT_FALSE (dialog->canClose ()); // a search runs
		dialog->getCloseButton ()->getValue ()->setValueAndNotify (1);
		EXPECT_FALSE (dialog->getFinderView ()->isThreadRunning ());
		EXPECT_EQ (finder->countResults (), 0); // Close discards the results
	}
	// A view destroyed while its thread searches: the thread is joined first.
	{
		IPtr<UFinderView> view = adoptPtr (new UFinderView (URect (0, 0, 500, 300), finder.get (), 0));
		finder->served.store (0); // not the count of the dialog's search
		view->getStartButton ()->getValue ()->setValueAndNotify (1);
		ASSERT_TRUE (pumpUntil ([&] { return finder->served.load () > 2; }));
	}
	const int32 servedAtEnd = finder->served.load ();
	std::this_thread::sleep_for (std::chrono::milliseconds (20));
	EXPECT_EQ (finder->served.load (), servedAtEnd); // nothing runs any more
	EXPECT_EQ (finder->getView (), nullptr);
	UController::instance ()->flushChanges (); // nothing posted for the dead view is delivered
}

} // namespace
