/*
 * Drives option menus and toggles without a real screen and checks what a click, key, wheel notch
 * or Tab does to the value behind them. The value classes record edit brackets and notifications,
 * so a test can tell a changed value from one that was merely set again. A popup runs its modal
 * loop inside onMouseDown, so the answer to it, a menu popup handler or a timer that sends a key,
 * has to be installed before the click. What is true only while the popup is open is copied out to
 * locals there and checked after the click returns.
 */
#include "ui/controls/uoptionmenu.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/upopupselector.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/ustringlist.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Edit brackets and every notified value.
template <class Base> class OptionTestValue : public Base
{
public:
	using Base::Base;
	// Ends are counted apart by their final flag: a menu choice closes its edit as final, a wheel
	// step does not.
	int32 begins = 0, finalEnds = 0, otherEnds = 0;
	std::vector<int32> notified;
	void beginEdit () override
	{
		++begins;
		Base::beginEdit ();
	}
	void endEdit (bool final) override
	{
		// The conditional picks one of the two counters itself, not a copy, so the increment lands
		// in the member.
		++(final ? finalEnds : otherEnds);
		Base::endEdit (final);
	}
	void notifyTarget () override
	{
		// Stores the value as it stands at the moment of notification, so the vector also shows
		// the order and number of notifications, not just the last result.
		notified.push_back (this->getValue ());
		Base::notifyTarget ();
	}
};
using OptionIntValue = OptionTestValue<UIntValue>;

// A menu value with a popup of its own: records where it was asked to
// show it.
class SelfPopupValue : public UMenuValue
{
public:
	// The popup interface as a plain member of the value. Its release only counts down and never
	// deletes, because the object lives and dies with the SelfPopupValue around it.
	class Face : public IMenuPopupSelector
	{
	public:
		// Starts at 1 for the value itself, so a query followed by its matching release brings it
		// back to 1.
		int32 refs = 1;
		std::vector<UControl*> shownFor;
		tresult queryInterface (const TUID, void**) override { return kNoInterface; }
		uint32 addRef () override { return uint32 (++refs); }
		uint32 release () override { return uint32 (--refs); }
		void popupSelector (const UPoint& where, UControl* control) override { shownFor.push_back (control); }
	} face;
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// Only the popup interface is answered here; every other id goes on to UMenuValue, so the
		// object still works as a menu value.
		if (IMenuPopupSelector::iid.equals (_iid))
		{
			// The reference handed out is counted before the pointer is, as the interface rules
			// ask; the caller owes one release for it.
			face.addRef ();
			*obj = static_cast<IMenuPopupSelector*> (&face);
			return kResultOk;
		}
		return UMenuValue::queryInterface (_iid, obj);
	}
};
using OptionMenuValue = OptionTestValue<UMenuValue>;

class OptionMenuTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	// Builds a wheel message with the fields the option menu reads. A negative distance is a notch
	// down; axis 1 is the one that steps the value, and a nonzero inverted turns the direction
	// round.
	static IPtr<FMessage> wheel (double distance, int32 axis = 1, int32 inverted = 0)
	{
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setFloat ("Distance", distance);
		message->setInt ("Axis", axis);
		message->setInt ("Inverted", inverted);
		return message;
	}
	// Reads the text through getText, so the result is what the control would show for its current
	// value without drawing anything.
	static std::string shownText (UTextDisplay* display)
	{
		String text;
		display->getText (text);
		return text.text8 ();
	}
};

} // namespace

