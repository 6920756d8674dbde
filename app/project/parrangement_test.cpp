#include "app/project/projecttestsupport.h"
#include "app/project/decktestsupport.h"
#include "app/project/parrangesetupcontroller.h"
#include "app/project/parrangesettimecodedialog.h"
#include "app/project/tframeratevalue.h"
#include "ui/app/uapplication.h"
#include "core/fmessage.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimevalue.h"
#include "values/ustringvalue.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "editors/transport/transportdevice.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/testsupport/iochannelrig.h"
#include "engine/testsupport/drivenroot.h"
#include "components/fcomponentregistry.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "transport/tgtransport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "model/tracks/mtrack.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/signal/kpxpanlaw.h"
#include "model/tracks/mdevicetrack.h"
#include "model/nodes/mlistnode.h"
#include "storage/archiveobjects.h"
#include "storage/fnpath.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using projecttest::makeProject;
using projecttest::ProjectScope;

std::u16string arrangementTitle (PArrangement& document)
{
	return std::u16string (document.getTitle ().text16 ());
}

/** The project written in the binary form and read back: a project opened
 * again (null when either failed). */
IPtr<PArrangement> reopened (PArrangement& saved, PAppVersion* version)
{
	ProjectFile::WriteParts parts;
	parts.version = version;
	FMemoryStream stream;
	if (!ProjectFile::writeBinary (stream, saved, parts))
		return nullptr;
	stream.rewind ();
	return ProjectFile::read (stream, u"vxpr", nullptr, nullptr).document;
}

/** An audio event at the start on the project's first track, over a clip
 * held in clip (no file behind it); null when it could not be put there. */
MAudioEvent* arrangementEventAt (PArrangement& document, double start, IPtr<PAudioClip>& clip)
{
	MRoot* root = document.getRoot ();
	auto* track = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (0));
	if (!track)
		return nullptr;
	clip = adoptPtr (new PAudioClip (cliptest::nativePath ("/tmp/take.wav").get ()));
	auto* event = new MAudioEvent (clip.get ());
	event->setStart (start);
	return track->getChildNode ()->insertChild (event) ? event : nullptr;
}

} // namespace

TEST (Arrangement, NewProjectsAreTitledUntitledAmongThoseWithoutAPath)
{
	ProjectScope scope;
	IPtr<PArrangement> first = makeProject (0);
	IPtr<PArrangement> second = makeProject (0);
	EXPECT_EQ (arrangementTitle (*first), u"Untitled1");
	EXPECT_EQ (arrangementTitle (*second), u"Untitled2");
	auto saved = cliptest::nativePath ("/tmp/Saved.vxpr");
	first->setPath (saved.get ());
	IPtr<PArrangement> third = makeProject (0);
	EXPECT_EQ (arrangementTitle (*third), u"Untitled1");
	// The default path: the working folder, plus the title unless untitled.
	vdtest::TempFolder folder;
	IPtr<PArrangement> concert = makeProject (0, folder.path ().string ());
	FNPath path;
	concert->getDefaultPath (path);
	EXPECT_EQ (std::string (String (path.fullPath ()).text8 ()).rfind (folder.path ().string (), 0), 0u);
	EXPECT_NE (String (path.getName ()).compare (ConstString (u"Untitled")), 0);
	concert->setTitle (u"Concert");
	FNPath named;
	concert->getDefaultPath (named);
	EXPECT_EQ (String (named.getName ()), String (u"Concert"));
	EXPECT_EQ (scope.project.countRoots (), 4);
	concert = nullptr;
	EXPECT_EQ (scope.project.countRoots (), 3);
}

TEST (Arrangement, AnAutoSaveCoversChangesOnlySinceItself)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	document->setModified ();
	IPtr<PAppVersion> version = projecttest::testVersion ();
	ProjectFile::WriteParts parts;
	parts.version = version.get ();
	PSaveContext::current ().autoSaving = true;
	FMemoryStream stream;
	EXPECT_TRUE (ProjectFile::writeBinary (stream, *document, parts));
	PSaveContext::current ().autoSaving = false;
	EXPECT_FALSE (document->hasUnsavedChanges (true));
	EXPECT_TRUE (document->hasUnsavedChanges (false));
	FMemoryStream again;
	EXPECT_TRUE (ProjectFile::writeBinary (again, *document, parts));
	EXPECT_FALSE (document->hasUnsavedChanges (false));
	// Empty texts are left out of the attribute form.
	document->author.assign (u"");
	FAttributes attributes;
	ASSERT_TRUE (document->storeAttributes (attributes));
	EXPECT_FALSE (attributes.hasAttribute ("Author"));
	EXPECT_FALSE (attributes.hasAttribute ("Company"));
	EXPECT_TRUE (attributes.getSubAttributes ("Setup"));
}

TEST (ArrangementSetup, RoundTripsAndReachesTransportMixerAndDevice)
{
	ProjectScope scope;
	{
		projecttest::DeckScope devices;
		ASSERT_TRUE (devices.open ());
		EngineTest::IOChannelRig& rig = devices.rig;
		KpxDeck* deck = devices.deck.get ();
		TGTransport transport;

		// The setup through the document's binary form and back.
		IPtr<PArrangement> document = makeProject (1);
		PArrangeSetup& setup = *document->getArrangeSetup ();
		setup.panLaw = PArrangeSetup::kPanMinus3;
		setup.sampleSize = 16;
		setup.sampleRate = 48000.f;
		setup.frameType = TTimeDomain::kFrames25;
		setup.timeType = TTimeDomain::kSeconds;
		setup.filmPullFactor = PArrangeSetup::kFilmPullDown;
		IPtr<PAppVersion> version = projecttest::testVersion ();
		ProjectFile::WriteParts parts;
		parts.version = version.get ();
		FMemoryStream stream;
		ASSERT_TRUE (ProjectFile::writeBinary (stream, *document, parts));
		stream.rewind ();
		ProjectFile::ReadResult read = ProjectFile::read (stream, u"vxpr", nullptr, nullptr);
		ASSERT_TRUE (read.document);
		PArrangeSetup& back = *read.document->getArrangeSetup ();
		EXPECT_EQ (back.panLaw, PArrangeSetup::kPanMinus3);
		EXPECT_EQ (back.sampleSize, 16);
		EXPECT_EQ (back.frameType, TTimeDomain::kFrames25);
		EXPECT_EQ (back.filmPullFactor, PArrangeSetup::kFilmPullDown);

		const double filmWas = TTimeDomain::getFilmFactor ();
		ASSERT_TRUE (read.document->applySetup ());
		EXPECT_EQ (rig.mixer->getPanLawMode (), 1);
		EXPECT_EQ (deck->getBitDepth (), 16);
		EXPECT_EQ (deck->getSampleRate (), 48000.0);
		EXPECT_EQ (transport.getFrameRateType (), TTimeDomain::kFrames25);
		EXPECT_EQ (transport.getDisplayDomain ().getType (), TTimeDomain::kSeconds);
		EXPECT_EQ (TTimeDomain::getFilmFactor (), PArrangeSetup::kFilmPullDown);
		// The document answers the engine from its setup.
		EXPECT_EQ (read.document->getMaxVolumeGain (), 2.0);
		back.faderRange = 1;
		EXPECT_EQ (read.document->getMaxVolumeGain (), 4.0);
		// A project that becomes the active one has its takes written in its
		// own sample size (before, in whatever size the audio system had).
		back.sampleSize = 24;
		read.document->activate (*read.document->getRoot ());
		EXPECT_EQ (deck->getBitDepth (), 24);
		TTimeDomain::setFilmFactor (filmWas);
	}
}

