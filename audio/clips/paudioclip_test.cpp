#include "audio/clips/paudioclip.h"

#include "audio/clips/cliptestsupport.h"
#include "audioformats/files/taketestsupport.h"
#include "audio/clips/paudioedithistory.h"
#include "audio/clips/paudioimage.h"
#include "audio/clips/paudioslices.h"
#include "audioformats/files/audioimagefile.h"
#include "audio/clips/pmediaattribcommand.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/classfactory.h"
#include "core/fvariant.h"
#include "devices/media/fcategorytree.h"
#include "audioformats/media/mediaattributes.h"
#include "core/textcodec.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mattributecommands.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "ui/graphics/ubitmapcollection.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace cliptest;

DEFINE_FCLASS (ClipNote, &MEvent::metaClass, 0);

namespace {

template <class T> IPtr<T> roundTrip (T* object)
{
	FMemoryStream stream;
	{
		FSimpleArchive writer (&stream, true);
		EXPECT_TRUE (writer.writeObject (object));
	}
	stream.rewind ();
	FSimpleArchive reader (&stream, false);
	return adoptPtr (FCast<T> (reader.readObject (T::kFClassName)));
}

struct ClipTest : ::testing::Test
{
	ClipFiles files;
	IPtr<MRoot> root;

	/** A clip of a new wave file (4800 frames) in a project whose working
	 * folder holds the file. */
	IPtr<PAudioClip> projectClip (const char* name)
	{
		root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
		auto working = nativePath (files.folder.path ().string (), FPath::kFolder);
		root->setWorkingDirectory (working.get ());
		auto clip = adoptPtr (new PAudioClip (files.wave (name, 4800, 3, true).get ()));
		clip->setRoot (root.get ());
		return clip;
	}
	/** The sync point the file's header states on the disk. */
	int64 syncPointOnDisk (const char* name)
	{
		auto fresh = adoptPtr (new PAudioClip (nativePath (files.pathOf (name)).get ()));
		EXPECT_TRUE (fresh->getPlainFile () && fresh->getPlainFile ()->ensureHeader ());
		return fresh->getSyncPoint ();
	}
};

} // namespace

TEST_F (ClipTest, ClipsOverPathsAndStreamsReadTheirFiles)
{
	auto path = files.wave ("take.wav", 1000, 100, true);
	auto clip = adoptPtr (new PAudioClip (path.get ()));
	EXPECT_EQ (clip->getFrameCount (), 1000);
	EXPECT_EQ (clip->getSampleRate (), 48000.f);
	EXPECT_EQ (clip->getDomain ().getType (), TTimeDomain::kSamples);
	EXPECT_DOUBLE_EQ (1.0 / clip->getDomain ().getPeriod (), 48000);
	EXPECT_NEAR (clip->getOriginTime (), 10.0, 1e-9);
	EXPECT_EQ (vdtest::utf8 (clip->getAssetOID ()).size (), 32u); // the file's material ID
	EXPECT_EQ (clip->getContentPath (0), path.get ());
	EXPECT_EQ (clip->countFiles (), 1);
	EXPECT_FALSE (clip->isVirtual ());
	EXPECT_TRUE (clip->isFileAvailable (-1));
	EXPECT_EQ (vdtest::utf8 (clip->getName ()), "take");
	EXPECT_STREQ (clip->getIconName (), "AudioClip");

	auto file = adoptPtr (new AudioFile (path.get (), false));
	auto overStream = adoptPtr (new PAudioClip (file.get ()));
	EXPECT_EQ (overStream->getFrameCount (), 1000);
	EXPECT_EQ (overStream->getCluster ()->getFirstFile (), file.get ());

	// The clip through its face, made by class ID.
	FUnknown* made = ClassFactory::instance ()->createInstance (IAudioClip::iid.toTUID ());
	ASSERT_TRUE (made);
	IAudioClip* face = nullptr;
	ASSERT_EQ (made->queryInterface (IAudioClip::iid, (void**)&face), kResultOk);
	made->release ();
	EXPECT_EQ (face->getTempo (), 120);
	int32 numerator = 0, denominator = 0;
	face->getSignature (numerator, denominator);
	EXPECT_EQ (numerator * 10 + denominator, 44);
	EXPECT_EQ (face->getAudioStream (), nullptr); // no content yet
	EXPECT_TRUE (face->replaceStream (static_cast<FObject*> (file.get ())));
	EXPECT_EQ (face->getAudioStream ()->getFrameCount (), 1000);
	EXPECT_EQ (face->replaceAudio (nullptr, 0, 0, 10, nullptr), 2); // no edit
	face->release ();
}