// One click followed through: mark the current item, take the chosen tag, notify once, remove the
// mark. Then the two ways a click leaves the value alone, a dismissed popup and a disabled value.
TEST_F (OptionMenuTest, ATagMenuChecksTheCurrentItemAndTakesTheChosenTag)
{
	auto menu = adoptPtr (new UMenu (u"Rates"));
	menu->appendItem (u"44.1", 10, nullptr);
	menu->appendItem (u"48", 20, nullptr);
	menu->appendItem (u"96", 30, nullptr);
	// In tag mode the value is an item's tag, not its position: 20 names the item at index 1,
	// "48", and choosing index 2 sets 30.
	auto value = adoptPtr (new OptionMenuValue (menu.get (), UMenuValue::kTagMode));
	value->setValue (20);
	auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), 0, value.get (), nullptr));
	EXPECT_EQ (shownText (option.get ()), "48");

	bool checkedWhileOpen = false;
	int32 marked = -1;
	// Runs inside onMouseDown while the menu is open. The check mark is gone once the click
	// returns, so it must be looked at here. The returned item counts as the user's choice, and
	// null as a dismissal.
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point&) -> UMenuItem* {
		checkedWhileOpen = shown->getItem (1)->isChecked () && !shown->getItem (0)->isChecked ();
		marked = HeadlessServices::findPlatformMenu (shown)->markedIndex;
		return shown->getItem (2);
	});
	EXPECT_TRUE (option->onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (checkedWhileOpen);
	EXPECT_EQ (marked, 1) << "the item of the current tag is marked";
	EXPECT_EQ (value->getValue (), 30);
	EXPECT_EQ (value->notified, std::vector<int32> {30});
	// One begin and one final end: the choice is a single, completed edit.
	EXPECT_EQ (value->begins, 1);
	EXPECT_EQ (value->finalEnds, 1);
	EXPECT_FALSE (menu->getItem (1)->isChecked ()) << "the check mark goes again";
	EXPECT_FALSE (option->isPressed ());

	// Dismissed: nothing changes and no edit is bracketed.
	HeadlessServices::setMenuPopupHandler ([] (UMenu*, const Point&) -> UMenuItem* { return nullptr; });
	option->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (value->getValue (), 30);
	EXPECT_EQ (value->begins, 1);

	// A disabled value swallows the click without a popup.
	const int32 popups = HeadlessServices::countMenuPopups ();
	// The popup count is taken just before, as it already includes the two popups opened above;
	// only a difference would show a third.
	value->setEnabled (false);
	EXPECT_TRUE (option->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (HeadlessServices::countMenuPopups (), popups);
}

// A plain number value gets one menu entry per number of its range, so entry i stands for 3 + i.
// With the value at 4 the current entry is index 1.
TEST_F (OptionMenuTest, ANumberMenuListsTheRangeAndNotifiesByStyle)
{
	struct Case
	{
		uint32 style;
		int32 chosenIndex;
		std::vector<int32> notified;
	};
	// Index 2 gives 5 and index 4 gives 7. Index 1 is the current 4, which is notified only with
	// the always-notify or the command style.
	const Case cases[] = {
	    {0, 2, {5}},                            // the third entry of 3..7
	    {0, 1, {}},                             // the current entry again
	    {UOptionMenu::kAlwaysNotify, 1, {4}},   // ... still notifies
	    {UOptionMenu::kCommandMenu, 1, {4}},    // so does a command menu
	    {UOptionMenu::kMenuBreak, 4, {7}},      // the last entry
	};
	for (const Case& c : cases)
	{
		// A new value for each case, so the counters and the notified list start empty.
		auto value = adoptPtr (new OptionIntValue (3, 7));
		value->setValue (4);
		auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), c.style, value.get (), nullptr));
		std::vector<std::string> titles;
		std::vector<bool> checks;
		// The handler refers to this round's locals, so each round installs its own before it
		// clicks.
		HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point&) -> UMenuItem* {
			for (int32 i = 0; i < shown->countItems (); i++)
			{
				titles.push_back (shown->getItem (i)->getTitle ().text8 ());
				checks.push_back (shown->getItem (i)->isChecked ());
			}
			return shown->getItem (c.chosenIndex);
		});
		option->onMouseDown (UPoint (0, 0));
		SCOPED_TRACE (c.style);
		EXPECT_EQ (titles, (std::vector<std::string> {"3", "4", "5", "6", "7"}));
		const bool command = (c.style & UOptionMenu::kCommandMenu) != 0;
		EXPECT_EQ (checks, (std::vector<bool> {false, !command, false, false, false})) << "no check in a command menu";
		EXPECT_EQ (value->notified, c.notified);
		// Holds for the repeated choice too: picking the current entry opens and closes an edit
		// even where nothing is notified.
		EXPECT_EQ (value->begins, 1);
		EXPECT_EQ (value->finalEnds, 1);
	}
}

