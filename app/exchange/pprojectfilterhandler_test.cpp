/*
 * Runs PProjectFilterHandler end to end against a real filter module and checks files, folders,
 * alerts and the resulting projects. The fixture puts a built library into a bundle in a temporary
 * folder, adds it to the component registry while a handler listens, and swaps the dialogs and
 * alerts for scripted functions. Those are plain function pointers without a context, so they
 * share state with the running test through static accessors that a test fills before a run and
 * reads after it. Exports are read back as tab-separated records or imported again. The last two
 * tests use no handler and work on the export options controller and its dialog template directly.
 */
#include "app/exchange/pprojectfilterhandler.h"

#include "app/exchange/poptionscontrollers.h"
#include "app/exchange/pprojectaccessor.h"
#include "app/exchange/projectfilterapi.h"
#include "app/exchange/testfilter/vdtestfilter.h"
#include "app/project/projecttestsupport.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gcommand.h"
#include "core/sysdynlib.h"
#include "model/tracks/studiotestsupport.h"
#include "storage/ffiletype.h"
#include "values/ustringvalue.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/umatrixview.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udrawport.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "storage/sysfolders.h"
#include "storage/sysprocess.h"
#include "vdtest/chunklister.h"
#include "vdtest/fixtures.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The list lives in a function static and so outlasts a single test; SetUp clears it, which lets a
// test count the alerts of its own run.
std::vector<std::u16string>& filterTestAlerts ()
{
	static std::vector<std::u16string> alerts;
	return alerts;
}

// Returns 1 at once, so a run that reports a failure does not wait for a user. A null message is
// kept as an empty text, so the number of alerts stays right.
int32 filterTestAlert (const char16* message, const char16*, const char16*, const char16*, int32)
{
	filterTestAlerts ().push_back (message ? message : u"");
	return 1;
}

// The answers a user would give during an export. An empty saveAs makes the file chooser answer
// null, as if it had been cancelled. The fixture owns the one instance, and the scripted dialogs
// dereference current() unchecked, so it has to be set before a run starts.
struct FilterTestChoices
{
	fs::path saveAs;
	int32 consolidate = 0;
	int32 copyMedia = 0;
	int32 handleMs = 0;
	std::string destination;
	bool confirm = true;
	// Answers a reference to the pointer itself, so SetUp and TearDown can assign through the
	// call.
	static FilterTestChoices*& current ()
	{
		static FilterTestChoices* choices = nullptr;
		return choices;
	}
};

// Puts the answers where the program's own dialog leaves them, in the settings group, since the
// return value carries nothing but confirmed or cancelled. The values are written before that
// answer, so they are in the group after a cancel too.
bool filterTestExportOptions (PArrangement*, FUnknown*, const char8*, int32)
{
	FilterTestChoices* c = FilterTestChoices::current ();
	FDefaults* group = FDefaultPool::instance ().findGroup ("PExportOptionsController", 0, true);
	group->setInt ("exportRange", 0);
	group->setInt ("copyMedia", c->copyMedia);
	group->setInt ("consolidateEvents", c->consolidate);
	group->setInt ("handleLength", c->handleMs);
	group->setString ("destinationEdit", vdtest::utf16 (c->destination).c_str ());
	return c->confirm;
}

// Answers save requests; a request to open a file gets null. detach hands the reference over to
// the caller, as Dialogs::chooseFile asks: a pointer that kept it would release the path on
// return.
FNPath* filterTestChooseFile (bool save, const char16*, const FFileType&, FNPath*)
{
	FilterTestChoices* c = FilterTestChoices::current ();
	return save && !c->saveAs.empty () ? cliptest::nativePath (c->saveAs.string ()).detach () : nullptr;
}

/** The records of a ".vdpf" file, by key. */
std::multimap<std::string, std::vector<std::string>> filterTestRecords (const fs::path& file)
{
	// A multimap because keys repeat: a project of two tracks gives two "track" records. Records
	// of equal key keep the order of the file, so the first "event" found is the first one
	// written. A file that cannot be opened gives an empty map, which the count checks of the
	// tests catch.
	std::multimap<std::string, std::vector<std::string>> records;
	std::ifstream in (file);
	for (std::string line; std::getline (in, line);)
	{
		std::vector<std::string> fields;
		std::istringstream split (line);
		// The key is split off, so field numbers start after it: "event", "In 1", "1" becomes key
		// "event" with "In 1" at 0 and "1" at 1. An empty field between two tabs is kept, but one
		// after a final tab is lost, which is why readers use at() and not an unchecked index.
		for (std::string field; std::getline (split, field, '\t');)
			fields.push_back (field);
		// A blank line yields no field at all, and fields[0] would then read outside the vector.
		if (!fields.empty ())
			records.emplace (fields[0], std::vector<std::string> (fields.begin () + 1, fields.end ()));
	}
	return records;
}


// The test filter module in a bundle of a temporary folder, added to the
// component registry as the module scan adds an outside module, with a
// filter handler listening; taken out again afterwards.
struct ProjectFilterTest : ::testing::Test
{
	// Declared first and therefore destroyed last: the project, the kernels and the studio go
	// while the folder with their files still exists.
	vdtest::TempFolder temp;
	projecttest::ProjectScope scope;
	// Has to exist before the module is added in SetUp, because the filters' "Import" and "Export"
	// commands are looked up in this manager.
	commandtest::ManagerScope commands;
	audiotest::KernelScope kernels {false};
	// Keeps the answer of the registration, so TearDown undoes it just when this fixture was the
	// one that made it.
	bool waveRegistered = registerWaveFileHandler ();
	// Held by pointer because its lifetime is narrower than the fixture's: made in SetUp once the
	// preferences are redirected, and dropped in TearDown before the module leaves the registry.
	std::unique_ptr<PProjectFilterHandler> handler;
	FilterTestChoices choices;
	PProjectFilterHandler::Dialogs previousDialogs;
	AlertHandler previousAlert = nullptr;
	studiotest::OneDeviceStudio studio;
	MStudioLink* previousStudio = nullptr;

