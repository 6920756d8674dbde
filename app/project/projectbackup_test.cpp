#include "app/project/projectbackup.h"
#include "app/project/projecttestsupport.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "components/fdefaults.h"
#include "framework/tree/gtree.h"
#include "storage/uprogresshook.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using projecttest::makeProject;
using projecttest::ProjectScope;
using projecttest::testVersion;

std::string backupBytes (const fs::path& path)
{
	std::ifstream in (path, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

std::string backupPathText (FPath* path)
{
	if (!path)
		return {};
	String text;
	path->getFullPath (text);
	text.toMultiByte ();
	return text.text8 ();
}

bool backupAcceptsAny (PAppVersion*)
{
	return true;
}

struct BackupOptionsScope
{
	BackupOptionsScope () { FDefaultPool::instance ().removeGroup (PSaveToFolderDialog::kTemplateName, 0); }
	~BackupOptionsScope () { FDefaultPool::instance ().removeGroup (PSaveToFolderDialog::kTemplateName, 0); }
};

// A progress hook that cancels once a number of files were copied.
struct BackupCancelAfter : UProgressHook
{
	int32 limit;
	bool flag = false;
	explicit BackupCancelAfter (int32 limit) : limit (limit) { setCancelFlag (&flag); }
	void setValue (int32 value) override
	{
		UProgressHook::setValue (value);
		flag = value >= limit;
	}
};

// A project in "Project" with media inside and outside its folder, one of
// them in the trash, one unused, and a plain file of another kind.
struct ProjectBackupTest : ::testing::Test
{
	ProjectScope scope;
	cliptest::ClipFiles clips;
	BackupOptionsScope optionsScope;
	vdtest::TempFolder folder;
	fs::path project = folder.path () / "Project";
	fs::path target = folder.path () / "Backup";
	IPtr<PAppVersion> version = testVersion ();
	IPtr<PArrangement> document;
	PPool* pool = nullptr;
	std::vector<IPtr<PMediaDescriptor>> media;
	int32 savesFailing = 0; ///< how many of the next saves fail
	uint64_t freeBytes = ~uint64_t (0);
	std::unique_ptr<BackupCancelAfter> cancel;

	ProjectBackupTest ()
	{
		fs::create_directories (target);
		fs::create_directories (project / "Audio");
		fs::create_directories (project / "Edits" / "Old");
		document = makeProject (1, project.string ());
		pool = FCast<PPool> (document->getRoot ()->getPoolObject ());
		used (wave (project / "Audio" / "take1.wav", 480, 1));
		used (wave (folder.path () / "x" / "take.wav", 960, 2));
		used (wave (folder.path () / "y" / "take.wav", 240, 3));
		fs::create_directories (folder.path () / "docs");
		std::ofstream (folder.path () / "docs" / "notes.txt") << "cue sheet";
		auto notes = adoptPtr (new PMediaDescriptor (cliptest::nativePath ((folder.path () / "docs" / "notes.txt").string ()).get ()));
		pool->addMedium (notes.get (), pool->getAudioFolderEntry ());
		media.push_back (notes);
		unused = add (wave (project / "Audio" / "unused.wav", 100, 4));
		trashed = add (wave (project / "Audio" / "trashed.wav", 100, 5));
		pool->moveToTrash (trashed);
		EXPECT_TRUE (save (*document, *cliptest::nativePath ((project / "Song.vxpr").string ())));
	}

	fs::path wave (const fs::path& where, int32 frames, int32 channels)
	{
		EXPECT_TRUE (pooltest::writeWave (where, frames, channels, 48000.f));
		return where;
	}
	PAudioClip* add (const fs::path& where) { return projecttest::addClip (*pool, where, media); }
	PAudioClip* used (const fs::path& where)
	{
		PAudioClip* clip = add (where);
		auto* track = FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0));
		auto* event = new MAudioEvent (clip);
		event->setLength (10);
		EXPECT_TRUE (track->getChildNode ()->insertChild (event));
		return clip;
	}
	bool save (PArrangement& into, FNPath& path)
	{
		if (savesFailing > 0)
		{
			savesFailing--;
			return false;
		}
		ProjectWriteOptions options;
		options.version = version.get ();
		return writeProjectFile (into, path, options);
	}
	BackupServices services (PSaveToFolderDialog::Options wanted)
	{
		BackupServices s;
		s.chooseFolder = [this] (FNPath*) {
			auto path = cliptest::nativePath (target.string (), FPath::kFolder);
			return path.detach ();
		};
		s.runOptions = [wanted] (PSaveToFolderDialog& dialog) {
			dialog.setIntValue (PSaveToFolderDialog::kKeepCurrentProject, wanted.keepCurrentProject);
			dialog.setIntValue (PSaveToFolderDialog::kRemoveUnused, wanted.removeUnused);
			dialog.setIntValue (PSaveToFolderDialog::kMinimize, wanted.minimize);
			dialog.setText (PSaveToFolderDialog::kName, wanted.name.text16 ());
			return dialog.close (1);
		};
		s.freeSpace = [this] (const FNPath&, uint64_t& bytes) {
			bytes = freeBytes;
			return true;
		};
		s.save = [this] (PArrangement& into, FNPath& path) { return save (into, path); };
		return s;
	}
	static PSaveToFolderDialog::Options named (const char16* name, bool keep, bool removeUnused = false)
	{
		PSaveToFolderDialog::Options options;
		options.name.assign (name);
		options.keepCurrentProject = keep;
		options.removeUnused = removeUnused;
		return options;
	}
	std::string firstPath (size_t index) { return backupPathText (media[index]->getContentPath (0)); }
	uint64_t sizeOfCopies (bool removeUnused)
	{
		uint64_t size = fs::file_size (project / "Audio" / "take1.wav") + fs::file_size (folder.path () / "x" / "take.wav") +
		                fs::file_size (folder.path () / "y" / "take.wav") + fs::file_size (folder.path () / "docs" / "notes.txt");
		return removeUnused ? size : size + fs::file_size (project / "Audio" / "unused.wav");
	}

	PAudioClip* unused = nullptr;
	PAudioClip* trashed = nullptr;
};

} // namespace

