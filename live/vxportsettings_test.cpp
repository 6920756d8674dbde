#include "live/vxportsettings.h"

#include "live/vxporttestsupport.h"

#include "core/fmessage.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecordring.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxiochannel.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

/** The port matrix on the program's handler, in a view of its own. */
struct MatrixRig : vxtest::PortRig
{
	IPtr<UMatrixView> view;
	VXPortMatrixDef* def = nullptr;

	MatrixRig (int32 inputs, int32 outputs) : PortRig (inputs, outputs, true)
	{
		handler->updateBuses (true);
		view = adoptPtr (VXPortSettingsController::createPortMatrix (URect (0, 0, 100, 300)));
		def = static_cast<VXPortMatrixDef*> (view->getDefinition ());
	}
	~MatrixRig ()
	{
		view = nullptr;
		FMessenger::instance ()->removeMessages (nullptr);
	}
	std::vector<std::string> numbers (bool inputs)
	{
		std::vector<std::string> out;
		const int32 count = inputs ? def->countInputs () : def->countOutputs ();
		for (int32 row = 0; row < count; row++)
		{
			std::vector<IPtr<PPort>> list;
			for (int32 r = 0; r < count; r++)
				list.push_back (IPtr<PPort>::share (inputs ? def->getInput (r) : def->getOutput (r)));
			String text;
			VXPortMatrixDef::numberText (list, row, text);
			out.push_back (text.text8 ());
		}
		return out;
	}
};

} // namespace

// While a take records, a click on a "Use" box changes no port (an input
// taken out would leave its track recording silence, one taken in move the
// tracks after it): refused as a track's input change, told once a take.
TEST (PortMatrix, AUseClickWhileRecordingIsRefusedAndTold)
{
	MatrixRig rig (4, 4);
	UController ownController {1}; // the host the refusal is told through
	static std::vector<std::u16string> popups;
	popups.clear ();
	auto popupsBefore = uiServices ().showPopupMessage;
	uiServices ().showPopupMessage = [] (const char16* text, int32) { popups.emplace_back (text ? text : u""); };
	VXPortMatrixDef& def = *rig.def;
	const std::vector<std::string> inputs = rig.wiring (true), outputs = rig.wiring (false);
	String third;
	rig.device->getCapturePort (2)->getDisplayName (third);

	rig.deck->getRecordTime ().recordStartStop (true, 0.0);
	ASSERT_TRUE (rig.deck->isRecording ());
	for (int32 column : {int32 (VXPortMatrixDef::kInUse), int32 (VXPortMatrixDef::kOutUse)})
		for (int32 click = 0; click < 2; click++)
			EXPECT_EQ (def.onCellClick (column, 2), 1) << "the click is taken, and refused";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_TRUE (rig.device->getCapturePort (2)->isVisible ());
	EXPECT_TRUE (rig.device->getCapturePort (2)->isConnected ()) << "the track records on from its port";
	EXPECT_TRUE (rig.device->getPlaybackPort (2)->isConnected ());
	EXPECT_EQ (rig.wiring (true), inputs);
	EXPECT_EQ (rig.wiring (false), outputs);
	ASSERT_EQ (popups.size (), 1u) << "told once a take";
	EXPECT_EQ (popups[0], KPXChannel::describeInputChangeRefused (third));
	EXPECT_NE (VXPortMatrixDef::describeRefusedWhileRecording (*rig.device->getPlaybackPort (2), false).find (u"output"),
	           std::u16string::npos);

	// Once the take has ended the click acts again.
	rig.deck->getRecordTime ().recordStartStop (false, 1.0);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 2), 1);
	EXPECT_FALSE (rig.device->getCapturePort (2)->isConnected ());
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (popups.size (), 1u);
	uiServices ().showPopupMessage = popupsBefore;
}

