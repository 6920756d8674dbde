/*
 * Checks the tab layout at its edges and against a plain walk, the square law of the zoom value,
 * and who hears of a change. Small helper objects record notifications and edit messages, so the
 * tests can count them and see the scale they carry. The last test destroys a scale while its copy
 * still uses the shared zoom value.
 */
#include "values/uscale.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

namespace {

// Counts the change reports of an object it depends on.
class ScaleChangeCounter : public CmObject
{
public:
	int32 changes = 0;
	void updateFrom (CmObject* sender, int32 message) override
	{
		// 1 is the message UScale sends with its own reports.
		if (message == 1)
			changes++;
	}
};

// The edit handler: the messages and the scale they carried.
class ScaleEditHandler : public CmObject
{
public:
	std::vector<std::string> ids;
	// Kept without a reference, as it is only compared with the scale under test.
	FUnknown* scale = nullptr;
	int32 handleMessage (FMessage* message) override
	{
		ids.push_back (message->hasId ("BeginEdit") ? "BeginEdit" : "EndEdit");
		scale = message->getObject ("Scale");
		return 1;
	}
};

} // namespace

TEST (UScale, TabsStartAndAreFoundByPosition)
{
	auto scale = adoptPtr (new UScale);
	int32 start = -1, index = -1;
	struct StartCase
	{
		int32 index, start;
	};
	// Without explicit tabs each one has the default size 20, so tab 3 starts at 60; zero and
	// negative indexes start at 0.
	for (const StartCase& c : {StartCase {3, 60}, StartCase {0, 0}, StartCase {-2, 0}})
	{
		EXPECT_TRUE (scale->getTabStart (c.index, start));
		EXPECT_EQ (start, c.start) << "empty, tab " << c.index;
	}
	// 45 / 20 gives tab 2, and false because it is not explicit.
	EXPECT_FALSE (scale->findTab (45, index));
	EXPECT_EQ (index, 2);
	// A default size of 0 finds the first tab beyond instead of dividing by 0.
	scale->setDefaultSize (0);
	EXPECT_FALSE (scale->findTab (45, index));
	EXPECT_EQ (index, 0);
	scale->setDefaultSize (20);

	for (int32 w : {10, 20, 30})
		scale->addTab (w);
	// The running ends are 10, 30 and 60. Tab 5 lies two default sizes past the last, at 100.
	for (const StartCase& c : {StartCase {1, 10}, StartCase {3, 60}, StartCase {5, 100}})
	{
		scale->getTabStart (c.index, start);
		EXPECT_EQ (start, c.start) << "tab " << c.index;
	}
	struct FindCase
	{
		int32 position, index;
		bool explicitTab;
	};
	// The positions sit on both sides of each end: 29 is still tab 1 and 30 already tab 2. -5
	// falls into the first tab, and 60 is the first position beyond the explicit ones.
	const FindCase finds[] = {{9, 0, true},  {10, 1, true}, {29, 1, true},  {30, 2, true},
	                          {-5, 0, true}, {59, 2, true}, {60, 3, false}, {85, 4, false}};
	for (const FindCase& c : finds)
	{
		EXPECT_EQ (scale->findTab (c.position, index), c.explicitTab) << c.position;
		EXPECT_EQ (index, c.index) << c.position;
	}

	// Bisection over many tabs agrees with a walk.
	auto many = adoptPtr (new UScale);
	// Widths cycle through 1 to 7, so the ends are irregular and an index that is off by one shows
	// up at once.
	for (int32 i = 0; i < 1000; i++)
		many->addTab (1 + i % 7);
	int32 end = 0;
	for (int32 i = 0; i < 1000; i++)
	{
		const int32 width = 1 + i % 7;
		for (int32 p = end; p < end + width; p++)
		{
			ASSERT_TRUE (many->findTab (p, index)) << p;
			ASSERT_EQ (index, i) << p;
		}
		end += width;
	}

	// Numbers start at 1, so 0 removes nothing.
	scale->removeTab (0);
	EXPECT_EQ (scale->countTabs (), 3);
	scale->removeTab (1);
	EXPECT_EQ (scale->countTabs (), 2);
	EXPECT_EQ (scale->getTabWidth (0), 20);
	// After the tab of width 10 is gone, 20 and 30 remain. A start of 50 shows that the ends, last
	// summed with three tabs, were summed again.
	scale->getTabStart (2, start);
	EXPECT_EQ (start, 50);
}