// A clip made from a file whose category and instrument the category tree
// marks as transpose-locked is locked; other files are not.
TEST_F (ClipTest, AClipOfATransposeLockedCategoryIsLocked)
{
	static const char document[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<typelist>\r"
	                               "<list name=\"Children\" type=\"obj\">"
	                               "<obj class=\"CategoryNode\" ID=\"1\"><string name=\"String\" value=\"Drums\" wide=\"true\"/>"
	                               "<list name=\"Children\" type=\"obj\">"
	                               "<obj class=\"TypeNode\" ID=\"2\"><int name=\"transposeLock\" value=\"1\"/>"
	                               "<string name=\"String\" value=\"Kick\" wide=\"true\"/></obj>"
	                               "<obj class=\"TypeNode\" ID=\"3\"><string name=\"String\" value=\"Tabla\" wide=\"true\"/></obj>"
	                               "</list></obj></list>\r</typelist>\r";
	struct TreeScope
	{
		TreeScope ()
		{
			auto stream = adoptPtr (new FMemoryStream ((void*)document, (int64)sizeof (document) - 1));
			EXPECT_TRUE (FCategoryTree::instance ().loadFrom (stream.get (), "typelist"));
		}
		~TreeScope () { FCategoryTree::reset (); }
	} tree;

	auto path = files.wave ("kick.wav", 1000, 100, true);
	for (const char16* instrument : {u"Kick", u"Tabla", u""})
	{
		auto file = adoptPtr (new AudioFile (path.get (), false));
		Dovrel::IAttributes* attributes = file->getMediaAttributes ();
		ASSERT_NE (attributes, nullptr);
		attributes->set ("MusicalCategory", FVariant ("Drums"), 0);
		attributes->set ("MusicalInstrument", FVariant (instrument), 0);
		auto clip = adoptPtr (new PAudioClip (file.get ()));
		EXPECT_EQ (clip->hasTransposeLock (), std::u16string (instrument) == u"Kick") << vdtest::utf8 (instrument);
	}
}

TEST_F (ClipTest, StoredFormsArePinnedAndFilesTakeBackTheirIDs)
{
	// A clip over a memory stream: every byte of its stored form is known.
	auto memory = adoptPtr (new AudioMemoryStream);
	int16 frames[2] = {1, 2};
	memory->write (2, frames);
	auto pinned = adoptPtr (new PAudioClip (memory.get ()));
	pinned->setSyncPoint (1);
	FMemoryStream stream;
	{
		FSimpleArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (pinned.get ()));
	}
	std::string hex = vdtest::hexOf (vdtest::bytesOf (stream));
	// Class "PAudioClip", version 4; the node (empty name, samples at 44.1
	// kHz, no children); no path, no ID, 0, history number 0, origin 0, one
	// attribute ("SyncPoint" 1); the cluster record; the empty edit history.
	EXPECT_EQ (hex,
	           "FFFFFFFF0B00000050417564696F436C6970000400000000000A00000077F151C7F8C6F73E00000000000000"
	           "00000000000000000000000000000000000000010000000A00000053796E63506F696E740001000100000000"
	           "000000FFFFFFFF0D000000417564696F436C757374657200000000000000020001000000FFFFFFFF12000000"
	           "417564696F4D656D6F727953747265616D000000080000000800000000000000010002000200000000000000"
	           "00442C47100001000100000000000000010001000000FFFFFFFF1000000041436C75737465725365676D656E"
	           "7400000006000000000000000000000002000000000000000000000000000000010000000000");
	IPtr<PAudioClip> back = roundTrip (pinned.get ());
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getSyncPoint (), 1);
	EXPECT_EQ (back->getFrameCount (), 2);
	EXPECT_EQ (back->getEditHistoryCount (), 0);
	EXPECT_TRUE (back->getDescriptorFlags () & PMediaDescriptor::kSaved);

	// Files whose header holds no ID get the one the clip stored.
	auto path = files.wave ("plain.wav", 10, 0);
	auto clip = adoptPtr (new PAudioClip (path.get ()));
	clip->getPlainFile ()->ensureUMID ();
	std::string id = clip->getPlainFile ()->getUMID ();
	IPtr<PAudioClip> loaded = roundTrip (clip.get ());
	ASSERT_TRUE (loaded);
	ASSERT_TRUE (loaded->getPlainFile ());
	EXPECT_STREQ (loaded->getPlainFile ()->getUMID (), id.c_str ());
	EXPECT_FALSE (loaded->hasAttribute ("AUID"));

	FAttributes attributes;
	ASSERT_TRUE (clip->storeAttributes (attributes));
	auto fromAttributes = adoptPtr (new PAudioClip);
	ASSERT_TRUE (fromAttributes->loadAttributes (attributes));
	EXPECT_EQ (fromAttributes->getFrameCount (), 10);
	EXPECT_TRUE (fromAttributes->isEqual (clip.get ()));
	FAttributes withoutCluster;
	EXPECT_FALSE (PAudioClip ().loadAttributes (withoutCluster));

	// A cut form fails its load and never crashes.
	std::vector<uint8> stored = vdtest::bytesOf (stream);
	for (size_t cut = 0; cut < stored.size (); cut += 3)
	{
		FMemoryStream part;
		part.writeRaw (stored.data (), int64 (cut));
		part.rewind ();
		FSimpleArchive reader (&part, false);
		IPtr<CmObject> partial = adoptPtr (reader.readObject ("PAudioClip"));
		EXPECT_FALSE (partial) << cut;
	}
}

