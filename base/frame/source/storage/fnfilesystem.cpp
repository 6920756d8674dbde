#include "storage/fnfilesystem.h"
#include "components/hostbehaviour.h"

#include "core/nativetext.h"
#include "objects/cmcontainer.h"
#include "objects/cmtime.h"
#include "core/iptr.h"
#include "storage/farchivemanager.h"
#include "storage/furl.h"
#include "storage/furlstream.h"
#include "storage/ffilestream.h"
#include "storage/filesystemservices.h"
#include "storage/filetime.h"
#include "storage/sysfiles.h"
#include "storage/sysfolders.h"
#include "storage/sysprocess.h"
#include "storage/sysvolumes.h"
#include "storage/translatedtext.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

DEFINE_ABSTRACT_FCLASS (FNFileSystem, &FFileSystem::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FNFileIterator, &FFileIterator::metaClass, 0);

namespace {

std::atomic<FNFileSystem::ChangeSink> changeSink {nullptr};

// The process-wide object: made on first use, before any other file work.
FNFileSystem* theFileSystem = nullptr;

// Nameless records: the file-system interface IDs give the native file
// system's module face (its counting does nothing).
FUnknown* currentFileSystem ()
{
	return static_cast<IFileSystem3*> (FNFileSystem::instance ().getInterface ());
}

MetaClass fileSystemRecord1 (nullptr, currentFileSystem, IFileSystem::iid, nullptr, 0);
MetaClass fileSystemRecord2 (nullptr, currentFileSystem, IFileSystem2::iid, nullptr, 0);
MetaClass fileSystemRecord3 (nullptr, currentFileSystem, IFileSystem3::iid, nullptr, 0);

/** The native UTF-8 text of a path; false when the path is no native path or
 * its text is empty or too long. */
bool nativeText (const FPath& path, char8* buffer)
{
	buffer[0] = 0;
	// Archive paths are served by the archive's file system, never the host's.
	if (FArchiveManager::isArchivePath (path))
		return false;
	if (const FUrl* url = FCast<FUrl> (&path))
	{
		// A "file" URL names its unescaped file text.
		std::string text = url->getProtocol () == "file" ? FUrl::unescape (url->getFile ()) : std::string ();
		if (text.empty () || text.size () >= (size_t)FNPath::kNativePathSize || text.find ('\0') != std::string::npos)
			return false;
		std::memcpy (buffer, text.c_str (), text.size () + 1);
		return true;
	}
	const FNPath* native = FCast<FNPath> (&path);
	return native && native->getNativePath (buffer) && buffer[0] != 0;
}

// The archive file system and the path inside it of an archive path (mounted
// on demand); null for other paths and archives that cannot be mounted.
FFileSystem* archiveTarget (const FPath& path, IPtr<FPath>& inner)
{
	if (!FArchiveManager::isArchivePath (path))
		return nullptr;
	FFileSystem* system = FArchiveManager::instance ().findFileSystem (path);
	if (!system)
		return nullptr;
	inner = IPtr<FPath>::adopt (FArchiveManager::getInnerPath (path));
	return inner ? system : nullptr;
}

/** The element's status; false when it cannot be read (follows links). */
bool statusOf (const FPath& path, struct stat& info)
{
	char8 native[FNPath::kNativePathSize];
	return nativeText (path, native) && ::stat (native, &info) == 0;
}

/** True when anything (also an unreadable file or a dangling link) exists at
 * the path: the guard against overwriting. */
bool anythingAt (const FPath& path)
{
	char8 native[FNPath::kNativePathSize];
	struct stat info;
	return nativeText (path, native) && ::lstat (native, &info) == 0;
}

/** Writes the file's data out to its disk; false when that fails. */
bool syncToDisk (const char8* native)
{
	int descriptor = ::open (native, O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return false;
	bool synced = ::fsync (descriptor) == 0;
	return ::close (descriptor) == 0 && synced;
}

/** Writes the folder entry of a file out to its disk (after a rename). */
void syncFolderOf (const char8* native)
{
	const char8* slash = std::strrchr (native, '/');
	std::string folder = !slash ? std::string (".") : slash == native ? std::string ("/") : std::string (native, slash);
	int descriptor = ::open (folder.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (descriptor < 0)
		return;
	::fsync (descriptor);
	::close (descriptor);
}

/** Hands a new path to a collector: an owning container takes over the
 * creation reference, a sharing one adds its own (so ours is released), a
 * borrowing one leaves it to the caller. A path the container refuses is
 * released. */
void addNewPath (CmContainer& container, FPath* path)
{
	if (!container.add (path) || container.ownership == CmContainer::kShares)
		path->release ();
}

struct ErrorText
{
	const char16* text;
	int32 errnos[3];
	int32 codes[4];
};

// The error texts with the system error numbers and file-manager codes they
// stand for; every other number gets the unexpected-error text.
const ErrorText errorTexts[] = {
    {u"No error occurred.", {0, -1, -1}, {-39, 1, 1, 1}},
    {u"A reading/writing error occurred. This disk is not working normaly.", {EIO, -1, -1}, {-36, -38, 1, 1}},
    {u"The file/folder could not be found at this location.", {ENOENT, -1, -1}, {-35, -43, 1, 1}},
    {u"This name is too long.", {ENAMETOOLONG, -1, -1}, {1, 1, 1, 1}},
    {u"This disk is full.", {ENOSPC, -1, -1}, {-33, -34, 1, 1}},
    {u"This disk is read only.", {EROFS, -1, -1}, {-44, 1, 1, 1}},
    {u"This operation is not allowed.", {EPERM, EACCES, -1}, {-45, -46, -54, -61}},
};
const char16* kUnexpectedErrorText = u"An unexpected error occurred. The system's description is: ";

// Folder entries as the directory scan returned them (raw bytes).
int wantedEntryType (const struct dirent* entry)
{
	unsigned char type = entry->d_type;
	if (type != DT_UNKNOWN && type != DT_DIR && type != DT_REG && type != DT_LNK)
		return false;
	return std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0;
}

} // namespace

// ---- the object ----

FNFileSystem::FNFileSystem () : face (new NativeFileSystemFace) {}

tresult FNFileSystem::queryInterface (const TUID _iid, void** obj)
{
	if (IFileSystem::iid.equals (_iid) || IFileSystem2::iid.equals (_iid) || IFileSystem3::iid.equals (_iid))
	{
		*obj = static_cast<IFileSystem3*> (face);
		return kResultOk;
	}
	return FFileSystem::queryInterface (_iid, obj);
}

FNFileSystem& FNFileSystem::instance ()
{
	// Made once and kept for the whole process: streams and paths may use it
	// from static destructors.
	static FNFileSystem* made = (theFileSystem = new FNFileSystem);
	return *made;
}

void FNFileSystem::setChangeSink (ChangeSink sink)
{
	changeSink.store (sink);
}

void FNFileSystem::notifyChange (int32 kind, const FPath* path, const FPath* other)
{
	ChangeSink sink = changeSink.load ();
	if (sink && (path || other))
		sink (kind, path ? path : other, other);
}

FNPath* FNFileSystem::toNativePath (const FPath& path)
{
	if (const FUrl* url = FCast<FUrl> (&path))
	{
		if (url->getProtocol () != "file")
			return nullptr;
		auto* converted = new FNPath (url->getKind ());
		converted->setNativePath (FUrl::unescape (url->getFile ()).c_str ());
		return converted;
	}
	FNPath* native = const_cast<FNPath*> (FCast<FNPath> (&path));
	if (native)
		native->addRef ();
	return native;
}

// ---- errors ----

int32 FNFileSystem::errorCodeFromErrno (int32 error)
{
	switch (error)
	{
	case 0: return kErrorNone;
	case EPERM:
	case EACCES: return kErrorNotAllowed;
	case ENOENT: return kErrorNotFound;
	case EIO: return kErrorIO;
	case ENOSPC: return kErrorDiskFull;
	case EROFS: return kErrorReadOnly;
	case ENAMETOOLONG: return kErrorNameTooLong;
	default: return kErrorUnexpected;
	}
}

void FNFileSystem::getErrorText (int32 error, String& out)
{
	for (const ErrorText& entry : errorTexts)
	{
		const int32* list = error >= 0 ? entry.errnos : entry.codes;
		int32 count = error >= 0 ? 3 : 4;
		for (int32 i = 0; i < count; i++)
			if (list[i] == error)
			{
				out.assign (translatedText (entry.text));
				return;
			}
	}
	out.assign (translatedText (kUnexpectedErrorText));
	if (error > 0)
	{
		char buffer[256];
		const char* description = ::strerror_r (error, buffer, sizeof (buffer));
		String text;
		if (!text.assignUtf8 (description))
			text.assign (description);
		text.toWideString ();
		out.append (text);
	}
}

// ---- streams ----

FStream* FNFileSystem::createStream (const FPath& path, int32 flags, int32* error)
{
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (path, native))
	{
		if (error)
			*error = ENOENT;
		return nullptr;
	}
	FNPath parentOf (*FCast<FNPath> (&path));
	parentOf.setKind (FPath::kFile);
	if (!createFolder (parentOf))
	{
		if (error)
			*error = errno != 0 ? errno : ENOENT;
		return nullptr;
	}
	bool readWrite = (flags & (kStreamWrite | kStreamReadWrite)) != 0;
	FFileStream* stream = new FFileStream (flags);
	if (flags & kStreamDirect)
	{
		// Created files are emptied in both modes, so no stale tail survives.
		int descriptor = ::open (native, O_CREAT | O_TRUNC | O_CLOEXEC | (readWrite ? O_RDWR : O_WRONLY), 0666);
		if (descriptor < 0)
		{
			if (error)
				*error = errno;
			stream->release ();
			return nullptr;
		}
		struct statfs volume;
		if (::fstatfs (descriptor, &volume) == 0)
			stream->setBlockSize ((int32)volume.f_bsize);
		stream->attachDescriptor (descriptor);
	}
	else
	{
		FILE* file = std::fopen (native, readWrite ? "wb+e" : "wbe");
		if (!file)
		{
			if (error)
				*error = errno;
			stream->release ();
			return nullptr;
		}
		std::setvbuf (file, nullptr, _IOFBF, kStreamBufferSize);
		stream->attachFile (file);
	}
	stream->setPath (const_cast<FPath*> (&path));
	return stream;
}

FStream* FNFileSystem::openStream (const FPath& path, int32 flags, int32* error)
{
	if (FArchiveManager::isArchivePath (path))
	{
		// Read through the archive; no direct access inside archives.
		IPtr<FPath> inner;
		FFileSystem* system = (flags & kStreamDirect) ? nullptr : archiveTarget (path, inner);
		FStream* stream = system ? system->openStream (*inner, kStreamRead | kStreamPlainRead, error) : nullptr;
		if (!stream && error)
			*error = ENOENT;
		return stream;
	}
	const FUrl* url = FCast<FUrl> (&path);
	if (url && url->getProtocol () != "file")
	{
		// Other URLs open through their handler (reading only).
		FStream* stream = (flags & kStreamRead) ? openUrlStream (const_cast<FUrl*> (url)) : nullptr;
		if (!stream && error)
			*error = ENOENT;
		return stream;
	}
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (path, native))
	{
		if (error)
			*error = ENOENT;
		return nullptr;
	}
	struct stat info;
	if (::stat (native, &info) == 0 && S_ISDIR (info.st_mode))
	{
		if (error)
			*error = EISDIR;
		return nullptr;
	}
	bool readWrite = (flags & (kStreamWrite | kStreamReadWrite)) != 0;
	FFileStream* stream = new FFileStream (flags);
	if (flags & kStreamDirect)
	{
		int descriptor = ::open (native, O_CLOEXEC | (readWrite ? O_RDWR : O_RDONLY));
		if (descriptor < 0)
		{
			if (error)
				*error = errno;
			stream->release ();
			return nullptr;
		}
		stream->attachDescriptor (descriptor);
	}
	else
	{
		FILE* file = std::fopen (native, readWrite ? "rb+e" : "rbe");
		if (!file)
		{
			if (error)
				*error = errno;
			stream->release ();
			return nullptr;
		}
		std::setvbuf (file, nullptr, _IOFBF, kStreamBufferSize);
		stream->attachFile (file);
	}
	stream->setPath (const_cast<FPath*> (&path));
	return stream;
}

