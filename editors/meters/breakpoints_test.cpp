/*
 * Checks break points and their sets on their own, through both stored forms, and under the
 * editor's coordinator and control. A shared sample set and an XML round trip serve the storage
 * cases, and a small coordinator with a known default point serves the editor cases. Posted
 * requests take effect only when the messenger dispatches, so the message case checks the set
 * between passes. Points appended straight from new belong to their set, while objects adopted by
 * an IPtr go with it.
 */
#include "editors/meters/breakpoints.h"

#include "core/classfactory.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "editors/meters/breakpointcontrols.h"
#include "editors/meters/ppmtranslator.h"
#include "storage/fattributes.h"
#include "ui/base/ukeycode.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

IPtr<CBreakPointSet> breakPointSample ()
{
	// The two points differ in class, flags and position, so a mix-up shows. The alpha of 0x80
	// survives the attribute form but not the binary one, and mode 5 can be told from the default
	// 0.
	auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (5));
	set->append (new CDualColorBreakPoint (UColor (0xFFFF0000), UColor (0x80FFFF00), 0x4, 0.2f));
	set->append (new CColorBreakPoint (UColor (0xFF00FF00), 0x8, 0.6f));
	return set;
}

/** The attribute form written and read back through the XML archive. */
void breakPointXmlRoundTrip (FAttributes& out, FAttributes& in)
{
	FMemoryStream stream;
	// The writer is a temporary and ends with this statement, so it is finished before the stream
	// is rewound.
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet ("Set", out);
	stream.rewind ();
	FXmlArchive reader (&stream, FXmlArchive::kRead);
	reader.readSet ("Set", in);
}

// Supplies one known default point, at the bottom, and counts how often the defaults are asked
// for.
class BreakPointTestCoordinator : public CColorBreakPointSetCoordinator
{
public:
	using CColorBreakPointSetCoordinator::CColorBreakPointSetCoordinator;
	void resetDefaults () override
	{
		resets++;
		set->append (new CDualColorBreakPoint (UColor (1), UColor (1), 0, 1.0f));
	}
	int32 resets = 0;
};

} // namespace

TEST (CBreakPoint, ComparesByPosition)
{
	CColorBreakPoint a (UColor (0), 0, 0.25f);
	// Same position as the first point but another colour: the colour has no part in the order.
	CColorBreakPoint b (UColor (1), 0, 0.25f);
	CColorBreakPoint c (UColor (1), 0, 0.75f);
	EXPECT_EQ (a.compare (&b), 0);
	EXPECT_EQ (a.compare (&c), -1);
	EXPECT_EQ (c.compare (&a), 1);
	EXPECT_EQ (a.getHandleSize (), 20);
	a.setSelected (true);
	// The point started with flags 0, so the whole word must equal the one bit.
	EXPECT_EQ (a.getFlags (), CBreakPoint::kSelected);
	a.setSelected (false);
	EXPECT_EQ (a.getFlags (), 0);
}

TEST (CBreakPoint, PackedColorsReadOpaqueWithoutAlpha)
{
	const struct
	{
		int64 stored;
		uint32 read;
	} cases[] = {{0x00FF0000, 0xFFFF0000}, {0x00000000, 0xFF000000}, {0x80112233, 0x80112233}, {0x01000000, 0x01000000}};
	for (const auto& c : cases)
	{
		FAttributes form;
		form.setInt ("Color", c.stored);
		// Both keys are needed, as a dual point without "Color2" reports failure.
		form.setInt ("Color2", c.stored);
		CDualColorBreakPoint point;
		EXPECT_TRUE (point.loadAttributes (form));
		EXPECT_EQ (point.getFirstColor ().getARGB (), c.read) << std::hex << c.stored;
		EXPECT_EQ (point.getSecondColor ().getARGB (), c.read) << std::hex << c.stored;
	}
	// A colour point needs "Color", a dual one "Color2" as well (the upper
	// colour is taken first).
	FAttributes onlyUpper;
	onlyUpper.setInt ("Color", 0xFF0000FF);
	// Present although the load fails, to show that what was read before the missing key is kept.
	onlyUpper.setFloat ("Position", 0.5);
	CDualColorBreakPoint dual;
	EXPECT_FALSE (dual.loadAttributes (onlyUpper));
	EXPECT_EQ (dual.getFirstColor ().getARGB (), 0xFF0000FFu);
	EXPECT_EQ (dual.getPosition (), 0.5f);
	FAttributes none;
	// Flags 5 and not the default 0, so the check below proves that a missing key leaves the
	// member alone.
	CColorBreakPoint plain (UColor (3), 5, 0.3f);
	EXPECT_FALSE (plain.loadAttributes (none));
	EXPECT_EQ (plain.getFlags (), 5);
}

