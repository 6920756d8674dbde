#include "app/project/projecttestsupport.h"
#include "audioformats/files/wavefile.h"

#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "pool/ppool.h"
#include "storage/farchive.h"
#include "ui/app/uapplication.h"
#include "storage/fresourcearchive.h"
#include "storage/uprogresshook.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using projecttest::makeProject;
using projecttest::ProjectScope;
using projecttest::testVersion;
using projecttest::trackNames;

std::string ioFileBytes (const std::string& path)
{
	std::ifstream in (path, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

bool ioAcceptsLive (PAppVersion* version)
{
	return version && version->application.contains (ConstString (u"Velora Dozu"), 1);
}

struct ProjectIoTest : ::testing::Test
{
	ProjectScope scope;
	vdtest::TempFolder folder;
	IPtr<PAppVersion> version = testVersion ();
	std::string file = folder.file ("Concert.vxpr");
	IPtr<FNPath> path = cliptest::nativePath (file);

	ProjectWriteOptions writeOptions ()
	{
		ProjectWriteOptions options;
		options.version = version.get ();
		options.programName.assign (u"Velora Dozu Version 1.1.1");
		return options;
	}
	ProjectReadOptions readOptions ()
	{
		ProjectReadOptions options;
		options.canLoadVersion = ioAcceptsLive;
		return options;
	}
	bool save (PArrangement& document) { return writeProjectFile (document, *path, writeOptions ()); }
	std::vector<std::u16string>& asked () { return scope.dialogs.asked; }
};

// The writer's fault hook: the stage at which to fail and the error.
int32 gIoFaultStage = 0;
int32 gIoFaultError = 0;
int32 ioFault (int32 stage, const char8*)
{
	return stage == gIoFaultStage ? gIoFaultError : 0;
}

/** The document written to the path by a write that fails for a full disk
 * once its file is written: whether it was written all the same. */
bool ioWriteOntoFullDisk (PArrangement& document, const FNPath& path, const ProjectWriteOptions& options)
{
	ProjectWriteFaults::hook () = ioFault;
	gIoFaultStage = ProjectWriteFaults::kWritten;
	gIoFaultError = ENOSPC;
	const bool written = writeProjectFile (document, path, options);
	ProjectWriteFaults::hook () = nullptr;
	return written;
}

std::filesystem::path ioPathOf (FNPath* path)
{
	if (!path)
		return {};
	String text;
	path->getFullPath (text);
	text.toMultiByte ();
	return std::filesystem::path (text.text8 ());
}

/** The wave handler registered while it lives (when it was not). */
struct IoWaveHandler
{
	bool registered = registerWaveFileHandler ();
	~IoWaveHandler ()
	{
		if (registered)
			unregisterWaveFileHandler ();
	}
};

/** The file of the project's one audio clip (empty unless it has one). */
std::filesystem::path ioTakeOf (PArrangement& document)
{
	auto* pool = FCast<PPool> (document.getRoot ()->getPoolObject ());
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	auto* clip = media.size () == 1 ? FCast<PAudioClip> (media[0]) : nullptr;
	char16 text[IPath2::kPathBufferSize] = {};
	if (!clip || !clip->getPath () || clip->getPath ()->getFullPathText (text) != kResultOk)
		return {};
	String wide (text);
	wide.toMultiByte ();
	return std::filesystem::path (wide.text8 ());
}

} // namespace

TEST_F (ProjectIoTest, SavedProjectReopensFromItsFileAndKeepsItsPath)
{
	IPtr<PArrangement> document = makeProject (2, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	EXPECT_EQ (projecttest::folderNames (folder.path ()), std::vector<std::string>{"Concert.vxpr"});
	ASSERT_TRUE (document->getPath ());
	EXPECT_EQ (document->getPath ()->fullPath (), path->fullPath ());
	EXPECT_FALSE (document->hasUnsavedChanges (false));

	IPtr<PArrangement> reopened = readProjectFile (*path, readOptions ());
	ASSERT_TRUE (reopened);
	EXPECT_EQ (trackNames (*reopened->getRoot ()), trackNames (*document->getRoot ()));
	ASSERT_TRUE (reopened->getFileVersion ());
	EXPECT_TRUE (reopened->getFileVersion ()->matches (*version));
	EXPECT_EQ (reopened->getPath ()->fullPath (), path->fullPath ());
	EXPECT_TRUE (asked ().empty ());
}

// The form follows the target's type: the Save As dialog gives a path that
// carries the document type itself, which shares the XML type's MIME type;
// that path is written in the binary form as Save writes it (the XML form,
// without the media attributes, went into the "vxpr"), and only a path of
// the XML project type gets the XML form. Both open again.
TEST_F (ProjectIoTest, APathOfTheDocumentTypeIsWrittenBinaryAndOnlyTheXmlTypeAsXml)
{
	IPtr<PArrangement> document = makeProject (2, folder.path ().string ());
	struct Case
	{
		const char8* name;
		const FFileType& type;
		const char8* head;
	};
	const Case cases[] = {{"Chosen.vxpr", ProjectFile::documentType (), "RIFF"},
	                      {"Plain.vxpr", FFileType (), "RIFF"},
	                      {"Exchange.korvathen-project", ProjectFile::xmlType (), "<?xml"}};
	for (const Case& c : cases)
	{
		const std::string file = folder.file (c.name);
		IPtr<FNPath> target = cliptest::nativePath (file);
		if (c.type.isSet ())
			target->setFileType (c.type);
		ASSERT_TRUE (writeProjectFile (*document, *target, writeOptions ())) << c.name;
		EXPECT_EQ (ioFileBytes (file).substr (0, std::string (c.head).size ()), c.head) << c.name;
		IPtr<PArrangement> reopened = readProjectFile (*cliptest::nativePath (file), readOptions ());
		ASSERT_TRUE (reopened) << c.name;
		EXPECT_EQ (trackNames (*reopened->getRoot ()), trackNames (*document->getRoot ())) << c.name;
	}
	EXPECT_TRUE (ProjectFile::isXmlType (ProjectFile::xmlType ()));
	EXPECT_FALSE (ProjectFile::isXmlType (ProjectFile::documentType ()));
	EXPECT_TRUE (ProjectFile::documentType ().matches (ProjectFile::xmlType ())) << "the shared MIME type";
}

TEST_F (ProjectIoTest, AFailedWriteLeavesThePreviousFileWholeAndNoSibling)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	const std::string before = ioFileBytes (file);
	document->getRoot ()->getTrackList ()->insertChild (
	    new MAudioTrackEvent (document->getRoot (), MTrackConnection (), u"Late"));
	document->setModified ();

	// A full disk, injected after the form was written; then a real write
	// error (files may not grow beyond a few bytes).
	ProjectWriteFaults::hook () = ioFault;
	gIoFaultStage = ProjectWriteFaults::kWritten;
	gIoFaultError = ENOSPC;
	EXPECT_FALSE (save (*document));
	ProjectWriteFaults::hook () = nullptr;
	{
		vdtest::FileSizeLimit limit (64);
		EXPECT_FALSE (save (*document));
	}
	EXPECT_EQ (ioFileBytes (file), before);
	EXPECT_EQ (projecttest::folderNames (folder.path ()), std::vector<std::string>{"Concert.vxpr"});
	// Its changes are in no file: the project still looks changed.
	EXPECT_TRUE (document->hasUnsavedChanges (false));
	ASSERT_EQ (asked ().size (), 2u);
	EXPECT_NE (asked ()[0].find (u"This disk is full."), std::u16string::npos);
	EXPECT_NE (asked ()[0].find (u"The previous version of the project has been left unchanged."), std::u16string::npos);

	// A first save that fails leaves nothing behind.
	asked ().clear ();
	IPtr<PArrangement> fresh = makeProject (1, folder.path ().string ());
	IPtr<FNPath> other = cliptest::nativePath (folder.file ("New.vxpr"));
	{
		vdtest::FileSizeLimit limit (64);
		EXPECT_FALSE (writeProjectFile (*fresh, *other, writeOptions ()));
	}
	EXPECT_EQ (projecttest::folderNames (folder.path ()), std::vector<std::string>{"Concert.vxpr"});
	ASSERT_EQ (asked ().size (), 1u);
	EXPECT_NE (asked ()[0].find (u"No new project could be created."), std::u16string::npos);
}

TEST_F (ProjectIoTest, AFailedRenameKeepsThePreviousFileAndMovesTheDocumentToTheNewOne)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	const std::string before = ioFileBytes (file);
	ProjectWriteFaults::hook () = ioFault;
	gIoFaultStage = ProjectWriteFaults::kBeforeRename;
	gIoFaultError = EACCES;
	EXPECT_TRUE (save (*document));
	ProjectWriteFaults::hook () = nullptr;
	EXPECT_EQ (ioFileBytes (file), before);
	EXPECT_EQ (projecttest::folderNames (folder.path ()), (std::vector<std::string>{"Concert-01.vxpr", "Concert.vxpr"}));
	EXPECT_EQ (String (document->getPath ()->getName ()), String (u"Concert-01.vxpr"));
	ASSERT_EQ (asked ().size (), 1u);
	EXPECT_NE (asked ()[0].find (u"It has been stored as new file \"Concert-01.vxpr\" instead!"), std::u16string::npos);
}