// A project saved with its own pan law, opened again and made the active
// one, mixes under that law: every channel of the mixer (its sends and
// outputs) and a channel made later. Before, the mixer kept whatever law
// it had, while the setup dialog showed the project's. A code outside the
// table leaves the mixer's law.
TEST (ArrangementSetup, AnOpenedProjectMixesUnderItsOwnPanLaw)
{
	ProjectScope scope;
	projecttest::DeckScope devices;
	ASSERT_TRUE (devices.open ());
	KPXMixerDevice* mixer = devices.rig.mixer;
	KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
	KPXChannel* early = KPXChannel::create (KPXChannel::kAudioChannel, "Early", config);
	mixer->addChannel (early);
	const struct
	{
		const char* what;
		int32 code;
		int32 mode;      // the mixer's law once the project is active
		float centre;    // each side's gain of a centred mono channel
	} cases[] = {
	    {"-6 dB", PArrangeSetup::kPanMinus6, 0, 0.5f},
	    {"-4.5 dB", PArrangeSetup::kPanMinus45, 3, 0.59460354f},
	    {"0 dB", PArrangeSetup::kPanZero, 2, 1.f},
	    {"equal power", PArrangeSetup::kPanEqualPower, 4, 0.70710677f},
	    {"equal power of older files", PArrangeSetup::kPanEqualPowerOld, 1, 0.70710677f},
	    {"an unknown code", 9, 1, 0.70710677f},
	};
	IPtr<PAppVersion> version = projecttest::testVersion ();
	for (const auto& c : cases)
	{
		// Another project's law before: -3 dB.
		mixer->setPanLawMode (1);
		IPtr<PArrangement> saved = makeProject (1);
		saved->getArrangeSetup ()->panLaw = c.code;
		IPtr<PArrangement> read = reopened (*saved, version.get ());
		ASSERT_TRUE (read) << c.what;
		EXPECT_EQ (read->getArrangeSetup ()->panLaw, c.code) << c.what;
		read->activate (*read->getRoot ());
		EXPECT_EQ (mixer->getPanLawMode (), c.mode) << c.what;
		EXPECT_FLOAT_EQ (float (mixer->getPanLawGain ()), c.centre) << c.what;
		const KpxPanGains centred = KpxPanLaw::gains (early->getProcessChannel ()->getSendPanLaw (), 0.5f);
		EXPECT_EQ (centred.left, c.centre) << c.what;
		EXPECT_EQ (centred.right, c.centre) << c.what;
		KPXChannel* late = KPXChannel::create (KPXChannel::kAudioChannel, "Late", config);
		mixer->addChannel (late);
		EXPECT_EQ (late->getProcessChannel ()->getSendPanLaw (), c.mode) << c.what;
		mixer->removeChannel (late);
	}
	mixer->removeChannel (early);
	mixer->setPanLawMode (1);
}

// A project opened again reaches its own fader top (+6 dB for range 0,
// +12 dB for 1), whatever range the mixer had; each fader keeps its gain
// under the new curve, so a fader at 0 dB stays at 0 dB. The setup dialog's
// path (applySetup) sets the same range.
TEST (ArrangementSetup, AnOpenedProjectsFaderRangeReachesTheMixer)
{
	ProjectScope scope;
	projecttest::DeckScope devices;
	ASSERT_TRUE (devices.open ());
	KPXMixerDevice* mixer = devices.rig.mixer;
	const double before = mixer->getMaximumFaderGain ();
	KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
	KPXChannel* unity = KPXChannel::create (KPXChannel::kAudioChannel, "Unity", config);
	KPXChannel* low = KPXChannel::create (KPXChannel::kAudioChannel, "Low", config);
	mixer->addChannel (unity);
	mixer->addChannel (low);
	const struct
	{
		int32 range;
		double other;  // the range the mixer had before
		double top;    // the mixer's maximum fader gain once active
	} cases[] = {
	    {0, 4.0, 2.0},
	    {1, 2.0, 4.0},
	};
	IPtr<PAppVersion> version = projecttest::testVersion ();
	for (const auto& c : cases)
	{
		mixer->setMixerVolume (c.other);
		unity->getVolumeValue ().setGain (1.f);
		low->getVolumeValue ().setGain (0.25f);
		IPtr<PArrangement> saved = makeProject (1);
		saved->getArrangeSetup ()->faderRange = c.range;
		IPtr<PArrangement> read = reopened (*saved, version.get ());
		ASSERT_TRUE (read) << c.range;
		ASSERT_EQ (read->getArrangeSetup ()->faderRange, c.range);
		unity->clearTouched ();
		low->clearTouched ();
		read->activate (*read->getRoot ());
		EXPECT_EQ (mixer->getMaximumFaderGain (), c.top) << c.range;
		// The program's re-mapping is no change to save.
		EXPECT_FALSE (unity->isTouched ()) << c.range;
		EXPECT_FALSE (low->isTouched ()) << c.range;
		EXPECT_NEAR (KPXVolumeValue::positionToGain (1.0), c.top, 1e-6) << c.range;
		EXPECT_EQ (unity->getVolumeValue ().getGain (), 1.f) << c.range;
		EXPECT_NEAR (unity->getVolumeValue ().getDb (), 0.0, 1e-3) << c.range;
		EXPECT_NEAR (low->getVolumeValue ().getGain (), 0.25f, 1e-4) << c.range;

		// Through the setup dialog's path: the other range, then back.
		mixer->setMixerVolume (c.other);
		ASSERT_TRUE (read->applySetup (false, false));
		EXPECT_EQ (mixer->getMaximumFaderGain (), c.top) << c.range;
		EXPECT_EQ (unity->getVolumeValue ().getGain (), 1.f) << c.range;
	}
	mixer->removeChannel (low);
	mixer->removeChannel (unity);
	mixer->setMixerVolume (before);
}

// A project that becomes the active one runs at its own rate: on a driver
// that can run it (the dummy driver) the hardware follows, unasked (its
// takes were written at the driver's rate in files the project called its
// own); a device left at another project's rate takes this one's. The
// user's "Adjust Project Settings" changes the project: Quit asks to save
// it, and saved, the next opening asks nothing.
TEST (ArrangementSetup, AnActivatedProjectsRateReachesTheHardwareAndAnAdoptedRateIsAChange)
{
	ProjectScope scope;
	// The program's device layer on the dummy driver (48 kHz), which runs
	// any rate it is given.
	projecttest::DeckSettings settings;
	EngineTest::DrivenRoot rig;
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_TRUE (manager->openPorts ());
	ASSERT_EQ (PTiroxManager::instance (), manager.get ());
	auto deck = adoptPtr (new KpxDeck (rig.root));
	ASSERT_TRUE (deck->openPorts ());
	ASSERT_EQ (deck->getHardwareSampleRate (), 48000.0);
	int32 asked = 0;
	deck->setQuestionHandler (
	    [] (void* context, UValueContainer&) {
		    ++*static_cast<int32*> (context);
		    return int32 (KpxDeck::kAllowDifferentRates);
	    },
	    &asked);
	IPtr<PArrangement> document = makeProject (1);
	MRoot& root = *document->getRoot ();
	deck->projectActivated (&root);
	const struct
	{
		const char* what;
		float projectRate;
		double deckBefore; // the device's project rate before (0: as it is)
	} cases[] = {
	    {"a rate the driver runs: the hardware follows", 44100.f, 0},
	    {"the hardware's rate, the device left at another's", 44100.f, 96000},
	    {"back to the driver's first rate", 48000.f, 0},
	};
	for (const auto& c : cases)
	{
		if (c.deckBefore > 0)
			deck->setSampleRate (false, c.deckBefore, 1.0);
		document->getArrangeSetup ()->sampleRate = c.projectRate;
		document->activate (root);
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (deck->getHardwareSampleRate (), double (c.projectRate)) << c.what;
		EXPECT_EQ (deck->getSampleRate (), double (c.projectRate)) << c.what;
		EXPECT_EQ (asked, 0) << c.what << ": nothing to ask";
	}

	// The hardware's rate adopted (the question's first answer): a change.
	const struct
	{
		const char* what;
		double adopted;
		bool changed;
	} adopted[] = {{"another rate", 96000, true}, {"the project's own", 96000, false}};
	for (const auto& c : adopted)
	{
		document->clearModified ();
		ASSERT_FALSE (document->hasUnsavedChanges (false)) << c.what;
		deck->setSampleRate (true, c.adopted, 1.0);
		auto message = adoptPtr (new FMessage ("Sample Rate Changed"));
		EXPECT_EQ (document->handleMessage (message.get ()), 1);
		EXPECT_EQ (document->getArrangeSetup ()->sampleRate, float (c.adopted)) << c.what;
		EXPECT_EQ (document->hasUnsavedChanges (false), c.changed) << c.what;
	}
	deck->projectDeactivated (&root);
	deck->setQuestionHandler (nullptr, nullptr);
	deck->closePorts ();
	manager->closePorts ();
	deck = nullptr;
	rig.root->resumeAllPending ();
}