// Whether a key is taken and whether it changes the value are separate questions. Up at 3 and Pad
// + at 7 are taken though the value stays at its limit; Left, a key with Shift, and any step in a
// command menu are refused.
TEST_F (OptionMenuTest, KeysStepWithinTheRangeUnlessModifiedOrCommands)
{
	struct Case
	{
		uint8 key;
		uint8 modifiers;
		uint32 style;
		int32 start;
		bool taken;
		int32 after;
	};
	const Case cases[] = {
	    {kVKeyHome, 0, 0, 5, true, 3},      {kVKeyEnd, 0, 0, 5, true, 7},
	    {kVKeyUp, 0, 0, 5, true, 4},        {kVKeyPageUp, 0, 0, 5, true, 4},
	    {kVKeySubtract, 0, 0, 5, true, 4},  {kVKeyUp, 0, 0, 3, true, 3},
	    {kVKeyDown, 0, 0, 5, true, 6},      {kVKeyPageDown, 0, 0, 5, true, 6},
	    {kVKeyAdd, 0, 0, 5, true, 6},       {kVKeyAdd, 0, 0, 7, true, 7},
	    {kVKeyLeft, 0, 0, 5, false, 5},     {kVKeyDown, kShiftModifier, 0, 5, false, 5},
	    {kVKeyDown, 0, UOptionMenu::kCommandMenu, 5, false, 5},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new OptionIntValue (3, 7));
		value->setValue (c.start);
		auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), c.style, value.get (), nullptr));
		SCOPED_TRACE (std::to_string (c.key) + " from " + std::to_string (c.start));
		EXPECT_EQ (option->onKey (UKeyCode (0, c.key, c.modifiers)), c.taken);
		EXPECT_EQ (value->getValue (), c.after);
		// Exactly one notification per real change; a step stopped at the end of the range gives
		// none.
		EXPECT_EQ (value->notified.size (), c.after != c.start ? 1u : 0u) << "an unchanged value is not notified";
	}
}

// In a tag menu a key moves to the tag of the neighbouring item, not to the next number, and the
// items may exist only while the control asks for them.
TEST_F (OptionMenuTest, KeysOverAMenuValueMoveBetweenItsChoices)
{
	// A tag menu (the tags need not follow one another) whose items are made
	// just before it opens and dropped after it, as the port menus do.
	class RefilledValue : public OptionMenuValue
	{
	public:
		using OptionMenuValue::OptionMenuValue;
		// Counts how often the items were requested, to show that one key step fills the menu
		// once.
		int32 refills = 0;
		void beforePopup () override
		{
			++refills;
			menu->appendItem (u"Not Connected", 0, nullptr);
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			menu->appendItem (u"In 1", 17, nullptr);
			menu->appendItem (u"In 2", 40, nullptr);
			// Comes after the last item is added, so the range is worked out from the full menu.
			updateRange ();
		}
		// Empties the menu again, so a step that forgot to call this would leave four items
		// behind.
		void afterPopup () override { menu->removeAll (); }
	};
	struct Case
	{
		uint8 key;
		int32 start;
		int32 after;
	};
	// The choices are the tags 0, 17 and 40. The separator also carries tag 0 but is no choice:
	// Down from 0 gives 17 and Up from 17 gives 0. At either end the value stays, as with Pad + at
	// 40.
	const Case cases[] = {
	    {kVKeyDown, 0, 17},  {kVKeyPageDown, 17, 40}, {kVKeyAdd, 40, 40},  {kVKeyUp, 17, 0},
	    {kVKeySubtract, 0, 0}, {kVKeyPageUp, 40, 17}, {kVKeyHome, 40, 0}, {kVKeyEnd, 0, 40},
	    {kVKeyDown, 25, 0} /* naming no item: the first choice */,
	};
	for (const Case& c : cases)
	{
		auto menu = adoptPtr (new UMenu);
		auto value = adoptPtr (new RefilledValue (menu.get (), UMenuValue::kTagMode));
		// Set while the menu is still empty. The value has to keep a number that no item names
		// yet, or the step would start from the wrong place.
		value->setValue (c.start);
		auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), 0, value.get (), nullptr));
		SCOPED_TRACE (std::to_string (c.key) + " from " + std::to_string (c.start));
		EXPECT_TRUE (option->onKey (UKeyCode (0, c.key, 0)));
		EXPECT_EQ (value->getValue (), c.after);
		EXPECT_EQ (value->notified.size (), c.after != c.start ? 1u : 0u);
		EXPECT_EQ (value->refills, 1) << "the items are asked for once";
		EXPECT_EQ (menu->countItems (), 0) << "and given back";
	}
	// The wheel steps such a menu too.
	auto menu = adoptPtr (new UMenu);
	auto value = adoptPtr (new RefilledValue (menu.get (), UMenuValue::kTagMode));
	value->setValue (17);
	auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), 0, value.get (), nullptr));
	// One notch down goes from tag 17 to tag 40, with the same filling and emptying of the menu as
	// for a key.
	EXPECT_EQ (option->handleMessage (wheel (-1.0).get ()), 1);
	EXPECT_EQ (value->getValue (), 40);
	EXPECT_EQ (menu->countItems (), 0);
}