TEST_F (ProjectIoTest, AReadOnlyFolderFailsTheSaveAndLeavesTheFile)
{
	if (::geteuid () == 0)
		GTEST_SKIP () << "root may write into read-only folders";
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	const std::string before = ioFileBytes (file);
	ASSERT_EQ (::chmod (folder.path ().c_str (), 0555), 0);
	EXPECT_FALSE (save (*document));
	::chmod (folder.path ().c_str (), 0755);
	EXPECT_EQ (ioFileBytes (file), before);
	EXPECT_EQ (projecttest::folderNames (folder.path ()), std::vector<std::string>{"Concert.vxpr"});
	ASSERT_EQ (asked ().size (), 1u);
	EXPECT_NE (asked ()[0].find (u"The project could not be saved, because:\n"), std::u16string::npos);
}

TEST_F (ProjectIoTest, AProcessKilledWhileSavingLeavesThePreviousFileWhole)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	const std::string before = ioFileBytes (file);
	for (int32 stage : {int32 (ProjectWriteFaults::kWritten), int32 (ProjectWriteFaults::kBeforeRename)})
	{
		SCOPED_TRACE (stage);
		gIoFaultStage = stage;
		const pid_t child = ::fork ();
		ASSERT_GE (child, 0);
		if (child == 0)
		{
			// The child dies at the stage, as under SIGKILL.
			ProjectWriteFaults::hook () = [] (int32 at, const char8*) -> int32 {
				if (at == gIoFaultStage)
					::kill (::getpid (), SIGKILL);
				return 0;
			};
			save (*document);
			::_exit (0);
		}
		int status = 0;
		ASSERT_EQ (::waitpid (child, &status, 0), child);
		EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
		EXPECT_EQ (ioFileBytes (file), before);
		IPtr<PArrangement> reopened = readProjectFile (*path, readOptions ());
		EXPECT_TRUE (reopened);
	}
}

