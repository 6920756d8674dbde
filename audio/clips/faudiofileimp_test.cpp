/*
 * Two tests drive the interface objects through real files in the fixture's folder and through a
 * memory stream. The first creates the file object by its class ID and exchanges its stream,
 * format and paths through the interface. The second builds one over a WAVE file, reads samples
 * through an accessor and writes copies at another bit depth. Both depend on the order of their
 * steps: the reads come before the source files are removed, and the failing copies come after.
 */
#include "audio/clips/faudiofileimp.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/classfactory.h"
#include "storage/archiveobjects.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cliptest;

namespace {

struct InterfaceObjects : ::testing::Test
{
	ClipFiles files;
};

// Gives an empty string for a null path and for an object that is not an FPath, so a failed cast
// shows up as a plain name mismatch.
std::string nameOf (FUnknown* path)
{
	auto* native = path ? FCast<FPath> (asCmObject (path)) : nullptr;
	String text;
	if (native)
		text = native->getName ();
	text.toMultiByte ();
	return text.text8 () ? text.text8 () : "";
}

} // namespace

TEST_F (InterfaceObjects, FilesFormatsAndPaths)
{
	FUnknown* made = ClassFactory::instance ()->createInstance (IAudioFile::iid.toTUID ());
	ASSERT_TRUE (made);
	IAudioFile* face = nullptr;
	ASSERT_EQ (made->queryInterface (IAudioFile::iid, (void**)&face), kResultOk);
	// The queried interface holds its own reference, so the first one can go here; the release at
	// the end of the test drops the other.
	made->release ();
	FUnknown* path = nullptr;
	EXPECT_EQ (face->getPath (&path, nullptr), 5); // no stream

	AudioFormatInfo format;
	EXPECT_EQ (face->getFormat (&format), kResultOk); // an empty file is made
	// With sampleBits at 0 the depth comes from frameSize, counted per sample: 3 bytes give the 24
	// bits expected below, although there are two channels.
	format = {48000, 2, 3, 0};
	EXPECT_EQ (face->setFormat (&format), kResultOk);
	AudioFormatInfo read;
	face->getFormat (&read);
	EXPECT_EQ (read.sampleBits, 24);
	EXPECT_EQ (read.channelCount, 2);
	format = {96000, 1, 0, 0};
	EXPECT_EQ (face->setFormat (&format), kResultOk); // rate and channels only
	face->getFormat (&read);
	EXPECT_EQ (read.sampleRate, 96000);
	EXPECT_EQ (read.sampleBits, 24);

	auto unnamed = nativePath (files.pathOf (""));
	unnamed->setName (ConstString (""));
	EXPECT_EQ (face->preparePath (static_cast<FObject*> (unnamed.get ()), 1), kResultFalse);
	EXPECT_EQ (nameOf (static_cast<FObject*> (unnamed.get ())), "Audio");
	auto named = nativePath (files.pathOf ("mix"));
	EXPECT_EQ (face->preparePath (static_cast<FObject*> (named.get ()), 0), kResultOk);
	EXPECT_EQ (nameOf (static_cast<FObject*> (named.get ())), "mix.wav");
	int32 kind = 9;
	ASSERT_EQ (face->getPath (&path, &kind), kResultOk);
	EXPECT_EQ (kind, 0); // a WAVE file
	path->release ();
	// The file object is itself an FUnknown but no path, so it is refused.
	EXPECT_EQ (face->preparePath (face, 0), kInvalidArgument);

	auto memory = adoptPtr (new AudioMemoryStream);
	EXPECT_EQ (face->setStream (static_cast<FObject*> (memory.get ())), kResultOk);
	EXPECT_EQ (face->getPath (nullptr, &kind), kResultFalse);
	EXPECT_EQ (kind, 1); // no audio file
	FUnknown* clip = nullptr;
	EXPECT_EQ (face->createClip (&clip), kResultFalse);
	face->release ();
}

