#include "model/data/meventcontroller.h"

#include "components/fcomponentregistry.h"
#include "framework/commands/geditmodifiers.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcandidates.h"
#include "model/edit/meventselection.h"
#include "core/updatehandler.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "values/ustringvalue.h"
#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

// An editor without a view over its contexts; its event selection is the
// selected flags of the events.
struct InfoLineUnit : MEditUnit
{
	using MEditUnit::MEditUnit;
	UView* getView () const override { return nullptr; }
	IPtr<MEventSelection> selection = adoptPtr (new MEventSelection (nullptr, this));
	void select (std::initializer_list<MEvent*> events)
	{
		selection->removeAll ();
		for (MEvent* event : events)
			selection->add (event);
	}
};

// A part whose end cannot pass start + 2.
class InfoLineShortPart : public MTestPart
{
public:
	using MTestPart::MTestPart;
	bool getEditLimits (MContext& context, bool startEdit, double& minStart, double& maxStart, double& minEnd,
	                    double& maxEnd) override
	{
		MEvent::getEditLimits (context, startEdit, minStart, maxStart, minEnd, maxEnd);
		maxEnd = context.getGlobalStart (this) + 2;
		return true;
	}
};

// A host that tells the test what it was told, the command key held.
struct CommandKeyHost : vdtest::TellingHost
{
	int32 getModifiers () override { return 4; }
};

struct InfoLineApplication : UApplication
{
	InfoLineApplication () : UApplication (1, "Info line") {}
};

struct InfoLine : ::testing::Test
{
	commandtest::Project project;
	IPtr<InfoLineApplication> application = adoptPtr (new InfoLineApplication);
	IPtr<MEditContext> context = project.context (project.trackA);
	MTestPart* first = project.put (project.trackA, commandtest::newPart (1, 1, u"first"));
	MTestPart* second = project.put (project.trackA, commandtest::newPart (2, 1, u"second"));

	InfoLine ()
	{
		EXPECT_TRUE (project.root->activate ()); // changes are delivered
		MEventInfoController::registerModifiers ();
	}
	~InfoLine () override
	{
		if (UController* ui = UController::instance ())
			ui->setModifiers (0);
	}
	int32 steps () { return project.history ()->getUndoAction () ? 1 : 0; }
};

IPtr<MEventInfoController> lineFor (MEvent* event, MContext* context)
{
	return adoptPtr (new MEventInfoController (event, context));
}

} // namespace