TEST_F (ProjectIoTest, AFileOfAnotherProgramAsksBeforeItIsOverwritten)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	IPtr<PAppVersion> other = testVersion (u"Velora Dozu", 400);
	other->version.assign (u"Version 1.0");
	// (answer, saved, file names afterwards)
	struct Case
	{
		int32 answer;
		bool saved;
		const char* pathAfter;
	} cases[] = {{3, false, "Concert.vxpr"}, {0, false, "Concert.vxpr"}, {1, true, "Concert-01.vxpr"}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.answer);
		document->setPath (path.get ());
		document->setFileVersion (other.get ());
		asked ().clear ();
		scope.dialogs.answers = {c.answer};
		EXPECT_EQ (save (*document), c.saved);
		ASSERT_EQ (asked ().size (), 1u);
		EXPECT_NE (asked ()[0].find (u"created with Velora Dozu Version 1.0"), std::u16string::npos);
		EXPECT_EQ (String (document->getPath ()->getName ()), String (c.pathAfter));
	}
	// After "Overwrite" the record is dropped: the next save asks nothing.
	document->setPath (path.get ());
	document->setFileVersion (other.get ());
	scope.dialogs.answers = {2};
	asked ().clear ();
	EXPECT_TRUE (save (*document));
	EXPECT_FALSE (document->getFileVersion ());
	EXPECT_TRUE (save (*document));
	EXPECT_EQ (asked ().size (), 1u);
}

TEST_F (ProjectIoTest, AReadOnlyFileIsNeverOverwritten)
{
	if (::geteuid () == 0)
		GTEST_SKIP () << "root may write read-only files";
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	const std::string before = ioFileBytes (file);
	ASSERT_EQ (::chmod (file.c_str (), 0444), 0);
	scope.dialogs.answers = {2};
	EXPECT_FALSE (save (*document));
	EXPECT_EQ (ioFileBytes (file), before);
	scope.dialogs.answers = {1};
	EXPECT_TRUE (save (*document));
	EXPECT_EQ (ioFileBytes (file), before);
	EXPECT_EQ (String (document->getPath ()->getName ()), String (u"Concert-01.vxpr"));
	ASSERT_EQ (asked ().size (), 2u);
	EXPECT_NE (asked ()[0].find (u"The project file is read only!"), std::u16string::npos);
}

// An unattended save (the system ends the program; nobody may answer) asks
// nothing: another program version's file and a read-only file are kept,
// the project going to a new file beside them; a failed replace and a
// failed write are not shown either. Each says what happened in the
// report instead.
TEST_F (ProjectIoTest, AnUnattendedSaveAsksNothingAndReportsWhatItDid)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	const std::string before = ioFileBytes (file);
	IPtr<PAppVersion> other = testVersion (u"Velora Dozu", 400);
	other->version.assign (u"Version 1.0");
	enum Way
	{
		kOtherVersion,
		kReadOnly,
		kRenameFails,
		kDiskFull
	};
	struct Case
	{
		Way way;
		bool saved;
		const char* pathAfter;
		const char16* reported;
	} cases[] = {
	    {kOtherVersion, true, "Concert-01.vxpr", u"saved as the new file \"Concert-01.vxpr\" beside its file, because the "
	                                             u"project file was written by another program version"},
	    {kReadOnly, true, "Concert-01.vxpr", u"because the project file is read only."},
	    {kRenameFails, true, "Concert-01.vxpr", u"It has been stored as new file \"Concert-01.vxpr\" instead!"},
	    {kDiskFull, false, "Concert.vxpr", u"The previous version of the project has been left unchanged."},
	};
	PSaveContext& context = PSaveContext::current ();
	for (const Case& c : cases)
	{
		SCOPED_TRACE (int (c.way));
		if (c.way == kReadOnly && ::geteuid () == 0)
			continue; // root may write read-only files
		document->setPath (path.get ());
		document->setModified ();
		if (c.way == kOtherVersion)
			document->setFileVersion (other.get ());
		if (c.way == kReadOnly)
		{
			ASSERT_EQ (::chmod (file.c_str (), 0444), 0);
		}
		if (c.way == kRenameFails || c.way == kDiskFull)
		{
			ProjectWriteFaults::hook () = ioFault;
			gIoFaultStage = c.way == kRenameFails ? ProjectWriteFaults::kBeforeRename : ProjectWriteFaults::kWritten;
			gIoFaultError = c.way == kRenameFails ? EACCES : ENOSPC;
		}
		asked ().clear ();
		context.unattended = true;
		context.unattendedReport = String ();
		const bool saved = save (*document);
		context.unattended = false;
		ProjectWriteFaults::hook () = nullptr;
		::chmod (file.c_str (), 0644);
		EXPECT_EQ (saved, c.saved);
		EXPECT_TRUE (asked ().empty ()) << "nothing asked, nothing shown";
		EXPECT_EQ (ioFileBytes (file), before) << "the project's own file stays as it was";
		EXPECT_EQ (String (document->getPath ()->getName ()), String (c.pathAfter));
		String report (context.unattendedReport);
		report.toWideString ();
		EXPECT_NE (std::u16string (report.text16 ()).find (c.reported), std::u16string::npos) << report.text8 ();
		std::filesystem::remove (folder.file ("Concert-01.vxpr"));
	}
	context.unattendedReport = String ();
	// Attended again: the next save asks as before.
	document->setPath (path.get ());
	document->setFileVersion (other.get ());
	scope.dialogs.answers = {3};
	EXPECT_FALSE (save (*document));
	EXPECT_EQ (asked ().size (), 1u);
}