	void SetUp () override
	{
		// A failed ASSERT in SetUp skips the test body, but TearDown still runs, so everything
		// there has to cope with a fixture that is set up in part.
		ASSERT_TRUE (MAudioTrackEvent::registerTrackClass ());
		previousStudio = MStudioLink::setCurrent (&studio);
		fs::create_directories (temp.path () / "prefs");
		// Redirected before the handler and the module come in, so preferences looked up from then
		// on lie in the temporary folder and not in the user's own.
		SysFolders::setOverride (SysFolders::kPreferences, (temp.path () / "prefs").c_str ());
		// Has to come before addModule below. The handler learns of filters through the registry's
		// init hook, so one made later would miss the calls for this module's classes and keep
		// empty lists.
		handler = std::make_unique<PProjectFilterHandler> ();
		// The layout of an outside module: Contents holds Info.plist and a folder named after the
		// machine, with the library inside. The library is renamed to match the bundle, and
		// "Filters" is also the name under which TearDown finds the module again.
		fs::path bundle = temp.path () / "Filters.bundle";
		fs::path machine = bundle / "Contents" / SysDynLib::machineFolderName ();
		fs::create_directories (machine);
		fs::copy_file (fs::path (vdtest::programFolder ()) / "vdtestfilter.so", machine / "Filters.so");
		std::ofstream (bundle / "Contents" / "Info.plist")
		    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
		    << "\t<key>CFBundleIdentifier</key>\n\t<string>org.example.filters</string>\n"
		    << "\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n</dict>\n</plist>\n";
		auto path = adoptPtr (new FNPath (vdtest::utf16 (bundle.string ()).c_str (), FPath::kFolder));
		ASSERT_TRUE (FComponentRegistry::instance ()->addModule (*path));
		FilterTestChoices::current () = &choices;
		PProjectFilterHandler::Dialogs dialogs;
		dialogs.runExportOptions = &filterTestExportOptions;
		dialogs.chooseFile = &filterTestChooseFile;
		// Does nothing, so that a successful export opens no file browser on the machine running
		// the tests. Members left null here, such as runImportOptions, keep their defaults; tests
		// that need an import dialog install one themselves.
		dialogs.revealFile = [] (FNPath&) {};
		previousDialogs = PProjectFilterHandler::setDialogs (dialogs);
		filterTestAlerts ().clear ();
		previousAlert = setAlertHandler (&filterTestAlert);
	}
	void TearDown () override
	{
		MStudioLink::setCurrent (previousStudio);
		setAlertHandler (previousAlert);
		PProjectFilterHandler::setDialogs (previousDialogs);
		FilterTestChoices::current () = nullptr;
		// The handler goes first, while the filter classes and the module its lists were built
		// from are still registered.
		handler.reset ();
		FComponentRegistry* registry = FComponentRegistry::instance ();
		// Every class of the module is taken out by its id before the module itself is released,
		// so no registry entry is left that names a class of a module already gone. A class added
		// to the test module has to be added to this list too.
		for (const FUID& id : {vdtestfilter::filterId, vdtestfilter::throwingId, vdtestfilter::lateId, vdtestfilter::selectiveId})
			registry->removeById (id.toTUID ());
		// Negative when SetUp stopped before the module was added. takeModuleAt passes the
		// module's reference to the caller, hence the release.
		int32 index = registry->indexOfModule (u"Filters");
		if (index >= 0)
			if (FModuleBase* module = registry->takeModuleAt (index))
				module->release ();
		// The cached scan result and the stored list of available filters outlive the module, as
		// does the options group. Removing them lets the next test begin without traces of this
		// one.
		registry->getCachePool ()->removeGroup ("Components/Filters", 0);
		FDefaultPool::instance ().removeGroup ("Components\\Category Project Filter\\Available", 0);
		FDefaultPool::instance ().removeGroup ("PExportOptionsController", 0);
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}

	/** A project of two recorded takes on two tracks, saved into its folder. */
	IPtr<PArrangement> makeRecordedProject (std::vector<IPtr<PMediaDescriptor>>& media)
	{
		const fs::path folder = temp.path () / "Song";
		IPtr<PArrangement> document = projecttest::makeProject (2, folder.string ());
		MRoot* root = document->getRoot ();
		auto* pool = FCast<PPool> (root->getPoolObject ());
		struct Take
		{
			const char* file;
			int32 track;
			double start, length, offset;
			float volume;
			double fadeIn, fadeOut;
		};
		// Starts in seconds; lengths, offsets and fades in the events' own
		// samples (48 kHz).
		const Take takes[] = {{"In 1_01.wav", 0, 1.0, 2.0 * 48000, 0.5 * 48000, 0.5f, 0.0, 0.0},
		                      {"In 2_01.wav", 1, 0.0, 1.5 * 48000, 0.0, 1.0f, 0.25 * 48000, 0.0}};
		for (const Take& take : takes)
		{
			const fs::path file = folder / "Audio" / take.file;
			// Four seconds of mono sound at 48 kHz, 192000 frames. That covers the longest stretch
			// a test reads: offset 0.5 s, length 2 s and a handle of 1 s, together 3.5 s or 168000
			// frames.
			EXPECT_TRUE (pooltest::writeWave (file, 48000 * 4, 1, 48000.f));
			PAudioClip* clip = projecttest::addClip (*pool, file, media);
			clip->setFlag1 ();
			auto* track = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (take.track));
			auto* event = new MAudioEvent (clip);
			event->setStart (take.start);
			event->setLength (take.length);
			event->setOffset (take.offset);
			event->setVolume (take.volume);
			// A zero length means no fade object at all. Of the two takes the second gets one,
			// 0.25 s or 12000 samples long, which the import test looks for again.
			if (take.fadeIn > 0)
				event->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (take.fadeIn)));
			EXPECT_TRUE (track->getChildNode ()->insertChild (event));
		}
		// These two values come back as the "rate" and "depth" records of an export, and the depth
		// also decides the sample format the consolidated file is checked for.
		document->getArrangeSetup ()->sampleRate = 48000.f;
		document->getArrangeSetup ()->sampleSize = 24;
		return document;
	}
};

} // namespace