// A "Use" box switching an input off rebuilds the buses at once: the track
// it leaves without an input is told in the words of any port's loss, once
// the engine runs again (a port before others: its track alone; the last
// port: not as a track moved past the inputs). It was told nowhere, or as
// a track the track order moved.
TEST (PortMatrix, AnInputSwitchedOffTellsTheTrackItLeavesWithoutAnInput)
{
	struct Case
	{
		int32 row;
		std::u16string told;
	};
	const std::vector<Case> cases {
	    {2, u"This track records from an input the audio interface does not have:\nBass (Input 3)\n\n"
	        u"It is Not Connected: it cannot be armed and records nothing until the interface has this input again."},
	    {3, u"This track records from an input the audio interface does not have:\nVocal (Input 4)\n\n"
	        u"It is Not Connected: it cannot be armed and records nothing until the interface has this input again."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.row);
		MatrixRig rig (4, 4);
		UController ownController {1}; // runs the alert's modal loop
		setAlertObserver (vxtest::portAlertWindowSeen);
		vxtest::gPortAlerts.clear ();
		for (const char16* name : {u"Kick", u"Snare", u"Bass", u"Vocal"})
			rig.addAudioChannel ()->setDisplayName (name);
		rig.handler->assignTrackBuses (false);
		rig.root->resumeAllPending ();
		FMessenger::instance ()->dispatchPending ();
		ASSERT_EQ (vxtest::gPortAlerts.size (), 0u);

		EXPECT_EQ (rig.def->onCellClick (VXPortMatrixDef::kInUse, c.row), 1);
		EXPECT_EQ (rig.root->getEditDepth (), 0);
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (rig.mixer->getAudioChannel (c.row)->getInputBusValue ().getIntValue (), 0);
		ASSERT_EQ (vxtest::gPortAlerts.size (), 1u);
		EXPECT_EQ (vxtest::gPortAlerts[0], c.told);
		setAlertObserver (nullptr);
	}
}

TEST (PortMatrix, UseBoxesShowHideAndRenumberThePorts)
{
	MatrixRig rig (4, 6);
	VXPortMatrixDef& def = *rig.def;
	ASSERT_EQ (def.countInputs (), 4);
	ASSERT_EQ (def.countOutputs (), 6);
	EXPECT_EQ (rig.view->getRowCount (), 6);
	EXPECT_EQ (rig.numbers (true), (std::vector<std::string>{"1", "2", "3", "4"}));

	// Unchecking input 2: disconnected, hidden, its channel gone, the later
	// ports one channel up each; the numbers follow.
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 1), 1);
	EXPECT_FALSE (rig.device->getCapturePort (1)->isVisible ());
	EXPECT_FALSE (rig.device->getCapturePort (1)->isConnected ());
	EXPECT_EQ (rig.wiring (true), (std::vector<std::string>{"In 1", "In 3", "In 4"}));
	EXPECT_EQ (rig.numbers (true), (std::vector<std::string>{"1", "", "2", "3"}));
	// The hidden port still shows; checking it uses it again.
	def.updatePortLists ();
	ASSERT_EQ (def.countInputs (), 4);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 1), 1);
	EXPECT_TRUE (rig.device->getCapturePort (1)->isVisible ());
	EXPECT_EQ (rig.wiring (true), vxtest::numbered ("In ", 4));

	// A click applies to the selected rows of its side.
	rig.view->select (2);
	rig.view->select (3);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 2), 1);
	EXPECT_EQ (rig.wiring (true), (std::vector<std::string>{"In 1", "In 2"}));
	rig.view->deselectAll ();

	// More outputs than inputs: the empty left cells, the names and numbers do nothing.
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 5), 0);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInName, 0), 0);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kOutNumber, 0), 0);

	// Stereo mode: an output click moves the pair there (one before for the
	// last port) instead of toggling; inputs still toggle.
	rig.handler->setOutputMode ("StereoMode");
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kOutUse, 2), 1);
	EXPECT_EQ (rig.wiring (false).back (), "Out 3,Out 4");
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kOutUse, 5), 1);
	EXPECT_EQ (rig.wiring (false).back (), "Out 5,Out 6");
	EXPECT_EQ (rig.handler->getStereoOutStartIndex (), 4);
	EXPECT_TRUE (rig.device->getPlaybackPort (5)->isVisible ());
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 0), 1);
	EXPECT_EQ (rig.wiring (true), (std::vector<std::string>{"In 2"}));

	// Registry changes of system ports post one refill.
	def.portChanged (rig.device->getCapturePort (0), PPortRegistry::kPortsChanged);
	def.portChanged (rig.device->getCapturePort (1), PPortRegistry::kPortsChanged);
	EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<CmObject*> (&def), "UpdatePortLists"));
}