TEST_F (ProjectIoTest, FailedOpensReleaseTheRecordingLockAndSayWhy)
{
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	IPtr<PAppVersion> foreign = testVersion (u"Pellix", 500);
	ProjectWriteOptions options = writeOptions ();
	options.version = foreign.get ();
	IPtr<FNPath> foreignPath = cliptest::nativePath (folder.file ("Other.vxpr"));
	ASSERT_TRUE (writeProjectFile (*document, *foreignPath, options));
	{
		std::ofstream (folder.file ("Broken.vxpr")) << "RIFF\x10\0\0\0VLRAjunkjunk";
	}
	// (file, message)
	struct Case
	{
		const char* name;
		const char16* message;
	} cases[] = {
	    {"Missing.vxpr", u"Cannot open project file \"Missing.vxpr\" !"},
	    {"Broken.vxpr", u"Invalid project file \"Broken.vxpr\" !"},
	    {"Other.vxpr", u"Project \"Other.vxpr\" was created with Pellix Version 1.1.1.\nThis program version cannot load it."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		asked ().clear ();
		EXPECT_FALSE (readProjectFile (*cliptest::nativePath (folder.file (c.name)), readOptions ()));
		EXPECT_FALSE (recorder.getPreloadThread ().isSuspended ());
		ASSERT_EQ (asked ().size (), 1u);
		EXPECT_EQ (asked ()[0], std::u16string (c.message));
	}
	KPXRecorder::setInstance (nullptr);
}

TEST_F (ProjectIoTest, ANewerBackupIsOfferedBeforeTheProjectOpens)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	ASSERT_TRUE (save (*document));
	const std::string backup = folder.file ("Concert.bak");
	auto makeBackup = [&] (bool newer) {
		std::filesystem::copy_file (file, backup, std::filesystem::copy_options::overwrite_existing);
		auto projectTime = std::filesystem::last_write_time (file);
		std::filesystem::last_write_time (backup, projectTime + std::chrono::seconds (newer ? 60 : -60));
	};
	// (answers) -> file to open, backup left
	makeBackup (false);
	EXPECT_EQ (checkNewerBackup (*path)->fullPath (), path->fullPath ());
	EXPECT_TRUE (asked ().empty ());

	makeBackup (true);
	scope.dialogs.answers = {2, 2}; // No, Keep
	EXPECT_EQ (checkNewerBackup (*path)->fullPath (), path->fullPath ());
	EXPECT_TRUE (std::filesystem::exists (backup));
	scope.dialogs.answers = {2, 1}; // No, Delete
	EXPECT_EQ (checkNewerBackup (*path)->fullPath (), path->fullPath ());
	EXPECT_FALSE (std::filesystem::exists (backup));

	makeBackup (true);
	asked ().clear ();
	scope.dialogs.answers = {1}; // Open
	IPtr<FNPath> opened = checkNewerBackup (*path);
	ASSERT_TRUE (opened);
	EXPECT_EQ (String (opened->getName ()), String (u"Concert-01.vxpr"));
	EXPECT_FALSE (std::filesystem::exists (backup));
	EXPECT_TRUE (std::filesystem::exists (folder.file ("Concert-01.vxpr")));
	ASSERT_EQ (asked ().size (), 2u);
	EXPECT_EQ (asked ()[1], u"This backup project \"Concert.bak\" will be renamed \"Concert-01.vxpr\"");
	EXPECT_TRUE (readProjectFile (*opened, readOptions ()));
}

TEST_F (ProjectIoTest, AProjectWithoutDeviceSettingsIsNotWritten)
{
	IPtr<PArrangement> document = makeProject (1, folder.path ().string ());
	document->getRoot ()->setSetupAttributes (nullptr);
	EXPECT_FALSE (save (*document));
	EXPECT_TRUE (projecttest::folderNames (folder.path ()).empty ());
	ASSERT_EQ (asked ().size (), 1u);
	EXPECT_EQ (asked ()[0], u"The project could not be saved, because:\nThe project is corrupt!\nNo new project could be created.");
	// The XML form is written without them.
	IPtr<FNPath> xml = cliptest::nativePath (folder.file ("Concert.korvathen-project"));
	EXPECT_TRUE (writeProjectFile (*document, *xml, writeOptions ()));
	IPtr<PArrangement> back = readProjectFile (*xml, readOptions ());
	ASSERT_TRUE (back);
	EXPECT_EQ (trackNames (*back->getRoot ()), trackNames (*document->getRoot ()));
}

TEST_F (ProjectIoTest, AProjectPackUnpacksIntoItsOwnFolderAndOpens)
{
	IPtr<PArrangement> document = makeProject (2, folder.path ().string ());
	std::filesystem::create_directories (folder.path () / "source");
	IPtr<FNPath> xml = cliptest::nativePath (folder.file ("source/Song.korvathen-project"));
	ASSERT_TRUE (writeProjectFile (*document, *xml, writeOptions ()));
	IPtr<FNPath> pack = cliptest::nativePath (folder.file ("Song.korvathen-project-pack"));
	{
		IPtr<FResourceArchive> archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (*pack));
		ASSERT_TRUE (archive->packFolder (*cliptest::nativePath (folder.file ("source"), FPath::kFolder),
		                                  FResourceArchive::kIncludeSubfolders, nullptr, nullptr));
		archive->close ();
	}
	std::filesystem::create_directories (folder.path () / "out");
	IPtr<FNPath> out = cliptest::nativePath (folder.file ("out"), FPath::kFolder);
	IPtr<PArrangement> opened = openProjectPack (*pack, *out, readOptions ());
	ASSERT_TRUE (opened);
	EXPECT_EQ (trackNames (*opened->getRoot ()), trackNames (*document->getRoot ()));
	EXPECT_TRUE (std::filesystem::exists (folder.path () / "out" / "Song" / "Song.korvathen-project"));
	EXPECT_TRUE (asked ().empty ());

	// The folder is there already: use it (nothing extracted), a new one, or stop.
	scope.dialogs.answers = {2};
	EXPECT_TRUE (openProjectPack (*pack, *out, readOptions ()));
	scope.dialogs.answers = {3};
	EXPECT_FALSE (openProjectPack (*pack, *out, readOptions ()));
	scope.dialogs.answers = {1};
	EXPECT_TRUE (openProjectPack (*pack, *out, readOptions ()));
	EXPECT_TRUE (std::filesystem::exists (folder.path () / "out" / "Song-01"));

	// A pack without a project says so.
	std::filesystem::remove (folder.path () / "source" / "Song.korvathen-project");
	std::ofstream (folder.path () / "source" / "notes.txt") << "no project";
	IPtr<FNPath> empty = cliptest::nativePath (folder.file ("Empty.korvathen-project-pack"));
	{
		IPtr<FResourceArchive> archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (*empty));
		ASSERT_TRUE (archive->packFolder (*cliptest::nativePath (folder.file ("source"), FPath::kFolder),
		                                  FResourceArchive::kIncludeSubfolders, nullptr, nullptr));
		archive->close ();
	}
	asked ().clear ();
	EXPECT_FALSE (openProjectPack (*empty, *out, readOptions ()));
	ASSERT_EQ (asked ().size (), 1u);
	EXPECT_EQ (asked ()[0], u"This pack does not contain a project.");
}

