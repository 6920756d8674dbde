#include "editors/devices/pdevicepanelhost.h"
#include "editors/devices/ppanelstrip.h"

#include "devices/studio/ppanels.h"
#include "devices/studio/pstudio.h"

#include "devices/ports/pdevice.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/urowcolumn.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int panelsMade = 0;

class PanelWindow : public UWindow
{
public:
	explicit PanelWindow (const char16* title) : UWindow (URect (0, 0, 200, 100), 0, title) {}
	int32 getWindowType () const override { return kDocumentWindow; }
};

CmObject* makeWindow (PDevice*, const char16* title)
{
	panelsMade++;
	return new PanelWindow (title);
}

CmObject* makeBaseView (PDevice*, const char16* title)
{
	panelsMade++;
	return new UBaseView (URect (0, 0, 240, 120), 0x830F1, title);
}

CmObject* makeNothing (PDevice*, const char16*)
{
	return nullptr;
}

TEST (DevicePanels, registerInOrderAndToggle)
{
	PDevicePanelHost::Scope host;
	auto studio = adoptPtr (new PStudio);
	auto device = adoptPtr (new PDevice ("Mixer", u"Mixer"));
	for (const char* name : {"Mixer 2", "Mixer", "Mixer 4", "Mixer 3"})
		studio->registerDevicePanelFunction (name, String (name).text16 (), device.get (), makeWindow);
	studio->registerDevicePanelFunction ("Empty", u"Empty", nullptr, makeNothing);
	studio->registerDevicePanelFunction ("Mixer", u"Second", device.get (), makeWindow);

	std::vector<std::string> order;
	for (int32 i = 0; i < studio->countDevicePanels (); i++)
	{
		String name, title;
		ASSERT_TRUE (studio->getDevicePanelInfo (i, name, title));
		order.emplace_back (FString (name).text8 ());
	}
	EXPECT_EQ (order, (std::vector<std::string>{"Empty", "Mixer", "Mixer", "Mixer 2", "Mixer 3", "Mixer 4"}));
	String name, title;
	EXPECT_FALSE (studio->getDevicePanelInfo (6, name, title));
	studio->getDevicePanelInfo (2, name, title);
	EXPECT_EQ (std::u16string (title.text16 ()), u"Second"); // equal names keep their order

	auto menu = adoptPtr (new UMenu);
	studio->buildPanelMenu (menu.get ());
	ASSERT_EQ (menu->countItems (), 6);
	EXPECT_EQ (menu->getItem (3)->getTag (), 0x12003);
	for (int32 i = 0; i < menu->countItems (); i++)
		EXPECT_TRUE (menu->getItem (i)->updateEnabled ()) << "each panel can be chosen: " << i;

	// "MenuSelect" 0x12003 toggles "Mixer 2"; 0x13003 is not a panel tag.
	panelsMade = 0;
	struct Case
	{
		int64 tag;
		int32 handled;
		bool open;
	} cases[] = {{0x12003, 1, true}, {0x13003, 0, true}};
	for (const Case& c : cases)
	{
		auto message = adoptPtr (new FMessage ("MenuSelect"));
		message->setInt ("Tag", c.tag);
		EXPECT_EQ (studio->handleMessage (message.get ()), c.handled);
		EXPECT_EQ (studio->findPanelWindow ("Mixer 2") != nullptr, c.open);
		EXPECT_EQ (studio->findPanelValue ("Mixer 2")->getValue (), c.open ? 1 : 0);
	}
	EXPECT_EQ (panelsMade, 1);

	// A creator without a window: nothing opens, the show value stays 0.
	EXPECT_EQ (studio->togglePanel ("Empty"), nullptr);
	EXPECT_EQ (studio->findPanelValue ("Empty")->getValue (), 0);

	// A user's switch of the show value closes the panel.
	studio->findPanelValue ("Mixer 2")->setValueAndNotify (0);
	EXPECT_EQ (studio->findPanelWindow ("Mixer 2"), nullptr);
	EXPECT_EQ (studio->findPanelValue ("Mixer 2")->getValue (), 0);

	EXPECT_FALSE (studio->unregisterDevicePanel ("Empty", device.get ())); // not this device's
	EXPECT_TRUE (studio->setDevicePanelTitle ("Mixer 3", u"Strip"));
	EXPECT_TRUE (studio->unregisterDevicePanel ("Mixer 3", device.get ()));
	EXPECT_EQ (studio->countDevicePanels (), 5);
	EXPECT_NE (studio->findPanelValue ("Mixer 3"), nullptr); // the value stays
}