TEST_F (InfoLine, ValuesShowTheEventAndEditsBecomeOneStepEach)
{
	auto line = lineFor (first, context.get ());
	auto* start = FCast<TTimeValue> (line->findValue ("start"));
	auto* name = FCast<UStringValue> (line->findValue ("name"));
	ASSERT_TRUE (start && name);
	EXPECT_EQ (line->findValue ("start"), start); // made once
	EXPECT_EQ (line->findValue ("rootkey"), nullptr);
	EXPECT_EQ (line->findValue ("unknown"), nullptr);
	EXPECT_DOUBLE_EQ (start->getTime ().seconds (), 1.0);
	EXPECT_EQ (name->getText (), String (u"first"));

	// The current value: no command, no step.
	start->setSeconds (true, 1.0);
	EXPECT_EQ (steps (), 0);
	start->setSeconds (true, 3.5);
	EXPECT_DOUBLE_EQ (first->getStart (), 3.5);
	ASSERT_NE (project.history ()->getUndoAction (), nullptr);
	EXPECT_TRUE (project.history ()->undo ());
	EXPECT_DOUBLE_EQ (first->getStart (), 1.0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_DOUBLE_EQ (start->getTime ().seconds (), 1.0); // the line follows the model

	name->setTextAndNotify (u"renamed");
	EXPECT_EQ (String (first->getNodeName ()), String (u"renamed"));

	// A length of 0.00005 s builds nothing.
	project.wait ();
	auto* length = FCast<MRelativeTimeValue> (line->findValue ("length"));
	GAction* before = project.history ()->getUndoAction ();
	length->setSeconds (true, 0.00005);
	EXPECT_DOUBLE_EQ (first->getLength (), 1.0);
	EXPECT_EQ (project.history ()->getUndoAction (), before);
	length->setSeconds (true, 2.5);
	EXPECT_DOUBLE_EQ (first->getLength (), 2.5);

	// Steps without an editor's grid: one second each.
	project.wait ();
	line->stepValue ("start", 2);
	EXPECT_DOUBLE_EQ (first->getStart (), 3.0);
	line->stepValue ("start", -1);
	EXPECT_DOUBLE_EQ (first->getStart (), 2.0);

	// Mute and its titles.
	auto* muted = line->findValue ("muted");
	muted->setValue (1);
	EXPECT_EQ (String (line->getCommandTitle (MEventInfoController::kMuted)), String (u"Mute Events"));
	muted->setValue (0);
	EXPECT_EQ (String (line->getCommandTitle (MEventInfoController::kMuted)), String (u"Unmute Events"));
	muted->setValueAndNotify (1);
	EXPECT_TRUE (first->isMuted ());

	// Locked events refuse a move; the value shows the event's start again.
	line->findValue ("locked")->setValueAndNotify (1);
	EXPECT_NE (first->getEditLock (), 0);
	start->setSeconds (true, 9.0);
	EXPECT_DOUBLE_EQ (first->getStart (), 2.0);
}

TEST_F (InfoLine, ASelectionMovesTogetherOrTakesTheTypedValueWithTheModifier)
{
	InfoLineUnit unit (context.get ());
	unit.select ({first, second});
	auto line = adoptPtr (new MEventInfoController);
	ASSERT_TRUE (line->isSelectionMode ());
	line->setSelection (unit.selection.get (), &unit);
	auto* start = FCast<TTimeValue> (line->findValue ("start"));
	EXPECT_DOUBLE_EQ (start->getTime ().seconds (), 1.0); // the first selected event

	// Relative: both move by what the first moved.
	start->setSeconds (true, 4.0);
	EXPECT_DOUBLE_EQ (first->getStart (), 4.0);
	EXPECT_DOUBLE_EQ (second->getStart (), 5.0);
	// One step for both.
	EXPECT_TRUE (project.history ()->undo ());
	EXPECT_DOUBLE_EQ (first->getStart (), 1.0);
	EXPECT_DOUBLE_EQ (second->getStart (), 2.0);

	// The command key: every event takes the typed value.
	project.wait ();
	UController::instance ()->setModifiers (4);
	start->setSeconds (true, 7.0);
	EXPECT_DOUBLE_EQ (first->getStart (), 7.0);
	EXPECT_DOUBLE_EQ (second->getStart (), 7.0);
}

// The line shows the fields of its target's kind: an edit there reaches the
// selected events of that kind alone, never others selected beside them
// (the takes keep their names when a marker selected with them is renamed).
TEST_F (InfoLine, AnEditReachesTheSelectedEventsOfTheTargetsKindAlone)
{
	auto* note = project.put (project.trackA, new MTestNote (0.5, 0.25));
	InfoLineUnit unit (context.get ());
	auto line = adoptPtr (new MEventInfoController);
	line->setSelection (unit.selection.get (), &unit);
	auto* name = FCast<UStringValue> (line->findValue ("name"));
	auto* start = FCast<TTimeValue> (line->findValue ("start"));
	ASSERT_TRUE (name && start);

	unit.select ({note, first, second});
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	ASSERT_TRUE (line->getTarget (target, targetContext));
	ASSERT_EQ (target, note) << "the earliest selected event";
	start->setSeconds (true, 0.75);
	EXPECT_DOUBLE_EQ (note->getStart (), 0.75);
	EXPECT_DOUBLE_EQ (first->getStart (), 1.0) << "a part beside the note stays";
	EXPECT_DOUBLE_EQ (second->getStart (), 2.0);
	name->setTextAndNotify (u"Verse");
	EXPECT_EQ (String (first->getNodeName ()), String (u"first"));
	EXPECT_EQ (String (second->getNodeName ()), String (u"second"));

	// The parts alone: both take the edit.
	project.wait ();
	unit.select ({first, second});
	name->setTextAndNotify (u"Chorus");
	EXPECT_EQ (String (first->getNodeName ()), String (u"Chorus"));
	EXPECT_EQ (String (second->getNodeName ()), String (u"Chorus"));
}

TEST_F (InfoLine, AnEndSomeEventCannotReachIsClampedOrRefused)
{
	InfoLineUnit unit (context.get ());
	UController::instance ()->setModifiers (4); // the same end for all
	unit.select ({first, second});
	auto line = adoptPtr (new MEventInfoController);
	line->setSelection (unit.selection.get (), &unit);
	auto* end = FCast<TTimeValue> (line->findValue ("end"));
	// Before the second's start: clamped to the earliest end it allows.
	end->setSeconds (true, 1.5);
	EXPECT_NEAR (second->getStart () + second->getLength (), 2.0001, 1e-9);
	EXPECT_NEAR (first->getStart () + first->getLength (), 2.0001, 1e-9);

	// A part that cannot reach past start + 2 and one that starts later:
	// no end suits both, nothing changes.
	project.wait ();
	auto* shortPart = project.put (project.trackB, new InfoLineShortPart (0, 1));
	auto contextB = project.context (project.trackB);
	// B's part comes first in the walk: it is the reference.
	InfoLineUnit both (contextB.get ());
	both.appendContext (context.get ());
	both.select ({shortPart, second});
	EXPECT_FALSE (first->isSelected ());
	line->setSelection (both.selection.get (), &both);
	GAction* before = project.history ()->getUndoAction ();
	{
		CommandKeyHost host; // told, and the same end for all
		end->setSeconds (true, 6.0);
		EXPECT_EQ (host.transients (), std::vector<std::string> {String (MEventInfoController::kValueNotForAll).text8 ()});
	}
	EXPECT_EQ (project.history ()->getUndoAction (), before);
	EXPECT_DOUBLE_EQ (shortPart->getLength (), 1.0);
	EXPECT_DOUBLE_EQ (end->getTime ().seconds (), 1.0); // shows the event's end again

	// A length the first takes and the short part cannot (moved by as
	// much): refused for both and told, as the end now is (both were
	// refused untold).
	InfoLineUnit aFirst (context.get ());
	aFirst.appendContext (contextB.get ());
	aFirst.select ({second, shortPart});
	line->setSelection (aFirst.selection.get (), &aFirst);
	auto* length = FCast<MRelativeTimeValue> (line->findValue ("length"));
	vdtest::TellingHost host; // no modifier: relative
	const double secondLength = second->getLength ();
	length->setSeconds (true, 2.5);
	EXPECT_DOUBLE_EQ (second->getLength (), secondLength);
	EXPECT_DOUBLE_EQ (shortPart->getLength (), 1.0);
	EXPECT_EQ (project.history ()->getUndoAction (), before);
	EXPECT_EQ (host.transients (), std::vector<std::string> {String (MEventInfoController::kValueNotForAll).text8 ()});
}

namespace {

FUnknown* makeInfoLineController (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new MEventInfoController);
}

constexpr FUID kInfoLineComponentId{0x1E5C7A90, 0x4B2F4D11, 0x9A6E3C08, 0x7D45B2E3};

} // namespace

