#include "pool/pmissingfilespanel.h"
#include "pool/ppool.h"
#include "pool/ppoolactionidentifier.h"
#include "pool/pooltestsupport.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "engine/record/kpxrecorder.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "storage/fpathplace.h"
#include "mixer/testsupport/previewclips.h"
#include "transport/tgtransport.h"
#include "framework/actions/actiontestsupport.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "core/fmessage.h"
#include "model/root/mroot.h"
#include "framework/tree/gtree.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/fnpathmapper.h"
#include "storage/uprogresshook.h"
#include "values/interfaceservices.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cliptest::nativePath;

using pooltest::ScriptedAlerts;

/** Sets an environment variable for a scope. */
struct EnvScope
{
	std::string name;
	std::optional<std::string> before;
	EnvScope (const char* variable, const char* value) : name (variable)
	{
		if (const char* old = std::getenv (variable))
			before = old;
		if (value)
			::setenv (variable, value, 1);
		else
			::unsetenv (variable);
	}
	~EnvScope ()
	{
		if (before)
			::setenv (name.c_str (), before->c_str (), 1);
		else
			::unsetenv (name.c_str ());
	}
};

/** A medium that keeps what a relocation hands its edit history: the
 * old take's path mapped by each search path, and whether forced. */
class HistoryMedium : public PMediaDescriptor
{
public:
	using PMediaDescriptor::PMediaDescriptor;
	std::string undoFile;
	std::vector<std::string> mapped;
	std::vector<bool> forced;
	void applyToEditHistory (const std::vector<const FNPathMapper*>& mappers, bool force) override
	{
		forced.push_back (force);
		for (const FNPathMapper* mapper : mappers)
			if (FNPath* to = mapper ? mapper->mapPath (*nativePath (undoFile)) : nullptr)
			{
				String text;
				to->getFullPath (text);
				text.toMultiByte ();
				mapped.push_back (text.text8 () ? text.text8 () : "");
				to->release ();
				return;
			}
	}
};

struct FileOperationsTest : ::testing::Test
{
	vdtest::TempFolder folder;
	fs::path project = folder.path () / "Project";
	IPtr<PPool> pool;

	FileOperationsTest ()
	{
		fs::create_directories (project / "Audio");
		pool = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
	}
	std::string file (const fs::path& path, const std::string& text = "data")
	{
		fs::create_directories (path.parent_path ());
		std::ofstream (path) << text;
		return path.string ();
	}
	PMediaDescriptor* add (PPool& into, const std::string& path, uint32 marks = 0)
	{
		auto medium = adoptPtr (new PMediaDescriptor (nativePath (path).get ()));
		if (marks & PMediaDescriptor::kRecorded)
			medium->markRecorded ();
		if (marks & PMediaDescriptor::kCreated)
			medium->markCreated ();
		into.addMedium (medium.get (), into.getAudioFolderEntry ());
		return medium.get ();
	}
	std::string pathOf (PMediaDescriptor* medium)
	{
		String text;
		medium->getContentPath (0)->getFullPath (text);
		text.toMultiByte ();
		return text.text8 ();
	}
};

TEST_F (FileOperationsTest, DeletedFilesGoToTheTrashOfHomeAndSharedFilesStay)
{
	fs::path home = folder.path () / "home";
	fs::create_directories (home / ".local/share");
	EnvScope homeScope ("HOME", home.string ().c_str ());
	EnvScope dataScope ("XDG_DATA_HOME", (home / ".local/share").string ().c_str ());
	PPool::setMoveDeletedFilesToTrash (true);

	PMediaDescriptor* own = add (*pool, file (project / "Audio" / "take.wav"));
	PMediaDescriptor* shared = add (*pool, file (project / "Audio" / "shared.wav"));
	auto other = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
	add (*other, (project / "Audio" / "shared.wav").string ());
	auto keepOwn = IPtr<PMediaDescriptor>::share (own);

	EXPECT_TRUE (pool->deleteMedia ({own, shared}, PPool::kDeleteFiles));
	PPool::setMoveDeletedFilesToTrash (false);
	EXPECT_EQ (pool->countAllMedia (), 0);
	EXPECT_FALSE (fs::exists (project / "Audio" / "take.wav"));
	EXPECT_TRUE (fs::exists (home / ".local/share/Trash/files/take.wav"));
	EXPECT_TRUE (fs::exists (project / "Audio" / "shared.wav")); // another pool plays it
	EXPECT_EQ (keepOwn->getPool (), nullptr);

	// Without the switch a file is erased; a file that cannot go (here a
	// folder in its place) keeps its medium in the pool and the operation
	// reports it.
	PMediaDescriptor* erased = add (*pool, file (project / "Audio" / "erased.wav"));
	file (project / "Audio" / "locked.wav" / "inside");
	PMediaDescriptor* locked = add (*pool, (project / "Audio" / "locked.wav").string ());
	{
		ScriptedAlerts alerts ({1});
		EXPECT_FALSE (pool->deleteMedia ({erased, locked}, PPool::kDeleteFiles | PPool::kReportFailures));
		EXPECT_EQ (alerts.texts, (std::vector<std::string> {"Error: Some files were not deleted!"}));
	}
	EXPECT_FALSE (fs::exists (project / "Audio" / "erased.wav"));
	EXPECT_FALSE (fs::exists (home / ".local/share/Trash/files/erased.wav"));
	EXPECT_EQ (pool->countAllMedia (), 1);
	EXPECT_TRUE (pool->findMediumEntry (locked));
}

TEST_F (FileOperationsTest, UnsavedRecordedAndCreatedFilesAreOfferedAtClose)
{
	std::string recorded = file (project / "Audio" / "rec.wav");
	std::string created = file (project / "Audio" / "made.wav");
	std::string saved = file (project / "Audio" / "saved.wav");
	add (*pool, recorded, PMediaDescriptor::kRecorded);
	add (*pool, created, PMediaDescriptor::kCreated);
	PMediaDescriptor* kept = add (*pool, saved, PMediaDescriptor::kRecorded);
	FAttributes set;
	kept->storeAttributes (set); // a stored medium counts as saved

	ScriptedAlerts alerts ({1, 2}); // delete the recorded ones, keep the created ones
	EXPECT_EQ (pool->deleteUnsavedFiles (true), 1);
	ASSERT_EQ (alerts.texts.size (), 2u);
	EXPECT_EQ (alerts.texts[0].rfind ("You have recorded new files", 0), 0u);
	EXPECT_EQ (alerts.texts[1].rfind ("You have created new files", 0), 0u);
	EXPECT_FALSE (fs::exists (recorded));
	EXPECT_TRUE (fs::exists (created));
	EXPECT_TRUE (fs::exists (saved));
	EXPECT_EQ (pool->countAllMedia (), 3); // the media stay
}

TEST_F (FileOperationsTest, RenamesStayInTheirFolderAndNeverOverwrite)
{
	PMediaDescriptor* medium = add (*pool, file (project / "Audio" / "take.wav", "mine"));
	PMediaDescriptor* twin = add (*pool, (project / "Audio" / "take.wav").string ());
	file (project / "Audio" / "other.wav", "theirs");
	std::u16string tooLong (256, u'a');
	struct Case
	{
		const char16* name;
		bool ok;
	} cases[] = {{u"../escape", false}, {u"..", false}, {u"sub/dir", false}, {u"", false},
	             {u"other", false}, {tooLong.c_str (), false}, {u"Kick", true}};
	for (const Case& c : cases)
		EXPECT_EQ (pool->renameMediumFile (medium, c.name), c.ok);
	EXPECT_FALSE (fs::exists (project / "Audio" / "take.wav"));
	// Typed by the user (the event's File Name): a name that is no plain
	// name, or too long with its extension, is told, never refused untold;
	// an empty one changes nothing.
	std::u16string longWithExtension (253, u'b'); // 257 bytes with ".wav"
	for (const char16* name : {u"../escape", u"sub/dir", u"..", longWithExtension.c_str ()})
	{
		ScriptedAlerts alerts ({1});
		EXPECT_FALSE (pool->renameMediumFile (medium, name, true));
		EXPECT_EQ (alerts.texts, std::vector<std::string> {String (PPool::kNameNotPlain).text8 ()});
	}
	{
		ScriptedAlerts alerts ({1});
		EXPECT_FALSE (pool->renameMediumFile (medium, u"", true));
		EXPECT_TRUE (alerts.texts.empty ());
	}
	EXPECT_TRUE (fs::exists (project / "Audio" / "Kick.wav"));
	EXPECT_FALSE (fs::exists (project / "escape.wav"));
	std::ifstream other (project / "Audio" / "other.wav");
	std::string text;
	other >> text;
	EXPECT_EQ (text, "theirs");
	EXPECT_EQ (pathOf (twin), (project / "Audio" / "Kick.wav").string ()); // every medium of the file follows
	EXPECT_EQ (medium->renameInPool (u"Snare", 0), kResultOk);
	EXPECT_TRUE (fs::exists (project / "Audio" / "Snare.wav"));
	EXPECT_EQ (PMediaDescriptor ().renameInPool (u"x", 0), 4);
}

