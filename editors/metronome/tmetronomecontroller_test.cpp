/*
 * The tests drive the setup dialog's controller without a window: they ask it for values by name,
 * change them with a notification as a control would, and send it the dialog's messages by id.
 * Results are read back from the controller's values, the stored "Metronome" group, and a live
 * metronome or transport device. The defaults are process-wide, so each test declares a
 * SetupSettingsScope first: it clears the settings before the controller exists and again after
 * the controller is gone.
 */
#include "editors/metronome/tmetronomecontroller.h"

#include "editors/metronome/tmetronome.h"
#include "editors/transport/transportdevice.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "transport/time/tmusicalvalues.h"
#include "transport/time/ttimevalue.h"
#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

namespace {

// Stored keys, not value names: the value "precountBars" is kept under "PrecountBars", and
// "signature" needs the two keys SignatureN and SignatureD. A stored key missing from this list
// would carry over into the next test.
const char8* const kSetupKeys[] = {"MidiClick", "AudioClick", "Beep", "BeepVolume", "BeepVolumeHi", "BeepPitchLo",
                                   "BeepPitchHi", "CustomClick", "HighSound", "HighSoundVolume", "LowSound",
                                   "LowSoundVolume", "Precount", "PrecountBars", "UseSignatureOption", "SignatureN",
                                   "SignatureD", "UseCountBase", "CountBaseN", "CountBaseD", "InPlay", "InRecord",
                                   "prerollClickMode", "prerollClicks", "prerollInterval", "useHighBeep",
                                   "OutputDevice", "OutputPort"};

/** Clears the setup's stored settings before and after a test. */
struct SetupSettingsScope
{
	SetupSettingsScope () { clear (); }
	~SetupSettingsScope () { clear (); }
	static void clear ()
	{
		// Looked up with false and checked for null, where group () passes true and dereferences
		// at once; a group that is not there has nothing to clear.
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Metronome", 0, false))
			for (const char8* key : kSetupKeys)
				group->removeValue (key);
		// The remembered sound folder lives in another group, so the loop over kSetupKeys does not
		// reach it.
		if (FDefaults* paths = FDefaultPool::instance ().findGroup ("Default Paths", 0, false))
			paths->removeValue ("Media Path");
	}
	static FDefaults& group () { return *FDefaultPool::instance ().findGroup ("Metronome", 0, true); }
	// The fallback is put into the variable before getInt and comes back when the key is not
	// stored. The odd default lets a test tell a missing key from a stored 0.
	static int32 stored (const char8* key, int32 fallback = -12345)
	{
		int32 value = fallback;
		group ().getInt (key, value);
		return value;
	}
};

/** A controller whose file dialog answers a fixed path. */
class ChoosingMetronomeController : public TMetronomeController
{
public:
	String answer;

protected:
	// An empty answer returns null, which is how a cancelled dialog looks to the controller.
	FNPath* chooseSoundFile () override { return answer.isEmpty () ? nullptr : new FNPath (answer.text16 (), 0); }
};

int32 sendSetupMessage (TMetronomeController& controller, const char8* id)
{
	auto message = IPtr<FMessage>::adopt (new FMessage (id));
	return controller.handleControllerMessage (message.get ());
}

} // namespace

TEST (TMetronomeController, ValuesAreMadeOnceWithTheirStoredSettings)
{
	SetupSettingsScope scope;
	// Stored before any value is requested, because a value reads its setting when it is first
	// made.
	scope.group ().setInt ("PrecountBars", 5);
	scope.group ().setInt ("SignatureN", 6);
	scope.group ().setInt ("SignatureD", 8);
	auto controller = IPtr<TMetronomeController>::adopt (new TMetronomeController);
	UValue* bars = controller->findValue ("precountBars");
	ASSERT_NE (bars, nullptr);
	EXPECT_EQ (controller->findValue ("precountBars"), bars) << "the same value again";
	EXPECT_EQ (controller->findValue ("noSuchValue"), nullptr);
	EXPECT_EQ (controller->findValue ("preroll"), nullptr) << "no transport device, no pre-roll";
	EXPECT_EQ (bars->getValue (), 5);
	EXPECT_EQ (bars->getMax (), 16);
	EXPECT_EQ (bars->getMin (), 1);
	// Two keys make one value: SignatureN 6 and SignatureD 8 show as 6/8.
	auto* signature = FCast<TSignatureValue> (controller->findValue ("signature"));
	ASSERT_NE (signature, nullptr);
	EXPECT_EQ (signature->getNumerator (), 6);
	EXPECT_EQ (signature->getDenominator (), 8);
	// The scope removed these keys, so the three values fall back to what the controller uses for
	// a missing setting.
	EXPECT_EQ (controller->findValue ("beepVolume")->getValue (), 16383) << "the default";
	EXPECT_EQ (controller->findValue ("midiClick")->getValue (), 1);
	EXPECT_EQ (controller->findValue ("useHighBeep")->getValue (), 0);
}

