// A whole project file from disk opened the way the program opens one: the
// live edition's application (its version test, archive error hook, media
// pool, port and track steps, project window) reads a crafted file written
// into a folder of its own, through File / Open's path for a project file
// and for a project pack (the pack unpacked into a folder the folder dialog
// answers), or as a template that becomes a new project. What opened is
// saved and opened again, or reverted to its file. Every alert is closed as
// a user would close it, every question answered from the input.
//
// Input: one mode byte (bits 0-1 the file: 0 a binary project ".vxpr", 1 an
// XML project, 2 a project pack, 3 a binary template opened as a new
// project; bit 2: saved and opened again; bit 3: revert to the file; bit 4:
// the unconnected tracks are removed; bit 5: questions answered with their
// first button instead of their second), then the file's bytes.
#include "fuzztarget.h"
#include "fuzzobjects.h"

#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "app/project/projectio.h"
#include "audio/tracks/maudiotrack.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "live/pveloraliveapplication.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tracks/mtracklist.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "pool/ppool.h"
#include "storage/fattributes.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "storage/fresourcearchive.h"
#include "storage/sysfolders.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/app/ulocale.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace projectopen_fuzz {

namespace fs = std::filesystem;

enum Kind : uint8_t
{
	kBinary = 0,
	kXml = 1,
	kPack = 2,
	kTemplate = 3,
};

constexpr const char* kExtensions[] = {"vxpr", "korvathen-project", "korvathen-project-pack", "vxpr"};

/** The folder of this process's inputs (made once, removed when the
 * process ends; kept to the end, never destroyed). */
const fs::path& processFolder ()
{
	static const fs::path* folder = [] {
		std::string pattern = (fs::temp_directory_path () / "vd-projectopen-XXXXXX").string ();
		if (!mkdtemp (pattern.data ()))
		{
			std::perror ("projectopen: mkdtemp");
			std::abort ();
		}
		auto* made = new fs::path (pattern);
		std::atexit ([] {
			std::error_code error;
			fs::remove_all (processFolder (), error);
		});
		return made;
	}();
	return *folder;
}

IPtr<FNPath> pathOf (const fs::path& path, int16 kind = FPath::kFile)
{
	const std::string text = path.string ();
	return adoptPtr (new FNPath (String (text.c_str ()).text16 (), kind));
}

/** The folders of the inputs: the project's, the unpacked pack's, a new
 * project's and the private well-known folders. Made once and kept:
 * making and removing them for every input took more time than the open of
 * a small project. */
struct Folders
{
	static constexpr const char* kOwn[] = {"project", "out", "new"};
	static constexpr int32 kWellKnown = 6;
	const fs::path root = processFolder () / "kept";

	Folders ()
	{
		for (const char* name : kOwn)
			fs::create_directories (root / name);
		for (int32 index = 0; index < kWellKnown; index++)
			fs::create_directories (wellKnown (index));
	}
	~Folders ()
	{
		std::error_code error;
		fs::remove_all (root, error);
	}
	Folders (const Folders&) = delete;
	Folders& operator= (const Folders&) = delete;

	fs::path wellKnown (int32 index) const { return root / ("folder" + std::to_string (index)); }
	/** What an input left goes: all within the folders of its own, every file
	 * within the well-known ones (the folders the program makes there at
	 * start, of names of its own, stay for the next). */
	void clear () const
	{
		std::error_code error;
		for (const char* name : kOwn)
			for (const fs::directory_entry& entry : fs::directory_iterator (root / name, error))
				fs::remove_all (entry.path (), error);
		for (int32 index = 0; index < kWellKnown; index++)
		{
			std::vector<fs::path> files;
			for (auto it = fs::recursive_directory_iterator (wellKnown (index), error);
			     it != fs::recursive_directory_iterator (); it.increment (error))
				if (!fs::is_directory (it->symlink_status ()))
					files.push_back (it->path ());
			for (const fs::path& file : files)
				fs::remove (file, error);
		}
	}
};

/** Where the scripted dialogs send the user. */
struct Answers
{
	fs::path extractTo; ///< the folder dialog's answer
	int32 button = 2;   ///< the questions' answer
	bool removeTracks = false;
	static Answers*& current ()
	{
		static Answers* answers = nullptr;
		return answers;
	}
};

