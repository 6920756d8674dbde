/*
 * Checks the expansion box in three ways: the exact draw calls it makes, its reaction to mouse
 * presses, and its creation from skin text. The drawing test paints into a recording device and
 * compares the calls as strings. The other two set up a headless scope and a controller before
 * they create views, and the skin test supplies its value through a small controller class. In
 * each test the box and the test code share one value object, so a change on either side can be
 * checked on the other.
 */
#include "ui/controls/uexpansionbox.h"

#include "ui/controllers/fcontroller.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Paints the whole box into a recording device and returns the recorded calls in order. Clip and
// font calls are dropped, so the expected lists hold just pens, brushes and shapes.
std::vector<std::string> expansionBoxDrawing (UExpansionBox& box)
{
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	box.setDrawDevice (device.get ());
	box.paint (URect (0, 0, box.getWidth (), box.getHeight ()));
	// The device is released when this function returns, so the box must let go of it first.
	box.setDrawDevice (nullptr);
	std::vector<std::string> shapes;
	for (const std::string& call : device->take ())
		if (call.rfind ("setClipRect", 0) != 0 && call.rfind ("setFont", 0) != 0)
			shapes.push_back (call);
	return shapes;
}

} // namespace

TEST (UExpansionBox, DrawsItsSignInACentredNinePixelBox)
{
	// Expected coordinates follow from the centring. For 12 by 10 the size becomes 11 by 9, so the
	// box starts at 1,0 and ends at 10,9; the minus line lies at y 0 + 4 and runs from x 1 + 2 = 3
	// to x 10 - 3 = 7.
	struct Case
	{
		const char* what;
		int32 width, height, boxFlags, value;
		std::vector<std::string> calls;
	} cases[] = {
	    {"closed: plus, odd size", 11, 11, UExpansionBox::kFilled, 0,
	     {"setPen FF000000 1", "setBrush FFFFFFFF", "drawRect 1,1,10,10", "frameRect 1,1,10,10", "setPen FF000000 1",
	      "moveTo 3,5", "lineTo 7,5", "moveTo 5,3", "lineTo 5,7"}},
	    {"open: minus, even size reduced by one", 12, 10, UExpansionBox::kFilled, 1,
	     {"setPen FF000000 1", "setBrush FFFFFFFF", "drawRect 1,0,10,9", "frameRect 1,0,10,9", "setPen FF000000 1",
	      "moveTo 3,4", "lineTo 7,4"}},
	    {"always plus whatever the value", 9, 9, UExpansionBox::kFilled | UExpansionBox::kAlwaysPlus, 1,
	     {"setPen FF000000 1", "setBrush FFFFFFFF", "drawRect 0,0,9,9", "frameRect 0,0,9,9", "setPen FF000000 1",
	      "moveTo 2,4", "lineTo 6,4", "moveTo 4,2", "lineTo 4,6"}},
	    {"always minus whatever the value", 9, 9, UExpansionBox::kFilled | UExpansionBox::kAlwaysMinus, 0,
	     {"setPen FF000000 1", "setBrush FFFFFFFF", "drawRect 0,0,9,9", "frameRect 0,0,9,9", "setPen FF000000 1",
	      "moveTo 2,4", "lineTo 6,4"}},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setValue (c.value);
		UExpansionBox box (URect (0, 0, c.width, c.height), value.get (), USwitchBase::kImmediate, c.boxFlags);
		EXPECT_EQ (expansionBoxDrawing (box), c.calls) << c.what;
	}
	// A transparent box leaves box and sign to the scheme, in the box's colours.
	auto value = adoptPtr (new UIntValue (0, 1));
	UExpansionBox box (URect (0, 0, 9, 9), value.get (), 0, UExpansionBox::kTransparent);
	box.setPenColor (UColor (0xFF102030u));
	const std::vector<std::string> calls = expansionBoxDrawing (box);
	ASSERT_FALSE (calls.empty ());
	EXPECT_EQ (calls.front (), "setPen FF102030 1");
	// The vertical line starts at x 0 + 4, y 0 + 2, a point that the minus line does not use.
	EXPECT_NE (std::find (calls.begin (), calls.end (), "moveTo 4,2"), calls.end ()); // plus
}