bool FNFileSystem::closeStream (FStream* stream)
{
	if (!stream)
		return false;
	if (FUrlStream* network = FCast<FUrlStream> (stream))
	{
		// The URL's handler holds the stream: it closes it.
		FUrl* url = network->getUrl ();
		FUrlHandler* handler = url ? url->getHandler () : nullptr;
		if (handler && handler->getStream () == stream)
			handler->close ();
		else
			network->disconnect ();
		stream->release ();
		return true;
	}
	bool ok = true;
	if (FFileStream* fileStream = FCast<FFileStream> (stream))
	{
		// A written file whose data did not all reach the disk (a failed
		// write, flush or close) is reported, so no caller takes it as saved.
		bool wasOpen = fileStream->isOpen ();
		ok = fileStream->close () || !wasOpen;
		if (fileStream->isWriting () && !fileStream->isOk ())
			ok = false;
	}
	stream->release ();
	return ok;
}

int64 FNFileSystem::getStreamSize (FStream* stream)
{
	FFileStream* fileStream = FCast<FFileStream> (stream);
	if (!fileStream || !fileStream->isOpen ())
		return 0;
	// Through the stream, so that a buffer that cannot be written out is
	// remembered as its error rather than dropped unnoticed.
	fileStream->flush ();
	int descriptor = fileStream->getFile () ? ::fileno (fileStream->getFile ()) : fileStream->getDescriptor ();
	struct stat info;
	return ::fstat (descriptor, &info) == 0 ? (int64)info.st_size : 0;
}

// ---- elements ----

bool FNFileSystem::deleteFile (const FPath& path)
{
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (path, native) || ::unlink (native) != 0)
		return false;
	notifyChange (kChangeRemoved, &path, nullptr);
	return true;
}

bool FNFileSystem::fileExists (const FPath& path)
{
	if (FArchiveManager::isArchivePath (path))
	{
		IPtr<FPath> inner;
		FFileSystem* system = archiveTarget (path, inner);
		return system && inner->isFile () && system->fileExists (*inner);
	}
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (path, native))
		return false;
	int descriptor = ::open (native, O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return false;
	::close (descriptor);
	return true;
}