TEST_F (ClipTest, ClipAttributesAndTheirBounds)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("a.wav", 1000, 0).get ()));
	struct Case
	{
		int64 stored;
		int32 grid;
	} grids[] = {{9, 7}, {-3, 0}, {5, 5}};
	for (const Case& c : grids)
	{
		clip->setInt ("Quantization Grid", c.stored);
		int32 grid = -1;
		double swing = -1;
		clip->getQuantization (grid, swing);
		EXPECT_EQ (grid, c.grid);
		EXPECT_EQ (swing, 0);
	}
	clip->setQuantization (0, 0.5);
	EXPECT_FALSE (clip->hasAttribute ("Quantization Grid"));

	struct Loop
	{
		int64 left, right, length;
	} loops[] = {{100, 300, 200}, {500, 500, 500}, {0, 5000, 1000}, {2000, 10, 1000}};
	for (const Loop& l : loops)
	{
		EXPECT_TRUE (clip->setLoopRange (l.left, l.right)); // WAVE keeps no loops: clip attributes
		EXPECT_EQ (clip->getLoopLength (), l.length) << l.left;
	}

	int64 left = 0, length = 0;
	EXPECT_FALSE (clip->getDirtyRange (left, length));
	clip->extendDirtyRange (100, 200);
	clip->extendDirtyRange (50, 150);
	ASSERT_TRUE (clip->getDirtyRange (left, length));
	EXPECT_EQ (left, 50);
	EXPECT_EQ (length, 150);
	auto one = adoptPtr (new ClipNote (10, 5));
	auto two = adoptPtr (new ClipNote (20, 5));
	clip->markEventDirty (one.get ());
	EXPECT_EQ (clip->getDirtyEvent (), one.get ());
	clip->markEventDirty (one.get ());
	EXPECT_EQ (clip->getDirtyEvent (), one.get ());
	clip->markEventDirty (two.get ());
	EXPECT_EQ (clip->getDirtyEvent (), nullptr); // more than one: the integer 1
	EXPECT_TRUE (clip->hasAttribute ("DirtyEvent"));
	clip->onChangeDone (1);
	EXPECT_FALSE (clip->hasAttribute ("DirtyEvent"));
	EXPECT_FALSE (clip->getDirtyRange (left, length));

	EXPECT_EQ (clip->getRootKey (), -1);
	clip->setRootKey (5);
	EXPECT_EQ (clip->getRootKey (), 5);
	clip->setTransposeLock (true);
	EXPECT_TRUE (clip->hasTransposeLock ());
	clip->setCheckMusicalMode (true);
	EXPECT_TRUE (clip->isCheckMusicalMode ());

	auto slices = adoptPtr (new PAudioSlices);
	slices->addSlice (0, 500, 0);
	clip->setSlices (slices.detach ());
	EXPECT_STREQ (clip->getIconName (), "SliceFile");
	// The icons are skin bitmaps shared by all clips while the hooks hold them.
	EXPECT_EQ (clip->getIcon (), nullptr);
	ASSERT_TRUE (PAudioClip::loadIcons ());
	auto* icon = clip->getIcon () ? FCast<USkinBitmap> (clip->getIcon ()) : nullptr;
	ASSERT_TRUE (icon);
	EXPECT_EQ (vdtest::utf8 (icon->getName ()), "SliceFile");
	UBitmap* plain = PAudioClip ().getIcon ();
	ASSERT_TRUE (plain && FCast<USkinBitmap> (plain));
	EXPECT_EQ (vdtest::utf8 (FCast<USkinBitmap> (plain)->getName ()), "AudioClip");
	PAudioClip::releaseIcons ();
	EXPECT_EQ (clip->getIcon (), nullptr);
	clip->removeAttribute ("RexAttribute");
	ASSERT_TRUE (clip->getSlices ()); // read back from the file's attributes
	EXPECT_EQ (clip->getSlices ()->getSlice (0).length, 500);
}

