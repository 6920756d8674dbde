#include "ui/controls/ustringlistpanel.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ustringlist.h"
#include "ui/views/udialog.h"

#include <gtest/gtest.h>

namespace
{

TEST (StringListPanel, ComponentsMakeItByClassIdAndFillItsWindow)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	FUnknown* made = ClassFactory::instance ()->createInstance (IStringListPanel::iid);
	ASSERT_NE (made, nullptr);
	IStringListPanel* panel = nullptr;
	ASSERT_EQ (made->queryInterface (IStringListPanel::iid, (void**)&panel), kResultOk);
	made->release ();

	// Nothing to show or fill before open.
	EXPECT_EQ (panel->show (true), IStringListPanel::kNoWindow);
	EXPECT_EQ (panel->addString (u"x"), IStringListPanel::kNoWindow);
	EXPECT_EQ (panel->clear (), IStringListPanel::kNoWindow);
	EXPECT_EQ (panel->getCount (), 0);

	EXPECT_EQ (panel->open (nullptr), IStringListPanel::kOk);
	EXPECT_EQ (panel->open (nullptr), IStringListPanel::kFalse);
	auto* object = static_cast<UStringListPanel*> (panel);
	ASSERT_NE (object->getWindow (), nullptr);
	EXPECT_EQ (object->getWindow ()->getWidth (), 500);
	EXPECT_EQ (object->getList ()->getFrame (), URect (8, 8, 492, 492));
	EXPECT_EQ (panel->addString (u"one"), IStringListPanel::kOk);
	panel->addString (u"two");
	EXPECT_EQ (panel->getCount (), 2);
	EXPECT_EQ (panel->clear (), IStringListPanel::kOk);
	EXPECT_EQ (panel->getCount (), 0);
	EXPECT_EQ (panel->show (true), IStringListPanel::kOk);
	EXPECT_TRUE (object->getWindow ()->isOpen ());
	EXPECT_EQ (panel->show (false), IStringListPanel::kOk);
	EXPECT_FALSE (object->getWindow ()->isOpen ());
	panel->release (); // a window not shown goes with the panel
}

} // namespace
