// The shipped skin's transport bar on the transport device: every control
// it authors is bound to the device's value of its name (the time displays
// are time controls, the tempo and the signature read-only texts), and clicks on its buttons reach the transport: play
// runs it, record records and lights the record switch, stop ends both.
#include "editors/transport/transportwindowcontroller.h"

#include "core/iptr.h"
#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "editors/transport/transportdevice.h"
#include "platform/headless/headlesseventhandler.h"
#include "editors/transport/ttimecontrol.h"
#include "transport/transport_testsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "framework/actions/gaction.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/utextedit.h"
#include "transport/time/ttimevalue.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "storage/fattributes.h"
#include "ui/controllers/iviewstorage.h"
#include "ui/views/ubaseview.h"
#include "ui/views/ucustomview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

/** The headless platform, the transport on a manual clock, its device and
 * the shipped skin in a wizard of its own (current while the test runs). */
struct TransportBarRig
{
	uitest::HeadlessScope headless;
	UController controller {1};
	transporttest::Rig transport;
	IPtr<TransportDevice> device = IPtr<TransportDevice>::adopt (new TransportDevice);
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	bool loaded = false;

	TransportBarRig ()
	{
		std::string error;
		loaded = uitest::loadSkinFolder (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin", error);
		EXPECT_TRUE (loaded) << error;
	}
	~TransportBarRig ()
	{
		UIWizard::setCurrent (previousWizard);
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	void run (double seconds)
	{
		transport.runUntil (transport.now () + seconds);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		headless.platform ().advance (20);
	}
	/** A press and a release in the middle of the view. */
	void click (UView& view)
	{
		UPoint where (view.getFrame ().getWidth () / 2, view.getFrame ().getHeight () / 2);
		view.localToScreen (where);
		auto event = [where] (HeadlessEvent::Kind kind) {
			HeadlessEvent e;
			e.kind = kind;
			e.where = Point (where.x, where.y);
			return e;
		};
		headless.platform ().postEvent (event (HeadlessEvent::kMouseDown));
		headless.platform ().postEvent (event (HeadlessEvent::kMouseUp), 40);
		headless.platform ().advance (100);
	}
};

} // namespace

TEST (TransportBar, ItsControlsAreTheDevicesValuesAndItsButtonsDriveTheTransport)
{
	TransportBarRig rig;
	ASSERT_TRUE (rig.loaded);
	auto bar = adoptPtr (new TransportWindowController (rig.device.get ()));
	EXPECT_EQ (bar->getModel (), rig.device.get ());
	EXPECT_TRUE (bar->testCondition ("scrub_refactoring"));
	EXPECT_FALSE (bar->testCondition ("hasProject"));
	EXPECT_EQ (bar->findValue ("noSuchValue"), nullptr);
	EXPECT_NE (bar->findValue ("close"), nullptr);
	auto view = IPtr<UBaseView>::adopt (rig.wizard.createTemplateView ("TransportBar", bar.get ()));
	ASSERT_TRUE (view);

	for (const char8* name : {"start", "stop", "record", "cycle", "rewind", "forward", "punchIn", "punchOut",
	                          "metronomeOn"})
	{
		UValue* value = rig.device->getValueByPath (name);
		ASSERT_TRUE (value) << name;
		EXPECT_EQ (bar->findValue (name), value) << name;
		EXPECT_TRUE (uitest::findBoundControl<UControl> (*view, value)) << name;
	}
	for (const char8* name : {"time", "time2", "cycleLeftTime", "cycleRightTime"})
	{
		auto* display = uitest::findBoundControl<TTimeControl> (*view, rig.device->getValueByPath (name));
		ASSERT_TRUE (display) << name;
		EXPECT_FALSE (display->wantsFocus ()) << name << ": the page's keys stay the transport's";
	}
	for (const char8* name : {"audioInputVolume", "audioOutputVolume"})
		EXPECT_TRUE (uitest::findBoundControl<UControl> (*view, bar->findValue (name))) << name;
	// The tempo and the signature at the position, read only (an edit of
	// the tempo acts only in the tempo track's rehearsal mode).
	const std::pair<const char8*, const char*> shown[] = {{"tempo", "120.000"}, {"signature", "4/4"}};
	for (const auto& [name, text] : shown)
	{
		auto* display = uitest::findBoundControl<UTextDisplay> (*view, rig.device->getValueByPath (name));
		ASSERT_TRUE (display) << name;
		EXPECT_EQ (dynamic_cast<UTextEdit*> (display), nullptr) << name << ": shown, not typed into";
		String got;
		display->getText (got);
		EXPECT_EQ (got, String (text)) << name;
	}

	auto window = sharePtr (new uitest::TestWindow (view->getFrame (), UWindow::kWindowStyle, u"Transport",
	                                                UWindow::kDocumentWindow));
	window->addView (view.get ());
	view->addRef (); // the window's reference
	ASSERT_TRUE (window->open ());
	rig.run (0.1);

	auto control = [&] (const char8* name) {
		return uitest::findBoundControl<UControl> (*view, rig.device->getValueByPath (name));
	};
	UValue* record = rig.device->getValueByPath ("record");
	TTimeControl* time = uitest::findBoundControl<TTimeControl> (*view, rig.device->getValueByPath ("time"));
	ASSERT_TRUE (time);
	String before;
	time->getText (before);

	struct Step
	{
		const char8* button;
		bool running, recording;
	};
	const Step steps[] = {
	    {"start", true, false},  // plays
	    {"record", true, true},  // punches in while playing: the switch is lit
	    {"stop", false, false},  // ends both
	    {"record", true, true},  // stopped: records from where it stands
	    {"stop", false, false},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.button);
		UControl* button = control (step.button);
		ASSERT_TRUE (button);
		rig.click (*button);
		rig.run (1.0);
		EXPECT_EQ (rig.transport.transport->getPlayState () >= TGTransport::kStarted, step.running);
		EXPECT_EQ (rig.transport.transport->isRecording (), step.recording);
		EXPECT_EQ (record->getValue () != 0, step.recording) << "the record switch is lit while recording";
	}
	// A click on Stop while Forward winds ends the wind where it got to,
	// as the Stop key does: the bar's Stop, lit while stopped, turned itself
	// off at the click and the wind went on to the next click.
	UValue* stop = rig.device->getValueByPath ("stop");
	for (int32 round = 0; round < 2; round++)
	{
		SCOPED_TRACE (round);
		rig.click (*control ("forward"));
		rig.run (0.5);
		ASSERT_TRUE (rig.device->isWindingForward ());
		rig.click (*control ("stop"));
		rig.run (0.2);
		EXPECT_FALSE (rig.device->isWindingForward ()) << "the click on Stop ends the wind";
		EXPECT_EQ (stop->getValue (), 1) << "Stop lit";
		const double stood = rig.device->getDisplayPositionSeconds ();
		rig.run (0.5);
		EXPECT_DOUBLE_EQ (rig.device->getDisplayPositionSeconds (), stood) << "standing";
	}