// A split's old take whose file the take worker still finishes: a rename
// waits for the worker's release, and a disk that holds the file longer
// refuses it, told once in words; the file stays as it was. So does a take
// whose header the recorder still tries to finish. Then the rename goes
// through.
TEST_F (FileOperationsTest, ARenameOfATakeTheWorkerStillFinishesIsRefusedAndTold)
{
	cliptest::WaveHandlerScope wave;
	const fs::path take = project / "Audio" / "Take 2.wav";
	ASSERT_TRUE (pooltest::writeWave (take, 480, 1, 48000.f));
	auto clip = adoptPtr (new PAudioClip (nativePath (take.string ()).get ()));
	pool->addMedium (clip.get (), pool->getAudioFolderEntry ());
	clip->getPlainFile ()->setFinishingElsewhere (true);
	{
		ScriptedAlerts alerts ({1});
		EXPECT_FALSE (pool->renameMediumFile (clip.get (), u"Vocals", true));
		EXPECT_EQ (alerts.texts, std::vector<std::string> {
		                             "The take is still being finished on the disk. Rename it again in a moment."});
	}
	EXPECT_TRUE (fs::exists (take));
	clip->getPlainFile ()->setFinishingElsewhere (false);
	// Its header refused by a full disk, the recorder tries it again by its
	// path: not renamed meanwhile, told.
	{
		KPXRecorder recorder;
		KPXRecorder* before = KPXRecorder::instance ();
		KPXRecorder::setInstance (&recorder);
		recorder.keepUnfinishedTake ((project / "Audio" / "." / "Take 2.wav").string ());
		ScriptedAlerts alerts ({1});
		EXPECT_FALSE (pool->renameMediumFile (clip.get (), u"Vocals", true));
		EXPECT_EQ (alerts.texts, std::vector<std::string> {"The disk refused to finish this take's header. Rename the "
		                                                   "take once the disk has room and it is finished."});
		KPXRecorder::setInstance (before);
	}
	EXPECT_TRUE (pool->renameMediumFile (clip.get (), u"Vocals", true));
	EXPECT_TRUE (fs::exists (project / "Audio" / "Vocals.wav"));
}

TEST_F (FileOperationsTest, ArchiveCopiesOutsideFilesUnderFreeNames)
{
	// Plain media go into the working directory (audio clips into its audio
	// folder); a file of the name there already stays untouched.
	std::string outside = file (folder.path () / "Elsewhere" / "take.wav", "outside");
	file (project / "take.wav", "inside");
	PMediaDescriptor* foreign = add (*pool, outside);
	PMediaDescriptor* local = add (*pool, (project / "take.wav").string ());
	ScriptedAlerts alerts ({1, 1}); // "Proceed", then the final note
	EXPECT_TRUE (pool->prepareArchive ());
	EXPECT_EQ (alerts.texts.back (), "Pool is ready for archive!");
	EXPECT_EQ (pathOf (foreign), (project / "take-01.wav").string ());
	EXPECT_TRUE (foreign->getDescriptorFlags () & PMediaDescriptor::kCreated);
	EXPECT_EQ (pathOf (local), (project / "take.wav").string ());
	std::ifstream inside (project / "take.wav");
	std::string text;
	inside >> text;
	EXPECT_EQ (text, "inside");
	EXPECT_TRUE (fs::exists (outside)); // the source stays

	// The same external file imported twice is reused.
	std::vector<IPtr<PMediaDescriptor>> out;
	auto again = adoptPtr (new PMediaDescriptor (nativePath ((project / "take.wav").string ()).get ()));
	EXPECT_EQ (pool->copyMediumIntoPool (again.get (), out), local);
}

