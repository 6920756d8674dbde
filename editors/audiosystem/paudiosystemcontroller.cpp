#include "editors/audiosystem/paudiosystemcontroller.h"
#include "editors/audiosystem/ptiroxdevicevalue.h"
#include "editors/audiosystem/ptiroxdevicesetup.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tirox.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxrecorder.h"

#include "audioformats/files/samplerates.h"
#include "model/root/mproject.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/fpowermanager.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (PAudioSystemController, &FController::metaClass, 1);

namespace {

/** The deck's processing root, else the program's. */
KpxProcessRoot* audioSystemRoot ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	KpxProcessRoot* root = deck ? deck->getProcessRoot () : nullptr;
	return root ? root : KpxProcessRoot::instance ();
}

/** "48.000 kHz". */
String audioSystemRateText (double rate)
{
	const int32 hz = int32 (rate);
	char8 text[32];
	std::snprintf (text, sizeof text, "%d.%03d kHz", hz / 1000, hz % 1000);
	return String (text);
}

/** "1.451 ms": samples at the rate given (0 ms without a rate). */
String audioSystemLatencyText (int64 samples, double rate)
{
	char8 text[32];
	std::snprintf (text, sizeof text, "%4.3f ms", rate > 0 ? double (samples) * 1000.0 / rate : 0.0);
	return String (text);
}

/** Seconds rounded half away from zero (std::lround does so). */
int32 audioSystemWholeSeconds (double seconds)
{
	return int32 (std::lround (seconds));
}

constexpr const char8* kAudioSystemEnergySavingNotice =
    "You have activated the Korvathen Audio Power Scheme.\n\nThe Korvathen Audio Power Scheme optimizes Windows power "
    "handling for best possible audio performance at\nlow-latency QDRV settings. However, this also increases the power "
    "consumption of the computer.\n\nIf power consumption is a concern, please disable this option and increase the "
    "buffer size of your audio hardware.\n\nFurther information on the Korvathen Audio Power Scheme can be found in the "
    "Korvathen Knowledge Base.";

const char8* audioSystemCurrentDriver (PTiroxManager& manager)
{
	PTiroxDevice* device = manager.getCurrentDevice ();
	return device ? device->getName () : nullptr;
}

} // namespace

const std::vector<double>& PAudioSystemController::standardRates ()
{
	static const std::vector<double> table {11025, 22050, 32000, 44100, 48000, 64000,
	                                        88200, 96000, 176400, 192000, 352800, 384000};
	return table;
}

std::vector<int32> PAudioSystemController::blockSizesOf (const char8* driverName)
{
	std::vector<int32> sizes;
	if (driverName && std::strcmp (driverName, "Dummy") == 0)
		for (int32 size = Tirox::DummyDriver::kMinBlockSize; size <= Tirox::DummyDriver::kMaxBlockSize; size *= 2)
			sizes.push_back (size);
	return sizes;
}