bool FNFileSystem::folderExists (FPath& path)
{
	if (FArchiveManager::isArchivePath (path))
	{
		IPtr<FPath> inner;
		FFileSystem* system = archiveTarget (path, inner);
		if (!system)
			return false;
		inner->setKind (FPath::kFolder);
		if (!system->fileExists (*inner))
			return false;
		path.setKind (FPath::kFolder);
		return true;
	}
	struct stat info;
	if (!statusOf (path, info) || !S_ISDIR (info.st_mode))
		return false;
	if (!path.isFolder ())
		path.setKind (FPath::kFolder);
	return true;
}

bool FNFileSystem::replaceFile (const FPath& replacement, const FPath& target)
{
	if (replacement.getFolder ().compare (target.getFolder ()) != 0)
		return false;
	char8 from[FNPath::kNativePathSize];
	char8 to[FNPath::kNativePathSize];
	struct stat info;
	if (!nativeText (replacement, from) || !nativeText (target, to) || ::lstat (from, &info) != 0 ||
	    !S_ISREG (info.st_mode) || ::rename (from, to) != 0)
		return false;
	// The rename itself reaches the disk only with its folder.
	syncFolderOf (to);
	notifyChange (kChangeRenamed, &target, &replacement);
	return true;
}

bool FNFileSystem::renameElement (FPath& path, const char16* newName)
{
	// A new name is one name: a separator or a dot entry would move the
	// element elsewhere.
	ConstString text (newName);
	if (text.isEmpty () || text.findChar (0, u'/') >= 0 || text.compare (ConstString (u".")) == 0 ||
	    text.compare (ConstString (u"..")) == 0)
		return false;
	char8 from[FNPath::kNativePathSize];
	if (!nativeText (path, from))
		return false;
	FPath* old = static_cast<FPath*> (path.clone ());
	path.setName (text);
	char8 to[FNPath::kNativePathSize];
	bool ok = nativeText (path, to);
	if (ok)
	{
		// Renaming onto another existing element would destroy it; the same
		// element under another spelling is fine.
		struct stat fromInfo, toInfo;
		if (::lstat (to, &toInfo) == 0 && ::lstat (from, &fromInfo) == 0 &&
		    (fromInfo.st_dev != toInfo.st_dev || fromInfo.st_ino != toInfo.st_ino))
			ok = false;
		else
			ok = ::rename (from, to) == 0;
	}
	if (!ok)
		path.setName (old->getName ());
	else
		notifyChange (kChangeRenamed, &path, old);
	old->release ();
	return ok;
}

bool FNFileSystem::moveElement (FPath& path, const FPath& destination, bool updatePath)
{
	char8 from[FNPath::kNativePathSize];
	char8 to[FNPath::kNativePathSize];
	if (!nativeText (path, from) || !nativeText (destination, to))
		return false;
	if (anythingAt (destination) || !fileExists (path))
		return false;
	int result = SysFiles::renameNoReplace (from, to);
	if (result == EXDEV)
	{
		FPath* copy = copyElement (path, destination, nullptr, nullptr);
		if (!copy)
			return false;
		copy->release ();
		// The source goes only once the copy is on the other volume's disk;
		// a copy that cannot be synced is not trusted.
		if (!syncToDisk (to))
		{
			deleteFile (destination);
			return false;
		}
		if (!deleteFile (path))
			return false;
	}
	else if (result != 0)
		return false;
	else
	{
		notifyChange (kChangeRemoved, &path, nullptr);
		notifyChange (kChangeCreated, &destination, nullptr);
	}
	if (updatePath)
	{
		String text;
		destination.getFullPath (text);
		path.setPath (text, path.getKind ());
	}
	return true;
}

FPath* FNFileSystem::copyElement (const FPath& path, const FPath& destination, UProgressHook* progress, int32* error)
{
	const FNPath* source = FCast<FNPath> (&path);
	const FNPath* target = FCast<FNPath> (&destination);
	if (!source || !target)
		return nullptr;
	struct stat info;
	if (!statusOf (*source, info) || S_ISDIR (info.st_mode) || !fileExists (*source))
		return nullptr;
	FNPath into (*target);
	if (folderExists (into))
	{
		FNPath inside (source->getName (), into, FPath::kFile);
		into = inside;
	}
	else if (target->isFolder ())
		return nullptr;
	// Never overwrite: anything at the target, readable or not, stops the copy.
	if (anythingAt (into))
		return nullptr;
	return copyFileBetween (*this, *source, *this, into, progress, false, error);
}

bool FNFileSystem::createFolder (FPath& path)
{
	if (path.getFolder ().isEmpty ())
		return false;
	const FNPath* native = FCast<FNPath> (&path);
	if (!native)
		return false;
	if (path.isFile ())
	{
		FNPath parent (*native);
		if (!parent.ascend ())
			return false;
		return createFolder (parent);
	}
	FNPath probe (*native);
	if (folderExists (probe))
		return true;
	if (!path.isRoot ())
	{
		FNPath parent (*native);
		if (parent.ascend () && !parent.getFolder ().isEmpty () && !createFolder (parent))
			return false;
	}
	char8 text[FNPath::kNativePathSize];
	if (!nativeText (path, text))
		return false;
	if (::mkdir (text, 0777) != 0)
	{
		if (errno == EEXIST && folderExists (probe))
			return true;
		return false;
	}
	path.setKind (FPath::kFolder);
	notifyChange (kChangeCreated, &path, nullptr);
	return true;
}

bool FNFileSystem::setCurrentFolder (const FPath& path)
{
	char8 native[FNPath::kNativePathSize];
	return nativeText (path, native) && ::chdir (native) == 0;
}

bool FNFileSystem::deleteFolder (const FPath& path, bool recursive)
{
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (path, native))
		return false;
	if (recursive)
	{
		// Links are removed, never followed: a link given as the folder
		// itself is no folder to empty (its target's files stay).
		struct stat info;
		if (::lstat (native, &info) != 0 || !S_ISDIR (info.st_mode))
			return false;
		FNFileIterator iterator (path, false, true);
		while (FPath* entry = iterator.next ())
		{
			bool ok = entry->getKind () == FPath::kFolder ? deleteFolder (*entry, true) : deleteFile (*entry);
			if (!ok)
				return false;
		}
	}
	if (::rmdir (native) != 0)
		return false;
	notifyChange (kChangeRemoved, &path, nullptr);
	return true;
}

bool FNFileSystem::getDates (const FPath& path, CmTime& modified, CmTime& created)
{
	if (FArchiveManager::isArchivePath (path))
	{
		IPtr<FPath> inner;
		FFileSystem* system = archiveTarget (path, inner);
		return system && system->getDates (*inner, modified, created);
	}
	char8 native[FNPath::kNativePathSize];
	FileTime modifiedAt, bornAt;
	bool birthKnown = false;
	if (!nativeText (path, native) || !SysFiles::fileTimes (native, modifiedAt, bornAt, birthKnown))
		return false;
	// Both converted before either is set, so a failure leaves both as they were.
	CmTime modifiedTime, createdTime;
	if (!catalogDateToTime (modifiedTime, modifiedAt) ||
	    !catalogDateToTime (createdTime, birthKnown ? bornAt : modifiedAt))
		return false;
	modified = modifiedTime;
	created = createdTime;
	return true;
}