// A take still being finished (by the take worker, or its header retried by
// the recorder after a full disk refused it) is neither copied into the
// archive, where the copy would keep its short header and the clip would
// point at it, nor relocated from the file its header is written into: both
// are refused and told, and nothing moves. Once finished, both go through.
TEST_F (FileOperationsTest, AnArchiveOrRelocationOfATakeStillBeingFinishedIsRefusedAndTold)
{
	cliptest::WaveHandlerScope wave;
	const fs::path take = folder.path () / "Elsewhere" / "Take 3.wav";
	const fs::path other = folder.path () / "Found" / "Take 3.wav";
	ASSERT_TRUE (pooltest::writeWave (take, 480, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (other, 480, 1, 48000.f));
	auto clip = adoptPtr (new PAudioClip (nativePath (take.string ()).get ()));
	pool->addMedium (clip.get (), pool->getAudioFolderEntry ());
	KPXRecorder* before = KPXRecorder::instance ();
	struct Case
	{
		const char* name;
		bool onWorker;
	} cases[] = {{"on the take worker", true}, {"its header retried", false}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		KPXRecorder recorder;
		KPXRecorder::setInstance (&recorder);
		if (c.onWorker)
			clip->getPlainFile ()->setFinishingElsewhere (true);
		else
			recorder.keepUnfinishedTake (take.string ());
		{
			ScriptedAlerts alerts ({1, 1});
			EXPECT_FALSE (pool->prepareArchive ());
			EXPECT_EQ (alerts.texts, std::vector<std::string> {"A take is still being finished on the disk, so the "
			                                                   "archive was not prepared. Prepare it again once the "
			                                                   "take is finished."});
		}
		EXPECT_EQ (pathOf (clip.get ()), take.string ());
		EXPECT_FALSE (fs::exists (project / "Audio" / "Take 3.wav"));
		EXPECT_EQ (pool->replaceContent (*clip->getContentPath (0), *nativePath (other.string ())), 3);
		EXPECT_EQ (pool->getRelinkMismatch (), PPool::kRelinkTakeUnfinished);
		EXPECT_EQ (pathOf (clip.get ()), take.string ());
		clip->getPlainFile ()->setFinishingElsewhere (false);
		KPXRecorder::setInstance (before);
	}
	ScriptedAlerts alerts ({1, 1});
	EXPECT_TRUE (pool->prepareArchive ());
	EXPECT_EQ (alerts.texts.back (), "Pool is ready for archive!");
	EXPECT_EQ (pathOf (clip.get ()), (project / "Audio" / "Take 3.wav").string ());
}

namespace {
/** A clip whose binding hands the other clip's take to the take worker,
 * as a split's would be between the relink's check and its binding. */
struct HandingOverClip : PAudioClip
{
	using PAudioClip::PAudioClip;
	PAudioClip* other = nullptr;
	void setContent (FPath* path, int32 index) override
	{
		PAudioClip::setContent (path, index);
		if (other && other->getPlainFile ())
			other->getPlainFile ()->setFinishingElsewhere (true);
	}
};
} // namespace

TEST_F (FileOperationsTest, ARelinkAClipRefusesLeavesEveryMediumOfThePathWhereItWas)
{
	cliptest::WaveHandlerScope wave;
	const fs::path take = folder.path () / "Gone" / "Take 4.wav";
	const fs::path found = folder.path () / "Found" / "Take 4.wav";
	ASSERT_TRUE (pooltest::writeWave (take, 480, 1, 48000.f));
	auto first = adoptPtr (new HandingOverClip (nativePath (take.string ()).get ()));
	auto second = adoptPtr (new HandingOverClip (nativePath (take.string ()).get ()));
	ASSERT_EQ (first->getFrameCount (), 480);
	ASSERT_EQ (second->getFrameCount (), 480);
	fs::create_directories (found.parent_path ());
	fs::rename (take, found);
	first->other = second.get ();
	second->other = first.get ();
	auto plain = adoptPtr (new PMediaDescriptor (nativePath (take.string ()).get ()));
	const std::vector<PMediaDescriptor*> media {first.get (), second.get (), plain.get ()};
	for (PMediaDescriptor* medium : media)
		pool->addMedium (medium, pool->getAudioFolderEntry ());
	pool->getTree ()->setModified (false);

	EXPECT_EQ (pool->replaceContent (*first->getContentPath (0), *nativePath (found.string ())), 3);
	EXPECT_EQ (pool->getRelinkMismatch (), PPool::kRelinkTakeUnfinished);
	for (PMediaDescriptor* medium : media)
		EXPECT_EQ (pathOf (medium), take.string ()) << "no medium of the path moved";
	EXPECT_FALSE (pool->getTree ()->isModified ());
	first->other = second->other = nullptr;
	first->getPlainFile ()->setFinishingElsewhere (false);
	second->getPlainFile ()->setFinishingElsewhere (false);
	EXPECT_EQ (pool->replaceContent (*first->getContentPath (0), *nativePath (found.string ())), 0);
	EXPECT_EQ (pathOf (first.get ()), found.string ());
	EXPECT_EQ (pathOf (plain.get ()), found.string ());
}

TEST_F (FileOperationsTest, FileWorkStopsAPlayingTransportAndNeverCutsATake)
{
	// The dummy driver runs (stepped) under the audio device; the transport
	// plays, records or stands. File work stops a playing transport for its
	// whole run and starts it again after, on every way out; a recording
	// transport runs on through it (the takes are written meanwhile); the
	// interface's pause lets a playing transport play. Nested levels, of one
	// pool or of several, leave the device's bracket closed.
	previewtest::PreviewRig device;
	KpxDeck deck;
	ASSERT_EQ (KpxDeck::getInstance (), &deck);
	TGTransport transport;
	ASSERT_EQ (TGTransport::current (), &transport);
	IPtr<PPool> other = adoptPtr (new PPool (nativePath ((folder.path () / "Other").string (), FPath::kFolder).get ()));
	auto state = [&] {
		transport.runPendingCommands ();
		std::vector<std::vector<float>> out;
		device.step (out); // the device goes on
		// Started and running both play (a start waits out its latency).
		return std::min (transport.getPlayState (), int32 (TGTransport::kStarted));
	};
	enum Kind { kFileWork, kNested, kInterfacePause, kDeletion };
	struct Case
	{
		const char* name;
		bool record;
		Kind kind;
		int32 during;
	};
	const Case cases[] = {
	    {"file work while playing", false, kFileWork, TGTransport::kStopped},
	    {"nested file work of two pools", false, kNested, TGTransport::kStopped},
	    {"the interface's pause", false, kInterfacePause, TGTransport::kStarted},
	    {"a deletion while playing (seen after)", false, kDeletion, -1},
	    {"file work while recording", true, kFileWork, TGTransport::kStarted},
	    {"nested file work while recording", true, kNested, TGTransport::kStarted},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		transport.start ();
		ASSERT_EQ (state (), int32 (TGTransport::kStarted));
		if (c.record)
		{
			ASSERT_TRUE (transport.punchIn (transport.getPositionSeconds ()));
		}
		int32 during = -1;
		switch (c.kind)
		{
			case kFileWork:
			{
				PPool::FileWork work (*pool, false);
				EXPECT_EQ (deck.getSuspendDepth (), 1);
				during = state ();
				break;
			}
			case kNested:
			{
				PPool::FileWork work (*pool, false);
				pool->suspendAudioFileAccess (true);
				{
					PPool::FileWork inner (*other, false);
					EXPECT_EQ (deck.getSuspendDepth (), 3);
					during = state ();
				}
				pool->suspendAudioFileAccess (false);
				EXPECT_EQ (state (), during) << "restarted only at the outermost end";
				break;
			}
			case kInterfacePause:
			{
				pool->suspendAudioFileAccess (true);
				during = state ();
				PPool::FileWork work (*pool, false); // a level asking for the stop
				EXPECT_EQ (state (), int32 (TGTransport::kStopped));
				pool->suspendAudioFileAccess (false);
				break;
			}
			case kDeletion:
			{
				PMediaDescriptor* medium = add (*pool, file (project / "Audio" / "a.wav"));
				EXPECT_TRUE (pool->deleteMedia ({medium}, PPool::kDeleteFiles));
				EXPECT_FALSE (fs::exists (project / "Audio" / "a.wav"));
				break;
			}
		}
		EXPECT_EQ (during, c.during);
		EXPECT_EQ (deck.getSuspendDepth (), 0);
		EXPECT_EQ (PPool::getFileOperationDepth (), 0);
		EXPECT_EQ (state (), int32 (TGTransport::kStarted)) << "playing again after the work";
		EXPECT_EQ (transport.isRecording (), c.record) << "a take is never cut";
		if (c.record)
			transport.punchOut (transport.getPositionSeconds ());
		transport.stop ();
		ASSERT_EQ (state (), int32 (TGTransport::kStopped));
	}

	// A standing transport stays where it is.
	{
		PPool::FileWork work (*pool, false);
	}
	EXPECT_EQ (state (), int32 (TGTransport::kStopped));

	// A rename would touch a take being recorded: refused, told once.
	PMediaDescriptor* take = add (*pool, file (project / "Audio" / "take.wav"));
	transport.start ();
	state ();
	ASSERT_TRUE (transport.punchIn (transport.getPositionSeconds ()));
	{
		ScriptedAlerts alerts ({1});
		EXPECT_FALSE (pool->renameMediumFile (take, u"mix", true));
		EXPECT_EQ (alerts.texts, std::vector<std::string> {"Files cannot be renamed while recording!"});
	}
	// So would a conversion: refused before its options are asked, told once.
	{
		static int asked = 0;
		asked = 0;
		auto before = PPool::setConvertOptionsRunner ([] (PPool::ConvertOptions&) { return ++asked, false; });
		ScriptedAlerts alerts ({1});
		EXPECT_FALSE (pool->convertMedia (nullptr));
		EXPECT_EQ (alerts.texts, std::vector<std::string> {"Files cannot be converted while recording!"});
		EXPECT_EQ (asked, 0);
		PPool::setConvertOptionsRunner (before);
	}
	EXPECT_TRUE (fs::exists (project / "Audio" / "take.wav"));
	EXPECT_TRUE (transport.isRecording ());
	transport.punchOut (transport.getPositionSeconds ());
	transport.stop ();
	state ();
	EXPECT_TRUE (pool->renameMediumFile (take, u"mix", false)) << "renamed once the take ended";
}

TEST_F (FileOperationsTest, AFolderRenameRebasesPathsInsideItByWholeComponents)
{
	// Takes in "Audio" and below it follow the rename to "Takes"; a take in
	// "Audio2" and one elsewhere stay, and so does a record folder outside.
	KpxDeck deck;
	PMediaDescriptor* top = add (*pool, (project / "Audio" / "a.wav").string ());
	PMediaDescriptor* deep = add (*pool, (project / "Audio" / "Day 1" / "b.wav").string ());
	PMediaDescriptor* sibling = add (*pool, (project / "Audio2" / "c.wav").string ());
	PMediaDescriptor* outside = add (*pool, (folder.path () / "d.wav").string ());
	deck.setRecordFolder (nativePath ((project / "Audio" / "Day 1").string (), FPath::kFolder).get ());
	auto audio = nativePath ((project / "Audio").string (), FPath::kFolder);
	// A path somebody else holds too is not changed under them: the medium
	// gets a moved copy.
	IPtr<FPath> held = IPtr<FPath>::share (deep->getContentPath (0));

	EXPECT_EQ (pool->renameMediaFolder (*audio, u"Day/2"), -1) << "no plain name";
	EXPECT_EQ (pool->renameMediaFolder (*audio, u".."), -1);
	EXPECT_EQ (pool->renameMediaFolder (*audio, u"Takes"), 2);
	EXPECT_TRUE (fs::is_directory (project / "Takes")) << "renamed on the disk";
	EXPECT_FALSE (fs::exists (project / "Audio"));
	EXPECT_EQ (pathOf (top), (project / "Takes" / "a.wav").string ());
	EXPECT_EQ (pathOf (deep), (project / "Takes" / "Day 1" / "b.wav").string ());
	String heldText;
	held->getFullPath (heldText);
	heldText.toMultiByte ();
	EXPECT_EQ (std::string (heldText.text8 ()), (project / "Audio" / "Day 1" / "b.wav").string ());
	EXPECT_EQ (top->getName (), String ("a")) << "the media keep their names";
	EXPECT_EQ (pathOf (sibling), (project / "Audio2" / "c.wav").string ());
	EXPECT_EQ (pathOf (outside), (folder.path () / "d.wav").string ());
	char8 record[FNPath::kNativePathSize] = {};
	ASSERT_TRUE (deck.getRecordTime ().getRecordFolder ()->getNativePath (record));
	EXPECT_EQ (std::string (record), (project / "Takes" / "Day 1").string ());
	EXPECT_TRUE (pool->getTree ()->isModified ());

	// The record folder elsewhere stays where it is.
	deck.setRecordFolder (nativePath ((project / "Audio2").string (), FPath::kFolder).get ());
	auto takes = nativePath ((project / "Takes").string (), FPath::kFolder);
	EXPECT_EQ (pool->renameMediaFolder (*takes, u"Audio"), 2);
	ASSERT_TRUE (deck.getRecordTime ().getRecordFolder ()->getNativePath (record));
	EXPECT_EQ (std::string (record), (project / "Audio2").string ());
}

// Another open project playing a file of the renamed folder follows it, as
// it follows a renamed file: left behind, its clip went missing and its
// next save stored the old path.
TEST_F (FileOperationsTest, AFolderRenameMovesTheMediaOfEveryOpenPool)
{
	PMediaDescriptor* own = add (*pool, file (project / "Audio" / "a.wav"));
	auto other = adoptPtr (new PPool (nativePath ((folder.path () / "Other").string (), FPath::kFolder).get ()));
	PMediaDescriptor* theirs = add (*other, (project / "Audio" / "a.wav").string ());
	PMediaDescriptor* apart = add (*other, (folder.path () / "Other" / "b.wav").string ());
	other->getTree ()->setModified (false);
	auto audio = nativePath ((project / "Audio").string (), FPath::kFolder);
	EXPECT_EQ (pool->renameMediaFolder (*audio, u"Takes"), 1) << "the paths of this pool";
	EXPECT_EQ (pathOf (own), (project / "Takes" / "a.wav").string ());
	EXPECT_EQ (pathOf (theirs), (project / "Takes" / "a.wav").string ());
	EXPECT_EQ (pathOf (apart), (folder.path () / "Other" / "b.wav").string ());
	EXPECT_TRUE (other->getTree ()->isModified ()) << "its project is to be saved";
}

// A folder rename that would break something renames nothing, on the disk
// or in the pool, and answers why: a take inside still being finished, a
// folder that is not the project's own (also through a link), a name that
// exists beside it, a name that is not plain.
TEST_F (FileOperationsTest, AFolderRenameThatWouldBreakRenamesNothingAndSaysWhy)
{
	fs::create_directories (project / "Audio" / "Day 1");
	fs::create_directories (project / "Mixes");
	fs::create_directories (folder.path () / "Elsewhere");
	fs::create_directory_symlink (folder.path () / "Elsewhere", project / "Linked");
	PMediaDescriptor* take = add (*pool, file (project / "Audio" / "Day 1" / "take.wav"));
	PMediaDescriptor* away = add (*pool, file (folder.path () / "Elsewhere" / "other.wav"));
	KPXRecorder* before = KPXRecorder::instance ();
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
	recorder.keepUnfinishedTake ((project / "Audio" / "Day 1" / "take.wav").string ());
	struct Case
	{
		fs::path folder;
		const char16* name;
		int32 answer;
	} cases[] = {
	    {project / "Audio", u"Takes", PPool::kFolderTakeUnfinished},
	    {project / "Audio" / "Day 1", u"Day 2", PPool::kFolderTakeUnfinished},
	    {folder.path () / "Elsewhere", u"Moved", PPool::kFolderOutsideProject},
	    {project / "Linked", u"Moved", PPool::kFolderOutsideProject},
	    {project, u"Gig", PPool::kFolderOutsideProject},
	    {project / "Missing", u"Found", PPool::kFolderOutsideProject},
	    {project / "Mixes", u"Audio", PPool::kFolderNameTaken},
	    {project / "Mixes", u"Mixes/2", PPool::kFolderNameNotPlain},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.folder.string ());
		auto path = nativePath (c.folder.string (), FPath::kFolder);
		EXPECT_EQ (pool->renameMediaFolder (*path, c.name), c.answer);
		EXPECT_NE (std::u16string (PPool::describeFolderRename (c.answer)), u"") << "a text to tell";
		EXPECT_TRUE (fs::is_directory (project / "Audio" / "Day 1"));
		EXPECT_TRUE (fs::is_directory (project / "Mixes"));
		EXPECT_TRUE (fs::is_directory (folder.path () / "Elsewhere"));
		EXPECT_EQ (pathOf (take), (project / "Audio" / "Day 1" / "take.wav").string ());
		EXPECT_EQ (pathOf (away), (folder.path () / "Elsewhere" / "other.wav").string ());
	}
	// Finished, the take moves with its folder.
	KPXRecorder::setInstance (before);
	auto day = nativePath ((project / "Audio" / "Day 1").string (), FPath::kFolder);
	EXPECT_EQ (pool->renameMediaFolder (*day, u"Day 2"), 1);
	EXPECT_EQ (pathOf (take), (project / "Audio" / "Day 2" / "take.wav").string ());
	EXPECT_TRUE (fs::exists (project / "Audio" / "Day 2" / "take.wav"));
}