TEST (PortMatrix, ColumnsAndTheViewsWidth)
{
	IPtr<UColumnList> columns = adoptPtr (VXPortSettingsController::createPortColumns ());
	ASSERT_EQ (columns->count (), 7);
	EXPECT_EQ (columns->getVisibleWidth (), 30 + 180 + 40 + 10 + 30 + 180 + 40);
	MatrixRig rig (1, 2);
	const int32 extra = UScheme::getCurrent () ? UScheme::getCurrent ()->getSize (6) : 0;
	EXPECT_EQ (rig.view->getWidth (), columns->getVisibleWidth () + extra);
	EXPECT_EQ (rig.view->getRowHeight (), VXPortSettingsController::kRowHeight);
}

// The selected row: the skin's colour where it gives one (the shipped
// skin's reads under the white number on the dark window), else the
// built-in colour 6.
TEST (PortMatrix, TheSelectionTakesTheSkinsColour)
{
	MatrixRig rig (2, 2);
	UMatrixClient* client = rig.view->getClient ();
	ASSERT_NE (client, nullptr);
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	rig.def->setupColors ();
	EXPECT_EQ (client->getColor (UMatrixView::kSelectColor).getARGB (), UColor (6).getARGB ()) << "no skin";
	const std::string skin = R"(<skin><scheme><color name="portSelectColor" value="#4A6A90"/></scheme></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context));
	rig.def->setupColors ();
	EXPECT_EQ (client->getColor (UMatrixView::kSelectColor).getARGB (), 0xFF4A6A90u);
	UIWizard::setCurrent (previous);
}

TEST (PortSettings, OutputModeValuesFollowTheHandler)
{
	vxtest::PortRig rig (2, 4, true);
	rig.handler->updateBuses (true);
	auto controller = adoptPtr (new VXPortSettingsController);
	UValueContainer& values = controller->getValues ();
	UValue* outputMode = controller->findValue ("outputMode");
	UValue* stereo = controller->findValue ("stereoMode");
	UValue* multi = controller->findValue ("multiTrackMode");
	ASSERT_TRUE (outputMode && stereo && multi);
	EXPECT_EQ (multi->getValue (), 1);
	EXPECT_EQ (stereo->getValue (), 0);

	// "outputMode" 1 and "stereoMode" 1 lead to the same state.
	struct Case
	{
		const char8* name;
		int32 value;
		int32 mode;
	};
	const Case cases[] = {
	    {"outputMode", 1, VXAudioPortHandler::kStereoMode},
	    {"outputMode", 0, VXAudioPortHandler::kMultiTrackMode},
	    {"stereoMode", 1, VXAudioPortHandler::kStereoMode},
	    {"multiTrackMode", 1, VXAudioPortHandler::kMultiTrackMode},
	    {"multiTrackMode", 0, VXAudioPortHandler::kStereoMode},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.name) + " " + std::to_string (c.value));
		UValue* value = controller->findValue (c.name);
		value->setValue (c.value);
		controller->updateFrom (value, 1);
		EXPECT_EQ (rig.handler->getMode (), c.mode);
		EXPECT_EQ (outputMode->getValue (), c.mode);
		EXPECT_EQ (stereo->getValue (), c.mode == VXAudioPortHandler::kStereoMode ? 1 : 0);
		EXPECT_EQ (multi->getValue (), c.mode == VXAudioPortHandler::kMultiTrackMode ? 1 : 0);
		EXPECT_EQ (rig.wiring (false).back (), c.mode == VXAudioPortHandler::kStereoMode ? "Out 1,Out 2" : "-,-");
	}
	// The current value again rebuilds nothing: a hand-made link stays.
	PPort* pin = FCast<KpxOpTiroxBus> (rig.mixer->getOutputChannel (0)->getOutputBus ())->getPin (0);
	pin->connectTo (rig.device->getPlaybackPort (3));
	stereo->setValue (1);
	controller->updateFrom (stereo, 1);
	EXPECT_EQ (pin->countConnections (), 1);
	(void)values;

	// The handler changing by itself: the values follow.
	rig.handler->setOutputMode ("MultiTrackMode");
	EXPECT_EQ (multi->getValue (), 1);
	EXPECT_EQ (outputMode->getValue (), 0);
}

namespace {

int32 gRingsReadyAtStop = -1;

} // namespace