TEST_F (ClipTest, NewAudioWithTheTimingKeptScalesTheChildren)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("a.wav", 1000, 0).get ()));
	auto note = new ClipNote (100, 50);
	ASSERT_TRUE (clip->insertChild (note));
	auto doubled = adoptPtr (new AudioMemoryStream);
	doubled->setSampleRate (96000.f);
	doubled->setFrameCount (2000);
	EXPECT_TRUE (clip->setStream (doubled.get (), true));
	ASSERT_EQ (clip->countChildren (), 1);
	EXPECT_EQ (clip->childAt (0)->getStart (), 200);
	EXPECT_EQ (clip->childAt (0)->getLength (), 100);
	EXPECT_EQ (clip->getFrameCount (), 2000);
	EXPECT_TRUE (clip->setStream (doubled.get (), false)); // the same audio: nothing
	auto other = adoptPtr (new AudioMemoryStream);
	EXPECT_TRUE (clip->setStream (other.get (), false));
	EXPECT_EQ (clip->countChildren (), 0); // without the timing the children go

	// A range of a clip, and a whole copy.
	auto source = adoptPtr (new PAudioClip (files.wave ("b.wav", 1000, 0).get ()));
	IPtr<PAudioClip> part = adoptPtr (source->createClip (100, 300, nullptr));
	ASSERT_TRUE (part);
	EXPECT_EQ (part->getFrameCount (), 300);
	EXPECT_EQ (part->getCluster ()->getSegment (0)->offset, 100);
	IPtr<PAudioClip> whole = adoptPtr (source->createClip (0, -1, nullptr));
	EXPECT_TRUE (whole->isEqual (source.get ()));
}