// Takes made ready ahead of recording in a renamed folder (a header, no
// frame) do not stay there header-only while their channels make their
// next takes anew: each is made again where the folder now is, under its
// number, and a channel's own record folder inside follows the rename, so
// the next recording goes to the folder's new path, however its folder
// was named (a link into the renamed folder: by its text it lay elsewhere,
// and after the rename the link led nowhere). A rename refused leaves them
// made ready where they were.
TEST_F (FileOperationsTest, AFolderRenameLeavesNoTakeMadeReadyBehindAndTheNextTakesFollowIt)
{
	KPXRecorder* before = KPXRecorder::instance ();
	recordtest::RecordRig rig ({.inputs = 3});
	KPXRecorder::setInstance (&rig.recorder);
	KpxDeck deck;
	fs::create_directories (project / "Audio" / "Day 1");
	fs::create_directories (project / "Audio" / "Day 2");
	fs::create_directories (project / "Mixes");
	deck.setRecordFolder (nativePath ((project / "Audio").string (), FPath::kFolder).get ());
	ASSERT_TRUE (rig.channels[1]->setRecordFolder ((project / "Audio" / "Day 1").string ()));
	fs::create_directory_symlink (project / "Audio" / "Day 2", project / "Day Link");
	ASSERT_TRUE (rig.channels[2]->setRecordFolder ((project / "Day Link").string ()));
	ASSERT_EQ (rig.channels[0]->getPreparedPath (), (project / "Audio" / "In 1_01.wav").string ());
	ASSERT_EQ (rig.channels[1]->getPreparedPath (), (project / "Audio" / "Day 1" / "In 2_01.wav").string ());
	auto waves = [] (const fs::path& top) {
		std::vector<std::string> found;
		for (const auto& entry : fs::recursive_directory_iterator (top))
			if (entry.path ().extension () == ".wav")
				found.push_back (fs::relative (entry.path (), top).string ());
		std::sort (found.begin (), found.end ());
		return found;
	};

	// Refused (the name taken): made ready as before.
	{
		auto audio = nativePath ((project / "Audio").string (), FPath::kFolder);
		EXPECT_EQ (pool->renameMediaFolder (*audio, u"Mixes"), PPool::kFolderNameTaken);
		EXPECT_EQ (waves (project / "Audio"),
		           (std::vector<std::string> {"Day 1/In 2_01.wav", "Day 2/In 3_01.wav", "In 1_01.wav"}));
	}

	auto audio = nativePath ((project / "Audio").string (), FPath::kFolder);
	EXPECT_EQ (pool->renameMediaFolder (*audio, u"Takes"), 0);
	EXPECT_EQ (waves (project / "Takes"),
	           (std::vector<std::string> {"Day 1/In 2_01.wav", "Day 2/In 3_01.wav", "In 1_01.wav"}))
	    << "no file left header-only beside the takes made ready again";
	EXPECT_EQ (rig.channels[0]->getPreparedPath (), (project / "Takes" / "In 1_01.wav").string ());
	EXPECT_EQ (rig.channels[1]->getPreparedPath (), (project / "Takes" / "Day 1" / "In 2_01.wav").string ());
	EXPECT_EQ (rig.channels[1]->getRecordFolder (), (project / "Takes" / "Day 1").string ());
	EXPECT_EQ (rig.channels[2]->getRecordFolder (), (project / "Takes" / "Day 2").string ()) << "named through a link";
	EXPECT_EQ (rig.channels[2]->getPreparedPath (), (project / "Takes" / "Day 2" / "In 3_01.wav").string ());
	for (const auto& channel : rig.channels)
		EXPECT_TRUE (fs::exists (channel->getPreparedPath ())) << channel->getPreparedPath ();
	EXPECT_FALSE (fs::exists (project / "Audio"));
	KPXRecorder::setInstance (before);
}

// The audio device's own record folder, named through a link into the
// renamed folder, follows the rename too: compared by its text after the
// move, the link led nowhere and the device kept recording into it.
TEST_F (FileOperationsTest, AFolderRenameTakesTheDevicesRecordFolderNamedThroughALinkAlong)
{
	KPXRecorder* before = KPXRecorder::instance ();
	recordtest::RecordRig rig ({.inputs = 1});
	KPXRecorder::setInstance (&rig.recorder);
	KpxDeck deck;
	fs::create_directories (project / "Audio");
	fs::create_directory_symlink (project / "Audio", project / "Audio Link");
	deck.setRecordFolder (nativePath ((project / "Audio Link").string (), FPath::kFolder).get ());
	ASSERT_EQ (rig.channels[0]->getPreparedPath (), (project / "Audio Link" / "In 1_01.wav").string ());

	auto audio = nativePath ((project / "Audio").string (), FPath::kFolder);
	EXPECT_EQ (pool->renameMediaFolder (*audio, u"Takes"), 0);
	char8 text[FNPath::kNativePathSize] = {};
	ASSERT_NE (deck.getRecordTime ().getRecordFolder (), nullptr);
	ASSERT_TRUE (deck.getRecordTime ().getRecordFolder ()->getNativePath (text));
	EXPECT_EQ (fs::path (text), project / "Takes");
	EXPECT_EQ (rig.channels[0]->getPreparedPath (), (project / "Takes" / "In 1_01.wav").string ());
	EXPECT_TRUE (fs::exists (rig.channels[0]->getPreparedPath ()));
	KPXRecorder::setInstance (before);
}

/** Folder renames on the disk refused with the error given while it lives. */
struct FolderRenamesRefused
{
	static inline int error = 0;
	PPool::FolderRenamer before;
	explicit FolderRenamesRefused (int refusal)
	: before (PPool::setFolderRenamer ([] (const char8*, const char8*) { return error; }))
	{
		error = refusal;
	}
	~FolderRenamesRefused () { PPool::setFolderRenamer (before); }
	FolderRenamesRefused (const FolderRenamesRefused&) = delete;
	FolderRenamesRefused& operator= (const FolderRenamesRefused&) = delete;
};

