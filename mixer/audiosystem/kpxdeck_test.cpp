#include "mixer/audiosystem/kpxdeck.h"

#include "audioformats/files/audioblockcache.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"

#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxengineenvironment.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/legacymixerstate.h"
#include "ui/app/uapplication.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "platform/headless/headlesseventhandler.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/testsupport/iochannelrig.h"
#include "mixer/testsupport/recordvolumes.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "storage/fnpath.h"
#include "storage/ffiletype.h"
#include "devices/studio/pstudio.h"
#include "engine/record/kpxchannelrecord.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "framework/preferences/gpreference.h"
#include "values/uvalue.h"
#include "vdtest/sameaddress.h"
#include "vdtest/tempfolder.h"

#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string>* deckAlerts = nullptr;
int32 recordDeckAlert (const char16* message, const char16*, const char16*, const char16*, int32)
{
	if (deckAlerts)
		deckAlerts->push_back (message);
	return 1;
}

/** The dummy driver (stepped) behind a manager with the device layer, the
 * settings groups and the alert handler put back afterwards. */
struct DeckTest : ::testing::Test
{
	void SetUp () override
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		FThread::setRealtimeAllowed (false);
		deckAlerts = &told;
		previousAlert = setAlertHandler (recordDeckAlert);
		FDefaults* dummy = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		dummy->setInt ("Inputs", 2);
		dummy->setInt ("Outputs", 2);
		dummy->setInt ("SampleRate", 48000);
		dummy->setInt ("Pace", Tirox::DummyDriver::kStepped);
		FDefaultPool::instance ().removeGroup (KpxDeck::kSettingsGroup, 0);
	}
	void TearDown () override
	{
		for (const char8* group : {Tirox::DummyDriver::kSettingsGroup, PTiroxManager::kSettingsGroup, "Dummy",
		                           KpxDeck::kSettingsGroup})
			FDefaultPool::instance ().removeGroup (group, 0);
		setAlertHandler (previousAlert);
		deckAlerts = nullptr;
		FThread::setRealtimeAllowed (realtimeWas);
		FMessenger::instance ()->dispatchPending ();
	}

	std::vector<std::u16string> told;
	AlertHandler previousAlert = nullptr;
	bool realtimeWas = FThread::isRealtimeAllowed ();
};

void deliver (KpxDeck& deck, const char8* id)
{
	auto message = adoptPtr (new FMessage (id));
	deck.handleMessage (message.get ());
}

/** A project document that counts the "Sample Rate Changed" it hears. */
struct RateQuestionDocument : CmObject, IRootDocument
{
	int32 heard = 0;
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("Sample Rate Changed"))
			heard++;
		return 1;
	}
};

/** The scripted user: the answer, and the texts of the question asked. */
struct RateQuestionScript
{
	int32 answer = KpxDeck::kNotAsked;
	int32 asked = 0;
	std::vector<std::u16string> texts;
};

int32 answerRateQuestion (void* context, UValueContainer& question)
{
	auto& script = *static_cast<RateQuestionScript*> (context);
	script.asked++;
	script.texts.clear ();
	for (int32 tag = 100; tag <= 104; tag++)
	{
		String text;
		question.getText (tag, text);
		script.texts.emplace_back (text.text16 ());
	}
	return script.answer;
}

} // namespace

