// The project commands on a small project: which media "Delete Unused Audio
// Files" trashes, which it only takes out of the pool, and which it keeps.
#include "live/vxprojectcommands.h"

#include "app/project/projecttestsupport.h"
#include "live/vxporttestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/wavefile.h"
#include "model/commands/mcommand.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"
#include "storage/sysfolders.h"
#include "storage/sysprocess.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "ui/app/ucontroller.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

/** A project "Gig" with one track and its pool: used.wav plays in the
 * track; unused.wav lies unused in the audio folder; held.wav's event left
 * the track but is still held (as the undo history holds a removed event);
 * outside of the audio folder: x/outside.wav, the same through "Audio/../",
 * and a link in the audio folder to x/target.wav. */
struct UnusedMediaProject
{
	projecttest::ProjectScope scope;
	UController controller {1};
	bool waveRegistered = registerWaveFileHandler ();
	vdtest::TempFolder folder;
	fs::path project = folder.path () / "Gig";
	IPtr<PArrangement> document;
	PPool* pool = nullptr;
	std::vector<IPtr<PMediaDescriptor>> media;
	IPtr<MEvent> heldEvent;

	UnusedMediaProject ()
	{
		fs::create_directories (project / "Audio");
		document = projecttest::makeProject (1, project.string ());
		pool = FCast<PPool> (document->getRoot ()->getPoolObject ());
		MDataNode* track = document->getRoot ()->getTrackList ()->childAt (0)->getChildNode ();
		track->insertChild (event (add (wave (project / "Audio" / "used.wav"))));
		add (wave (project / "Audio" / "unused.wav"));
		MEvent* held = event (add (wave (project / "Audio" / "held.wav")));
		track->insertChild (held);
		// The list hands its reference to whoever removes the event.
		EXPECT_TRUE (track->removeChild (held));
		heldEvent = IPtr<MEvent>::adopt (held);
		add (wave (folder.path () / "x" / "outside.wav"));
		add (project / "Audio" / ".." / ".." / "x" / "outside.wav");
		wave (folder.path () / "x" / "target.wav");
		fs::create_symlink (folder.path () / "x" / "target.wav", project / "Audio" / "link.wav");
		add (project / "Audio" / "link.wav");
	}
	~UnusedMediaProject ()
	{
		heldEvent = nullptr;
		document = nullptr;
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	UnusedMediaProject (const UnusedMediaProject&) = delete;
	UnusedMediaProject& operator= (const UnusedMediaProject&) = delete;
	static fs::path wave (const fs::path& where)
	{
		EXPECT_TRUE (pooltest::writeWave (where, 100, 1, 48000.f));
		return where;
	}
	PAudioClip* add (const fs::path& where) { return projecttest::addClip (*pool, where, media); }
	static MEvent* event (PAudioClip* clip)
	{
		auto* made = new MAudioEvent (clip);
		made->setLength (10);
		return made;
	}
	static std::vector<std::string> names (const std::vector<PMediaDescriptor*>& list)
	{
		std::vector<std::string> out;
		for (PMediaDescriptor* medium : list)
		{
			String text;
			medium->getContentPath (0)->getFullPath (text);
			text.toMultiByte ();
			out.push_back (fs::path (text.text8 ()).lexically_relative (fs::path (text.text8 ()).parent_path ().parent_path ()).string ());
		}
		return out;
	}
	void type (uint32 keysym, uint32 state = 0)
	{
		HeadlessKeyEvent key;
		key.keysym = keysym;
		key.state = state;
		scope.headless.platform ().postKey (key, true, 50);
		scope.headless.platform ().postKey (key, false, 55);
	}
	static fs::path trashFiles ()
	{
		char data[4096];
		SysFolders::get (SysFolders::kUserApplicationSupport, data, sizeof (data));
		return fs::path (data) / "Trash" / "files";
	}
};

} // namespace

// Only the unused files of the audio folder go to the trash (".." and links
// resolved); unused media elsewhere leave the pool with their files kept; a
// medium an event still holds stays. The question comes first, Cancel its
// default (Return keeps every file: before, Return trashed them); nothing
// unused is told without one; takes still being placed refuse.
TEST (LiveDeleteUnusedAudioFiles, TrashesOnlyUnusedFilesOfTheAudioFolder)
{
	UnusedMediaProject gig;
	std::vector<PMediaDescriptor*> trash, remove;
	VXProjectCommands::collectUnusedMedia (*gig.pool, trash, remove);
	EXPECT_EQ (UnusedMediaProject::names (trash), (std::vector<std::string>{"Audio/unused.wav"}));
	std::vector<std::string> removed = UnusedMediaProject::names (remove);
	std::sort (removed.begin (), removed.end ());
	EXPECT_EQ (removed, (std::vector<std::string>{"Audio/link.wav", "x/outside.wav", "x/outside.wav"}));
	MRoot& root = *gig.document->getRoot ();

	// Asked first: Escape and Return (the default, Cancel) cancel, nothing
	// changes.
	for (uint32 key : {0xFF1Bu, 0xFF0Du})
	{
		gig.type (key);
		EXPECT_EQ (VXProjectCommands::deleteUnusedAudioFiles (root), -1);
		EXPECT_EQ (gig.pool->countAllMedia (), 6);
		EXPECT_TRUE (fs::exists (gig.project / "Audio" / "unused.wav"));
	}

	// Takes still being placed into the project: refused without a question.
	MMacroCommand* placing = root.getRecordMacro (true);
	EXPECT_TRUE (VXProjectCommands::isRecordingBusy (&root));
	EXPECT_EQ (VXProjectCommands::deleteUnusedAudioFiles (root), -1);
	root.releaseRecordMacro (placing);
	EXPECT_FALSE (VXProjectCommands::isRecordingBusy (&root));

	// Confirmed ("Move to Trash", its Command-key shortcut): one file to the
	// trash, four media out of the pool.
	gig.type ('m', kNativeControl);
	EXPECT_EQ (VXProjectCommands::deleteUnusedAudioFiles (root), 1);
	EXPECT_EQ (gig.pool->countAllMedia (), 2) << "used.wav and held.wav stay";
	EXPECT_FALSE (fs::exists (gig.project / "Audio" / "unused.wav"));
	EXPECT_TRUE (fs::exists (UnusedMediaProject::trashFiles () / "unused.wav"));
	for (const fs::path& kept : {gig.project / "Audio" / "used.wav", gig.project / "Audio" / "held.wav",
	                             gig.folder.path () / "x" / "outside.wav", gig.folder.path () / "x" / "target.wav",
	                             gig.project / "Audio" / "link.wav"})
		EXPECT_TRUE (fs::exists (fs::symlink_status (kept))) << kept;

	// Nothing unused: told, no question (an unanswered one would hang).
	EXPECT_EQ (VXProjectCommands::deleteUnusedAudioFiles (root), 0);
}

