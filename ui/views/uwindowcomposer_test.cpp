#include "ui/views/uwindowcomposer.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/uextensibleview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Parts: a centre, three switchable left parts around a fixed one, an
// inner top part, two right parts in the group "side" and a second centre.
const char8* const kComposerSkin = R"(<skin>
<windowcomposer name="main" storage-id="ComposerTest">
 <item name="Centre" location="center"/>
 <item name="L0" location="left" style="optional" title="Left zero"/>
 <item name="Fixed" location="left"/>
 <item name="L1" location="left" value="browser" style="default-show"/>
 <item name="L2" location="left" style="optional"/>
 <item name="T0" location="top inner" style="optional sizable"/>
 <item name="R0" location="right" style="optional" exclusive="side"/>
 <item name="R1" location="right" style="optional" exclusive="side"/>
 <item name="Second" location="center"/>
 <item name="Nowhere" style="optional"/>
</windowcomposer>
<windowcomposer name="plain"><item name="Centre" location="center"/></windowcomposer>
<templates>
<template name="Centre" size="0,0,100,50"><view name="core" size="0,0,100,50"/></template>
<template name="Second" size="0,0,10,10"/>
<template name="L0" size="0,0,20,50"/><template name="L1" size="0,0,20,50"/><template name="L2" size="0,0,20,50"/>
<template name="T0" size="0,0,100,20"/><template name="R0" size="0,0,20,50"/><template name="R1" size="0,0,20,50"/>
</templates></skin>)";

class WindowComposerTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = nullptr;
	IPtr<FController> host = IPtr<FController>::adopt (new FController);

	void SetUp () override
	{
		previous = UIWizard::setCurrent (&wizard);
		String error, context;
		ASSERT_TRUE (wizard.loadSkinText (kComposerSkin, (int32)std::strlen (kComposerSkin), false, error, context)) << error.text8 ();
		FDefaultPool::instance ().removeGroup ("ComposerTest", 0);
	}
	void TearDown () override
	{
		host = nullptr;
		FDefaultPool::instance ().removeGroup ("ComposerTest", 0);
		UIWizard::setCurrent (previous);
	}
	IPtr<UWindowComposerDescription> describe (const char8* name)
	{
		return IPtr<UWindowComposerDescription>::adopt (
		    UWindowComposerDescription::find (wizard.getDescription (), name));
	}
	UWindowComposerItem* item (UWindowComposerDescription* d, const char8* name)
	{
		for (int32 i = 0; i < d->countItems (); i++)
			if (d->getItem (i)->templateName == name)
				return d->getItem (i);
		return nullptr;
	}
};

} // namespace

// Items read their words; an item without "location" is left out. Show
// values are numbered per side among the switchable parts only; a part's
// "value" name finds its show value; titles go into the title values.
TEST_F (WindowComposerTest, ItemsValuesAndNames)
{
	auto d = describe ("main");
	ASSERT_TRUE (d);
	EXPECT_EQ (d->countItems (), 9) << "the item without location is ignored";
	EXPECT_EQ (d->getComposerName (), "ComposerTest");
	UWindowComposerItem* t0 = item (d.get (), "T0");
	EXPECT_EQ (t0->location, 0x22);
	EXPECT_EQ (t0->style, 0x5);

	auto c = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), host.get ()));
	EXPECT_EQ (item (d.get (), "L0")->showValueName, "show-left0");
	EXPECT_EQ (item (d.get (), "Fixed")->showValueName, "") << "not switchable: no number";
	EXPECT_EQ (item (d.get (), "L1")->showValueName, "show-left1");
	EXPECT_EQ (item (d.get (), "L2")->showValueName, "show-left2");
	EXPECT_EQ (t0->showValueName, "show-top0");
	EXPECT_EQ (item (d.get (), "Centre")->showValueName, "");
	EXPECT_EQ (c->findValue ("browser"), c->findValue ("show-left1"));
	EXPECT_EQ (c->findValue ("show-left1")->getIntValue (), 1) << "default-show";
	EXPECT_EQ (c->findValue ("show-left0")->getIntValue (), 0);
	auto* title = FCast<UStringValue> (c->findValue ("title-left0"));
	ASSERT_NE (title, nullptr);
	EXPECT_EQ (String (title->getText ()), String ("Left zero"));
	EXPECT_EQ (c->findValue ("nothing"), nullptr);
	EXPECT_EQ (host->getObject ("ComposerTest"), static_cast<IController*> (c.get ()))
	    << "reachable in the host under the storage ID";
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("WindowComposer"), nullptr)
	    << "no panel for a composer with a storage ID";
	EXPECT_EQ (UWindowComposerController::extensionStyle (*t0), 0x408 | 0x4001 | 0x200);
	EXPECT_EQ (UWindowComposerController::extensionStyle (*item (d.get (), "Fixed")), 0x420);
}

// Switching on a part of an exclusive group switches the others off;
// switching off changes nothing else.
TEST_F (WindowComposerTest, ExclusiveGroups)
{
	auto d = describe ("main");
	auto c = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), host.get ()));
	UValue* r0 = c->findValue ("show-right0");
	UValue* r1 = c->findValue ("show-right1");
	r0->setValueAndNotify (1);
	EXPECT_EQ (r0->getIntValue (), 1);
	r1->setValueAndNotify (1);
	EXPECT_EQ (r1->getIntValue (), 1);
	EXPECT_EQ (r0->getIntValue (), 0);
	c->findValue ("show-left0")->setValueAndNotify (1);
	EXPECT_EQ (r1->getIntValue (), 1) << "another group";
	r1->setValueAndNotify (0);
	EXPECT_EQ (r0->getIntValue (), 0);
}