TEST_F (ProjectFilterTest, TheModulesFiltersAreListedForImportAndExportWithTheirTypeCutInsideItsFields)
{
	// The selective filter is missing here because it is expected as an importer and not as an
	// exporter; the lists therefore have four and three names. Order counts as well, since names
	// and file types are matched by index.
	const std::vector<std::string> exporters = {vdtestfilter::kFilterName, vdtestfilter::kThrowingName,
	                                            vdtestfilter::kLateName};
	std::vector<std::string> importers = exporters;
	importers.push_back (vdtestfilter::kSelectiveName);
	for (const auto& [list, expected] : {std::pair (&handler->getImportFilters (), importers),
	                                     std::pair (&handler->getExportFilters (), exporters)})
	{
		ASSERT_EQ (list->size (), expected.size ());
		for (size_t i = 0; i < expected.size (); i++)
			EXPECT_EQ (std::string ((*list)[i].text8 ()), expected[i]);
	}
	const FFileType& type = *handler->getExportFileTypes ().at (0);
	// The description comes back with exactly 63 characters: it is cut to the room of its field
	// and not read on beyond it.
	EXPECT_EQ (String (type.getDescription ()).length (), 63);
	// The answer is an index into the import lists, so 0 is a hit and -1 means none. A ".wav" path
	// gives -1 although the fixture registers a wave file handler: what counts is the file types
	// of the import filters.
	EXPECT_EQ (handler->findImportFilterFor (*cliptest::nativePath ((temp.path () / "x.vdpf").string ())), 0);
	EXPECT_EQ (handler->findImportFilterFor (*cliptest::nativePath ((temp.path () / "x.wav").string ())), -1);
	// Each is a command of the "File" menu's "Import" and "Export" submenus.
	for (const char8* category : {"Import", "Export"})
	{
		// The command is found under the filter's plain name, while the title is the menu text,
		// with the dots that announce a dialog.
		GCommand* command = commands.manager.findCommand (category, vdtestfilter::kFilterName);
		ASSERT_TRUE (command) << category;
		EXPECT_EQ (String (command->getTitle ()), String (u"Test Project Filter..."));
	}
}

