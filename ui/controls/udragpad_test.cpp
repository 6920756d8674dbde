#include "ui/controls/udragpad.h"

#include "core/iptr.h"
#include "objects/cmstring.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/dnd/udragpack.h"
#include "ui/platform/cocoawindow.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

// Hears the user's edits of a pad's value: "<name>=<value>".
class PadTarget : public CmObject
{
public:
	PadTarget (const char8* name, Log& log) : name (name), log (log) {}
	void updateFrom (CmObject* sender, int32) override
	{
		if (auto* value = FCast<UValue> (sender))
			log.push_back (name + "=" + std::to_string (value->getValue ()));
	}
	std::string name;
	Log& log;
};

class DragPadTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	Log log;
	std::vector<IPtr<PadTarget>> targets;

	void SetUp () override
	{
		window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Pads"));
		window->open ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	UDragPad* addPad (const URect& rect, const char8* sources, const char8* targetKinds, uint32 style = 0,
	                  const char8* name = "pad", const URect& margins = URect ())
	{
		auto* value = new UValue;
		targets.push_back (IPtr<PadTarget>::adopt (new PadTarget (name, log)));
		value->setTarget (targets.back ().get (), 0, false);
		auto* pad = new UDragPad (rect, value, sources, targetKinds, style, 0xFFFF0000, margins);
		value->release (); // the control holds it
		window->addView (pad);
		return pad;
	}
	// A mouse event at the screen point, posted for the time.
	void move (int32 x, int32 y, int32 at, HeadlessEvent::Kind kind = HeadlessEvent::kMouseMove)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x, y);
		scope.platform ().postEvent (e, at);
	}
	static IPtr<UDragPack> packOf (UDragPad* pad)
	{
		return IPtr<UDragPack>::adopt (new UDragPack (static_cast<CmObject*> (pad), pad, 0));
	}
};

} // namespace

// Kinds are trimmed pieces between bars; a pad takes another when its
// targets hold every source of the other, compared exactly.
TEST_F (DragPadTest, TakesOnlyWhatCoversEverySourceKind)
{
	EXPECT_EQ (UDragPad::splitKinds (" a | b ||c "), (std::vector<std::string> {"a", "b", "c"}));
	EXPECT_TRUE (UDragPad::splitKinds ("").empty ());
	UDragPad* dragged = addPad (URect (0, 0, 40, 20), "a|b", "");
	struct Case
	{
		const char8* targets;
		bool takes;
	} cases[] = {{" b | a |c ", true}, {"a", false}, {"A|B", false}, {"", false}};
	int32 x = 100;
	for (const Case& c : cases)
	{
		UDragPad* pad = addPad (URect (x, 0, x + 40, 20), "", c.targets);
		x += 60;
		EXPECT_EQ (pad->acceptsDrag (packOf (dragged).get ()), c.takes) << c.targets;
	}
	UDragPad* any = addPad (URect (0, 100, 40, 120), "", "x");
	UDragPad* empty = addPad (URect (100, 100, 140, 120), "", "");
	EXPECT_TRUE (any->acceptsDrag (packOf (empty).get ())) << "no sources pass";
	auto text = IPtr<CmString>::adopt (new CmString ("text"));
	auto foreign = IPtr<UDragPack>::adopt (new UDragPack (text.get (), any, 0));
	EXPECT_FALSE (any->acceptsDrag (foreign.get ())) << "not a pad";
	EXPECT_FALSE (any->onDragEnter (UPoint (), foreign.get ()));
	EXPECT_FALSE (any->isLit ());
}

// With "ignore-touching" on either pad, pads at most 20 pixels apart refuse
// each other; at 21 they take each other. Such a pad refuses its own drag.
TEST_F (DragPadTest, IgnoreTouchingKeepsNeighboursApart)
{
	struct Case
	{
		int32 gap;
		uint32 leftStyle;
		uint32 rightStyle;
		bool takes;
	} cases[] = {{20, UDragPad::kIgnoreTouching, 0, false},
	             {21, UDragPad::kIgnoreTouching, 0, true},
	             {20, 0, UDragPad::kIgnoreTouching, false},
	             {0, 0, 0, true}};
	for (const Case& c : cases)
	{
		window->removeAllViews ();
		UDragPad* left = addPad (URect (0, 0, 40, 20), "k", "k", c.leftStyle);
		UDragPad* right = addPad (URect (40 + c.gap, 10, 80 + c.gap, 30), "k", "k", c.rightStyle);
		EXPECT_EQ (right->acceptsDrag (packOf (left).get ()), c.takes) << c.gap;
		EXPECT_EQ (left->acceptsDrag (packOf (right).get ()), c.takes) << c.gap;
	}
	window->removeAllViews ();
	UDragPad* self = addPad (URect (0, 0, 40, 20), "k", "k", UDragPad::kIgnoreTouching);
	EXPECT_FALSE (self->acceptsDrag (packOf (self).get ()));
	UDragPad* plain = addPad (URect (100, 0, 140, 20), "k", "k");
	auto own = packOf (plain);
	EXPECT_TRUE (plain->onDragEnter (UPoint (), own.get ()));
	EXPECT_FALSE (plain->isLit ()) << "its own drag does not light it";
}