TEST_F (ClipTest, ImagesAndTheTextsOfTheFile)
{
	auto path = files.wave ("take.wav", 4800, 0, true);
	auto clip = adoptPtr (new PAudioClip (path.get ()));
	EXPECT_EQ (clip->getWaveformImage (false), nullptr); // one whole file: only when asked
	FMemoryStream empty;
	{
		FSimpleArchive reader (&empty, false);
		EXPECT_FALSE (clip->storeImage (reader)); // a whole file keeps its peaks on disk
	}
	EXPECT_FALSE (clip->onRangeReplaced (0, 0));
	EXPECT_EQ (clip->getChanges () & 0x4400, 0u);
	ASSERT_TRUE (clip->getWaveformImage (true));

	// The process has its update handler, as the application always does:
	// with it a clip hears its image's changes at once, and a clip nobody
	// watches finishes each change (clearing its bits) as it posts it. The
	// change bits of the replaced range are for the clip's dependents, so a
	// watcher stands for the pool's views here.
	UpdateHandler* handler = UpdateHandler::instance ();
	ASSERT_TRUE (handler);
	auto composite = adoptPtr (new PAudioClip (path.get ()));
	composite->getCluster ()->removeRange (10, 10);
	PAudioImage* image = composite->getWaveformImage (false);
	ASSERT_TRUE (image); // composite audio draws at once
	auto watcher = adoptPtr (new cliptest::ChangeWatcher);
	watcher->node = composite.get ();
	composite->addDependent (watcher.get ());
	EXPECT_TRUE (composite->onRangeReplaced (10, -10));
	EXPECT_EQ (composite->getChanges () & 0x4400, 0x4400u);
	handler->flushDeferred (static_cast<FObject*> (composite.get ()));
	EXPECT_GE (watcher->updates, 1);
	EXPECT_EQ (watcher->changesSeen & 0x4400, 0x4400u);
	EXPECT_EQ (composite->getChanges (), 0u); // delivered: the change is done
	composite->removeDependent (watcher.get ());
	// The pool cache record of a composite clip is its peak data: a clip
	// over the same audio reads it back without building.
	ASSERT_TRUE (image->buildIfNeeded ());
	FMemoryStream record;
	{
		FSimpleArchive writer (&record, true);
		PMediaDescriptor* medium = composite.get ();
		ASSERT_TRUE (medium->storeCache (writer));
	}
	auto cached = adoptPtr (new PAudioClip (path.get ()));
	cached->getCluster ()->removeRange (10, 10);
	record.seek (0, IBStream::kSeekSet);
	{
		FSimpleArchive reader (&record, false);
		PMediaDescriptor* medium = cached.get ();
		ASSERT_TRUE (medium->loadCache (reader));
	}
	ASSERT_TRUE (cached->getWaveformImage (false));
	EXPECT_EQ (cached->getWaveformImage (false)->getPeakFile ()->getPairCount (),
	           image->getPeakFile ()->getPairCount ());
	EXPECT_GT (image->getPeakFile ()->getPairCount (), 0);
	FMemoryStream none;
	{
		FSimpleArchive reader (&none, false);
		EXPECT_TRUE (composite->loadImage (reader)); // no peak data: no image, no error
	}
	EXPECT_EQ (composite->getWaveformImage (false) == nullptr, false); // made again at once

	String text;
	ASSERT_TRUE (clip->getFormatText (text));
	EXPECT_EQ (vdtest::utf8 (text), "48.000 kHz   16 bits   Mono   0.100 s");
	ASSERT_TRUE (clip->getFileTypeText (text));
	EXPECT_EQ (vdtest::utf8 (text), "Broadcast Wave File");
	String lines;
	ASSERT_TRUE (clip->getDescriptionText (lines));
	std::string all = vdtest::utf8 (lines);
	EXPECT_EQ (all.substr (0, 20), "Description:Szene 4\n");
	for (const char* label : {"\nOriginator:", "\nReference:", "\nTimecode: ", "\nSmpte UMID: ", "\nCoding History:"})
		EXPECT_NE (all.find (label), std::string::npos) << label;

	auto plain = adoptPtr (new PAudioClip (files.wave ("plain.wav", 10, 0).get ()));
	String plainLines;
	ASSERT_TRUE (plain->getDescriptionText (plainLines));
	EXPECT_EQ (vdtest::utf8 (plainLines),
	           "Description:\nOriginator:\nReference:\nTimecode:\nSmpte UMID:\nCoding History:");
	EXPECT_FALSE (PAudioClip ().getFormatText (text));
}