	// The position display ran along.
	String after;
	time->getText (after);
	EXPECT_NE (std::string (after.text8 ()), std::string (before.text8 ()));

	// The displays leave the page its focus, yet a click on the left
	// locator edits it: the typed seconds reach the locator at Return.
	auto* left = FCast<TTimeValue> (rig.device->getValueByPath ("cycleLeftTime"));
	auto* right = FCast<TTimeValue> (rig.device->getValueByPath ("cycleRightTime"));
	ASSERT_TRUE (left && right);
	TTimeControl* leftDisplay = uitest::findBoundControl<TTimeControl> (*view, left);
	TTimeControl* rightDisplay = uitest::findBoundControl<TTimeControl> (*view, right);
	ASSERT_TRUE (leftDisplay && rightDisplay);
	rig.click (*leftDisplay);
	ASSERT_TRUE (leftDisplay->isEditingFields ()) << "the click edits the locator";
	EXPECT_EQ (UDesktop::instance ()->getFocusView (), leftDisplay);
	leftDisplay->selectField (3); // the seconds
	for (char16 digit : {u'1', u'2'})
		leftDisplay->onKeyDown (UKeyCode (digit));
	leftDisplay->onKeyDown (UKeyCode (0, kVKeyReturn, 0));
	EXPECT_FALSE (leftDisplay->isEditingFields ());
	EXPECT_DOUBLE_EQ (left->getSeconds (), 12.);

