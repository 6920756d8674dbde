#include "mixer/kpxmixerdevice.h"

#include "mixer/aslotfolder.h"
#include "editors/mixer/aslotfolderwindow.h"
#include "editors/mixer/kpxperformancewindow.h"
#include "mixer/testsupport/iochannelrig.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "editors/devices/pdevicepanelhost.h"
#include "ui/app/uapplication.h"
#include "ui/app/uiescapetestsupport.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

namespace {

/** An edition whose instrument rack has the given slots. */
struct Edition : UApplication
{
	explicit Edition (float synths) : UApplication (1, "Mixer Windows Test")
	{
		features[0] = {"kNumSynthFx", synths};
		setFeatures (features, 1);
	}
	UFeature features[1];
};

/** The program's maker of the mixer's windows, as its start-up hook
 * installs it; the one before comes back. */
struct WindowMakerScope
{
	KPXMixerDevice::WindowMaker before = KPXMixerDevice::setWindowMaker (nullptr);
	WindowMakerScope () { EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "KPXMixerWindows", 50)); }
	~WindowMakerScope () { KPXMixerDevice::setWindowMaker (before); }
};

int32 openWindows ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->countWindows () : 0;
}

void closeAll (UWindow* window)
{
	if (window)
		window->doClose ();
}

} // namespace

// Escape closes the performance window while it has the focus, as our
// dialogs close (it stayed open); with another window in front it stays.
TEST (MixerWindows, EscapeClosesThePerformanceWindowInFront)
{
	uitest::HeadlessScope scope;
	WindowMakerScope windows;
	Edition edition (0.f);
	EngineTest::IOChannelRig rig (2);
	// Made last, its desktop is the windows' (the rig makes one of its
	// own); its idle step delivers the posted close.
	UController ui {1};
	UWindow* performance = KPXPerformanceWindow::open ();
	ASSERT_TRUE (performance);
	auto keep = sharePtr (performance);
	scope.platform ().runTicks (2);
	uitest::expectEscapeClosesInFront (ui, *performance); // hidden, as by its close box
	performance->doClose ();
	keep = nullptr;
	EXPECT_EQ (KPXPerformanceWindow::current (), nullptr) << "closed for good";
}

// Kind 1000 makes the performance window only while none is open; the
// command's open step goes through it and brings an open one to the front.
// Kind 1001 makes the instrument rack's window only in an edition whose rack
// has slots, and never a second one; other kinds are the device's.
TEST (MixerWindows, KindsMakeOneWindowEachAndOnlyWhereTheEditionHasThem)
{
	uitest::HeadlessScope scope;
	WindowMakerScope windows;
	for (float synths : {0.f, 4.f})
	{
		Edition edition (synths);
		EngineTest::IOChannelRig rig (2);
		const int32 before = openWindows ();

		UWindow* performance = FCast<UWindow> (rig.mixer->createView (KPXMixerDevice::kPerformanceWindowKind));
		ASSERT_TRUE (performance) << synths;
		EXPECT_EQ (openWindows (), before + 1);
		EXPECT_EQ (KPXPerformanceWindow::current ()->getWindow (), performance);
		EXPECT_EQ (rig.mixer->createView (KPXMixerDevice::kPerformanceWindowKind), nullptr) << "a second while open";
		EXPECT_EQ (KPXPerformanceWindow::open (), performance) << "the command brings it to the front";
		EXPECT_EQ (openWindows (), before + 1);
		closeAll (performance);
		EXPECT_EQ (KPXPerformanceWindow::current (), nullptr) << "closing gives up its one reference";
		EXPECT_EQ (openWindows (), before);
		UWindow* reopened = KPXPerformanceWindow::open ();
		ASSERT_TRUE (reopened) << "closed, the command makes a new one through the kind";
		EXPECT_EQ (openWindows (), before + 1);
		closeAll (reopened);

		UWindow* instruments = FCast<UWindow> (rig.mixer->createView (KPXMixerDevice::kInstrumentsWindowKind));
		if (synths == 0.f)
		{
			EXPECT_FALSE (instruments) << "no rack slots, no instruments window";
		}
		else
		{
			ASSERT_TRUE (instruments);
			EXPECT_EQ (String (instruments->getTitle ()), String ("KPX Instruments"));
			auto* rack = FCast<ASlotFolderWindow> (instruments->getChildAt (0));
			ASSERT_TRUE (rack);
			EXPECT_EQ (rack->getFolder (), rig.mixer->getInstrumentRack ());
			EXPECT_EQ (rig.mixer->createView (KPXMixerDevice::kInstrumentsWindowKind), nullptr) << "one at a time";
			closeAll (instruments);
		}
		EXPECT_EQ (openWindows (), before);
		EXPECT_EQ (rig.mixer->createView (999), nullptr) << "other kinds as the device";
	}
}

// The studio panels ask the mixer for its kinds; an edition without device
// panels gets none (its commands open the windows), and the panels leave
// with the mixer.
TEST (MixerWindows, StudioPanelsAskForTheKindsWhereTheEditionOffersPanels)
{
	uitest::HeadlessScope scope;
	PDevicePanelHost::Scope panelHost; // the program's, as at start-up
	WindowMakerScope windows;
	struct Case
	{
		bool offered;
		float synths;
		int32 panels;
	};
	for (const Case& c : {Case {false, 4.f, 0}, Case {true, 0.f, 1}, Case {true, 4.f, 2}})
	{
		Edition edition (c.synths);
		auto studio = adoptPtr (new PStudio);
		studio->setPanelsOffered (c.offered);
		{
			EngineTest::IOChannelRig rig (2);
			rig.mixer->registerPanels (studio.get ());
			ASSERT_EQ (studio->countDevicePanels (), c.panels) << c.offered << " " << c.synths;
			if (c.panels == 0)
				continue;
			UWindow* window = FCast<UWindow> (studio->togglePanel ("KPX Performance"));
			ASSERT_TRUE (window);
			EXPECT_EQ (KPXPerformanceWindow::current ()->getWindow (), window);
			EXPECT_EQ (studio->findPanelWindow ("KPX Performance"), window);
			window->doClose ();
			EXPECT_EQ (KPXPerformanceWindow::current (), nullptr);
			EXPECT_EQ (studio->findPanelWindow ("KPX Performance"), nullptr) << "the panel lets it go";
			if (c.panels == 2)
			{
				UWindow* rack = FCast<UWindow> (studio->togglePanel ("KPX Instruments"));
				ASSERT_TRUE (rack);
				EXPECT_TRUE (FCast<ASlotFolderWindow> (rack->getChildAt (0)));
				rack->doClose ();
			}
		}
		EXPECT_EQ (studio->countDevicePanels (), 0) << "gone with the mixer";
	}
}