TEST_F (ClipTest, RenamesLengthChangesAndTheSyncPointCommand)
{
	namespace fs = std::filesystem;
	// A project whose working folder keeps the peak files ("Images").
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	auto working = nativePath (files.folder.path ().string (), FPath::kFolder);
	root->setWorkingDirectory (working.get ());
	auto clip = adoptPtr (new PAudioClip (files.wave ("take.wav", 4800, 7).get ()));
	clip->setRoot (root.get ());
	ASSERT_TRUE (clip->createImage ());
	ASSERT_TRUE (clip->rebuildImage ());
	// The names of the peak files there, their folder's hash left out.
	auto peakFiles = [&] {
		std::string names;
		for (auto& entry : fs::directory_iterator (files.pathOf ("Images")))
		{
			std::string name = entry.path ().filename ().string ();
			names += name.substr (0, name.find_first_of ("0123456789.")) + " ";
		}
		return names;
	};
	ASSERT_EQ (peakFiles (), "take ");

	// The file, the clip's name and the peak file take the new name; the
	// audio reads on from the renamed file.
	ASSERT_TRUE (clip->renameFile (String ().assign ("scenefour.wav")));
	EXPECT_FALSE (fs::exists (files.pathOf ("take.wav")));
	EXPECT_TRUE (fs::exists (files.pathOf ("scenefour.wav")));
	EXPECT_EQ (peakFiles (), "scenefour ");
	EXPECT_FALSE (clip->getWaveformImage (false)->getPeakFile ()->needsUpdate ());
	EXPECT_EQ (vdtest::utf8 (String (clip->getName ())).substr (0, 9), "scenefour");
	String full;
	ASSERT_TRUE (clip->getPlainFile ()->getStreamPath ()->getFullPath (full));
	EXPECT_EQ (vdtest::utf8 (full), files.pathOf ("scenefour.wav"));
	auto reopened = adoptPtr (new PAudioClip (clip->getContentPath (0)));
	EXPECT_EQ (reopened->getFrameCount (), 4800);
	// A name that would move the file elsewhere is refused.
	EXPECT_FALSE (clip->renameFile (String ().assign ("../away.wav")));
	EXPECT_TRUE (fs::exists (files.pathOf ("scenefour.wav")));

	// The file's frame count moved under the clip: the first segment follows,
	// and the peaks are drawn anew for the new length.
	EXPECT_FALSE (clip->checkFrameCount ());
	clip->getPlainFile ()->setFrameCount (3000);
	EXPECT_TRUE (clip->checkFrameCount ());
	EXPECT_EQ (clip->getFrameCount (), 3000);
	AudioImageFile* peaks = clip->getWaveformImage (false)->getPeakFile ();
	EXPECT_EQ (peaks->getPairCount (), peaks->expectedPairs ());
	EXPECT_FALSE (clip->checkFrameCount ());

	// The sync point through its command: undo leaves the attribute absent
	// as it was, redo sets it again, the same value again changes nothing.
	IPtr<PMediaLongAttribCommand> command = adoptPtr (clip->createSyncPointCommand (300));
	ASSERT_TRUE (command->execute ());
	EXPECT_EQ (clip->getSyncPoint (), 300);
	ASSERT_TRUE (command->unexecute ());
	EXPECT_FALSE (clip->hasAttribute ("SyncPoint"));
	ASSERT_TRUE (command->redoIt ());
	EXPECT_EQ (clip->getSyncPoint (), 300);
	IPtr<PMediaLongAttribCommand> same = adoptPtr (clip->createSyncPointCommand (300));
	EXPECT_TRUE (same->execute ());
	EXPECT_EQ (same->getState (), int32 (GActionState::kSilent));

	// File attributes, file types and beats.
	EXPECT_EQ (clip->getFileAttributes (), &clip->getPlainFile ()->getAttributes ());
	EXPECT_EQ (PAudioClip ().getFileAttributes (), nullptr);
	int32 visited = 0;
	clip->visitFileTypes ([] (FFileType*, void* count) { ++*static_cast<int32*> (count); }, &visited);
	EXPECT_EQ (visited, getAudioFileTypeCount ());
	EXPECT_GE (visited, 1);
	int32 beats = -1, bars = -1;
	clip->getBeats (beats, bars);
	EXPECT_EQ (beats + bars, 0);
}