namespace {

// The read's progress hooks: how many were made and whether the next one
// cancels at once.
int32 gIoProgressMade = 0;
bool gIoProgressCancels = false;
struct IoCancellingHook : UProgressHook
{
	bool flag = false;
	IoCancellingHook () { setCancelFlag (&flag); }
	void setValue (int32 value) override
	{
		UProgressHook::setValue (value);
		flag = gIoProgressCancels;
	}
};
UProgressHook* ioProgress (const char16*, const char16*)
{
	gIoProgressMade++;
	return new IoCancellingHook;
}

} // namespace

TEST_F (ProjectIoTest, OnlyFilesAbove409600BytesShowAProgressThatCanCancelTheRead)
{
	ProjectReadProgress::Factory previous = std::exchange (ProjectReadProgress::factory (), ioProgress);
	struct Case
	{
		int64 size;
		bool cancels;
		int32 hooks;
		bool alerted; ///< "Invalid project file": the bytes are no project
	};
	for (const Case& c : {Case{409600, false, 0, true}, Case{409601, false, 1, true}, Case{409601, true, 1, false}})
	{
		SCOPED_TRACE (c.size);
		{
			std::ofstream out (file, std::ios::binary | std::ios::trunc);
			out << std::string (size_t (c.size), 'x');
		}
		gIoProgressMade = 0;
		gIoProgressCancels = c.cancels;
		asked ().clear ();
		EXPECT_FALSE (readProjectFile (*path, readOptions ()));
		EXPECT_EQ (gIoProgressMade, c.hooks);
		EXPECT_EQ (!asked ().empty (), c.alerted);
	}
	ProjectReadProgress::factory () = previous;
}

TEST (ProjectArchiveErrorHook, DamageSetsTheMessageAndOptionalComponentsBecomeWarningsOnce)
{
	uitest::HeadlessScope headless;
	auto held = adoptPtr (new UApplication (1, "Hook Test"));
	UApplication* application = UApplication::getCurrent ();
	ASSERT_EQ (application, held.get ());
	application->setCollectWarnings (true);
	application->clearWarnings ();
	const std::u16string damaged = u"Parts of the project file are invalid. The file could not be loaded completely!";
	const std::u16string warp = u"The warp algorithm preset of one or several audio clip(s) is not supported by this "
	                            u"program version. Preset(s) will be set to default.";
	// (code, class, message after, warnings after): damage sets the message;
	// unknown classes of optional components warn once per kind, other
	// unknown classes and other codes pass.
	struct Case
	{
		int32 code;
		const char* className;
		bool message;
		int32 warnings;
	} cases[] = {
	    {FArchive::kUnknownClass, "PMysteryThing", false, 0},
	    {FArchive::kUnknownClass, "KpxWarpPresetElastic", false, 1},
	    {FArchive::kWrongClass, "kpxtimestretchpreset", false, 1}, // the same kind: once
	    {FArchive::kUnknownClass, "PVideoTrackEvent", false, 2},
	    {FArchive::kUnknownClass, nullptr, false, 2},
	    {-5, "PVideoTrackEvent", false, 2},
	    {FArchive::kNegativeLength, nullptr, true, 2},
	    {FArchive::kStreamFailure, nullptr, true, 2},
	};
	PSeqArchiveErrorHook hook;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.className ? c.className : "-");
		hook.onArchiveError (c.code, c.className);
		EXPECT_EQ (!hook.message.isEmpty (), c.message);
		if (c.message)
		{
			EXPECT_EQ (std::u16string (hook.message.text16 ()), damaged);
		}
		EXPECT_EQ (application->countWarnings (), c.warnings);
	}
	EXPECT_EQ (std::u16string (application->getWarning (0)), warp);
	EXPECT_STREQ (PSeqArchiveErrorHook::optionalComponentKey ("PMysteryThing"), nullptr);
	EXPECT_STREQ (PSeqArchiveErrorHook::optionalComponentKey ("WARPPRESET"), "warpPreset");
	application->clearWarnings ();
	application->setCollectWarnings (false);
}

TEST (ProjectOpenHold, HoldsTheRecordingLockAndTheEditorGuardWhileItLives)
{
	ProjectScope scope;
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance (true);
	ASSERT_TRUE (manager);
	{
		ProjectOpenHold outer;
		{
			ProjectOpenHold inner;
			EXPECT_TRUE (recorder.getPreloadThread ().isSuspended ());
			EXPECT_TRUE (manager->isEditorOpeningSuspended ());
		}
		// Nested holds count: the outer one still holds.
		EXPECT_TRUE (recorder.getPreloadThread ().isSuspended ());
		EXPECT_TRUE (manager->isEditorOpeningSuspended ());
	}
	EXPECT_FALSE (recorder.getPreloadThread ().isSuspended ());
	EXPECT_FALSE (manager->isEditorOpeningSuspended ());
	KPXRecorder::setInstance (nullptr);
}