TEST (BackupOptions, KeepSwitchFollowsMinimizeAndFreezeAndAcceptedOptionsAreRemembered)
{
	uitest::HeadlessScope headless;
	BackupOptionsScope optionsScope;
	for (int32 forcing : {PSaveToFolderDialog::kMinimize, PSaveToFolderDialog::kFreeze})
	{
		auto dialog = adoptPtr (new PSaveToFolderDialog (u"Song"));
		EXPECT_EQ (dialog->getIntValue (PSaveToFolderDialog::kKeepCurrentProject), 1);
		dialog->setIntValue (PSaveToFolderDialog::kKeepCurrentProject, 0); // the user's choice
		dialog->findValueByTag (forcing)->setValueAndNotify (1);
		EXPECT_FALSE (dialog->isEnabled (PSaveToFolderDialog::kKeepCurrentProject));
		EXPECT_FALSE (dialog->getOptions ().keepCurrentProject);
		dialog->findValueByTag (PSaveToFolderDialog::kKeepCurrentProject)->setValue (1);
		EXPECT_FALSE (dialog->getOptions ().keepCurrentProject); // forced off whatever it shows
		dialog->findValueByTag (forcing)->setValueAndNotify (0);
		EXPECT_TRUE (dialog->isEnabled (PSaveToFolderDialog::kKeepCurrentProject));
		EXPECT_EQ (dialog->getIntValue (PSaveToFolderDialog::kKeepCurrentProject), 0); // the choice came back
	}

	// The close values: an empty name cannot be accepted; a cancelled
	// dialog stores nothing; an accepted one stores the switches, the keep
	// switch as the user chose it while it is forced off.
	struct Case
	{
		const char16* name;
		int32 tag;
		bool closes;
		bool stored;
	};
	for (const Case& c : {Case{u"", 1, false, false}, Case{u"Copy", -1, true, false}, Case{u"Copy", 1, true, true}})
	{
		FDefaultPool::instance ().removeGroup (PSaveToFolderDialog::kTemplateName, 0);
		{
			auto dialog = adoptPtr (new PSaveToFolderDialog (nullptr));
			dialog->setText (PSaveToFolderDialog::kName, c.name);
			dialog->findValueByTag (PSaveToFolderDialog::kFreeze)->setValueAndNotify (1);
			dialog->setIntValue (PSaveToFolderDialog::kRemoveUnused, 1);
			EXPECT_EQ (dialog->close (c.tag), c.closes);
			EXPECT_EQ (dialog->isAccepted (), c.stored);
		}
		FDefaults* group = FDefaultPool::instance ().findGroup (PSaveToFolderDialog::kTemplateName, 0, false);
		int32 keep = -1, freeze = -1, removeUnused = -1, video = -1;
		if (group)
			group->getInt ("keepCurrentProject", keep), group->getInt ("freeze", freeze),
			    group->getInt ("removeUnused", removeUnused), group->getInt ("dontBackupVideo", video);
		EXPECT_EQ (keep, c.stored ? 1 : -1);
		EXPECT_EQ (freeze, c.stored ? 1 : -1);
		EXPECT_EQ (removeUnused, c.stored ? 1 : -1);
		EXPECT_EQ (video, c.stored ? 1 : -1);
	}
	// The next dialog starts from what was stored.
	auto dialog = adoptPtr (new PSaveToFolderDialog (nullptr));
	EXPECT_EQ (dialog->getIntValue (PSaveToFolderDialog::kFreeze), 1);
	EXPECT_FALSE (dialog->isEnabled (PSaveToFolderDialog::kKeepCurrentProject));
}