// Without tag mode the value is a flat index in which the separator takes a place: "A" is 0, the
// separator 1 and "B" 2.
TEST_F (OptionMenuTest, TheWheelStepsPastSeparatorsAndIsAlwaysConsumed)
{
	auto menu = adoptPtr (new UMenu);
	menu->appendItem (u"A", 0, nullptr);
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu->appendItem (u"B", 0, nullptr);
	auto value = adoptPtr (new OptionMenuValue (menu.get (), 0));
	auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), 0, value.get (), nullptr));

	EXPECT_EQ (option->handleMessage (wheel (-1.0).get ()), 1);
	EXPECT_EQ (shownText (option.get ()), "B") << "a notch down moves to the next entry, past the separator";
	EXPECT_EQ (value->begins, 1);
	// Only the non-final counter rises.
	EXPECT_EQ (value->otherEnds, 1) << "a wheel step ends its edit not final";
	// The same distance of -1 as before, but with the inverted flag set it counts as a notch up,
	// from index 2 back to 0.
	EXPECT_EQ (option->handleMessage (wheel (-1.0, 1, 1).get ()), 1);
	EXPECT_EQ (shownText (option.get ()), "A") << "inverted";
	// The arrow keys pass over the separator too.
	EXPECT_TRUE (option->onKey (UKeyCode (0, kVKeyDown, 0)));
	// The value goes from 0 straight to 2, never resting on the separator's index 1.
	EXPECT_EQ (value->getValue (), 2);
	EXPECT_TRUE (option->onKey (UKeyCode (0, kVKeyUp, 0)));
	EXPECT_EQ (value->getValue (), 0);

	// Consumed without effect: the other axis, a tiny distance, "nowheel".
	EXPECT_EQ (option->handleMessage (wheel (-1.0, 2).get ()), 1);
	EXPECT_EQ (option->handleMessage (wheel (0.00001).get ()), 1);
	// The bit is added to the present style, so the other style bits stay as they are.
	option->setStyle (option->getStyle () | UOptionMenu::kNoWheel);
	EXPECT_EQ (option->handleMessage (wheel (-1.0).get ()), 1);
	EXPECT_EQ (shownText (option.get ()), "A");
	// The two came from the two wheel steps that moved the value. Neither the arrow keys nor the
	// three wheel messages without effect opened an edit.
	EXPECT_EQ (value->begins, 2);

	// A reversed range turns the direction round.
	auto reversed = adoptPtr (new OptionIntValue (0, 9));
	// In a normal range a notch up lowers the number; with the range reversed the same notch
	// raises it, here from 5 to 6.
	reversed->setKind (UValueFlags::kKindReverseRange);
	reversed->setValue (5);
	auto plain = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), 0, reversed.get (), nullptr));
	plain->handleMessage (wheel (1.0).get ());
	EXPECT_EQ (reversed->getValue (), 6);
}