int64 FNFileSystem::getFileSize (const FPath& path)
{
	if (FArchiveManager::isArchivePath (path))
	{
		IPtr<FPath> inner;
		FFileSystem* system = archiveTarget (path, inner);
		return system ? system->getFileSize (*inner) : 0;
	}
	struct stat info;
	return statusOf (path, info) ? (int64)info.st_size : 0;
}

bool FNFileSystem::makeLegalName (String& name, char16 replacement, bool trim)
{
	name.toWideString ();
	bool changed = false;
	if (trim)
		changed = name.trim (0);
	if (name.length () > 1024)
	{
		name.remove (1024);
		changed = true;
	}
	char16 with = replacement ? replacement : u'_';
	for (int32 i = 0, n = name.length (); i < n; i++)
	{
		char16 c = name.charAt16 (i);
		if (c == u'/' || c == u'*' || c == u'?')
		{
			name.setChar (i, with);
			changed = true;
		}
	}
	return changed;
}

bool FNFileSystem::makeLegalPathChars (String& text, char16 replacement)
{
	text.toWideString ();
	bool changed = false;
	for (int32 i = 0, n = text.length (); i < n; i++)
	{
		char16 c = text.charAt16 (i);
		if (c == u'*' || c == u'?')
		{
			text.setChar (i, replacement ? replacement : (c == u'*' ? u'x' : u'S'));
			changed = true;
		}
	}
	return changed;
}

FFileIterator* FNFileSystem::newIterator (const FPath& folder, int32 mode)
{
	if (FArchiveManager::isArchivePath (folder))
	{
		FArchiveManager& manager = FArchiveManager::instance ();
		manager.findFileSystem (folder); // mounted on demand
		return manager.newIterator (folder);
	}
	if (const FUrl* url = FCast<FUrl> (&folder))
	{
		IPtr<FNPath> native = IPtr<FNPath>::adopt (toNativePath (*url));
		return native ? new FNFileIterator (*native, mode != 0, false) : nullptr;
	}
	if (!FCast<FNPath> (&folder))
		return nullptr;
	return new FNFileIterator (folder, mode != 0, false);
}

bool FNFileSystem::isInsideArchive (const FPath& path)
{
	return FArchiveManager::isArchivePath (path) && FArchiveManager::instance ().isInsideArchive (path);
}

FStream* FNFileSystem::openUrlStream (FUrl* url)
{
	IBStream* stream = nullptr;
	if (!url || url->openStream (&stream) != kResultOk || !stream)
		return nullptr;
	// The caller's reference; closeStream hands the stream back to the handler.
	FStream* opened = url->getHandler ()->getStream ();
	opened->addRef ();
	return opened;
}

// ---- folder trees ----

bool FNFileSystem::copyFolderStructure (const FPath& source, const FPath& destination)
{
	char8 sourceText[FNPath::kNativePathSize];
	char8 targetText[FNPath::kNativePathSize];
	if (!nativeText (source, sourceText) || !nativeText (destination, targetText))
		return false;
	std::string prefix (sourceText);
	if (prefix.empty () || prefix.back () != '/')
		prefix += '/';
	std::string target (targetText);
	if (!target.empty () && target.back () == '/')
		target.pop_back ();
	FNTreeWalker walker (&source);
	while (FPath* entry = walker.next ())
	{
		if (entry->getKind () != FPath::kFolder)
			continue;
		char8 folderText[FNPath::kNativePathSize];
		if (!nativeText (*entry, folderText))
			return false;
		std::string folder (folderText);
		// The destination may lie inside the source: never copy it into itself.
		if (folder == target || folder.compare (0, target.size () + 1, target + '/') == 0)
			continue;
		// The chain of folder names from the source down to this folder.
		if (folder.compare (0, prefix.size (), prefix) != 0)
			return false;
		FNPath created (FPath::kFolder);
		created.setNativePath ((target + '/' + folder.substr (prefix.size ())).c_str ());
		created.setKind (FPath::kFolder);
		if (!createFolder (created))
			return false;
	}
	return true;
}

bool FNFileSystem::copyFolderContents (const FPath& source, const FPath& destination, int32 depth)
{
	const FNPath* target = FCast<FNPath> (&destination);
	if (!target || !FCast<FNPath> (&source))
		return false;
	FNFileIterator iterator (source, true, true);
	bool ok = true;
	while (FPath* entry = iterator.next ())
	{
		FNPath item (*FCast<FNPath> (entry));
		if (item.getKind () == FPath::kFolder || item.getKind () == FPath::kPackage)
		{
			if (depth == 0 || depth < -1 || item.isEqual (target))
				continue;
			FNPath folder (item.getName (), *target, FPath::kFolder);
			if (!createFolder (folder) || !copyFolderContents (item, folder, depth == -1 ? -1 : depth - 1))
				ok = false;
			continue;
		}
		// A link is copied as the file it leads to; links to folders are not entered.
		struct stat info;
		if (!statusOf (item, info) || !S_ISREG (info.st_mode))
			continue;
		item.setKind (FPath::kFile);
		FPath* copy = copyElement (item, *target, nullptr, nullptr);
		if (copy)
			copy->release ();
		else
			ok = false;
	}
	return ok;
}

bool FNFileSystem::hasFilesBelow (const FPath& folder, bool removeEmpty)
{
	FNFileIterator iterator (folder, false, true);
	bool hasFiles = false;
	while (FPath* entry = iterator.next ())
	{
		if (entry->getKind () != FPath::kFolder)
		{
			hasFiles = true;
			continue;
		}
		FNPath sub (*FCast<FNPath> (entry));
		if (hasFilesBelow (sub, removeEmpty))
			hasFiles = true;
		else if (removeEmpty)
			deleteFolder (sub, false);
	}
	return hasFiles;
}

bool FNFileSystem::removeEmptySubfolders (const FPath& folder)
{
	if (!FCast<FNPath> (&folder))
		return false;
	return !hasFilesBelow (folder, true);
}

bool FNFileSystem::isFolderEmpty (const FPath& folder)
{
	if (!FCast<FNPath> (&folder))
		return false;
	FNFileIterator iterator (folder, false, true);
	return iterator.next () == nullptr;
}

bool FNFileSystem::changeFileType (FPath& path, const FFileType& type)
{
	path.setFileType (type);
	FPath* renamed = static_cast<FPath*> (path.clone ());
	renamed->setExtension (true);
	String newName (renamed->getName ());
	renamed->release ();
	newName.toWideString ();
	if (newName.compare (path.getName ()) == 0)
		return true;
	return renameElement (path, newName.text16 ());
}

bool FNFileSystem::findByName (const char16* name, const FPath& folder, CmContainer& collector)
{
	if (!name || !FCast<FNPath> (&folder))
		return false;
	ConstString wanted (name);
	std::vector<FNPath> subfolders;
	{
		FNFileIterator iterator (folder, false, true);
		while (FPath* entry = iterator.next ())
		{
			const FNPath& found = *FCast<FNPath> (entry);
			if (found.getName ().compare (wanted) == 0)
			{
				addNewPath (collector, new FNPath (found));
			}
			if (found.getKind () == FPath::kFolder)
				subfolders.push_back (found);
		}
	}
	for (const FNPath& subfolder : subfolders)
		findByName (name, subfolder, collector);
	return !collector.isEmpty ();
}