int32 answerQuestion (const char16*, int32, const char16*, const char16*, const char16*)
{
	return Answers::current () ? Answers::current ()->button : 0;
}

int32 answerFileDialog (const FileDialogRequest& request, CmContainer& chosen, int32& typeIndex)
{
	Answers* answers = Answers::current ();
	if (!answers || request.mode != FileDialogRequest::kChooseFolder)
		return 0; // any other dialog is cancelled
	chosen.add (pathOf (answers->extractTo, FPath::kFolder).detach ());
	typeIndex = 0;
	return 1;
}

bool answerUnconnectedTracks (const std::vector<String>&)
{
	return Answers::current () && Answers::current ()->removeTracks;
}

/** An alert is closed at once, as a user closes it without a button. */
void closeAlert (UWindow* window)
{
	UWindow::postClose (window);
}

/** Everything process-wide an open touches, set up as the program has it
 * (the media pool as the roots' pool, private well-known folders, scripted
 * dialogs) and given back afterwards. */
struct OpenScene
{
	Answers answers;
	const Folders& folders = vdfuzz::KeptScene<Folders>::get ();
	const fs::path folder = folders.root;
	IPtr<FDefaultPool> settings = IPtr<FDefaultPool>::adopt (new FDefaultPool (FDefaultPool::instance ()));
	UIServices services = uiServices ();
	fs::path workingFolder = fs::current_path ();
	OneTimeProcedure::SavedState hooks;
	MRootServices rootServices = MRootServices::current ();
	ProjectDialogs dialogs;
	FileDialogRunner runner = getFileDialogRunner ();
	PArrangement::UnconnectedTracksQuestion question = PArrangement::unconnectedTracksQuestion ();

	explicit OpenScene (uint8_t mode)
	{
		answers.extractTo = folder / "out";
		answers.button = (mode & 0x20) ? 1 : 2;
		answers.removeTracks = (mode & 0x10) != 0;
		Answers::current () = &answers;
		const SysFolders::Kind kinds[] = {SysFolders::kHome,
		                                  SysFolders::kPreferences,
		                                  SysFolders::kUserApplicationSupport,
		                                  SysFolders::kLocalApplicationSupport,
		                                  SysFolders::kTemporaryItems,
		                                  SysFolders::kProgramFolder};
		int32 index = 0;
		for (SysFolders::Kind kind : kinds)
			SysFolders::setOverride (kind, folders.wellKnown (index++).string ().c_str ());
		HeadlessEventHandler::instance ().reset ();
		HeadlessServices::reset ();
		ULocale::instance ().reset ();
		hooks = OneTimeProcedure::setStateAside ();
		PPool::install ();
		dialogs = ProjectDialogs::install ({&answerQuestion});
		setFileDialogRunner (&answerFileDialog);
		PArrangement::unconnectedTracksQuestion () = &answerUnconnectedTracks;
		setAlertObserver (&closeAlert);
	}
	~OpenScene ()
	{
		setAlertObserver (nullptr);
		PArrangement::unconnectedTracksQuestion () = question;
		setFileDialogRunner (runner);
		ProjectDialogs::install (dialogs);
		MRootServices::install (rootServices);
		MAudioTrack::setTakeClipHandler (nullptr);
		HeadlessEventHandler::instance ().reset ();
		HeadlessServices::reset ();
		ULocale::instance ().reset ();
		OneTimeProcedure::restoreState (hooks);
		UScheme::releaseAll ();
		uiServices () = services;
		for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
			SysFolders::setOverride ((SysFolders::Kind)kind, nullptr);
		std::error_code error;
		fs::current_path (workingFolder, error);
		FDefaultPool::instance ().restore (*settings);
		Answers::current () = nullptr;
		folders.clear ();
	}
	OpenScene (const OpenScene&) = delete;
	OpenScene& operator= (const OpenScene&) = delete;
};

