// The studio setup: the device tree's rows (setup groups as folders, hidden
// devices left out), the selection kept between openings, the device's own
// setup view with the apply question, removing, and the modal run closed
// by its own command.
#include "editors/devices/pstudiosetupcontroller.h"

#include "editors/devices/paddevicemenu.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"
#include "framework/actions/gaction.h"
#include "objects/cmstring.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

/** A device of an optional setup group whose setup view notes "Apply". */
class SetupTestDevice : public PDevice
{
public:
	DECLARE_CMCLASS (SetupTestDevice, PDevice)

	SetupTestDevice (const char8* id = "Dev", const char16* name = u"Dev", const char8* group = nullptr)
	: PDevice (id, name), group (group)
	{
	}
	SetupTestDevice (const SetupTestDevice&) = default;

	const char8* getSetupGroup () const override { return group; }
	CmObject* createView (int32 kind) override
	{
		if (kind != kSetupViewKind)
			return nullptr;
		return new Settings (this);
	}
	using PDevice::createView;
	bool resetDevice () override
	{
		resets++;
		return true;
	}

	struct Settings : UView
	{
		explicit Settings (SetupTestDevice* device) : UView (URect (0, 0, 300, 200)), device (device) {}
		int32 handleMessage (FMessage* message) override
		{
			if (message && message->hasId ("Apply"))
				return device->applied++, 1;
			return UView::handleMessage (message);
		}
		SetupTestDevice* device;
	};

	const char8* group = nullptr;
	int32 applied = 0;
	int32 resets = 0;
};
DEFINE_DEVICE_CLASS (SetupTestDevice, &PDevice::metaClass, 0);

const char* kSkin = R"(<skin><templates>
 <template name="StudioSetup" size="0,0,640,420" title="Studio Setup">
  <view name="deviceTree" size="8,8,184,330"/>
  <view name="deviceSetup" size="204,8,428,330"/>
 </template>
</templates></skin>)";

struct SetupTest : ::testing::Test
{
	uitest::HeadlessScope headless;
	UController controller{1};
	UIWizard wizard;
	UIWizard* previousWizard = nullptr;
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	PStudio::AlertFunction previousAlert = nullptr;
	// The add-device menu's maker, as the program's start-up installs it.
	PStudio::AddDeviceMenuMaker previousMenuMaker = PStudio::setAddDeviceMenuMaker (makeAddDeviceMenu);
	std::vector<std::string> questions;
	int32 answer = 2; ///< "No"

	SetupTest ()
	{
		previousWizard = UIWizard::setCurrent (&wizard);
		wizard.installServices ();
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (kSkin, (int32)strlen (kSkin), false, error, context)) << error.text8 ();
		previousAlert = PStudio::setAlertFunction ([] (const String&, const String&) {});
		uiServices ().runAlert = [this] (const char16* message, int32, const char16*, const char16*) {
			questions.emplace_back (String (message).text8 ());
			return answer;
		};
		FDefaultPool::instance ().removeGroup ("StudioSetup", 0);
	}
	~SetupTest () override
	{
		uiServices ().runAlert = nullptr;
		studio->closeDevices ();
		studio->removeAllDevices ();
		studio = nullptr;
		PStudio::setAlertFunction (previousAlert);
		PStudio::setAddDeviceMenuMaker (previousMenuMaker);
		UIWizard::setCurrent (previousWizard);
		FDefaultPool::instance ().removeGroup ("StudioSetup", 0);
	}
	SetupTestDevice* add (const char8* id, const char16* name, const char8* group = nullptr, int32 flags = 0)
	{
		auto* device = new SetupTestDevice (id, name, group);
		if (!studio->addDevice (device, flags))
		{
			device->release ();
			return nullptr;
		}
		return device;
	}
	/** The dialog's controller with its template built, opened. */
	IPtr<PStudioSetupController> open (IPtr<UBaseView>& view)
	{
		auto setup = adoptPtr (new PStudioSetupController (studio.get ()));
		view = IPtr<UBaseView>::adopt (UIWizard::current ().createTemplateView ("StudioSetup", static_cast<IController*> (setup.get ())));
		auto opening = adoptPtr (new FMessage ("Before Open"));
		setup->handleControllerMessage (opening.get ());
		return setup;
	}
	static std::vector<std::string> rows (PStudioSetupController& setup)
	{
		std::vector<CmObject*> objects;
		setup.collectRows (objects);
		std::vector<std::string> out;
		for (CmObject* object : objects)
			if (auto* node = FCast<PDeviceNode> (object))
				out.emplace_back (String (node->getDisplayName ()).text8 ());
			else if (auto* folder = FCast<CmString> (object))
				out.push_back (std::string ("[") + folder->text8 () + "]");
		return out;
	}
	static void close (PStudioSetupController& setup)
	{
		auto closing = adoptPtr (new FMessage ("Before Close"));
		setup.handleControllerMessage (closing.get ());
	}
};

} // namespace