// A sync point written into a finished file reaches its header at once: left
// marked dirty, it waited for some later header write, and a read stream
// opening meanwhile (playback) forgot the mark, so the disk never had it. The
// peak file's record of the rewritten file stays current.
TEST_F (ClipTest, ASyncPointWrittenToAFinishedFileIsInItsHeaderAtOnce)
{
	auto clip = projectClip ("sync.wav");
	ASSERT_TRUE (clip->createImage ());
	ASSERT_TRUE (clip->rebuildImage ());
	AudioFile& file = *clip->getPlainFile ();
	// As a take: broadcast-wave with iXML, which keeps the sync point.
	ASSERT_TRUE (clip->writeFileMetadata ());
	ASSERT_TRUE (clip->rebuildImage ());
	auto onDisk = [&] { return syncPointOnDisk ("sync.wav"); };
	for (int64 frame : {int64 (300), int64 (1200), int64 (0)})
	{
		SCOPED_TRACE (frame);
		clip->setSyncPoint (frame);
		EXPECT_TRUE (clip->writeSyncPointToFile ());
		EXPECT_FALSE (file.hasStateFlag (AudioFile::kHeaderDirty));
		// Playback opens a read stream: nothing of the edit rests on the mark.
		if (AudioAccessStream* stream = file.openSampleStream (kAudioOpenRead))
		{
			stream->close ();
			stream->release ();
		}
		EXPECT_EQ (onDisk (), frame);
		EXPECT_FALSE (clip->getWaveformImage (false)->getPeakFile ()->needsUpdate ());
	}
	EXPECT_EQ (clip->getFrameCount (), 4800);

	// Refused by a full disk, the edit stays owed (playback drops the file's
	// mark meanwhile) and goes in as the project is saved, or as it closes.
	auto refusedEdit = [&] (int64 frame) {
		audiotest::HeaderRewritesRefused refused;
		clip->setSyncPoint (frame);
		EXPECT_TRUE (clip->writeSyncPointToFile ());
		if (AudioAccessStream* stream = file.openSampleStream (kAudioOpenRead))
		{
			stream->close ();
			stream->release ();
		}
		EXPECT_FALSE (clip->writeOwedHeader ());
	};
	refusedEdit (2400);
	EXPECT_EQ (onDisk (), 0);
	FMemoryStream saved;
	{
		FSimpleArchive writer (&saved, true);
		EXPECT_TRUE (writer.writeObject (clip.get ()));
	}
	EXPECT_EQ (onDisk (), 2400);
	EXPECT_FALSE (clip->getWaveformImage (false)->getPeakFile ()->needsUpdate ());
	refusedEdit (600);
	EXPECT_EQ (onDisk (), 2400);
	clip = nullptr;
	EXPECT_EQ (onDisk (), 600);
}

// An edit of a clip's file made outside the clip that only marks the
// file's header (its attribute set, a setter of the file) outlasts every
// playback's read stream and reaches the file as the project is saved, or
// as it closes.
TEST_F (ClipTest, AnEditOutsideTheClipThatOnlyMarksTheHeaderReachesTheFile)
{
	auto clip = projectClip ("marked.wav");
	ASSERT_TRUE (clip->writeFileMetadata ());
	AudioFile& file = *clip->getPlainFile ();
	auto onDisk = [&] { return syncPointOnDisk ("marked.wav"); };
	auto play = [&] {
		AudioAccessStream* stream = file.openSampleStream (kAudioOpenRead);
		ASSERT_TRUE (stream);
		stream->close ();
		stream->release ();
	};
	file.setIntAttribute ("AudioSyncpoint", 900, true);
	ASSERT_TRUE (file.hasStateFlag (AudioFile::kHeaderDirty));
	play ();
	play ();
	EXPECT_TRUE (file.hasStateFlag (AudioFile::kHeaderDirty)) << "still owed after playback";
	EXPECT_EQ (onDisk (), 0);
	FMemoryStream saved;
	{
		FSimpleArchive writer (&saved, true);
		EXPECT_TRUE (writer.writeObject (clip.get ()));
	}
	EXPECT_EQ (onDisk (), 900) << "saved, the project's file states it";
	EXPECT_FALSE (file.hasStateFlag (AudioFile::kHeaderDirty));

	file.setIntAttribute ("AudioSyncpoint", 1500, true);
	play ();
	clip = nullptr;
	EXPECT_EQ (onDisk (), 1500) << "closed, the project leaves it in the file";
}