/** The bytes into a file of the kind's type; a pack's bytes are the pack. */
fs::path writeFile (const fs::path& folder, Kind kind, const vdfuzz::Bytes& bytes)
{
	const fs::path file = folder / (std::string ("Fuzz.") + kExtensions[kind]);
	std::ofstream out (file, std::ios::binary);
	out.write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
	return file;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	const auto kind = Kind (mode & 3);
	const vdfuzz::Bytes bytes = input.rest ();
	OpenScene scene (mode);
	{
		auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
		IPtr<FNPath> file = pathOf (writeFile (scene.folder / "project", kind, bytes));
		PArrangement* document = nullptr;
		switch (kind)
		{
		case kBinary:
		case kPack:
			// As the desktop hands over a file (the command line, a drop):
			// the program's test of what it can open first.
			if (application->openFile (file.get (), nullptr) && application->countHeldDocuments () > 0)
				document = FCast<PArrangement> (application->getActiveDocument ());
			break;
		case kXml: document = FCast<PArrangement> (application->openDocument (file.get (), false)); break;
		case kTemplate:
		{
			IPtr<FNPath> projectFolder = pathOf (scene.folder / "new", FPath::kFolder);
			document = application->readProject (file.get (), false, projectFolder.get ());
			break;
		}
		}
		if (document && (mode & 4))
		{
			// Saved, closed and opened again from what we wrote.
			IPtr<FNPath> saved = pathOf (scene.folder / "project" / "Saved.vxpr");
			if (application->writeProject (document, saved.get ()))
			{
				application->closeDocument (document);
				document = application->readProject (saved.get (), false, nullptr);
			}
		}
		if (document && (mode & 8) && document->getPath ())
		{
			IPtr<FNPath> own = IPtr<FNPath>::share (document->getPath ());
			application->readProject (own.get (), true, nullptr);
		}
		// The application closes what it still holds as it ends.
	}
	return 0;
}

/** A project of the live edition with tracks, its engineer and rate. */
IPtr<PArrangement> sampleProject (const fs::path& folder, int32 tracks)
{
	IPtr<FNPath> where = pathOf (folder, FPath::kFolder);
	auto document = adoptPtr (new PArrangement (where.get ()));
	MRoot* root = document->getRoot ();
	auto devices = adoptPtr (new FAttributes);
	devices->setInt ("Device", 1);
	root->setSetupAttributes (devices.get ());
	for (int32 i = 0; i < tracks; i++)
	{
		const std::u16string name = u"In " + std::u16string (1, char16 (u'1' + i));
		root->getTrackList ()->insertChild (new MAudioTrackEvent (root, MTrackConnection (), name.c_str ()));
	}
	document->author.assign (u"Engineer");
	return document;
}

vdfuzz::Bytes bytesOfFile (const fs::path& file)
{
	std::ifstream in (file, std::ios::binary);
	return vdfuzz::Bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

/** Projects the live edition's own writer wrote, in both forms and packed,
 * under every way of opening them. */
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	OpenScene scene (0);
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	const fs::path work = scene.folder / "project", source = work / "source";
	fs::create_directories (source);
	IPtr<PArrangement> document = sampleProject (work, 2);
	const fs::path binary = work / "Seed.vxpr", xml = source / "Seed.korvathen-project";
	if (!application->writeProject (document.get (), pathOf (binary).get ()) ||
	    !application->writeProject (document.get (), pathOf (xml).get ()))
		return;
	const fs::path pack = work / "Seed.korvathen-project-pack";
	{
		auto archive = IPtr<FResourceArchive>::adopt (new FResourceArchive (*pathOf (pack)));
		if (!archive->packFolder (*pathOf (source, FPath::kFolder), FResourceArchive::kIncludeSubfolders, nullptr,
		                          nullptr))
			return;
		archive->close ();
	}
	const vdfuzz::Bytes files[] = {bytesOfFile (binary), bytesOfFile (xml), bytesOfFile (pack), bytesOfFile (binary)};
	for (uint8_t kind = 0; kind < 4; kind++)
		for (uint8_t extra : {0x00, 0x04, 0x08, 0x34})
		{
			vdfuzz::Bytes seed {uint8_t (kind | extra)};
			seed.insert (seed.end (), files[kind].begin (), files[kind].end ());
			seeds.push_back (seed);
		}
}

} // namespace projectopen_fuzz

VD_FUZZ_TARGET (projectopen, projectopen_fuzz::fuzzOne, projectopen_fuzz::writeSeeds)