TEST_F (ProjectIoTest, AMovedOrCopiedProjectRecordsIntoItsOwnFolder)
{
	namespace fs = std::filesystem;
	const fs::path original = folder.path () / "Original";
	const fs::path take = fs::path ("Audio") / "take.wav";
	IPtr<FNPath> originalFile = cliptest::nativePath ((original / "Song.vxpr").string ());
	IoWaveHandler waveHandler;
	{
		IPtr<PArrangement> document = makeProject (1, original.string ());
		auto* pool = FCast<PPool> (document->getRoot ()->getPoolObject ());
		ASSERT_TRUE (pool);
		std::vector<IPtr<PMediaDescriptor>> media;
		ASSERT_TRUE (pooltest::writeWave (original / take, 480, 1, 48000.f));
		projecttest::addClip (*pool, original / take, media);
		ASSERT_TRUE (writeProjectFile (*document, *originalFile, writeOptions ()));
	}
	const std::string saved = ioFileBytes ((original / "Song.vxpr").string ());
	auto audioFolderOf = [] (PArrangement& document) {
		auto* pool = FCast<PPool> (document.getRoot ()->getPoolObject ());
		IPtr<FNPath> audio = IPtr<FNPath>::adopt (pool ? pool->getAudioFolder () : nullptr);
		return ioPathOf (audio.get ());
	};
	auto takeOf = ioTakeOf;

	// Opened where it was saved (once): nothing asked, nothing changed, and
	// its save gives the same bytes.
	{
		pooltest::ScriptedAlerts answers ({});
		IPtr<PArrangement> opened = readProjectFile (*originalFile, readOptions ());
		ASSERT_TRUE (opened);
		EXPECT_TRUE (answers.texts.empty ());
		EXPECT_EQ (audioFolderOf (*opened), original / "Audio");
		ASSERT_TRUE (writeProjectFile (*opened, *originalFile, writeOptions ()));
		EXPECT_EQ (ioFileBytes ((original / "Song.vxpr").string ()), saved);
		// Saved under a new name in another folder, it opens there without
		// a question: the file stores where it was written.
		IPtr<FNPath> elsewhere = cliptest::nativePath ((folder.path () / "Elsewhere" / "Other.vxpr").string ());
		fs::create_directories (folder.path () / "Elsewhere");
		ASSERT_TRUE (writeProjectFile (*opened, *elsewhere, writeOptions ()));
		IPtr<PArrangement> reopened = readProjectFile (*elsewhere, readOptions ());
		ASSERT_TRUE (reopened);
		EXPECT_TRUE (answers.texts.empty ());
		EXPECT_FALSE (reopened->hasUnsavedChanges (false));
	}

	// A copy (the original still there) asks which folder it works in.
	// "New (1)" records into the copy's audio folder; "Old (2)" keeps the
	// original's but reads the copy's files; "Cancel" leaves the folder as
	// read and the project still opens. Without anybody to ask, the copy
	// takes its own folder. A place taken over is kept by a save alone: the
	// project counts as unsaved (not for the auto save, whose backup keeps
	// no place) until then; a cancelled one does not.
	const fs::path copy = folder.path () / "Copy";
	fs::copy (original, copy, fs::copy_options::recursive);
	IPtr<FNPath> copyFile = cliptest::nativePath ((copy / "Song.vxpr").string ());
	struct Case
	{
		int32 answer;
		bool interactive;
		fs::path audio, take;
	};
	for (const Case& c : {Case {1, true, copy / "Audio", copy / take}, Case {2, true, original / "Audio", copy / take},
	                      Case {3, true, original / "Audio", original / take},
	                      Case {0, false, copy / "Audio", copy / take}})
	{
		SCOPED_TRACE (c.answer);
		pooltest::ScriptedAlerts answers ({c.answer});
		ProjectReadOptions options = readOptions ();
		options.interactive = c.interactive;
		IPtr<PArrangement> opened = readProjectFile (*copyFile, options);
		ASSERT_TRUE (opened);
		if (c.interactive)
		{
			ASSERT_EQ (answers.texts.size (), 1u);
			EXPECT_EQ (answers.texts[0],
			           "The project file has been moved!\nPlease confirm the project working directory!\n\n"
			           "Document path is: " +
			               (copy / "Song.vxpr").string () + "\n\nNew (1):\t" + copy.string () +
			               "\nOld (2):\t" + original.string ());
		}
		else
			EXPECT_TRUE (answers.texts.empty ());
		EXPECT_EQ (audioFolderOf (*opened), c.audio);
		EXPECT_EQ (takeOf (*opened), c.take);
		EXPECT_EQ (ioPathOf (opened->getPath ()), copy / "Song.vxpr");
		EXPECT_EQ (opened->hasUnsavedChanges (false), c.answer != 3);
		EXPECT_FALSE (opened->hasUnsavedChanges (true));
	}
	EXPECT_EQ (ioFileBytes ((original / "Song.vxpr").string ()), saved); // the original untouched

	// "New (1)" and a save: the copy opens as its own project from then on,
	// asking nothing; a save that fails keeps it unsaved.
	{
		pooltest::ScriptedAlerts answers ({1});
		IPtr<PArrangement> opened = readProjectFile (*copyFile, readOptions ());
		ASSERT_TRUE (opened);
		ASSERT_TRUE (opened->hasUnsavedChanges (false));
		EXPECT_FALSE (ioWriteOntoFullDisk (*opened, *copyFile, writeOptions ()));
		EXPECT_TRUE (opened->hasUnsavedChanges (false));
		ASSERT_TRUE (writeProjectFile (*opened, *copyFile, writeOptions ()));
		EXPECT_FALSE (opened->hasUnsavedChanges (false));
	}
	{
		pooltest::ScriptedAlerts answers ({});
		IPtr<PArrangement> opened = readProjectFile (*copyFile, readOptions ());
		ASSERT_TRUE (opened);
		EXPECT_TRUE (answers.texts.empty ());
		EXPECT_EQ (audioFolderOf (*opened), copy / "Audio");
		EXPECT_EQ (takeOf (*opened), copy / take);
		EXPECT_FALSE (opened->hasUnsavedChanges (false));
	}
	EXPECT_EQ (ioFileBytes ((original / "Song.vxpr").string ()), saved);

	// Moved as a whole (the original gone): no question, its own folder.
	const fs::path moved = folder.path () / "Moved";
	fs::rename (original, moved);
	{
		pooltest::ScriptedAlerts answers ({});
		IPtr<PArrangement> opened = readProjectFile (*cliptest::nativePath ((moved / "Song.vxpr").string ()), readOptions ());
		ASSERT_TRUE (opened);
		EXPECT_TRUE (answers.texts.empty ());
		EXPECT_EQ (audioFolderOf (*opened), moved / "Audio");
		EXPECT_EQ (takeOf (*opened), moved / take);
		EXPECT_TRUE (opened->hasUnsavedChanges (false));
	}
}