TEST_F (ProjectFilterTest, AnExportConsolidatesWithHandlesAndTheImportRebuildsTheEventsOnThatAudio)
{
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<PArrangement> document = makeRecordedProject (media);
	const fs::path out = temp.path () / "Out";
	fs::create_directories (out);
	choices.saveAs = out / "Song.vdpf";
	// Consolidating with handles of 1000 ms exercises both cases: the first event has 0.5 s of
	// sound before it, less than the handle asks for, and more than 1 s after it, so one handle is
	// shortened and the other is full.
	choices.consolidate = 1;
	choices.handleMs = 1000;
	ASSERT_TRUE (handler->exportProject (vdtestfilter::kFilterName, document.get ()));
	EXPECT_TRUE (filterTestAlerts ().empty ());

	auto records = filterTestRecords (choices.saveAs);
	ASSERT_EQ (records.count ("track"), 2u);
	EXPECT_EQ (records.find ("rate")->second.at (0), "48000");
	EXPECT_EQ (records.find ("depth")->second.at (0), "24");
	ASSERT_EQ (records.count ("event"), 2u);
	std::vector<std::vector<std::string>> events;
	for (auto [it, end] = records.equal_range ("event"); it != end; ++it)
		events.push_back (it->second);
	// Fields: name start length offset volume muted fade-in fade-out audio audio-start audio-offset.
	const std::vector<std::string>& first = events.at (0);
	// The file holds seconds where the event holds samples: a length of 96000 samples at 48 kHz
	// reads 2.0.
	EXPECT_EQ (std::stod (first.at (1)), 1.0);
	EXPECT_EQ (std::stod (first.at (2)), 2.0);
	EXPECT_EQ (std::stod (first.at (4)), 0.5);
	// With no destination set, the media go beside the saved file, into a folder named after it:
	// "Song.vdpf" gives "Song_Media".
	const fs::path media1 = fs::path (first.at (8));
	EXPECT_EQ (media1.parent_path (), out / "Song_Media");
	// The handle before is the offset (0.5 s, less than 1 s), the one after 1 s.
	EXPECT_NEAR (std::stod (first.at (10)), 0.5, 1e-9);

	// Every consolidated sample is the source's, scaled by the event's
	// volume, over offset - pre-handle .. offset + length + post-handle.
	const std::string script =
	    "import sys, soundfile as sf, numpy as np\n"
	    "out, rate = sf.read(sys.argv[1], dtype='float64')\n"
	    "src, _ = sf.read(sys.argv[2], dtype='float64')\n"
	    "first, count, gain = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])\n"
	    "info = sf.info(sys.argv[1])\n"
	    "want = src[first:first + count] * gain\n"
	    "print(len(out), rate, info.subtype, float(np.max(np.abs(out - want))) if len(out) == len(want) else -1)\n";
	// The audio is read by a separate program, so a mistake in the project's own wave code cannot
	// hide itself; it needs python3 with soundfile and numpy. The arguments are the first source
	// frame, 24000 - 24000 = 0, the count, 24000 + 96000 + 48000 = 168000, and the volume 0.5.
	auto read = vdtest::runProgram ({"/usr/bin/python3", "-c", script, media1.string (),
	                                 (temp.path () / "Song" / "Audio" / "In 1_01.wav").string (), "0",
	                                 std::to_string (48000 * 7 / 2), "0.5"});
	ASSERT_EQ (read.first, 0) << read.second;
	std::istringstream line (read.second);
	// The start values fail the checks below, so a line that breaks off early is not taken for a
	// match.
	int64 frames = 0;
	double rate = 0, error = 1;
	std::string subtype;
	line >> frames >> rate >> subtype >> error;
	EXPECT_EQ (frames, 48000 * 7 / 2);
	EXPECT_EQ (rate, 48000.);
	EXPECT_EQ (subtype, "PCM_24");
	// The script prints -1 when the two lengths differ. Without this check, -1 would pass the
	// upper limit that follows.
	EXPECT_GE (error, 0);
	// One step of a 24-bit sample is 1/8388608 of full scale; two steps leave room for the
	// rounding of the scaled samples.
	EXPECT_LT (error, 2.0 / 8388608.0);

	// Imported into a new project: the same events, on the consolidated audio.
	const fs::path imported = temp.path () / "Imported";
	ASSERT_TRUE (handler->importProject (vdtestfilter::kFilterName, cliptest::nativePath (choices.saveAs.string ()).get (),
	                                     cliptest::nativePath (imported.string (), FPath::kFolder).get ()));
	MRoot* root = scope.project.getRoot ();
	ASSERT_TRUE (root);
	// Makes sure that the import opened a project of its own. Otherwise the checks below would
	// find the events of the exported document and prove nothing.
	ASSERT_NE (root, document->getRoot ());
	EXPECT_EQ (projecttest::trackNames (*root), (std::vector<std::u16string>{u"In 1", u"In 2"}));
	auto* track = FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (0));
	ASSERT_TRUE (track && track->getChildNode ());
	ASSERT_EQ (track->getChildNode ()->countChildren (), 1);
	auto* event = FCast<MAudioEvent> (track->getChildNode ()->childAt (0));
	ASSERT_TRUE (event && event->getClip ());
	EXPECT_DOUBLE_EQ (event->getStart (), 1.0);
	EXPECT_NEAR (event->getLength (), 2.0 * 48000, 1e-6);
	// The offset now counts from the start of the consolidated file and equals the length of the
	// handle before the event. It matches the old offset because that handle reached back to the
	// start of the source; an offset of 2 s with a handle of 1 s would come back as 1 s.
	EXPECT_NEAR (event->getOffset (), 0.5 * 48000, 1e-6);
	String clipPath;
	event->getClip ()->getContentPath (0)->getFullPath (clipPath);
	// 65001 is the code page of UTF-8. The text is converted in place, so this has to happen
	// before text8 is compared with the path.
	clipPath.toMultiByte (65001);
	EXPECT_EQ (std::string (clipPath.text8 ()), media1.string ());
	auto* second = FCast<MAudioEvent> (FCast<MAudioTrackEvent> (root->getTrackList ()->childAt (1))->getChildNode ()->childAt (0));
	ASSERT_TRUE (second);
	EXPECT_NEAR (second->getFadeInLength (), 0.25 * 48000, 1e-6);
}

TEST_F (ProjectFilterTest, AFailingOrThrowingFilterReportsAndRemovesWhatTheRunMade)
{
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<PArrangement> document = makeRecordedProject (media);
	const fs::path out = temp.path () / "Out";
	fs::create_directories (out);
	choices.saveAs = out / "Song.vdpf";
	// A file already stands at the target, so its absence afterwards shows that the failed run
	// removed it and not merely that nothing was written.
	std::ofstream (choices.saveAs) << "partial";
	EXPECT_FALSE (handler->exportProject (vdtestfilter::kThrowingName, document.get ()));
	// Exactly one alert, although the filter left by an exception; it names the target file and
	// not the filter. The size is asserted first because the next line reads element 0.
	ASSERT_EQ (filterTestAlerts ().size (), 1u);
	EXPECT_EQ (filterTestAlerts ()[0], u"Could not export Song.vdpf");
	EXPECT_FALSE (fs::exists (choices.saveAs));
	EXPECT_FALSE (fs::exists (out / "Song_Media"));

	// An import that throws leaves the target alone and answers false.
	std::ofstream (out / "In.vdpf") << "project\tX\n";
	EXPECT_FALSE (handler->importProject (vdtestfilter::kThrowingName, cliptest::nativePath ((out / "In.vdpf").string ()).get (),
	                                      cliptest::nativePath ((temp.path () / "New").string (), FPath::kFolder).get ()));
	// Unknown names and a source without a project folder: false at once.
	EXPECT_FALSE (handler->exportProject ("No Such Filter", document.get ()));
	EXPECT_FALSE (handler->importProject (vdtestfilter::kFilterName, cliptest::nativePath ((out / "In.vdpf").string ()).get (),
	                                      nullptr));
}