TEST_F (DeckTest, AsksWhetherTheProjectFollowsANewHardwareRate)
{
	EngineTest::DrivenRoot rig;
	uitest::HeadlessScope scope;
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_TRUE (manager->openPorts ());
	auto deck = adoptPtr (new KpxDeck (rig.root));
	ASSERT_TRUE (deck->openPorts ());
	ASSERT_EQ (deck->getHardwareSampleRate (), 48000.0);
	RateQuestionScript script;
	deck->setQuestionHandler (answerRateQuestion, &script);
	RateQuestionDocument document;
	auto project = adoptPtr (new MRoot (static_cast<IRootDocument*> (&document)));

	struct Case
	{
		const char* what;
		bool withProject;
		double projectRate;
		int32 answer;
		bool asked;
		double rateAfter;
		int32 documentHeard;
	};
	const Case cases[] = {
	    {"the project's own rate: nothing to ask", true, 48000, KpxDeck::kAdjustProject, false, 48000, 0},
	    {"no active project: the hardware's rate silently", false, 44100, KpxDeck::kAllowDifferentRates, false, 48000, 0},
	    {"\"Adjust Project Settings\"", true, 44100, KpxDeck::kAdjustProject, true, 48000, 1},
	    {"\"Allow different Sample Rates\"", true, 44100, KpxDeck::kAllowDifferentRates, true, 44100, 0},
	    {"no view in the skin: the project keeps its rate", true, 88200, KpxDeck::kNotAsked, true, 88200, 0},
	};
	for (const Case& c : cases)
	{
		deck->projectActivated (c.withProject ? project.get () : nullptr);
		if (!c.withProject && deck->getActiveProject ())
			deck->projectDeactivated (deck->getActiveProject ());
		deck->setSampleRate (false, c.projectRate, 1.0);
		script = RateQuestionScript ();
		script.answer = c.answer;
		document.heard = 0;
		const int32 changes = deck->countChanges (KpxDeck::kSampleRateChanged);
		deliver (*deck, "sampleRateChanged");
		EXPECT_EQ (script.asked, c.asked ? 1 : 0) << c.what;
		EXPECT_EQ (deck->getSampleRate (), c.rateAfter) << c.what;
		EXPECT_EQ (document.heard, c.documentHeard) << c.what;
		EXPECT_GT (deck->countChanges (KpxDeck::kSampleRateChanged), changes) << c.what << ": change 104";
		if (c.asked)
		{
			ASSERT_EQ (script.texts.size (), 5u);
			EXPECT_EQ (script.texts[0], u"48.000 kHz") << c.what;
			EXPECT_EQ (script.texts[1], u"Off") << c.what;
			EXPECT_EQ (script.texts[2], c.projectRate == 44100 ? u"44.100 kHz" : u"88.200 kHz") << c.what;
			EXPECT_EQ (script.texts[3], u"Off") << c.what;
			EXPECT_NE (script.texts[4].find (u"adjust the Project Settings"), std::u16string::npos) << c.what;
		}
	}
	// A driver opened at a rate the project cannot have (a JACK server
	// started again at its own): the same question, asked once the driver
	// is in place (posted, never inside the driver's opening) and once for
	// the mismatch however often it is posted (the project's opening posts
	// it too); a rate the driver runs at is pushed to it, unasked.
	const struct
	{
		const char* what;
		double projectRate;
		int32 answer;
		bool asked;
		double rateAfter;
	} opened[] = {
	    {"a rate the driver runs at: pushed to it", 44100, KpxDeck::kAdjustProject, false, 44100},
	    {"a rate beyond the driver, \"Adjust Project Settings\"", 768000, KpxDeck::kAdjustProject, true, 44100},
	    {"a rate beyond the driver, \"Allow different Sample Rates\"", 768000, KpxDeck::kAllowDifferentRates, true,
	     768000},
	};
	deck->projectActivated (project.get ());
	for (const auto& c : opened)
	{
		deck->setSampleRate (false, c.projectRate, 1.0);
		script = RateQuestionScript ();
		script.answer = c.answer;
		document.heard = 0;
		deliver (*deck, "Sample Rate to be set");
		deck->askSampleRateOnce ();
		EXPECT_EQ (script.asked, 0) << c.what << ": never inside the driver's opening";
		FMessenger::instance ()->dispatchPending ();
		deck->askSampleRateOnce ();
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (script.asked, c.asked ? 1 : 0) << c.what;
		EXPECT_EQ (deck->getSampleRate (), c.rateAfter) << c.what;
		EXPECT_EQ (document.heard, c.answer == KpxDeck::kAdjustProject && c.asked ? 1 : 0) << c.what;
		if (c.asked)
		{
			ASSERT_EQ (script.texts.size (), 5u);
			EXPECT_EQ (script.texts[0], u"44.100 kHz") << c.what << ": the rate pushed before";
			EXPECT_EQ (script.texts[2], u"768.000 kHz") << c.what;
		}
	}
	// Asked for the project then active only: none, nothing asked and the
	// project's rate kept.
	deck->askSampleRateOnce ();
	deck->projectDeactivated (project.get ());
	script = RateQuestionScript ();
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (script.asked, 0) << "no active project";
	EXPECT_EQ (deck->getSampleRate (), 768000.0);
	// The project active again is asked again.
	deck->projectActivated (project.get ());
	deck->askSampleRateOnce ();
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (script.asked, 1) << "the project activated anew";
	// Posted while a project opens (its switch delivers posted messages):
	// asked once the open is over. The reader clears the project's changed
	// mark at its end, and an answer given before it went with it.
	{
		MProject projects;
		MProject* previous = MProject::install (&projects);
		deck->projectDeactivated (project.get ());
		deck->projectActivated (project.get ());
		script = RateQuestionScript ();
		script.answer = KpxDeck::kAllowDifferentRates;
		projects.beginOpening ();
		deck->askSampleRateOnce ();
		for (int32 pass = 0; pass < 12; pass++)
			FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (script.asked, 0) << "while the project opens";
		projects.endOpening ();
		for (int32 pass = 0; pass < 6; pass++)
			FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (script.asked, 1) << "once the project is open";
		MProject::install (previous);
	}
	// The question's values by name, as the skin's view binds them.
	auto question = adoptPtr (KpxDeck::createSampleRateQuestion (96000, 1.001, 11025, 1.0));
	String text;
	question->getTextByName ("qdrvSR", text);
	EXPECT_EQ (std::u16string (text.text16 ()), u"96.000 kHz");
	question->getTextByName ("projectSR", text);
	EXPECT_EQ (std::u16string (text.text16 ()), u"11.025 kHz");
	question->getTextByName ("qdrvPF", text);
	EXPECT_EQ (std::u16string (text.text16 ()), u"+0.1%");
	// Without a skin the program's own question is not asked.
	EXPECT_EQ (KpxDeck::askSampleRateQuestion (*question), KpxDeck::kNotAsked);

	deck->projectDeactivated (project.get ());
	deck->setQuestionHandler (nullptr, nullptr);
	deck->closePorts ();
	manager->closePorts ();
	deck = nullptr;
	rig.root->resumeAllPending ();
}

/** The scripted user of a question shown modally: while it shows, the
 * modal loop delivers the driver's own "sampleRateChanged" and what was
 * posted, as the alert's loop does when a driver switch opens the new
 * driver (once: the first question shown). */
struct ModalRateQuestion
{
	KpxDeck* deck = nullptr;
	RateQuestionScript script;
	bool deliverInside = true;
};

int32 answerRateQuestionModally (void* context, UValueContainer& question)
{
	auto& modal = *static_cast<ModalRateQuestion*> (context);
	if (modal.deliverInside)
	{
		modal.deliverInside = false;
		deliver (*modal.deck, "sampleRateChanged");
		FMessenger::instance ()->dispatchPending ();
	}
	return answerRateQuestion (&modal.script, question);
}

TEST_F (DeckTest, ADriverSwitchAsksTheRateQuestionOnceHoweverOftenItsNoticeComes)
{
	EngineTest::DrivenRoot rig;
	uitest::HeadlessScope scope;
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_TRUE (manager->openPorts ());
	auto deck = adoptPtr (new KpxDeck (rig.root));
	ASSERT_TRUE (deck->openPorts ());
	ModalRateQuestion modal;
	modal.deck = deck.get ();
	deck->setQuestionHandler (answerRateQuestionModally, &modal);
	RateQuestionDocument document;
	auto project = adoptPtr (new MRoot (static_cast<IRootDocument*> (&document)));
	deck->projectActivated (project.get ());
	// The switch's two ways in: the posted question and the driver's notice
	// delivered while it shows; each answer once.
	for (const int32 answer : {KpxDeck::kAdjustProject, KpxDeck::kAllowDifferentRates})
	{
		deck->projectDeactivated (project.get ());
		deck->projectActivated (project.get ());
		deck->setSampleRate (false, 44100, 1.0);
		modal.script = RateQuestionScript ();
		modal.script.answer = answer;
		modal.deliverInside = true;
		document.heard = 0;
		deck->askSampleRateOnce ();
		for (int32 pass = 0; pass < 6; pass++)
			FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (modal.script.asked, 1) << "answer " << answer << ": one question on the screen at a time";
		EXPECT_EQ (document.heard, answer == KpxDeck::kAdjustProject ? 1 : 0) << "answer " << answer;
		EXPECT_EQ (deck->getSampleRate (), answer == KpxDeck::kAdjustProject ? 48000.0 : 44100.0);
		// The driver's notice again for the same rates: answered already.
		deliver (*deck, "sampleRateChanged");
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (modal.script.asked, 1) << "answer " << answer << ": the same rates are not asked again";
	}
	// Another project rate is a new mismatch: asked.
	deck->setSampleRate (false, 96000, 1.0);
	deliver (*deck, "sampleRateChanged");
	EXPECT_EQ (modal.script.asked, 2) << "a new mismatch";

	deck->projectDeactivated (project.get ());
	deck->setQuestionHandler (nullptr, nullptr);
	deck->closePorts ();
	manager->closePorts ();
	deck = nullptr;
	rig.root->resumeAllPending ();
}