TEST (BackupOptions, NamesAreCleanedIntoOneFileName)
{
	struct Case
	{
		const char16* given;
		const char16* clean;
	};
	for (const Case& c : {Case{u"Song", u"Song"}, Case{u"../../etc/passwd", u".._.._etc_passwd"},
	                      Case{u"a\\b*c?d", u"a_b_c_d"}, Case{u"", u""}})
		EXPECT_EQ (makeBackupFileName (String (c.given)), String (c.clean)) << String (c.given).text8 ();
	String longName;
	for (int32 i = 0; i < 1100; i++)
		longName.append (u"x");
	EXPECT_EQ (makeBackupFileName (longName).length (), 1024);
}

TEST_F (ProjectBackupTest, CopiesMediaAndAProjectFileThatRefersToThem)
{
	// Keeping the current project: it still refers to the originals and is
	// saved once more in place. Not keeping it: it becomes the copy.
	for (bool keep : {true, false})
	{
		SCOPED_TRACE (keep ? "keep" : "become the copy");
		fs::remove_all (target);
		fs::create_directories (target);
		if (!keep)
		{
			// The originals stand as the first pass left them.
			document->setPath (cliptest::nativePath ((project / "Song.vxpr").string ()).get ());
		}
		ASSERT_TRUE (backUpProject (*document, services (named (keep ? u"Kept" : u"Moved", keep))));
		const std::string name = keep ? "Kept.vxpr" : "Moved.vxpr";
		ASSERT_TRUE (fs::exists (target / name));
		// A file inside the project folder keeps its place; outside audio
		// goes into "Audio", the second of one name numbered; other files
		// into the folder itself; the trash is not copied, unused media are.
		EXPECT_TRUE (backupBytes (target / "Audio" / "take1.wav") == backupBytes (project / "Audio" / "take1.wav"));
		EXPECT_TRUE (fs::exists (target / "Audio" / "take.wav"));
		EXPECT_TRUE (fs::exists (target / "Audio" / "take-01.wav"));
		EXPECT_EQ (backupBytes (target / "notes.txt"), "cue sheet");
		EXPECT_TRUE (fs::exists (target / "Audio" / "unused.wav"));
		EXPECT_FALSE (fs::exists (target / "Audio" / "trashed.wav"));
		EXPECT_FALSE (fs::exists (target / "Edits")); // empty folders do not stay
		EXPECT_EQ (pool->getTrashFolderEntry ()->countObjects (), 0);

		const fs::path expectedFolder = keep ? project : target;
		EXPECT_EQ (backupPathText (document->getPath ()),
		           ((keep ? project / "Song.vxpr" : target / name)).string ());
		EXPECT_EQ (backupPathText (pool->getWorkingDirectory ()), expectedFolder.string ());
		EXPECT_EQ (firstPath (0), ((keep ? project : target) / "Audio" / "take1.wav").string ());
		if (keep)
		{
			EXPECT_EQ (firstPath (1), (folder.path () / "x" / "take.wav").string ());
			EXPECT_EQ (firstPath (2), (folder.path () / "y" / "take.wav").string ());
		}
		else
		{
			// Each medium took its own copy (samples equal, byte for byte).
			EXPECT_NE (firstPath (1), firstPath (2));
			EXPECT_TRUE (backupBytes (firstPath (1)) == backupBytes (folder.path () / "x" / "take.wav"));
			EXPECT_TRUE (backupBytes (firstPath (2)) == backupBytes (folder.path () / "y" / "take.wav"));
		}

		// The copy's project file opens with its media in the copy.
		ProjectReadOptions read;
		read.canLoadVersion = backupAcceptsAny;
		IPtr<PArrangement> copy = readProjectFile (*cliptest::nativePath ((target / name).string ()), read);
		ASSERT_TRUE (copy);
		auto* copyPool = FCast<PPool> (copy->getRoot ()->getPoolObject ());
		std::vector<PMediaDescriptor*> copied;
		copyPool->collectMedia (copied);
		ASSERT_EQ (copied.size (), 5u);
		for (PMediaDescriptor* medium : copied)
			EXPECT_EQ (backupPathText (medium->getContentPath (0)).rfind (target.string (), 0), 0u)
			    << backupPathText (medium->getContentPath (0));
	}
}