PAudioSystemController::PAudioSystemController ()
{
	values.addValue (new PTiroxDeviceValue (0), this, kDriver, "qdrvDriver");
	values.addStringListValue (this, kSampleRate, "selectSampleRate");
	values.addStringListValue (this, kBlockSize, "blockSize");
	values.addStringListValue (this, kDummySignal, "dummySignal");
	values.addStringListValue (this, kDummyInputs, "dummyInputs");
	values.addValue (new UStringValue, this, kInputLatency, "inputLatency");
	values.addValue (new UStringValue, this, kOutputLatency, "outputLatency");
	values.addValue (new UStringValue, this, kSampleRateText, "sampleRate");
	values.addValue (new UStringValue, this, kRunningState, "qdrvRunningState");
	values.addValue (new UStringValue, this, kPullFactor, "pullFactor");
	values.addBoolValue (this, kDriverPanel, "qdrvDriverPanel");
	values.addBoolValue (this, kResetDriver, "resetQdrv");
	values.addBoolValue (this, kDeviceSetup, "qdrvDeviceSetup");
	// No prefetching in this engine: its displays stand still.
	auto* prefetch = new UStringValue;
	prefetch->setText (String ("n/a"));
	values.addValue (prefetch, this, kPrefetchLatency, "prefetchLatency");
	values.addBoolValue (this, kPrefetchMode, "prefetchmode")->setEnabled (false);
	values.addBoolValue (this, kPrefetchCycles, "prefetchcycles")->setEnabled (false);

	// The engine settings as the audio-system device, the recorder and the
	// processing root hold them now.
	KpxDeck* deck = KpxDeck::getInstance ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	KpxProcessRoot* root = audioSystemRoot ();
	auto* priority = static_cast<UStringListValue*> (values.addStringListValue (this, kAudioPriority, "audioPriority"));
	priority->appendString (getTranslatedLiteral ("Normal"));
	priority->appendString (getTranslatedLiteral ("Boost"));
	priority->setValue (deck && (deck->getFlags () & KpxDeck::kAudioBoost) ? 1 : 0);
	values.addBoolValue (this, kReleaseHardware, "releaseHardware")
	    ->setValue (deck && (deck->getFlags () & KpxDeck::kReleaseHardware) ? 1 : 0);
	values.addIntValue (kMinPreloadSeconds, kMaxPreloadSeconds, this, kPreload, "preload")
	    ->setValue (recorder ? audioSystemWholeSeconds (recorder->getPreloadSeconds ()) : kMinPreloadSeconds);
	UValue* multi = values.addBoolValue (this, kMultiProcessing, "multiProcessing");
	multi->setValue (root && root->canMultiprocess () && root->isMultiprocessing () ? 1 : 0);
	multi->setEnabled (root && root->canMultiprocess ());
	values.addBoolValue (this, kRecordLatencyCompensation, "recordLatencyCompensation")
	    ->setValue (!deck || (deck->getFlags () & KpxDeck::kRecordLatencyCompensation) ? 1 : 0);
	values.addBoolValue (this, kDisableCpuEnergySaving, "disableCpuEnergySaving")
	    ->setValue (root && root->isPowerAssertion () ? 1 : 0);
	values.addIntValue (-kMaxRecordShift, kMaxRecordShift, this, kRecordShift, "recordShift")
	    ->setValue (deck ? deck->getRecordShiftSamples () : 0);
	values.addBoolValue (this, kResetExpertOptions, "resetExpertOptions");
	values.addIntValue (0, int32 (KpxDeck::getMaxPreRecordSeconds ()), this, kPreRecordTime, "preRecordTime")
	    ->setValue (deck ? audioSystemWholeSeconds (deck->getPreRecordSeconds ()) : 0);
	for (int32 tag : {int32 (kAudioPriority), int32 (kReleaseHardware), int32 (kPreload), int32 (kRecordLatencyCompensation),
	                  int32 (kRecordShift), int32 (kResetExpertOptions), int32 (kPreRecordTime),
	                  int32 (kDisableCpuEnergySaving)})
		values.findValueByTag (tag)->setEnabled (deck != nullptr);
	refreshDisplays ();
	fillChoices ();
}