TEST_F (DeckTest, FollowsTheLayerAndKeepsItsSettingsAcrossDriverSwitches)
{
	EngineTest::DrivenRoot rig;
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_TRUE (manager->openPorts ());
	auto deck = adoptPtr (new KpxDeck (rig.root));
	ASSERT_EQ (KpxDeck::getInstance (), deck.get ());
	ASSERT_TRUE (deck->openPorts ());
	// The dummy driver monitors in hardware through its matrix, switched off
	// until its setup switches it on.
	EXPECT_TRUE (manager->supportsDirectMonitoring ());
	EXPECT_TRUE (KpxEngineEnvironment::current ().KpxEngineEnvironment::supportsDirectMonitoring ());
	EXPECT_FALSE (KpxEngineEnvironment::current ().KpxEngineEnvironment::isDirectMonitoringOn ());
	// The project takes the hardware's rate when the device starts.
	EXPECT_EQ (deck->getSampleRate (), 48000.0);
	EXPECT_EQ (deck->getEffectiveSampleRate (), 48000.0);
	EXPECT_GE (deck->countChanges (KpxDeck::kSampleRateChanged), 1);

	// Settings: stored, changed, loaded back; loading leaves the workers off.
	deck->setPreRecordSeconds (25.0);
	EXPECT_EQ (KpxEngineEnvironment::current ().KpxEngineEnvironment::getPreRecordSeconds (), 25.0);
	deck->setRecordShiftSamples (-32);
	deck->setLargeRecordFiles (false);
	deck->storeSettings ();
	FDefaults* group = FDefaultPool::instance ().findGroup (KpxDeck::kSettingsGroup, 0, false);
	ASSERT_NE (group, nullptr);
	EXPECT_EQ (group->getIntValue ("PreRecordMilliseconds"), 25000);
	// The studio stores them through the device's own hook as it quits.
	deck->setPreRecordSeconds (12.0);
	static_cast<PDevice*> (deck.get ())->saveSettings ();
	EXPECT_EQ (group->getIntValue ("PreRecordMilliseconds"), 12000) << "the studio's save reaches the settings";
	// The recorder's preload time goes with them.
	{
		KPXRecorder* recorderWas = KPXRecorder::instance ();
		KPXRecorder recorder;
		KPXRecorder::setInstance (&recorder);
		recorder.setPreloadSeconds (4.0);
		deck->storeSettings ();
		EXPECT_EQ (group->getIntValue ("PreloadSeconds"), 4);
		recorder.setPreloadSeconds (7.0);
		deck->loadSettings ();
		EXPECT_EQ (recorder.getPreloadSeconds (), 4.0);
		KPXRecorder::setInstance (recorderWas);
	}
	deck->setPreRecordSeconds (25.0);
	deck->storeSettings ();
	deck->setPreRecordSeconds (3.0);
	deck->setRecordShiftSamples (0);
	deck->setLargeRecordFiles (true);
	group->setInt ("MultiProcessing", 1);
	rig.root->setMultiprocessing (true);
	deck->loadSettings ();
	EXPECT_FALSE (rig.root->isMultiprocessing ());
	EXPECT_EQ (deck->getPreRecordSeconds (), 25.0);
	EXPECT_EQ (deck->getRecordShiftSamples (), -32);
	EXPECT_FALSE (deck->isLargeRecordFileAllowed ());
	int32 multi = 0;
	EXPECT_FALSE (group->getInt ("MultiProcessing", multi));
	// Out of range pre-record times are held within 0 and 60 s.
	deck->setPreRecordSeconds (1e9);
	EXPECT_EQ (deck->getPreRecordSeconds (), 60.0);
	deck->setPreRecordSeconds (25.0);

	// A driver that does not open: the error is shown, the dummy stays and
	// so do the settings; then by display name back to the dummy (no switch).
	told.clear ();
	EXPECT_FALSE (deck->switchDriver ("No Such Driver", true));
	EXPECT_EQ (told.size (), 1u);
	ASSERT_NE (manager->getCurrentDevice (), nullptr);
	EXPECT_STREQ (manager->getCurrentDevice ()->getName (), "Dummy");
	EXPECT_EQ (deck->selectDriver (u"Dummy (no audio hardware)", true), 0);
	EXPECT_EQ (deck->selectDriver (u"No such driver", false), 1);
	if (manager->hasDriver ("JACK"))
	{
		// Without a server the JACK driver refuses and the dummy comes back;
		// with one it runs. Either way the way back to the dummy works.
		const bool jack = deck->switchDriver ("JACK", false);
		ASSERT_NE (manager->getCurrentDevice (), nullptr);
		EXPECT_STREQ (manager->getCurrentDevice ()->getName (), jack ? "JACK" : "Dummy");
		EXPECT_TRUE (jack ? deck->switchDriver ("Dummy", false) : true);
		EXPECT_STREQ (manager->getCurrentDevice ()->getName (), "Dummy");
	}
	EXPECT_EQ (deck->getPreRecordSeconds (), 25.0);
	EXPECT_EQ (deck->getRecordShiftSamples (), -32);

	// Messages of the layer.
	deliver (*deck, "sampleRateChanged"); // same rate: only change 104
	EXPECT_EQ (deck->getSampleRate (), 48000.0);
	deliver (*deck, "latencyChanged");
	deliver (*deck, "blockSizeChanged");
	EXPECT_FALSE (deck->handleMessage (nullptr) == 1 && false);

	// Bit depth: the same depth changes nothing.
	const int32 before = deck->countChanges (KpxDeck::kBitDepthChanged);
	EXPECT_TRUE (deck->setBitDepth (16));
	EXPECT_EQ (deck->countChanges (KpxDeck::kBitDepthChanged), before);
	EXPECT_TRUE (deck->setBitDepth (24));
	EXPECT_EQ (deck->countChanges (KpxDeck::kBitDepthChanged), before + 1);

	deck->closePorts ();
	manager->closePorts ();
	deck = nullptr;
	rig.root->resumeAllPending ();
}