TEST_F (ProjectBackupTest, UnusedMediaCanBeLeftOut)
{
	ASSERT_TRUE (backUpProject (*document, services (named (u"Lean", false, true))));
	EXPECT_FALSE (fs::exists (target / "Audio" / "unused.wav"));
	EXPECT_FALSE (fs::exists (target / "notes.txt")); // no event plays it either
	EXPECT_TRUE (fs::exists (target / "Audio" / "take1.wav"));
	EXPECT_EQ (pool->countAllMedia (), 3);
	EXPECT_TRUE (fs::exists (project / "Audio" / "unused.wav")); // the original stays on disk
}

TEST_F (ProjectBackupTest, RefusedOrFailedBackUpsLeaveTheProjectAsItWas)
{
	const std::string originalPath = backupPathText (document->getPath ());
	const std::string originalTake = firstPath (1);
	struct Case
	{
		const char* what;
		bool expected;
		std::function<void (ProjectBackupTest&, BackupServices&)> prepare;
		std::vector<int32> answers;
		const char16* alert;
	};
	const Case cases[] = {
	    {"a folder that is not empty, then cancel", false,
	     [] (ProjectBackupTest& t, BackupServices&) { std::ofstream (t.target / "other.txt") << "x"; }, {2},
	     u"The folder should be empty!"},
	    {"one byte short of room", false,
	     [] (ProjectBackupTest& t, BackupServices&) { t.freeBytes = t.sizeOfCopies (false) + kBackupSpareBytes - 1; },
	     {}, u"There is not enough space on the selected drive!"},
	    {"cancelled after two files", false,
	     [] (ProjectBackupTest& t, BackupServices& s) {
		     t.cancel = std::make_unique<BackupCancelAfter> (2);
		     s.progress = t.cancel.get ();
	     },
	     {}, nullptr},
	    {"a plug-in's file that cannot be copied", false,
	     [] (ProjectBackupTest& t, BackupServices& s) {
		     std::string missing = (t.folder.path () / "gone.preset").string ();
		     s.collectPluginFiles = [missing] (std::vector<IPtr<FNPath>>& files) {
			     files.push_back (cliptest::nativePath (missing));
		     };
	     },
	     {}, u"Error during file copy! The operation must be canceled!"},
	    {"the copy's project file not written", false,
	     [] (ProjectBackupTest& t, BackupServices&) { t.savesFailing = 1; }, {}, nullptr},
	    {"exactly the room needed", true,
	     [] (ProjectBackupTest& t, BackupServices&) { t.freeBytes = t.sizeOfCopies (false) + kBackupSpareBytes; }, {},
	     nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		fs::remove_all (target);
		fs::create_directories (target);
		freeBytes = ~uint64_t (0);
		savesFailing = 0;
		BackupServices s = services (named (u"Copy", false));
		c.prepare (*this, s);
		scope.dialogs.asked.clear ();
		scope.dialogs.answers = c.answers;
		EXPECT_EQ (backUpProject (*document, s), c.expected);
		if (c.alert)
		{
			ASSERT_FALSE (scope.dialogs.asked.empty ());
			EXPECT_EQ (scope.dialogs.asked[0], std::u16string (c.alert));
		}
		if (c.expected)
			continue;
		// Nothing of the back-up stays; the project refers to its own files.
		for (const auto& entry : fs::recursive_directory_iterator (target))
			EXPECT_TRUE (entry.is_directory () || entry.path ().filename () == "other.txt") << entry.path ();
		EXPECT_EQ (backupPathText (document->getPath ()), originalPath);
		EXPECT_EQ (firstPath (1), originalTake);
		EXPECT_EQ (backupPathText (pool->getWorkingDirectory ()), project.string ());
	}
}

namespace {

// The events of the project's first track: clip file, start, offset, length.
struct BackupPlayed
{
	std::string file;
	double start = 0, offset = 0, length = 0;
};

std::vector<BackupPlayed> backupPlayed (MRoot& root)
{
	std::vector<BackupPlayed> played;
	auto* track = FCast<MAudioTrackEvent> (root.getTrackList ()->childAt (0));
	MDataNode* list = track ? track->getChildNode () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* event = FCast<MAudioEvent> (list->childAt (i)); event && event->getClip ())
			played.push_back ({backupPathText (event->getClip ()->getContentPath (0)), event->getStart (),
			                   event->getOffset (), event->getLength ()});
	return played;
}

// What an independent reader (python3-soundfile) finds: the file's frame
// count, and for each (new offset, old offset, length) whether the reduced
// file's frames there equal the source's.
std::string backupSamplesCheck (const fs::path& reduced, const fs::path& source,
                                const std::vector<std::array<int64, 3>>& ranges)
{
	std::vector<std::string> args {"/usr/bin/python3", "-c",
	                               "import sys, soundfile as sf, numpy as np\n"
	                               "out, _ = sf.read(sys.argv[1], dtype='int16')\n"
	                               "src, _ = sf.read(sys.argv[2], dtype='int16')\n"
	                               "v = [int(a) for a in sys.argv[3:]]\n"
	                               "same = [bool(np.array_equal(out[v[i]:v[i] + v[i + 2]], src[v[i + 1]:v[i + 1] + v[i + 2]]))"
	                               " for i in range(0, len(v), 3)]\n"
	                               "print(len(out), ' '.join('yes' if s else 'no' for s in same))\n",
	                               reduced.string (), source.string ()};
	for (const auto& range : ranges)
		for (int64 value : range)
			args.push_back (std::to_string (value));
	auto result = vdtest::runProgram (args);
	EXPECT_EQ (result.first, 0) << result.second;
	while (!result.second.empty () && result.second.back () == '\n')
		result.second.pop_back ();
	return result.second;
}

} // namespace

