/*
 * Builds native paths for settings and archive files, loads the files through memory, and saves by
 * composing the whole document in memory before the target is touched. A load tries the
 * Preferences folder, then the Contents folder; saves, renames and removals use Preferences alone.
 * An attribute save runs openForSafeSave, the XML write, then finishSafeSave, with a SafeSave on
 * the stack carrying the paths and the stream between them. Binary saves ask no overwrite question
 * and have no backup step.
 */
#include "storage/attributefiles.h"

#include "components/applicationservices.h"
#include "core/buffer.h"
#include "core/onetimeprocedure.h"
#include "core/textcodec.h"
#include "objects/cmobject.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"
#include "storage/syssafefile.h"

#include <initializer_list>

bool wellKnownFolderPath (int32 pathKind, String& folder)
{
	FNPath* known = FNPath::getWellKnownFolder (pathKind);
	if (!known)
		return false;
	char8 native[FNPath::kNativePathSize];
	bool ok = known->getNativePath (native);
	// Released before the result is tested, so the failure return below does not leak the folder
	// object.
	known->release ();
	if (!ok || !native[0])
		return false;
	folder.assign (native);
	// Callers append "/" themselves, so "/a/b/" becomes "/a/b"; the length test keeps the root
	// folder "/" whole.
	if (folder.length () > 1 && folder.charAt8 (folder.length () - 1) == '/')
		folder.remove (folder.length () - 1);
	return true;
}

namespace {

constexpr int32 kPreferencesFolder = FNPath::kApplicationPreferences;
constexpr int32 kContentsFolder = FNPath::kContentsFolder;

// The native path of a file of the type in a well-known folder:
// "<folder>/<name>.<extension>". With create, a missing Preferences folder
// is created (owner-only).
bool filePath (const char16* name, const FFileType& type, int32 pathKind, bool create, String& path)
{
	if (!name || !*name)
		return false;
	String folder;
	if (!wellKnownFolderPath (pathKind, folder))
		return false;
	// Loads, removals and existence checks pass create as false, so asking about a file does not
	// make the folder.
	if (create && SysSafeFile::makeFolders (folder.text8 (), SysSafeFile::kPrivateFolderMode) != 0)
		return false;
	String fileName (name);
	fileName.append (u".").append (type.getShortExtension ());
	// Has to come before text8 is used below; a name that cannot be converted yields no path, and
	// path keeps its former value.
	if (!fileName.toMultiByte (kCodePageUTF8))
		return false;
	path.assign (folder.text8 ());
	path.append ("/").append (fileName.text8 ());
	return true;
}

// Reads the first of the candidate files that opens into contents.
bool readFirstOf (const char16* name, const FFileType& type, Buffer& contents)
{
	// The order is the rule: a file in Preferences hides the shipped one of the same name. Only a
	// failed path or read moves on to the next folder; what the bytes contain is not looked at
	// here.
	for (int32 pathKind : {kPreferencesFolder, kContentsFolder})
	{
		String path;
		if (filePath (name, type, pathKind, false, path) && SysSafeFile::readContents (path.text8 (), contents) == 0)
			return true;
	}
	return false;
}

// The bytes of a finished document replace the file; the stream must be sound.
bool replaceWith (const String& path, FMemoryStream& document)
{
	if (!document.isOk ())
		return false;
	return SysSafeFile::replaceContents (path.text8 (), document.getData (), document.getSize (),
	                                     SysSafeFile::kPrivateFileMode) == 0;
}

// Either target or object is used: a non-null target receives the set directly and object is
// ignored, otherwise the set goes to the object's loadAttributes. The inner block ends the archive
// before its stream is released.
bool loadFromBuffer (Buffer& contents, const char8* rootName, CmObject* object, FAttributes* target)
{
	auto* stream = new FMemoryStream (contents.getAddress (), contents.getFillSize ());
	bool ok = false;
	if (target)
	{
		FXmlArchive archive (stream, FXmlArchive::kRead);
		ok = archive.readSet (rootName, *target);
	}
	else
		ok = loadAttributesFromStream (stream, rootName, object);
	stream->release ();
	return ok;
}

} // namespace

