#include "editors/tempo/mmusicaleventcontrollers.h"

#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/msignaturemoves.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mtracklist.h"
#include "transport/time/tmusicalvalues.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/uitestsupport.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

/** An activated project whose signature track holds 4/4 at bar 0 and the
 * signatures added. */
struct MusicalRig
{
	uitest::HeadlessScope scope;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MSignatureTrackEvent* signatures = nullptr;
	MTempoTrackEvent* tempo = nullptr;

	MusicalRig ()
	{
		root->activate ();
		signatures = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
		tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
	}
	~MusicalRig () { root->deactivate (); }

	MTimeSignatureEvent* add (int64 bar, int16 n, int16 d)
	{
		auto* made = new MTimeSignatureEvent (bar, n, d);
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signatures->getChildNode ()->newAccessor (MAccessor::kWrite));
		writer->insert (made);
		writer = nullptr;
		root->applyPendingUpdates ();
		return made;
	}
	std::vector<int64> bars ()
	{
		std::vector<int64> out;
		MSignatureTrackNode* node = signatures->getSignatureNode ();
		for (int32 i = 0; i < node->countChildren (); i++)
			out.push_back (node->signatureAt (i)->getBar ());
		return out;
	}
	std::string lastTitle ()
	{
		GActionProcessor* history = root->getActionProcessor ();
		return history->getUndoAction () ? history->getUndoAction ()->getTitle ().text8 () : "";
	}
	int32 steps () { return root->getActionProcessor ()->countUndoSteps (); }
	IPtr<MEditContext> context (MEvent* track)
	{
		return IPtr<MEditContext>::adopt (root->createEditContext (track, true));
	}
};

} // namespace

// The bar shows in the user's numbering and moves the signature as one step;
// bar 1 (the first signature's) and the bar it has change nothing; the
// signature field is one step "Modify Signature"; the first signature's bar
// and a locked track's fields are disabled.
TEST (MusicalEventControllers, TheSignatureControllerMovesAndModifiesSignaturesAsOneStepEach)
{
	MusicalRig rig;
	MTimeSignatureEvent* signature = rig.add (4, 3, 4);
	IPtr<MEditContext> context = rig.context (rig.signatures);
	auto controller = adoptPtr (new MSignatureEventController (signature, context.get ()));
	UValue* bar = controller->findValue ("bar");
	auto* value = static_cast<TSignatureValue*> (controller->findValue ("signature"));
	ASSERT_TRUE (bar && value);
	EXPECT_EQ (bar->getValue (), 5);
	EXPECT_TRUE (bar->isEnabled ());

	const int32 before = rig.steps ();
	bar->setValueAndNotify (1); // model bar 0
	rig.root->applyPendingUpdates ();
	bar->setValueAndNotify (5); // where it is
	EXPECT_EQ (rig.steps (), before);
	EXPECT_EQ (bar->getValue (), 5);

	bar->setValueAndNotify (9);
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 8}));
	EXPECT_EQ (rig.lastTitle (), "Move Signature");
	EXPECT_EQ (rig.steps (), before + 1);

	value->setRationalAndNotify (7, 8);
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (signature->getNumerator (), 7);
	EXPECT_EQ (signature->getDenominator (), 8);
	EXPECT_EQ (rig.lastTitle (), "Modify Signature");
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 4}));
	EXPECT_EQ (signature->getNumerator (), 3);

	// The first signature: its signature may change, its bar not.
	auto first = adoptPtr (
	    new MSignatureEventController (rig.signatures->getSignatureNode ()->signatureAt (0), context.get ()));
	EXPECT_EQ (first->findValue ("bar")->getValue (), 1);
	EXPECT_FALSE (first->findValue ("bar")->isEnabled ());
	EXPECT_TRUE (first->findValue ("signature")->isEnabled ());

	rig.signatures->setEditLock (4);
	controller->refresh ();
	EXPECT_FALSE (bar->isEnabled ());
	EXPECT_FALSE (value->isEnabled ());
	bar->setValueAndNotify (12);
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 4})) << "a locked track keeps its signatures";
	rig.signatures->setEditLock (0);
	EXPECT_EQ (controller->findValue ("other"), nullptr);
}

