/*
 * Exercises FFileStream on real files in a temporary folder, mostly through the native file
 * system's create and open calls. Buffered and direct streams are checked from both sides: through
 * the stream's own position, size and error calls, and through stat, which sees only what has left
 * the C-library buffer. Failures are provoked with a cancelling listener, a file size limit and a
 * folder opened as a file. The fixture supplies one path, and streams it returns carry a reference
 * that the test has to give back.
 */
#include "storage/ffilestream.h"

#include "core/iptr.h"
#include "storage/fnfilesystem.h"
#include "storage/uprogresshook.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

class FileStreams : public ::testing::Test
{
protected:
	FFileStream* create (int32 flags)
	{
		return FCast<FFileStream> (FNFileSystem::instance ().createStream (path, flags, nullptr));
	}
	FFileStream* open (int32 flags)
	{
		return FCast<FFileStream> (FNFileSystem::instance ().openStream (path, flags, nullptr));
	}

	// Declared before path, whose initialiser calls temp.file: members are initialised in
	// declaration order.
	vdtest::TempFolder temp;
	FNPath path {vdtest::wide (temp.file ("take.raw").c_str ()).text16 (), FPath::kFile};
};

} // namespace

TEST_F (FileStreams, BufferedReadAfterWriteSeesTheData)
{
	IPtr<FFileStream> stream = adoptPtr (create (kStreamRead | kStreamReadWrite));
	ASSERT_TRUE (stream);
	EXPECT_FALSE (stream->isDirect ());
	EXPECT_EQ (stream->writeRaw ("abcdef", 6), 6);
	// Started on its way to the disk: the bytes are the system's.
	EXPECT_TRUE (stream->startWriteBack ());
	// stat bypasses the stream. Six bytes fit easily in the 16 KiB buffer, so a size of 6 shows
	// that startWriteBack flushed them.
	struct stat info {};
	ASSERT_EQ (::stat (temp.file ("take.raw").c_str (), &info), 0);
	EXPECT_EQ (info.st_size, 6);
	// Overwriting at offset 2 turns "abcdef" into "abXYef" and leaves the position at 4, so the
	// read below gets "ef" and ends at 6.
	EXPECT_EQ (stream->seek (2, 0), 2);
	EXPECT_EQ (stream->writeRaw ("XY", 2), 2);
	char buffer[4] = {};
	// C requires a flush or a repositioning between writing and reading one FILE. The test does
	// neither, so the stream has to switch over by itself.
	EXPECT_EQ (stream->readRaw (buffer, 2), 2); // positioned between writing and reading
	EXPECT_EQ (std::string (buffer, 2), "ef");
	EXPECT_EQ (stream->tell (), 6);
	EXPECT_EQ (stream->getSize (), 6);
	// Asked again because measuring the size must not move the position.
	EXPECT_EQ (stream->tell (), 6);

	EXPECT_TRUE (stream->truncate (3));
	EXPECT_EQ (stream->getSize (), 3);
	EXPECT_EQ (stream->tell (), 3);
	int64 size = 0;
	EXPECT_EQ (stream->getStreamSize (&size), kResultOk);
	EXPECT_EQ (size, 3);
	stream->rewind ();
	// Four bytes are wanted and three are left: a short count marks the end of the file and is no
	// error.
	EXPECT_EQ (stream->readRaw (buffer, 4), 3);
	EXPECT_EQ (std::string (buffer, 3), "abX");
	EXPECT_TRUE (stream->isEof ());
	EXPECT_EQ (stream->getError (false), 0);
	EXPECT_EQ (stream->getPath ()->compare (&path), 0);
}