const FFileType& attributeFileType ()
{
	// Built on the first call, so the start-up registration below can use it whatever order the
	// static objects of other source files are initialised in.
	static FFileType type (u"Korvathen XML File", u"TEXT", u"xml", u"xml");
	return type;
}

const FFileType& archiveFileType ()
{
	static FFileType type (u"Korvathen BIN File", u"DATA", u"bin", u"bin");
	return type;
}

// Both file types join the registry of known types at start-up.
ONE_TIME_STARTUP (registerSettingsFileTypes, "AttributeFiles", 0)
{
	// The cast is allowed because the static behind the const reference is not itself const. The
	// registry is given the address, and the object lives until the program ends.
	FFileType::registerFileType (const_cast<FFileType*> (&attributeFileType ()));
	FFileType::registerFileType (const_cast<FFileType*> (&archiveFileType ()));
	return true;
}

// ---- attribute files ----

bool loadAttributesFromStream (FStream* stream, const char8* rootName, CmObject* object)
{
	if (!stream || !object)
		return false;
	// The document is read into a set of its own first, so one that breaks off halfway never
	// reaches the object.
	auto* set = new FAttributes;
	bool ok = false;
	{
		FXmlArchive archive (stream, FXmlArchive::kRead);
		ok = archive.readSet (rootName, *set);
	}
	if (ok)
		ok = object->loadAttributes (*set);
	set->release ();
	return ok;
}

bool loadAttributesFile (const char16* bareName, const char8* rootName, CmObject* object)
{
	Buffer contents;
	// The object is tested first, so a null one costs no file access.
	return object && readFirstOf (bareName, attributeFileType (), contents) &&
	       loadFromBuffer (contents, rootName, object, nullptr);
}

bool loadAttributeSetFile (const char16* bareName, const char8* rootName, FAttributes& set)
{
	Buffer contents;
	return readFirstOf (bareName, attributeFileType (), contents) && loadFromBuffer (contents, rootName, nullptr, &set);
}

bool saveAttributeSetFile (const char16* bareName, const char8* rootName, FAttributes& set, bool askOverwrite)
{
	// The destructor releases the stream on an early return; on the normal path finishSafeSave has
	// done so already.
	SafeSave save;
	FStream* stream = openForSafeSave (bareName, askOverwrite, save);
	if (!stream)
		return false;
	bool ok = false;
	{
		// The block ends the archive before finishSafeSave takes the bytes from the stream.
		FXmlArchive archive (stream, FXmlArchive::kWrite);
		ok = archive.writeSet (rootName, set);
	}
	return finishSafeSave (ok, save);
}

bool saveAttributesFile (const char16* bareName, const char8* rootName, CmObject* object, bool askOverwrite)
{
	if (!object)
		return false;
	SafeSave save;
	FStream* stream = openForSafeSave (bareName, askOverwrite, save);
	if (!stream)
		return false;
	auto* set = new FAttributes;
	// When this fails nothing is written to the stream, and finishSafeSave is still called, with
	// false, to drop the stream and leave the target alone.
	bool ok = object->storeAttributes (*set);
	if (ok)
	{
		FXmlArchive archive (stream, FXmlArchive::kWrite);
		ok = archive.writeSet (rootName, *set);
	}
	set->release ();
	return finishSafeSave (ok, save);
}

bool removeAttributesFile (const char16* bareName)
{
	String path;
	return filePath (bareName, attributeFileType (), kPreferencesFolder, false, path) &&
	       SysSafeFile::remove (path.text8 ()) == 0;
}

SafeSave::~SafeSave ()
{
	// Reached with a stream when a save was opened but not finished.
	if (stream)
		stream->release ();
}