// The rolls are the transport device's values: the dialog edits what the
// transport uses, the fields enabled while their switches are on.
TEST (TMetronomeController, TheRollsAreTheTransportDevicesValues)
{
	SetupSettingsScope scope;
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	// The controller finds the device through instance (), so the test is only meaningful if that
	// is the device made here. Transport and device are declared before the controller and
	// therefore outlive it.
	ASSERT_EQ (TransportDevice::instance (), device.get ());
	auto controller = IPtr<TMetronomeController>::adopt (new TMetronomeController);
	struct Row
	{
		const char8* name;
		int32 tag;
	};
	for (const Row& row : {Row {"preroll", TransportDevice::kPreRollTag}, Row {"postroll", TransportDevice::kPostRollTag},
	                       Row {"usePreRoll", TransportDevice::kUsePreRollTag},
	                       Row {"usePostRoll", TransportDevice::kUsePostRollTag}})
	{
		SCOPED_TRACE (row.name);
		// Compares pointers: the dialog gets the device's own value and not a copy, so an edit
		// reaches the device without "modal apply".
		EXPECT_EQ (controller->findValue (row.name), device->getParameterValue (row.tag));
	}
	auto* preroll = FCast<TTimeValue> (controller->findValue ("preroll"));
	ASSERT_NE (preroll, nullptr);
	EXPECT_FALSE (preroll->isEnabled ()) << "while the pre-roll is not used";
	// The notification matters here: it is what lets the device react to the switch and enable the
	// time field.
	controller->findValue ("usePreRoll")->setValueAndNotify (1);
	EXPECT_TRUE (preroll->isEnabled ());
	preroll->setTimeAndNotify (TTime (secondsDomain, 2.0));
	EXPECT_DOUBLE_EQ (device->getPreRollSeconds (), 2.0);
	EXPECT_DOUBLE_EQ (device->getPrerollTime (), 2.0) << "what the metronome reads";
}

TEST (TMetronomeController, PrerollClickModeDisablesTheCountInControls)
{
	SetupSettingsScope scope;
	auto controller = IPtr<TMetronomeController>::adopt (new TMetronomeController);
	const char8* const controls[] = {"precount", "precountBars", "useSignatureOption", "useFixedSignature",
	                                 "useCountBase"};
	// This loop also makes the five values, so the switch below has to act on values that already
	// exist.
	for (const char8* name : controls)
		ASSERT_TRUE (controller->findValue (name)->isEnabled ()) << name;
	UValue* mode = controller->findValue ("prerollClickMode");
	mode->setValueAndNotify (1);
	for (const char8* name : controls)
		EXPECT_FALSE (controller->findValue (name)->isEnabled ()) << name;
	// The mode covers the count-in only; whether the click sounds during playback stays editable.
	EXPECT_TRUE (controller->findValue ("inPlay")->isEnabled ());
	mode->setValueAndNotify (0);
	for (const char8* name : controls)
		EXPECT_TRUE (controller->findValue (name)->isEnabled ()) << name;
}