TEST_F (FileStreams, DirectStreamsPreallocateInSteps)
{
	IPtr<FFileStream> stream = adoptPtr (create (kStreamWrite | kStreamDirect));
	ASSERT_TRUE (stream);
	EXPECT_TRUE (stream->isDirect ());
	EXPECT_GT (stream->getBlockSize (), 0);
	// Ten pieces of 1 MiB: the first 8 MiB step covers eight of them and the ninth needs a second
	// step, which makes 16 MiB preallocated for 10 MiB of data.
	std::vector<char> piece (1 << 20, 'p');
	for (int i = 0; i < 10; i++)
		ASSERT_EQ (stream->writeRaw (piece.data (), (int64)piece.size ()), (int64)piece.size ());
	if (stream->getPreallocated () == 0)
		GTEST_SKIP () << "this file system does not preallocate";
	// At the first write and when the position passed 8 MiB.
	EXPECT_EQ (stream->getPreallocated (), 2 * FFileStream::kPreallocationStep);
	EXPECT_EQ (stream->getSize (), 10 << 20); // preallocation keeps the size
	EXPECT_EQ (stream->tell (), 10 << 20);
	// Closing gives back the 6 MiB the file did not fill.
	EXPECT_TRUE (stream->close ());
	struct stat info;
	ASSERT_EQ (::stat (temp.file ("take.raw").c_str (), &info), 0);
	EXPECT_EQ (info.st_size, 10 << 20);
	// st_blocks counts units of 512 bytes. The 64 KiB on top leaves room for the file system's own
	// blocks, yet is far below the 6 MiB that would remain if nothing were given back.
	EXPECT_LT (int64 (info.st_blocks) * 512, (10 << 20) + 65536);
}

TEST_F (FileStreams, DirectCreationEmptiesAnOldFile)
{
	IPtr<FFileStream> first = adoptPtr (create (kStreamWrite));
	first->writeRaw ("a long old content", 18);
	first->close ();
	IPtr<FFileStream> second = adoptPtr (create (kStreamWrite | kStreamDirect));
	ASSERT_TRUE (second);
	// Three bytes over the old 18 would leave the size at 18 if creation had not emptied the file.
	second->writeRaw ("new", 3);
	EXPECT_EQ (second->getSize (), 3);
}

TEST_F (FileStreams, CancelledListenerStopsTransfers)
{
	IPtr<FFileStream> writer = adoptPtr (create (kStreamWrite));
	writer->writeRaw ("0123456789", 10);
	writer->close ();

	IPtr<FFileStream> stream = adoptPtr (open (kStreamRead));
	ASSERT_TRUE (stream);
	UProgressHook hook;
	bool cancel = false;
	hook.setCancelFlag (&cancel);
	stream->setListener (&hook, 0);
	char buffer[16];
	EXPECT_EQ (stream->readRaw (buffer, 4), 4);
	EXPECT_EQ (hook.getValue (), 4);
	stream->seek (8, 0);
	// Seeking reports the new position to the hook too, so the value goes from 4 to 8 without a
	// transfer.
	EXPECT_EQ (hook.getValue (), 8);
	cancel = true;
	EXPECT_EQ (stream->readRaw (buffer, 1), -1);
	int32 got = 77;
	// read turns the -1 of readRaw into kResultFalse and leaves the count untouched, hence the
	// marker 77.
	EXPECT_EQ (stream->read (buffer, 1, &got), kResultFalse);
	EXPECT_EQ (got, 77);
	// The stream keeps a plain pointer to the hook, and the hook, declared later, is destroyed
	// first.
	stream->setListener (nullptr, 0);
}