// Entering lights the pad, leaving puts it out; a drop records the pad and
// answers a copy only when both pads allow copies and Option is held.
TEST_F (DragPadTest, EnterLightsLeaveDimsAndDropsAnswerCopies)
{
	UDragPad* source = addPad (URect (0, 0, 40, 20), "k", "", UDragPad::kAllowCopy);
	UDragPad* copying = addPad (URect (100, 0, 140, 20), "", "k", UDragPad::kAllowCopy);
	UDragPad* moving = addPad (URect (200, 0, 240, 20), "", "k");
	auto pack = IPtr<UDragPack>::adopt (
	    new UDragPack (static_cast<CmObject*> (source), source, UDragPack::kOptionCopyByModifier));
	EXPECT_TRUE (copying->onDragEnter (UPoint (), pack.get ()));
	EXPECT_TRUE (copying->isLit ());
	EXPECT_TRUE (copying->onDragLeave (UPoint (), pack.get ()));
	EXPECT_FALSE (copying->isLit ());
	EXPECT_TRUE (log.empty ()) << "lighting is no user edit";

	controller.setModifiers (kOptionModifier);
	EXPECT_TRUE (copying->onDrop (UPoint (), pack.get ()));
	EXPECT_EQ (pack->getDropResult (), 2);
	EXPECT_EQ (pack->getDropTarget (), copying);
	EXPECT_TRUE (moving->onDrop (UPoint (), pack.get ()));
	EXPECT_EQ (pack->getDropResult (), 1) << "no allow-copy on the receiving pad";
	EXPECT_EQ (pack->getDropTarget (), moving);
	controller.setModifiers (0);
	EXPECT_TRUE (copying->onDrop (UPoint (), pack.get ()));
	EXPECT_EQ (pack->getDropResult (), 1) << "without Option a move";
}

// A drop of A on B: A's target hears the maximum, B's the maximum and the
// minimum, then A's the minimum; both end unlit. Dropping outside notifies
// nothing.
TEST_F (DragPadTest, ADropNotifiesBothValuesInNestingOrder)
{
	UDragPad* a = addPad (URect (0, 0, 40, 20), "k", "", 0, "A");
	UDragPad* b = addPad (URect (200, 0, 240, 20), "", "k", 0, "B");
	HeadlessServices::setDragsRunInProcess (true);
	move (110, 110, 10);
	move (310, 110, 20);
	move (315, 112, 30, HeadlessEvent::kMouseUp);
	a->dragSelf ();
	EXPECT_EQ (log, (Log {"A=1", "B=1", "B=0", "A=0"}));
	EXPECT_FALSE (a->isLit ());
	EXPECT_FALSE (b->isLit ());

	log.clear ();
	move (110, 110, 10);
	move (160, 250, 20, HeadlessEvent::kMouseUp);
	a->dragSelf ();
	EXPECT_TRUE (log.empty ());
}

// Lit with "filled" and "framed" the pad fills the area inside its margins
// and does not frame it; unlit it draws nothing.
TEST_F (DragPadTest, LitPadsFillTheAreaInsideTheMargins)
{
	UDragPad* pad = addPad (URect (10, 10, 50, 30), "", "k", UDragPad::kFilled | UDragPad::kFramed, "pad",
	                        URect (5, 5, 5, 5));
	EXPECT_EQ (pad->getLitArea (), URect (5, 5, 35, 15));
	window->invalidate ();
	window->redraw ();
	CocoaBaseWindow* surface = uitest::headlessWindowOf (window.get ());
	EXPECT_EQ (surface->getPixel (20, 20), 0u) << "unlit: nothing";
	pad->getValue ()->setValue (1);
	window->invalidate ();
	window->redraw ();
	EXPECT_EQ (surface->getPixel (15, 15), 0xFFFF0000u);
	EXPECT_EQ (surface->getPixel (44, 24), 0xFFFF0000u);
	EXPECT_EQ (surface->getPixel (14, 15), 0u) << "the margin stays clear";
	EXPECT_EQ (surface->getPixel (45, 24), 0u);
	EXPECT_EQ (UColor ("no-such-colour", UColor (15)).getARGB (), 0xFF00FF00u)
	    << "a skin colour that reads as nothing keeps the green";
}

// A target that rebuilds the view when it hears A's maximum takes the pad
// dropped on out of its window: the drop still ends B's and A's notices.
TEST_F (DragPadTest, ThePadDroppedOnMayGoWhileTheDropIsNotified)
{
	UDragPad* a = addPad (URect (0, 0, 40, 20), "k", "", 0, "A");
	UDragPad* b = addPad (URect (200, 0, 240, 20), "", "k", 0, "B");
	struct Rebuild : PadTarget
	{
		using PadTarget::PadTarget;
		UView* window = nullptr;
		UView* pad = nullptr;
		void updateFrom (CmObject* sender, int32 message) override
		{
			PadTarget::updateFrom (sender, message);
			auto* value = FCast<UValue> (sender);
			if (pad && value && value->getValue () == value->getMax () && window->removeView (pad))
				std::exchange (pad, nullptr)->release (); // the window's reference, the last one
		}
	};
	auto rebuild = IPtr<Rebuild>::adopt (new Rebuild ("A", log));
	rebuild->window = window.get ();
	rebuild->pad = b;
	a->getValue ()->setTarget (rebuild.get (), 0, false);
	HeadlessServices::setDragsRunInProcess (true);
	move (110, 110, 10);
	move (310, 110, 20);
	move (315, 112, 30, HeadlessEvent::kMouseUp);
	a->dragSelf ();
	EXPECT_EQ (rebuild->pad, nullptr) << "the pad went";
	EXPECT_EQ (log, (Log {"A=1", "B=1", "B=0", "A=0"}));
}