// "minimize": a clip whose events use less than its file goes into the copy
// as a file of the used ranges alone (0.05 s of silence between them) in its
// "Audio" folder; the project, now the copy, plays it at the same places
// from the same samples, and the source stays as it was.
TEST_F (ProjectBackupTest, MinimizeWritesTheUsedRangesAndTheCopyPlaysThemAtTheSamePlaces)
{
	const fs::path source = wave (folder.path () / "takes" / "long.wav", 48000, 2);
	PAudioClip* clip = add (source);
	auto* track = FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0));
	struct Placed
	{
		double start, offset, length;
	};
	for (const Placed& p : {Placed {96000, 1000, 500}, Placed {200000, 30000, 1000}})
	{
		auto* event = new MAudioEvent (clip);
		event->setStart (p.start);
		event->setOffset (p.offset);
		event->setLength (p.length);
		ASSERT_TRUE (track->getChildNode ()->insertChild (event));
	}
	const std::string sourceBytes = backupBytes (source);
	PSaveToFolderDialog::Options options = named (u"Small", false);
	options.minimize = true;
	ASSERT_TRUE (backUpProject (*document, services (options)));

	const fs::path reduced = target / "Audio" / "long.wav";
	const int64 gap = 2400;
	EXPECT_EQ (backupSamplesCheck (reduced, source, {{0, 1000, 501}, {501 + gap, 30000, 1001}}),
	           std::to_string (501 + gap + 1001) + " yes yes");
	EXPECT_TRUE (backupBytes (source) == sourceBytes) << "the source is untouched";
	// The short takes of the fixture were reduced too; the unused one is
	// copied whole.
	EXPECT_LT (fs::file_size (target / "Audio" / "take1.wav"), fs::file_size (project / "Audio" / "take1.wav"));
	EXPECT_TRUE (backupBytes (target / "Audio" / "unused.wav") == backupBytes (project / "Audio" / "unused.wav"));

	// The copy's project file: the events start where they did and play the
	// same samples from the reduced file.
	ProjectReadOptions read;
	read.canLoadVersion = backupAcceptsAny;
	IPtr<PArrangement> copy = readProjectFile (*cliptest::nativePath ((target / "Small.vxpr").string ()), read);
	ASSERT_TRUE (copy);
	std::vector<std::array<int64, 3>> heard;
	std::vector<double> starts;
	for (const BackupPlayed& played : backupPlayed (*copy->getRoot ()))
		if (played.file == reduced.string ())
		{
			starts.push_back (played.start);
			heard.push_back ({int64 (played.offset), played.start == 96000 ? 1000 : 30000, int64 (played.length)});
		}
	EXPECT_EQ (starts, (std::vector<double> {96000, 200000}));
	EXPECT_EQ (backupSamplesCheck (reduced, source, heard), std::to_string (501 + gap + 1001) + " yes yes");
}