// The disk may refuse a folder rename that every check let through (the
// folder on another file system than its new name: EXDEV; permissions
// changed meanwhile: EACCES). The refusal is the answer, for the one who
// asked to tell once, and nothing else is told; nothing is half-renamed:
// the folder, every medium's path, the record folder and the takes made
// ready in it (discarded ahead of the rename) are where they were, every
// file found where the project looks for it, and the project is not
// changed. The disk willing again, the same rename goes through.
TEST_F (FileOperationsTest, AFolderRenameTheDiskRefusesLeavesEverythingWhereItWas)
{
	KPXRecorder* before = KPXRecorder::instance ();
	recordtest::RecordRig rig ({.inputs = 2});
	KPXRecorder::setInstance (&rig.recorder);
	KpxDeck deck;
	deck.setRecordFolder (nativePath ((project / "Audio").string (), FPath::kFolder).get ());
	const std::vector<std::string> prepared {(project / "Audio" / "In 1_01.wav").string (),
	                                         (project / "Audio" / "In 2_01.wav").string ()};
	ASSERT_EQ (rig.channels[0]->getPreparedPath (), prepared[0]);
	ASSERT_EQ (rig.channels[1]->getPreparedPath (), prepared[1]);
	PMediaDescriptor* top = add (*pool, file (project / "Audio" / "a.wav"));
	PMediaDescriptor* deep = add (*pool, file (project / "Audio" / "Day 1" / "b.wav"));
	pool->getTree ()->setModified (false);
	auto audio = nativePath ((project / "Audio").string (), FPath::kFolder);
	auto inAudio = [&] {
		std::vector<std::string> found;
		for (const auto& entry : fs::recursive_directory_iterator (project / "Audio"))
			if (entry.is_regular_file ())
				found.push_back (fs::relative (entry.path (), project / "Audio").string ());
		std::sort (found.begin (), found.end ());
		return found;
	};
	struct Case
	{
		const char* what;
		int error;
	} cases[] = {{"another file system", EXDEV}, {"no permission", EACCES}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		ScriptedAlerts alerts ({});
		{
			FolderRenamesRefused refused (c.error);
			EXPECT_EQ (pool->renameMediaFolder (*audio, u"Takes"), PPool::kFolderNotRenamed);
		}
		EXPECT_EQ (std::u16string (PPool::describeFolderRename (PPool::kFolderNotRenamed)),
		           u"The folder could not be renamed on the disk!");
		EXPECT_TRUE (alerts.texts.empty ()) << "told by the one who asked, once: " << alerts.texts.front ();
		EXPECT_FALSE (fs::exists (project / "Takes"));
		EXPECT_EQ (inAudio (), (std::vector<std::string> {"Day 1/b.wav", "In 1_01.wav", "In 2_01.wav", "a.wav"}));
		EXPECT_EQ (pathOf (top), (project / "Audio" / "a.wav").string ());
		EXPECT_EQ (pathOf (deep), (project / "Audio" / "Day 1" / "b.wav").string ());
		for (size_t i = 0; i < rig.channels.size (); i++)
			EXPECT_EQ (rig.channels[i]->getPreparedPath (), prepared[i]) << "made ready where it was";
		char8 record[FNPath::kNativePathSize] = {};
		ASSERT_TRUE (deck.getRecordTime ().getRecordFolder ()->getNativePath (record));
		EXPECT_EQ (std::string (record), (project / "Audio").string ());
		EXPECT_FALSE (pool->getTree ()->isModified ());
	}
	EXPECT_EQ (pool->renameMediaFolder (*audio, u"Takes"), 2);
	EXPECT_EQ (pathOf (deep), (project / "Takes" / "Day 1" / "b.wav").string ());
	EXPECT_TRUE (fs::exists (pathOf (deep)));
	EXPECT_EQ (rig.channels[0]->getPreparedPath (), (project / "Takes" / "In 1_01.wav").string ());
	KPXRecorder::setInstance (before);
}

// The name checked free before the rename may be taken by the time the
// folder is renamed: an empty folder made there meanwhile is not replaced
// (a plain rename would silently take its place), the refusal is the one
// of a name that exists, and both folders stay as they were.
TEST (FolderRename, ANameTakenMeanwhileIsRefusedNotReplaced)
{
	vdtest::TempFolder temp;
	const fs::path from = temp.path () / "Day 1";
	fs::create_directories (from);
	std::ofstream (from / "take.wav") << "RIFF";
	struct Case
	{
		const char* name;
		bool emptyFolder, file;
		int32 answer;
	} cases[] = {
	    {"Empty", true, false, PPool::kFolderNameTaken},
	    {"File", false, true, PPool::kFolderNameTaken},
	    {"Day 2", false, false, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const fs::path to = temp.path () / c.name;
		if (c.emptyFolder)
			fs::create_directory (to);
		if (c.file)
			std::ofstream (to) << "notes";
		EXPECT_EQ (PPool::renameFolderOnDisk (from.c_str (), to.c_str ()), c.answer);
		const fs::path now = c.answer == 0 ? to : from;
		EXPECT_TRUE (fs::exists (now / "take.wav"));
		if (c.emptyFolder)
		{
			EXPECT_TRUE (fs::is_directory (to) && fs::is_empty (to)) << "left as it was";
		}
		if (c.file)
		{
			EXPECT_TRUE (fs::is_regular_file (to));
		}
	}
	EXPECT_EQ (PPool::renameFolderOnDisk ((temp.path () / "Gone").c_str (), (temp.path () / "Back").c_str ()),
	           PPool::kFolderNotRenamed);
}

TEST (PathRebase, WholeComponentsOnly)
{
	struct Case
	{
		const char* path;
		const char* from;
		bool moves;
		const char* result;
	} cases[] = {{"/p/Audio/a.wav", "/p/Audio", true, "/n/Takes/a.wav"},
	             {"/p/Audio", "/p/Audio/", true, "/n/Takes"},
	             {"/p/Audio2/a.wav", "/p/Audio", false, ""},
	             {"/p/Aud", "/p/Audio", false, ""},
	             {"/p/a.wav", "", false, ""}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.path);
		std::string out;
		EXPECT_EQ (fpath::rebase (c.path, c.from, "/n/Takes/", out), c.moves);
		EXPECT_EQ (out, c.result);
	}
}

TEST_F (FileOperationsTest, ARootlessPoolUndoesItsOwnSteps)
{
	// A pool without a project keeps a history of its own once one is made:
	// its commands record there, and every step is undone and redone.
	ASSERT_EQ (pool->getRoot (), nullptr);
	EXPECT_EQ (pool->getCommandHistory (), nullptr) << "none until one is made";
	IPtr<GActionProcessorBase> history = adoptPtr (pool->newActionProcessor ());
	ASSERT_NE (history.get (), nullptr);
	EXPECT_EQ (history.get (), pool->getOwnActionProcessor ()) << "kept by the pool";
	EXPECT_EQ (pool->getCommandHistory (), history.get ());

	PMediaDescriptor* unused = add (*pool, file (project / "Audio" / "a.wav"));
	PMediaDescriptor* gone = add (*pool, (project / "Audio" / "gone.wav").string ());
	auto command = [&] (const char* name) {
		auto action = adoptPtr (new GAction ("Media", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return pool->handleMessage (message.get ()) == 1;
	};
	struct Step
	{
		const char* title;
		std::function<bool ()> perform;
		std::function<bool ()> done; ///< the step's effect shows
	};
	const std::vector<Step> steps = {
	    {"Remove Missing Files", [&] { return pool->removeMissingMedia (pool->getCommandHistory ()); },
	     [&] { return !pool->findMediumEntry (gone); }},
	    {"Trash Unused Media", [&] { return command ("Remove Unused Media"); },
	     [&] { return pool->isMediumInTrashFolder (unused); }},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.title);
		EXPECT_FALSE (step.done ());
		ASSERT_TRUE (step.perform ());
		EXPECT_TRUE (step.done ());
		GAction* top = history->getUndoAction ();
		ASSERT_NE (top, nullptr);
		String title (top->getTitle ());
		title.toMultiByte ();
		EXPECT_STREQ (title.text8 (), step.title);
	}
	for (auto it = steps.rbegin (); it != steps.rend (); ++it)
	{
		SCOPED_TRACE (it->title);
		ASSERT_TRUE (history->undo ());
		EXPECT_FALSE (it->done ());
	}
	EXPECT_EQ (history->getUndoAction (), nullptr);
	EXPECT_EQ (pool->countAllMedia (), 2);
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.title);
		ASSERT_TRUE (history->redo ());
		EXPECT_TRUE (step.done ());
	}

	// Reading the pool lets its own history go.
	GActionProcessor* own = pool->getOwnActionProcessor ();
	ASSERT_EQ (own, history.get ());
	IPtr<PPool> other = adoptPtr (new PPool (nativePath ((folder.path () / "Other").string (), FPath::kFolder).get ()));
	FAttributes stored;
	ASSERT_TRUE (other->storeAttributes (stored));
	ASSERT_TRUE (pool->loadAttributes (stored));
	EXPECT_EQ (pool->getOwnActionProcessor (), nullptr);
	EXPECT_EQ (pool->getCommandHistory (), nullptr);
}

TEST_F (FileOperationsTest, APoolInAProjectSeesItsOwnStepsAndThoseOnItsMedia)
{
	// With a project the pool's history combines its own steps with the
	// project's steps on its media; other project steps stay out of it.
	auto root = adoptPtr (new MRoot);
	pool->attachToRoot (root.get ());
	GActionProcessor* projectHistory = root->getActionProcessor ();
	ASSERT_NE (projectHistory, nullptr);
	PMediaDescriptor* unused = add (*pool, file (project / "Audio" / "a.wav"));
	IPtr<GActionProcessorBase> combined = adoptPtr (pool->newActionProcessor ());
	ASSERT_NE (combined.get (), nullptr);
	EXPECT_EQ (pool->getOwnActionProcessor (), nullptr) << "the caller owns the combination";
	EXPECT_EQ (pool->getCommandHistory (), projectHistory);

	EXPECT_EQ (pool->removeUnusedMedia (projectHistory, true, false), 1);
	ASSERT_TRUE (pool->isMediumInTrashFolder (unused));
	auto other = adoptPtr (new GAction ("Edit", "Other"));
	std::vector<std::string> log;
	other->addTarget (new actiontest::LogTarget (&log, "other"), false);
	ASSERT_TRUE (projectHistory->performAction (other.get (), u"Other Edit"));
	ASSERT_EQ (projectHistory->getUndoAction (), other.get ());

	GAction* seen = combined->getUndoAction ();
	ASSERT_NE (seen, nullptr) << "the step on the pool's media shows";
	String title (seen->getTitle ());
	title.toMultiByte ();
	EXPECT_STREQ (title.text8 (), "Trash Unused Media");
	ASSERT_TRUE (combined->undo ());
	EXPECT_FALSE (pool->isMediumInTrashFolder (unused));
	EXPECT_EQ (log, (std::vector<std::string> {"other.do"})) << "the other edit stays done";
	pool->attachToRoot (nullptr);
}