// Inputs switched on by a click: their recorder rings are made before
// processing stops for the rebuild, with the engine running (made inside
// the stop, 256 of them stood it still for about a second, near the input
// hold of 1.37 s at that many inputs); each input made takes one.
TEST (PortMatrix, TheRingsOfInputsAClickSwitchesOnAreMadeBeforeTheStop)
{
	MatrixRig rig (4, 2);
	VXPortMatrixDef& def = *rig.def;
	rig.view->select (2);
	rig.view->select (3);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 2), 1);
	ASSERT_EQ (rig.mixer->getInputChannelCount (), 2);
	def.updatePortLists ();
	KpxRecordRing::releaseReservedStorage ();
	// The device runs (the work before a stop is done only then); what is
	// ready when the stop begins is seen there.
	TestDeviceDriver* driver = rig.environment.driver;
	rig.environment.driver = nullptr;
	rig.environment.deviceRunning = true;
	gRingsReadyAtStop = -1;
	const KpxProcessRoot::EditPreparation preparation =
	    KpxProcessRoot::setEditPreparation ([] { gRingsReadyAtStop = KpxRecordRing::countReservedStorage (); });
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 2), 1);
	KpxProcessRoot::setEditPreparation (preparation);
	rig.environment.deviceRunning = false;
	rig.environment.driver = driver;
	EXPECT_EQ (gRingsReadyAtStop, 2) << "a ring for each input switched on, before the stop";
	ASSERT_EQ (rig.mixer->getInputChannelCount (), 4);
	EXPECT_EQ (KpxRecordRing::countReservedStorage (), 0) << "each input made took one";
	for (int32 i = 0; i < 4; i++)
	{
		auto* input = FCast<KPXInputChannel> (rig.mixer->getInputChannel (i));
		ASSERT_NE (input, nullptr);
		EXPECT_TRUE (input->getRecorder () && input->getRecorder ()->hasRing ()) << i;
	}
	KpxRecordRing::releaseReservedStorage ();
}

namespace {

/** Told as an input channel goes: how many edits are open then and not
 * yet whole (begun, not marked changed). */
struct OpenEditsAtRemoval : FObject
{
	KpxProcessRoot* root = nullptr;
	std::vector<int32> open;
	void update (FUnknown*, int32 message) override
	{
		if (message == kDestroyed)
			open.push_back (root->getEditDepth () - root->getPendingEnds ());
	}
};

} // namespace

// Every input switched off at once removes every input channel: each is
// destroyed in an edit of its own with none held open around it (the
// rebuild's edit, the tracks routed, is whole by then), so the root may end
// a long stop between two of them and feed the input it kept (destroyed in
// the rebuild's edit, 128 inputs switched off stood the engine still 0.5 to
// 0.7 s in the sanitizer build, past the input hold at load). Switched on
// again, every input has its channel and its port.
TEST (PortMatrix, EveryInputSwitchedOffGoesInEditsTheRootMaySlice)
{
	constexpr int32 kInputs = 6;
	MatrixRig rig (kInputs, 2);
	VXPortMatrixDef& def = *rig.def;
	ASSERT_EQ (rig.mixer->getInputChannelCount (), kInputs);
	OpenEditsAtRemoval watch;
	watch.root = rig.root;
	for (int32 i = 0; i < kInputs; i++)
		rig.mixer->getInputChannel (i)->addDependent (&watch);
	for (int32 r = 0; r < kInputs; r++)
		rig.view->select (r);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 0), 1);
	EXPECT_EQ (rig.mixer->getInputChannelCount (), 0);
	EXPECT_EQ (watch.open, std::vector<int32> (kInputs, 1)) << "each channel went in its own edit alone";
	EXPECT_EQ (rig.root->getEditDepth (), 0) << "every edit ended with the click";

	def.updatePortLists ();
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 0), 1);
	EXPECT_EQ (rig.wiring (true), vxtest::numbered ("In ", kInputs));
	EXPECT_EQ (rig.root->getEditDepth (), 0);
}

namespace {

/** The rig's engine answers, but the main thread makes each recorder
 * slowly while slow is set (a loaded machine): the root ends the stop of a
 * job of many edits between two of them (KpxProcessRoot::kStandSliceMs). */
struct SlowMaking : EngineTest::Environment
{
	bool slow = false;
	std::thread::id mainThread = std::this_thread::get_id ();
	double getPreRecordSeconds () override
	{
		if (slow && std::this_thread::get_id () == mainThread)
			FThread::sleep (KpxProcessRoot::kStandSliceMs / 3);
		return Environment::getPreRecordSeconds ();
	}
};

} // namespace