bool FNFileSystem::matchNameCase (FPath& path)
{
	FNPath* native = toNativePath (path);
	if (!native)
		return false;
	FNPath parent (*native);
	native->release ();
	if (!parent.ascend ())
		return false;
	FNFileIterator iterator (parent, false, true);
	while (FPath* entry = iterator.next ())
		if (entry->getName ().compare (path.getName (), -1, 1) == 0)
		{
			path.setName (entry->getName ());
			return true;
		}
	return false;
}

bool FNFileSystem::formatFileSize (const FPath& path, String& out, int32 largestUnit)
{
	int64 size = getFileSize (path);
	if (size <= 0)
		return false;
	static const char16* const unitTexts[] = {u"Bytes", u"KB", u"MB", u"GB"};
	int32 unit = 1;
	double value = (double)size;
	if (largestUnit != 1 && size > 1024)
	{
		value /= 1024.0;
		unit = 2;
		while (value > 1024.0 && unit < largestUnit && unit < 4)
		{
			value /= 1024.0;
			unit++;
		}
	}
	if (unit == 1)
		out.format ("%lld ", (long long)size);
	else
		out.format ("%.3f ", value);
	out.toWideString ();
	out.append (translatedText (unitTexts[unit - 1]));
	return true;
}

// ---- volumes ----

namespace {

// The mount point that holds an existing element: the highest folder on the
// same device.
bool mountPointOf (const FPath& path, FNPath& out)
{
	const FNPath* native = FCast<FNPath> (&path);
	if (!native)
		return false;
	FNPath walker (*native);
	struct stat info;
	while (!statusOf (walker, info))
		if (!walker.ascend ())
			return false;
	if (!S_ISDIR (info.st_mode) && !walker.ascend ())
		return false;
	for (;;)
	{
		struct stat here;
		if (!statusOf (walker, here))
			return false;
		FNPath parent (walker);
		struct stat above;
		if (walker.isRoot () || !parent.ascend () || !statusOf (parent, above) || above.st_dev != here.st_dev)
			break;
		walker = parent;
	}
	walker.setKind (FPath::kFolder);
	out = walker;
	return true;
}

} // namespace

bool FNFileSystem::getVolumeName (const FPath& path, String& out)
{
	if (FArchiveManager::isArchivePath (path))
		return FArchiveManager::getArchiveName (path, out);
	FNPath root;
	if (!mountPointOf (path, root))
		return false;
	out.assign (root.isRoot () ? root.getFolder () : root.getName ());
	return true;
}

FNPath* FNFileSystem::getVolumeRoot (const FPath& path)
{
	FNPath root;
	if (!mountPointOf (path, root))
		return nullptr;
	return new FNPath (root);
}

bool FNFileSystem::getVolumeSpace (const FPath& path, uint64* freeBytes, uint64* totalBytes)
{
	char8 native[FNPath::kNativePathSize];
	FNPath root;
	struct statvfs volume;
	if (!mountPointOf (path, root) || !nativeText (root, native) || ::statvfs (native, &volume) != 0)
	{
		if (freeBytes)
			*freeBytes = 0x7FFFFFFF;
		return false;
	}
	if (freeBytes)
		*freeBytes = (uint64)volume.f_bavail * volume.f_frsize;
	if (totalBytes)
		*totalBytes = (uint64)volume.f_blocks * volume.f_frsize;
	return true;
}

static_assert (FNFileSystem::kVolumeHidden == SysVolumes::kHidden &&
                   FNFileSystem::kVolumeHarddisk == SysVolumes::kHarddisk &&
                   FNFileSystem::kVolumeRemovable == SysVolumes::kRemovable &&
                   FNFileSystem::kVolumeCompactDisc == SysVolumes::kCompactDisc &&
                   FNFileSystem::kVolumeNetwork == SysVolumes::kNetwork,
               "the mount table's kinds are the volume kinds");

namespace {

// The mount-table entry of the volume that holds the path.
bool volumeOf (const FPath& path, SysVolumes::Volume& out)
{
	char8 native[FNPath::kNativePathSize];
	return nativeText (path, native) && SysVolumes::find (native, out);
}

} // namespace

int32 FNFileSystem::getVolumeKind (const FPath& path)
{
	if (FArchiveManager::isArchivePath (path))
		return kVolumeArchive;
	SysVolumes::Volume volume;
	return volumeOf (path, volume) ? volume.kind : kVolumeHidden;
}

bool FNFileSystem::collectVolumes (CmContainer& container, int32 kindMask)
{
	// Mounted archives (kind 64) come first.
	if (kindMask & kVolumeArchive)
		FArchiveManager::instance ().collectRoots (container);
	std::vector<SysVolumes::Volume> volumes;
	if (!SysVolumes::list (volumes))
		return false;
	bool withHidden = ((uint32)kindMask & 0x80000000u) != 0;
	for (const SysVolumes::Volume& volume : volumes)
	{
		if (!(volume.kind & kindMask) && !(withHidden && volume.kind == kVolumeHidden))
			continue;
		FNPath* root = new FNPath (FPath::kFolder);
		root->setNativePath (volume.mountPoint.c_str ());
		root->setKind (FPath::kFolder);
		addNewPath (container, root);
	}
	return true;
}

uint32 FNFileSystem::getVolumeFormat (const FPath& path)
{
	char8 native[FNPath::kNativePathSize];
	FNPath root;
	struct statfs volume;
	if (!mountPointOf (path, root) || !nativeText (root, native) || ::statfs (native, &volume) != 0)
		return 0;
	return (uint32)volume.f_type;
}

bool FNFileSystem::getVolumeDeviceName (const FPath& path, String& out)
{
	SysVolumes::Volume volume;
	if (!volumeOf (path, volume))
		return false;
	const std::string& name = volume.diskName.empty () ? volume.source : volume.diskName;
	if (name.empty ())
		return false;
	if (!out.assignUtf8 (name.c_str ()))
		out.assign (name.c_str ());
	return true;
}

struct FNFileSystem::VolumeListeners
{
	std::vector<FObject*> objects;
};

bool FNFileSystem::addVolumeListener (FObject* listener)
{
	if (!listener)
		return false;
	if (!volumeListeners)
		volumeListeners = new VolumeListeners;
	std::vector<FObject*>& objects = volumeListeners->objects;
	for (FObject* object : objects)
		if (object == listener)
			return false;
	objects.push_back (listener);
	return true;
}

bool FNFileSystem::removeVolumeListener (FObject* listener)
{
	if (!volumeListeners)
		return false;
	std::vector<FObject*>& objects = volumeListeners->objects;
	for (auto it = objects.begin (); it != objects.end (); ++it)
		if (*it == listener)
		{
			objects.erase (it);
			return true;
		}
	return false;
}

int32 FNFileSystem::countVolumeListeners () const
{
	return volumeListeners ? (int32)volumeListeners->objects.size () : 0;
}

FObject* FNFileSystem::getVolumeListener (int32 index) const
{
	if (index < 0 || index >= countVolumeListeners ())
		return nullptr;
	return volumeListeners->objects[(size_t)index];
}