TEST (ArrangementSetup, EventsKeepTheirSamplePositionsWhenTheRateChanges)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	MRoot* root = document->getRoot ();
	IPtr<PAudioClip> clip;
	MAudioEvent* event = arrangementEventAt (*document, 2.0, clip);
	ASSERT_TRUE (event);
	document->getArrangeSetup ()->sampleRate = 48000.f;

	// Silent (the live edition): at once, no question, no undo step.
	PArrangement::silentSetupChanges () = true;
	document->convertSampleRate (44100.f, 1.0);
	EXPECT_DOUBLE_EQ (event->getStart (), 2.0 * 44100.0 / 48000.0);
	EXPECT_TRUE (scope.dialogs.asked.empty ());
	PArrangement::silentSetupChanges () = false;

	// Asked: "No" leaves the events; "Yes" scales them as one undo step.
	const double before = event->getStart ();
	scope.dialogs.answers = {1};
	document->convertSampleRate (96000.f, 1.0);
	EXPECT_EQ (event->getStart (), before);
	scope.dialogs.answers = {2};
	document->convertSampleRate (96000.f, 1.0);
	EXPECT_DOUBLE_EQ (event->getStart (), before * 2.0);
	ASSERT_EQ (scope.dialogs.asked.size (), 2u);
	EXPECT_EQ (scope.dialogs.asked[0], u"Do you want to keep audio events at their sample positions?");
	ASSERT_TRUE (root->getActionProcessor ());
	GAction* step = root->getActionProcessor ()->getUndoAction ();
	ASSERT_TRUE (step);
	EXPECT_EQ (String (step->getTitle ()), String (u"Adjust Event Positions"));
	EXPECT_TRUE (root->getActionProcessor ()->undo ());
	EXPECT_DOUBLE_EQ (event->getStart (), before);
}

TEST (ArrangementSetup, TheDialogsValuesApplyToTheSetupAndBecomeTheDefaultsOfNewProjects)
{
	ProjectScope scope;
	vdtest::TempFolder folder;
	IPtr<PArrangement> document = makeProject (1);
	auto controller = adoptPtr (new PArrangeSetupController (document.get ()));
	EXPECT_EQ (controller->getIntValue (PArrangeSetupController::kUserModified), 0);
	EXPECT_FALSE (controller->isEnabled (PArrangeSetupController::kApplyChanges));
	EXPECT_EQ (controller->getIntValue (PArrangeSetupController::kSampleSize), 1);  // 24 bit
	EXPECT_EQ (controller->getIntValue (PArrangeSetupController::kPanLaw), 4);      // equal power

	controller->setIntValueAndNotify (PArrangeSetupController::kSampleSize, 0);
	EXPECT_EQ (controller->getIntValue (PArrangeSetupController::kUserModified), 1);
	EXPECT_TRUE (controller->isEnabled (PArrangeSetupController::kApplyChanges));
	controller->setIntValueAndNotify (PArrangeSetupController::kPanLaw, 2);
	controller->setIntValueAndNotify (PArrangeSetupController::kVolumeMax, 1);
	controller->setIntValueAndNotify (PArrangeSetupController::kFilmPullFactor, 1);
	auto* length = dynamic_cast<TTimeValue*> (controller->findValueByTag (PArrangeSetupController::kLength));
	ASSERT_TRUE (length);
	length->setSeconds (true, 15.5);
	FMessage apply ("apply");
	EXPECT_EQ (controller->handleMessage (&apply), 1);

	PArrangeSetup& setup = *document->getArrangeSetup ();
	EXPECT_EQ (setup.sampleSize, 16);
	EXPECT_EQ (setup.panLaw, PArrangeSetup::kPanMinus3);
	EXPECT_EQ (setup.faderRange, 1);
	EXPECT_EQ (setup.filmPullFactor, PArrangeSetup::kFilmPullDown);
	EXPECT_EQ (setup.length.seconds (), 15.0);
	EXPECT_EQ (controller->getIntValue (PArrangeSetupController::kUserModified), 0);
	EXPECT_TRUE (document->isModified ());

	// A new project in a folder takes the stored defaults.
	IPtr<PArrangement> next = makeProject (0, folder.path ().string ());
	EXPECT_EQ (next->getArrangeSetup ()->sampleSize, 16);
	EXPECT_EQ (next->getArrangeSetup ()->panLaw, PArrangeSetup::kPanMinus3);
	EXPECT_EQ (next->getArrangeSetup ()->faderRange, 1);
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);

	// The entries of pan laws and frame rates.
	struct Law
	{
		int32 code, entry, back;
	} laws[] = {{1, 0, 1}, {5, 1, 5}, {2, 2, 2}, {4, 3, 4}, {3, 4, 6}, {6, 4, 6}, {9, 4, 6}};
	for (const Law& law : laws)
	{
		EXPECT_EQ (PArrangeSetupController::entryOfPanLaw (law.code), law.entry);
		EXPECT_EQ (PArrangeSetupController::panLawOfEntry (law.entry), law.back);
	}
	EXPECT_EQ (PArrangeSetupController::frameRateIndexOf (TTimeDomain::kFrames25), 1);
	EXPECT_EQ (PArrangeSetupController::frameRateIndexOf (TTimeDomain::kFrames23976), 2); // not offered
}

TEST (Arrangement, AClosedDocumentLeavesItsPathWithItsRoot)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	document->setPath (cliptest::nativePath ("/tmp/Closed.vxpr").get ());
	IPtr<MRoot> root = IPtr<MRoot>::share (document->getRoot ());
	document = nullptr;
	auto* path = FCast<FNPath> (root->getObject (PArrangement::kPathId));
	ASSERT_TRUE (path);
	EXPECT_EQ (String (path->getName ()), String (u"Closed.vxpr"));
	EXPECT_EQ (root->getDocument (), nullptr);
	EXPECT_EQ (scope.project.countRoots (), 0);
}