TEST_F (ProjectFilterTest, OnlyAMediaFolderTheRunMadeIsRemovedWhenItStaysEmpty)
{
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<PArrangement> document = makeRecordedProject (media);
	choices.saveAs = temp.path () / "Song.vdpf";
	// A destination the user chose and that exists stays, empty or not.
	const fs::path chosen = temp.path () / "Chosen";
	fs::create_directories (chosen);
	choices.destination = chosen.string ();
	// The throwing filter leaves no media behind, so the folder is still empty when the run cleans
	// up, which is the case where removal is decided.
	EXPECT_FALSE (handler->exportProject (vdtestfilter::kThrowingName, document.get ()));
	EXPECT_TRUE (fs::is_directory (chosen));
	// A destination that did not exist is made for the run and goes again.
	choices.destination = (temp.path () / "Made").string ();
	EXPECT_FALSE (handler->exportProject (vdtestfilter::kThrowingName, document.get ()));
	EXPECT_FALSE (fs::exists (temp.path () / "Made"));
	// A cancelled options dialog makes nothing.
	choices.confirm = false;
	// Uses the filter that works, so that false can come from nothing but the cancelled dialog.
	// The destination is still "Made" from the step before, and the run must not create it again.
	EXPECT_FALSE (handler->exportProject (vdtestfilter::kFilterName, document.get ()));
	EXPECT_FALSE (fs::exists (temp.path () / "Made"));
}

// Where no file browser runs (the bus call fails, no opener), the exported
// file's place is told once in passing instead of nothing showing.
TEST_F (ProjectFilterTest, AnExportThatNoFileBrowserCanShowTellsWhereTheFileWent)
{
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<PArrangement> document = makeRecordedProject (media);
	choices.saveAs = temp.path () / "Shown.vdpf";
	// The installed dialogs can be had only by replacing them, so they are taken out, copied with
	// revealFile cleared, and put back. Clearing that one member lets the desktop's own way of
	// showing a file run while the other dialogs stay scripted.
	PProjectFilterHandler::Dialogs dialogs = PProjectFilterHandler::setDialogs ({});
	PProjectFilterHandler::Dialogs desktop = dialogs;
	desktop.revealFile = nullptr;
	PProjectFilterHandler::setDialogs (desktop);
	const std::string failing = (temp.path () / "failing-bus").string ();
	// The two ways to show a file fail differently: the bus sender starts and exits with 1, the
	// opener does not exist. The temporary stream closes the script at the end of this statement,
	// before anything tries to run it.
	std::ofstream (failing) << "#!/bin/sh\nexit 1\n";
	fs::permissions (failing, fs::perms::owner_all);
	SysProcess::setProgram (SysProcess::kBusSender, failing.c_str ());
	SysProcess::setProgram (SysProcess::kOpener, (temp.path () / "missing").c_str ());
	vdtest::TellingHost host;
	// EXPECT and not ASSERT up to the point where the programs and dialogs are restored: an ASSERT
	// would leave the test here with the replaced programs still set for later tests.
	EXPECT_TRUE (handler->exportProject (vdtestfilter::kLateName, document.get ()));
	EXPECT_TRUE (host.waitForTransient ());
	SysProcess::setProgram (SysProcess::kBusSender, nullptr);
	SysProcess::setProgram (SysProcess::kOpener, nullptr);
	PProjectFilterHandler::setDialogs (dialogs);
	EXPECT_EQ (host.transients (), (std::vector<std::string>{"Project exported to " + choices.saveAs.string () +
	                                                        " (no file browser could show it)"}));
	EXPECT_TRUE (filterTestAlerts ().empty ());
}

TEST_F (ProjectFilterTest, AFilterThatCallsAfterItsRunGetsFailuresNotFreedMemory)
{
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<PArrangement> document = makeRecordedProject (media);
	choices.saveAs = temp.path () / "Late.vdpf";
	ASSERT_TRUE (handler->exportProject (vdtestfilter::kLateName, document.get ()));
	auto records = filterTestRecords (choices.saveAs);
	// Five "late" records have to be there, each with 1 as its first field. The count is asserted
	// so that a file without such records cannot pass through an empty loop.
	ASSERT_EQ (records.count ("late"), 5u);
	for (auto [it, end] = records.equal_range ("late"); it != end; ++it)
		EXPECT_EQ (it->second.at (0), "1");
	// Shows from the document's side that no late call got through to it: a root renamed to "late"
	// would be the trace of one.
	EXPECT_NE (String (document->getRoot ()->getNodeName ()), String (u"late"));
}

