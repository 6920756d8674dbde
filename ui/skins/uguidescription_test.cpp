// A component's GUI description: its own skin, the current wizard switched
// around every build and put back, its bitmaps and colours.
#include "ui/skins/uguidescription.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char8* const kSkin = R"(<skin><scheme><color name="accent" value="#102030" group="lum"/></scheme>
<templates><template name="Panel" size="0,0,120,80"><view name="GuiProbe" size="0,0,10,10"/></template>
<template name="Bare"><view size="0,0,30,20"/></template></templates></skin>)";

// The wizard current while the probe view class was built.
UIWizard* wizardSeen = nullptr;
UView* makeProbe (FViewNode*, IController*)
{
	wizardSeen = &UIWizard::current ();
	return new UView (URect (0, 0, 10, 10));
}
const bool probeRegistered = registerViewClass ("GuiProbe", makeProbe);

struct CloseCounter : ICloseWindowNotification
{
	int32 closed = 0;
	void windowClosing (IWindow*) override { closed++; }
};

class GuiDescriptionTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController messages {1}; // carries posted closes
	UGuiDescription description;
	IPtr<FController> component = IPtr<FController>::adopt (new FController);
	FUnknown* unknown () { return static_cast<IController*> (component.get ()); }

	void SetUp () override
	{
		ASSERT_TRUE (probeRegistered);
		description.addSkinText (kSkin);
	}
	void TearDown () override
	{
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
};

} // namespace

// The component's skin builds its views with its own wizard current, and
// the setting before comes back, also after a build that failed; the
// application's wizard never sees the component's templates.
TEST_F (GuiDescriptionTest, BuildsFromItsOwnSkinWithItsWizardCurrent)
{
	UIWizard* before = UIWizard::setCurrent (nullptr);
	UIWizard::setCurrent (before);
	UIWizard& shownBefore = UIWizard::current ();
	EXPECT_NE (&shownBefore, &description.getWizard ()) << "a component's wizard does not become the current one";

	UView* view = nullptr;
	wizardSeen = nullptr;
	ASSERT_EQ (description.createView ("Panel", unknown (), &view), 0);
	ASSERT_TRUE (view);
	EXPECT_EQ (view->getFrame ().getWidth (), 120);
	view->release ();
	EXPECT_EQ (wizardSeen, &description.getWizard ());
	EXPECT_EQ (&UIWizard::current (), &shownBefore);

	view = reinterpret_cast<UView*> (1);
	EXPECT_EQ (description.createView ("Missing", unknown (), &view), 1);
	EXPECT_EQ (view, nullptr);
	EXPECT_EQ (&UIWizard::current (), &shownBefore);
	EXPECT_EQ (description.runTemplateDialog ("Missing", unknown ()), 1);
	EXPECT_EQ (&UIWizard::current (), &shownBefore);
	UIDescription* application = UIWizard::instance ().getDescription ();
	EXPECT_TRUE (!application || !application->findTemplate ("Panel"));
}

// Bitmaps and colours of the component's skin: a bitmap before any skin
// answers 1 and leaves an empty description; the scheme's colours with
// their groups.
TEST (GuiDescription, BitmapsAndColoursComeFromItsSkin)
{
	uitest::HeadlessScope scope;
	UGuiDescription description;
	UBitmap* bitmap = reinterpret_cast<UBitmap*> (1);
	EXPECT_EQ (description.getBitmap ("none", &bitmap), 1);
	EXPECT_EQ (bitmap, nullptr);
	EXPECT_TRUE (description.getWizard ().getDescription ()) << "an empty description is left";

	description.addSkinText (kSkin);
	uint32 argb = 0;
	int32 group = -1;
	ASSERT_EQ (description.getColor ("accent", argb), 0);
	EXPECT_EQ (argb, 0xFF102030u);
	ASSERT_EQ (description.getColorAndGroup ("accent", argb, group), 0);
	EXPECT_EQ (argb, 0xFF102030u);
	EXPECT_NE (group, 0);
	EXPECT_EQ (description.getColor ("missing", argb), 1);
	EXPECT_EQ (description.getColorAndGroup ("missing", argb, group), 1);
}

// Windows and popups of the component's templates: each is remembered until
// it closes; the description closes those still open once when it goes,
// and not those the user closed.
TEST_F (GuiDescriptionTest, WindowsItMadeAreClosedOnceWhenItGoes)
{
	CloseCounter userClosed, leftOpen, popupCount;
	auto owner = std::make_unique<UGuiDescription> ();
	owner->addSkinText (kSkin);
	IWindow* document = nullptr;
	IWindow* panel = nullptr;
	IWindow* popup = nullptr;
	ASSERT_EQ (owner->createWindow ("Panel", unknown (), &document), 0);
	ASSERT_EQ (owner->createPanelWindow ("Bare", unknown (), &panel), 0);
	ASSERT_EQ (owner->createPopup ("Bare", nullptr, true, &popup), 0);
	ASSERT_TRUE (document && panel && popup);
	EXPECT_EQ (owner->countOpenWindows (), 3);
	auto* popupWindow = FCast<UPopupWindow> (static_cast<UWindow*> (popup));
	ASSERT_TRUE (popupWindow);
	EXPECT_NE (popupWindow->getStyle () & UPopupWindow::kPopupCloseOnDeactivate, 0u);

	document->addCloseNotification (&userClosed);
	panel->addCloseNotification (&leftOpen);
	popup->addCloseNotification (&popupCount);
	static_cast<UWindow*> (document)->doClose ();
	EXPECT_EQ (userClosed.closed, 1);
	EXPECT_EQ (owner->countOpenWindows (), 2);

	IWindow* none = reinterpret_cast<IWindow*> (1);
	EXPECT_EQ (owner->createDocumentWindow ("Missing", nullptr, &none), 1);
	EXPECT_EQ (none, nullptr);
	EXPECT_EQ (owner->countOpenWindows (), 2);

	owner.reset ();
	EXPECT_EQ (userClosed.closed, 1) << "a window the user closed is not closed again";
	EXPECT_EQ (leftOpen.closed, 1);
	EXPECT_EQ (popupCount.closed, 1);
}