// A reduced file that cannot be written whole fails the back-up: no file of
// it stays and the project keeps its files, events and offsets.
TEST_F (ProjectBackupTest, AReducedFileThatCannotBeWrittenFailsTheBackUp)
{
	const fs::path source = wave (folder.path () / "takes" / "long.wav", 48000, 2);
	PAudioClip* clip = add (source);
	auto* track = FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0));
	auto* event = new MAudioEvent (clip);
	event->setOffset (30000);
	event->setLength (1000);
	ASSERT_TRUE (track->getChildNode ()->insertChild (event));
	const std::vector<BackupPlayed> before = backupPlayed (*document->getRoot ());
	// The take was cut on disk under the open clip: its used range cannot be read.
	fs::resize_file (source, 44 + 4 * 100);
	const std::string originalPath = backupPathText (document->getPath ());
	PSaveToFolderDialog::Options options = named (u"Small", false);
	options.minimize = true;
	scope.dialogs.asked.clear ();
	EXPECT_FALSE (backUpProject (*document, services (options)));
	ASSERT_EQ (scope.dialogs.asked.size (), 1u);
	EXPECT_EQ (scope.dialogs.asked[0], u"Error during file copy! The operation must be canceled!");
	for (const auto& entry : fs::recursive_directory_iterator (target))
		EXPECT_TRUE (entry.is_directory ()) << entry.path ();
	const std::vector<BackupPlayed> after = backupPlayed (*document->getRoot ());
	ASSERT_EQ (after.size (), before.size ());
	for (size_t i = 0; i < after.size (); i++)
	{
		EXPECT_EQ (after[i].file, before[i].file);
		EXPECT_EQ (after[i].offset, before[i].offset);
	}
	EXPECT_EQ (backupPathText (document->getPath ()), originalPath);
	EXPECT_EQ (backupPathText (pool->getWorkingDirectory ()), project.string ());
}