TEST (CBreakPointSet, AttributeFormKeepsPointsAndMode)
{
	auto set = breakPointSample ();
	FAttributes out;
	ASSERT_TRUE (set->storeAttributes (out));
	FAttributes in;
	breakPointXmlRoundTrip (out, in);
	// Starts with mode 0, so the 5 expected below can only come from the form.
	CBreakPointSet read;
	ASSERT_TRUE (read.loadAttributes (in));
	EXPECT_EQ (read.getMode (), 5);
	ASSERT_EQ (read.size (), 2);
	auto* dual = FCast<CDualColorBreakPoint> (read.pointAt (0));
	ASSERT_NE (dual, nullptr);
	// Compared exactly: the text form must give back the same float, not a near one.
	EXPECT_EQ (dual->getPosition (), 0.2f);
	EXPECT_EQ (dual->getFlags (), 0x4);
	EXPECT_EQ (dual->getFirstColor ().getARGB (), 0xFFFF0000u);
	EXPECT_EQ (dual->getSecondColor ().getARGB (), 0x80FFFF00u);
	auto* plain = FCast<CColorBreakPoint> (read.pointAt (1));
	ASSERT_NE (plain, nullptr);
	// The cast to the plain class would accept a dual point as well; only this failing cast shows
	// that the class itself was kept.
	EXPECT_EQ (FCast<CDualColorBreakPoint> (plain), nullptr);
	EXPECT_EQ (plain->getColor ().getARGB (), 0xFF00FF00u);
	EXPECT_EQ (plain->getFlags (), 0x8);
}

TEST (CBreakPointSet, ReadingStopsAtAnEntryThatIsNoPoint)
{
	FAttributes form;
	auto first = IPtr<CColorBreakPoint>::adopt (new CColorBreakPoint (UColor (12), 0, 0.1f));
	auto stranger = IPtr<UFloatValue>::adopt (new UFloatValue (0, 1));
	auto third = IPtr<CColorBreakPoint>::adopt (new CColorBreakPoint (UColor (15), 0, 0.9f));
	// False leaves the ownership with the IPtrs above, where the set's own storeAttributes passes
	// true and a reference.
	form.appendObject ("Points", first.get (), false);
	form.appendObject ("Points", stranger.get (), false);
	form.appendObject ("Points", third.get (), false);
	FAttributes in;
	breakPointXmlRoundTrip (form, in);
	// Mode 7 and the point at 0.5 are there to be replaced; neither may survive the load.
	CBreakPointSet set (7);
	set.append (new CColorBreakPoint (UColor (1), 0, 0.5f));
	set.loadAttributes (in);
	// One and not two: the point at 0.9 is valid, but it stands behind the stranger and is not
	// reached.
	ASSERT_EQ (set.size (), 1);
	EXPECT_EQ (set.pointAt (0)->getPosition (), 0.1f);
	// No "PpmMode": 0.
	EXPECT_EQ (set.getMode (), 0);
}

