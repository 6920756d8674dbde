/*
 * Drives PPluginDevice through two fixtures of plug-in: a class from the test module, taken from
 * collection at start-up to closing, and a small in-program object that only hands out an icon.
 * The first test follows one device in order, because each step builds on the one before: collect,
 * create, open, store and load, close, remove. What reaches the plug-in is read back with probe,
 * whose numbered counters and values are compared before and after a call. The second test needs
 * neither module nor studio.
 */
#include "plugins/hosting/pplugindevice.h"

#include "devices/studio/pstudio.h"
#include "plugins/hosting/plugintestsupport.h"
#include "storage/fattributes.h"
#include "platform/graphics/igraphics.h"
#include "plugins/sdk/kpxcomponent.h"
#include "ui/graphics/ubitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The module added while the device hooks listen, under a studio.
struct PluginDeviceTest : plugtest::ModuleTest
{
	IPtr<PStudio> studio;
	void SetUp () override
	{
		studio = IPtr<PStudio>::adopt (new PStudio);
		// The list is static and outlives a test, so entries left from an earlier one would be
		// created again here.
		PPluginDevice::collectedClasses ().clear ();
		// Has to come before the module is added: the init hook collects classes as they arrive,
		// and a later registration would leave the list empty.
		PPluginDevice::registerHooks ();
		ModuleTest::SetUp ();
	}
	void TearDown () override
	{
		PPluginDevice::unregisterHooks ();
		PPluginDevice::collectedClasses ().clear ();
		ModuleTest::TearDown ();
		studio = nullptr;
	}
	static bool collected (const FUID& id)
	{
		auto& list = PPluginDevice::collectedClasses ();
		return std::find (list.begin (), list.end (), id) != list.end ();
	}
};

} // namespace

TEST_F (PluginDeviceTest, FlaggedDeviceClassesBecomeStudioDevices)
{
	EXPECT_TRUE (collected (vdtestfx::remoteId));
	EXPECT_FALSE (collected (vdtestfx::remoteOffId)); // no class flag bit 0
	EXPECT_FALSE (collected (vdtestfx::gainId));
	// Panel counts are compared with this base, so panels the studio has by itself do not matter.
	int32 devicesBefore = studio->countDevicePanels ();

	EXPECT_EQ (PPluginDevice::createCollectedDevices (), 1);
	FComponentRegistry* registry = FComponentRegistry::instance ();
	EXPECT_EQ (registry->findById (vdtestfx::remoteId.toTUID ()), nullptr); // forgotten
	EXPECT_NE (registry->findById (vdtestfx::remoteOffId.toTUID ()), nullptr);
	auto* device = FCast<PPluginDevice> (studio->findDeviceByName (u"Test Remote"));
	ASSERT_TRUE (device);
	// Compared with the whole mask: a node with just 0x200 set gives 0x200 and fails, where a test
	// for non-zero would pass.
	EXPECT_EQ (device->getNodeFlags () & 0x208, 0x208); // it keeps a state

	// Opening initialises it with the device as context, names it and
	// registers its panel; its parameters are no host values: none taken.
	ASSERT_TRUE (device->openPorts ());
	EXPECT_EQ (probe (device->getDevicePlugin (), 10), 1);
	EXPECT_EQ (probe (device->getDevicePlugin (), 11), 1);
	EXPECT_EQ (studio->countDevicePanels (), devicesBefore + 1);
	EXPECT_EQ (device->countParameters (), 0);
	String title;
	// Answered although countParameters is 0: the title comes from the plug-in, not from the list
	// of collected values.
	ASSERT_TRUE (device->getParameterTitle (0, title));
	EXPECT_EQ (title.length (), 128); // the unterminated name ends inside its buffer
	ASSERT_TRUE (device->getTypeTitle (title));
	EXPECT_TRUE (title == ConstString ("Test Remote"));
	EXPECT_EQ (device->createView (0), nullptr);
	EXPECT_EQ (device->createView (5), nullptr);
	EXPECT_EQ (device->getIcon (), nullptr); // it has none

	// Its state is the plug-in's own.
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	device->restart (0, 0);
	ASSERT_TRUE (device->storeAttributes (*attributes));
	EXPECT_EQ (attributes->getInt64Value ("Test State"), 41);
	ASSERT_TRUE (device->loadAttributes (*attributes));
	EXPECT_EQ (probe (device->getDevicePlugin (), 12), 41);
	device->deviceNameChanged ();
	EXPECT_EQ (probe (device->getDevicePlugin (), 13), 1);

	ASSERT_TRUE (device->closePorts ());
	EXPECT_EQ (probe (device->getDevicePlugin (), 10), 0);
	EXPECT_EQ (studio->countDevicePanels (), devicesBefore);
	// TearDown drops the studio after the module, so the devices, which hold plug-in objects,
	// leave it here first.
	studio->removeAllDevices ();
}

namespace {

// A device plug-in in the program whose icon is one platform image.
class IconTestDevice : public FObject, public Kpx::IDevicePlugin
{
public:
	// The image is borrowed; whoever creates this object keeps it alive.
	explicit IconTestDevice (Graphics::IBitmap* image) : image (image) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IDevicePlugin> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	const char8* getTypeTitle () override { return nullptr; }
	void restart (int32, int32) override {}
	void setDeviceName (const char8*) override {}
	void nameChanged (const char8*) override {}
	tresult createSetupView (FUnknown*, FUnknown** view) override { return kResultFalse; }
	tresult getIcon (FUnknown** icon) override
	{
		// Each call gives the caller a reference of its own.
		image->addRef ();
		*icon = image;
		return kResultOk;
	}
	tresult hasNoPanel () override { return kResultFalse; }
	FUnknown* createWindow (int32) override { return nullptr; }
	void deviceOperationA (int32, int32) override {}
	void deviceOperationB (int32, int32) override {}
	Graphics::IBitmap* image;
};

} // namespace

TEST (PluginDeviceIcon, OneImageGivesOneKeptBitmap)
{
	// Declared before the device, so it is destroyed after it and the borrowed image stays valid.
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (4, 4), 0));
	Graphics::IBitmap* image = bitmap->getPlatformBitmap ();
	if (!image)
		GTEST_SKIP () << "no drawing back end";
	auto* plugin = new IconTestDevice (image);
	auto device = IPtr<PPluginDevice>::adopt (
	    new PPluginDevice ("Icon", u"Icon", static_cast<FObject*> (plugin), plugin));
	UBitmap* first = device->getIcon ();
	ASSERT_TRUE (first);
	// The same pointer shows that the image is wrapped, not copied.
	EXPECT_EQ (first->getPlatformBitmap (), image);
	EXPECT_EQ (device->getIcon (), first);
}