// Covers what a control shows and owns by itself: the text of a command menu, the value made when
// none is given, and the width left for the field beside the arrow.
TEST_F (OptionMenuTest, ShownTextsOwnValuesAndFieldRectangles)
{
	auto menu = adoptPtr (new UMenu (u"Actions"));
	menu->appendItem (u"Run", 1, nullptr);
	auto command = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), UOptionMenu::kCommandMenu, menu.get (), u"Title",
	                                          -1, 0));
	EXPECT_EQ (shownText (command.get ()), "Actions") << "the menu's title";
	EXPECT_EQ (command->getMenu (), menu.get ());
	auto untitled = adoptPtr (new UMenu);
	// Swaps in a menu with no title, which leaves the control's own title as the text to show.
	command->setMenu (untitled.get ());
	EXPECT_EQ (shownText (command.get ()), "Title") << "else the view's name";

	auto own = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), 0, static_cast<UValue*> (nullptr), nullptr));
	// An assertion that ends the test on failure, because the next line goes through the menu of
	// this value.
	ASSERT_NE (asMenuValue (own->getValue ()), nullptr) << "an own empty menu value";
	EXPECT_EQ (own->getMenu ()->countItems (), 0);

	// Field rectangle: the arrow strip by the look; the whole frame with "rollover".
	const struct
	{
		uint32 style;
		int32 right;
	} fields[] = {{0, 80 - 12}, {UOptionMenu::kNoDropdown, 80}, {UOptionMenu::kRollover, 80}, {UTextDisplay::kLed, 80 - 7}};
	// The field's right edge is the frame's 80 less the arrow strip: 68 in the plain look, 73 with
	// the narrow strip of the LED look, and the full 80 where no strip is kept free.
	for (const auto& f : fields)
	{
		auto field = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), f.style, static_cast<UValue*> (nullptr), nullptr));
		EXPECT_EQ (field->getClientRect ().right, f.right) << f.style;
	}
}

// Counts the strings drawn, since an empty field shows in the drawing calls.
TEST_F (OptionMenuTest, HideFirstDrawsAnEmptyFieldAtTheMinimum)
{
	auto value = adoptPtr (new OptionIntValue (0, 2));
	auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), UOptionMenu::kHideFirst, value.get (), nullptr));
	// Draws the option once under a temporary root view and returns how many strings were drawn.
	// The root carries the recording device, and the option's draw reaches it through its parent.
	auto strings = [&] {
		auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 200, 50)));
		// Paired with the release below: the extra reference spans the option's stay under the
		// root, so the pointer held by the test outlives it.
		option->addRef ();
		root->addView (option.get ());
		uitest::RecordingDrawDevice recorder;
		root->setDrawDevice (&recorder);
		option->draw (URect (0, 0, 80, 16));
		// The recorder is a local of this lambda, so the root must let go of it before it is
		// destroyed.
		root->setDrawDevice (nullptr);
		root->removeView (option.get ());
		option->release ();
		int32 count = 0;
		// Searching backwards from position 0 can match only at the very start, so this counts the
		// calls whose text begins with "drawString".
		for (const std::string& call : recorder.calls)
			count += call.rfind ("drawString", 0) == 0 ? 1 : 0;
		return count;
	};
	EXPECT_EQ (strings (), 0) << "the minimum shows nothing";
	// One above the minimum of 0, so the entry has a text to show again.
	value->setValue (1);
	EXPECT_EQ (strings (), 1);
}

// A toggle steps by one and wraps: in 1..5 a step up from 5 gives 1, and a step down from 1 gives
// 5.
TEST_F (OptionMenuTest, TogglesStepAndWrapAtTheEnds)
{
	struct Case
	{
		uint32 style;
		int32 start;
		int32 after;
	};
	const Case cases[] = {
	    {0, 3, 4}, {0, 5, 1}, {UOptionToggle::kDecrement, 3, 2}, {UOptionToggle::kDecrement, 1, 5},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new OptionIntValue (1, 5));
		value->setValue (c.start);
		auto toggle = adoptPtr (new UOptionToggle (URect (0, 0, 60, 16), c.style, value.get (), nullptr));
		EXPECT_TRUE (toggle->onMouseDown (UPoint (2, 2)));
		EXPECT_EQ (value->getValue (), c.after) << c.style << " from " << c.start;
		EXPECT_EQ (value->begins, 0) << "no bracket without the value's edit notification";
	}

	// The own boolean value jumps to its maximum and wraps back; with edit
	// notification the click is one bracket.
	auto toggle = adoptPtr (new UOptionToggle (URect (0, 0, 60, 16), 0, nullptr, nullptr));
	// A plain pointer to the value the toggle made for itself; it is used only while the toggle is
	// alive.
	UValue* own = toggle->getValue ();
	toggle->onMouseDown (UPoint (2, 2));
	EXPECT_EQ (own->getValue (), 1);
	toggle->onMouseDown (UPoint (2, 2));
	EXPECT_EQ (own->getValue (), 0);

	auto bracketed = adoptPtr (new OptionIntValue (0, 2));
	// Switches on the value's edit notification, the one difference from the cases above, where a
	// click opened no bracket.
	bracketed->setFlag2000 (true);
	auto stepping = adoptPtr (new UOptionToggle (URect (0, 0, 60, 16), 0, bracketed.get (), nullptr));
	stepping->onMouseDown (UPoint (2, 2));
	EXPECT_EQ (bracketed->begins, 1);
	// The bracket is already closed when onMouseDown returns.
	EXPECT_EQ (bracketed->finalEnds, 1);
	EXPECT_EQ (bracketed->getValue (), 1);

	// A disabled value: swallowed, unchanged.
	bracketed->setEnabled (false);
	EXPECT_TRUE (stepping->onMouseDown (UPoint (2, 2)));
	EXPECT_EQ (bracketed->getValue (), 1);
}