TEST (UExpansionBox, TogglesItsValueUnlessItsSignIsFixed)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	auto value = adoptPtr (new UIntValue (0, 1));
	auto toggling = adoptPtr (new UExpansionBox (URect (0, 0, 9, 9), value.get (), USwitchBase::kImmediate,
	                                               UExpansionBox::kFilled));
	EXPECT_EQ (toggling->getMode (), (uint32)USwitchBase::kOnOff);
	EXPECT_TRUE (toggling->showsPlus ());
	// No mouse-up is sent: with kImmediate the press itself has to change the value.
	toggling->onMouseDown (UPoint (4, 4));
	EXPECT_EQ (value->getValue (), 1);
	EXPECT_FALSE (toggling->showsPlus ());
	toggling->onMouseDown (UPoint (4, 4));
	EXPECT_EQ (value->getValue (), 0);

	auto fixed = adoptPtr (new UExpansionBox (URect (0, 0, 9, 9), value.get (), USwitchBase::kImmediate,
	                                            UExpansionBox::kFilled | UExpansionBox::kAlwaysPlus));
	// The style passed in names no mode, and a fixed sign leaves it as it is, so the switch stays
	// a push switch.
	EXPECT_EQ (fixed->getMode (), (uint32)USwitchBase::kPush);
	EXPECT_EQ (UExpansionBox::getBoxSize (), 9);

	// The clone has to carry the box flags over, as the sign depends on them.
	auto copy = IPtr<UExpansionBox>::adopt (static_cast<UExpansionBox*> (fixed->clone ()));
	EXPECT_EQ (copy->getBoxFlags (), fixed->getBoxFlags ());
	EXPECT_TRUE (copy->isTypeOf ("USwitchBase", true));
}

namespace
{

// Supplies the value that the skin elements ask for by the name "open"; other names give null. The
// member keeps the value alive as long as the owner, and findValue hands out a plain pointer
// without adding a reference.
class ExpansionBoxValueOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (ExpansionBoxValueOwner, FController)
	IPtr<UIntValue> open = adoptPtr (new UIntValue (0, 1));
	UValue* findValue (const char8* name) override
	{
		return std::string (name) == "open" ? open.get () : nullptr;
	}
};
DEFINE_ABSTRACT_FCLASS (ExpansionBoxValueOwner, &FController::metaClass, 1);

} // namespace

TEST (UExpansionBox, SkinControlClassReadsBoxStyleAndColours)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	const std::string text = R"(<skin><templates><template name="Boxes">
	  <control class="ExpansionBox" name="open" size="0,0,11,11"/>
	  <control class="ExpansionBox" name="open" boxStyle="plus" size="0,20,11,31"/>
	  <control class="ExpansionBox" name="open" boxStyle="plus transparent" backCol="#FF0000" size="0,40,11,51"/>
	  <control class="ExpansionBox" name="open" boxStyle="minus" size="0,60,11,71"/>
	  <control class="ExpansionBox" name="open" boxStyle="transparent minus" size="0,80,11,91"/>
	  <control class="ExpansionBox" name="open" boxStyle="round" backCol="#FF0000" penCol="#0000FF" size="0,100,11,111"/>
	  <control class="ExpansionBox" name="open" boxStyle="transparent" size="0,120,11,131"/>
	</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new ExpansionBoxValueOwner);
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Boxes", owner.get ()));
	ASSERT_TRUE (view);
	// One entry for each element above, in order: 0x11 is filled with plus, 0x14 transparent with
	// plus, 0x9 filled with minus and 0xC transparent with minus. The unknown word "round" falls
	// back to plain filled, 0x1.
	const int32 flags[] = {0x1, 0x11, 0x14, 0x9, 0xC, 0x1, 0x4};
	ASSERT_EQ (view->countChildren (), 7);
	for (int32 i = 0; i < 7; i++)
	{
		auto* box = FCast<UExpansionBox> (view->getChildAt (i));
		ASSERT_TRUE (box) << i;
		EXPECT_EQ (box->getBoxFlags (), flags[i]) << i;
		EXPECT_EQ (box->getValue (), owner->open.get ()) << i;
		EXPECT_TRUE (box->getStyle () & USwitchBase::kImmediate) << i;
	}
	auto* transparent = FCast<UExpansionBox> (view->getChildAt (2));
	EXPECT_EQ (transparent->getBackgroundColor ().getARGB (), 0xFFFFFFFFu); // "backCol" ignored
	auto* coloured = FCast<UExpansionBox> (view->getChildAt (5));
	EXPECT_EQ (coloured->getBackgroundColor ().getARGB (), 0xFFFF0000u);
	EXPECT_EQ (coloured->getPenColor ().getARGB (), 0xFF0000FFu);
	// The boxes are bound to this same value, so raising it above its minimum turns the sign to
	// minus without touching the control.
	owner->open->setValue (1);
	EXPECT_FALSE (coloured->showsPlus ());
}
