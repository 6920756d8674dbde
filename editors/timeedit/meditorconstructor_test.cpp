// The editor-constructor registry: which constructor edits an object, the
// choice of a multi constructor, and opening an editor that a second open
// finds again instead of opening another window.
#include "editors/timeedit/meditorconstructor.h"

#include "editors/timeedit/ptimeedit.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmarray.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

namespace {

// Shared by the tests in this file and not touched by RegistryScope, so a test that counts calls
// must zero it first.
int32 factoryCalls = 0;

// Puts all contexts into a single unit controller, so an editor opened through it gets one window
// however many contexts are passed.
bool unitsForContexts (const CmContainer& contexts, CmArray& output)
{
	factoryCalls++;
	auto* unit = new MEditUnitController;
	for (int32 i = 0; i < contexts.size (); i++)
		unit->addContext (FCast<MEditContext> (contexts.at (i)));
	// The output owns what it is given, so the reference from new passes to it and is not released
	// here.
	output.add (unit);
	return true;
}

// Reports success but delivers an object of another class, which drives getEditUnitController into
// its null result.
bool notAUnit (const CmContainer&, CmArray& output)
{
	output.add (new CmArray);
	return true;
}

/** Leaves the registry as it found it: empty, as the tests begin. */
struct RegistryScope
{
	RegistryScope () { resetEditorConstructors (); }
	// Runs also when a failed ASSERT leaves the test early, so no registered constructor reaches
	// the next test.
	~RegistryScope () { resetEditorConstructors (); }
};

} // namespace

TEST (EditorConstructors, TheRegistryAnswersTheFirstThatEditsPassingOverAnEmptyChoice)
{
	RegistryScope scope;
	commandtest::Project p;
	auto* empty = new MMultiEditorConstructor;
	auto* tracks = new MTimeEditorConstructor ("MTrackEvent", nullptr, "tracks", &unitsForContexts);
	// The registry takes over the reference from new; the raw pointers stay usable until the scope
	// empties it. The empty choice goes in first, so finding the second entry proves that it was
	// passed over.
	registerEditorConstructor (empty);
	registerEditorConstructor (tracks);
	registerEditorConstructor (nullptr);
	EXPECT_EQ (countEditorConstructors (), 2) << "every entry counted, null left out";
	EXPECT_EQ (findEditorConstructor (p.trackA), tracks) << "the choice without current or default is passed over";
	EXPECT_EQ (findEditorConstructor (p.root.get ()), nullptr);
	EXPECT_STREQ (tracks->getDescription (), "tracks");

	// A choice stands for its current constructor.
	auto* first = new MTimeEditorConstructor ("MTrackEvent", nullptr, "first", &unitsForContexts);
	// The choice is already registered and stands ahead of the other entry, so its new constructor
	// now wins although both edit the same class.
	empty->addConstructor (first, u"First", false);
	EXPECT_EQ (findEditorConstructor (p.trackA), first);
}

TEST (EditorConstructors, AChoiceKeepsItsCurrentAndDefaultInItsOwnList)
{
	MMultiEditorConstructor choice;
	auto* a = new MTimeEditorConstructor ("MTrackEvent");
	auto* b = new MTimeEditorConstructor ("MTrackEvent");
	auto* c = new MTimeEditorConstructor ("MTrackEvent");
	choice.addConstructor (a, u"A", false);
	EXPECT_EQ (choice.getCurrent (), a) << "the first one is current and default";
	EXPECT_EQ (choice.getDefault (), a);
	choice.addConstructor (b, u"B", false);
	EXPECT_EQ (choice.getCurrent (), a);
	// With makeDefault the entry goes to the head, so the order is now C, A, B.
	choice.addConstructor (c, u"C", true);
	EXPECT_EQ (choice.getCurrent (), c) << "makeDefault replaces both";
	EXPECT_EQ (choice.findByName (u"C"), c);
	EXPECT_EQ (choice.findByName (u"D"), nullptr);
	EXPECT_EQ (String (choice.getNameOf (b)), String (u"B"));

	// Takes the same event class as the held ones, so only its absence from the list can make
	// setCurrent refuse it.
	MTimeEditorConstructor stranger ("MTrackEvent");
	EXPECT_TRUE (choice.setCurrent (b));
	EXPECT_FALSE (choice.setCurrent (&stranger));
	EXPECT_EQ (choice.getCurrent (), b) << "a constructor not held changes nothing";

	// A copy points into its own list at the same places.
	IPtr<MMultiEditorConstructor> copy = adoptPtr (choice.clone ());
	ASSERT_EQ (copy->countConstructors (), 3);
	// Current is at place 2 (B) and default at place 0 (C), so the copy has to carry over two
	// different places. It must point at its own clones, as the original releases b with itself.
	EXPECT_NE (copy->getCurrent (), b);
	EXPECT_EQ (String (copy->getNameOf (copy->getCurrent ())), String (u"B"));
	EXPECT_EQ (String (copy->getNameOf (copy->getDefault ())), String (u"C"));
	choice.resetToDefault ();
	EXPECT_EQ (choice.getCurrent (), c);
}

TEST (EditorConstructors, OpeningTwiceReusesTheWindowAndAddsWhatItLacks)
{
	RegistryScope scope;
	commandtest::Project p;
	auto contextA = p.context (p.trackA);
	auto contextB = p.context (p.trackB);
	// The unit class named here is what lets a later open recognise the window by its unit
	// controller.
	registerEditorConstructor (new MTimeEditorConstructor ("MTrackEvent", "MEditUnitController", nullptr, &unitsForContexts));

	MTimeEditorConstructor wrong ("MTrackEvent", nullptr, nullptr, &notAUnit);
	CmArray one;
	one.add (contextA.get ());
	EXPECT_EQ (wrong.getEditUnitController (one), nullptr) << "the first made object is no unit controller";

	IPtr<UDesktop> ownDesktop = adoptPtr (new UDesktop);
	UDesktop* desktop = UDesktop::instance ();
	// The window counts below are only meaningful if the process-wide desktop is the one made
	// here.
	ASSERT_EQ (desktop, ownDesktop.get ());
	const int32 windowsBefore = desktop->countWindows ();
	factoryCalls = 0;
	ASSERT_TRUE (openEditorFor (p.trackA, one));
	EXPECT_EQ (factoryCalls, 1);
	ASSERT_EQ (desktop->countWindows (), windowsBefore + 1);
	UWindow* window = desktop->getWindowAt (0);
	MTimeEditController* edit = MTimeEditController::ofWindow (window);
	ASSERT_NE (edit, nullptr);
	auto* unit = FCast<MEditUnitController> (edit->getUnitController (0));
	ASSERT_NE (unit, nullptr);

	// The same context again: nothing added, no new window.
	EXPECT_TRUE (openEditorFor (p.trackA, one));
	// An unchanged count shows that the open window answered and the factory was not asked again.
	EXPECT_EQ (factoryCalls, 1);
	EXPECT_EQ (unit->countContexts (), 1);
	// With a second track: the open editor takes it and shows it.
	CmArray two;
	two.add (contextA.get ());
	two.add (contextB.get ());
	EXPECT_TRUE (openEditorFor (p.trackA, two));
	EXPECT_EQ (factoryCalls, 1);
	EXPECT_EQ (desktop->countWindows (), windowsBefore + 1);
	ASSERT_EQ (unit->countContexts (), 2);
	EXPECT_EQ (unit->getContextAt (1), contextB.get ());
	// Closed while desktop, contexts and project still live; on return the locals go in reverse
	// order, the desktop before the project.
	window->doClose ();
}