void PAudioSystemController::fillChoices ()
{
	auto* drivers = static_cast<PTiroxDeviceValue*> (values.findValueByTag (kDriver));
	auto* rateList = static_cast<UStringListValue*> (values.findValueByTag (kSampleRate));
	auto* sizeList = static_cast<UStringListValue*> (values.findValueByTag (kBlockSize));
	rateList->removeAll ();
	sizeList->removeAll ();
	rates.clear ();
	blockSizes.clear ();
	shownDriver = shownRate = shownBlockSize = -1;
	PTiroxManager* manager = PTiroxManager::instance ();
	// What the dummy driver's inputs deliver, as its settings hold it (what
	// the driver reads when the device opens: anything else is silence).
	auto* signalList = static_cast<UStringListValue*> (values.findValueByTag (kDummySignal));
	signalList->removeAll ();
	for (const char8* name : {"Silent", "Position Counter", "Test Tone"})
		signalList->appendString (getTranslatedLiteral (name));
	int32 signal = Tirox::DummyDriver::kSilent;
	int32 inputs = Tirox::DummyDriver::kDefaultPins;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, false))
	{
		group->getInt ("Signal", signal);
		group->getInt ("Inputs", inputs);
	}
	if (signal != Tirox::DummyDriver::kCounter && signal != Tirox::DummyDriver::kTone)
		signal = Tirox::DummyDriver::kSilent;
	shownSignal = signal;
	signalList->setValue (signal);
	// How many inputs it has, as an interface of that size would: the
	// common counts, and a stored one besides them in its place. A stored
	// count beyond the driver's most is read as its most, as the driver
	// reads it; one below a single input (the driver would open no input)
	// is read as the default count and shown so, and taken at OK as if
	// chosen (the device then gets it). Before, a stored 0 was offered as
	// "0".
	auto* inputList = static_cast<UStringListValue*> (values.findValueByTag (kDummyInputs));
	inputList->removeAll ();
	const int32 opened = std::clamp (inputs, 0, Tirox::DummyDriver::kMaxPins);
	inputs = opened < 1 ? Tirox::DummyDriver::kDefaultPins : opened;
	inputCounts = {2, 8, 16, 32, 64};
	if (std::find (inputCounts.begin (), inputCounts.end (), inputs) == inputCounts.end ())
		inputCounts.insert (std::lower_bound (inputCounts.begin (), inputCounts.end (), inputs), inputs);
	for (int32 count : inputCounts)
		inputList->appendString (String ().fromInt64 (count).text16 ());
	const int32 shown = int32 (std::find (inputCounts.begin (), inputCounts.end (), inputs) - inputCounts.begin ());
	shownInputs = inputs == opened ? shown : -1;
	inputList->setValue (shown);
	const char8* running = manager ? audioSystemCurrentDriver (*manager) : nullptr;
	signalList->setEnabled (running && std::strcmp (running, "Dummy") == 0);
	inputList->setEnabled (signalList->isEnabled ());
	if (!manager)
	{
		drivers->setEnabled (false);
		rateList->setEnabled (false);
		sizeList->setEnabled (false);
		return;
	}
	const char8* current = audioSystemCurrentDriver (*manager);
	for (int32 i = 0; i < manager->countDrivers (); i++)
	{
		const char8* name = manager->getDriverName (i);
		if (current && name && std::strcmp (current, name) == 0)
			shownDriver = i;
	}
	// The layer's drivers (anew when they changed), the running one shown
	// (by its name; "No Driver" without one).
	drivers->update ();
	drivers->setValue (shownDriver);

	// The rates the driver supports; the current one is shown.
	const double rate = manager->getSampleRate ();
	for (double standard : standardRates ())
		if (current && manager->isSampleRateSupported (standard))
		{
			if (std::fabs (standard - rate) <= 0.1)
				shownRate = int32 (rates.size ());
			rates.push_back (standard);
			rateList->appendString (audioSystemRateText (standard).text16 ());
		}
	rateList->setValue (shownRate);
	rateList->setEnabled (current && rates.size () > 1);

	// The block sizes it can run; else only its own, which cannot change.
	const int32 block = manager->getBlockSize ();
	blockSizes = blockSizesOf (current);
	if (blockSizes.empty () && current)
		blockSizes.push_back (block);
	for (size_t i = 0; i < blockSizes.size (); i++)
	{
		if (blockSizes[i] == block)
			shownBlockSize = int32 (i);
		char8 text[16];
		std::snprintf (text, sizeof text, "%d", blockSizes[i]);
		sizeList->appendString (String (text).text16 ());
	}
	sizeList->setValue (shownBlockSize);
	sizeList->setEnabled (blockSizes.size () > 1);
}

void PAudioSystemController::refreshDisplays ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	PTiroxDevice* device = manager ? manager->getCurrentDevice () : nullptr;
	const double rate = manager ? manager->getSampleRate () : 0.0;
	int64 input = 0, output = 0;
	Tirox::IDevice* layerDevice = device ? device->getLayerDevice () : nullptr;
	if (!layerDevice || layerDevice->getLatencies (input, output) != kResultOk)
		input = output = 0;
	auto setText = [this] (int32 tag, const String& text) {
		if (auto* value = dynamic_cast<UStringValue*> (values.findValueByTag (tag)))
			value->setText (text); // announces only a text that differs
	};
	if (manager && manager->countDevices () >= 2)
	{
		// One latency cannot stand for several devices.
		const String several (getTranslatedLiteral ("(Multiple Devices)"));
		setText (kInputLatency, several);
		setText (kOutputLatency, several);
	}
	else
	{
		// The engine's period: the audio-system device's rate times its pull.
		const double periodRate = KpxDeck::getInstance () ? KpxDeck::getInstance ()->getEffectiveSampleRate () : rate;
		setText (kInputLatency, audioSystemLatencyText (input, periodRate));
		setText (kOutputLatency, audioSystemLatencyText (output, periodRate));
	}
	String pull;
	getPullFactorNameFor (manager ? manager->getPullFactor () : 1.0, pull);
	setText (kPullFactor, pull);
	// The driver's own panel and its reset need a device.
	values.findValueByTag (kDriverPanel)->setEnabled (device != nullptr);
	values.findValueByTag (kResetDriver)->setEnabled (device != nullptr);
	values.findValueByTag (kDeviceSetup)->setEnabled (device != nullptr);
	String rateText = audioSystemRateText (rate);
	rateText.append (" ");
	if (manager && manager->isExternallyClocked ())
		rateText.append (getTranslatedLiteral ("(externally clocked)"));
	setText (kSampleRateText, rateText);
	// Processing is live while a device drives the processing root in real time.
	KpxProcessRoot* root = audioSystemRoot ();
	setText (kRunningState, String (getTranslatedLiteral (device && root && !root->isOffline () ? "QDRV running"
	                                                                                              : "QDRV not processing")));
}