TEST_F (ClipTest, ChildrenThatGoWithTheAudioTakeTheirUndoStepsAlong)
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	GActionProcessor* history = root->getActionProcessor ();
	ASSERT_TRUE (history);
	auto clip = adoptPtr (new PAudioClip (files.wave ("a.wav", 1000, 0).get ()));
	clip->setRoot (root.get ());
	auto* note = new ClipNote (100, 50);
	ASSERT_TRUE (clip->insertChild (note));
	auto elsewhere = adoptPtr (new ClipNote (5, 5)); // in no clip
	ASSERT_TRUE (adoptPtr (new MPriorityCommand (elsewhere.get (), nullptr, 4))->submit (u"Other", root.get ()));
	ASSERT_TRUE (adoptPtr (new MPriorityCommand (note, clip.get (), 3))->submit (u"Note", root.get ()));

	// Re-reading the file drops the children and the steps that name them.
	clip->refreshFromFile ();
	EXPECT_EQ (clip->countChildren (), 0);
	ASSERT_TRUE (history->getUndoAction ());
	EXPECT_EQ (String (history->getUndoAction ()->getTitle ()), String ("Other"));

	// A new rate with the timing kept: steps of the old rate are all gone.
	ASSERT_TRUE (clip->insertChild (new ClipNote (10, 10)));
	auto doubled = adoptPtr (new AudioMemoryStream);
	doubled->setSampleRate (96000.f);
	doubled->setFrameCount (2000);
	ASSERT_TRUE (clip->setStream (doubled.get (), true));
	EXPECT_EQ (clip->childAt (0)->getStart (), 20);
	EXPECT_EQ (history->getUndoAction (), nullptr);
	clip->setRoot (nullptr);
}

TEST_F (ClipTest, CopiesAndRangesLeaveThePeakFileOfTheirSourceAlone)
{
	namespace fs = std::filesystem;
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	auto working = nativePath (files.folder.path ().string (), FPath::kFolder);
	root->setWorkingDirectory (working.get ());
	auto source = adoptPtr (new PAudioClip (files.wave ("take.wav", 48000, 7).get ()));
	source->setRoot (root.get ());
	ASSERT_TRUE (source->createImage ());
	ASSERT_TRUE (source->rebuildImage ());
	std::vector<fs::path> stored;
	for (auto& entry : fs::directory_iterator (files.pathOf ("Images")))
		stored.push_back (entry.path ());
	ASSERT_EQ (stored.size (), 1u);
	auto bytesOf = [] (const fs::path& path) {
		std::ifstream in (path, std::ios::binary);
		return std::vector<char> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	};
	const std::vector<char> before = bytesOf (stored[0]);
	ASSERT_GT (before.size (), 100u);

	// A copy of the whole clip shares the file's peaks; a range of it (named
	// after the same file) builds its own.
	auto copy = adoptPtr (new PAudioClip (*source));
	AudioImageFile* copied = copy->getWaveformImage (false)->getPeakFile ();
	EXPECT_EQ (copied->getPairCount (), copied->expectedPairs ());
	IPtr<PAudioClip> range = adoptPtr (source->createClip (100, 3000, nullptr));
	ASSERT_TRUE (range->getWaveformImage (true));
	ASSERT_TRUE (range->rebuildImage ());
	AudioImageFile* own = range->getWaveformImage (false)->getPeakFile ();
	EXPECT_EQ (own->getPairCount (), own->expectedPairs ());
	EXPECT_EQ (bytesOf (stored[0]), before);

	range = nullptr;
	copy = nullptr;
	EXPECT_EQ (bytesOf (stored[0]), before);
	source->setRoot (nullptr);
}