TEST (CBreakPointSet, BinaryFormIsOpaqueAndWithoutMode)
{
	auto set = breakPointSample ();
	FMemoryStream stream;
	{
		// The block ends the writer before the stream is rewound and read.
		FNewArchive out (&stream, true);
		ASSERT_TRUE (out.writeObject (set.get ()));
	}
	stream.rewind ();
	FNewArchive in (&stream, false);
	auto loaded = IPtr<CmObject>::adopt (in.readObject ("CBreakPointSet"));
	auto* read = FCast<CBreakPointSet> (loaded.get ());
	ASSERT_NE (read, nullptr);
	// The sample has mode 5, but the container form does not carry it, so the new set keeps its
	// default.
	EXPECT_EQ (read->getMode (), 0);
	ASSERT_EQ (read->size (), 2);
	auto* dual = FCast<CDualColorBreakPoint> (read->pointAt (0));
	ASSERT_NE (dual, nullptr);
	EXPECT_EQ (dual->getPosition (), 0.2f);
	EXPECT_EQ (dual->getFlags (), 0x4);
	// The binary colour has no alpha: read back opaque.
	EXPECT_EQ (dual->getSecondColor ().getARGB (), 0xFFFFFF00u);
	EXPECT_EQ (read->pointAt (1)->getPosition (), 0.6f);
}

TEST (CBreakPointSet, CopiesCloneAndDualClonesShareTheirValues)
{
	auto set = breakPointSample ();
	CBreakPointSet copy (*set);
	ASSERT_EQ (copy.size (), 2);
	EXPECT_NE (copy.pointAt (0), set->pointAt (0));
	EXPECT_EQ (copy.getMode (), 5);
	auto* original = FCast<CDualColorBreakPoint> (set->pointAt (0));
	auto* cloned = FCast<CDualColorBreakPoint> (copy.pointAt (0));
	// The same objects, not equal ones: a number set through one point is seen through the other.
	EXPECT_EQ (cloned->getLevelValue (), original->getLevelValue ());
	EXPECT_EQ (cloned->getScaleValue (), original->getScaleValue ());
	CBreakPointSet other (1);
	// This point has to go, otherwise copyFrom would leave three.
	other.append (new CColorBreakPoint (UColor (2), 0, 0.4f));
	other.copyFrom (*set);
	EXPECT_EQ (other.getMode (), 5);
	EXPECT_EQ (other.size (), 2);
	// The original going leaves the clone's shared values working.
	set.reset ();
	// The values were still aimed at the original, since no clone called takeValues. Its
	// destructor cleared that target, so this call does not reach a freed point, and the clones'
	// references keep the value itself alive.
	cloned->getScaleValue ()->setFloat (3.0f);
	EXPECT_EQ (cloned->getScaleValue ()->getFloat (), 3.0f);
}

TEST (CDualColorBreakPoint, DraggingSnapsToWholeUnitsOrTenths)
{
	// The slider's value of a place on the meter: the reading there, 0.1 of
	// a whole unit or closer rests on it, else on tenths.
	const struct
	{
		double dragged;
		double rests;
	} cases[] = {{-5.96, -6.0}, {-5.87, -5.9}, {-12.04, -12.0}, {-0.3, -0.3}, {-20.11, -20.1}};
	for (const auto& c : cases)
	{
		CDualColorBreakPoint point (UColor (1), UColor (1), 0, 0.0f);
		point.setMeterMode (0);
		// Neither of the point's own two values, so updateFrom takes it for the slider.
		auto slider = IPtr<UIntValue>::adopt (new UIntValue (0, 10000));
		const double level = meterLevelFromDb (0, c.dragged);
		// Slider values count from the top, so a level of 0.51 becomes 4900. Rounding to whole
		// steps shifts the reading a little, which the snapping then removes.
		slider->setValue (int32 (std::lround ((1.0 - level) * 10000)));
		point.updateFrom (slider.get (), 1);
		const double expected = 1.0 - meterLevelFromDb (0, c.rests);
		EXPECT_NEAR (point.getPosition (), expected, 1e-6) << c.dragged;
	}
	// Typing a reading moves the point to it.
	CDualColorBreakPoint typed (UColor (1), UColor (1), 0, 0.0f);
	typed.getScaleValue ()->setFloat (-20.0f);
	// Called directly, so the result does not depend on when the value would tell its target.
	typed.updateFrom (typed.getScaleValue (), 1);
	const double at20 = 1.0 - meterLevelFromDb (0, -20.0);
	EXPECT_NEAR (typed.getPosition (), at20, 1e-6);
	// A fixed number beside the computed one: an error in the translator would sit on both sides
	// of the check above and go unseen there.
	EXPECT_NEAR (typed.getPosition (), 0.49, 1e-4);
	// Other senders are ignored.
	typed.updateFrom (nullptr, 1);
	EXPECT_NEAR (typed.getPosition (), at20, 1e-6);
}