// "Add Audio Tracks" asks for the number and adds that many mono tracks as
// one undo step; cancelled, nothing changes. "Open Record Folder" hands the
// record folder to the desktop's file-manager call: a fixed argument vector
// (a fake helper here records it), never a shell.
TEST (LiveProjectCommands, AddAudioTracksAndOpenTheRecordFolder)
{
	vxtest::PortRig rig (2, 2, true);
	UController controller {1};
	rig.handler->updateBuses (true);
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	auto type = [&] (std::vector<uint32> keys) {
		int32 delay = 50;
		for (uint32 keysym : keys)
		{
			HeadlessKeyEvent key;
			key.keysym = keysym;
			rig.scope.headless.platform ().postKey (key, true, delay);
			rig.scope.headless.platform ().postKey (key, false, delay + 5);
			delay += 20;
		}
	};
	type ({0xFF1B});
	EXPECT_EQ (VXProjectCommands::addAudioTracks (root), 0);
	EXPECT_EQ (root.getTrackList ()->countChildren (), 0);
	EXPECT_EQ (root.getActionProcessor ()->getUndoAction (), nullptr);
	type ({0xFF08, '3', 0xFF0D});
	EXPECT_EQ (VXProjectCommands::addAudioTracks (root), 3);
	EXPECT_EQ (projecttest::trackNames (root), (std::vector<std::u16string>{u"Track 001", u"Track 002", u"Track 003"}));
	GAction* step = root.getActionProcessor ()->getUndoAction ();
	ASSERT_TRUE (step);
	EXPECT_EQ (String (step->getTitle ()), String (u"Add Audio Tracks"));
	EXPECT_TRUE (root.getActionProcessor ()->undo ());
	EXPECT_EQ (root.getTrackList ()->countChildren (), 0);

	vdtest::TempFolder calls;
	const fs::path args = calls.path () / "args";
	const std::string fake = (calls.path () / "reveal.sh").string ();
	std::ofstream (fake) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << args.string () << ".tmp\"\nmv \""
	                     << args.string () << ".tmp\" \"" << args.string () << "\"\n";
	fs::permissions (fake, fs::perms::owner_all);
	SysProcess::setProgram (SysProcess::kBusSender, fake.c_str ());
	SysProcess::setProgram (SysProcess::kOpener, "");
	rig.deck->setRecordFolder (nullptr);
	EXPECT_FALSE (VXProjectCommands::openRecordFolder ()) << "no record folder";
	const fs::path takes = calls.path () / "Live Takes";
	fs::create_directories (takes);
	rig.deck->setRecordFolder (cliptest::nativePath (takes.string (), FPath::kFolder).get ());
	EXPECT_TRUE (VXProjectCommands::openRecordFolder ());
	for (int32 i = 0; i < 500 && !fs::exists (args); i++)
		std::this_thread::sleep_for (std::chrono::milliseconds (10));
	SysProcess::setProgram (SysProcess::kBusSender, nullptr);
	SysProcess::setProgram (SysProcess::kOpener, nullptr);
	std::ifstream in (args);
	std::vector<std::string> got;
	for (std::string line; std::getline (in, line);)
		got.push_back (line);
	ASSERT_EQ (got.size (), 7u);
	EXPECT_EQ (got[4], "org.freedesktop.FileManager1.ShowItems");
	EXPECT_EQ (got[5], "array:string:file://" + calls.path ().string () + "/Live%20Takes");

	// Where no file browser runs (the bus call fails, no opener), the user
	// is told once where the record folder is.
	const std::string failing = (calls.path () / "failing.sh").string ();
	std::ofstream (failing) << "#!/bin/sh\nexit 1\n";
	fs::permissions (failing, fs::perms::owner_all);
	SysProcess::setProgram (SysProcess::kBusSender, failing.c_str ());
	SysProcess::setProgram (SysProcess::kOpener, (calls.path () / "missing").c_str ());
	{
		vdtest::TellingHost host;
		EXPECT_TRUE (VXProjectCommands::openRecordFolder ());
		EXPECT_TRUE (host.waitForTransient ());
		EXPECT_EQ (host.transients (), (std::vector<std::string>{"The record folder is " + takes.string () +
		                                                        " (no file browser could show it)"}));
	}
	SysProcess::setProgram (SysProcess::kBusSender, nullptr);
	SysProcess::setProgram (SysProcess::kOpener, nullptr);
}