const char16* FNFileSystem::getVolumeKindName (int32 kind)
{
	switch (kind)
	{
	case kVolumeHarddisk: return translatedText (u"Harddisk");
	case kVolumeRemovable: return translatedText (u"Removable Drive");
	case kVolumeCompactDisc: return translatedText (u"Compact Disc");
	case kVolumeNetwork: return translatedText (u"Network Drive");
	default: return nullptr;
	}
}

// ---- tree walker ----

struct FNTreeWalker::State
{
	std::vector<FNPath> stack;            ///< folders still to visit, the last found on top
	std::vector<std::string> mountPoints; ///< without a root: not entered from their parent
	FNFileIterator* iterator = nullptr;   ///< over the folder being visited
};

FNTreeWalker::FNTreeWalker (const FPath* root, int32 kindsMask) : state (new State)
{
	if (root)
	{
		if (const FNPath* native = FCast<FNPath> (root))
		{
			state->stack.push_back (*native);
			state->stack.back ().setKind (FPath::kFolder);
		}
		return;
	}
	// Shown kinds by default: 2, 4, 8, 16, 32 and 64 (mounted archives join
	// once an archive manager exists). The first volume goes on top of the
	// stack; every mount point stays out of the walk from its parent.
	std::vector<SysVolumes::Volume> volumes;
	SysVolumes::list (volumes);
	for (auto it = volumes.rbegin (); it != volumes.rend (); ++it)
	{
		state->mountPoints.push_back (it->mountPoint);
		if (!(it->kind & kindsMask))
			continue;
		state->stack.emplace_back (FPath::kFolder);
		state->stack.back ().setNativePath (it->mountPoint.c_str ());
		state->stack.back ().setKind (FPath::kFolder);
	}
}

FNTreeWalker::~FNTreeWalker ()
{
	if (state->iterator)
		state->iterator->release ();
	delete state;
}

FPath* FNTreeWalker::next ()
{
	for (;;)
	{
		while (FPath* entry = state->iterator ? state->iterator->next () : nullptr)
		{
			// An entry too long for a native text is still handed out (and
			// not entered), so that callers fail on it instead of missing it.
			char8 native[FNPath::kNativePathSize];
			const bool named = nativeText (*entry, native);
			if (named && std::strcmp (native, "/Volumes") == 0)
				continue;
			const std::vector<std::string>& mountPoints = state->mountPoints;
			if (named && std::find (mountPoints.begin (), mountPoints.end (), native) != mountPoints.end ())
				continue;
			if (entry->getKind () == FPath::kFolder && entry->isVisible ())
				state->stack.push_back (*FCast<FNPath> (entry));
			return entry;
		}
		if (state->iterator)
		{
			state->iterator->release ();
			state->iterator = nullptr;
		}
		// The next folder that still exists as one.
		while (!state->iterator && !state->stack.empty ())
		{
			FNPath folder (state->stack.back ());
			state->stack.pop_back ();
			struct stat info;
			if (statusOf (folder, info) && S_ISDIR (info.st_mode))
				state->iterator = new FNFileIterator (folder, false, false);
		}
		if (!state->iterator)
			return nullptr;
	}
}

FNFileSearch::FNFileSearch (FNPath* startFolder) : startFolder (startFolder) {}

FNFileSearch::FNFileSearch (int32 kindsMask) : kindsMask (kindsMask) {}

FNFileSearch::~FNFileSearch ()
{
	delete walker;
	if (startFolder)
		startFolder->release ();
}

void FNFileSearch::restart ()
{
	delete walker;
	walker = new FNTreeWalker (startFolder, kindsMask);
}

FPath* FNFileSearch::next ()
{
	if (!walker)
		restart ();
	return walker->next ();
}

// ---- trash ----

namespace {

// Percent-encodes a path for a trash information file.
std::string encodeTrashPath (const char8* path)
{
	static const char* hex = "0123456789ABCDEF";
	std::string out;
	for (const unsigned char* p = (const unsigned char*)path; *p; p++)
	{
		if (std::isalnum (*p) || std::strchr ("/-_.~", *p))
			out += (char)*p;
		else
		{
			out += '%';
			out += hex[*p >> 4];
			out += hex[*p & 15];
		}
	}
	return out;
}

// The trash of the volume that holds the path.
bool trashFolderFor (const FPath& path, FNPath& trash)
{
	char8 data[FNPath::kNativePathSize];
	struct stat dataInfo, itemInfo;
	FNPath dataFolder (FPath::kFolder);
	if (SysFolders::get (SysFolders::kUserApplicationSupport, data, sizeof (data)))
		dataFolder.setNativePath (data);
	char8 item[FNPath::kNativePathSize];
	if (!nativeText (path, item) || ::lstat (item, &itemInfo) != 0)
		return false;
	if (statusOf (dataFolder, dataInfo) && dataInfo.st_dev == itemInfo.st_dev)
	{
		trash = dataFolder;
		trash.descend (ConstString (u"Trash"), FPath::kFolder);
		return true;
	}
	// Another volume keeps its own trash at its top folder.
	if (!mountPointOf (path, trash))
		return false;
	String name;
	name.format (".Trash-%u", (unsigned)::getuid ());
	trash.descend (name, FPath::kFolder);
	return true;
}

} // namespace

bool FNFileSystem::moveToTrash (const FPath& path)
{
	char8 from[FNPath::kNativePathSize];
	FNPath trash;
	if (!nativeText (path, from) || !trashFolderFor (path, trash))
		return false;
	FNPath files (ConstString (u"files"), trash, FPath::kFolder);
	FNPath info (ConstString (u"info"), trash, FPath::kFolder);
	if (!createFolder (files) || !createFolder (info))
		return false;
	String original (path.getName ());
	original.toWideString ();
	String name (original);
	// Items of one name removed within one second (a set of files that
	// share their name across folders) each get a name of their own.
	constexpr int kAttempts = 100;
	for (int attempt = 0; attempt < kAttempts; attempt++)
	{
		// The information file claims the name first, so two removals
		// never share one.
		FNPath target (name, files, FPath::kFile);
		String infoName (name);
		infoName.append (u".trashinfo");
		FNPath infoPath (infoName, info, FPath::kFile);
		char8 to[FNPath::kNativePathSize];
		char8 infoText[FNPath::kNativePathSize];
		if (!nativeText (target, to) || !nativeText (infoPath, infoText))
			return false;
		int descriptor = ::open (infoText, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
		int result = descriptor < 0 ? errno : SysFiles::renameNoReplace (from, to);
		if (descriptor >= 0 && result == 0)
		{
			std::time_t now = std::time (nullptr);
			struct tm local;
			::localtime_r (&now, &local);
			char date[32];
			std::strftime (date, sizeof (date), "%Y-%m-%dT%H:%M:%S", &local);
			std::string text = "[Trash Info]\nPath=" + encodeTrashPath (from) + "\nDeletionDate=" + date + "\n";
			bool written = ::write (descriptor, text.data (), text.size ()) == (ssize_t)text.size ();
			::close (descriptor);
			(void)written; // the item is in the trash; only its restore hint may be short
			notifyChange (kChangeRemoved, &path, nullptr);
			return true;
		}
		if (descriptor >= 0)
		{
			::close (descriptor);
			::unlink (infoText);
		}
		if (result != EEXIST)
			return false;
		// The trash holds that name: add the time of day before the
		// extension, and a count from the third item on.
		std::time_t now = std::time (nullptr);
		struct tm local;
		::localtime_r (&now, &local);
		String stamp;
		if (attempt == 0)
			stamp.format (" %d-%d-%d", local.tm_hour, local.tm_min, local.tm_sec);
		else
			stamp.format (" %d-%d-%d %d", local.tm_hour, local.tm_min, local.tm_sec, attempt + 1);
		stamp.toWideString ();
		name = original;
		int32 dot = name.findLastChar (-1, u'.');
		name.insertAt (dot > 0 ? dot : name.length (), stamp);
	}
	return false;
}

// ---- permissions and visibility ----

bool FNFileSystem::isWritable (const FPath& path)
{
	struct stat info;
	if (!statusOf (path, info))
		return false;
	const bool marked = (info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && ::getgid () == info.st_gid) ||
	                    ((info.st_mode & S_IWUSR) && ::getuid () == info.st_uid);
	// The mode alone does not know a read-only file system (a medium
	// mounted read-only, a full recovery mount): the system is asked too.
	char8 native[FNPath::kNativePathSize];
	return marked && nativeText (path, native) && ::access (native, W_OK) == 0;
}

bool FNFileSystem::setWritable (const FPath& path, bool writable)
{
	char8 native[FNPath::kNativePathSize];
	struct stat info;
	if (!nativeText (path, native) || ::stat (native, &info) != 0)
		return false;
	mode_t mode = writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~S_IWUSR);
	return ::chmod (native, mode & 07777) == 0;
}

