#include "storage/fcontainerfile.h"

#include "objects/cmobject.h"
#include "storage/ffilestream.h"
#include "storage/fmemorystream.h" // ISizeableStream
#include "storage/fnewarchive.h"
#include "storage/fstream.h"

#include <cstring>
#include <vector>

FContainerFile::FContainerFile (FStream* stream) : RiffFile (stream) {}

FContainerFile::~FContainerFile ()
{
	clear ();
}

void FContainerFile::clear ()
{
	roots.clear ();
}

bool FContainerFile::addRoot (const char* name, CmObject* object)
{
	RootInfo root;
	root.name.assign (name ? name : "");
	root.className.assign (object ? object->getClassName () : "");
	root.object = object;
	roots.push_back (root);
	return true;
}

int32 FContainerFile::findRoot (const char* name) const
{
	if (!name)
		return -1;
	for (size_t i = 0; i < roots.size (); i++)
		if (std::strcmp (roots[i].name.text8 (), name) == 0)
			return (int32)i;
	return -1;
}

const FContainerFile::RootInfo* FContainerFile::getRoot (int32 index) const
{
	return index >= 0 && index < countRoots () ? &roots[(size_t)index] : nullptr;
}

const char16* FContainerFile::getRootName (int32 index)
{
	const RootInfo* root = getRoot (index);
	if (!root)
		return nullptr;
	scratch.assign (root->name);
	scratch.toWideString ();
	return scratch.text16 ();
}

const char16* FContainerFile::getRootClassName (int32 index)
{
	const RootInfo* root = getRoot (index);
	if (!root)
		return nullptr;
	scratch.assign (root->className);
	scratch.toWideString ();
	return scratch.text16 ();
}

// ---- writing ----

bool FContainerFile::writeText (const String& text)
{
	// 8-bit in the system code page; a text that does not convert is written empty.
	String narrow (text);
	if (narrow.isWide () && !narrow.toMultiByte ())
		narrow.assign ("");
	FStream* stream = getStream ();
	int32 n = narrow.length ();
	return stream->writeInt32 (n) && (n == 0 || stream->writeRaw (narrow.text8 (), n) == n);
}

bool FContainerFile::writtenOut ()
{
	FStream* stream = getStream ();
	stream->flush ();
	return stream->isOk ();
}

bool FContainerFile::writeRoot (const RootInfo& root)
{
	if (!beginChunk (kRootChunk) || !writeText (root.name) || !writeText (root.className) || !endChunk ())
		return false;
	if (!beginChunk (kArchiveChunk))
		return false;
	try
	{
		FNewArchive archive (getStream (), true);
		if (!archive.writeObjectEx (root.object, true))
			return false;
	}
	catch (...)
	{
		// A store method that throws fails the save; the caller discards the file.
		return false;
	}
	// Sizes and positions are 32-bit: a longer container cannot be described.
	if (getStream ()->tell () > kMaxLength)
		return false;
	return endChunk ();
}

bool FContainerFile::write (int32 formType)
{
	if (!getStream () || !beginForm (formType))
		return false;
	for (const RootInfo& root : roots)
		if (!writeRoot (root))
			return false;
	if (!writtenOut ())
		return false;
	return endForm ();
}

// ---- reading ----

bool FContainerFile::readText (String& text, int64 formEnd)
{
	FStream* stream = getStream ();
	int32 n = 0;
	if (!stream->readInt32 (n) || n < 0)
		return false;
	int64 here = stream->tell ();
	// A length that runs past the form or the data is a broken file.
	if (here < 0 || here + n > formEnd || n > streamBytesLeft (*stream))
		return false;
	std::vector<char8> bytes ((size_t)n + 1, 0);
	if (n > 0 && stream->readRaw (bytes.data (), n) != n)
		return false;
	text.assign (bytes.data ()); // the text ends at its first zero byte, if any
	return true;
}

bool FContainerFile::read (int32 formType)
{
	clear ();
	if (!getStream ())
		return false;
	int32 foundType = 0;
	int32 formSize = 0;
	if (!readFormHeader (foundType, formSize) || foundType != formType)
		return false;
	FStream* stream = getStream ();
	// Either way of counting the form size is accepted: the larger end counts.
	const int64 formEnd = 12 + (int64)formSize;
	int64 remaining = formSize;
	while (remaining > 4)
	{
		int64 position = stream->tell ();
		int32 id = 0;
		int32 size = 0;
		if (!readChunkHeader (id, size) || size < 0)
			return false;
		if (id == kArchiveChunk)
		{
			if (roots.empty ())
				return false;
			roots.back ().archiveLength = size + 8;
			if (stream->seek (size, IBStream::kSeekCur) < 0)
				return false;
		}
		else if (id == kRootChunk)
		{
			RootInfo root;
			if (!readText (root.name, formEnd) || !readText (root.className, formEnd))
				return false;
			root.rootPosition = (int32)position;
			root.archivePosition = (int32)stream->tell ();
			roots.push_back (root);
		}
		else if (stream->seek (size, IBStream::kSeekCur) < 0)
			return false;
		remaining -= (int64)size + 8;
	}
	return true;
}

bool FContainerFile::readOwnForm ()
{
	int32 formType = 0;
	int32 size = 0;
	if (!getStream () || !readFormHeader (formType, size))
		return false;
	return read (formType);
}