// The choice is stored under the storage ID when the controller goes and
// read back by the next one; foreign settings are ignored.
TEST_F (WindowComposerTest, TheChoiceIsRemembered)
{
	auto d = describe ("main");
	{
		auto c = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), nullptr));
		c->findValue ("show-left0")->setValue (1);
		c->findValue ("show-left1")->setValue (0);
	}
	ASSERT_NE (FDefaultPool::instance ().getObject ("ComposerTest", "window-composer"), nullptr);
	auto again = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), nullptr));
	EXPECT_EQ (again->findValue ("show-left0")->getIntValue (), 1);
	EXPECT_EQ (again->findValue ("show-left1")->getIntValue (), 0);
	EXPECT_EQ (again->saveAttributes (nullptr), kInvalidArgument);

	FDefaultPool::instance ().setObject ("ComposerTest", "window-composer", new URect, 0);
	auto foreign = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), nullptr));
	EXPECT_EQ (foreign->findValue ("show-left1")->getIntValue (), 1) << "the default stays";
}

// Parts are composed centre first, inner parts of every side before the
// outer ones, each side from the last declared; the first centre is the
// core and a second one is ignored. Without a storage ID the panel
// template is added to the skin.
TEST_F (WindowComposerTest, OrderAndComposition)
{
	auto d = describe ("main");
	auto c = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), host.get ()));
	std::vector<std::string> order;
	for (UWindowComposerItem* each : c->orderItems ())
		order.push_back (each->templateName);
	EXPECT_EQ (order, (std::vector<std::string> {"Centre", "T0", "L2", "L1", "Fixed", "L0", "R1", "R0"}));

	uitest::TestWindowView window (URect (0, 0, 300, 200));
	auto* view = new UWindowComposerView (URect (0, 0, 300, 200), c.get ());
	window.addView (view);
	view->attached (&window);
	ASSERT_TRUE (view->isComposed ());
	ASSERT_EQ (view->countChildren (), 1);
	UView* outer = view->getFirstChild ();
	EXPECT_EQ (outer->getFrame (), URect (0, 0, 300, 200));
	EXPECT_EQ (outer->getSizeMode (), 0xF00u);
	// Unwrapping from the outside: R0 is the last wrapper, the centre the core.
	auto* last = FCast<UExtensibleView> (outer);
	ASSERT_NE (last, nullptr);
	EXPECT_TRUE (last->isExtended () == false) << "R0 is off";
	int32 depth = 0;
	UView* inner = outer;
	while (auto* extensible = FCast<UExtensibleView> (inner))
	{
		inner = extensible->getBaseView ();
		depth++;
	}
	EXPECT_EQ (depth, 6) << "\"Fixed\" has no template: skipped";
	EXPECT_EQ (inner->countChildren (), 1) << "the first centre (with its view) is the core, not the empty second one";
	auto* firstChild = view->getFirstChild ();
	view->attached (&window);
	EXPECT_EQ (view->getFirstChild (), firstChild) << "composed once";

	auto plain = describe ("plain");
	EXPECT_EQ (plain->getComposerName (), "window-composer");
	auto panelOwner = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (plain.get (), nullptr));
	EXPECT_NE (wizard.getDescription ()->findTemplate ("WindowComposer"), nullptr);
	EXPECT_EQ (FDefaultPool::instance ().getObject ("window-composer", "window-composer"), nullptr);
}

// The host may go while a composer view still holds the composer: the
// composer forgets it and composes without it. Show values kept by
// switches past the composer no longer report to it, and a copied
// composer's show values report to the copy.
TEST_F (WindowComposerTest, TheHostAndTheComposerMayGoFirst)
{
	auto d = describe ("main");
	auto c = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), host.get ()));
	{
		auto copy = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (*c));
		UValue* r0 = copy->findValue ("show-right0");
		r0->setValueAndNotify (1);
		copy->findValue ("show-right1")->setValueAndNotify (1);
		EXPECT_EQ (r0->getIntValue (), 0) << "the copy keeps its exclusive group";
		c = nullptr; // the host still holds the original
		host = nullptr;
		EXPECT_EQ (copy->getHost (), nullptr);
		r0->setValueAndNotify (1);
		EXPECT_EQ (copy->findValue ("show-right1")->getIntValue (), 0);
	}

	host = IPtr<FController>::adopt (new FController);
	c = IPtr<UWindowComposerController>::adopt (new UWindowComposerController (d.get (), host.get ()));
	auto view = IPtr<UWindowComposerView>::adopt (new UWindowComposerView (URect (0, 0, 300, 200), c.get ()));
	auto show = IPtr<UValue>::share (c->findValue ("show-left0")); // as the panel's check box holds it
	c = nullptr;
	host = nullptr; // the window's controller goes first
	ASSERT_EQ (view->getController ()->getHost (), nullptr);
	uitest::TestWindowView window (URect (0, 0, 300, 200));
	window.addView (view.get ());
	view->attached (&window);
	EXPECT_TRUE (view->isComposed ());
	EXPECT_EQ (view->countChildren (), 1) << "composed without a host";
	window.removeView (view.get ());
	view = nullptr; // the composer goes with its view
	EXPECT_EQ (show->getTargetObject (), nullptr);
	show->setValueAndNotify (1);
}
