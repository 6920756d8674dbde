#include "storage/rifffile.h"

#include "storage/fstream.h"

bool RiffFile::beginForm (int32 formType, int32 size)
{
	stream->rewind ();
	return stream->writeInt32 (kRiffMagic) && stream->writeInt32 (size) && stream->writeInt32 (formType);
}

bool RiffFile::endForm ()
{
	int64 end = stream->tell ();
	stream->rewind ();
	stream->seek (4, 1);
	return stream->writeInt32 ((int32)(end - 12));
}

bool RiffFile::beginChunk (int32 id, int32 size)
{
	chunkStart = (int32)stream->tell ();
	return stream->writeInt32 (id) && stream->writeInt32 (size);
}

bool RiffFile::endChunk ()
{
	return patchSize (chunkStart, 8);
}

bool RiffFile::beginList (int32 id, int32 listType, int32 size)
{
	listStart = (int32)stream->tell ();
	return stream->writeInt32 (id) && stream->writeInt32 (size) && stream->writeInt32 (listType);
}

bool RiffFile::endList ()
{
	return patchSize (listStart, 12);
}

bool RiffFile::patchSize (int64 start, int32 headerSize)
{
	int64 total = stream->tell () - start;
	stream->seek (-(total - 4), 1);
	bool written = stream->writeInt32 ((int32)(total - headerSize));
	stream->seek (total - 8, 1);
	return written;
}

bool RiffFile::readFormHeader (int32& formType, int32& size)
{
	formType = 0;
	size = 0;
	stream->rewind ();
	int32 magic = 0;
	if (!stream->readInt32 (magic) || magic != kRiffMagic)
		return false;
	return stream->readInt32 (size) && stream->readInt32 (formType);
}

bool RiffFile::readChunkHeader (int32& id, int32& size)
{
	id = 0;
	size = 0;
	return stream->readInt32 (id) && stream->readInt32 (size);
}

bool RiffFile::readListHeader (int32& id, int32& listType, int32& size)
{
	id = 0;
	listType = 0;
	size = 0;
	return stream->readInt32 (id) && stream->readInt32 (size) && stream->readInt32 (listType);
}

int64 RiffFile::seek (int64 position, int32 mode)
{
	return stream->seek (position, mode);
}