// The tree: a setup group's devices under one folder at the place of the
// first of them; a hidden device not at all. Opening without a stored
// selection selects row 0, or row 1 below a folder in row 0.
TEST_F (SetupTest, ListsGroupsAsFoldersAndSelectsTheFirstDevice)
{
	add ("Metronome", u"Metronome");
	add ("Clock", u"MIDI Clock", "MIDI");
	add ("Click", u"Click");
	add ("Reader", u"Time Code Reader", "MIDI");
	add ("Hidden", u"Hidden", nullptr, PStudio::kHiddenDevice);
	IPtr<UBaseView> view;
	auto setup = open (view);
	// The studio's order, not sorted by name.
	EXPECT_EQ (rows (*setup),
	           (std::vector<std::string>{"Metronome", "[MIDI]", "MIDI Clock", "Time Code Reader", "Click"}));
	ASSERT_TRUE (setup->getCurrentDevice ());
	EXPECT_EQ (std::string (String (setup->getCurrentDevice ()->getDisplayName ()).text8 ()), "Metronome");
	EXPECT_TRUE (setup->getSetupView ()) << "the device's own view in the host";
	EXPECT_TRUE (setup->findValue ("removeDevice")->isEnabled ());
	String shown;
	setup->findValue ("currentDevice")->toString (shown);
	EXPECT_EQ (std::string (shown.text8 ()), "Metronome");
	close (*setup);
	// A folder in row 0: row 1 is selected.
	studio->removeStudioDevice (FCast<PDevice> (studio->findDeviceByName (u"Metronome")));
	setup = open (view);
	ASSERT_TRUE (setup->getCurrentDevice ());
	EXPECT_EQ (std::string (String (setup->getCurrentDevice ()->getDisplayName ()).text8 ()), "MIDI Clock");
	close (*setup);
}

// With nothing to act on, the device buttons are off: an empty studio
// leaves Remove Device, Apply and Reset off; a device selected turns Reset
// on.
TEST_F (SetupTest, DeviceButtonsAreOffWithoutADevice)
{
	IPtr<UBaseView> view;
	auto setup = open (view);
	EXPECT_FALSE (setup->getCurrentDevice ());
	for (const char8* name : {"removeDevice", "apply", "reset"})
		EXPECT_FALSE (setup->findValue (name)->isEnabled ()) << name;
	close (*setup);
	add ("Metronome", u"Metronome");
	setup = open (view);
	ASSERT_TRUE (setup->getCurrentDevice ());
	EXPECT_TRUE (setup->findValue ("reset")->isEnabled ());
	EXPECT_FALSE (setup->findValue ("apply")->isEnabled ()) << "nothing changed yet";
	close (*setup);
}

// The add-device box reads "Add Device" and adds the class chosen each
// time, the menu's first class and the same class again too (the box
// points to no class between choices).
TEST_F (SetupTest, TheAddDeviceBoxAddsEveryChoice)
{
	constexpr const char* kClassId = "7A3E2D1C4B5F46A09E8D3C2B1A0F9E8D";
	FComponentRegistry* registry = FComponentRegistry::instance ();
	ASSERT_TRUE (registry->registerClass (
	    "Device Class", "SetupTestDevice", 0,
	    [] (FUnknown*, FComponentDescription*, int64) -> FUnknown* {
		    return static_cast<FObject*> (new SetupTestDevice ("Added", u"Added"));
	    },
	    kClassId));
	int32 tag = -1;
	for (int32 j = 0; j < registry->countInCategory ("Device Class"); j++)
		if (std::string (registry->getNameAt ("Device Class", j)) == "SetupTestDevice")
			tag = 256 * j;
	ASSERT_GE (tag, 0);
	IPtr<UBaseView> view;
	auto setup = open (view);
	UValue* box = setup->findValue ("addDevice");
	ASSERT_TRUE (box);
	EXPECT_TRUE (box->isEnabled ());
	String shown;
	box->toString (shown);
	EXPECT_EQ (std::string (shown.text8 ()), "Add Device");
	for (int32 added = 1; added <= 2; added++)
	{
		box->setValueAndNotify (tag);
		EXPECT_EQ (studio->countDevicesOfClass ("SetupTestDevice"), added);
		box->toString (shown);
		EXPECT_EQ (std::string (shown.text8 ()), "Add Device") << "an action, not a choice kept";
	}
	close (*setup);
	registry->removeById (kClassId);
}

