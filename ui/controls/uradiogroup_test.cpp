/*
 * Checks the radio groups by changing one value and reading what the others became. The tests put
 * controls into a headless test window, set a value, call flush to deliver the deferred updates,
 * and compare the group's index with the on/off values of its members, in both directions. They
 * also cover the range a group gives its value, a member control that changes its value, and the
 * keys and wheel axes that are taken.
 */
#include "ui/controls/uradiogroup.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/uswitch.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

// Members are destroyed in reverse order, so the window goes before the controller, and the
// headless scope goes last.
struct RadioTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<uitest::TestWindow> window;

	void SetUp () override
	{
		UpdateHandler::instance ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Radio"));
		window->open ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
	static void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
	/** A group of on/off switches (each with a value of its own). */
	URadioGroup* makeGroup (UValue* value, uint32 style, int32 members)
	{
		auto* group = new URadioGroup (URect (0, 0, 200, 100), u"Mode", value, style, URect (0, 0, 20, 20));
		for (int32 i = 0; i < members; i++)
		{
			// Only the switch keeps this value once the pointer goes out of scope at the end of
			// the pass; the test of a gone value depends on that.
			auto own = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
			group->addView (new USwitch (URect (0, 0, 20, 20), own.get (), nullptr, USwitchBase::kOnOff));
		}
		return group;
	}
};

} // namespace

TEST_F (RadioTest, GroupsKeepOneMemberOn)
{
	auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 5));
	URadioGroup* group = makeGroup (value.get (), UViewLayouter::kHorizontal, 3);
	window->addView (group);
	ASSERT_EQ (group->countMembers (), 3);
	// Three members have the indices 0 to 2, so the maximum goes from 5 to 2.
	EXPECT_EQ (value->getMax (), 2) << "the range grows with the members";
	group->getMemberValue (1)->setValueAndNotify (1);
	flush ();
	EXPECT_EQ (value->getValue (), 1);
	EXPECT_EQ (group->getMemberValue (0)->getValue (), 0);
	EXPECT_EQ (group->getMemberValue (2)->getValue (), 0);
	// The other direction: the index moves from 1 to 0, so member 0 has to come on and member 1 go
	// off.
	value->setValue (0);
	flush ();
	EXPECT_EQ (group->getMemberValue (0)->getValue (), 1);
	EXPECT_EQ (group->getMemberValue (1)->getValue (), 0);
	// The group had cut the maximum to 2, so it is raised again before the index 4 is set.
	value->setMax (5);
	value->setValue (4); // past the last member: all off
	flush ();
	for (int32 i = 0; i < 3; i++)
		EXPECT_EQ (group->getMemberValue (i)->getValue (), 0);

	// A vertical wheel over a horizontal group is left alone.
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setInt ("Axis", 1);
	wheel->setFloat ("Distance", 1.0);
	EXPECT_EQ (group->handleMessage (wheel.get ()), 0);
	wheel->setInt ("Axis", 2);
	EXPECT_EQ (group->handleMessage (wheel.get ()), 1);

	// respectValue: the range comes from the members when attached.
	auto fixed = IPtr<UIntValue>::adopt (new UIntValue (0, 9));
	// Four members have the indices 0 to 3, so 9 has to become 3.
	URadioGroup* respecting = makeGroup (fixed.get (), URadioGroup::kRespectValue, 4);
	window->addView (respecting);
	EXPECT_EQ (fixed->getMax (), 3);
}

TEST_F (RadioTest, AMemberWhoseValueWentIsFollowedToItsFreshValue)
{
	auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 0));
	URadioGroup* group = makeGroup (value.get (), 0, 2);
	window->addView (group);
	auto* second = static_cast<UControl*> (group->getChildAt (1));
	// The switch takes another value; its old one (held by nobody else) goes.
	auto fresh = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	second->setValue (fresh.get ());
	EXPECT_EQ (group->getMemberValue (1), nullptr) << "the gone value is dropped at once";
	// Null is an interim state: the fresh value is picked up only after the headless platform has
	// moved on.
	scope.platform ().advance (50);
	EXPECT_EQ (group->getMemberValue (1), fresh.get ());
	// Shows that the group observes the fresh value and does not merely store it: switching it on
	// has to move the index to 1.
	fresh->setValueAndNotify (1);
	flush ();
	EXPECT_EQ (value->getValue (), 1);
}

TEST_F (RadioTest, GroupControlsAndValueGroups)
{
	const char16* const names[] = {u"Off", u"Punch", u"Loop", nullptr};
	auto choice = IPtr<UStringListValue>::adopt (new UStringListValue (names));
	choice->setValue (0);
	auto* control = new URadioGroupControl (URect (0, 0, 90, 60), 0, choice.get (), nullptr);
	window->addView (control);
	ASSERT_EQ (control->countButtons (), 3);
	EXPECT_EQ (control->getButton (1)->getFrame ().top, 20) << "stacked, a third of the height each";
	EXPECT_EQ (control->getButton (0)->getIntValue (), 1);
	// Only the button's own value is touched; the list's index has to follow to 2 and button 0 has
	// to go off.
	control->getButton (2)->getValue ()->setValueAndNotify (1);
	flush ();
	EXPECT_EQ (choice->getValue (), 2);
	EXPECT_EQ (control->getButton (0)->getIntValue (), 0);

	// A radio button takes Space but not Return.
	UControl* button = control->getButton (1);
	EXPECT_FALSE (button->onKeyDown (UKeyCode (0, kVKeyReturn, 0)));
	EXPECT_TRUE (button->onKeyDown (UKeyCode (u' ', kVKeySpace, 0)));
	flush ();
	EXPECT_EQ (choice->getValue (), 1);
	// The platform's radio button likewise; a choice disabled while its
	// button has the focus is not chosen by Space.
	auto platformValue = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto platformButton = adoptPtr (new UPlatformRadioButton (URect (0, 0, 90, 20), platformValue.get (), u"Tape"));
	EXPECT_FALSE (platformButton->onKeyDown (UKeyCode (0, kVKeyReturn, 0)));
	platformValue->setEnabled (false);
	EXPECT_TRUE (platformButton->onKeyDown (UKeyCode (u' ', kVKeySpace, 0)));
	EXPECT_EQ (platformValue->getValue (), 0);
	platformValue->setEnabled (true);
	EXPECT_TRUE (platformButton->onKeyDown (UKeyCode (u' ', kVKeySpace, 0)));
	EXPECT_EQ (platformValue->getValue (), 1);

	auto group = IPtr<URadioValueGroup>::adopt (new URadioValueGroup);
	auto a = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	auto b = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	group->addValue (a.get (), u"Tape");
	// Without a name the position serves as the entry text, here "1", the same digits findValue
	// takes below.
	group->addValue (b.get (), nullptr);
	EXPECT_EQ (group->findValue ("1"), b.get ());
	EXPECT_EQ (group->findValue ("x"), nullptr);
	EXPECT_EQ (String (group->getIndexValue ()->getStringAt (1)), String (u"1"));
	a->setValueAndNotify (1);
	flush ();
	EXPECT_EQ (group->getIndexValue ()->getValue (), 0);
	b->setValueAndNotify (1);
	flush ();
	EXPECT_EQ (a->getValue (), 0);
	EXPECT_EQ (group->getIndexValue ()->getValue (), 1);
	// Setting the index works backwards: entry 0 turns a on again after b had turned it off.
	group->findValue ("index")->setValueAndNotify (0);
	flush ();
	EXPECT_EQ (a->getValue (), 1);
}