namespace {

// An event of the clip at the start on the project's first track, or null.
MAudioEvent* insertEventAt (MRoot& root, PAudioClip* clip, double start)
{
	auto* track = FCast<MAudioTrackEvent> (root.getTrackList ()->childAt (0));
	auto* event = new MAudioEvent (clip);
	event->setStart (start);
	return track && track->getChildNode ()->insertChild (event) ? event : nullptr;
}

} // namespace

TEST (ArrangementSetup, AMovedStartKeepsTheContentAtItsTimecodePositions)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	MRoot* root = document->getRoot ();
	auto clip = adoptPtr (new PAudioClip (cliptest::nativePath ("/tmp/take.wav").get ()));
	MAudioEvent* event = insertEventAt (*root, clip.get (), 4000.0);
	ASSERT_TRUE (event);
	auto controller = adoptPtr (new PArrangeSetupController (document.get ()));
	auto* start = dynamic_cast<TTimeValue*> (controller->findValueByTag (PArrangeSetupController::kStart));
	ASSERT_TRUE (start);

	// "No": only the start moves.
	start->setSeconds (true, 3600.0);
	scope.dialogs.answers = {2};
	FMessage apply ("apply");
	controller->handleMessage (&apply);
	EXPECT_EQ (document->getArrangeSetup ()->start.seconds (), 3600.0);
	EXPECT_EQ (event->getStart (), 4000.0);
	ASSERT_EQ (scope.dialogs.asked.size (), 1u);

	// "Yes": every event one hour earlier in project time, one undo step
	// that also takes the start back.
	start->setSeconds (true, 7200.0);
	scope.dialogs.answers = {1};
	controller->handleMessage (&apply);
	EXPECT_EQ (event->getStart (), 400.0);
	EXPECT_EQ (document->getArrangeSetup ()->start.seconds (), 7200.0);
	GAction* step = root->getActionProcessor ()->getUndoAction ();
	ASSERT_TRUE (step);
	EXPECT_EQ (String (step->getTitle ()), String (u"Modify project offset"));
	EXPECT_TRUE (root->getActionProcessor ()->undo ());
	EXPECT_EQ (event->getStart (), 4000.0);
	EXPECT_EQ (document->getArrangeSetup ()->start.seconds (), 3600.0);

	// Silent setup changes (the live edition) never shift.
	PArrangement::silentSetupChanges () = true;
	start->setSeconds (true, 0.0);
	controller->handleMessage (&apply);
	EXPECT_EQ (event->getStart (), 4000.0);
	PArrangement::silentSetupChanges () = false;
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

namespace {

std::vector<std::u16string> gArrangementAskedNames;
bool gArrangementRemoveAnswer = false;
bool arrangementScriptedQuestion (const std::vector<String>& names)
{
	for (const String& name : names)
		gArrangementAskedNames.push_back (name.text16 ());
	return gArrangementRemoveAnswer;
}

} // namespace

TEST (Arrangement, TracksWhoseDevicesCouldNotBeConnectedGoOnlyWhenTheUserAgrees)
{
	ProjectScope scope;
	// Outlives the project's tracks, which watch it.
	auto audioDevice = adoptPtr (new CmObject);
	IPtr<PArrangement> document = makeProject (1);
	MRoot* root = document->getRoot ();
	auto device = adoptPtr (new CmObject);
	MTrackConnection connected ("Present Device");
	connected.setConnectedObject (static_cast<FUnknown*> (device.get ()));
	// (connection, stays): a path and a port without their devices are
	// pending; a connected path and tracks without a device are not.
	struct Case
	{
		const char16* name;
		MTrackConnection connection;
		bool pending;
	} cases[] = {
	    {u"By Path", MTrackConnection ("Missing Device"), true},
	    {u"By Port", MTrackConnection ("Missing Device", "Out 1"), true},
	    {u"Connected", connected, false},
	    {u"No Device", MTrackConnection (), false},
	    {u"Mixer Channel", MTrackConnection ("KPX Mixer\\Channels\\Vox"), false}, // made after the open
	};
	for (const Case& c : cases)
		root->getTrackList ()->insertChild (new MAudioTrackEvent (root, c.connection, c.name));
	// A path connected as an open connects it: the record holds the device.
	auto* found = new MAudioTrackEvent (root, MTrackConnection ("Audio"), u"Found Device");
	found->getTrackRecord ()->setDevice (static_cast<FUnknown*> (audioDevice.get ()));
	root->getTrackList ()->insertChild (found);
	PArrangement::UnconnectedTracksQuestion previous = PArrangement::unconnectedTracksQuestion ();
	PArrangement::unconnectedTracksQuestion () = &arrangementScriptedQuestion;

	// Only the active project is asked about.
	gArrangementAskedNames.clear ();
	EXPECT_EQ (document->removeUnconnectedTracks (), 0);
	EXPECT_TRUE (gArrangementAskedNames.empty ());
	ASSERT_TRUE (scope.project.setActiveRoot (root));

	gArrangementRemoveAnswer = false;
	EXPECT_EQ (document->removeUnconnectedTracks (), 0);
	EXPECT_EQ (gArrangementAskedNames, (std::vector<std::u16string>{u"By Path", u"By Port"}));
	EXPECT_EQ (projecttest::trackNames (*root).size (), 7u);

	gArrangementRemoveAnswer = true;
	EXPECT_EQ (document->removeUnconnectedTracks (), 2);
	EXPECT_EQ (projecttest::trackNames (*root), (std::vector<std::u16string>{u"In 1", u"Connected", u"No Device", u"Mixer Channel", u"Found Device"}));
	// Not recorded for undo.
	EXPECT_FALSE (root->getActionProcessor () && root->getActionProcessor ()->getUndoAction ());
	gArrangementAskedNames.clear ();
	EXPECT_EQ (document->removeUnconnectedTracks (), 0);
	EXPECT_TRUE (gArrangementAskedNames.empty ());
	PArrangement::unconnectedTracksQuestion () = previous;
}

TEST (Arrangement, FreezeParamsGiveTheRangeOfTheDevicesTracksAndTheProjectFolder)
{
	ProjectScope scope;
	vdtest::TempFolder folder;
	// The devices outlive the project's tracks, which watch them.
	auto device = adoptPtr (new CmObject);
	auto other = adoptPtr (new CmObject);
	auto silent = adoptPtr (new CmObject);
	IPtr<PArrangement> document = makeProject (2, folder.path ().string ());
	MRoot* root = document->getRoot ();
	auto clip = adoptPtr (new PAudioClip (cliptest::nativePath ("/tmp/take.wav").get ()));
	// Track 1 plays to the device with events at 4 s and 10 s (2 s each),
	// track 2 to another device with an event at 1 s.
	auto place = [&] (int32 index, FUnknown* to, std::initializer_list<double> starts) {
		auto* track = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (index));
		ASSERT_TRUE (track && track->getTrackRecord ());
		track->getTrackRecord ()->setDevice (to);
		for (double start : starts)
		{
			auto* event = new MAudioEvent (clip.get ());
			event->setStart (start);
			event->setLength (2.0);
			ASSERT_TRUE (track->getChildNode ()->insertChild (event));
		}
	};
	place (0, static_cast<FUnknown*> (device.get ()), {4.0, 10.0});
	place (1, static_cast<FUnknown*> (other.get ()), {1.0});

	// The device's last event is the project's last (lengths are the
	// events' own, in their lists' domain).
	const double deviceEnd = root->getContentEnd ();
	ASSERT_GT (deviceEnd, 10.0);
	FMessage asked ("GetFreezeParams");
	asked.setObject ("Device", static_cast<FUnknown*> (device.get ()));
	ASSERT_EQ (document->handleMessage (&asked), 1);
	EXPECT_DOUBLE_EQ (asked.getFloat ("Start"), 4.0);
	EXPECT_DOUBLE_EQ (asked.getFloat ("End"), deviceEnd);
	EXPECT_DOUBLE_EQ (asked.getFloat ("MaxEnd"), root->getLength ());
	auto* path = FCast<FNPath> (objectOfUnknown (asked.getObject ("Path")));
	ASSERT_TRUE (path);
	EXPECT_TRUE (path->isEqual (root->getWorkingDirectoryPath ()));

	// Without a device: the end of the last event of the project.
	FMessage whole ("GetFreezeParams");
	ASSERT_EQ (document->handleMessage (&whole), 1);
	EXPECT_DOUBLE_EQ (whole.getFloat ("End"), deviceEnd);

	// A device without events on its tracks.
	FMessage none ("GetFreezeParams");
	none.setObject ("Device", static_cast<FUnknown*> (silent.get ()));
	EXPECT_EQ (document->handleMessage (&none), -1);
}

