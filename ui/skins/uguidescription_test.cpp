// A component's GUI description: its own skin, the current wizard switched
// around every build and put back, its bitmaps and colours.
#include "ui/skins/uguidescription.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uplugview.h"
#include "ui/views/uplugviewobsolete.h"
#include "storage/fresourcearchive.h"
#include "ui/app/ualert.h"
#include "values/uvalue.h"
#include "vdtest/utf8.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char8* const kSkin = R"(<skin><scheme><color name="accent" value="#102030" group="lum"/></scheme>
<templates><template name="Panel" size="0,0,120,80"><view name="GuiProbe" size="0,0,10,10"/></template>
<template name="Bare"><view size="0,0,30,20"/></template>
<template name="Ask" buttons="ok cancel"><view name="GuiProbe" size="0,0,10,10"/></template></templates></skin>)";

// The wizard current while the probe view class was built.
UIWizard* wizardSeen = nullptr;
UView* makeProbe (FViewNode*, IController*)
{
	wizardSeen = &UIWizard::current ();
	return new UView (URect (0, 0, 10, 10));
}
const bool probeRegistered = registerViewClass ("GuiProbe", makeProbe);

// The texts of the alerts shown, each closed at once.
std::vector<std::string> alertTexts;
void descriptionAlertSeen (UWindow* window)
{
	String text;
	if (IController* controller = window->getController ())
		if (UValue* message = controller->findValue ("message"))
			message->toString (text);
	alertTexts.push_back (vdtest::utf8 (text));
	UWindow::postClose (window);
}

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
	EXPECT_TRUE (popupWindow->hasPopupFlag (UPopupWindow::kPopupCloseOnDeactivate));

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

// The class registry makes a description for each ID of the family; it
// answers its interface for all four, the object standing for its wizard
// for the FObject identity, its colour faces, and 2 for a location that is
// no path.
TEST (GuiDescription, TheRegistryMakesItAndItAnswersItsFaces)
{
	uitest::HeadlessScope scope;
	for (const FUID* id : {&IGuiDescription::iid, &IGuiDescription2::iid, &IGuiDescription3::iid, &IGuiDescription4::iid})
	{
		FUnknown* made = ClassFactory::instance ()->createInstance (id->toTUID ());
		ASSERT_TRUE (made);
		auto* face = static_cast<IGuiDescription4*> (made);
		auto* description = dynamic_cast<UGuiDescription*> (face);
		ASSERT_TRUE (description);
		for (const FUID* other : {&IGuiDescription::iid, &IGuiDescription4::iid})
		{
			void* asked = nullptr;
			ASSERT_EQ (made->queryInterface (other->toTUID (), &asked), kResultOk);
			EXPECT_EQ (asked, static_cast<void*> (face));
			face->release ();
		}
		void* identity = nullptr;
		ASSERT_EQ (made->queryInterface (FObject::iid.toTUID (), &identity), kResultOk);
		auto* handle = FCast<UIWizardHandle> (static_cast<FObject*> (identity));
		ASSERT_TRUE (handle) << "the wizard's object, not the description";
		EXPECT_EQ (handle->getWizard (), &description->getWizard ());

		void* unknown = nullptr;
		ASSERT_EQ (made->queryInterface (FUnknown::iid.toTUID (), &unknown), kResultOk);
		EXPECT_EQ (unknown, static_cast<void*> (static_cast<IColorSpecInformation*> (description)));
		static_cast<IColorSpecInformation*> (unknown)->release ();
		void* groups = nullptr;
		ASSERT_EQ (made->queryInterface (IColorGroupInformation::iid.toTUID (), &groups), kResultOk);
		int32 count = -1;
		EXPECT_EQ (static_cast<IColorGroupInformation*> (groups)->getColorGroupCount (count), kResultFalse);
		EXPECT_EQ (count, 0);
		static_cast<IColorGroupInformation*> (groups)->release ();

		auto text = IPtr<CmString>::adopt (new CmString ("skin.xml"));
		EXPECT_EQ (face->setSkinLocation (static_cast<FObject*> (text.get ())), kInvalidArgument);
		EXPECT_EQ (face->setSkinLocation (nullptr), kInvalidArgument);
		face->release ();
		EXPECT_EQ (handle->getWizard (), nullptr) << "the description went";
		handle->release ();
	}
}

