// An export imported into a new project through the application: the
// mixer's two channels rendered offline, then the new project as the export
// leaves it, and the failures that leave the active project as it was.
#include "app/application/applicationtestsupport.h"
#include "app/application/psequencerapplication.h"

#include "app/project/projecttestsupport.h"
#include "export/job/paudioexportcontroller.h"
#include "export/render/kpxexporter.h"
#include "export/testsupport/exporttestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/wavefile.h"
#include "audio/tracks/maudiotrack.h"
#include "model/tempo/mtempotrack.h"
#include "pool/ppool.h"
#include "storage/ffiletype.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include "model/context/mcontext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class NewProjectApplication : public PSequencerApplication
{
public:
	NewProjectApplication () : PSequencerApplication ("Velora Dozu") {}
	void loadEditionResources () override {}
};

std::vector<std::string> newProjectAlerts;

std::string newProjectClipPath (PAudioClip* clip)
{
	char16 text[IPath2::kPathBufferSize] = {};
	if (!clip || !clip->getPath () || clip->getPath ()->getFullPathText (text) != kResultOk)
		return {};
	return String (text).text8 ();
}

/** The application, an active project, the
 * mixer's output and a group channel feeding it, and an export controller
 * into a new project in the temporary folder. */
struct ExportIntoNewProject : ::testing::Test
{
	// The application closes the settings pool as it goes: given back last.
	apptest::SettingsPoolScope settingsPool;
	ExportTest::SettingsScope settings;
	projecttest::Dialogs dialogs;
	uitest::HeadlessScope headless;
	pooltest::PoolScope pool;
	ProjectDialogs previousDialogs = ProjectDialogs::install ({&projecttest::Dialogs::ask});
	vdtest::TempFolder folder;
	// The rig before the application, which stops the graph as it goes: the
	// rig goes first (the destructor).
	std::unique_ptr<ExportTest::MixRig> rigHolder = std::make_unique<ExportTest::MixRig> ();
	ExportTest::MixRig& rig = *rigHolder;
	IPtr<NewProjectApplication> application = IPtr<NewProjectApplication>::adopt (new NewProjectApplication);
	IPtr<PArrangement> active;
	IPtr<PAudioExportController> controller = adoptPtr (new PAudioExportController);
	bool waveRegistered = registerWaveFileHandler ();

	ExportIntoNewProject ()
	{
		projecttest::Dialogs::current () = &dialogs;
		KpxRenderHooks::current ().alert = [] (const String& message) {
			newProjectAlerts.push_back (String (message).text8 ());
		};
		newProjectAlerts.clear ();
		std::filesystem::create_directories (folder.path () / "Active");
		active = projecttest::makeProject (1, (folder.path () / "Active").string ());
		MProject::instance ()->setActiveRoot (active->getRoot ());
		FCast<MTempoTrackEvent> (active->getRoot ()->getTempoTrack ())->setRehearsalTempo (96.f);
		controller->createValues ();
		controller->selectFileType (FFileType::packTypeCode (u"WAVE"));
		controller->setExportRange (0.5, 0.25);
		controller->setFileName (u"Mix");
		controller->setExportPath (String (folder.path ().string ().c_str ()).text16 ());
		controller->setSampleRate (48000);
		controller->setBitDepth (24);
		controller->setIntValueAndNotifyByName ("MultiChannelExport", 1);
		controller->setIntValueAndNotifyByName ("createNewProject", 1);
		controller->selectChannels ({rig.output, rig.group});
	}
	~ExportIntoNewProject () override
	{
		controller = nullptr;
		rigHolder.reset ();
		KpxRenderHooks::current ().alert = nullptr;
		if (waveRegistered)
			unregisterWaveFileHandler ();
		ProjectDialogs::install (previousDialogs);
		projecttest::Dialogs::current () = nullptr;
	}
	int32 mediaOf (MRoot* root) { return FCast<PPool> (root->getPoolObject ())->countAllMedia (); }
};

} // namespace