TEST (ArrangementSetup, FrameRatesAreOfferedAsTheFeatureTableChoosesOnce)
{
	uitest::HeadlessScope headless;
	auto application = adoptPtr (new UApplication (1, "Frame Rates"));
	// The feature table is process-wide: each case sets the feature either
	// way, and the test leaves it off, as a run starts.
	const UFeature hdtv[] = {{"HDTV_FRAMERATES", 1.f}};
	const UFeature off[] = {{"HDTV_FRAMERATES", 0.f}};
	// (feature on, type, position, name at the position)
	struct Case
	{
		bool hdtv;
		int32 type;
		int32 position;
		int32 max;
		const char16* name;
	} cases[] = {
	    {false, TTimeDomain::kFrames24, 0, 5, u"24 fps"},
	    {false, TTimeDomain::kFrames25, 1, 5, u"25 fps"},
	    {false, TTimeDomain::kFrames30, 4, 5, u"30 fps"},
	    {false, TTimeDomain::kFrames23976, 2, 5, u"29.97 fps"}, // not offered: the third entry
	    {true, TTimeDomain::kFrames23976, 0, 9, u"23.98 fps"},
	    {true, TTimeDomain::kFrames25, 3, 9, u"25 fps"},
	    {true, TTimeDomain::kFrames60, 9, 9, u"60 fps"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.type);
		application->setFeatures (c.hdtv ? hdtv : off, 1);
		TFrameRateValue::chooseList ();
		TFrameRateValue value (c.type);
		EXPECT_EQ (value.getValue (), c.position);
		EXPECT_EQ (value.getMax (), c.max);
		String text;
		value.formatValue (c.position, text);
		EXPECT_EQ (std::u16string (text.text16 ()), std::u16string (c.name));
	}
	// Chosen once: a later feature change does not change the list.
	application->setFeatures (off, 1);
	TFrameRateValue value (TTimeDomain::kFrames25);
	EXPECT_EQ (value.getMax (), 9);
	// Positions clamp; a name of an offered rate chooses it, others nothing.
	value.setValue (42);
	EXPECT_EQ (value.getFrameType (), TTimeDomain::kFrames60);
	value.fromString (u"24 fps");
	EXPECT_EQ (value.getFrameType (), TTimeDomain::kFrames24);
	value.fromString (u"17 fps");
	EXPECT_EQ (value.getFrameType (), TTimeDomain::kFrames24);
	TFrameRateValue::resetList ();
}

namespace {

double gTimecodeEntered = 0;
bool gTimecodeConfirm = false;
void timecodeScriptedRun (PArrangeSetTimecodeDialog& dialog)
{
	dialog.getTimeValue ()->setSeconds (false, gTimecodeEntered);
	dialog.setCancelled (!gTimecodeConfirm);
}

} // namespace

// Applying the setup hands the transport device the project start, frame
// rate and time format, without counting that as a change of the device;
// from the dialog the device locates to where its display stood.
TEST (ArrangementSetup, ApplyingReachesTheTransportDevice)
{
	ProjectScope scope;
	TGTransport transport;
	auto device = adoptPtr (new TransportDevice);
	ASSERT_EQ (TransportDevice::instance (), device.get ());
	IPtr<PArrangement> document = makeProject (1);
	PArrangeSetup* setup = document->getArrangeSetup ();
	setup->frameType = TTimeDomain::kFrames25;
	setup->timeType = TTimeDomain::kFrames25;
	setup->start = TTime (TTimeDomain (), 3600.0);
	device->locate (TTime (TTimeDomain (), 12.0), TransportDevice::kLocateCommand);
	device->clearTouched ();
	ASSERT_TRUE (document->applySetup (true, false));
	EXPECT_DOUBLE_EQ (device->getProjectStart ().seconds (), 3600.0);
	EXPECT_DOUBLE_EQ (device->getDisplayTimeOffset ().seconds (), 3600.0);
	EXPECT_EQ (transport.getFrameRateType (), TTimeDomain::kFrames25);
	EXPECT_EQ (transport.getDisplayDomain ().getType (), TTimeDomain::kFrames25);
	EXPECT_EQ (device->getDisplayDomainType (), TTimeDomain::kFrames25);
	EXPECT_FALSE (device->isTouched ()) << "the project's own setup is no change of the device";
	EXPECT_DOUBLE_EQ (device->getPositionTime ().seconds (), 12.0) << "located where the display stood";
}