// The popup list runs a modal loop inside the click, so a timer is set first to inspect the open
// list and then send the key that ends it.
TEST_F (OptionMenuTest, APopupListSelectsTheCurrentRowAndChoosesByReturn)
{
	auto value = adoptPtr (new OptionIntValue (3, 7));
	value->setValue (5);
	auto option = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), UOptionMenu::kPopupSelect, value.get (), nullptr));
	option->setPopupRect (URect (0, 0, 90, 60));
	// A start value that is no row, so a timer that never ran cannot pass for a selection.
	int32 selectedWhenOpen = -2;
	int32 rows = 0;
	int32 width = 0;
	// The callback needs the timer's id to stop it, but the id is known only after addTimer
	// returns. Both therefore go through this shared number.
	auto timer = std::make_shared<int32> (0);
	// Arms one key press for the next popup. The key is captured by value, because this call has
	// returned long before the timer fires.
	auto act = [&] (uint8 key) {
		*timer = scope.platform ().addTimer (20, [&, key] {
			// Makes the timer fire once only; left running, it would come back after the popup is
			// closed.
			scope.platform ().removeTimer (*timer);
			UPopupWindow* window = UPopupSelector::getOpenWindow ();
			ASSERT_NE (window, nullptr);
			auto* list = FCast<UStringList> (window->getChildAt (0));
			if (!list) // inside the popup's scroll view
				list = FCast<UStringList> (window->getChildAt (0)->getChildAt (0));
			ASSERT_NE (list, nullptr);
			// The list is read before the key is sent, because the key closes the popup.
			selectedWhenOpen = list->getFirstSelectedRow ();
			rows = list->countStrings ();
			width = list->getFrame ().getWidth ();
			window->onKeyDown (UKeyCode (0, key, 0));
		});
	};
	act (kVKeyEscape);
	option->onMouseDown (UPoint (0, 0));
	// Rows count from 0 at the minimum, so 5 in 3..7 is row 5 - 3 = 2.
	EXPECT_EQ (selectedWhenOpen, 2) << "the third row for 5 of 3..7";
	EXPECT_EQ (rows, 5);
	EXPECT_GE (width, 90) << "the popup rectangle's width and the scroll bar";
	EXPECT_EQ (value->begins, 0) << "dismissed: no edit";

	// Return chooses the selected row; the list notifies even an unchanged choice.
	act (kVKeyReturn);
	option->onMouseDown (UPoint (0, 0));
	EXPECT_EQ (value->getValue (), 5);
	// Unlike the menu, which needs the always-notify or command style for this, the list notifies
	// the current choice again.
	EXPECT_EQ (value->notified, std::vector<int32> {5});
	EXPECT_EQ (value->finalEnds, 1);

	// A menu value with its own popup shows that instead of the list.
	auto self = adoptPtr (new SelfPopupValue);
	auto owner = adoptPtr (new UOptionMenu (URect (0, 0, 80, 16), UOptionMenu::kPopupSelect, self.get (), nullptr));
	owner->onMouseDown (UPoint (0, 0));
	// The popup was asked for once and was given the option menu itself as its control.
	EXPECT_EQ (self->face.shownFor, std::vector<UControl*> {owner.get ()});
	EXPECT_EQ (self->face.refs, 1) << "the face's reference is given back";
	// No list window is left open, as the value's own popup took its place.
	EXPECT_EQ (UPopupSelector::getOpenWindow (), nullptr);
}