namespace {

// What the scripted import dialog was given and saw. The function fills it and the test reads it
// after the run; as it is a static value, the test resets it first, or the lists would go on
// growing.
struct SelectiveChoices
{
	std::vector<std::string> projects;
	std::vector<std::string> rows;
	bool projectSelector = false, trackMatrix = false;
	std::string title;        ///< of the shipped template's "selectTitle"
	bool templateMatrix = false; ///< the template showed the track matrix
	static SelectiveChoices& current ()
	{
		static SelectiveChoices choices;
		return choices;
	}
};

// The import dialog, scripted: the third project chosen, the first and
// last rows ticked, a click on a row's name that ticks nothing.
bool filterTestImportOptions (Exchange::IProjectFilterOptions* options, FUnknown*, const char8*, bool selector,
                              bool matrix, bool preselect, bool& importAll)
{
	SelectiveChoices& c = SelectiveChoices::current ();
	c.projectSelector = selector;
	c.trackMatrix = matrix;
	auto controller = adoptPtr (new PImportOptionsController (options, selector, matrix, preselect));
	auto* projects = FCast<UStringListValue> (controller->findValue ("projects"));
	for (int32 i = 0; projects && i < projects->count (); i++)
	{
		String text (projects->getStringAt (i));
		text.toMultiByte (65001);
		c.projects.push_back (text.text8 ());
	}
	// Index 2 is the third project. It is set with notification and before the rows are read, so
	// that the rows and ticks below belong to this choice.
	controller->setIntValueAndNotify (PImportOptionsController::kProjects, 2);
	{
		// The shipped template over the controller.
		UIWizard wizard;
		// The wizard is current for this block alone. The view is released at the end of the if,
		// before the previous wizard returns and this one is destroyed.
		UIWizard* previous = UIWizard::setCurrent (&wizard);
		std::string error;
		if (uitest::loadSkinFile (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin/skin.xml", error))
			if (auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("ImportOptionsDialog", controller.get ())))
			{
				struct Filter : UViewFilter
				{
					const char* className = nullptr;
					String name;
					using UViewFilter::matches;
					bool matches (UView* v) const override
					{
						// One filter for two searches: by class name, subclasses included, when
						// className is set, and by the view's name otherwise.
						return className ? v->isTypeOf (className, true) : v->getName () == name;
					}
				};
				Filter matrix;
				matrix.className = "UMatrixView";
				c.templateMatrix = view->findView (&matrix, true) != nullptr;
				Filter titled;
				titled.name.assign (u"Selective Import");
				if (UView* found = view->findView (&titled, true))
					c.title = vdtest::utf8 (found->getName ());
			}
		UIWizard::setCurrent (previous);
	}
	PImportTracksMatrixDef* def = controller->getTrackMatrix ();
	// Each row is noted as kind, length of the name and its first character: "0:1024:1" is a row
	// of kind 0 whose name was cut at 1024 characters and starts with "1".
	for (const PImportTracksRecord& row : def->getRows ())
		c.rows.push_back (std::to_string (row.kind) + ":" + std::to_string (row.name.length ()) + ":" +
		                  std::string (row.name.text8 (), 1));
	// Column 0 holds the check box and column 1 the name. The rows 0 and 3 are ticked; the click
	// on the name of row 1 must change nothing, or a third track would turn up in the project.
	def->cellClicked (0, 0, true);
	def->cellClicked (int32 (def->getRows ().size ()) - 1, 0, true);
	def->cellClicked (1, 1, true);
	importAll = true;
	controller->releaseTrackMatrix ();
	return true;
}

} // namespace

TEST_F (ProjectFilterTest, TheImportDialogOffersTheSourcesProjectsAndTracksAndTheFilterImportsTheTickedOnes)
{
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<PArrangement> document = makeRecordedProject (media);
	// The imported tracks join the active project, so the test's document is made active first;
	// its track list is what the end of the test checks.
	ASSERT_TRUE (scope.project.setActiveRoot (document->getRoot ()));
	PProjectFilterHandler::Dialogs dialogs = PProjectFilterHandler::setDialogs ({});
	dialogs.runImportOptions = &filterTestImportOptions;
	PProjectFilterHandler::setDialogs (dialogs);
	SelectiveChoices::current () = {};
	// Both paths are null and the scripted file chooser gives null for opening, yet the import has
	// to succeed: this filter runs without a source file.
	ASSERT_TRUE (handler->importProject (vdtestfilter::kSelectiveName, nullptr, nullptr));
	const SelectiveChoices& c = SelectiveChoices::current ();
	EXPECT_TRUE (c.projectSelector);
	EXPECT_TRUE (c.trackMatrix);
	EXPECT_EQ (c.title, "Selective Import") << "the template's title is the source's";
	EXPECT_TRUE (c.templateMatrix);
	// A project the filter cannot name is numbered from 0.
	EXPECT_EQ (c.projects, (std::vector<std::string> {"Song 1", "Song 2", "Project 2"}));
	// Audio, video, MIDI and marker rows, no automation; names cut in their field.
	EXPECT_EQ (c.rows, (std::vector<std::string> {"0:1024:0", "0:1024:1", "3:1024:0", "4:1024:0"}));
	// The two old tracks stay in front. The new names start with 2, the chosen project, followed
	// by 0 and 4, the kinds of the first and last rows, which were the ticked ones.
	EXPECT_EQ (projecttest::trackNames (*document->getRoot ()),
	           (std::vector<std::u16string> {u"In 1", u"In 2", u"2:0:0", u"2:4:0"}));
}

namespace {

/** What the scripted import dialog found of the filter's own options. */
struct PluginOptionsSeen
{
	bool viewGiven = false;      ///< the filter's view object reached the dialog
	bool skinGiven = false;      ///< and its skin text
	bool templateShown = false;  ///< the dialog showed the filter's template
	bool withoutView = false;    ///< a controller without the view showed it too
	static PluginOptionsSeen& current ()
	{
		static PluginOptionsSeen seen;
		return seen;
	}
};

bool filterTestPluginImportOptions (Exchange::IProjectFilterOptions* options, FUnknown* view, const char8* skin,
                                    bool selector, bool matrix, bool preselect, bool&)
{
	PluginOptionsSeen& seen = PluginOptionsSeen::current ();
	seen.viewGiven = view != nullptr;
	seen.skinGiven = skin != nullptr;
	struct Titled : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* v) const override { return v->getName () == String (u"Selective Options"); }
	};
	// The same dialog is built twice, with the filter's view object and without it, to show that
	// the object decides whether the options appear. The cast gives both list entries one type; a
	// bare nullptr beside view would not compile.
	for (FUnknown* given : {view, static_cast<FUnknown*> (nullptr)})
	{
		auto controller = adoptPtr (new PImportOptionsController (options, selector, matrix, preselect, given));
		// Builds from the current wizard, whose skin holds the filter's template during the run.
		// The test therefore has to make its wizard current before it calls importProject.
		auto dialog = IPtr<UBaseView>::adopt (UIWizard::current ().createTemplateView ("ImportOptionsDialog", controller.get ()));
		Titled titled;
		const bool shown = dialog && dialog->findView (&titled, true);
		(given ? seen.templateShown : seen.withoutView) = shown;
		controller->releaseTrackMatrix ();
	}
	return false; // cancelled: nothing is imported
}

} // namespace