TEST (CBreakPointSetCoordinator, MessagesAddAndRemovePoints)
{
	FMessenger* messenger = FMessenger::instance ();
	ASSERT_NE (messenger, nullptr);
	auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (0));
	set->append (new CDualColorBreakPoint (UColor (12), UColor (12), 0, 0.5f));
	auto color = IPtr<UColorValue>::adopt (new UColorValue);
	auto coordinator = IPtr<BreakPointTestCoordinator>::adopt (new BreakPointTestCoordinator (set.get (), color.get (), nullptr));
	EXPECT_EQ (set->getCoordinator (), coordinator.get ());
	// Already after construction the colour value shows the colour of the set's only point.
	EXPECT_EQ (color->getARGB (), 0xFF8C8C8Cu);

	// Two presses in one pass make one point, yellow, at the top, focused.
	coordinator->postCreate (0);
	coordinator->postCreate (0);
	messenger->dispatchPending ();
	ASSERT_EQ (set->size (), 2);
	// Position 0 sorts ahead of the 0.5 of the first point, so the new one is at index 0.
	auto* added = FCast<CDualColorBreakPoint> (set->pointAt (0));
	ASSERT_NE (added, nullptr);
	EXPECT_EQ (added->getPosition (), 0.0f);
	EXPECT_EQ (added->getFirstColor ().getARGB (), 0xFFFFFF00u);
	EXPECT_EQ (coordinator->focusedPoint (), added);
	EXPECT_EQ (color->getARGB (), 0xFFFFFF00u);

	// The colour value recolours the focused point.
	color->setARGB (0xFF0000FF, true);
	EXPECT_EQ (added->getColor ().getARGB (), 0xFF0000FFu);

	// Remove goes through "delete breakpoint" one pass later.
	coordinator->postRemove (added);
	messenger->dispatchPending ();
	// Still two: the first pass has only posted the deletion.
	EXPECT_EQ (set->size (), 2);
	messenger->dispatchPending ();
	ASSERT_EQ (set->size (), 1);
	EXPECT_EQ (set->pointAt (0)->getPosition (), 0.5f);

	// The last point stays; a permanent one keeps its place but the focus
	// moves on.
	CBreakPoint* last = set->pointAt (0);
	coordinator->removePoint (last);
	EXPECT_EQ (set->size (), 1);
	auto* permanent = new CDualColorBreakPoint (UColor (1), UColor (1), CBreakPoint::kPermanent, 0.9f);
	// The set owns the point from here on. The pointer stays good after removePoint because the
	// removal is refused.
	coordinator->addPoint (permanent);
	coordinator->removePoint (permanent);
	EXPECT_EQ (set->size (), 2);
	EXPECT_EQ (coordinator->focusedPoint (), last);

	// Reset: every point goes, the defaults come.
	coordinator->resetSet ();
	EXPECT_EQ (coordinator->resets, 1);
	ASSERT_EQ (set->size (), 1);
	// 1.0 is the position given in resetDefaults above; the points at 0.5 and 0.9, the permanent
	// one included, are gone.
	EXPECT_EQ (set->pointAt (0)->getPosition (), 1.0f);
	coordinator.reset ();
	// The set outlives its coordinator here and must not keep a pointer to it.
	EXPECT_EQ (set->getCoordinator (), nullptr);
}