// A length set in the setup shorter than the project's events is kept as
// set and told once (the position stops at the project's end), not again at
// an apply that keeps it; a length that holds them tells nothing. The transport's position reaches as far as the
// active project goes, also once it grows (while a take runs past its end).
TEST (ArrangementSetup, ALengthShorterThanTheEventsIsKeptAndTold)
{
	ProjectScope scope;
	TGTransport transport;
	auto device = adoptPtr (new TransportDevice);
	IPtr<PArrangement> document = makeProject (1);
	MRoot* root = document->getRoot ();
	IPtr<PAudioClip> clip;
	MAudioEvent* event = arrangementEventAt (*document, 44.0, clip);
	ASSERT_TRUE (event);
	event->setLength (1.0);
	ASSERT_DOUBLE_EQ (event->getEnd (), 45.0);
	PArrangeSetup* setup = document->getArrangeSetup ();
	const struct
	{
		double length;
		std::vector<std::string> told;
	} cases[] = {
	    {20.0, {"The project now ends at 0:00:20, before its events (they go on to 0:00:45): the position stops at its end."}},
	    // Applied again with the length kept (the time code dialog applies
	    // the setup so): told already, nothing again.
	    {20.0, {}},
	    {45.0, {}},
	    {3600.0, {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.length);
		vdtest::TellingHost host;
		setup->length = TTime (setup->length.getDomain (), TTime (TTimeDomain (), c.length));
		ASSERT_TRUE (document->applySetup (true, false));
		EXPECT_DOUBLE_EQ (root->getLength (), c.length) << "kept as set";
		EXPECT_DOUBLE_EQ (device->getPositionMaximum (), c.length);
		EXPECT_EQ (host.transients (), c.told);
	}

	// Grown as the active project: the position's maximum follows (it stood
	// at the length from before); a project not active leaves it.
	IPtr<PArrangement> other = makeProject (1);
	other->getRoot ()->setLength (5000.0);
	EXPECT_DOUBLE_EQ (device->getPositionMaximum (), 3600.0);
	scope.project.addRoot (root);
	ASSERT_TRUE (scope.project.setActiveRoot (root));
	root->setLength (4000.0);
	EXPECT_DOUBLE_EQ (device->getPositionMaximum (), 4000.0);
}

// With a project start applied (the transport's display offset), the setup
// dialog shows the start and the length as they are and the time code
// dialog the start plus the cursor, each read back as typed: both added the
// offset once more (a start of 0:59:40 showed 1:59:20, its length of two
// hours 2:59:40, and a time code typed again as shown came out an hour off).
TEST (ArrangementSetup, TheDialogsShowTheStartAndLengthWithoutTheDisplayOffsetAgain)
{
	ProjectScope scope;
	TGTransport transport;
	auto device = adoptPtr (new TransportDevice);
	IPtr<PArrangement> document = makeProject (1);
	PArrangeSetup* setup = document->getArrangeSetup ();
	setup->frameType = TTimeDomain::kFrames25;
	setup->start = TTime (setup->start.getDomain (), TTime (TTimeDomain (), 3580.0));
	ASSERT_TRUE (document->applySetup (true, false));
	ASSERT_DOUBLE_EQ (device->getDisplayTimeOffset ().seconds (), 3580.0);
	auto text = [] (UValue* value) {
		String shown;
		if (value)
			value->toString (shown);
		return std::string (shown.text8 () ? shown.text8 () : "");
	};
	auto controller = adoptPtr (new PArrangeSetupController (document.get ()));
	auto* start = dynamic_cast<TTimeValue*> (controller->findValueByTag (PArrangeSetupController::kStart));
	auto* length = dynamic_cast<TTimeValue*> (controller->findValueByTag (PArrangeSetupController::kLength));
	ASSERT_TRUE (start && length);
	EXPECT_EQ (text (start), "0:59:40.000");
	EXPECT_EQ (text (length), "2:00:00.000");
	start->fromString (u"1:00:00.000");
	EXPECT_DOUBLE_EQ (start->getSeconds (), 3600.0) << "read back as typed";

	auto dialog = adoptPtr (new PArrangeSetTimecodeDialog (document.get (), 20.0));
	EXPECT_EQ (text (dialog->getTimeValue ()), "1:00:00:00") << "the start plus the cursor";
	dialog->getTimeValue ()->fromString (u"1:00:00:00");
	EXPECT_TRUE (dialog->apply ());
	EXPECT_DOUBLE_EQ (setup->start.seconds (), 3580.0) << "the same time code again keeps the start";
}

TEST (ArrangementSetup, SetTimecodeAtCursorMovesTheStartSoThatTheCursorShowsTheEnteredTime)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	PArrangeSetup* setup = document->getArrangeSetup ();
	setup->frameType = TTimeDomain::kFrames25;
	setup->start = TTime (setup->start.getDomain (), TTime (TTimeDomain (), 10.0));
	PArrangeSetTimecodeDialog::Runner previous = PArrangeSetTimecodeDialog::runner ();
	PArrangeSetTimecodeDialog::runner () = &timecodeScriptedRun;
	{
		// The field shows the start plus the cursor in the setup's frame rate.
		auto dialog = adoptPtr (new PArrangeSetTimecodeDialog (document.get (), 5.0));
		EXPECT_DOUBLE_EQ (dialog->getTimeValue ()->getSeconds (), 15.0);
		EXPECT_EQ (dialog->getTimeValue ()->getTime ().getDomain ().getType (), TTimeDomain::kFrames25);
		dialog->getTimeValue ()->setSeconds (false, 3605.0);
		document->clearModified ();
		EXPECT_TRUE (dialog->apply ());
		EXPECT_DOUBLE_EQ (setup->start.seconds (), 3600.0);
		EXPECT_TRUE (document->isModified ());
	}
	// Run at the transport's position (0 here): cancelled changes nothing.
	gTimecodeEntered = 7200.0;
	gTimecodeConfirm = false;
	EXPECT_FALSE (PArrangeSetTimecodeDialog::run (document.get ()));
	EXPECT_DOUBLE_EQ (setup->start.seconds (), 3600.0);
	gTimecodeConfirm = true;
	EXPECT_TRUE (PArrangeSetTimecodeDialog::run (document.get ()));
	EXPECT_DOUBLE_EQ (setup->start.seconds (), 7200.0);
	PArrangeSetTimecodeDialog::runner () = previous;
}

// The time format chosen on the ruler since the project was opened stays
// when Set Timecode at Cursor applies the setup: the setup held the format
// of the opening (samples), and the dialog put the displays back into it.
TEST (ArrangementSetup, SetTimecodeAtCursorKeepsTheTimeFormatChosenSince)
{
	ProjectScope scope;
	TGTransport transport;
	auto device = adoptPtr (new TransportDevice);
	IPtr<PArrangement> document = makeProject (1);
	scope.project.addRoot (document->getRoot ());
	scope.project.setActiveRoot (document->getRoot ());
	ASSERT_TRUE (document->getRoot ()->isCurrentProject ());
	PArrangeSetup* setup = document->getArrangeSetup ();
	setup->timeType = TTimeDomain::kSamples;
	ASSERT_TRUE (document->applySetup (true, false));
	ASSERT_EQ (transport.getDisplayDomain ().getType (), TTimeDomain::kSamples);
	device->getTimeFormat ()->setValueAndNotify (0);
	ASSERT_EQ (transport.getDisplayDomain ().getType (), TTimeDomain::kSeconds);

	auto dialog = adoptPtr (new PArrangeSetTimecodeDialog (document.get (), 2.0));
	dialog->getTimeValue ()->setSeconds (false, 3600.0);
	EXPECT_TRUE (dialog->apply ());
	EXPECT_DOUBLE_EQ (setup->start.seconds (), 3598.0);
	EXPECT_EQ (transport.getDisplayDomain ().getType (), TTimeDomain::kSeconds);
	EXPECT_EQ (device->getTimeFormat ()->getValue (), 0) << "the transport bar's Position in seconds";
	scope.project.removeRoot (document->getRoot ());
}

// The project's root finds the window whose model is the document (the
// project window answers "ModelCompare" for its document): without it the
// marker window's Sync Selection, the crossfade editor's choice of takes
// and the range moves' undo found no window and did nothing.
TEST (Arrangement, TheRootFindsTheWindowShowingTheDocument)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	FUnknown* model = document->getWindowModel ();
	ASSERT_NE (model, nullptr);
	EXPECT_EQ (asCmObject (model), static_cast<CmObject*> (document.get ()));
	auto message = adoptPtr (new FMessage ("ModelCompare"));
	message->setObject ("Model", model);
	EXPECT_EQ (message->getCmObject ("Model"), static_cast<CmObject*> (document.get ()))
	    << "what the project window compares with its document";
}