// A save into another folder takes the project's folder along when the
// folder was its file's: the file stores the new folder (and the next
// takes go into its Audio folder), the takes recorded before stay
// referenced where they are; a failed write leaves the folder as it was and
// removes nothing it did not make. A copy kept on its old folder on purpose
// ("Old (2)") keeps it.
TEST_F (ProjectIoTest, ASaveIntoAnotherFolderTakesTheProjectsFolderAlongWhereItWasTheFilesFolder)
{
	namespace fs = std::filesystem;
	const fs::path original = folder.path () / "Original";
	const fs::path take = original / "Audio" / "take.wav";
	IPtr<FNPath> originalFile = cliptest::nativePath ((original / "Song.vxpr").string ());
	IoWaveHandler waveHandler;
	auto workingOf = [] (PArrangement& document) { return ioPathOf (document.getRoot ()->getWorkingDirectoryPath ()); };
	auto takeOf = ioTakeOf;
	{
		IPtr<PArrangement> document = makeProject (1, original.string ());
		auto* pool = FCast<PPool> (document->getRoot ()->getPoolObject ());
		ASSERT_TRUE (pool);
		std::vector<IPtr<PMediaDescriptor>> media;
		ASSERT_TRUE (pooltest::writeWave (take, 480, 1, 48000.f));
		projecttest::addClip (*pool, take, media);
		ASSERT_TRUE (writeProjectFile (*document, *originalFile, writeOptions ()));
		EXPECT_EQ (workingOf (*document), original) << "saved in its own folder";
	}
	pooltest::ScriptedAlerts answers ({});
	IPtr<PArrangement> opened = readProjectFile (*originalFile, readOptions ());
	ASSERT_TRUE (opened);
	const fs::path elsewhere = folder.path () / "Elsewhere";
	fs::create_directories (elsewhere);
	IPtr<FNPath> elsewhereFile = cliptest::nativePath ((elsewhere / "Other.vxpr").string ());
	opened->setModified ();
	EXPECT_FALSE (ioWriteOntoFullDisk (*opened, *elsewhereFile, writeOptions ()));
	EXPECT_EQ (workingOf (*opened), original) << "a failed write keeps the folder";
	EXPECT_EQ (projecttest::folderNames (elsewhere), std::vector<std::string> {});
	ASSERT_TRUE (writeProjectFile (*opened, *elsewhereFile, writeOptions ()));
	EXPECT_EQ (workingOf (*opened), elsewhere);
	EXPECT_EQ (takeOf (*opened), take) << "the take recorded before stays where it is";
	{
		IPtr<PArrangement> reopened = readProjectFile (*elsewhereFile, readOptions ());
		ASSERT_TRUE (reopened);
		EXPECT_EQ (workingOf (*reopened), elsewhere) << "the file stores its own folder";
		EXPECT_EQ (takeOf (*reopened), take);
		EXPECT_FALSE (reopened->hasUnsavedChanges (false));
	}
	EXPECT_TRUE (answers.texts.empty ());

	// A copy whose question was answered "Old (2)" works in the original's
	// folder: saved as into a third folder, it still does.
	const fs::path copy = folder.path () / "Copy";
	fs::copy (original, copy, fs::copy_options::recursive);
	pooltest::ScriptedAlerts old ({2});
	IPtr<PArrangement> kept = readProjectFile (*cliptest::nativePath ((copy / "Song.vxpr").string ()), readOptions ());
	ASSERT_TRUE (kept);
	ASSERT_EQ (workingOf (*kept), original);
	const fs::path third = folder.path () / "Third";
	fs::create_directories (third);
	ASSERT_TRUE (writeProjectFile (*kept, *cliptest::nativePath ((third / "Song.vxpr").string ()), writeOptions ()));
	EXPECT_EQ (workingOf (*kept), original);
}