// Moving signatures together: every one by the same bars, none on a bar a
// staying signature holds (forward: further on; backward: further back,
// given up below bar 1), never onto bar 0.
TEST (MusicalEventControllers, SignaturesMovedTogetherNeverShareABar)
{
	struct Case
	{
		const char* what;
		std::vector<int64> moving;
		std::set<int64> taken;
		int64 d;
		int32 direction;
		bool placed;
		int64 resolved;
	};
	const Case cases[] = {
	    {"free target", {2, 4}, {0, 9}, 1, 1, true, 1},
	    {"second lands on a staying one", {2, 4}, {0, 5}, 1, 1, true, 2},
	    {"below bar 1 stops at bar 1", {3}, {0}, -7, -1, true, -2},
	    {"backward past a staying one", {6}, {0, 4}, -2, -1, true, -3},
	    {"backward with no room is given up", {2}, {0, 1}, -1, -1, false, 0},
	    {"two keep their distance across a third", {2, 4}, {0, 6}, 2, 1, true, 3},
	};
	for (const Case& c : cases)
	{
		int64 d = c.d;
		const bool placed = signaturemoves::resolveShift (c.moving, c.taken, d, c.direction);
		EXPECT_EQ (placed, c.placed) << c.what;
		if (c.placed)
		{
			EXPECT_EQ (d, c.resolved) << c.what;
		}
	}

	// On a track: 2 and 4 selected, 5 staying; +1 moves both by 2 in one step.
	MusicalRig rig;
	MTimeSignatureEvent* a = rig.add (2, 3, 4);
	MTimeSignatureEvent* b = rig.add (4, 5, 4);
	rig.add (5, 6, 8);
	ASSERT_TRUE (signaturemoves::moveBy (rig.signatures, {a, b}, 1, 1));
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 4, 5, 6}));
	EXPECT_EQ (rig.lastTitle (), "Move Signature");
	MTimeSignatureEvent* first = rig.signatures->getSignatureNode ()->signatureAt (0);
	EXPECT_FALSE (signaturemoves::moveBy (rig.signatures, {first}, 3, 1)) << "the first signature stays";
}

// The tempo and its type, one step each; the first event's type is fixed;
// "valueTypeDiscrete" is the one property.
TEST (MusicalEventControllers, TheTempoControllerSetsTempoAndType)
{
	MusicalRig rig;
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (rig.tempo->getChildNode ()->newAccessor (MAccessor::kWrite));
		writer->insert (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (90.f), 0., 7680., 0));
	}
	rig.root->applyPendingUpdates ();
	IPtr<MEditContext> context = rig.context (rig.tempo);
	MTempoTrackNode* node = FCast<MTempoTrackNode> (rig.tempo->getChildNode ());
	ASSERT_TRUE (node);
	auto* firstEvent = node->tempoEventAt (0);
	auto* later = node->tempoEventAt (1);
	ASSERT_TRUE (firstEvent && later);

	auto first = adoptPtr (new MTempoEventController (firstEvent, context.get ()));
	EXPECT_TRUE (first->findValue ("value")->isEnabled ());
	EXPECT_FALSE (first->findValue ("type")->isEnabled ());

	auto controller = adoptPtr (new MTempoEventController (later, context.get ()));
	UValue* tempo = controller->findValue ("value");
	UValue* type = controller->findValue ("type");
	ASSERT_TRUE (tempo && type && controller->findValue ("name"));
	EXPECT_NEAR (tempo->getFloatValue (), 90., 0.01);
	EXPECT_EQ (type->getValue (), 0);
	EXPECT_TRUE (type->isEnabled ());

	tempo->setFloatValue (100.f, true);
	rig.root->applyPendingUpdates ();
	EXPECT_NEAR (later->getTempo (), 100., 0.01);
	EXPECT_EQ (rig.lastTitle (), "Modify Tempo");
	type->setValueAndNotify (1);
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (later->getType (), 1);
	EXPECT_EQ (rig.lastTitle (), "Change Tempo Type");
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	rig.root->applyPendingUpdates ();
	EXPECT_NEAR (later->getTempo (), 90., 0.01);
	EXPECT_EQ (later->getType (), 0);

	EXPECT_TRUE (MTempoEventController::getProperty ("valueTypeDiscrete"));
	EXPECT_FALSE (MTempoEventController::getProperty ("other"));
}