void PAudioSystemController::tellOwner (int32 change)
{
	if (owner)
		owner->updateFrom (this, change);
}

bool PAudioSystemController::testCondition (const char8* name)
{
	if (!name)
		return false;
	if (std::strcmp (name, "canSetMaximumCpuPower") == 0)
		return FPowerManager::instance () && FPowerManager::instance ()->canSetMaximumCpuPower ();
	if (std::strcmp (name, "hasProject") == 0)
		return MProject::instance () && MProject::instance ()->getRoot () != nullptr;
	return false; // "PREFETCHING" among them: no prefetching here
}

void PAudioSystemController::updateFrom (CmObject* sender, int32 changeKind)
{
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value || changeKind != 1)
		return;
	PTiroxManager* manager = PTiroxManager::instance ();
	switch (value->getTag ())
	{
	case kDriver:
	{
		const int32 chosen = value->getIntValue ();
		if (chosen == shownDriver)
			return;
		if (runAlert (getTranslatedLiteral ("Do you want to switch the QDRV driver?"), AlertKind::kQuestion,
		              getTranslatedLiteral ("Switch"), getTranslatedLiteral ("Keep")) == 1)
			switchDriver (chosen);
		// Kept (or failed): the driver that runs is shown again.
		values.findValueByTag (kDriver)->setValue (shownDriver);
		return;
	}
	case kDriverPanel:
		if (value->getValue () != 0 && manager)
			manager->openControlPanel (manager->getCurrentDevice ());
		value->setValue (0);
		return;
	case kDeviceSetup:
	{
		const bool pressed = value->getValue () != 0;
		value->setValue (0);
		if (pressed && manager && manager->getCurrentDevice ())
			PTiroxDeviceSetupController::runDialog (manager->getCurrentDevice ());
		refreshDisplays ();
		return;
	}
	case kResetDriver:
		if (value->getValue () != 0 && manager && manager->getCurrentDevice ())
			manager->reset ();
		value->setValue (0);
		refreshDisplays ();
		return;
	case kResetExpertOptions:
		if (value->getValue () == 0)
			return;
		values.setIntValue (kAudioPriority, 0);
		values.setIntValue (kPreload, kMinPreloadSeconds);
		if (KpxProcessRoot* root = audioSystemRoot (); root && root->canMultiprocess ())
			values.setIntValue (kMultiProcessing, 0);
		values.setIntValue (kDisableCpuEnergySaving, 0);
		values.setIntValue (kRecordLatencyCompensation, 1);
		values.setIntValue (kRecordShift, 0);
		tellOwner (kSettingEdited);
		return;
	case kReleaseHardware:
	case kAudioPriority:
	case kPreload:
	case kMultiProcessing:
	case kRecordLatencyCompensation:
	case kRecordShift:
	case kPreRecordTime:
	case kDisableCpuEnergySaving:
	case kDummySignal:
	case kDummyInputs:
		tellOwner (kSettingEdited);
		return;
	default:
		return;
	}
}

bool PAudioSystemController::switchDriver (int32 index)
{
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!manager || index < 0 || index >= manager->countDrivers ())
		return false;
	KpxDeck* deck = KpxDeck::getInstance ();
	const char8* name = manager->getDriverName (index);
	const bool switched = deck ? deck->switchDriver (name, true) : manager->selectDevice (name, true) != nullptr;
	// The new driver's rates and block sizes (or the old one's, still running).
	fillChoices ();
	refreshDisplays ();
	tellOwner (kDriverSwitched);
	return switched;
}