	// "Input Right Locator" focuses the right locator's display in the
	// window the bar stands in, which is not the bar's own.
	auto action = adoptPtr (new GAction ("Transport", "Input Right Locator"));
	auto interpret = adoptPtr (new FMessage ("Interpret"));
	interpret->setObject ("Action", static_cast<FObject*> (action.get ()));
	EXPECT_EQ (bar->handleControllerMessage (interpret.get ()), 1);
	EXPECT_TRUE (rightDisplay->isEditingFields ()) << "the command focuses the right locator";
	EXPECT_EQ (UDesktop::instance ()->getFocusView (), rightDisplay);
	window->doClose ();
}

TEST (TransportBar, TheWindowOpensOnceAtTheBottomCentreFirst)
{
	TransportBarRig rig;
	ASSERT_TRUE (rig.loaded);
	UWindow* first = TransportWindowFactory::instance ().newWindow (nullptr);
	ASSERT_TRUE (first);
	EXPECT_TRUE (TransportWindowFactory::instance ().ownsWindow (first));
	EXPECT_EQ (TransportWindowFactory::instance ().newWindow (nullptr), first) << "the open one again";
	EXPECT_EQ (TransportWindowFactory::findOpenWindow (), first);
	// Setting "close" to 0 keeps it, to 1 closes it.
	auto* bar = dynamic_cast<TransportWindowController*> (first->getController ());
	ASSERT_TRUE (bar);
	bar->findValue ("close")->setValueAndNotify (0);
	rig.run (0.1);
	EXPECT_TRUE (first->isOpen ());
	bar->findValue ("close")->setValueAndNotify (1);
	rig.run (0.1);
	EXPECT_FALSE (first->isOpen ());
	// Asked again, the same window shows.
	EXPECT_EQ (TransportWindowFactory::instance ().newWindow (nullptr), first);
	EXPECT_TRUE (first->isOpen ());
	first->doClose ();

	// Without a remembered place: centred across the work area, on its bottom.
	const UPoint place = TransportWindowController::bottomCentre (Rect (100, 20, 1700, 1020), 1024, 64);
	EXPECT_EQ (place.x, 100 + (1600 - 1024) / 2);
	EXPECT_EQ (place.y, 1020 - 64);
}

// The bar's customisable layout goes with the window's state: the settings
// of its one custom view under "Settings", applied again on restoring; with
// two custom views neither is stored.
TEST (TransportBar, StoresTheLayoutOfItsOneCustomView)
{
	TransportBarRig rig;
	auto bar = adoptPtr (new TransportWindowController (rig.device.get ()));
	IPtr<UCustomViewSettings> settings = adoptPtr (new UCustomViewSettings);
	for (const char16* name : {u"LocatorsPanel", u"MetersPanel"})
	{
		auto* item = new UCustomSettingsItem;
		item->name = name;
		settings->addItem (item);
	}
	settings->getItem (1)->setFlag (UCustomSettingsItem::kHidden, true);
	auto root = adoptPtr (new UView (URect (0, 0, 400, 60)));
	root->addView (new UCustomView (URect (0, 0, 400, 60), settings.get (), nullptr));

	void* face = nullptr;
	ASSERT_EQ (bar->queryInterface (IViewStorage::iid, &face), kResultOk);
	auto* storage = static_cast<IViewStorage*> (face);
	FAttributes state;
	storage->saveViewState (root.get (), state);
	FAttributes* stored = state.getSubAttributes ("Settings");
	ASSERT_TRUE (stored);
	FAttributes* meters = stored->getSubAttributes ("MetersPanel");
	ASSERT_TRUE (meters);
	int64 hidden = 0;
	EXPECT_TRUE (meters->getInt64 ("Hidden", hidden) && hidden == 1);

	settings->getItem (1)->setFlag (UCustomSettingsItem::kHidden, false);
	storage->restoreViewState (root.get (), state);
	EXPECT_TRUE (settings->getItem (1)->isHidden ()) << "the stored layout comes back";

	// A second custom view: which one would be meant is unknown.
	IPtr<UCustomViewSettings> other = adoptPtr (new UCustomViewSettings);
	root->addView (new UCustomView (URect (0, 0, 100, 60), other.get (), nullptr));
	FAttributes none;
	storage->saveViewState (root.get (), none);
	EXPECT_FALSE (none.getSubAttributes ("Settings"));
	settings->getItem (1)->setFlag (UCustomSettingsItem::kHidden, false);
	storage->restoreViewState (root.get (), state);
	EXPECT_FALSE (settings->getItem (1)->isHidden ());
	storage->release ();
}