// The provider's modified colour groups recolour the component's skin, and
// only the colours of that group.
TEST (GuiDescription, ColourGroupsRecolourItsOwnSkin)
{
	uitest::HeadlessScope scope;
	struct Provider : IColorGroupInformation
	{
		IPtr<UColorTransform> transform = IPtr<UColorTransform>::adopt (new UColorTransform (UColorTransform::kChassis, 0, 0, 40));
		tresult queryInterface (const TUID, void** obj) override
		{
			*obj = nullptr;
			return kNoInterface;
		}
		uint32 addRef () override { return 1; }
		uint32 release () override { return 1; }
		tresult applyColorGroups (IColorGroupInformation*) override { return kResultFalse; }
		tresult getColorGroupCount (int32& count) override
		{
			count = 1;
			return kResultOk;
		}
		tresult getColorTransform (int32 index, IColorTransform*& out) override
		{
			out = index == 0 ? static_cast<IColorTransform*> (transform.get ()) : nullptr;
			return out ? kResultOk : kResultFalse;
		}
	} provider;
	UGuiDescription description;
	description.addSkinText (R"(<skin><scheme><color name="panel" value="#406080" group="chassis"/>
<color name="plain" value="#406080"/></scheme></skin>)");
	EXPECT_EQ (description.applyColorGroups (&provider), kResultOk);
	uint32 panel = 0, plain = 0;
	ASSERT_EQ (description.getColor ("panel", panel), kResultOk);
	ASSERT_EQ (description.getColor ("plain", plain), kResultOk);
	EXPECT_EQ (plain, 0xFF406080u);
	EXPECT_NE (panel, 0xFF406080u) << "the chassis colour moved";
}

// A timed popup closes itself once its time has passed since it was made;
// 0 gives a popup without a time-out. A popup made to close on
// deactivation closes when it loses the activation, another one does not.
TEST_F (GuiDescriptionTest, TimedAndDeactivatedPopupsCloseThemselves)
{
	HeadlessEventHandler& platform = scope.platform ();
	IWindow* timed = nullptr;
	IWindow* lasting = nullptr;
	ASSERT_EQ (description.createTimedPopup ("Bare", unknown (), 300, &timed), kResultOk);
	ASSERT_EQ (description.createTimedPopup ("Bare", unknown (), 0, &lasting), kResultOk);
	auto* timedPopup = FCast<UPopupWindow> (static_cast<UWindow*> (timed));
	auto* lastingPopup = FCast<UPopupWindow> (static_cast<UWindow*> (lasting));
	ASSERT_TRUE (timedPopup && lastingPopup);
	auto keepTimed = sharePtr (static_cast<UWindow*> (timedPopup));
	EXPECT_FALSE (lastingPopup->hasPopupFlag (UPopupWindow::kPopupTimedClose));
	EXPECT_EQ (description.countOpenWindows (), 2);
	platform.advance (200);
	EXPECT_TRUE (timedPopup->isOpen ());
	platform.advance (200);
	EXPECT_FALSE (timedPopup->isOpen ());
	EXPECT_TRUE (lastingPopup->isOpen ());
	EXPECT_EQ (description.countOpenWindows (), 1);

	IWindow* closing = nullptr;
	IWindow* staying = nullptr;
	ASSERT_EQ (description.createPopup ("Bare", unknown (), true, &closing), kResultOk);
	ASSERT_EQ (description.createPopup ("Bare", unknown (), false, &staying), kResultOk);
	auto keepClosing = sharePtr (static_cast<UWindow*> (closing));
	static_cast<UWindow*> (closing)->activate (false);
	static_cast<UWindow*> (staying)->activate (false);
	platform.advance (50);
	EXPECT_FALSE (static_cast<UWindow*> (closing)->isOpen ());
	EXPECT_TRUE (static_cast<UWindow*> (staying)->isOpen ());
}

// A template dialog of the component's skin runs modally with the
// description's wizard current while it is built, and answers 0 when it is
// confirmed (Return) and 1 when it is cancelled (Escape).
TEST_F (GuiDescriptionTest, TemplateDialogsRunFromItsOwnSkin)
{
	uitest::SkinServicesScope services;
	HeadlessEventHandler& platform = scope.platform ();
	for (const auto& [keysym, expected] : {std::pair<uint32, tresult> {0xFF0D, kResultOk}, {0xFF1B, kResultFalse}})
	{
		HeadlessKeyEvent key;
		key.keysym = keysym;
		platform.postKey (key, true, 50);
		platform.postKey (key, false, 55);
		wizardSeen = nullptr;
		EXPECT_EQ (description.runTemplateDialog ("Ask", unknown ()), expected) << keysym;
		EXPECT_EQ (wizardSeen, &description.getWizard ());
	}
	EXPECT_NE (&UIWizard::current (), &description.getWizard ());
}