TEST (CBreakPointSetCoordinator, SortsFocusesAndSwitchesSets)
{
	auto sets = IPtr<CmArray>::adopt (new CmArray);
	// The array owns both sets, so the plain pointers below are good for as long as it lives.
	sets->ownership = CmContainer::kOwns;
	auto* digital = new CBreakPointSet (0);
	// Out of order and with 0.1 twice: the order check allows equal neighbours, and the count of 5
	// shows that sorting drops neither of them.
	for (float p : {0.7f, 0.1f, 0.4f, 0.1f, 0.9f})
		digital->append (new CColorBreakPoint (UColor (1), 0, p));
	auto* channel = new CBreakPointSet (1001);
	channel->append (new CColorBreakPoint (UColor (2), 0, 0.3f));
	sets->add (digital);
	sets->add (channel);
	auto coordinator =
	    IPtr<BreakPointTestCoordinator>::adopt (new BreakPointTestCoordinator (digital, nullptr, sets.get ()));
	coordinator->sortSet ();
	// Below any position on the meter, so the first comparison passes.
	float previous = -1;
	for (int32 i = 0; i < digital->size (); i++)
	{
		EXPECT_GE (digital->pointAt (i)->getPosition (), previous);
		previous = digital->pointAt (i)->getPosition ();
	}
	EXPECT_EQ (digital->size (), 5);
	// Tab order wraps both ways.
	coordinator->selectPoint (digital->pointAt (4));
	coordinator->selectNext ();
	EXPECT_EQ (coordinator->focusedPoint (), digital->pointAt (0));
	coordinator->selectPrevious ();
	EXPECT_EQ (coordinator->focusedPoint (), digital->pointAt (4));
	int32 selected = 0;
	for (int32 i = 0; i < digital->size (); i++)
		selected += digital->pointAt (i)->isSelected () ? 1 : 0;
	// The focus has moved three times by now, and each move must have cleared the bit of the point
	// it left.
	EXPECT_EQ (selected, 1);
	// Switching: to a type the list has, and to one it has not.
	coordinator->selectMeterType (1001);
	// Sets are found by their mode, which is 1001 for this one; the set that was left loses its
	// link to the coordinator.
	EXPECT_EQ (coordinator->getSet (), channel);
	EXPECT_EQ (digital->getCoordinator (), nullptr);
	coordinator->selectMeterType (3);
	// No set has mode 3, so the present one stays.
	EXPECT_EQ (coordinator->getSet (), channel);
}