void PAudioSystemController::applyEngineSettings ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!deck)
		return;
	deck->setAudioBoost (values.getIntValue (kAudioPriority) > 0);
	if (KPXRecorder* recorder = KPXRecorder::instance ())
		recorder->setPreloadSeconds (values.getIntValue (kPreload));
	deck->setFlag (KpxDeck::kRecordLatencyCompensation, values.getIntValue (kRecordLatencyCompensation) != 0);
	deck->setFlag (KpxDeck::kReleaseHardware, values.getIntValue (kReleaseHardware) != 0);
	deck->setRecordShiftSamples (values.getIntValue (kRecordShift));
	deck->setPreRecordSeconds (values.getIntValue (kPreRecordTime));
	KpxProcessRoot* root = audioSystemRoot ();
	const bool canMulti = root && root->canMultiprocess ();
	if (canMulti)
		root->setMultiprocessing (values.getIntValue (kMultiProcessing) != 0);
	else
		values.setIntValue (kMultiProcessing, 0);
	values.findValueByTag (kMultiProcessing)->setEnabled (canMulti);
	if (!root)
		return;
	// Switching the power scheme on is told once, when it goes from off to on.
	const bool energy = values.getIntValue (kDisableCpuEnergySaving) != 0;
	if (energy && !root->isPowerAssertion ())
		runAlert (getTranslatedLiteral (kAudioSystemEnergySavingNotice), AlertKind::kInformation, getTranslatedLiteral ("OK"));
	root->setPowerAssertion (energy);
}

int32 PAudioSystemController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		refreshDisplays ();
		return 0; // others hear the idle message too
	}
	if (message && (message->hasId ("apply") || message->hasId ("Apply")))
	{
		apply ();
		return 1;
	}
	return FController::handleControllerMessage (message);
}

bool PAudioSystemController::apply ()
{
	applyEngineSettings ();
	PTiroxManager* manager = PTiroxManager::instance ();
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!manager)
		return false;
	// (A driver switch happened when it was chosen.) The block size first: rebuilding the device takes its stored settings
	// again, the rate among them.
	bool ok = true;
	const int32 size = values.getIntValue (kBlockSize);
	if (size != shownBlockSize && size >= 0 && size_t (size) < blockSizes.size () &&
	    !blockSizesOf (audioSystemCurrentDriver (*manager)).empty ())
	{
		// The dummy driver reads its block size from its settings when the
		// device is rebuilt; the engine follows the new size.
		if (FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true))
			group->setInt ("BlockSize", blockSizes[size_t (size)]);
		manager->reset ();
		manager->sendBlockSizeChanged ();
		ok = manager->getBlockSize () == blockSizes[size_t (size)];
		if (ok)
			shownBlockSize = size;
	}
	// The dummy device takes its signal and its input count from its
	// settings when it is rebuilt (its stream stopped meanwhile): its
	// input ports follow at once, as a driver's after a switch.
	const int32 signal = values.getIntValue (kDummySignal);
	const int32 inputs = values.getIntValue (kDummyInputs);
	const bool signalChosen =
	    signal != shownSignal && signal >= Tirox::DummyDriver::kSilent && signal <= Tirox::DummyDriver::kTone;
	const bool inputsChosen = inputs != shownInputs && inputs >= 0 && size_t (inputs) < inputCounts.size ();
	if (const char8* running = audioSystemCurrentDriver (*manager);
	    (signalChosen || inputsChosen) && running && std::strcmp (running, "Dummy") == 0)
	{
		if (FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true))
		{
			if (signalChosen)
				group->setInt ("Signal", signal);
			if (inputsChosen)
				group->setInt ("Inputs", inputCounts[size_t (inputs)]);
		}
		manager->reset ();
		if (signalChosen)
			shownSignal = signal;
		if (inputsChosen)
			shownInputs = inputs;
	}
	const int32 rate = values.getIntValue (kSampleRate);
	if (rate != shownRate && rate >= 0 && size_t (rate) < rates.size ())
	{
		if (deck)
			deck->setSampleRate (true, rates[size_t (rate)], deck->getPullFactor ());
		else
			manager->setSampleRateAndPull (rates[size_t (rate)], manager->getPullFactor ());
		const bool rated = std::fabs (manager->getSampleRate () - rates[size_t (rate)]) <= 0.1;
		if (rated)
			shownRate = rate;
		ok = ok && rated;
	}
	return ok;
}

namespace {

/** The manager's setup page: the template with a controller of its own,
 * which the view holds. */
CmObject* audioSystemCreateSetupView (CmObject* /*model*/, void* /*data*/)
{
	auto controller = adoptPtr (new PAudioSystemController);
	return UIWizard::current ().createTemplateView ("AudioSystemSetup", controller.get ());
}

ONE_TIME_STARTUP (audioSystemRegisterSetupView, "PAudioSystemController", 50)
{
	PAudioSystemController::registerSetupView ();
	return true;
}

} // namespace

void PAudioSystemController::registerSetupView ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (registry && !registry->hasView ("PTiroxManager", "Setup"))
		registry->registerView ("PTiroxManager", "Setup", audioSystemCreateSetupView);
}