FStream* openForSafeSave (const char16* bareName, bool askOverwrite, SafeSave& save)
{
	if (!filePath (bareName, attributeFileType (), kPreferencesFolder, true, save.path))
		return nullptr;
	if (askOverwrite && SysSafeFile::exists (save.path.text8 ()))
	{
		String question (getTranslatedLiteral ("Do you want to replace "));
		question.append (bareName).append (u"?");
		// 1 stands for the first button, "Replace"; every other answer cancels the save.
		if (runAlert (question.text16 (), getTranslatedLiteral ("Replace"), getTranslatedLiteral ("Cancel")) != 1)
			return nullptr;
	}
	String backupName (bareName);
	backupName.append (u"_old");
	// The result is not needed: on failure a fresh SafeSave keeps an empty backupPath, which
	// finishSafeSave reads as no backup. For "Defaults" the path ends in "Defaults_old.xml".
	filePath (backupName.text16 (), attributeFileType (), kPreferencesFolder, false, save.backupPath);
	// A SafeSave opened a second time gives up its earlier, unfinished document.
	if (save.stream)
		save.stream->release ();
	save.stream = new FMemoryStream;
	return save.stream;
}

bool finishSafeSave (bool success, SafeSave& save)
{
	// The tests run left to right, so a failed document never gets as far as the target.
	bool ok = success && save.stream && replaceWith (save.path, *save.stream);
	// A backup left by an interrupted save of an earlier version is stale
	// once the new document is in place.
	if (ok && !save.backupPath.isEmpty () && SysSafeFile::exists (save.backupPath.text8 ()))
		SysSafeFile::remove (save.backupPath.text8 ());
	if (save.stream)
	{
		save.stream->release ();
		// Cleared so that the destructor does not release it again. The pointer that
		// openForSafeSave answered must not be used from here on.
		save.stream = nullptr;
	}
	return ok;
}

// ---- binary archive files ----

bool archiveFileExists (const char16* name)
{
	String path;
	return filePath (name, archiveFileType (), kPreferencesFolder, false, path) && SysSafeFile::exists (path.text8 ());
}

bool removeArchiveFile (const char16* name)
{
	String path;
	return filePath (name, archiveFileType (), kPreferencesFolder, false, path) &&
	       SysSafeFile::remove (path.text8 ()) == 0;
}

bool renameArchiveFile (const char16* oldName, const char16* newName)
{
	String from, to;
	// Both paths must be built before the rename runs. A shipped file in the Contents folder
	// cannot be renamed this way.
	return filePath (oldName, archiveFileType (), kPreferencesFolder, false, from) &&
	       filePath (newName, archiveFileType (), kPreferencesFolder, false, to) &&
	       SysSafeFile::rename (from.text8 (), to.text8 ()) == 0;
}

bool loadObjectFromFile (const char16* name, CmObject* object)
{
	Buffer contents;
	if (!object || !readFirstOf (name, archiveFileType (), contents))
		return false;
	auto* stream = new FMemoryStream (contents.getAddress (), contents.getFillSize ());
	bool ok = false;
	{
		FNewArchive archive (stream, false);
		// Both tests count: load may answer true while the archive has recorded an error. The
		// object is read in place, and nothing here restores it after a failure.
		ok = object->load (archive) && archive.checkStatus () == 0;
	}
	stream->release ();
	return ok;
}

bool saveObjectToFile (const char16* name, CmObject* object)
{
	String path;
	// Creates the folder before the object is stored, so it can exist afterwards even when the
	// store fails.
	if (!object || !filePath (name, archiveFileType (), kPreferencesFolder, true, path))
		return false;
	auto* stream = new FMemoryStream;
	bool ok = false;
	{
		FNewArchive archive (stream, true);
		ok = object->store (archive) && archive.checkStatus () == 0;
	}
	// The old file stays unless the whole new one could be written.
	ok = ok && replaceWith (path, *stream);
	stream->release ();
	return ok;
}