TEST_F (InterfaceObjects, AccessorsAndBitDepthCopies)
{
	auto take = files.wave ("take.wav", 20000, -10000);
	auto file = adoptPtr (new AudioFile (take.get (), false));
	FAudioFileImp imp (file.get ());
	int64 frames = 0;
	EXPECT_EQ (imp.getFrameCount (&frames), kResultOk);
	EXPECT_EQ (frames, 20000);
	int32 swapped = 0;
	EXPECT_EQ (imp.isSwapped (&swapped), kResultOk);
	EXPECT_EQ (swapped, 1);
	FUnknown* clip = nullptr;
	ASSERT_EQ (imp.createClip (&clip), kResultOk);
	EXPECT_EQ (FCast<PAudioClip> (asCmObject (clip))->getFrameCount (), 20000);
	clip->release ();

	IAudioAccessor* reader = nullptr;
	ASSERT_EQ (imp.createAccessor (false, &reader), kResultOk);
	int16 samples[4] = {};
	int32 count = 0;
	EXPECT_EQ (reader->readFrames (4, samples, &count), kResultOk);
	// The wave starts at -10000 and rises by one a frame, so the fourth sample is -9997.
	EXPECT_EQ (samples[3], -9997);
	int64 reached = 0;
	// Frame 20000 is one past the last, yet it can be reached; only the read after it finds
	// nothing.
	EXPECT_EQ (reader->setPosition (20000, &reached), kResultOk);
	EXPECT_EQ (reader->readFrames (4, samples, &count), kResultFalse); // the end
	EXPECT_LE (count, 0);
	reader->release ();

	// A 24-bit copy named after the source, beside the target, then a unique one.
	auto folder = nativePath (files.pathOf ("copy.wav"));
	folder->setFileType (*getAudioFileTypeForFormat (0));
	AudioFormatInfo deeper {48000, 1, 0, 24};
	EXPECT_EQ (imp.writeBitDepthCopy (static_cast<FObject*> (folder.get ()), &deeper), kResultOk);
	EXPECT_EQ (imp.writeBitDepthCopy (static_cast<FObject*> (folder.get ()), &deeper), kResultOk);
	auto copy = adoptPtr (new AudioFile (nativePath (files.pathOf ("take-24bit.wav")).get (), false));
	EXPECT_EQ (copy->getFrameCount (), 20000);
	EXPECT_EQ (copy->getSampleSize (), 24);
	int32 named = 0;
	// Finding the prefix with rfind at position 0 tests how the name starts, so the unique name of
	// the second copy counts too.
	for (auto& entry : std::filesystem::directory_iterator (files.folder.path ()))
		named += entry.path ().filename ().string ().rfind ("take-24bit", 0) == 0 ? 1 : 0;
	EXPECT_EQ (named, 2);
	EXPECT_EQ (imp.writeBitDepthCopy (nullptr, &deeper), kInvalidArgument);

	// Sources gone from the disk: no reader, so no copy is left behind, even
	// of an empty source whose copy would need no block.
	auto empty = adoptPtr (new AudioFile (files.wave ("empty.wav", 0, 0).get (), false));
	FAudioFileImp emptyImp (empty.get ());
	ASSERT_EQ (emptyImp.getFrameCount (&frames), kResultOk);
	EXPECT_EQ (frames, 0);
	std::filesystem::remove (files.pathOf ("take.wav"));
	std::filesystem::remove (files.pathOf ("empty.wav"));
	AudioFormatInfo shallow {48000, 1, 0, 16};
	// The folder still exists as a target here, so only the missing sources can make the copies
	// fail.
	for (FAudioFileImp* gone : {&imp, &emptyImp})
		EXPECT_EQ (gone->writeBitDepthCopy (static_cast<FObject*> (folder.get ()), &shallow), kResultFalse);
	EXPECT_FALSE (std::filesystem::exists (files.pathOf ("take-16bit.wav")));
	EXPECT_FALSE (std::filesystem::exists (files.pathOf ("empty-16bit.wav")));
}