bool FNFileSystem::isHidden (const FPath* path)
{
	if (!path)
		return true;
	if (!path->isVisible ())
		return true;
	if (!FCast<FNPath> (path))
		return false;
	return !path->getName ().isEmpty () && path->getName ().charAt16 (0) == u'.';
}

bool FNFileSystem::isAbsolutePath (const FPath& path)
{
	const FString& folder = path.getFolder ();
	if (folder.length () > 2 && folder.startsWith (ConstString (u"..")))
		return false;
	return !folder.isEmpty () && folder.charAt16 (0) == u'/';
}

int32 findSchemeSeparator (const ConstString& text)
{
	const int32 end = std::min (text.length (), 15);
	for (int32 i = 0; i < end; i++)
	{
		const char16 c = text.charAt16 (i);
		if (c == u':' && i + 2 < end && text.charAt16 (i + 1) == u'/' && text.charAt16 (i + 2) == u'/')
			return i;
		if (c == u'/')
			return -1;
	}
	return -1;
}

bool isArchiveRoot (const ConstString& text)
{
	const int32 separator = findSchemeSeparator (text);
	if (separator < 1)
		return false;
	const int32 nameStart = separator + 3;
	for (int32 i = nameStart; i < text.length (); i++)
		if (text.charAt16 (i) == u'/')
			return i == text.length () - 1;
	return text.length () > nameStart;
}

bool FNFileSystem::isRootText (const ConstString& text)
{
	return text.length () == 1 && text.charAt16 (0) == u'/';
}

bool FNFileSystem::isPlainFile (const FPath& path)
{
	String extension;
	int32 start = FPath::findExtension (path.getName (), nullptr);
	if (start < 0)
		return true;
	extension.assign (ConstString (path.getName (), start));
	return extension.compare (ConstString (u"aaf"), -1, 1) != 0 && extension.compare (ConstString (u"mxf"), -1, 1) != 0;
}

// ---- links ----

bool FNFileSystem::isSymbolicLink (const FPath& path)
{
	char8 native[FNPath::kNativePathSize];
	struct stat info;
	return nativeText (path, native) && ::lstat (native, &info) == 0 && S_ISLNK (info.st_mode);
}

bool FNFileSystem::readLink (const FPath& path, String& out)
{
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (path, native))
		return false;
	char8 target[FNPath::kNativePathSize];
	ssize_t n = ::readlink (native, target, sizeof (target) - 1);
	if (n < 0)
		return false;
	target[n] = 0;
	if (!out.assignUtf8 (target))
	{
		out.assign (target);
		out.toWideString ();
	}
	return true;
}

bool FNFileSystem::resolveLink (FPath& path)
{
	String target;
	if (!isSymbolicLink (path) || !readLink (path, target))
		return false;
	FNPath resolved;
	if (target.charAt16 (0) == u'/')
		resolved.setPath (target, FPath::kFile);
	else
	{
		// A relative target is seen from the link's folder.
		String full (path.getFolder ());
		full.toWideString ();
		full.append (target);
		resolved.setPath (full, FPath::kFile);
	}
	struct stat info;
	if (!statusOf (resolved, info))
		return false;
	String text;
	resolved.getFullPath (text);
	path.setPath (text, S_ISDIR (info.st_mode) ? FPath::kFolder : FPath::kFile);
	return true;
}

bool FNFileSystem::createSymbolicLink (const FPath& target, const FPath& link)
{
	char8 from[FNPath::kNativePathSize];
	char8 at[FNPath::kNativePathSize];
	return nativeText (target, from) && nativeText (link, at) && ::symlink (from, at) == 0;
}

// ---- desktop integration ----
//
// Paths reach the helper programs only as arguments of their own and always
// absolute, so that no name (one starting with "-" included) is read as an
// option or command.

namespace {

/** The path's native text, made absolute against the working folder. */
bool absoluteText (const FPath& path, std::string& out)
{
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (path, native))
		return false;
	if (native[0] == '/')
	{
		out = native;
		return true;
	}
	char8 working[PATH_MAX];
	if (!::getcwd (working, sizeof (working)) || working[0] != '/')
		return false;
	out = working;
	if (out.back () != '/')
		out += '/';
	out += native;
	return true;
}

/** The folder that holds an absolute path ("/" for the root itself). */
std::string containingFolder (const std::string& absolute)
{
	std::string folder = absolute;
	while (folder.size () > 1 && folder.back () == '/')
		folder.pop_back ();
	size_t slash = folder.rfind ('/');
	return slash == 0 || slash == std::string::npos ? std::string ("/") : folder.substr (0, slash);
}

/** The program of a setting; empty when none is set, so starting it fails. */
std::string helperProgram (SysProcess::Program which)
{
	char8 buffer[FNPath::kNativePathSize];
	return SysProcess::program (which, buffer, sizeof (buffer)) ? std::string (buffer) : std::string ();
}

/** The reveal's request: the browser's call, the containing folder's opener
 * as its fallback; failed runs once, on a waiter thread, when both failed
 * after the request was handed over. */
bool startReveal (FNFileSystem& files, const FPath& path, std::function<void ()> failed)
{
	const FNPath* native = FCast<FNPath> (&path);
	if (!native)
		return false;
	FNPath probe (*native);
	bool exists = path.isFolder () ? files.folderExists (probe) : files.fileExists (path);
	std::string target;
	if (!exists || !absoluteText (path, target))
		return false;

	std::string sender = helperProgram (SysProcess::kBusSender);
	std::string items = "array:string:" + fileUrlOfNativePath (target.c_str ());
	const char8* show[] = {sender.c_str (),
	                       "--session",
	                       "--print-reply",
	                       "--dest=org.freedesktop.FileManager1",
	                       "/org/freedesktop/FileManager1",
	                       "org.freedesktop.FileManager1.ShowItems",
	                       items.c_str (),
	                       "string:",
	                       nullptr};
	std::string opener = helperProgram (SysProcess::kOpener);
	std::string folder = containingFolder (target);
	const char8* open[] = {opener.c_str (), folder.c_str (), nullptr};
	return SysProcess::startDetached (show, open, std::move (failed));
}

} // namespace