TEST (CBreakPoint, StoredPositionsStayOnTheMeter)
{
	// Outside bytes may hold any float; the gradient turns positions into
	// rows, so a stored one is taken into the meter.
	const struct
	{
		double stored;
		float read;
	} cases[] = {{0.25, 0.25f}, {1.0, 1.0f}, {5e9, 1.0f}, {-3.0, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
	for (const auto& c : cases)
	{
		FAttributes form;
		form.setFloat ("Position", c.stored);
		// Without a colour the load would return false, whatever the position.
		form.setInt ("Color", 0xFF000000);
		// Starts at 0.5, which no case expects, so a position that was never read would be
		// noticed.
		CColorBreakPoint point (UColor (1), 0, 0.5f);
		EXPECT_TRUE (point.loadAttributes (form));
		EXPECT_EQ (point.getPosition (), c.read) << c.stored;

		FMemoryStream stream;
		// Written by hand in the binary order of a point: position as a float, then the flags.
		stream.writeFloat (float (c.stored));
		stream.writeInt32 (0);
		stream.rewind ();
		FNewArchive archive (&stream, false);
		CBreakPoint& base = point;
		// The qualified name bypasses the override, which would go on to read a colour that this
		// stream does not hold.
		EXPECT_TRUE (base.CBreakPoint::load (archive));
		EXPECT_EQ (point.getPosition (), c.read) << c.stored;
	}
}

TEST (CBreakPointSetControl, KeysMoveAndStepTheFocus)
{
	auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (0));
	for (float p : {0.2f, 0.5f, 0.8f})
		set->append (new CColorBreakPoint (UColor (1), 0, p));
	auto* coordinator = new BreakPointTestCoordinator (set.get (), nullptr, nullptr);
	// The control takes over the coordinator's first reference.
	auto control = IPtr<CBreakPointSetControl>::adopt (new CBreakPointSetControl (URect (0, 0, 60, 120), coordinator));
	// Comes after the control exists, because the sliders become its children, one for each point.
	coordinator->buildSliders ();
	ASSERT_EQ (control->countChildren (), 3);
	coordinator->selectPoint (set->pointAt (1));
	CBreakPointSlider* slider = set->pointAt (1)->getSlider ();
	ASSERT_NE (slider, nullptr);
	EXPECT_EQ (slider->getValue ()->getValue (), 5000);
	// Height 120, handle 20: one arrow step is 10000 / 100.
	EXPECT_TRUE (control->onKeyDown (UKeyCode (0, kVKeyDown)));
	EXPECT_EQ (slider->getValue ()->getValue (), 5100);
	// A plain colour point does not snap to readings: 5100 of 10000 is 0.51 as it stands.
	EXPECT_NEAR (set->pointAt (1)->getPosition (), 0.51f, 1e-6);
	EXPECT_TRUE (control->onKeyDown (UKeyCode (0, kVKeyUp, kShiftModifier)));
	// Shift makes the step ten times as long, and up goes towards 0: 5100 - 1000 = 4100.
	EXPECT_EQ (slider->getValue ()->getValue (), 4100);
	// Tab on the last point goes to the first, Shift-Tab back.
	coordinator->selectPoint (set->pointAt (2));
	EXPECT_TRUE (control->onKeyDown (UKeyCode (0, kVKeyTab)));
	EXPECT_EQ (coordinator->focusedPoint (), set->pointAt (0));
	EXPECT_TRUE (control->onKeyDown (UKeyCode (0, kVKeyTab, kShiftModifier)));
	EXPECT_EQ (coordinator->focusedPoint (), set->pointAt (2));
	// A point removed while its slider sits in the control takes it out.
	coordinator->removePoint (set->pointAt (1));
	EXPECT_EQ (control->countChildren (), 2);
	EXPECT_EQ (set->size (), 2);
}

// The class registry makes the colour points by name with their defaults;
// the plain point is abstract and is never made.
TEST (CBreakPoint, TheRegistryMakesOnlyTheColourPointsByName)
{
	EXPECT_EQ (ClassFactory::instance ()->createInstanceByName ("CBreakPoint"), nullptr);
	const CColorBreakPoint plain;
	const CDualColorBreakPoint dual;
	const struct
	{
		const char* name;
		// Refers to the two locals above, which outlive the table.
		const CColorBreakPoint& defaults;
	} cases[] = {{"CColorBreakPoint", plain}, {"CDualColorBreakPoint", dual}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName (c.name));
		// The cast accepts both classes, as the dual point derives from the plain one; the name
		// check below tells them apart.
		auto* point = FCast<CColorBreakPoint> (static_cast<FObject*> (made.get ()));
		ASSERT_NE (point, nullptr);
		EXPECT_STREQ (point->getClassName (), c.name);
		EXPECT_EQ (point->getPosition (), 0.f);
		EXPECT_EQ (point->getFlags (), 0);
		// For the dual point this compares the upper colour, since a new point has its second
		// colour inactive.
		EXPECT_TRUE (point->getColor () == c.defaults.getColor ());
	}
}