TEST_F (InfoLine, TheEventsControllerLivesWhileSomeoneOutsideHoldsIt)
{
	EXPECT_EQ (first->getController (), nullptr); // no component fits
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const char* id = reinterpret_cast<const char*> (kInfoLineComponentId.toTUID ());
	ASSERT_TRUE (registry->registerClass ("EventController", "MPartEvent", 0x7fffffff, makeInfoLineController, id));
	{
		// A base class's component serves the part.
		IPtr<MEventController> held = IPtr<MEventController>::adopt (first->getController ());
		ASSERT_TRUE (held);
		EXPECT_EQ (first->findController (), held.get ());
		IPtr<MEventController> again = IPtr<MEventController>::adopt (first->getController ());
		EXPECT_EQ (again.get (), held.get ());
		// The cache is no part of copies.
		IPtr<MEvent> copy = IPtr<MEvent>::adopt (first->createCopy (MEvent::kFullCopy));
		EXPECT_EQ (copy->findController (), nullptr);
	}
	// The last outside reference went: so did the controller.
	EXPECT_EQ (first->findController (), nullptr);
	registry->removeById (id);
}

TEST_F (InfoLine, ACopyEditsThroughValuesOfItsOwn)
{
	auto line = lineFor (first, context.get ());
	auto* start = FCast<TTimeValue> (line->findValue ("start"));
	IPtr<MEventInfoController> copy = IPtr<MEventInfoController>::adopt (FCast<MEventInfoController> (line->clone ()));
	ASSERT_TRUE (copy);
	auto* copied = FCast<TTimeValue> (copy->findValue ("start"));
	ASSERT_TRUE (copied);
	EXPECT_NE (copied, start);
	line = nullptr; // the first goes; the copy still edits
	copied->setSeconds (true, 4.0);
	EXPECT_DOUBLE_EQ (first->getStart (), 4.0);
}