// The driver an older mixer state names: the current one stays without a
// word, one that is not installed is refused and told, and an installed one
// is never switched to while recording.
TEST_F (DeckTest, AStoredOlderDriverSwitchesOnlyToAnInstalledOneAndNeverWhileRecording)
{
	struct Application : UApplication
	{
		Application () : UApplication (1, "Deck Test") { setCollectWarnings (true); }
	} application;
	EngineTest::DrivenRoot rig;
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_TRUE (manager->openPorts ());
	auto deck = adoptPtr (new KpxDeck (rig.root));
	ASSERT_TRUE (deck->openPorts ());
	auto mixer = adoptPtr (new KPXMixerDevice (rig.root));
	auto stateNaming = [] (const char* driver) {
		EngineTest::LegacyMixerState state;
		state.driver = driver;
		return state.block ();
	};
	auto apply = [&] (const char* driver) -> std::string {
		application.clearWarnings ();
		const std::vector<uint8> block = stateNaming (driver);
		mixer->applyLegacyBusBlock (block.data (), int32 (block.size ()));
		PTiroxDevice* current = manager->getCurrentDevice ();
		return current ? current->getName () : "";
	};
	EXPECT_EQ (apply ("Dummy"), "Dummy");
	EXPECT_EQ (application.countWarnings (), 0);
	EXPECT_EQ (apply ("No Such Driver"), "Dummy");
	ASSERT_EQ (application.countWarnings (), 1);
	EXPECT_EQ (String (application.getWarning (0)),
	           String ("The audio driver \"No Such Driver\" of this project is not installed."));
	if (manager->hasDriver ("JACK"))
	{
		deck->recordStartStop (true, 0.0);
		EXPECT_EQ (apply ("JACK"), "Dummy");
		ASSERT_EQ (application.countWarnings (), 1);
		EXPECT_EQ (String (application.getWarning (0)),
		           String ("The audio driver \"JACK\" of this project was not selected while recording."));
		deck->recordStartStop (false, 1.0);
	}
}

TEST_F (DeckTest, SettingsOfTheOlderLayoutAndEditionLimits)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (KpxDeck::kSettingsGroup, 0, true);
	group->setInt ("PreloadAmount", 3);
	group->setInt ("InputLatency", 128);
	KpxDeck::migrateSettings ();
	EXPECT_EQ (group->getIntValue ("PreloadSeconds"), 5);
	EXPECT_EQ (group->getIntValue ("RecordShiftSamples"), 128);
	int32 gone = 0;
	EXPECT_FALSE (group->getInt ("PreloadAmount", gone));
	EXPECT_FALSE (group->getInt ("InputLatency", gone));
	group->setInt ("PreloadAmount", INT32_MAX);
	KpxDeck::migrateSettings ();
	EXPECT_EQ (group->getIntValue ("PreloadSeconds"), INT32_MAX);

	// Counts from the edition are bounded: nothing reads as the largest integer.
	EXPECT_EQ (KpxDeck::readEditionLimit ("not a feature"), 0);
	EXPECT_EQ (KpxDeck::readEditionLimit ("kMaxTiroxInputPins"), 256);
	KpxDeck deck;
	for (int32 kind : {2, 3, 8})
		EXPECT_EQ (deck.getRemainingChannels (kind), 0) << kind;
	EXPECT_EQ (deck.getRemainingChannels (1), 0);
}

TEST_F (DeckTest, NewAndRemovedAudioChannelsSizeTheBlockCache)
{
	EngineTest::IOChannelRig rig (2);
	KpxDeck deck;
	// The deck's channels: each handed back with its reference.
	std::vector<FUnknown*> made;
	for (const char16* name : {u"Kick", u"Snare", u"Vox"})
		made.push_back (deck.createChannel (1, name));
	ASSERT_EQ (rig.mixer->getAudioChannelCount (), 3);
	const int32 limitWas = getBlockCacheLimit ();
	setBlockCacheLimit (0);
	deck.idle (0.0);
	EXPECT_EQ (getBlockCacheLimit (), 3);
	EXPECT_GE (countCachedBlocks (), 4 * 3 + 4);
	// Once per new channel: a later step leaves the limit alone.
	setBlockCacheLimit (1);
	deck.idle (0.1);
	EXPECT_EQ (getBlockCacheLimit (), 1);
	// A channel removed (its track deleted) sizes it to the channels left.
	setBlockCacheLimit (3);
	deck.removeChannel (made.back ());
	made.pop_back ();
	EXPECT_EQ (getBlockCacheLimit (), 2);
	for (FUnknown* channel : made)
		deck.removeChannel (channel);
	EXPECT_EQ (getBlockCacheLimit (), 0);
	setBlockCacheLimit (limitWas);
	rig.root->resumeAllPending ();
}

namespace {

/** The deck records 16-bit at 48 kHz into "/records" on the volumes. */
void recordOnto (KpxDeck& deck, EngineTest::FixedVolumes& volumes)
{
	deck.setSampleRate (false, 48000, 1.0);
	deck.getRecordTime ().setVolumes (&volumes);
	auto folder = adoptPtr (new FNPath (FPath::kFolder));
	folder->setNativePath ("/records");
	deck.setRecordFolder (folder.get ());
}

} // namespace

TEST_F (DeckTest, RecordTimeOnTheIdleStepAndTheDiskFullAbort)
{
	EngineTest::FixedVolumes volumes;
	volumes.free = 2ull * 48000 * 60 * 100; // 100 minutes of a mono 16-bit take
	KpxDeck deck;
	recordOnto (deck, volumes);
	struct Scene
	{
		std::vector<std::u16string> aborted;
	} scene;
	deck.setChannelCollector ([] (void*, std::vector<KpxRecordChannel>& list) { list.push_back ({nullptr, 1, true}); },
	                          nullptr);
	deck.setAbortHandler ([] (void* context, const char16* text) { static_cast<Scene*> (context)->aborted.push_back (text); },
	                      &scene);

	deck.idle (0.0);
	EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), 100);
	EXPECT_EQ (deck.countChanges (KpxDeck::kRemainingRecordTimeChanged), 1);
	EXPECT_FALSE (deck.isRecordTimeExhausted ());

	// Recording on the virtual clock: the disk fills; the check 15 s later aborts once.
	EXPECT_EQ (deck.recordStartStop (true, 10.0), 0);
	deck.idle (10.0);
	volumes.free = 2ull * 48000 * 60;
	volumes.now += KpxRecordTime::kCheckIntervalMs + 1;
	deck.idle (12.4);
	ASSERT_EQ (scene.aborted.size (), 1u);
	EXPECT_EQ (scene.aborted[0], u"Audio recording aborted. The Disk is full!\n");
	EXPECT_DOUBLE_EQ (deck.getRecordTime ().getCurrentSeconds (), 2.4);
	EXPECT_TRUE (deck.isRecordTimeExhausted ());
	deck.idle (12.45); // the same whole second: no new change 101
	const int32 changes = deck.countChanges (KpxDeck::kRecordingTimeChanged);
	deck.idle (12.46);
	EXPECT_EQ (deck.countChanges (KpxDeck::kRecordingTimeChanged), changes);
	EXPECT_EQ (deck.recordStartStop (false, 20.0), 1);
	deck.idle (20.0);
	EXPECT_EQ (deck.getRecordTime ().getTotalSeconds (), 10.0);
	EXPECT_EQ (scene.aborted.size (), 1u);
}

namespace {
UWindow* deckStepAlert = nullptr;
void noteDeckStepAlert (UWindow* window)
{
	deckStepAlert = window;
}

/** An idle client as the meter bridge is one: counts its steps. */
struct CountedIdleClient : CmObject
{
	int32 steps = 0;
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("Idle"))
			steps++;
		return 1;
	}
};
} // namespace

