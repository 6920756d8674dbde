/*
 * Checks that skin-dependent objects follow their sources: colours after a skin reload, and a
 * dependent content view after its value changes. The fixture makes its own wizard the current one
 * for each test and puts the previous one back afterwards. Skins are given as inline text through
 * load, and the expected frames follow from the template sizes in that text.
 */
#include "ui/views/udependentcontentview.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/graphics/uskincolor.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct SkinFollowTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	uitest::SkinServicesScope services;
	UIWizard wizard;
	UIWizard* previous = nullptr;

	void SetUp () override { previous = UIWizard::setCurrent (&wizard); }
	// Runs before the members are destroyed, so the current wizard never points to the fixture's
	// dead one.
	void TearDown () override { UIWizard::setCurrent (previous); }
	void load (const std::string& text)
	{
		String error, context;
		ASSERT_TRUE (wizard.loadSkinText (text.data (), int32 (text.size ()), false, error, context))
		    << String (error).text8 ();
	}
};

} // namespace

TEST_F (SkinFollowTest, SkinColoursFollowAReload)
{
	load (R"(<skin><scheme><color name="meterBack" value="#102030"/></scheme></skin>)");
	USkinColor back ("meterBack", UColor (0xFF0000FFu));
	USkinColor red ("#FF0000", UColor (0xFF0000FFu));
	// The name is in neither skin, so the given fallback colour is expected before and after the
	// reload.
	USkinColor none ("noSuchColour", UColor (0xFF00FF00u));
	EXPECT_EQ (back.getARGB (), 0xFF102030u);
	EXPECT_EQ (red.getARGB (), 0xFFFF0000u);
	EXPECT_EQ (none.getARGB (), 0xFF00FF00u);
	EXPECT_STREQ (back.getClassName (), "UColor");
	load (R"(<skin><scheme><color name="meterBack" value="#405060"/></scheme></skin>)");
	// The same object gives the new colour without being constructed again.
	EXPECT_EQ (back.getARGB (), 0xFF405060u);
	EXPECT_EQ (none.getARGB (), 0xFF00FF00u);
}

TEST_F (SkinFollowTest, DependentContentRebuildsWhenItsValueChanges)
{
	load (R"(<skin><templates><template name="Content" size="0,0,60,20"><view size="0,0,10,10"/></template>
<template name="Wide" size="0,0,90,30"/></templates></skin>)");
	auto owner = IPtr<FController>::adopt (new FController);
	auto value = IPtr<UIntValue>::adopt (new UIntValue (0, 3));
	auto view = IPtr<UDependentContentView>::adopt (
	    new UDependentContentView (URect (5, 5, 6, 6), value.get (), "Content", owner.get (), nullptr, &wizard, 0));
	UView* first = view->getContent ();
	ASSERT_NE (first, nullptr);
	// The top left corner stays and the 60 x 20 template sets the size: 5 + 60 = 65 and 5 + 20 =
	// 25.
	EXPECT_EQ (view->getFrame (), URect (5, 5, 65, 25)); // fits its content
	// The same template again: a new content view all the same.
	value->setValue (1);
	// Delivers deferred change messages now, so that the rebuild has run before the checks below.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_NE (view->getContent (), nullptr);
	// A count of one shows that the old content was taken out and not merely covered.
	EXPECT_EQ (view->countChildren (), 1);

	// Growing by the content's change of size.
	auto grows = IPtr<UDependentContentView>::adopt (new UDependentContentView (
	    URect (0, 0, 100, 50), value.get (), "Content", owner.get (), nullptr, &wizard,
	    UDependentContentView::kSizeByContent));
	// There was no earlier content, so the full 60 x 20 is added to 100 x 50.
	EXPECT_EQ (grows->getFrame (), URect (0, 0, 160, 70));

	// A missing sub-controller: nothing shown, zero size.
	auto empty = IPtr<UDependentContentView>::adopt (new UDependentContentView (
	    URect (3, 4, 50, 50), value.get (), "Content", owner.get (), "missing", &wizard, 0));
	EXPECT_EQ (empty->getContent (), nullptr);
	// Right and bottom fall back to left and top, so the position (3, 4) is kept.
	EXPECT_EQ (empty->getFrame (), URect (3, 4, 3, 4));
}