TEST (UZoomValue, TheSquareLawTiesPositionAndZoom)
{
	auto value = adoptPtr (new UZoomValue (1.0, 15));
	// Half the positions give a quarter of the span: 1 + 14 × 0.25 = 4.5.
	value->setValue (5000);
	EXPECT_DOUBLE_EQ (value->getZoom (), 4.5);
	value->setZoom (4.5, false);
	EXPECT_EQ (value->getValue (), 5000);
	value->setZoom (100, false);
	EXPECT_DOUBLE_EQ (value->getZoom (), 15);
	EXPECT_EQ (value->getValue (), 10000);

	// With equal bounds the zoom is clamped to 2 and the position is 0. Moving the position later
	// adds 0 × g², so the zoom stays at 2.
	auto flat = adoptPtr (new UZoomValue (2.0, 2));
	flat->setZoom (5.0, false);
	EXPECT_DOUBLE_EQ (flat->getZoom (), 2.0);
	EXPECT_EQ (flat->getValue (), 0);
	flat->setValue (7000);
	EXPECT_DOUBLE_EQ (flat->getZoom (), 2.0);

	// The maximum 3.7 is cut to 3. The position is then 10000 × sqrt (2 / 2.5), cut to 8944.
	auto scale = adoptPtr (new UScale (2.5, 0.5, 3.7));
	EXPECT_DOUBLE_EQ (scale->getMaxZoom (), 3);
	EXPECT_DOUBLE_EQ (scale->getZoom (), 2.5);
	EXPECT_EQ (scale->getZoomValue ()->getValue (), 8944);
	// A zoom value starts at zoom 1.0 and position 0, so asking for 1 changes nothing and the
	// position stays 0.
	auto unit = adoptPtr (new UScale (1, 0, 1));
	EXPECT_EQ (unit->getZoomValue ()->getValue (), 0);

	auto ranged = adoptPtr (new UScale (1, 0, 1));
	// Equal and reversed bounds are both ignored, so the maximum is still 1.
	ranged->setZoomRange (2, 2);
	ranged->setZoomRange (3, 1);
	EXPECT_DOUBLE_EQ (ranged->getMaxZoom (), 1);
	// Zoom 1 lies inside the new range and is kept, but its position moves to 10000 × sqrt (0.5 /
	// 7.5), cut to 2581.
	ranged->setZoomRange (0.5, 8);
	EXPECT_DOUBLE_EQ (ranged->getZoom (), 1.0);
	EXPECT_EQ (ranged->getZoomValue ()->getValue (), 2581);
	EXPECT_EQ (ranged->zoomed (10), 10);
	ranged->setZoom (2.0);
	EXPECT_EQ (ranged->zoomed (10), 20);
	// 25 / 2 = 12.5 is cut to 12, not rounded.
	EXPECT_EQ (ranged->unzoomed (25), 12);
}

TEST (UScale, ChangesAreReportedOnlyWhileActive)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	auto scale = adoptPtr (new UScale (1, 0.5, 4));
	auto counter = adoptPtr (new ScaleChangeCounter);
	auto zoomCounter = adoptPtr (new ScaleChangeCounter);
	scale->getZoomValue ()->setImmediateChanges (true);
	scale->addDependent (counter.get ());
	scale->getZoomValue ()->addDependent (zoomCounter.get ());
	scale->addTab (10);
	scale->setDefaultSize (20);
	scale->setZoom (2);
	EXPECT_EQ (counter->changes, 3) << "tab, default size (unchanged too) and zoom";
	EXPECT_EQ (zoomCounter->changes, 1);
	scale->setActive (false);
	scale->addTab (10);
	scale->setDefaultSize (30);
	// The inactive scale asks the value not to tell its target, yet the value's dependents are
	// still notified, which is why the second counter goes up.
	scale->setZoom (3);
	EXPECT_EQ (counter->changes, 3) << "an inactive scale reports nothing";
	EXPECT_EQ (zoomCounter->changes, 2) << "the zoom value still reports its own";
	// The counters are declared after the scale and so destroyed before it; they are taken off its
	// lists first.
	scale->removeDependent (counter.get ());
	scale->getZoomValue ()->removeDependent (zoomCounter.get ());
}

TEST (UScale, EditMessagesReachTheHandlerWithTheScale)
{
	auto scale = adoptPtr (new UScale);
	auto handler = adoptPtr (new ScaleEditHandler);
	scale->setEditMessages (true);
	EXPECT_TRUE (scale->hasEditMessages ());
	scale->getZoomValue ()->beginEdit ();
	EXPECT_TRUE (handler->ids.empty ()) << "no handler: default handling";
	scale->setEditHandler (handler.get ());
	scale->getZoomValue ()->beginEdit ();
	scale->getZoomValue ()->endEdit (true);
	EXPECT_EQ (handler->ids, (std::vector<std::string> {"BeginEdit", "EndEdit"}));
	// The handler holds an FUnknown pointer, so the scale is compared through its FObject base.
	EXPECT_EQ (handler->scale, static_cast<FObject*> (scale.get ()));
	// This value does not belong to the scale, so its message passes the handler by and gets the
	// base class's answer of 0.
	auto other = adoptPtr (new UZoomValue (0, 1));
	auto message = adoptPtr (new FMessage ("BeginEdit"));
	message->setObject ("Value", other.get (), false);
	EXPECT_EQ (scale->handleMessage (message.get ()), 0) << "another value's edit is not the scale's";
	EXPECT_EQ (handler->ids.size (), 2u);
}

TEST (UScale, CopiesCompareEqualAndOutliveTheOriginalSafely)
{
	auto scale = adoptPtr (new UScale (2, 1, 4));
	scale->addTab (12);
	IPtr<UScale> copy = adoptPtr (static_cast<UScale*> (scale->clone ()));
	EXPECT_TRUE (copy->isEqual (scale.get ()));
	EXPECT_EQ (copy->getZoomValue (), scale->getZoomValue ()) << "the copy shares the zoom value";
	copy->addTab (5);
	// The tabs are not shared: the copy now has two and the original still one.
	EXPECT_FALSE (copy->isEqual (scale.get ()));
	// The original goes first: the shared value must not tell a gone scale.
	scale = nullptr;
	// The original's destructor cleared the target, and the copy's reference keeps the value
	// alive. Position 9000 in 1 to 4 gives 1 + 3 × 0.81 = 3.43, hence the bound of 3 below.
	copy->getZoomValue ()->setValueAndNotify (9000);
	copy->getZoomValue ()->beginEdit ();
	copy->getZoomValue ()->endEdit (true);
	EXPECT_GT (copy->getZoom (), 3.0);
}