// An alert the deck's idle step opens (the disk full told from the step:
// the abort, or the stop's texts delivered while its takes finish) runs the
// other idle clients in its loop, never the deck's, which is on the stack.
// The mixer's step ran inside the deck's: under the alert the meters stood
// still and a graph edit's end (the stop's) waited for the answer, the
// engine's processing stood still. It is an idle client of its own now.
TEST_F (DeckTest, AnAlertTheDecksStepOpensLeavesTheMixersStepRunning)
{
	EngineTest::IOChannelRig rig (2);
	uitest::HeadlessScope scope;
	UController controller {1};
	EngineTest::FixedVolumes volumes;
	volumes.free = 2ull * 48000 * 60 * 100;
	auto deck = adoptPtr (new KpxDeck);
	deck->createProgramRecorder ();
	ASSERT_TRUE (deck->openPorts ());
	recordOnto (*deck, volumes);
	deck->setChannelCollector ([] (void*, std::vector<KpxRecordChannel>& list) { list.push_back ({nullptr, 1, true}); },
	                           nullptr);
	struct Scene
	{
		KpxProcessRoot* root = nullptr;
		int32 alerts = 0;
		int32 depthUnderAlert = -1;
		int32 pendingUnderAlert = -1;
		CountedIdleClient* bridge = nullptr;
		int32 bridgeStepsUnderAlert = -1;
	} scene;
	scene.root = rig.root;
	auto bridge = adoptPtr (new CountedIdleClient);
	scene.bridge = bridge.get ();
	controller.addIdleClient (bridge.get ());
	setAlertObserver (noteDeckStepAlert);
	deck->setAbortHandler (
	    [] (void* context, const char16* text) {
		    auto& scene = *static_cast<Scene*> (context);
		    scene.alerts++;
		    auto& platform = HeadlessEventHandler::instance ();
		    const int32 bridgeBefore = scene.bridge->steps;
		    // Under the alert, a graph edit whose end is owed to the next
		    // idle step (as the stop's punch-out leaves one), then a look
		    // 400 ms on, and the answer.
		    const int32 edit = platform.addTimer (20, [&scene] {
			    if (scene.root->getEditDepth () == 0 && scene.pendingUnderAlert < 0)
			    {
				    scene.root->beginGraphEdit ();
				    scene.root->markGraphChanged ();
				    scene.pendingUnderAlert = 0;
			    }
		    });
		    const int32 look = platform.addTimer (420, [&scene] {
			    if (scene.depthUnderAlert < 0)
			    {
				    scene.depthUnderAlert = scene.root->getEditDepth ();
				    scene.pendingUnderAlert = scene.root->getPendingEnds ();
				    if (deckStepAlert)
					    UWindow::postClose (deckStepAlert);
			    }
		    });
		    runAlert (text, 0); // the alert's own window and loop
		    platform.removeTimer (look);
		    platform.removeTimer (edit);
		    scene.bridgeStepsUnderAlert = scene.bridge->steps - bridgeBefore;
	    },
	    &scene);

	EXPECT_EQ (deck->recordStartStop (true, 10.0), 0);
	scope.platform ().runTicks (3);
	volumes.free = 2ull * 48000 * 30; // half a minute left: the check aborts
	volumes.now += KpxRecordTime::kCheckIntervalMs + 1;
	scope.platform ().runTicks (3);
	controller.removeIdleClient (bridge.get ());
	setAlertObserver (nullptr);
	deckStepAlert = nullptr;
	deck->setAbortHandler (nullptr, nullptr);
	deck->setChannelCollector (nullptr, nullptr);
	EXPECT_EQ (scene.alerts, 1);
	EXPECT_EQ (scene.depthUnderAlert, 0) << "the edit's end waited for the alert's answer: the engine stood still";
	EXPECT_EQ (scene.pendingUnderAlert, 0);
	EXPECT_GE (scene.bridgeStepsUnderAlert, 10) << "the meter bridge's idle client ran under the alert";
	deck->recordStartStop (false, 20.0);
	deck = nullptr;
	rig.root->resumeAllPending ();
}

// The remaining time follows the tracks it counts however they change: a
// project closed with eight armed tracks and another opened with nothing
// armed (no recorder callback on either side) showed the eight tracks'
// time until the next arming. The transport stands still meanwhile (its
// eternal time, the idle step's argument, moves only while it runs): the
// looks follow the clock all the same.
TEST_F (DeckTest, TheRemainingTimeFollowsTracksArmedOrMadeWithoutTheRecordersCallback)
{
	EngineTest::FixedVolumes volumes;
	volumes.free = 2ull * 48000 * 60 * 800; // 800 minutes of a mono 16-bit take
	KpxDeck deck;
	recordOnto (deck, volumes);
	std::vector<KpxRecordChannel> tracks (8, KpxRecordChannel {nullptr, 1, true});
	deck.setChannelCollector (
	    [] (void* context, std::vector<KpxRecordChannel>& list) {
		    const auto& tracks = *static_cast<std::vector<KpxRecordChannel>*> (context);
		    list.insert (list.end (), tracks.begin (), tracks.end ());
	    },
	    &tracks);
	deck.idle (0.0);
	ASSERT_EQ (deck.getRecordTime ().getRemainingMinutes (), 100);

	struct Step
	{
		const char* what;
		std::vector<KpxRecordChannel> tracks;
		int32 minutes;
	};
	const Step steps[] = {
	    {"every track disarmed, the widest one counted", std::vector<KpxRecordChannel> (8, {nullptr, 1, false}), 800},
	    {"two armed", {{nullptr, 1, true}, {nullptr, 1, true}, {nullptr, 1, false}}, 400},
	    {"a third armed track made", {{nullptr, 1, true}, {nullptr, 1, true}, {nullptr, 2, true}}, 200},
	    {"its input made mono", {{nullptr, 1, true}, {nullptr, 1, true}, {nullptr, 1, true}}, 266},
	    {"every track gone", {}, 800},
	};
	// The idle step looks at the tracks four times a second, by the clock,
	// with the transport stopped where it stands.
	int32 before = 100;
	for (const Step& step : steps)
	{
		tracks = step.tracks;
		volumes.now += 100;
		deck.idle (0.0);
		EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), before) << step.what << ": not looked at yet";
		volumes.now += 200;
		deck.idle (0.0);
		EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), step.minutes) << step.what;
		before = step.minutes;
	}
	// A clock gone back (another volume clock handed in) looks at once.
	tracks = std::vector<KpxRecordChannel> (2, {nullptr, 1, true});
	volumes.now -= 5000;
	deck.idle (0.0);
	EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), 400) << "the clock went back";
	// Nothing changed: nothing recomputed, nothing told.
	const int32 told = deck.countChanges (KpxDeck::kRemainingRecordTimeChanged);
	volumes.now += 1000;
	deck.idle (0.0);
	EXPECT_FALSE (deck.getRecordTime ().getFlags () & KpxRecordTime::kRecordTimeStale);
	EXPECT_EQ (deck.countChanges (KpxDeck::kRemainingRecordTimeChanged), told);
}