TEST_F (FileStreams, ClosedStreams)
{
	IPtr<FFileStream> stream = adoptPtr (new FFileStream (0));
	char buffer[4];
	// On a closed stream positions answer -1, while transfers answer 0 bytes, not -1.
	EXPECT_EQ (stream->seek (0, 0), -1);
	EXPECT_EQ (stream->tell (), -1);
	EXPECT_EQ (stream->getSize (), 0);
	EXPECT_EQ (stream->readRaw (buffer, 4), 0);
	EXPECT_EQ (stream->writeRaw (buffer, 4), 0);
	EXPECT_FALSE (stream->truncate (0));
	EXPECT_FALSE (stream->startWriteBack ());
	EXPECT_EQ (stream->setStreamSize (0), 4);
	EXPECT_FALSE (stream->close ());

	// A copy of an open stream shares nothing that could be closed twice.
	IPtr<FFileStream> open = adoptPtr (create (kStreamWrite));
	IPtr<CmObject> copy = adoptPtr (open->clone ());
	EXPECT_FALSE (static_cast<FFileStream*> (copy.get ())->isOpen ());
	EXPECT_TRUE (open->isOpen ());

	IPtr<FObject> byName = adoptPtr (ClassFactory::instance ()->createObject ("FFileStream"));
	ASSERT_TRUE (byName);
	EXPECT_FALSE (FCast<FFileStream> (byName.get ())->isOpen ());
}

TEST_F (FileStreams, WriteErrorsOfBufferedDataAreReported)
{
	// The data sits in the C-library buffer until it is flushed, cut,
	// closed or the position moves (the C library then drops what it could
	// not write); a disk that refuses it then must not look like success.
	enum Step { kFlush, kTruncate, kClose, kRewind, kSeek, kSize, kSizeByFileSystem, kStartWriteBack };
	for (Step step : {kFlush, kTruncate, kClose, kRewind, kSeek, kSize, kSizeByFileSystem, kStartWriteBack})
	{
		SCOPED_TRACE (step);
		// Kept as a plain pointer because closeStream releases the caller's reference; an adopting
		// pointer would release it a second time.
		FStream* created = FNFileSystem::instance ().createStream (path, kStreamWrite, nullptr);
		FFileStream* stream = FCast<FFileStream> (created);
		ASSERT_TRUE (stream);
		const std::string data (100, 'd');
		// Only 10 of the 100 bytes may reach the file. The limit lasts to the end of the loop
		// body, so the closing call below still runs into it.
		vdtest::FileSizeLimit limit (10);
		ASSERT_TRUE (limit.isActive ());
		EXPECT_EQ (stream->writeRaw (data.data (), 100), 100); // buffered: nothing written yet
		if (step == kFlush)
			stream->flush ();
		else if (step == kTruncate)
			EXPECT_FALSE (stream->truncate (5));
		else if (step == kRewind)
			stream->rewind ();
		else if (step == kSeek)
			EXPECT_EQ (stream->seek (0, 0), -1);
		else if (step == kSize)
			stream->getSize ();
		else if (step == kSizeByFileSystem)
			FNFileSystem::instance ().getStreamSize (created);
		else if (step == kStartWriteBack)
			EXPECT_FALSE (stream->startWriteBack ());
		else
		{
			// A second reference keeps the stream alive past closeStream, so that its error can
			// still be read; it is released at the end of this step.
			stream->addRef ();
			EXPECT_FALSE (FNFileSystem::instance ().closeStream (created));
		}
		EXPECT_FALSE (stream->isOk ());
		EXPECT_EQ (stream->getError (true), EFBIG);
		if (step == kClose)
			stream->release ();
		else
			EXPECT_FALSE (FNFileSystem::instance ().closeStream (created)); // the data is still not out
	}
}

TEST_F (FileStreams, ReadErrorsAreRememberedNotTakenForTheEnd)
{
	FFileStream stream (kStreamRead);
	// On Linux a folder can be opened with "rb", but reading from it fails with EISDIR. The stream
	// takes over the FILE, so the test does not call fclose.
	FILE* folder = std::fopen (temp.path ().c_str (), "rb"); // reading a folder fails
	ASSERT_TRUE (folder);
	stream.attachFile (folder);
	char buffer[4];
	// The result is 0, just as at the end of a file; only isOk and getError tell the two apart.
	EXPECT_EQ (stream.readRaw (buffer, 4), 0);
	EXPECT_FALSE (stream.isOk ());
	EXPECT_EQ (stream.getError (true), EISDIR);
	stream.clearError ();
	EXPECT_TRUE (stream.isOk ());
	EXPECT_TRUE (stream.close ());
}