TEST_F (ExportIntoNewProject, TwoChannelsBecomeTheTracksAndPoolOfTheNewActiveProjectLeftUnsaved)
{
	ASSERT_TRUE (controller->isEnabled (PAudioExportTag::kCreateNewProject));
	controller->runExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (newProjectAlerts.empty () ? "" : newProjectAlerts.front ());
	EXPECT_TRUE (newProjectAlerts.empty ());
	const std::vector<std::string> files = controller->getWrittenFiles ();
	ASSERT_EQ (files.size (), 2u);

	// The new project is the active one, held by the application, named
	// after the export in the export's folder and not written.
	MProject* open = MProject::instance ();
	MRoot* root = open->getRoot ();
	ASSERT_NE (root, active->getRoot ());
	EXPECT_EQ (open->countRoots (), 2);
	EXPECT_EQ (application->countHeldDocuments (), 1);
	auto* document = dynamic_cast<PArrangement*> (root->getDocument ());
	ASSERT_TRUE (document && document->getPath ());
	const std::string projectFile = (folder.path () / "Mix.vxpr").string ();
	EXPECT_EQ (std::string (String (document->getPath ()->fullPath ()).text8 ()), projectFile);
	EXPECT_FALSE (std::filesystem::exists (projectFile));
	EXPECT_FLOAT_EQ (FCast<MTempoTrackEvent> (root->getTempoTrack ())->getRehearsalTempo (), 96.f);

	// Its pool holds both files; one audio track per channel plays its file
	// from the export's start.
	EXPECT_EQ (mediaOf (root), 2);
	MDataNode* list = root->getTrackList ();
	ASSERT_EQ (list->countChildren (), 2);
	const KPXChannel* channels[] = {rig.output, rig.group};
	for (int32 i = 0; i < 2; i++)
	{
		auto* track = FCast<MAudioTrackEvent> (list->childAt (i));
		ASSERT_TRUE (track);
		EXPECT_EQ (String (track->getNodeName ()), String (const_cast<KPXChannel*> (channels[i])->getDisplayName ()));
		ASSERT_EQ (track->getChildNode ()->countChildren (), 1);
		auto* event = FCast<MAudioEvent> (track->getChildNode ()->childAt (0));
		ASSERT_TRUE (event);
		EXPECT_DOUBLE_EQ (event->getStart (), 0.5);
		// All of the file: an event without a length is never heard.
		MContext top (root);
		MContext inside (&top, track);
		EXPECT_GT (event->getClip ()->getFrameCount (), 0);
		EXPECT_NEAR (inside.getGlobalLength (event),
		             double (event->getClip ()->getFrameCount ()) / event->getClip ()->getSampleRate (), 1e-9);
		EXPECT_EQ (newProjectClipPath (event->getClip ()), files[size_t (i)]);
		EXPECT_TRUE (event->getClip ()->isFileAvailable (0));
		EXPECT_NE (FCast<PPool> (root->getPoolObject ())->findMediumEntry (event->getClip ()), nullptr);
	}
	// The project that was active is as it was.
	EXPECT_EQ (active->getRoot ()->getTrackList ()->countChildren (), 1);
	EXPECT_EQ (mediaOf (active->getRoot ()), 0);
	EXPECT_TRUE (dialogs.asked.empty ());
}

TEST_F (ExportIntoNewProject, AFailureLeavesTheActiveProjectAndIsToldOnce)
{
	struct Case
	{
		const char* name;
		bool fullDisk;
		bool cannotCreate;
		bool cannotOpen;
		const char* told;
	};
	const Case cases[] = {
	    {"no room", true, false, false, "The exported files could not be written completely. The disk may be full."},
	    {"not made", false, true, false, "The new project could not be created."},
	    {"not opened", false, false, true, "The new project could not be opened."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		newProjectAlerts.clear ();
		String name;
		name.format ("Mix %s", c.name);
		controller->setFileName (name.text16 ());
		controller->setExportRange (0.5, c.fullDisk ? 2.0 : 0.25);
		const PAudioExportNewProject seam = PAudioExportNewProject::current ();
		if (c.cannotCreate)
			PAudioExportNewProject::current ().create = [] (FNPath*, MRoot*&) -> FObject* { return nullptr; };
		if (c.cannotOpen)
			PAudioExportNewProject::current ().open = [] (FObject*, const char16*) { return false; };
		{
			vdtest::FileSizeLimit limit (c.fullDisk ? 64 * 1024 : RLIM_INFINITY);
			controller->runExport ();
		}
		PAudioExportNewProject::current () = seam;
		EXPECT_EQ (newProjectAlerts, std::vector<std::string> {c.told});
		EXPECT_EQ (MProject::instance ()->getRoot (), active->getRoot ());
		EXPECT_EQ (MProject::instance ()->countRoots (), 1);
		EXPECT_EQ (application->countHeldDocuments (), 0);
		EXPECT_EQ (active->getRoot ()->getTrackList ()->countChildren (), 1);
		EXPECT_EQ (mediaOf (active->getRoot ()), 0);
	}
	// A project that could not be made: nothing was written either.
	EXPECT_FALSE (std::filesystem::exists (folder.path () / "Mix not made.wav"));
}
