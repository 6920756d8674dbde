#include "storage/ffilesystem.h"

#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fpath.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

namespace {

// How the source of a copy fails after its first piece.
enum class ReadError
{
	kMinusOne, ///< the read answers -1
	kQuiet,    ///< the read delivers nothing and the stream is no longer ok, as a C-library file does
	kNone,     ///< no failure: the whole file is read
};

// Delivers one piece, then reports a read error (unless kNone).
class BreakingStream : public FMemoryStream
{
public:
	int64 readRaw (void* buffer, int64 count) override
	{
		if (reads++ == 0 || mode == ReadError::kNone)
			return FMemoryStream::readRaw (buffer, count);
		broken = true;
		return mode == ReadError::kQuiet ? 0 : -1;
	}
	bool isOk () const override { return !broken; }
	int reads = 0;
	ReadError mode = ReadError::kMinusOne;
	bool broken = false;
};

// A file system in memory with one source file whose second read fails.
class BreakingFileSystem : public FFileSystem
{
public:
	bool fileExists (const FPath& path) override
	{
		return vdtest::utf8 (path.getName ()) == "source" || (targetExists && vdtest::utf8 (path.getName ()) == "target");
	}
	FStream* openStream (const FPath&, int32, int32*) override
	{
		auto* stream = new BreakingStream;
		stream->mode = readError;
		std::vector<char> bytes (3 * kCopyPieceSize, 's');
		stream->writeRaw (bytes.data (), (int64)bytes.size ());
		stream->rewind ();
		return stream;
	}
	FStream* createStream (const FPath&, int32, int32*) override
	{
		targetExists = true;
		return new FMemoryStream;
	}
	bool closeStream (FStream* stream) override
	{
		bool failed = failingClose && dynamic_cast<BreakingStream*> (stream) == nullptr;
		stream->release ();
		return !failed;
	}
	bool deleteFile (const FPath&) override
	{
		deleted = targetExists;
		targetExists = false;
		return true;
	}
	int64 getFileSize (const FPath&) override { return 3 * kCopyPieceSize; }

	bool targetExists = false;
	bool deleted = false;
	ReadError readError = ReadError::kMinusOne;
	bool failingClose = false; ///< closing the destination fails (its data did not reach the disk)
};

} // namespace

TEST (FFileSystem, AReadErrorFailsTheCopyAndRemovesTheDestination)
{
	IPtr<BreakingFileSystem> fs = adoptPtr (new BreakingFileSystem);
	FPath source (vdtest::wide ("source"), FPath::kFile);
	FPath target (vdtest::wide ("target"), FPath::kFile);
	EXPECT_EQ (fs->copyElement (source, target, nullptr, nullptr), nullptr);
	EXPECT_TRUE (fs->deleted);
	EXPECT_FALSE (fs->targetExists);

	// The defaults of the base do nothing and claim nothing.
	FFileSystem* base = fs.get ();
	EXPECT_FALSE (base->moveElement (source, target, false));
	EXPECT_EQ (base->newIterator (source, 0), nullptr);
	EXPECT_EQ (base->countFiles (source, true, true, nullptr), 0);
}

TEST (FFileSystem, ErrorsSeenOnlyAtTheEndFailTheCopy)
{
	// A read error that looks like the end of the file, and a destination
	// whose data could not be written out when it was closed: either copy is
	// incomplete and must not be reported as done.
	for (bool quietRead : {true, false})
	{
		SCOPED_TRACE (quietRead);
		IPtr<BreakingFileSystem> fs = adoptPtr (new BreakingFileSystem);
		fs->readError = quietRead ? ReadError::kQuiet : ReadError::kNone;
		fs->failingClose = !quietRead;
		FPath source (vdtest::wide ("source"), FPath::kFile);
		FPath target (vdtest::wide ("target"), FPath::kFile);
		EXPECT_EQ (fs->copyElement (source, target, nullptr, nullptr), nullptr);
		EXPECT_TRUE (fs->deleted);
		EXPECT_FALSE (fs->targetExists);
	}
}