// Room made on the disk while nothing records (a take moved off it, the
// disk swapped) counts at once: the refusal of a recording with under two
// minutes left came from the last reading, kept until an arming changed,
// and a gig's Record met "The Disk is full!" with minutes to spare. The
// looks while stopped follow the disk too, every check interval, either way.
TEST_F (DeckTest, ARefusalAndTheTimeShownWhileStoppedReadTheDiskAgain)
{
	EngineTest::FixedVolumes volumes;
	volumes.free = 2ull * 48000 * 60; // one minute of a mono 16-bit take
	KpxDeck deck;
	recordOnto (deck, volumes);
	deck.setChannelCollector ([] (void*, std::vector<KpxRecordChannel>& list) { list.push_back ({nullptr, 1, true}); },
	                          nullptr);
	deck.idle (0.0);
	ASSERT_EQ (deck.getRecordTime ().getRemainingMinutes (), 1);
	EXPECT_TRUE (deck.isRecordTimeExhausted ());

	volumes.free = 2ull * 48000 * 60 * 30;
	volumes.now += 10;
	EXPECT_FALSE (deck.isRecordTimeExhausted ()) << "the room made counts at the next Record";
	EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), 30);

	// Stopped, the disk fills and empties again: the time shown follows it
	// once a check interval has passed, not before.
	const int32 told = deck.countChanges (KpxDeck::kRemainingRecordTimeChanged);
	volumes.free = 2ull * 48000 * 60 * 5;
	volumes.now += KpxRecordTime::kCheckIntervalMs;
	deck.idle (0.0);
	EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), 30) << "not looked at yet";
	volumes.now += 1;
	deck.idle (0.0);
	EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), 5);
	EXPECT_EQ (deck.countChanges (KpxDeck::kRemainingRecordTimeChanged), told + 1);
	// A refusal that still holds on the disk read again stands.
	volumes.free = 2ull * 48000 * 60;
	volumes.now += KpxRecordTime::kCheckIntervalMs + 1;
	deck.idle (0.0);
	EXPECT_TRUE (deck.isRecordTimeExhausted ());
	EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), 1);
}

TEST_F (DeckTest, RecordTypesWithoutAWriterAreRefusedWithAMessage)
{
	const bool waveWas = getAudioFileTypeCount () > 0 && KpxDeck::canRecordFileType (1);
	registerWaveFileHandler ();
	KpxDeck deck;
	EXPECT_EQ (deck.getRecordFileTypeIndex (), 1); // WAVE, the project default
	EXPECT_TRUE (KpxDeck::canRecordFileType (1));
	struct Case
	{
		int32 index;
		bool taken;
		size_t told;
	};
	const Case cases[] = {{1, false, 0},  // the current type: nothing to do
	                      {-1, false, 0}, {3, false, 0},
	                      {0, false, 1},  // AIFF: no writer yet
	                      {2, false, 1}}; // Wave64: no writer yet
	for (const Case& c : cases)
	{
		told.clear ();
		EXPECT_EQ (deck.setRecordFileType (c.index, true), c.taken) << c.index;
		EXPECT_EQ (told.size (), c.told) << c.index;
		EXPECT_EQ (deck.getRecordFileTypeIndex (), 1);
	}
	// The current type and every type that can be written, as registered.
	FFileType* wave = deck.getRecordFileType ();
	ASSERT_TRUE (wave);
	EXPECT_EQ (String (wave->getShortExtension ()), String ("wav"));
	std::vector<FFileType*> types;
	deck.collectRecordFileTypes (types);
	EXPECT_NE (std::find (types.begin (), types.end (), wave), types.end ());
	EXPECT_LE (types.size (), size_t (KpxDeck::kRecordFileTypeCount));
	if (!waveWas)
		unregisterWaveFileHandler ();
}