TEST_F (FileOperationsTest, UnusedMediaMoveToTheTrash)
{
	add (*pool, file (project / "Audio" / "a.wav"));
	PMediaDescriptor* trashed = add (*pool, file (project / "Audio" / "b.wav"));
	pool->moveToTrash (trashed);
	EXPECT_EQ (pool->removeUnusedMedia (nullptr, true, false), 1); // the trash is left alone
	EXPECT_EQ (pool->getTrashFolderEntry ()->countObjects (), 2);
	EXPECT_EQ (pool->removeUnusedMedia (nullptr, false, true), 2); // reading a project: everywhere
	EXPECT_EQ (pool->countAllMedia (), 0);
	EXPECT_TRUE (fs::exists (project / "Audio" / "a.wav"));
}

TEST_F (FileOperationsTest, TrashingUnusedMediaIsOneUndoStep)
{
	// Media in the audio folder and in a folder below it go into the trash
	// as one step; undo brings each back into its own folder, redo trashes
	// them again, and the history keeps one step throughout.
	GTreeEntry* audio = pool->getAudioFolderEntry ();
	GTreeEntry* takes = pool->getTree ()->addFolder (audio, u"Takes");
	PMediaDescriptor* a = add (*pool, file (project / "Audio" / "a.wav"));
	PMediaDescriptor* b = add (*pool, file (project / "Audio" / "b.wav"));
	pool->getTree ()->moveEntry (pool->getTree ()->findEntry (b), takes);
	PMediaDescriptor* old = add (*pool, file (project / "Audio" / "c.wav"));
	pool->moveToTrash (old);

	GActionProcessor history;
	auto parentOf = [this] (PMediaDescriptor* medium) { return pool->getTree ()->findEntry (medium)->getParentEntry (); };
	GTreeEntry* trash = pool->getTrashFolderEntry ();
	EXPECT_EQ (pool->removeUnusedMedia (&history, true, false), 2);
	EXPECT_EQ (history.countUndoSteps (), 1);
	ASSERT_NE (history.getUndoAction (), nullptr);
	String title (history.getUndoAction ()->getTitle ());
	title.toMultiByte ();
	EXPECT_STREQ (title.text8 (), "Trash Unused Media");
	struct Step
	{
		bool (GActionProcessor::*run) ();
		GTreeEntry* parentA;
		GTreeEntry* parentB;
	};
	for (const Step& step : {Step{nullptr, trash, trash}, Step{&GActionProcessor::undo, audio, takes},
	                         Step{&GActionProcessor::redo, trash, trash}, Step{&GActionProcessor::undo, audio, takes}})
	{
		if (step.run)
		{
			EXPECT_TRUE ((history.*step.run) ());
		}
		EXPECT_EQ (parentOf (a), step.parentA);
		EXPECT_EQ (parentOf (b), step.parentB);
		EXPECT_EQ (parentOf (old), trash);
		EXPECT_EQ (pool->countAllMedia (), 3);
	}
	EXPECT_EQ (pool->removeUnusedMedia (&history, true, false), 2);
	EXPECT_EQ (pool->removeUnusedMedia (&history, true, false), 0); // nothing left outside the trash
}

TEST_F (FileOperationsTest, MissingFilesAreFoundBySearchPathsAndThePanel)
{
	// Six media whose files moved: one into a search folder, four into a
	// folder the panel locates one of (one follows by its mapped path, one
	// by its name in other case, and one whose name there is a folder
	// stays missing), one nowhere.
	std::string gone = (folder.path () / "Old").string ();
	PMediaDescriptor* bySearch = add (*pool, gone + "/a.wav");
	PMediaDescriptor* located = add (*pool, gone + "/b.wav");
	PMediaDescriptor* mapped = add (*pool, gone + "/c.wav");
	PMediaDescriptor* follows = add (*pool, gone + "/Take1.wav");
	PMediaDescriptor* notAFile = add (*pool, gone + "/d.wav");
	PMediaDescriptor* lost = add (*pool, gone + "/lost.wav");
	file (folder.path () / "Search" / "a.wav");
	file (folder.path () / "New" / "b.wav");
	file (folder.path () / "New" / "c.wav");
	file (folder.path () / "New" / "take1.WAV");
	fs::create_directories (folder.path () / "New" / "d.wav");
	pool->addSearchFolder (*nativePath ((folder.path () / "Search").string (), FPath::kFolder));

	static std::string located_at;
	located_at = (folder.path () / "New" / "b.wav").string ();
	auto previous = PPool::setMissingFilesRunner ([] (PMissingFilesPanel& panel) {
		ASSERT_EQ (panel.countMissing (), 5);
		auto candidate = nativePath (located_at);
		for (int32 row = 0; row < panel.countMissing (); row++)
			if (panel.getMissing (row)->getName ().compare (String ("b.wav")) == 0)
			{
				EXPECT_TRUE (panel.resolveWithFile (row, *candidate));
				break;
			}
		EXPECT_EQ (panel.countMissing (), 2); // c.wav and Take1.wav followed
	});
	EXPECT_FALSE (pool->checkFiles (true, true));
	PPool::setMissingFilesRunner (previous);
	EXPECT_EQ (pathOf (bySearch), (folder.path () / "Search" / "a.wav").string ());
	EXPECT_EQ (pathOf (located), located_at);
	EXPECT_EQ (pathOf (mapped), (folder.path () / "New" / "c.wav").string ());
	EXPECT_TRUE (mapped->isOnline ());
	EXPECT_EQ (pathOf (follows), (folder.path () / "New" / "take1.WAV").string ()); // the name on disk
	EXPECT_TRUE (follows->isOnline ());
	EXPECT_EQ (pathOf (notAFile), gone + "/d.wav");
	EXPECT_FALSE (notAFile->isOnline ());
	EXPECT_FALSE (lost->isOnline ());

	// Nothing missing any more: the note, and true.
	EXPECT_TRUE (pool->deleteMedia ({lost, notAFile}, 0));
	ScriptedAlerts alerts ({1});
	EXPECT_TRUE (pool->checkFiles (true, false));
	EXPECT_EQ (alerts.texts, (std::vector<std::string> {"No file is missing!"}));
}

/** The progress dialogs the pool opens while it lives: each one's title,
 * its first text, its maximum and the value it reached, in the order they
 * closed. A dialog reports the user's abort once it reached abortAt. */
struct SeenProgress
{
	std::string title;
	std::string text;
	int32 maximum = 0;
	int32 value = 0;
};
std::vector<SeenProgress>* seenProgress = nullptr;
int32 abortAt = -1;
bool abortCollecting = false;

std::string utf8Text (const char16* text)
{
	String copy (text ? text : u"");
	copy.toMultiByte (kCodePageUTF8);
	return copy.text8 () ? copy.text8 () : "";
}

struct RecordingProgress : UProgressHook
{
	std::string title;
	std::string text;
	RecordingProgress (const char16* title, const char16* text) : title (utf8Text (title)), text (utf8Text (text)) {}
	bool isCanceled () const override
	{
		return abortAt >= 0 && getValue () >= abortAt && (abortCollecting || text != "Collecting missing files...");
	}
	~RecordingProgress () override
	{
		if (seenProgress)
			seenProgress->push_back ({title, text, getMaximum (), getValue ()});
	}
};

/** Installs a progress dialog that records itself; restores the interface's. */
struct ProgressScope
{
	std::vector<SeenProgress> seen;
	InterfaceServices services;
	const InterfaceServices* before;
	explicit ProgressScope (int32 abortStep = -1, bool collecting = false) : services (interfaceServices ())
	{
		services.createProgressDialog = [] (const char16* title, const char16* text, int32) -> UProgressHook* {
			return new RecordingProgress (title, text);
		};
		before = setInterfaceServices (&services);
		seenProgress = &seen;
		abortAt = abortStep;
		abortCollecting = collecting;
	}
	~ProgressScope ()
	{
		abortAt = -1;
		abortCollecting = false;
		seenProgress = nullptr;
		setInterfaceServices (before);
	}
};