TEST (DevicePanels, theStripShowsOneButtonPerPanelAndFollowsTheList)
{
	PDevicePanelHost::Scope host;
	auto studio = adoptPtr (new PStudio);
	auto device = adoptPtr (new PDevice ("Mixer", u"Mixer"));
	auto showPanel = [&studio] () {
		auto action = adoptPtr (new GAction ("Devices", "Show Panel"));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return studio->handleMessage (message.get ());
	};

	// Without panels the strip opens with an empty column.
	EXPECT_EQ (showPanel (), 1);
	auto* strip = FCast<PPanelStrip> (studio->getPanelStrip ());
	ASSERT_NE (strip, nullptr);
	EXPECT_TRUE (strip->isOpen ());
	EXPECT_EQ (strip->getColumn ()->countChildren (), 0);

	// Registering while it is open builds it anew with the new buttons.
	for (const char* name : {"Mixer 2", "Mixer", "Mixer Three"})
		studio->registerDevicePanelFunction (name, String (name).text16 (), device.get (), makeWindow);
	strip = FCast<PPanelStrip> (studio->getPanelStrip ());
	ASSERT_NE (strip, nullptr);
	ASSERT_EQ (strip->countButtons (), 3);
	URowColumn* column = strip->getColumn ();
	ASSERT_EQ (column->countChildren (), 3);
	for (int32 i = 0; i < 3; i++)
	{
		auto* button = FCast<UControl> (column->getChildAt (i));
		ASSERT_NE (button, nullptr);
		EXPECT_EQ (button->getValue ()->getTag (), 1000 + i);
		EXPECT_EQ (button->getFrame ().getWidth (), column->getChildAt (0)->getFrame ().getWidth ()) << "one width";
	}

	// Pressing the second button opens panel 1 ("Mixer 2"); showing the strip
	// again keeps the one that is open.
	panelsMade = 0;
	UValue* second = strip->getButtonValue (1);
	second->setValue (1);
	second->notifyTarget ();
	EXPECT_EQ (panelsMade, 1);
	EXPECT_NE (studio->findPanelWindow ("Mixer 2"), nullptr);
	EXPECT_EQ (studio->findPanelWindow ("Mixer"), nullptr);
	EXPECT_EQ (showPanel (), 1);
	EXPECT_EQ (studio->getPanelStrip (), strip);

	EXPECT_TRUE (studio->unregisterDevicePanel ("Mixer 2", device.get ()));
	ASSERT_NE (studio->getPanelStrip (), nullptr);
	EXPECT_EQ (FCast<PPanelStrip> (studio->getPanelStrip ())->countButtons (), 2);

	// The window manager's factory owns the strip by its exact class and
	// hands out the open one.
	auto factory = adoptPtr (new PPanelStripFactory);
	EXPECT_TRUE (factory->ownsWindow (studio->getPanelStrip ()));
	EXPECT_FALSE (factory->ownsWindow (studio->findPanelWindow ("Mixer")));
	EXPECT_EQ (factory->newWindow (nullptr), studio->getPanelStrip ());
	UWindowManager::instance ()->removeFactory (factory.get ());

	// Closing the devices closes the strip.
	studio->openDevices ();
	studio->closeDevices ();
	EXPECT_EQ (studio->getPanelStrip (), nullptr);
	EXPECT_EQ (showPanel (), 1);
	EXPECT_NE (studio->getPanelStrip (), nullptr); // the studio closes it as it goes
}

} // namespace

// A panel whose creator makes a base view opens in a window of its own,
// titled as the view, and closes again by the toggle.
TEST (DevicePanels, aBaseViewOpensInAWindowOfItsOwn)
{
	PDevicePanelHost::Scope host;
	auto studio = adoptPtr (new PStudio);
	studio->registerDevicePanelFunction ("Information", u"Information", nullptr, makeBaseView);
	panelsMade = 0;
	auto* window = FCast<UWindow> (studio->togglePanel ("Information"));
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (panelsMade, 1);
	EXPECT_EQ (studio->findPanelWindow ("Information"), window);
	EXPECT_NE (FCast<UBaseView> (window->getFirstChild ()), nullptr);
	EXPECT_EQ (std::u16string (window->getTitle ()), u"Information");
	EXPECT_EQ (studio->findPanelValue ("Information")->getValue (), 1);
	EXPECT_EQ (studio->togglePanel ("Information"), window); // not in front: brought there
	studio->findPanelValue ("Information")->setValueAndNotify (0);
	EXPECT_EQ (studio->findPanelWindow ("Information"), nullptr);
	EXPECT_EQ (studio->findPanelValue ("Information")->getValue (), 0);
}

// Each panel is a window factory of the window manager under its name: a
// restored layout opens the panel through the studio; the factory owns the
// open window and leaves with the panel.
TEST (DevicePanels, aRestoredLayoutOpensThePanelByItsName)
{
	PDevicePanelHost::Scope host;
	auto studio = adoptPtr (new PStudio);
	studio->registerDevicePanelFunction ("Restored", u"Restored", nullptr, makeWindow);
	UWindowManager* manager = UWindowManager::instance ();
	UWindowFactory* factory = manager->findFactory ("Restored");
	ASSERT_NE (factory, nullptr);
	UWindow* window = factory->newWindow (nullptr);
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (studio->findPanelWindow ("Restored"), window);
	EXPECT_EQ (studio->findPanelValue ("Restored")->getValue (), 1);
	EXPECT_TRUE (factory->ownsWindow (window));
	EXPECT_EQ (factory->newWindow (nullptr), window) << "the open one, not a second";
	EXPECT_TRUE (studio->unregisterDevicePanel ("Restored", nullptr));
	EXPECT_EQ (manager->findFactory ("Restored"), nullptr);
}