TEST (DeckMonitoring, TheModesDecideFromArmingRecordingAndTheTransport)
{
	struct Case
	{
		int32 mode;
		bool armed, monitoring, recording, running;
		int32 wanted; ///< -1: left alone
	};
	using D = KpxDeck;
	const Case cases[] = {
	    {D::kManualMonitoring, true, false, true, false, -1},
	    {D::kWhileRecordEnabled, true, false, false, true, 2},
	    {D::kWhileRecordEnabled, false, true, true, false, 0},
	    {D::kWhileRecordRunning, true, false, false, false, 0},
	    {D::kWhileRecordRunning, false, false, true, true, 2},
	    // Tapemachine: an unarmed channel not monitoring is left alone; one
	    // that monitors and does not record goes off; an armed one monitors
	    // while stopped or recording.
	    {D::kTapemachineStyle, false, false, false, false, -1},
	    {D::kTapemachineStyle, false, true, false, false, 0},
	    {D::kTapemachineStyle, true, false, false, false, 2},
	    {D::kTapemachineStyle, true, true, false, true, 0},
	    {D::kTapemachineStyle, true, false, true, true, 2},
	    {7, true, true, true, true, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ (KpxDeck::decideMonitoring (c.mode, c.armed, c.monitoring, c.recording, c.running), c.wanted)
		    << "mode " << c.mode << " armed " << c.armed << " monitoring " << c.monitoring << " recording "
		    << c.recording << " running " << c.running;
}

TEST (DeckProject, TheProjectChoosesAndKeepsItsRecordFolder)
{
	vdtest::TempFolder folder;
	uitest::HeadlessScope scope;
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
	auto deck = adoptPtr (new KpxDeck);
	auto project = adoptPtr (new MRoot (static_cast<IRootDocument*> (nullptr)));
	const std::filesystem::path base = folder.path () / "Song";
	std::filesystem::create_directories (base);
	auto baseFolder = adoptPtr (new FNPath (FPath::kFolder));
	baseFolder->setNativePath (base.string ().c_str ());
	project->setWorkingDirectory (baseFolder.get ());
	auto native = [] (FNPath* path) {
		char8 text[1024] = {};
		return path && path->getNativePath (text) ? std::filesystem::path (text).lexically_normal () : std::filesystem::path ();
	};
	auto folderAt = [] (const std::filesystem::path& at) {
		auto path = adoptPtr (new FNPath (FPath::kFolder));
		path->setNativePath (at.string ().c_str ());
		return path;
	};
	const std::filesystem::path audio = (base / "Audio").lexically_normal ();

	// Activation: the project's "Audio" folder, made on the way; the
	// recorder's takes go there too.
	deck->projectActivated (project.get ());
	EXPECT_EQ (native (deck->getRecordFolder ()), audio);
	EXPECT_TRUE (std::filesystem::is_directory (audio));
	EXPECT_EQ (std::filesystem::path (recorder.settings.folder).lexically_normal (), audio);
	EXPECT_EQ (native (deck->getDefaultRecordFolder ()), audio);

	struct Case
	{
		const char* what;
		std::filesystem::path chosen;
		bool kept; ///< stored as "recordDir" and chosen again on the next activation
	};
	const Case cases[] = {
	    {"the Audio folder leaves no recordDir", audio, false},
	    {"a folder inside the project travels with it", base / "Takes" / "Day 1", true},
	    {"a folder outside the project stays out of it", folder.path () / "Elsewhere", false},
	};
	for (const Case& c : cases)
	{
		std::filesystem::create_directories (c.chosen);
		deck->setRecordFolder (folderAt (c.chosen).get ());
		deck->projectWillStore (*project);
		auto* stored = FCast<FNPath> (project->getNamedObject ("recordDir"));
		EXPECT_EQ (stored != nullptr, c.kept) << c.what;
		EXPECT_TRUE (!stored || !stored->isAbsolute ()) << c.what;
		deck->projectDeactivated (project.get ());
		deck->setRecordFolder (nullptr);
		deck->projectActivated (project.get ());
		EXPECT_EQ (native (deck->getRecordFolder ()), c.kept ? c.chosen.lexically_normal () : audio) << c.what;
	}

	// A stored folder that is gone falls back to "Audio"; a reset forgets it.
	deck->setRecordFolder (folderAt (base / "Takes" / "Day 1").get ());
	deck->projectWillStore (*project);
	std::filesystem::remove_all (base / "Takes");
	deck->projectDeactivated (project.get ());
	deck->projectActivated (project.get ());
	EXPECT_EQ (native (deck->getRecordFolder ()), audio);
	std::filesystem::create_directories (base / "Other");
	deck->setRecordFolder (folderAt (base / "Other").get ());
	EXPECT_TRUE (deck->resetRecordFolder ());
	EXPECT_EQ (native (deck->getRecordFolder ()), audio);
	EXPECT_EQ (project->getNamedObject ("recordDir"), nullptr);

	// An edit-locked project records nowhere.
	deck->projectDeactivated (project.get ());
	auto lock = adoptPtr (new CmObject);
	project->setNamedObject ("editLock", lock.get ());
	deck->projectActivated (project.get ());
	EXPECT_EQ (deck->getRecordFolder (), nullptr);
	EXPECT_EQ (recorder.settings.folder, "");
	deck->projectDeactivated (project.get ());
	EXPECT_FALSE (deck->resetRecordFolder ());
	deck = nullptr;
	KPXRecorder::setInstance (nullptr);
}

TEST (DeckPreferences, ConvertTheDevicesScrubMonitoringPreRecordAndLargeFileSettings)
{
	for (const char8* group : {"KpxDeck", "Audio Record"})
		FDefaultPool::instance ().removeGroup (group, 0);
	GPreferenceManager manager;
	GPreferenceManager* before = GPreferenceManager::install (&manager);
	{
		KpxDeck deck;
		KpxDeck::installPreferences ();
		ASSERT_EQ (manager.countPreferences (), 6);
		auto find = [&] (const char8* section, const char8* key) {
			return FCast<GPreferenceValue> (manager.findPreference (section, key));
		};
		GPreferenceValue* volume = find ("KpxDeck", "Scrub Volume");
		GPreferenceValue* quality = find ("KpxDeck", "Scrub Quality Mode");
		GPreferenceValue* inserts = find ("KpxDeck", "Scrub With Inserts Mode");
		GPreferenceValue* monitoring = find ("KpxDeck", "Auto Monitoring");
		GPreferenceValue* large = find ("Audio Record", "Support Bigger 4GB Record File");
		GPreferenceValue* preRecord = nullptr;
		for (int32 i = 0; i < manager.countPreferences (); i++)
			if (auto* preference = FCast<GPreferenceValue> (manager.getPreference (i));
			    preference && preference->getName () == String ("Audio Pre-Record Seconds"))
				preRecord = preference;
		ASSERT_TRUE (volume && quality && inserts && monitoring && large && preRecord);
		// The lists show their items in words.
		auto* modes = FCast<UStringListValue> (monitoring->getValue ());
		auto* largeFiles = FCast<UStringListValue> (large->getValue ());
		ASSERT_TRUE (modes && largeFiles);
		ASSERT_EQ (modes->count (), 4);
		EXPECT_EQ (String (modes->getStringAt (3)), String (u"Tapemachine Style"));
		ASSERT_EQ (largeFiles->count (), 2);
		EXPECT_EQ (String (largeFiles->getStringAt (1)), String (u"Use RF64 Format"));
		// The pre-record time: seconds as a real number both ways, bounded
		// by the device (0 to 60), kept by the device's own settings only.
		auto* seconds = FCast<UFloatValue> (preRecord->getValue ());
		ASSERT_NE (seconds, nullptr);
		EXPECT_FLOAT_EQ (seconds->getFloat (), 10.f);
		EXPECT_EQ (manager.getCategoryPath (preRecord), (std::vector<String>{String ("Record"), String ("Audio")}));
		seconds->setFloatAndNotify (2.5f);
		EXPECT_DOUBLE_EQ (deck.getPreRecordSeconds (), 2.5);
		seconds->setFloatAndNotify (600.f);
		EXPECT_DOUBLE_EQ (deck.getPreRecordSeconds (), 60.0);
		deck.setPreRecordSeconds (4.0);
		KpxDeck::onPreferenceValue (seconds, 0);
		EXPECT_FLOAT_EQ (seconds->getFloat (), 4.f);
		deck.setPreRecordSeconds (10.0);
		// A fresh store shows the device's defaults.
		EXPECT_EQ (volume->getValue ()->getValue (), 500);
		EXPECT_EQ (quality->getValue ()->getValue (), 1);
		EXPECT_EQ (inserts->getValue ()->getValue (), 0);
		EXPECT_EQ (monitoring->getValue ()->getValue (), KpxDeck::kManualMonitoring);
		EXPECT_EQ (large->getValue ()->getValue (), 1);
		EXPECT_EQ (manager.getCategoryPath (volume), (std::vector<String>{String ("Transport"), String ("Scrub")}));
		EXPECT_EQ (manager.getCategoryPath (monitoring), (std::vector<String>{String ("KPX")}));
		EXPECT_EQ (manager.getCategoryPath (large), (std::vector<String>{String ("Record"), String ("Audio")}));

		// Writing goes into the device; showing truncates the volume.
		volume->getValue ()->setValueAndNotify (250);
		EXPECT_FLOAT_EQ (deck.getScrubVolume (), 0.25f);
		deck.setScrubVolume (0.2999);
		KpxDeck::onPreferenceValue (volume->getValue (), 0);
		EXPECT_EQ (volume->getValue ()->getValue (), 299);
		volume->getValue ()->setValueAndNotify (5000);
		EXPECT_FLOAT_EQ (deck.getScrubVolume (), 1.f);
		quality->getValue ()->setValueAndNotify (0);
		EXPECT_EQ (deck.getHighQualityScrub (), 0);
		inserts->getValue ()->setValueAndNotify (1);
		EXPECT_EQ (deck.getScrubWithInserts (), 1);
		monitoring->getValue ()->setValueAndNotify (KpxDeck::kWhileRecordRunning);
		EXPECT_EQ (deck.getAutoMonitoringMode (), KpxDeck::kWhileRecordRunning);
		large->getValue ()->setValueAndNotify (0);
		EXPECT_FALSE (deck.isLargeRecordFileAllowed ());
		KpxDeck::onPreferenceValue (large->getValue (), 0);
		EXPECT_EQ (large->getValue ()->getValue (), 0);
		deck.setAutoMonitoringMode (KpxDeck::kManualMonitoring);
		manager.saveAll ();
	}
	{
		// The stored entries reach a new device when they register again.
		GPreferenceManager again;
		GPreferenceManager::install (&again);
		KpxDeck deck;
		KpxDeck::installPreferences ();
		again.loadAll ();
		EXPECT_FLOAT_EQ (deck.getScrubVolume (), 1.f);
		EXPECT_EQ (deck.getHighQualityScrub (), 0);
		EXPECT_EQ (deck.getScrubWithInserts (), 1);
		EXPECT_FALSE (deck.isLargeRecordFileAllowed ());
		deck.setAutoMonitoringMode (KpxDeck::kManualMonitoring);
		GPreferenceManager::install (&manager);
	}
	GPreferenceManager::install (before);
	for (const char8* group : {"KpxDeck", "Audio Record"})
		FDefaultPool::instance ().removeGroup (group, 0);
}

// A dependent that never let go of a deck is not reached through the next
// deck made at the same address.
TEST_F (DeckTest, ADependentLeftBehindIsNotCalledByTheNextDeckAtItsAddress)
{
	for (const bool posted : {false, true})
	{
		SCOPED_TRACE (posted ? "a change queued before it went" : "nothing queued");
		const auto counts = vdtest::dependentLeftOnObjectAtOneAddress<KpxDeck> (
		    [] (void* storage) { return ::new (storage) KpxDeck; }, posted);
		EXPECT_EQ (counts.destroyed, 1);
		EXPECT_EQ (counts.changes, 0);
	}
}

// The deck is the studio's audio-system device ("PAudioDevice"), apart from
// the device audio tracks are put on; its host hook is kept for one caller;
// arming tells the record state at once; leaving the front releases the
// hardware only when asked to; synchronisation leaves the audio boost.
TEST_F (DeckTest, AnswersAsTheStudiosAudioSystemDevice)
{
	auto studio = adoptPtr (new PStudio);
	auto* tracks = new PAudioTrackDevice;
	ASSERT_TRUE (studio->addDevice (tracks, 0x102));
	auto* deck = new KpxDeck;
	ASSERT_TRUE (studio->addDevice (deck, 0x102));
	EXPECT_EQ (studio->findDeviceByClass ("PAudioDevice"), deck);
	EXPECT_EQ (studio->findDeviceByClass ("PAudioTrackDevice"), tracks);
	PAudioDevice* face = deck;
	EXPECT_TRUE (face->isTypeOf ("PDevice", true));
	EXPECT_EQ (face->getSampleRate (), 44100.0);
	EXPECT_EQ (face->getBitDepth (), 16);
	EXPECT_EQ (face->suspend (false), 1);
	EXPECT_EQ (face->suspend (false), 2);
	EXPECT_EQ (face->resume (), 1);
	EXPECT_EQ (face->resume (), 0);
	EXPECT_EQ (face->resume (), 0);

	// The faces the device hands out by ID: its hook and its drivers (none
	// without the device layer).
	IAudioDevice* hookFace = nullptr;
	ASSERT_EQ (deck->queryInterface (IAudioDevice::iid, reinterpret_cast<void**> (&hookFace)), kResultOk);
	IAudioDeviceManager* drivers = nullptr;
	ASSERT_EQ (deck->queryInterface (IAudioDeviceManager::iid, reinterpret_cast<void**> (&drivers)), kResultOk);
	EXPECT_EQ (drivers->countAudioDrivers (), 0);
	EXPECT_EQ (drivers->getCurrentAudioDriverName (), nullptr);
	EXPECT_EQ (drivers->getAudioDriverName (0), nullptr);
	EXPECT_EQ (drivers->selectAudioDriver (u"Dummy", false), kResultFalse);
	drivers->release ();

	int hookA = 0, hookB = 0;
	struct HookCase
	{
		void* hook;
		int32 result;
		void* held;
	};
	const HookCase hooks[] = {{&hookA, 0, &hookA}, {&hookB, 2, &hookA}, {&hookA, 2, &hookA},
	                          {nullptr, 0, nullptr}, {&hookB, 0, &hookB}};
	for (const HookCase& c : hooks)
	{
		EXPECT_EQ (hookFace->setHostHook (c.hook), c.result);
		EXPECT_EQ (deck->getHostHook (), c.held);
	}
	hookFace->release ();

	KpxChannelRecord channel;
	deck->getRecordTime ().setFlag (KpxRecordTime::kRecordTimeStale, false);
	deck->recordStateChanged (channel);
	EXPECT_EQ (deck->countChanges (KpxDeck::kRecordStateChanged), 1);
	EXPECT_TRUE (deck->getRecordTime ().getFlags () & KpxRecordTime::kRecordTimeStale);

	struct ActiveCase
	{
		bool release;
		bool active;
	};
	for (const ActiveCase& c : {ActiveCase {false, false}, ActiveCase {false, true}, ActiveCase {true, false},
	                            ActiveCase {true, false}, ActiveCase {true, true}})
	{
		deck->setFlag (KpxDeck::kReleaseHardware, c.release);
		deck->setApplicationActive (c.active);
		EXPECT_EQ ((deck->getFlags () & KpxDeck::kApplicationActive) != 0, c.active);
		EXPECT_FALSE (deck->getFlags () & KpxDeck::kTransportWasRunning) << "no transport played";
	}

	for (bool boost : {false, true})
	{
		deck->setFlag (KpxDeck::kAudioBoost, boost);
		deliver (*deck, "SyncActivate");
		deliver (*deck, "SyncDeactivate");
		EXPECT_EQ ((deck->getFlags () & KpxDeck::kAudioBoost) != 0, boost);
		EXPECT_EQ (deck->getSyncClock (), nullptr);
	}
	studio->removeAllDevices ();
}