// Every input switched on at once while the device runs: the channels are
// made ahead of the rebuild, each in an edit of its own, and on a loaded
// machine the root ends the stop between them, so the device's blocks
// reach the first rings before the last are made. Each ring begins its
// history anew in the rebuild's edit: every input's ring holds its input
// from one device sample on (a take of one punch-in, its pre-record
// reaching back over the switch, starts there in every track), each its
// own pin's counter without a frame missing. Before, the rings began on
// the blocks after their own edits, apart (at the program's start, up to
// 0.26 s under load): the takes of the later ones held silence at their
// head, told nowhere.
TEST (PortMatrix, InputsSwitchedOnAtOnceAllRecordFromOneDeviceSample)
{
	constexpr int32 kInputs = 6;
	MatrixRig rig (kInputs, 2);
	VXPortMatrixDef& def = *rig.def;
	for (int32 r = 0; r < kInputs; r++)
		rig.view->select (r);
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 0), 1);
	ASSERT_EQ (rig.mixer->getInputChannelCount (), 0);
	def.updatePortLists ();

	SlowMaking slow;
	slow.driver = &rig.driver;
	slow.engineDevice = rig.environment.engineDevice;
	slow.preRecordSeconds = rig.environment.preRecordSeconds;
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	const int64 sliced = rig.root->countSlicedStops ();
	slow.slow = true;
	EXPECT_EQ (def.onCellClick (VXPortMatrixDef::kInUse, 0), 1);
	slow.slow = false;
	const int64 slices = rig.root->countSlicedStops () - sliced;
	// The engine feeds what it kept, then a fifth of a second more.
	const int64 clickEnd = rig.driver.getDevicePosition ();
	for (int32 wait = 0; wait < 20000 && (rig.root->isKeepingInput () || rig.driver.getDevicePosition () < clickEnd + 9600);
	     wait++)
		FThread::sleep (1);
	rig.driver.stop ();
	ASSERT_EQ (rig.mixer->getInputChannelCount (), kInputs);
	EXPECT_EQ (rig.wiring (true), vxtest::numbered ("In ", kInputs));
	EXPECT_GT (slices, 0) << "the switch's stop was ended between the channels made";

	std::vector<int64> heldStarts, firstSamples;
	for (int32 i = 0; i < kInputs; i++)
	{
		SCOPED_TRACE (i);
		auto* input = FCast<KPXInputChannel> (rig.mixer->getInputChannel (i));
		ASSERT_TRUE (input && input->getRecorder () && input->getRecorder ()->hasRing ());
		const KpxRecordRing& ring = input->getRecorder ()->getRing ();
		const int64 held = ring.findHeldStart (0);
		int64 start = 0;
		int32 length = 0;
		ASSERT_TRUE (ring.getRecordedRange (start, length));
		ASSERT_LT (held, start + length);
		heldStarts.push_back (held);
		// What a take from the held start reads: its own pin's counter,
		// one device sample after the other.
		std::vector<float> frames (size_t (start + length - held));
		ASSERT_EQ (ring.read (held, int32 (frames.size ()), frames.data (), 1), KpxRecordRing::kReadOk);
		int32 pin = -1;
		int64 first = -1;
		ASSERT_TRUE (TestDeviceDriver::decodeCounter (frames[0], pin, first));
		EXPECT_EQ (pin, i);
		firstSamples.push_back (first);
		int64 missing = 0;
		for (size_t f = 1; f < frames.size (); f++)
		{
			int64 at = -1;
			if (!TestDeviceDriver::decodeCounter (frames[f], pin, at) || pin != i ||
			    at != (first + int64 (f)) % TestDeviceDriver::kCounterSpan)
				missing++;
		}
		EXPECT_EQ (missing, 0) << "every frame its pin's, none missing";
	}
	EXPECT_EQ (heldStarts, std::vector<int64> (kInputs, heldStarts[0])) << "every ring from one engine position";
	EXPECT_EQ (firstSamples, std::vector<int64> (kInputs, firstSamples[0])) << "every ring from one device sample";
}