TEST (TMetronomeController, ApplyStoresTheEditsAndTheMetronomeReloadsThem)
{
	SetupSettingsScope scope;
	auto metronome = IPtr<TMetronome>::adopt (new TMetronome);
	// The controller takes the process-wide metronome, so the reload can be observed only if that
	// is this object.
	ASSERT_EQ (TMetronome::instance (), metronome.get ());
	// Opened while the store is cleared, so the metronome starts from its defaults, such as the 2
	// precount bars checked below.
	metronome->openPorts ();
	{
		// Closing without applying stores nothing of the edits.
		auto controller = IPtr<TMetronomeController>::adopt (new TMetronomeController);
		controller->findValue ("precountBars")->setValueAndNotify (7);
		sendSetupMessage (*controller, "MsgCloseRequest");
		EXPECT_EQ (scope.stored ("PrecountBars"), -12345);
		EXPECT_EQ (metronome->precountBars, 2);
	}
	auto controller = IPtr<TMetronomeController>::adopt (new TMetronomeController);
	controller->findValue ("precountBars")->setValueAndNotify (3);
	controller->findValue ("inPlay")->setValueAndNotify (0);
	// Numerator and denominator go to separate keys, CountBaseN and CountBaseD; the checks below
	// read the 8 back from the second.
	FCast<TSignatureValue> (controller->findValue ("countBase"))->setRational (1, 8);
	FCast<TSignatureValue> (controller->findValue ("signature"))->setRational (7, 8);
	// 0.5 is exact in binary, so the way from float through the store to the metronome's double
	// loses nothing.
	FCast<UFloatValue> (controller->findValue ("prerollInterval"))->setFloat (0.5f);
	controller->findValue ("useHighBeep")->setValueAndNotify (2);
	// Applying comes before closing: as the block above shows, the close request alone stores
	// nothing.
	sendSetupMessage (*controller, "modal apply");
	sendSetupMessage (*controller, "MsgCloseRequest");

	EXPECT_EQ (scope.stored ("PrecountBars"), 3);
	EXPECT_EQ (scope.stored ("InPlay"), 0);
	EXPECT_EQ (scope.stored ("CountBaseD"), 8);
	EXPECT_EQ (scope.stored ("SignatureN"), 7);
	EXPECT_EQ (scope.stored ("useHighBeep"), 2);
	// The test requested neither this value nor "prerollClickMode", but both exist in the
	// controller by now, and apply writes what exists.
	EXPECT_EQ (scope.stored ("UseSignatureOption"), 0) << "written though the dialog never asked for it";
	EXPECT_EQ (scope.stored ("prerollClickMode"), 0);
	EXPECT_EQ (scope.stored ("BeepVolume"), -12345) << "a value never made is not written";
	// The metronome reopened and reloaded them.
	EXPECT_EQ (metronome->precountBars, 3);
	EXPECT_EQ (metronome->inPlay, 0);
	// A count base of 1/8 gives 240 ticks, so a quarter note is 480.
	EXPECT_EQ (metronome->countBaseTicks (), 240);
	EXPECT_EQ (metronome->signatureN, 7);
	EXPECT_DOUBLE_EQ (metronome->prerollInterval, 0.5);
	EXPECT_EQ (metronome->useHighBeep, 2);

	// A new dialog shows what was stored.
	auto again = IPtr<TMetronomeController>::adopt (new TMetronomeController);
	EXPECT_EQ (again->findValue ("precountBars")->getValue (), 3);
	EXPECT_EQ (FCast<TSignatureValue> (again->findValue ("countBase"))->getDenominator (), 8);
	EXPECT_FLOAT_EQ (FCast<UFloatValue> (again->findValue ("prerollInterval"))->getFloat (), 0.5f);
	metronome->closePorts ();
}

TEST (TMetronomeController, PickingALowSoundChangesOnlyTheLowSound)
{
	SetupSettingsScope scope;
	auto controller = IPtr<ChoosingMetronomeController>::adopt (new ChoosingMetronomeController);
	controller->answer = String ("/tmp/clicks/wood block.wav");
	// The high texts are made too, so a pick written to the wrong side would show up in them.
	for (const char8* name : {"highSound", "highSoundDisp", "lowSound", "lowSoundDisp"})
		ASSERT_NE (controller->findValue (name), nullptr);
	UValue* highVolume = controller->findValue ("highSoundVol");
	UValue* lowVolume = controller->findValue ("lowSoundVol");
	// Changing the browse value stands for pressing the button; the path then comes from the
	// overridden chooseSoundFile.
	controller->findValue ("lowBrowse")->setValueAndNotify (1);

	auto text = [&] (const char8* name) {
		return String (FCast<UStringValue> (controller->findValue (name))->getText ());
	};
	EXPECT_EQ (text ("lowSound").compare (String ("/tmp/clicks/wood block.wav")), 0);
	// The display text drops the folder and the extension but keeps the space within the name.
	EXPECT_EQ (text ("lowSoundDisp").compare (String ("wood block")), 0);
	EXPECT_TRUE (text ("highSound").isEmpty ());
	EXPECT_TRUE (text ("highSoundDisp").isEmpty ());
	EXPECT_EQ (highVolume->getValue (), 16383);
	EXPECT_EQ (lowVolume->getValue (), 16383);

	controller->apply ();
	// kSetupKeys has no key for the display name, so a new controller has to derive it from the
	// path stored under "LowSound".
	auto again = IPtr<TMetronomeController>::adopt (new TMetronomeController);
	EXPECT_EQ (String (FCast<UStringValue> (again->findValue ("lowSoundDisp"))->getText ()).compare (String ("wood block")), 0)
	    << "the stored path text reads back";
}
