#include "storage/ffilesystem.h"

#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fpath.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

namespace {

// Delivers one piece, then reports a read error.
class BreakingStream : public FMemoryStream
{
public:
	int64 readRaw (void* buffer, int64 count) override
	{
		return reads++ == 0 ? FMemoryStream::readRaw (buffer, count) : -1;
	}
	int reads = 0;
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
		stream->release ();
		return true;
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