// A large pool shows how far the check of its files is: collecting the
// missing files above 40 media (from the first missing one, up to the last
// medium), the automatic search above 100 missing files and the panel's
// search above 30 listed files, each step naming the file it looks for;
// smaller walks open no dialog. Abort stops a search: the files not tried
// yet stay listed for the panel.
TEST_F (FileOperationsTest, CheckingTheFilesOfALargePoolShowsItsProgress)
{
	const std::string gone = (folder.path () / "Old").string ();
	const std::string collecting = "Collecting missing files...";
	struct Case
	{
		int32 present, missing;
		std::vector<std::string> texts;
	};
	const Case cases[] = {
	    {30, 10, {}},
	    {30, 11, {collecting}},
	    {0, 100, {collecting}},
	    {0, 101, {collecting, "take 0.wav"}},
	};
	static int32 listed = 0;
	auto previous = PPool::setMissingFilesRunner ([] (PMissingFilesPanel& panel) { listed = panel.countMissing (); });
	for (const Case& c : cases)
	{
		vdtest::TempFolder place;
		auto own = adoptPtr (new PPool (nativePath (place.path ().string (), FPath::kFolder).get ()));
		for (int32 i = 0; i < c.present; i++)
			add (*own, file (place.path () / ("here " + std::to_string (i) + ".wav")));
		for (int32 i = 0; i < c.missing; i++)
			add (*own, gone + "/take " + std::to_string (i) + ".wav");
		// A search folder that holds none of them: every file stays missing.
		own->addSearchFolder (*nativePath (place.path ().string (), FPath::kFolder));
		ProgressScope progress;
		EXPECT_FALSE (own->checkFiles (false, true));
		std::vector<std::string> texts;
		for (const SeenProgress& seen : progress.seen)
		{
			texts.push_back (seen.text);
			EXPECT_EQ (seen.title, "Resolve Missing Files");
			const int32 items = seen.text == collecting ? c.present + c.missing : c.missing;
			EXPECT_EQ (seen.maximum, items) << seen.text;
			EXPECT_EQ (seen.value, items) << seen.text << ": every item is stepped through";
		}
		EXPECT_EQ (texts, c.texts) << c.present << " present, " << c.missing << " missing";
	}

	// Aborted after 10 files, the automatic search leaves the other 101
	// missing for the panel, although the search folder holds them all; a
	// collection aborted after 10 media lists only those (the search finds
	// them), and the check still answers that files are missing.
	for (bool collecting : {false, true})
	{
		vdtest::TempFolder place;
		auto own = adoptPtr (new PPool (nativePath (place.path ().string (), FPath::kFolder).get ()));
		for (int32 i = 0; i < 111; i++)
		{
			add (*own, gone + "/take " + std::to_string (i) + ".wav");
			file (place.path () / "Found" / ("take " + std::to_string (i) + ".wav"));
		}
		own->addSearchFolder (*nativePath ((place.path () / "Found").string (), FPath::kFolder));
		{
			ProgressScope progress (10, collecting);
			listed = 0;
			EXPECT_FALSE (own->checkFiles (false, true)) << collecting;
			EXPECT_EQ (listed, collecting ? 0 : 101);
		}
		std::vector<IPtr<FNPath>> missing;
		own->collectMissingFiles (&missing);
		EXPECT_EQ (missing.size (), 101u) << collecting;
	}
	PPool::setMissingFilesRunner (previous);

	// The panel: 30 listed files search without a dialog, 31 with one.
	for (int32 count : {30, 31})
	{
		PMissingFilesPanel panel (*pool);
		for (int32 i = 0; i < count; i++)
			panel.addMissing (nativePath (gone + "/row " + std::to_string (i) + ".wav").get ());
		FNPathMapper mapper (*nativePath (project.string (), FPath::kFolder));
		ProgressScope progress;
		EXPECT_FALSE (panel.searchWithMapper (mapper, true));
		ASSERT_EQ (progress.seen.size (), count > 30 ? 1u : 0u) << count;
		if (count > 30)
		{
			EXPECT_EQ (progress.seen[0].title, "Resolve Missing Files");
			EXPECT_EQ (progress.seen[0].text, "row 30.wav") << "the last row first";
			EXPECT_EQ (progress.seen[0].maximum, count);
			EXPECT_EQ (progress.seen[0].value, count);
		}
	}
}

// A located take of a moved folder brings the others along however their
// new places are asked: names in ASCII and beyond, subfolders (a folder of
// their own), a link to the take, a name that is a folder there (stays),
// and a folder that did not move along (stays).
TEST_F (FileOperationsTest, ALocatedTakeBringsItsMovedFolderAlong)
{
	const std::string gone = (folder.path () / "Old").string ();
	const fs::path moved = folder.path () / "Moved";
	struct Case
	{
		const char* name;
		bool follows;
	};
	const Case cases[] = {
	    {"Take 1.wav", true},       {"B\u00e4sse.wav", true}, {"Day 2/Take 2.wav", true}, {"Day 2/Day 3/Take 3.wav", true},
	    {"link.wav", true},         {"folder.wav", false},     {"Day 4/Take 4.wav", false},
	};
	// Paths from their UTF-8 bytes, as the disk gives them.
	auto utf8 = [] (const std::string& text) {
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (text.c_str ());
		return path;
	};
	auto native = [] (PMediaDescriptor* medium) {
		char8 text[FNPath::kNativePathSize] = {};
		FCast<FNPath> (medium->getContentPath (0))->getNativePath (text);
		return std::string (text);
	};
	std::vector<PMediaDescriptor*> media;
	for (const Case& c : cases)
	{
		auto medium = adoptPtr (new PMediaDescriptor (utf8 (gone + "/" + c.name).get ()));
		pool->addMedium (medium.get (), pool->getAudioFolderEntry ());
		media.push_back (medium.get ());
		if (c.follows && std::string (c.name) != "link.wav")
			file (moved / c.name);
	}
	fs::create_symlink (moved / "Take 1.wav", moved / "link.wav");
	fs::create_directories (moved / "folder.wav");
	static std::string located;
	located = (moved / "Take 1.wav").string ();
	auto previous = PPool::setMissingFilesRunner ([] (PMissingFilesPanel& panel) {
		for (int32 row = 0; row < panel.countMissing (); row++)
			if (panel.getMissing (row)->getName ().compare (String ("Take 1.wav")) == 0)
			{
				EXPECT_TRUE (panel.resolveWithFile (row, *nativePath (located)));
				break;
			}
		EXPECT_EQ (panel.countMissing (), 2);
	});
	EXPECT_FALSE (pool->checkFiles (false, false));
	PPool::setMissingFilesRunner (previous);
	for (size_t i = 0; i < media.size (); i++)
	{
		const Case& c = cases[i];
		EXPECT_EQ (native (media[i]), c.follows ? (moved / c.name).string () : gone + "/" + c.name) << c.name;
		EXPECT_EQ (media[i]->checkOnline (), c.follows) << c.name;
	}
}

// Missing paths are found again among many media as the paths' own
// comparison (which ignores case) finds them pair by pair: case variants in
// ASCII and beyond, each listed once and each bound with all its media.
TEST_F (FileOperationsTest, MissingPathsMatchAsThePathsCompareHoweverManyMedia)
{
	const std::string gone = (folder.path () / "Old").string ();
	std::vector<PMediaDescriptor*> media;
	for (const char* name : {"Take.wav", "TAKE.WAV", "take.wav", "B\u00e4sse.wav", "B\u00c4SSE.wav", "b\u00e4sse.wav",
	                         "\u00c9tude.wav", "\u00e9tude.wav"})
		media.push_back (add (*pool, gone + "/" + name));
	for (int i = 0; i < 50; i++)
		media.push_back (add (*pool, gone + "/other " + std::to_string (i) + ".wav"));
	// Pair by pair: the distinct paths and the media of each.
	std::vector<FPath*> distinct;
	for (PMediaDescriptor* medium : media)
		if (std::none_of (distinct.begin (), distinct.end (), [&] (FPath* p) { return p->isEqual (medium->getContentPath (0)); }))
			distinct.push_back (medium->getContentPath (0));
	std::vector<IPtr<FNPath>> missing;
	ASSERT_TRUE (pool->collectMissingFiles (&missing));
	EXPECT_EQ (missing.size (), distinct.size ()) << "each path once";
	EXPECT_LT (distinct.size (), media.size ()) << "some names are one path";
	std::vector<PPool::ContentTargets> targets;
	pool->collectContentTargets (distinct, targets);
	ASSERT_EQ (targets.size (), distinct.size ());
	for (size_t i = 0; i < distinct.size (); i++)
	{
		size_t expected = 0;
		for (PMediaDescriptor* medium : media)
			expected += distinct[i]->isEqual (medium->getContentPath (0)) ? 1 : 0;
		EXPECT_EQ (targets[i].size (), expected) << i;
	}
	// ASCII paths alone, listed as the media's own path objects: media of
	// equal paths in other objects are found too, and two equal listed
	// paths each get all of them.
	for (const std::vector<FPath*>& listed :
	     {std::vector<FPath*> {media[0]->getContentPath (0)},
	      std::vector<FPath*> {media[0]->getContentPath (0), media[1]->getContentPath (0)}})
	{
		pool->collectContentTargets (listed, targets);
		ASSERT_EQ (targets.size (), listed.size ());
		for (const PPool::ContentTargets& found : targets)
			EXPECT_EQ (found.size (), 3u) << "Take.wav, TAKE.WAV and take.wav";
	}
	// "take.wav" found: every medium of that path is online again.
	file (folder.path () / "New" / "Take.wav");
	EXPECT_EQ (pool->replaceContent (*nativePath (gone + "/take.wav"), *nativePath ((folder.path () / "New" / "Take.wav").string ())), 0);
	for (PMediaDescriptor* medium : media)
		if (medium->getContentPath (0)->getName ().compare (String ("Take.wav"), -1, 1) == 0)
		{
			EXPECT_TRUE (medium->isOnline ());
		}
}