TEST (Arrangement, AutomationTracksOfChannelsGoIntoTheirFolderInMixerOrderAsOneStep)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	MRoot* root = document->getRoot ();
	// (channel kind, device kind)
	struct Kind
	{
		int32 channel, device;
	} kinds[] = {{KPXChannel::kGroupChannel, 1},      {KPXChannel::kInputChannel, 3},
	             {KPXChannel::kOutputChannel, 3},     {KPXChannel::kInstrumentChannel, 4},
	             {KPXChannel::kTetherChannel, 6},     {KPXChannel::kEffectChannel, 7},
	             {KPXChannel::kAudioChannel, 0}};
	for (const Kind& k : kinds)
	{
		auto channel = adoptPtr (new KPXChannel ("probe", k.channel));
		EXPECT_EQ (PArrangement::deviceKindOf (static_cast<CmObject*> (channel.get ())), k.device) << k.channel;
	}
	auto plain = adoptPtr (new CmObject);
	EXPECT_EQ (PArrangement::deviceKindOf (plain.get ()), 0);

	auto early = adoptPtr (new KPXChannel ("Group 1", KPXChannel::kGroupChannel));
	auto late = adoptPtr (new KPXChannel ("Group 3", KPXChannel::kGroupChannel));
	early->getMixerIndexValue ()->setValue (1);
	late->getMixerIndexValue ()->setValue (3);
	auto ask = [&] (CmObject* node) {
		FMessage message ("CreateAutomation");
		if (node)
			message.setObject ("DeviceNode", static_cast<FUnknown*> (node));
		return document->handleMessage (&message);
	};
	// Refused without a node and for a node of no kind.
	auto audio = adoptPtr (new KPXChannel ("Audio 1", KPXChannel::kAudioChannel));
	EXPECT_EQ (ask (nullptr), -1);
	EXPECT_EQ (ask (audio.get ()), -1);

	ASSERT_EQ (ask (late.get ()), 1);
	MEvent* folder = document->findDeviceFolder (1);
	ASSERT_TRUE (folder);
	auto* list = FCast<MListNode> (folder->getChildNode ());
	ASSERT_TRUE (list && list->countChildren () == 1);
	ASSERT_EQ (ask (early.get ()), 1);
	ASSERT_EQ (list->countChildren (), 2);
	// The earlier channel's track goes first; each names its device kind.
	auto* first = FCast<MDeviceTrackEvent> (list->childAt (0));
	auto* second = FCast<MDeviceTrackEvent> (list->childAt (1));
	ASSERT_TRUE (first && second);
	EXPECT_EQ (objectOfUnknown (first->getTrackRecord ()->getConnection ().connectedObject),
	           static_cast<FObject*> (early.get ()));
	EXPECT_EQ (objectOfUnknown (second->getTrackRecord ()->getConnection ().connectedObject),
	           static_cast<FObject*> (late.get ()));
	EXPECT_EQ (first->getDeviceKind (), 1);
	// One undoable step each.
	GAction* step = root->getActionProcessor ()->getUndoAction ();
	ASSERT_TRUE (step);
	EXPECT_EQ (String (step->getTitle ()), String (u"Add Track"));
	root->getActionProcessor ()->undo ();
	EXPECT_EQ (list->countChildren (), 1);
	for (CmObject* channel : {static_cast<CmObject*> (early.get ()), static_cast<CmObject*> (late.get ())})
		static_cast<KPXChannel*> (channel)->getMixerIndexValue ()->setValue (0);
}

// A start typed into Project Setup and confirmed is applied once: the next
// opening shows it as typed and the length as it was, and the transport's
// time code starts there; 0 typed then takes it back. A start shown with the
// display offset (the applied start) added once more reads a typed 1 h as
// 2:00:00, the length an hour longer, and 0 typed over it as "-1 22:00:00",
// the figures of a change applied twice. Tried on a project with content
// that went from 384 to 48 kHz and was opened again from its file, with the
// live edition's silent setup changes and with the questions (the content
// kept at its time code), and with the dialog applied twice over (its
// "applychanges" value, then OK).
TEST (ArrangementSetup, AStartTypedAndConfirmedIsAppliedOnceAndShownAsTyped)
{
	ProjectScope scope;
	projecttest::DeckScope devices;
	ASSERT_TRUE (devices.open ());
	TGTransport transport;
	auto device = adoptPtr (new TransportDevice);
	IPtr<PAppVersion> version = projecttest::testVersion ();
	auto text = [] (PArrangeSetupController& controller, int32 tag) {
		String shown;
		if (UValue* value = controller.findValueByTag (tag))
			value->toString (shown);
		return std::string (shown.text8 () ? shown.text8 () : "");
	};
	struct Case
	{
		const char* what;
		bool silent;
		bool applyTwice;
	};
	for (const Case& c : {Case {"silent, OK", true, false}, Case {"silent, applied and OK", true, true},
	                      Case {"asked, OK", false, false}, Case {"asked, applied and OK", false, true}})
	{
		SCOPED_TRACE (c.what);
		PArrangement::silentSetupChanges () = c.silent;
		// The project at the top rate with a take, made the open one.
		IPtr<PArrangement> made = makeProject (1);
		made->getArrangeSetup ()->sampleRate = 384000.f;
		auto* track = FCast<MAudioTrackEvent> (made->getRoot ()->getTrackList ()->childAt (0));
		auto clip = adoptPtr (new PAudioClip (cliptest::nativePath ("/tmp/take.wav").get ()));
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (4000.0);
		ASSERT_TRUE (track->getChildNode ()->insertChild (event));
		// Opened again from its file, made the open project.
		auto reopen = [&] (PArrangement& document) -> IPtr<PArrangement> {
			ProjectFile::WriteParts parts;
			parts.version = version.get ();
			FMemoryStream stream;
			if (!ProjectFile::writeBinary (stream, document, parts))
				return nullptr;
			if (document.getRoot ()->isCurrentProject ())
				scope.project.removeRoot (document.getRoot ());
			stream.rewind ();
			ProjectFile::ReadResult read = ProjectFile::read (stream, u"vxpr", nullptr, nullptr);
			if (!read.document)
				return nullptr;
			scope.project.addRoot (read.document->getRoot ());
			scope.project.setActiveRoot (read.document->getRoot ());
			read.document->applySetup ();
			return read.document;
		};
		IPtr<PArrangement> document = reopen (*made);
		ASSERT_TRUE (document);
		ASSERT_TRUE (document->getRoot ()->isCurrentProject ());
		EXPECT_EQ (devices.deck->getSampleRate (), 384000.0);

		// 384 kHz to 48 kHz as the dialog applies it (the events kept at
		// their time), then saved and opened again.
		document->getArrangeSetup ()->sampleRate = 48000.f;
		scope.dialogs.answers = {1};
		ASSERT_TRUE (document->applySetup (true, false));
		EXPECT_EQ (devices.deck->getSampleRate (), 48000.0);
		document = reopen (*document);
		ASSERT_TRUE (document);
		PArrangeSetup& setup = *document->getArrangeSetup ();
		EXPECT_EQ (setup.sampleRate, 48000.f);
		auto* take = FCast<MAudioEvent> (
		    FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0))->getChildNode ()->childAt (0));
		ASSERT_TRUE (take);
		const double takeAt = take->getStart ();
		std::string lengthShown;
		{
			auto controller = adoptPtr (new PArrangeSetupController (document.get ()));
			lengthShown = text (*controller, PArrangeSetupController::kLength);
		}

		// Typed (the field takes it as its focus leaves it) and confirmed.
		const struct
		{
			const char16* typed;
			double seconds;
			const char* shown;
		} steps[] = {{u"1:00:00.000", 3600.0, "1:00:00.000"}, {u"0", 0.0, "0:00:00.000"}};
		for (const auto& step : steps)
		{
			SCOPED_TRACE (step.shown);
			{
				auto controller = adoptPtr (new PArrangeSetupController (document.get ()));
				auto* start = dynamic_cast<TTimeValue*> (controller->findValueByTag (PArrangeSetupController::kStart));
				ASSERT_TRUE (start);
				start->fromString (step.typed);
				ASSERT_EQ (controller->getIntValue (PArrangeSetupController::kUserModified), 1);
				scope.dialogs.answers = {1, 1}; // the content kept at its time code
				if (c.applyTwice)
					controller->setIntValueAndNotify (PArrangeSetupController::kApplyChanges, 1);
				controller->applyDialog (); // OK
			}
			EXPECT_DOUBLE_EQ (setup.start.seconds (), step.seconds);
			EXPECT_DOUBLE_EQ (device->getProjectStart ().seconds (), step.seconds);
			EXPECT_DOUBLE_EQ (device->getDisplayTimeOffset ().seconds (), step.seconds);
			EXPECT_DOUBLE_EQ (take->getStart (), c.silent ? takeAt : takeAt - step.seconds)
			    << "the content moved once, to keep its time code, or not at all";
			auto again = adoptPtr (new PArrangeSetupController (document.get ()));
			EXPECT_EQ (text (*again, PArrangeSetupController::kStart), step.shown);
			EXPECT_EQ (text (*again, PArrangeSetupController::kLength), lengthShown);
		}
		scope.project.removeRoot (document->getRoot ());
	}
	PArrangement::silentSetupChanges () = false;
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