bool FNFileSystem::revealInFileBrowser (const FPath& path)
{
	return startReveal (*this, path, nullptr);
}

namespace {

/** Tells once, in passing, the text with its "%s" the named item (a path's
 * full text, a link). It is made here, on the main thread; a waiter thread
 * only hands it to the host, which posts it (or drops it when the host
 * went: components/hostbehaviour.h). */
std::function<void ()> tellWhere (const char16* item, const char16* text)
{
	String told;
	told.formatWide (text ? text : u"%s", item);
	return [told] { tellHostTransient (told.text16 (), FNFileSystem::kNotShownMilliseconds); };
}

std::function<void ()> tellWhere (const FPath& path, const char16* text)
{
	return tellWhere (path.fullPath ().text16 (), text);
}

/** Hands the one argument to the default opener; where it cannot start, or
 * fails later, tell runs once. Whether the request was handed over. */
bool openOrTell (const std::string& argument, const std::function<void ()>& tell)
{
	std::string opener = helperProgram (SysProcess::kOpener);
	const char8* open[] = {opener.c_str (), argument.c_str (), nullptr};
	if (SysProcess::startDetached (open, nullptr, tell))
		return true;
	tell ();
	return false;
}

} // namespace

bool FNFileSystem::revealOrTellWhere (const FPath& path, const char16* notShownText)
{
	std::function<void ()> tell = tellWhere (path, notShownText);
	if (startReveal (*this, path, tell))
		return true;
	tell ();
	return false;
}

bool FNFileSystem::openOrTellWhere (const FPath& document, const char16* notOpenedText)
{
	std::string target;
	if (!fileExists (document) || !absoluteText (document, target))
		return false;
	return openOrTell (target, tellWhere (document, notOpenedText));
}

bool FNFileSystem::openLinkOrTell (const char8* link, const char16* notOpenedText)
{
	if (!link || !link[0])
		return false;
	String named;
	named.assignUtf8 (link);
	return openOrTell (link, tellWhere (named.text16 (), notOpenedText));
}

bool FNFileSystem::openWithApplication (const char16* application, const FPath& document)
{
	std::string target;
	if (!fileExists (document) || !absoluteText (document, target))
		return false;
	if (!application || !application[0])
	{
		std::string opener = helperProgram (SysProcess::kOpener);
		const char8* open[] = {opener.c_str (), target.c_str (), nullptr};
		return SysProcess::startDetached (open);
	}

	FNPath applicationPath (application, FPath::kFile);
	std::string program;
	struct stat info;
	if (!absoluteText (applicationPath, program) || ::stat (program.c_str (), &info) != 0 || !S_ISREG (info.st_mode))
		return false;
	static const std::string entrySuffix = ".desktop";
	if (program.size () > entrySuffix.size () &&
	    program.compare (program.size () - entrySuffix.size (), entrySuffix.size (), entrySuffix) == 0)
	{
		std::string launcher = helperProgram (SysProcess::kDesktopLauncher);
		const char8* launch[] = {launcher.c_str (), "launch", program.c_str (), target.c_str (), nullptr};
		return SysProcess::startDetached (launch);
	}
	if (::access (program.c_str (), X_OK) != 0)
		return false;
	const char8* run[] = {program.c_str (), target.c_str (), nullptr};
	return SysProcess::startDetached (run);
}

// ---- iterator ----

struct FNFileIterator::Names
{
	std::string folder; // native folder text with its final "/"
	std::vector<std::string> entries;
};

FNFileIterator::FNFileIterator (const FPath& folderPath, bool resolveLinks, bool fastMode)
    : resolveLinks (resolveLinks), fastMode (fastMode), names (new Names)
{
	folder = static_cast<FPath*> (folderPath.clone ());
	char8 native[FNPath::kNativePathSize];
	if (!nativeText (folderPath, native))
		return;
	names->folder = native;
	if (names->folder.empty () || names->folder.back () != '/')
		names->folder += '/';
	String folderText = folderPath.fullPath ();
	if (folderText.isEmpty () || folderText.charAt16 (folderText.length () - 1) != u'/')
		folderText.append (u"/");
	entry.setFolder (folderText);
	entry.setKind (FPath::kFolder);
	entry.setName (ConstString (u"undefined"));
	struct dirent** list = nullptr;
	int count = ::scandir (native, &list, wantedEntryType, nullptr);
	if (count < 0)
		return;
	names->entries.reserve ((size_t)count);
	for (int i = 0; i < count; i++)
	{
		names->entries.emplace_back (list[i]->d_name);
		std::free (list[i]);
	}
	std::free (list);
}

FNFileIterator::~FNFileIterator ()
{
	delete names;
}

int32 FNFileIterator::countNames () const
{
	return (int32)names->entries.size ();
}

FPath* FNFileIterator::current ()
{
	for (; position < (int32)names->entries.size (); position++)
	{
		const std::string& raw = names->entries[(size_t)position];
		// Status by the raw bytes: the name as listed always finds the entry.
		std::string full = names->folder + raw;
		struct stat info;
		struct stat linkInfo;
		bool isLink = ::lstat (full.c_str (), &linkInfo) == 0 && S_ISLNK (linkInfo.st_mode);
		int16 kind;
		int64 size = 0;
		if (::stat (full.c_str (), &info) == 0)
		{
			if (S_ISDIR (info.st_mode))
				kind = FPath::kFolder;
			else if (S_ISREG (info.st_mode))
				kind = FPath::kFile;
			else
				continue;
			size = info.st_size;
			// Links are served as links: this system has no alias files, and
			// following links to folders could walk in circles.
			if (isLink)
				kind = FPath::kLink;
		}
		else if (isLink)
		{
			kind = FPath::kLink;
			size = linkInfo.st_size;
		}
		else
			continue;

		entry.setNativePath ((names->folder + raw).c_str ());
		entry.setKind (kind);
		entry.setFlags (0);
		entry.setCachedSize ((int32)(uint32)(uint64)size);
		FFileType empty;
		entry.setFileType (empty);
		if (!fastMode)
			entry.updateFileTypeFromName (false);
		const FString& entryName = entry.getName ();
		if (!entryName.isEmpty () && entryName.charAt16 (0) == u'.')
			entry.setFlags (FPath::kInvisible);
		int32 dot = entryName.findLastChar (-1, u'.');
		if (dot >= 0)
		{
			String extension (ConstString (entryName, dot + 1));
			extension.toLower ();
			FFileType type (entry.getStoredFileType ());
			type.setShortExtension (extension.text16 ());
			type.setLongExtension (extension.text16 ());
			entry.setFileType (type);
		}
		return &entry;
	}
	return nullptr;
}

FPath* FNFileIterator::next ()
{
	FPath* result = current ();
	if (result)
		position++;
	return result;
}