TEST_F (FileOperationsTest, AMissingClipIsBoundOnlyToAFileOfItsFormat)
{
	// A mono 48 kHz take of 480 frames went missing; a file of its name
	// turns up in a search folder, and the user then locates the same file
	// in the panel. Only a file of the same length, channels and rate binds;
	// else the take stays missing and the panel tells why.
	cliptest::ClipFiles clipFiles;
	struct Case
	{
		const char* name;
		int32 frames, channels;
		float rate;
		const char* reason;
	};
	const Case cases[] = {
	    {"length", 479, 1, 48000.f, "Error: The file's length differs from the missing file's!"},
	    {"channels", 480, 2, 48000.f, "Error: The file's channel count differs from the missing file's!"},
	    {"rate", 480, 1, 44100.f, "Error: The file's sample rate differs from the missing file's!"},
	    {"matching", 480, 1, 48000.f, ""},
	};
	static std::string candidate, reason;
	auto previous = PPool::setMissingFilesRunner ([] (PMissingFilesPanel& panel) {
		ASSERT_EQ (panel.countMissing (), 1);
		String text (panel.getReason (0));
		text.toMultiByte ();
		reason = text.text8 ();
		EXPECT_FALSE (panel.resolveWithFile (0, *nativePath (candidate)));
		EXPECT_EQ (panel.countMissing (), 1);
	});
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		fs::path old = folder.path () / c.name / "Old" / "take.wav";
		fs::path found = folder.path () / c.name / "Search" / "take.wav";
		ASSERT_TRUE (pooltest::writeWave (old, 480, 1, 48000.f));
		ASSERT_TRUE (pooltest::writeWave (found, c.frames, c.channels, c.rate));
		auto casePool = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
		auto clip = adoptPtr (new PAudioClip (nativePath (old.string ()).get ()));
		ASSERT_EQ (clip->getFrameCount (), 480);
		casePool->addMedium (clip.get (), casePool->getAudioFolderEntry ());
		fs::remove (old);
		ASSERT_FALSE (clip->checkOnline ());
		casePool->addSearchFolder (*nativePath (found.parent_path ().string (), FPath::kFolder));

		const bool binds = c.reason[0] == 0;
		candidate = found.string ();
		reason = "-";
		ScriptedAlerts alerts ({1});
		EXPECT_EQ (casePool->checkFiles (false, true), binds);
		EXPECT_EQ (clip->checkOnline (), binds);
		if (binds)
		{
			EXPECT_EQ (pathOf (clip.get ()), found.string ());
			String text;
			clip->getPlainFile ()->getStreamPath ()->getFullPath (text);
			text.toMultiByte ();
			EXPECT_EQ (std::string (text.text8 ()), found.string ()); // the audio file follows
			EXPECT_EQ (clip->getFrameCount (), 480);
			EXPECT_TRUE (alerts.texts.empty ());
		}
		else
		{
			EXPECT_EQ (pathOf (clip.get ()), old.string ());
			EXPECT_EQ (reason, c.reason); // why the search passed it over
			EXPECT_EQ (alerts.texts, (std::vector<std::string> {c.reason})); // the located file refused
		}
	}
	PPool::setMissingFilesRunner (previous);
}

TEST_F (FileOperationsTest, AMovedProjectReconnectsItsMedia)
{
	// The project folder moved as a whole: the old one is gone, the new one
	// holds the files; the working directory follows without a question.
	fs::path moved = folder.path () / "Moved" / "Project";
	file (moved / "Audio" / "take.wav");
	pool->setDocumentPath (nativePath ((project / "song.vxpr").string ()).get ());
	PMediaDescriptor* take = add (*pool, (project / "Audio" / "take.wav").string ());
	// An edited take: the files its undo keeps are handed the search paths.
	auto edited = adoptPtr (new HistoryMedium (nativePath ((project / "Audio" / "edited.wav").string ()).get ()));
	edited->undoFile = (project / "Edits" / "undo.wav").string ();
	pool->addMedium (edited.get (), pool->getAudioFolderEntry ());
	fs::remove_all (project);
	{
		ScriptedAlerts alerts ({});
		ASSERT_TRUE (pool->adoptDocumentPath (nativePath ((moved / "song.vxpr").string ()).get (), true, true));
		EXPECT_TRUE (alerts.texts.empty ());
	}
	EXPECT_EQ (edited->forced, std::vector<bool> {false});
	EXPECT_EQ (edited->mapped, std::vector<std::string> {(moved / "Edits" / "undo.wav").string ()})
	    << "the undo's file is mapped into the moved project";
	String working;
	pool->getWorkingDirectory ()->getFullPath (working);
	working.toMultiByte ();
	EXPECT_EQ (fs::path (working.text8 ()), moved);
	EXPECT_EQ (pathOf (take), (moved / "Audio" / "take.wav").string ());
	EXPECT_TRUE (take->isOnline ());

	// Copied (the old document still there): the user is asked; "Old (2)"
	// keeps the working directory, "Cancel" gives false.
	fs::path copy = folder.path () / "Copy" / "Project";
	fs::create_directories (copy.parent_path ());
	fs::copy (moved, copy, fs::copy_options::recursive);
	file (moved / "song.vxpr");
	for (int32 answer : {2, 3})
	{
		pool->setDocumentPath (nativePath ((moved / "song.vxpr").string ()).get ());
		pool->setWorkingDirectory (nativePath (moved.string (), FPath::kFolder).get ());
		ScriptedAlerts alerts ({answer});
		EXPECT_EQ (pool->adoptDocumentPath (nativePath ((copy / "song.vxpr").string ()).get (), true, true), answer == 2);
		ASSERT_EQ (alerts.texts.size (), 1u);
		EXPECT_EQ (alerts.texts[0].rfind ("The project file has been moved!", 0), 0u);
	}
	// Without any working directory and nobody to ask: false.
	auto bare = adoptPtr (new PPool ());
	bare->buildDefaultTree ();
	EXPECT_FALSE (bare->adoptDocumentPath (nativePath ((copy / "song.vxpr").string ()).get (), false, true));
	EXPECT_FALSE (pool->adoptDocumentPath (nullptr, false, false));
}

/** The folders the user chooses in turn (then none) and the free bytes
 * every volume answers; both hooks put back at the end. */
struct ScriptedFolderChoice
{
	static inline std::vector<std::string> chosen;
	static inline uint64 freeBytes = 0;
	PPool::FolderChooser chooserBefore = PPool::setFolderChooser ([] (FNPath*) -> FNPath* {
		if (chosen.empty ())
			return nullptr;
		auto path = nativePath (chosen.front (), FPath::kFolder);
		chosen.erase (chosen.begin ());
		return path.detach ();
	});
	PPool::VolumeSpace spaceBefore = PPool::setVolumeSpace ([] (const FPath&, uint64& bytes) {
		bytes = freeBytes;
		return true;
	});
	~ScriptedFolderChoice ()
	{
		PPool::setFolderChooser (chooserBefore);
		PPool::setVolumeSpace (spaceBefore);
	}
};

// Choosing a project folder: a volume with room for ten minutes of 44.1 kHz
// stereo 16-bit takes is taken unasked, one byte less asks; "Continue"
// takes the folder, "Select Other" asks for another, "Cancel" gives none.
TEST_F (FileOperationsTest, AProjectFolderOnANearlyFullDiskIsTakenOnlyWhenTheUserSaysSo)
{
	ScriptedFolderChoice choice;
	const std::string first = (folder.path () / "First").string (), second = (folder.path () / "Second").string ();
	fs::create_directories (first);
	fs::create_directories (second);
	const std::string little = "There is only very little recording time left on the disk you selected!\nDo you want to continue?";
	struct Case
	{
		uint64 free;
		std::vector<int32> answers;
		size_t asked;
		const std::string* taken;
	};
	const Case cases[] = {
	    {10 * PPool::kMinuteBytes, {}, 0, &first},
	    {10 * PPool::kMinuteBytes - 1, {1}, 1, &first},
	    {10 * PPool::kMinuteBytes - 1, {2, 1}, 2, &second},
	    {10 * PPool::kMinuteBytes - 1, {3}, 1, nullptr},
	    {0, {0}, 1, nullptr}, // the question closed
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.free);
		choice.freeBytes = c.free;
		choice.chosen = {first, second};
		ScriptedAlerts alerts (c.answers);
		IPtr<FNPath> result = IPtr<FNPath>::adopt (PPool::chooseProjectFolder (nullptr));
		EXPECT_EQ (alerts.texts, std::vector<std::string> (c.asked, little));
		if (c.taken)
		{
			ASSERT_TRUE (result);
			String text;
			result->getFullPath (text);
			text.toMultiByte ();
			EXPECT_EQ (fs::path (text.text8 ()), fs::path (*c.taken));
		}
		else
		{
			EXPECT_FALSE (result);
		}
	}
}

// A write-protected folder on a nearly full disk: once the user lets its
// protection go, its room is asked as any writable folder's; a folder not
// taken after all gets its protection back. Before, it was taken on the
// first "Continue" without a word on the disk's room.
TEST_F (FileOperationsTest, AWriteProtectedProjectFolderIsAskedForItsDisksRoomToo)
{
	ScriptedFolderChoice choice;
	choice.freeBytes = PPool::kMinuteBytes;
	const std::string locked = (folder.path () / "Locked").string (), other = (folder.path () / "Other").string ();
	fs::create_directories (locked);
	fs::create_directories (other);
	const std::string protectedText =
	    "The selected folder was write protected!\nDo you want to disable write protection and continue?";
	const std::string little = "There is only very little recording time left on the disk you selected!\nDo you want to continue?";
	struct Case
	{
		std::vector<int32> answers;
		std::vector<std::string> asked;
		const std::string* taken;
	};
	const Case cases[] = {
	    {{1, 1}, {protectedText, little}, &locked},
	    {{1, 2, 1}, {protectedText, little, little}, &other},
	    {{1, 3}, {protectedText, little}, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.answers.size ());
		fs::permissions (locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
		                 fs::perm_options::remove);
		choice.chosen = {locked, other};
		ScriptedAlerts alerts (c.answers);
		IPtr<FNPath> result = IPtr<FNPath>::adopt (PPool::chooseProjectFolder (nullptr));
		EXPECT_EQ (alerts.texts, c.asked);
		String text;
		if (result)
		{
			result->getFullPath (text);
			text.toMultiByte ();
		}
		EXPECT_EQ (result ? fs::path (text.text8 ()) : fs::path (), c.taken ? fs::path (*c.taken) : fs::path ());
		const bool writable = (fs::status (locked).permissions () & fs::perms::owner_write) != fs::perms::none;
		EXPECT_EQ (writable, c.taken == &locked) << "protection back on unless taken";
	}
	fs::permissions (locked, fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