// Tab reaches a dialog's option menus, which carry no title of their own
// (a label beside them, "no-title"), in a window the user types in (a
// modal dialog, a panel flagged to take the keys: Settings), and shows the
// focus on them; a command menu never, nor a menu of a window that is
// not typed in (the mixer's strips keep Space for the transport).
TEST_F (OptionMenuTest, TabReachesADialogsMenusAndShowsTheirFocus)
{
	struct Case
	{
		const char* what;
		int32 type;
		// Sets the window flag that lets a window which is no dialog take typed keys; the two
		// floating window cases with the LED look differ only in this.
		bool takesKeys;
		uint32 style;
		bool reached;
	};
	// The pairs differ in one point each: the command style shuts a menu out even in a dialog, and
	// a floating window lets Tab in only with the flag.
	const Case cases[] = {
	    {"a dialog's menu", UWindow::kModalDialog, false, UTextDisplay::kNoTitle | UTextDisplay::kLed, true},
	    {"a typed-in panel's menu", UWindow::kFloatingWindow, true, UTextDisplay::kNoTitle | UTextDisplay::kLed, true},
	    {"a dialog's bordered menu", UWindow::kModalDialog, false, UTextDisplay::kNoTitle | UTextDisplay::kBorder, true},
	    {"a dialog's command menu", UWindow::kModalDialog, false, uint32 (UTextDisplay::kNoTitle) | uint32 (UOptionMenu::kCommandMenu),
	     false},
	    {"a tool panel's menu", UWindow::kFloatingWindow, false, UTextDisplay::kNoTitle | UTextDisplay::kLed, false},
	    {"a document window's menu", UWindow::kDocumentWindow, false, UTextDisplay::kNoTitle | UTextDisplay::kLed, false},
	};
	UDesktop* desktop = UDesktop::instance ();
	// Everything below goes through the desktop, so without one the test stops here.
	ASSERT_NE (desktop, nullptr);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 200), 0, u"Dialog", c.type));
		window->setWindowFlag (UWindow::kTakesKeys, c.takesKeys);
		// The three controls are added in the order button, option, button, and Tab follows it:
		// from "Reset" the option comes next if it takes the focus, else "OK".
		auto* before = new UTextButton (URect (10, 10, 90, 30), nullptr, u"Reset", 0);
		auto value = adoptPtr (new OptionIntValue (0, 3));
		auto* option = new UOptionMenu (URect (100, 10, 220, 30), c.style, value.get (), u"blockSize");
		auto* after = new UTextButton (URect (230, 10, 290, 30), nullptr, u"OK", 0);
		window->addView (before);
		window->addView (option);
		window->addView (after);
		window->open ();
		before->takeFocus ();
		// The Tab result means something only if the focus really starts on the first button.
		ASSERT_EQ (desktop->getFocusView (), before);
		EXPECT_TRUE (desktop->onKeyDown (UKeyCode (0, kVKeyTab, 0)));
		// Compared as a truth value, so a single line covers both the menus that must be reached
		// and those that must not.
		EXPECT_EQ (desktop->getFocusView () == option, c.reached);
		if (c.reached)
		{
			// The focus shows: the focus pen round a plain field, the
			// scheme's outline round a bordered one.
			uitest::RecordingDrawDevice recorder;
			window->setDrawDevice (&recorder);
			option->drawFocus (true);
			// The recorder ends with this block, so the window must not keep it as its device.
			window->setDrawDevice (nullptr);
			EXPECT_FALSE (recorder.calls.empty ()) << "no focus ring drawn";
			// Down steps the focused menu; Tab goes on to the next control.
			EXPECT_TRUE (option->onKeyDown (UKeyCode (0, kVKeyDown, 0)));
			EXPECT_EQ (value->getValue (), 1);
			EXPECT_TRUE (desktop->onKeyDown (UKeyCode (0, kVKeyTab, 0)));
			// Having the focus does not trap it: Tab is left to the desktop and moves on.
			EXPECT_EQ (desktop->getFocusView (), after);
		}
		else
			EXPECT_EQ (desktop->getFocusView (), after) << "passed over";
		// Closed within the round, so the next case opens its own window without this one still
		// standing.
		window->doClose ();
	}
}
