/*
 * Drives a studio's panels through one life: register, list, menu, toggle, switch off, retitle,
 * unregister. The creators are plain functions, one giving a real window and one giving null, and
 * a counter shows how often a window was made. The steps build on each other: the six
 * registrations fix the indices and tags used later, and a window opened in one step is closed in
 * another.
 */
#include "devices/studio/ppanels.h"
#include "devices/studio/pstudio.h"

#include "devices/ports/pdevice.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/values/uvalue.h"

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

CmObject* makeNothing (PDevice*, const char16*)
{
	return nullptr;
}

TEST (DevicePanels, registerInOrderAndToggle)
{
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
	// Six panels have the indices 0 to 5, so 6 is the first one refused.
	EXPECT_FALSE (studio->getDevicePanelInfo (6, name, title));
	studio->getDevicePanelInfo (2, name, title);
	EXPECT_EQ (std::u16string (title.text16 ()), u"Second"); // equal names keep their order

	auto menu = adoptPtr (new UMenu);
	studio->buildPanelMenu (menu.get ());
	ASSERT_EQ (menu->countItems (), 6);
	// Sorted, the list is "Empty", the two "Mixer" panels, then "Mixer 2" at index 3, and 0x12000
	// + 3 is its tag.
	EXPECT_EQ (menu->getItem (3)->getTag (), 0x12003);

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
		// The second case leaves the window of the first one open, so open stays true although its
		// tag is not handled.
		EXPECT_EQ (studio->findPanelWindow ("Mixer 2") != nullptr, c.open);
		EXPECT_EQ (studio->findPanelValue ("Mixer 2")->getValue (), c.open ? 1 : 0);
	}
	EXPECT_EQ (panelsMade, 1);

	// A creator without a window: nothing opens, the show value stays 0.
	EXPECT_EQ (studio->togglePanel ("Empty"), nullptr);
	EXPECT_EQ (studio->findPanelValue ("Empty")->getValue (), 0);

	// A user's switch of the show value closes the panel.
	studio->findPanelValue ("Mixer 2")->setValueAndNotify (0);
	// Closing drops the maker's window pointer at once, so the lookup answers null.
	EXPECT_EQ (studio->findPanelWindow ("Mixer 2"), nullptr);
	EXPECT_EQ (studio->findPanelValue ("Mixer 2")->getValue (), 0);

	// "Empty" was registered with a null device, and both the device and the name must match.
	EXPECT_FALSE (studio->unregisterDevicePanel ("Empty", device.get ())); // not this device's
	EXPECT_TRUE (studio->setDevicePanelTitle ("Mixer 3", u"Strip"));
	EXPECT_TRUE (studio->unregisterDevicePanel ("Mixer 3", device.get ()));
	// Six registered, less "Mixer 3".
	EXPECT_EQ (studio->countDevicePanels (), 5);
	EXPECT_NE (studio->findPanelValue ("Mixer 3"), nullptr); // the value stays
}

} // namespace