// The ID shows, swaps with the marker holding the typed one in one step
// "Set ID" and is disabled on a locked track; the properties tell position
// and cycle markers apart.
TEST (MusicalEventControllers, TheMarkerControllerSetsAndSwapsIds)
{
	MusicalRig rig;
	auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));
	rig.root->getTrackList ()->insertChild (track.get ());
	auto* three = new MMarkerEvent (1., u"", 3);
	auto* seven = new MMarkerEvent (2., u"", 7);
	auto* cycle = new MRangeMarkerEvent (3., 2., u"", 1);
	for (MMarkerEvent* marker : {three, seven, static_cast<MMarkerEvent*> (cycle)})
		track->getChildNode ()->insertChild (marker);
	rig.root->applyPendingUpdates ();
	IPtr<MEditContext> context = rig.context (track.get ());

	auto controller = adoptPtr (new MMarkerEventController (three, context.get ()));
	UValue* id = controller->findValue ("id");
	ASSERT_TRUE (id);
	EXPECT_EQ (id->getValue (), 3);
	EXPECT_EQ (id->getMin (), 1);
	EXPECT_EQ (id->getMax (), 10000);
	EXPECT_TRUE (controller->getProperty ("zerolength"));
	EXPECT_FALSE (controller->getProperty ("other"));

	id->setValueAndNotify (7);
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (three->getId (), 7);
	EXPECT_EQ (seven->getId (), 3);
	EXPECT_EQ (rig.lastTitle (), "Set ID");
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (three->getId (), 3);
	EXPECT_EQ (seven->getId (), 7);

	auto ofCycle = adoptPtr (new MMarkerEventController (cycle, context.get ()));
	EXPECT_FALSE (ofCycle->getProperty ("zerolength"));
	EXPECT_EQ (ofCycle->getProperty ("displayOnly"), !cycle->canMove ());

	// The marker track's markers take no edit lock: the Lock menu shows
	// them unlocked again at once (it kept the chosen lock once).
	UValue* lock = controller->findValue ("locked");
	ASSERT_TRUE (lock);
	const int32 steps = rig.root->getActionProcessor ()->countUndoSteps ();
	lock->setValueAndNotify (1);
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (three->getEditLock (), 0);
	EXPECT_EQ (lock->getValue (), 0);
	EXPECT_EQ (rig.root->getActionProcessor ()->countUndoSteps (), steps);

	track->setEditLock (4);
	controller->updateValues (MEventInfoController::kAllValues, three, context.get ());
	EXPECT_FALSE (id->isEnabled ());
	track->setEditLock (0);
	rig.root->getTrackList ()->removeChild (track.get ());
	rig.root->applyPendingUpdates ();
}

// The info line's Start of a marker far into the project: past a day the
// day count leads the text as in the marker window's Position; past 2^31
// samples (about 12.4 hours at 48 kHz, 6.2 at 96 kHz) a sample count runs
// on unwrapped.
TEST (MusicalEventControllers, TheMarkerStartShowsPositionsPastADayAndPast32BitSamples)
{
	MusicalRig rig;
	auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));
	rig.root->getTrackList ()->insertChild (track.get ());
	auto* marker = new MMarkerEvent (0., u"", 1);
	track->getChildNode ()->insertChild (marker);
	rig.root->applyPendingUpdates ();
	IPtr<MEditContext> context = rig.context (track.get ());
	auto controller = adoptPtr (new MMarkerEventController (marker, context.get ()));
	auto* start = FCast<TTimeValue> (controller->findValue ("start"));
	ASSERT_TRUE (start);
	const TTimeDomain at48 (TTimeDomain::kSamples, 48000.), at96 (TTimeDomain::kSamples, 96000.);
	struct Case
	{
		double seconds;
		const char* clock;
		const char* samples48;
		const char* samples96;
	};
	const Case cases[] = {
	    {9. * 86400., "9 00:00:00.000", "37324800000", "74649600000"},
	    {86400. + 3723.5, "1 01:02:03.500", "4325928000", "8651856000"},
	    {44739.25, "12:25:39.250", "2147484000", "4294968000"},   // 2^31 samples at 48 kHz is 44739.24 s
	    {22369.625, "6:12:49.625", "1073742000", "2147484000"},   // and at 96 kHz 22369.62 s
	    {364. * 86400. + 86399.999, "364 23:59:59.999", "1513727999952", "3027455999904"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.clock);
		marker->setStart (c.seconds);
		controller->updateValues (MEventInfoController::kAllValues, marker, context.get ());
		String text;
		start->setDomain (secondsDomain);
		start->toString (text);
		EXPECT_EQ (std::string (text.text8 ()), c.clock);
		start->setDomain (at48);
		start->toString (text);
		EXPECT_EQ (std::string (text.text8 ()), c.samples48);
		start->setDomain (at96);
		start->toString (text);
		EXPECT_EQ (std::string (text.text8 ()), c.samples96);
		EXPECT_DOUBLE_EQ (start->getTime ().seconds (), c.seconds);
	}
	rig.root->getTrackList ()->removeChild (track.get ());
	rig.root->applyPendingUpdates ();
}