// A track's own record folder (one given apart from the project's) goes
// along with the project's folder where it lay inside it, made at the same
// place in the new one, so that the track's next takes are in the new
// folder too; one elsewhere stays where the user put it, and a failed write
// puts every one back. Without it, such a track went on recording into the
// old folder for the rest of the session.
TEST_F (ProjectIoTest, ASaveIntoAnotherFolderTakesTheTracksOwnRecordFoldersInsideItAlong)
{
	namespace fs = std::filesystem;
	const fs::path original = folder.path () / "Original";
	const fs::path elsewhere = folder.path () / "Elsewhere";
	IPtr<FNPath> originalFile = cliptest::nativePath ((original / "Song.vxpr").string ());
	IPtr<FNPath> elsewhereFile = cliptest::nativePath ((elsewhere / "Song.vxpr").string ());
	{
		IPtr<PArrangement> document = makeProject (1, original.string ());
		ASSERT_TRUE (writeProjectFile (*document, *originalFile, writeOptions ()));
	}
	IPtr<PArrangement> opened = readProjectFile (*originalFile, readOptions ());
	ASSERT_TRUE (opened);
	// The running system: the recorder with the tracks' channels and the
	// device following the opened project (its takes in "Audio").
	struct Devices
	{
		KPXRecorder recorder;
		IPtr<KpxDeck> deck;
		MRoot* active = nullptr;
		std::vector<std::unique_ptr<KpxChannelRecord>> channels;
		Devices () { KPXRecorder::setInstance (&recorder); }
		~Devices ()
		{
			for (auto& channel : channels)
				recorder.removeChannel (channel.get ());
			if (deck)
				deck->projectDeactivated (active);
			deck = nullptr;
			KPXRecorder::setInstance (nullptr);
		}
	} devices;
	devices.deck = adoptPtr (new KpxDeck);
	devices.active = opened->getRoot ();
	devices.deck->projectActivated (devices.active);
	struct Case
	{
		const char* what;
		fs::path own;       ///< the track's own folder; empty: none
		fs::path after;     ///< its own folder after the save; empty: none
		fs::path nextTakes; ///< where its next take goes after the save; empty: nowhere
		fs::path link = {}; ///< made first: a link to linkTo
		fs::path linkTo = {};
		bool gone = false; ///< removed once the track has it
	};
	// How the track's folder was named: through a link into the project's
	// folder, or one inside it by name leading elsewhere; with a "..", a
	// doubled or a trailing "/". Before, the folders were matched by their
	// texts alone. A folder gone from the disk meanwhile stays as it was:
	// it followed by its name, and a failed write could not put it back
	// (a track takes only an existing folder), so the track was left on a
	// folder the undone move removed.
	const fs::path outside = folder.path () / "Outside";
	const Case cases[] = {
	    {"a folder inside the project's follows", original / "Takes" / "Drums", elsewhere / "Takes" / "Drums",
	     elsewhere / "Takes" / "Drums"},
	    {"the project's own Audio folder follows", original / "Audio", elsewhere / "Audio", elsewhere / "Audio"},
	    {"a folder outside stays", folder.path () / "Outside", folder.path () / "Outside", folder.path () / "Outside"},
	    {"a folder whose name only begins as the project's stays", folder.path () / "Original Takes",
	     folder.path () / "Original Takes", folder.path () / "Original Takes"},
	    {"no own folder records into the project's", {}, {}, elsewhere / "Audio"},
	    {"a folder reached through a link into the project's follows", folder.path () / "LinkIn" / "Bass",
	     elsewhere / "Linked" / "Bass", elsewhere / "Linked" / "Bass", folder.path () / "LinkIn", original / "Linked"},
	    {"a folder inside by name, a link to another disk, stays", original / "LinkOut", original / "LinkOut",
	     original / "LinkOut", original / "LinkOut", folder.path () / "Second Disk"},
	    {"a folder named with a \"..\" into the project's follows", outside / ".." / "Original" / "Keys",
	     elsewhere / "Keys", elsewhere / "Keys"},
	    {"a folder named with a \"..\" out of the project's stays", original / ".." / "Outside" / "Pads",
	     original / ".." / "Outside" / "Pads", original / ".." / "Outside" / "Pads"},
	    {"a folder named with a doubled and a trailing \"/\" follows", fs::path (original.string () + "//Vox/"),
	     elsewhere / "Vox", elsewhere / "Vox"},
	    {"a folder gone from inside is left as it was", original / "Gone", original / "Gone", {}, {}, {}, true},
	};
	auto& channels = devices.channels;
	for (const Case& c : cases)
	{
		channels.push_back (std::make_unique<KpxChannelRecord> (&devices.recorder));
		devices.recorder.addChannel (channels.back ().get ());
		if (!c.link.empty ())
		{
			fs::create_directories (c.linkTo);
			fs::create_directory_symlink (c.linkTo, c.link);
		}
		if (!c.own.empty ())
		{
			fs::create_directories (c.own.lexically_normal ());
			ASSERT_TRUE (channels.back ()->setRecordFolder (c.own.string ())) << c.what;
		}
		if (c.gone)
			fs::remove (c.own);
	}
	auto nextTakeFolder = [] (KpxChannelRecord& channel) {
		return fs::path (channel.makeRecordFilePath ()).parent_path ();
	};

	// A failed write leaves every folder as it was and makes none.
	fs::create_directories (elsewhere);
	opened->setModified ();
	EXPECT_FALSE (ioWriteOntoFullDisk (*opened, *elsewhereFile, writeOptions ()));
	for (size_t i = 0; i < channels.size (); i++)
		EXPECT_EQ (fs::path (channels[i]->getRecordFolder ()), cases[i].own) << cases[i].what << ", the write failed";
	EXPECT_EQ (projecttest::folderNames (elsewhere), std::vector<std::string> {}) << "what the move made goes";

	ASSERT_TRUE (writeProjectFile (*opened, *elsewhereFile, writeOptions ()));
	for (size_t i = 0; i < channels.size (); i++)
	{
		const Case& c = cases[i];
		EXPECT_EQ (fs::path (channels[i]->getRecordFolder ()), c.after) << c.what;
		if (c.nextTakes.empty ())
			continue;
		EXPECT_TRUE (fs::is_directory (c.nextTakes)) << c.what;
		EXPECT_EQ (nextTakeFolder (*channels[i]), c.nextTakes) << c.what;
	}
}