// A setup dialog kept open (the live settings panel embeds the setup's
// values) while Project Setup changes the start, the length, the pan law
// and the author gives none of them back when it is applied: it takes over
// only what was chosen in it, and shows the rest as the setup now is.
// Before, its OK put back every value it had read when it opened.
TEST (ArrangementSetup, ADialogKeptOpenGivesBackNothingChangedElsewhereMeanwhile)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	PArrangeSetup& setup = *document->getArrangeSetup ();
	using C = PArrangeSetupController;
	auto panel = adoptPtr (new C (document.get ()));
	{
		auto dialog = adoptPtr (new C (document.get ()));
		dynamic_cast<TTimeValue*> (dialog->findValueByTag (C::kStart))->setSeconds (true, 3600.0);
		dynamic_cast<TTimeValue*> (dialog->findValueByTag (C::kLength))->setSeconds (true, 5400.0);
		dialog->setIntValueAndNotify (C::kPanLaw, 2); // "-3 dB"
		dynamic_cast<UStringValue*> (dialog->findValueByTag (C::kAuthor))->setTextAndNotify (u"Dana Reyes");
		dialog->applyDialog ();
	}
	ASSERT_EQ (setup.start.seconds (), 3600.0);
	panel->setIntValueAndNotify (C::kVolumeMax, 1); // "+12 dB", the panel's own choice
	FMessage apply ("apply");
	EXPECT_EQ (panel->handleMessage (&apply), 1);
	EXPECT_EQ (setup.faderRange, 1);
	EXPECT_EQ (setup.start.seconds (), 3600.0);
	EXPECT_EQ (setup.length.seconds (), 5400.0);
	EXPECT_EQ (setup.panLaw, PArrangeSetup::kPanMinus3);
	EXPECT_EQ (std::u16string (document->author.text16 ()), u"Dana Reyes");
	String shown;
	panel->findValueByTag (C::kStart)->toString (shown);
	EXPECT_EQ (std::string (shown.text8 ()), "1:00:00.000") << "the panel shows the setup as it now is";

	// Chosen in the panel, a value is taken over as before.
	dynamic_cast<TTimeValue*> (panel->findValueByTag (C::kStart))->setSeconds (true, 60.0);
	EXPECT_EQ (panel->handleMessage (&apply), 1);
	EXPECT_EQ (setup.start.seconds (), 60.0);
	EXPECT_EQ (setup.faderRange, 1);

	// A mixdown's files are told the same author, start and length.
	IRootDocument& told = *document;
	FString author, company;
	ASSERT_TRUE (told.getAuthorAndCompany (author, company));
	EXPECT_EQ (std::u16string (author.text16 ()), u"Dana Reyes");
	double start = 0., length = 0., pull = 0.;
	int32 frameType = -1;
	ASSERT_TRUE (told.getTimeSetup (start, length, pull, frameType));
	EXPECT_EQ (start, 60.0);
	EXPECT_EQ (length, 5400.0);
	EXPECT_EQ (pull, setup.pullFactor);
	EXPECT_EQ (frameType, setup.frameType);
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

// A setup dialog kept open (the live settings panel) shows the setup as it
// is while it stays: what Project Setup changes, what Undo takes back,
// except a value chosen in it and not yet applied. The document going
// leaves it showing none and applying nothing, without reading the freed
// document. Before, it showed the values read when it opened.
TEST (ArrangementSetup, ADialogKeptOpenFollowsTheSetupUntilTheDocumentGoes)
{
	ProjectScope scope;
	IPtr<PArrangement> document = makeProject (1);
	MRoot* root = document->getRoot ();
	auto clip = adoptPtr (new PAudioClip (cliptest::nativePath ("/tmp/take.wav").get ()));
	MAudioEvent* event = insertEventAt (*root, clip.get (), 4000.0);
	ASSERT_TRUE (event);
	using C = PArrangeSetupController;
	auto panel = adoptPtr (new C (document.get ()));
	auto chosen = adoptPtr (new C (document.get ())); // a panel with a pan law of its own
	chosen->setIntValueAndNotify (C::kPanLaw, 0);     // "-6 dB", not applied
	auto shownStart = [] (C& controller) {
		String text;
		controller.findValueByTag (C::kStart)->toString (text);
		return std::string (text.text8 ());
	};
	auto flush = [] { UpdateHandler::instance ()->flushDeferred (nullptr); };
	{
		auto dialog = adoptPtr (new C (document.get ()));
		dynamic_cast<TTimeValue*> (dialog->findValueByTag (C::kStart))->setSeconds (true, 3600.0);
		dialog->setIntValueAndNotify (C::kPanLaw, 2); // "-3 dB"
		scope.dialogs.answers = {1};                  // the content keeps its time-code positions
		dialog->applyDialog ();
	}
	ASSERT_EQ (document->getArrangeSetup ()->start.seconds (), 3600.0);
	flush ();
	EXPECT_EQ (shownStart (*panel), "1:00:00.000");
	EXPECT_EQ (panel->getIntValue (C::kPanLaw), 2);
	EXPECT_EQ (panel->getIntValue (C::kUserModified), 0) << "shown, not chosen";
	EXPECT_EQ (shownStart (*chosen), "1:00:00.000");
	EXPECT_EQ (chosen->getIntValue (C::kPanLaw), 0) << "the user's choice stays";
	EXPECT_EQ (chosen->getIntValue (C::kUserModified), 1);
	EXPECT_FALSE (panel->hasUnappliedChanges ());
	EXPECT_TRUE (chosen->hasUnappliedChanges ());

	// Undo takes the start back ("Modify project offset"); the panel follows.
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	ASSERT_EQ (document->getArrangeSetup ()->start.seconds (), 0.0);
	flush ();
	EXPECT_EQ (shownStart (*panel), "0:00:00.000");
	EXPECT_TRUE (root->getActionProcessor ()->redo ());
	flush ();
	EXPECT_EQ (shownStart (*panel), "1:00:00.000");

	// The document goes while the panels stay: nothing shown is enabled,
	// and applying reads nothing of the freed document.
	document = nullptr;
	flush ();
	EXPECT_FALSE (panel->isEnabled (C::kPanLaw));
	EXPECT_FALSE (chosen->isEnabled (C::kStart));
	EXPECT_EQ (chosen->getIntValue (C::kUserModified), 0);
	EXPECT_TRUE (chosen->hasUnappliedChanges ()) << "its choice went with the document, never applied";
	EXPECT_FALSE (panel->hasUnappliedChanges ());
	FMessage apply ("apply");
	EXPECT_EQ (chosen->handleMessage (&apply), 1);
	chosen->applyDialog ();
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}