CmObject* FContainerFile::loadRoot (const char* name, IArchiveErrorHook* hook)
{
	int32 index = findRoot (name);
	if (index < 0)
		return nullptr;
	RootInfo& root = roots[(size_t)index];
	if (root.object)
		return root.object;
	FStream* stream = getStream ();
	if (stream->seek (root.archivePosition, IBStream::kSeekSet) != root.archivePosition)
		return nullptr;
	int32 id = 0;
	int32 size = 0;
	if (!readChunkHeader (id, size))
		return nullptr;
	FNewArchive archive (stream, false, hook);
	root.object = archive.readObjectEx (root.className.text8 (), true);
	return root.object;
}

// ---- editing ----

namespace {

// Cuts the stream to length when it can be cut; false otherwise.
bool cutStream (FStream* stream, int64 length)
{
	ISizeableStream* sizeable = nullptr;
	if (stream->queryInterface (ISizeableStream::iid, reinterpret_cast<void**> (&sizeable)) != kResultOk || !sizeable)
		return false;
	bool cut = sizeable->setStreamSize (length) == kResultOk;
	sizeable->release ();
	return cut;
}

} // namespace

bool FContainerFile::appendRoot (const char* name, CmObject* object)
{
	int32 formType = 0;
	int32 size = 0;
	if (!getStream () || !readFormHeader (formType, size) || !read (formType))
		return false;
	if (findRoot (name) >= 0)
		return false;
	return appendAtEnd (name, object);
}

bool FContainerFile::appendAtEnd (const char* name, CmObject* object)
{
	FStream* stream = getStream ();
	int64 end = stream->seek (0, IBStream::kSeekEnd);
	if (end < 0)
		return false;
	RootInfo root;
	root.name.assign (name ? name : "");
	root.className.assign (object ? object->getClassName () : "");
	root.object = object;
	if (!writeRoot (root) || !writtenOut ())
	{
		// The half-written root lies behind the form; the next edit would
		// take it into the form as garbage, so it is cut off again. (A
		// buffer that could not be written out is dropped by the failed
		// flush, so the cut is not refused for it.)
		stream->flush ();
		cutStream (stream, end);
		return false;
	}
	roots.push_back (root);
	return endForm ();
}

bool FContainerFile::canBeCut () const
{
	const FFileStream* file = FCast<FFileStream> (getStream ());
	return file && file->isOpen ();
}

bool FContainerFile::removeRoot (const char* name)
{
	// Closing the gap moves the tail down and cuts the file: a stream that
	// cannot be cut would be left holding a broken container, so refuse it
	// before changing anything.
	if (!canBeCut () || !readOwnForm ())
		return false;
	int32 index = findRoot (name);
	if (index < 0)
		return false;
	const RootInfo& root = roots[(size_t)index];
	FFileStream* stream = FCast<FFileStream> (getStream ());
	int64 end = stream->seek (0, IBStream::kSeekEnd);
	int64 source = (int64)root.archivePosition + root.archiveLength;
	int64 target = root.rootPosition;
	if (end < 0 || source > end || target > source)
		return false;
	// The root is cut out from its ROOT chunk to the end of its ARCH chunk,
	// which must follow the texts directly: with another chunk between, the
	// cut would end inside the archive and break the file.
	if (root.archiveLength > 0)
	{
		int32 id = 0;
		int32 size = 0;
		if (stream->seek (root.archivePosition, IBStream::kSeekSet) != root.archivePosition ||
		    !readChunkHeader (id, size) || id != kArchiveChunk || (int64)size + 8 != root.archiveLength)
			return false;
	}
	char block[1024];
	while (source < end)
	{
		int64 n = end - source < (int64)sizeof (block) ? end - source : (int64)sizeof (block);
		if (stream->seek (source, IBStream::kSeekSet) != source || stream->readRaw (block, n) != n)
			return false;
		if (stream->seek (target, IBStream::kSeekSet) != target || stream->writeRaw (block, n) != n)
			return false;
		source += n;
		target += n;
	}
	if (!stream->truncate (target))
		return false;
	roots.erase (roots.begin () + index);
	if (stream->seek (0, IBStream::kSeekEnd) < 0)
		return false;
	return endForm ();
}

bool FContainerFile::replaceRoot (const char* name, CmObject* object)
{
	if (!readOwnForm ())
		return false;
	if (findRoot (name) < 0)
		return appendRoot (name, object);
	// The new root is stored behind the others before the old one goes (the
	// first of the name is removed), so a root that cannot be stored leaves
	// the old one in place. The end result is the same as removing first.
	if (!canBeCut () || !appendAtEnd (name, object))
		return false;
	return removeRoot (name);
}

// ---- one-operation helpers ----

bool replaceRootInStream (FStream* stream, const char* name, CmObject* object)
{
	return stream && FContainerFile (stream).replaceRoot (name, object);
}

bool appendRootToStream (FStream* stream, const char* name, CmObject* object)
{
	return stream && FContainerFile (stream).appendRoot (name, object);
}

bool removeRootFromStream (FStream* stream, const char* name)
{
	return stream && FContainerFile (stream).removeRoot (name);
}

CmObject* loadRootFromStream (FStream* stream, const char* name)
{
	if (!stream)
		return nullptr;
	FContainerFile container (stream);
	return container.readOwnForm () ? container.loadRoot (name) : nullptr;
}