// A filter's own options template joins the skin while its dialog runs and
// is built into the dialog with the filter's view object; afterwards the
// skin is as it was.
TEST_F (ProjectFilterTest, TheFiltersOwnOptionsTemplateIsPartOfTheSkinWhileItsDialogRuns)
{
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<PArrangement> document = makeRecordedProject (media);
	ASSERT_TRUE (scope.project.setActiveRoot (document->getRoot ()));
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	ASSERT_TRUE (uitest::loadSkinFile (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin/skin.xml", error)) << error;
	PProjectFilterHandler::Dialogs dialogs = PProjectFilterHandler::setDialogs ({});
	dialogs.runImportOptions = &filterTestPluginImportOptions;
	PProjectFilterHandler::setDialogs (dialogs);
	PluginOptionsSeen::current () = {};
	// Counted before the run and compared at the end, since a cancelled dialog must leave the
	// project with the same number of tracks.
	const size_t tracks = projecttest::trackNames (*document->getRoot ()).size ();
	EXPECT_FALSE (handler->importProject (vdtestfilter::kSelectiveName, nullptr, nullptr)) << "cancelled";
	const PluginOptionsSeen& seen = PluginOptionsSeen::current ();
	EXPECT_TRUE (seen.viewGiven);
	EXPECT_TRUE (seen.skinGiven);
	EXPECT_TRUE (seen.templateShown) << "the filter's template in the dialog";
	EXPECT_FALSE (seen.withoutView) << "no view object: no options view";
	// Both halves matter: the filter's template is gone again, and the shipped dialog's template,
	// which was there before, has not gone with it.
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Plugin Import Options"), nullptr) << "the skin as it was";
	EXPECT_NE (wizard.getDescription ()->findTemplate ("ImportOptionsDialog"), nullptr);
	EXPECT_EQ (projecttest::trackNames (*document->getRoot ()).size (), tracks);
	UIWizard::setCurrent (previous);
}

TEST (ExportOptions, CopyAndConsolidateExcludeEachOtherAndTheSettingsAreWrittenEvenWhenCancelled)
{
	projecttest::ProjectScope scope;
	IPtr<PArrangement> document = projecttest::makeProject (2);
	auto* second = document->getRoot ()->getTrackList ()->childAt (1);
	// Selected before the controller is made, because its constructor turns the selection into the
	// export exclusion.
	second->setSelected (true);
	const int32 flags = Exchange::ProjectFilterInfo::kExports;
	{
		auto controller = adoptPtr (new PExportOptionsController (document.get (), flags));
		// The selection became the export exclusion: only the selected track is ticked.
		EXPECT_TRUE (PProjectAccessor::isExcluded (document->getRoot ()->getTrackList ()->childAt (0)));
		EXPECT_FALSE (PProjectAccessor::isExcluded (second));
		EXPECT_TRUE (controller->testCondition ("exportsMedia"));
		// The option set last wins: switching consolidation on clears the copying, and switching
		// copying on again clears the consolidation. The settings read back below are therefore 1
		// and 0.
		controller->setIntValueAndNotify (PExportOptionsController::kCopyMedia, 1);
		controller->setIntValueAndNotify (PExportOptionsController::kConsolidate, 1);
		EXPECT_EQ (controller->getIntValue (PExportOptionsController::kCopyMedia), 0);
		controller->setIntValueAndNotify (PExportOptionsController::kCopyMedia, 1);
		EXPECT_EQ (controller->getIntValue (PExportOptionsController::kConsolidate), 0);
		controller->setIntValue (PExportOptionsController::kHandleLength, 1500);
		// The matrix ticks and unticks the track of a row's check box only.
		PExportTracksMatrixDef* matrix = controller->getTrackMatrix ();
		ASSERT_EQ (matrix->getTracks ().size (), 2u);
		matrix->cellClicked (0, 1, true);
		EXPECT_TRUE (PProjectAccessor::isExcluded (matrix->getTracks ()[0].get ()));
		matrix->cellClicked (0, 0, true);
		EXPECT_FALSE (PProjectAccessor::isExcluded (matrix->getTracks ()[0].get ()));
		controller->setIntValueAndNotify (PExportOptionsController::kSelectAll, 1);
		EXPECT_FALSE (PProjectAccessor::isExcluded (second));
	}
	// Read after the block has released the controller and without any confirmation, so the values
	// do not depend on how the dialog was closed.
	FDefaults* group = FDefaultPool::instance ().findGroup ("PExportOptionsController", 0, false);
	ASSERT_TRUE (group);
	EXPECT_EQ (group->getIntValue ("copyMedia"), 1);
	EXPECT_EQ (group->getIntValue ("consolidateEvents"), 0);
	EXPECT_EQ (group->getIntValue ("handleLength"), 1500);
	// Cleared so that the next controller does not begin with the settings the first one stored.
	FDefaultPool::instance ().removeGroup ("PExportOptionsController", 0);
	// A filter naming only marker tracks exports no media.
	PExportOptionsController markers (document.get (), Exchange::ProjectFilterInfo::kTrackKindsGiven |
	                                                       Exchange::ProjectFilterInfo::kMarkerTracks);
	EXPECT_FALSE (markers.testCondition ("exportsMedia"));
	// Kind 4 is a marker track, the same number the import rows use. The project's other tracks
	// must not be offered when the filter names marker tracks alone.
	for (const auto& track : markers.getTrackMatrix ()->getTracks ())
		EXPECT_EQ (PProjectAccessor::trackKindOf (track.get ()), 4);
	FDefaultPool::instance ().removeGroup ("PExportOptionsController", 0);
}

TEST (ExportOptions, TheShippedTemplateBindsTheValuesAndTheTrackMatrixDrawsItsTicks)
{
	projecttest::ProjectScope scope;
	IPtr<PArrangement> document = projecttest::makeProject (2);
	document->getRoot ()->getTrackList ()->childAt (1)->setSelected (true);
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	ASSERT_TRUE (uitest::loadSkinFile (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin/skin.xml", error)) << error;
	{
		auto controller = adoptPtr (new PExportOptionsController (document.get (), Exchange::ProjectFilterInfo::kExports));
		auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("ExportOptionsDialog", controller.get ()));
		ASSERT_TRUE (view);
		for (const char8* name : {"exportRange", "selectAll", "copyMedia", "consolidateEvents", "handleLength"})
			EXPECT_TRUE (uitest::findBoundControl<UControl> (*view, controller->findValue (name))) << name;
		struct ClassFilter : UViewFilter
		{
			const char* name = nullptr;
			using UViewFilter::matches;
			bool matches (UView* v) const override { return v->isTypeOf (name, true); }
		};
		ClassFilter paths;
		paths.name = "UPathSelectorView";
		EXPECT_TRUE (view->findView (&paths, true)) << "the media destination";
		ClassFilter matrices;
		matrices.name = "UMatrixView";
		auto* matrix = FCast<UMatrixView> (view->findView (&matrices, true));
		ASSERT_TRUE (matrix);
		// The view has to show the controller's own definition, not a second one, or clicks in the
		// dialog would miss the ticks of the export.
		EXPECT_EQ (matrix->getDefinition (), controller->getTrackMatrix ());

		// Column 0 draws a tick for the exported (selected) track only.
		PExportTracksMatrixDef* def = controller->getTrackMatrix ();
		for (int32 row = 0; row < 2; row++)
		{
			// A fresh white bitmap for each row, so the tick of one row cannot be mistaken for
			// that of the other.
			auto canvas = uitest::filledBitmap (16, 16, 0xFFFFFFFFu);
			UOffscreen device (canvas.get (), matrix);
			UDrawPort port (matrix);
			def->drawCell (port, URect (0, 0, 16, 16), 0, row);
			EXPECT_EQ (uitest::pixelAt (*canvas, 1, 8), 0xFF000000u) << "the box's frame, row " << row;
			// The pixel lies on the tick's stroke and off the box's frame. It must be black for
			// row 1, the selected track, and anything but black for row 0; comparing the two truth
			// values checks both cases.
			EXPECT_EQ (uitest::pixelAt (*canvas, 7, 12) == 0xFF000000u, row == 1) << "the tick, row " << row;
		}
	}
	{
		// A filter's own export options, merged for the dialog, placed where
		// the shipped template keeps room for them; gone with the part.
		UISkinPart part (wizard, "<skin><templates><template name=\"Plugin Export Options\" size=\"0,0,200,30\">"
		                         "<button title=\"Filter Export Options\" size=\"2,2,150,22\"/></template></templates></skin>");
		ASSERT_TRUE (part.isMerged ());
		// A bare object serves as the filter's view object, since the dialog shows a filter's
		// options only when it is given one.
		auto object = adoptPtr (new CmObject);
		auto controller = adoptPtr (new PExportOptionsController (document.get (), Exchange::ProjectFilterInfo::kExports,
		                                                          static_cast<FObject*> (object.get ())));
		auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("ExportOptionsDialog", controller.get ()));
		ASSERT_TRUE (view);
		struct Titled : UViewFilter
		{
			using UViewFilter::matches;
			bool matches (UView* v) const override { return v->getName () == String (u"Filter Export Options"); }
		};
		Titled titled;
		UView* button = view->findView (&titled, true);
		ASSERT_TRUE (button);
		// The button's parent is the view made from the filter's template. The template asks for a
		// width of 200 but ends up 396 wide at 12 from the left: the dialog's room sets the frame,
		// not the filter.
		UView* options = button->getParent ();
		ASSERT_TRUE (options);
		EXPECT_EQ (options->getFrame ().left, 12);
		EXPECT_EQ (options->getFrame ().getWidth (), 396) << "the room the dialog keeps";
	}
	// The part went out of scope with the block above and took its template along.
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Plugin Export Options"), nullptr);
	UIWizard::setCurrent (previous);
	FDefaultPool::instance ().removeGroup ("PExportOptionsController", 0);
}