// Plug views of the component's templates: built with its own wizard, a
// sized template's may be resized by its host, one without a size may not;
// a missing template gives none; the older kind holds the view too.
TEST_F (GuiDescriptionTest, PlugViewsComeFromItsOwnTemplates)
{
	struct Case
	{
		const char8* name;
		tresult result;
		tresult canResize;
		int32 width;
	} cases[] = {
	    {"Panel", kResultOk, kResultOk, 120},
	    {"Bare", kResultOk, kResultFalse, 30},
	    {"Missing", kResultFalse, kResultFalse, 0},
	};
	for (const Case& c : cases)
	{
		wizardSeen = nullptr;
		IPlugView* plug = reinterpret_cast<IPlugView*> (1);
		EXPECT_EQ (description.createPlugView (c.name, unknown (), &plug), c.result) << c.name;
		if (c.result != kResultOk)
		{
			EXPECT_EQ (plug, nullptr);
			continue;
		}
		ASSERT_TRUE (plug);
		EXPECT_EQ (plug->canResize (), c.canResize) << c.name;
		Kpx::ViewRect size {};
		EXPECT_EQ (plug->getSize (&size), kResultOk);
		EXPECT_EQ (size.right - size.left, c.width) << c.name;
		EXPECT_TRUE (FCast<UHostPlugView> (asCmObject (plug))) << c.name;
		plug->release ();
	}
	wizardSeen = nullptr;
	ASSERT_EQ (description.createPlugView ("Panel", unknown (), nullptr), kResultOk);
	EXPECT_EQ (wizardSeen, &description.getWizard ());
	// The older kind: the template's view in the old-style wrapper, none
	// for a template that builds nothing.
	IPlugViewObsolete* older = nullptr;
	ASSERT_EQ (description.createPlugViewObsolete ("Panel", unknown (), &older), kResultOk);
	auto* olderHost = FCast<UHostPlugViewObsolete> (asCmObject (older));
	ASSERT_TRUE (olderHost);
	EXPECT_EQ (olderHost->getView ()->getFrame ().getWidth (), 120);
	older->release ();
	older = reinterpret_cast<IPlugViewObsolete*> (1);
	EXPECT_EQ (description.createPlugViewObsolete ("Missing", unknown (), &older), kResultFalse);
	EXPECT_EQ (older, nullptr);
}

// Skins from the application's bundle: skin XML and a resource pack with
// "skin.xml" by their resource names; a resource that is not there shows
// the validation alert naming it and keeps the skin loaded before.
TEST_F (GuiDescriptionTest, SkinsLoadFromBundleResources)
{
	const std::filesystem::path resources = scope.programFolder () / "Resources";
	std::filesystem::create_directories (resources / "skins");
	std::filesystem::create_directories (scope.programFolder () / "packed");
	std::ofstream (resources / "skins" / "own.xml")
	    << R"(<skin><templates><template name="FromXml" size="0,0,20,20"/></templates></skin>)";
	std::ofstream (scope.programFolder () / "packed" / "skin.xml")
	    << R"(<skin><templates><template name="FromPack" size="0,0,20,20"/></templates></skin>)";
	{
		FNPath packFile, folder;
		packFile.setNativePath ((resources / "own.zrf").string ().c_str ());
		folder.setNativePath ((scope.programFolder () / "packed").string ().c_str ());
		folder.setKind (FPath::kFolder);
		auto pack = IPtr<FResourceArchive>::adopt (new FResourceArchive (packFile));
		ASSERT_TRUE (pack->packFolder (folder, FResourceArchive::kIncludeSubfolders, nullptr, nullptr));
		pack->close ();
	}
	setAlertObserver (descriptionAlertSeen);
	alertTexts.clear ();
	UGuiDescription own;
	ASSERT_EQ (own.loadSkinResource (nullptr, u"skins/own.xml"), kResultOk);
	EXPECT_TRUE (own.getWizard ().getDescription ()->findTemplate ("FromXml"));
	ASSERT_EQ (own.loadSkinPackage (nullptr, u"own.zrf"), kResultOk);
	EXPECT_TRUE (own.getWizard ().getDescription ()->findTemplate ("FromPack"));

	EXPECT_EQ (own.loadSkinResource (nullptr, u"skins/missing.xml"), kResultFalse);
	EXPECT_EQ (own.loadSkinPackage (nullptr, u"skins/own.xml"), kResultFalse) << "skin XML is no pack";
	EXPECT_TRUE (own.getWizard ().getDescription ()->findTemplate ("FromPack")) << "the skin before stays";
	scope.platform ().advance (50);
	setAlertObserver (nullptr);
	ASSERT_EQ (alertTexts.size (), 2u);
	EXPECT_EQ (alertTexts[0].rfind ("Skin validation failed: ", 0), 0u) << alertTexts[0];
	EXPECT_NE (alertTexts[0].find ("skins/missing.xml"), std::string::npos) << alertTexts[0];
	UIDescription* application = UIWizard::instance ().getDescription ();
	EXPECT_TRUE (!application || !application->findTemplate ("FromXml"));
}