TEST (MLockValue, TextNamesTheLockedAttributesAndTheRangeHolds)
{
	uitest::HeadlessScope headless;
	const struct
	{
		int32 flags;
		const char16* text;
	} cases[] = {{0, u" - "},
	             {1, u"Position"},
	             {3, u"Position + Size"},
	             {4, u"Other"},
	             {6, u"Size + Other"},
	             {7, u"Position + Size + Other"}};
	MLockValue value;
	for (const auto& c : cases)
	{
		value.setValue (c.flags);
		String text;
		value.toString (text);
		EXPECT_EQ (text, String (c.text)) << c.flags;
	}
	// Held within the range; a copy keeps both the flags and the range.
	value.setValue (12);
	EXPECT_EQ (value.getValue (), 7);
	value.setValue (-3);
	EXPECT_EQ (value.getValue (), 0);
	MLockValue strict (false);
	EXPECT_EQ (strict.getMin (), 1);
	EXPECT_EQ (strict.getValue (), 1);
	strict.setValue (0);
	EXPECT_EQ (strict.getValue (), 1);
	strict.setValue (5);
	MLockValue copy (strict);
	EXPECT_EQ (copy.getValue (), 5);
	EXPECT_FALSE (copy.allowsNone ());
	EXPECT_TRUE (copy.isTypeOf ("UValue"));
}

TEST_F (InfoLine, TheLockValueSetsTheLockBitsAsOneUndoStep)
{
	auto line = lineFor (first, context.get ());
	UValue* locked = line->findValue ("locked");
	ASSERT_TRUE (locked && locked->isTypeOf ("MLockValue"));
	EXPECT_EQ (locked->getValue (), 0);
	locked->setValueAndNotify (3);
	EXPECT_EQ (first->getFlags () & MEvent::kLockBits, uint32 (MEvent::kPositionLocked | MEvent::kLengthLocked));
	EXPECT_EQ (first->getEditLock (), 3);
	ASSERT_EQ (steps (), 1);
	EXPECT_TRUE (project.history ()->undo ());
	EXPECT_EQ (first->getEditLock (), 0);
	EXPECT_TRUE (project.history ()->redo ());
	EXPECT_EQ (first->getEditLock (), 3);
}

// Moved with the first selected event, an event that lay earlier on
// another track must not land before the project's start (it did: -0.25 s):
// the move is refused for all, the line shows the first's start again, and
// the user is told why.
TEST_F (InfoLine, AMoveThatWouldTakeASelectedEventBeforeTheStartIsRefusedAndTold)
{
	IPtr<MEditContext> contextB = project.context (project.trackB);
	MTestPart* early = project.put (project.trackB, commandtest::newPart (0.25, 1, u"early"));
	InfoLineUnit unit (context.get ());
	unit.appendContext (contextB.get ());
	unit.select ({first, early});
	auto line = adoptPtr (new MEventInfoController);
	line->setSelection (unit.selection.get (), &unit);
	auto* start = FCast<TTimeValue> (line->findValue ("start"));
	ASSERT_DOUBLE_EQ (start->getTime ().seconds (), 1.0); // the first track's

	vdtest::TellingHost host;
	start->setSeconds (true, 0.5);
	EXPECT_DOUBLE_EQ (first->getStart (), 1.0);
	EXPECT_DOUBLE_EQ (early->getStart (), 0.25);
	EXPECT_EQ (steps (), 0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_DOUBLE_EQ (start->getTime ().seconds (), 1.0);
	EXPECT_EQ (host.transients (), std::vector<std::string> {String (MEventInfoController::kStartBeforeProject).text8 ()});

	// As far as the earliest can go: both move.
	start->setSeconds (true, 0.75);
	EXPECT_DOUBLE_EQ (first->getStart (), 0.75);
	EXPECT_DOUBLE_EQ (early->getStart (), 0.0);
	EXPECT_EQ (host.transients ().size (), 1u);

	// Typed to put the earliest on the start where the distance rounds
	// below it (0.7 + 0.1 - 0.8 reads -1e-16): it lands there, not refused.
	first->setStart (0.8);
	early->setStart (0.1);
	start->setSeconds (true, 0.7);
	EXPECT_DOUBLE_EQ (first->getStart (), 0.7);
	EXPECT_EQ (early->getStart (), 0.0);
	EXPECT_EQ (host.transients ().size (), 1u) << "nothing refused";
}