// The selection is kept from one opening to the next; a device removed
// since leaves row 0 (here a device) selected.
TEST_F (SetupTest, KeepsTheSelectionBetweenOpenings)
{
	add ("A", u"Alpha");
	SetupTestDevice* beta = add ("B", u"Beta");
	{
		IPtr<UBaseView> view;
		auto setup = open (view);
		EXPECT_TRUE (setup->selectObjectOrFirst (beta));
		close (*setup);
	}
	{
		IPtr<UBaseView> view;
		auto setup = open (view);
		EXPECT_EQ (setup->getCurrentDevice (), beta);
		close (*setup);
	}
	studio->removeStudioDevice (beta);
	IPtr<UBaseView> view;
	auto setup = open (view);
	ASSERT_TRUE (setup->getCurrentDevice ());
	EXPECT_EQ (std::string (String (setup->getCurrentDevice ()->getDisplayName ()).text8 ()), "Alpha");
	close (*setup);
}

// A changed setup view enables "apply"; leaving the device asks to apply:
// "No" drops the change, "Apply" applies it first; "ok" applies pending
// changes without asking. Reset resets the current device.
TEST_F (SetupTest, AsksToApplyChangesWhenTheSelectionMoves)
{
	SetupTestDevice* first = add ("A", u"Alpha");
	SetupTestDevice* second = add ("B", u"Beta");
	IPtr<UBaseView> view;
	auto setup = open (view);
	ASSERT_EQ (setup->getCurrentDevice (), first);
	EXPECT_FALSE (setup->findValue ("apply")->isEnabled ());
	setup->getSetupView ()->notifyChanged (1);
	EXPECT_TRUE (setup->findValue ("apply")->isEnabled ());
	answer = 2; // "No"
	setup->selectObjectOrFirst (second);
	EXPECT_EQ (questions, (std::vector<std::string>{"Do you want to apply the changes made to \"Alpha\"?"}));
	EXPECT_EQ (first->applied, 0);
	EXPECT_FALSE (setup->findValue ("apply")->isEnabled ());
	setup->getSetupView ()->notifyChanged (1);
	answer = 1; // "Apply"
	setup->selectObjectOrFirst (first);
	EXPECT_EQ (second->applied, 1);
	setup->getSetupView ()->notifyChanged (1);
	setup->findValue ("reset")->setValueAndNotify (1);
	EXPECT_EQ (first->resets, 1);
	setup->findValue ("ok")->setValueAndNotify (1);
	EXPECT_EQ (first->applied, 1) << "ok applies without asking";
	EXPECT_EQ (questions.size (), 2u);
	close (*setup);
}

// Removing the device in row 2 selects row 1; removing the first keeps row
// 0; a fixed device stays (the studio refuses it) and cannot be chosen for
// removal.
TEST_F (SetupTest, RemovesTheSelectedDeviceAndSelectsTheRowAbove)
{
	add ("A", u"Alpha");
	SetupTestDevice* beta = add ("B", u"Beta");
	SetupTestDevice* gamma = add ("C", u"Gamma");
	SetupTestDevice* fixed = add ("F", u"Fixed", nullptr, PStudio::kFixed);
	IPtr<UBaseView> view;
	auto setup = open (view);
	setup->selectObjectOrFirst (gamma);
	setup->findValue ("removeDevice")->setValueAndNotify (1);
	EXPECT_EQ (rows (*setup), (std::vector<std::string>{"Alpha", "Beta", "Fixed"}));
	EXPECT_EQ (setup->getCurrentDevice (), beta);
	setup->selectObjectOrFirst (nullptr);
	EXPECT_TRUE (setup->removeSelectedDevice ());
	EXPECT_EQ (rows (*setup), (std::vector<std::string>{"Beta", "Fixed"}));
	EXPECT_EQ (setup->getCurrentDevice (), beta);
	setup->selectObjectOrFirst (fixed);
	EXPECT_FALSE (setup->findValue ("removeDevice")->isEnabled ());
	EXPECT_FALSE (setup->removeSelectedDevice ());
	EXPECT_EQ (rows (*setup), (std::vector<std::string>{"Beta", "Fixed"}));
	close (*setup);
}

// The dialog runs modally from the skin's template; "Devices" / "Setup"
// reaching it closes it. Without the template it does not open.
TEST_F (SetupTest, RunsModallyAndClosesOnItsOwnCommand)
{
	add ("A", u"Alpha");
	int32 answered = 0;
	int32 timer = 0;
	timer = headless.platform ().addTimer (50, [&] {
		headless.platform ().removeTimer (timer);
		auto action = adoptPtr (new GAction ("Devices", "Setup"));
		answered = action->interpret (true);
	});
	EXPECT_TRUE (PStudioSetupController::openDialog ());
	EXPECT_EQ (answered, 1) << "the dialog took its own command";
	UIWizard empty;
	UIWizard::setCurrent (&empty);
	EXPECT_FALSE (PStudioSetupController::openDialog ());
	UIWizard::setCurrent (&wizard);
}
