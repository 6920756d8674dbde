// Alternative key-command sets: named attribute files in the sets folder of
// the user's settings, cycled through by "Toggle Alternate Key Commands".
#include "framework/commands/gcommandmanager.h"

#include "core/buffer.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/textcodec.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"
#include "storage/syssafefile.h"
#include "ui/app/uiservices.h"

namespace {

// The same folder name is used below the user's preferences and below the program's contents,
// which lets installAlternativeSets copy from one to the other.
constexpr const char8* kSetsFolder = "Alt_Keycommands";

bool folderIn (int32 pathKind, String& folder)
{
	if (!wellKnownFolderPath (pathKind, folder))
		return false;
	// Made UTF-8 before anything is appended, because the SysSafeFile calls take the path as 8-bit
	// text.
	folder.toMultiByte (kCodePageUTF8);
	folder.append ("/").append (kSetsFolder);
	return true;
}

/** The names (without ".xml") of the attribute files in a folder, in the
 * order the folder lists them. */
void listSets (const String& folder, std::vector<String>& names)
{
	// Works on a wide copy because FNPath is given 16-bit text; the caller's folder stays UTF-8.
	String wide (folder);
	wide.toWideString (kCodePageUTF8);
	FNPath path (wide.text16 (), FPath::kFolder);
	FNFileIterator files (path, true, false);
	while (FPath* entry = files.next ())
	{
		const FString& name = entry->getName ();
		// The length test drops a file called just ".xml", which would leave an empty name;
		// "a.xml" gives "a".
		if (!entry->isFile () || name.length () <= 4 || !name.endsWith (ConstString (".xml"), 1))
			continue;
		String bare;
		name.extract (0, name.length () - 4, bare);
		names.push_back (bare);
	}
}

// Expects a folder already in UTF-8, as folderIn leaves it, and converts only the name: "Mine"
// becomes folder/Mine.xml. It checks nothing, so typed names must pass isPlainName first.
String fileOf (const String& folder, const String& name)
{
	String file (name);
	file.toMultiByte (kCodePageUTF8);
	String path (folder);
	path.append ("/").append (file).append (".xml");
	return path;
}

/** A typed set name becomes a file name only when it names no other place. */
bool isPlainName (const String& name)
{
	if (name.isEmpty () || name == ConstString (".") || name == ConstString (".."))
		return false;
	// Both kinds of slash and control characters are refused; dots within a longer name are
	// allowed.
	for (int32 i = 0; i < name.length (); i++)
	{
		char16 c = name.charAt16 (i);
		if (c == u'/' || c == u'\\' || c < 0x20)
			return false;
	}
	return true;
}

bool installHook ()
{
	return GCommandManager::installAlternativeSets ();
}
OneTimeProcedure gInstallSets (true, installHook, "GCommandEditController", 50);

} // namespace

bool GCommandManager::alternativeSetsFolder (String& folder)
{
	return folderIn (FNPath::kApplicationPreferences, folder);
}

// Appends to the list and leaves it as it was when the folder cannot be determined.
void GCommandManager::listAlternativeSets (std::vector<String>& names)
{
	String folder;
	if (alternativeSetsFolder (folder))
		listSets (folder, names);
}

bool GCommandManager::loadAlternativeSet (const String& name)
{
	String folder;
	Buffer contents;
	// The name is checked before any path is built from it, so a refused name never reaches the
	// file system.
	if (!isPlainName (name) || !alternativeSetsFolder (folder) ||
	    SysSafeFile::readContents (fileOf (folder, name).text8 (), contents) != 0)
		return false;
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (contents.getAddress (), contents.getFillSize ()));
	// Read under the same root name as the settings file. In loadCategories a listed command has
	// its keys replaced completely, while commands the set does not mention keep theirs.
	return loadAttributesFromStream (stream.get (), kRootName, this);
}

bool GCommandManager::storeAlternativeSet (const String& name, FAttributes& form, bool replace)
{
	String folder;
	if (!isPlainName (name) || !alternativeSetsFolder (folder))
		return false;
	String path = fileOf (folder, name);
	// Without replace an existing set is left untouched and the caller gets false.
	if (!replace && SysSafeFile::exists (path.text8 ()))
		return false;
	if (SysSafeFile::makeFolders (folder.text8 (), SysSafeFile::kPrivateFolderMode) != 0)
		return false;
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		// The inner block ends the archive's life before the stream's data and size are read
		// below.
		FXmlArchive archive (stream.get (), FXmlArchive::kWrite);
		if (!archive.writeSet (kRootName, form))
			return false;
	}
	// Written whole beside the target and renamed over it.
	return stream->isOk () &&
	       SysSafeFile::replaceContents (path.text8 (), stream->getData (), stream->getSize (), SysSafeFile::kPrivateFileMode) == 0;
}

bool GCommandManager::deleteAlternativeSet (const String& name)
{
	String folder;
	return isPlainName (name) && alternativeSetsFolder (folder) &&
	       SysSafeFile::remove (fileOf (folder, name).text8 ()) == 0;
}

bool GCommandManager::loadNextAlternativeSet ()
{
	std::vector<String> names;
	listAlternativeSets (names);
	if (names.empty ())
		return false;
	// The folder is listed anew on each call and may have shrunk: with the index at 2 and two sets
	// left, it starts again at 0.
	if (nextAlternativeSet >= (int32)names.size ())
		nextAlternativeSet = 0;
	const String& name = names[(size_t)nextAlternativeSet];
	if (loadAlternativeSet (name))
	{
		String message;
		message.assign (u"'").append (name).append (u"' Key Commands Loaded");
		message.toWideString ();
		// This service may be unset; the set is then loaded without a message.
		if (uiServices ().showPopupMessage)
			uiServices ().showPopupMessage (message.text16 (), 1400);
		// Moves on only after a successful load and wraps at the end: with three sets, 2 becomes
		// 0.
		nextAlternativeSet = (nextAlternativeSet + 1) % (int32)names.size ();
	}
	// True says that there are sets, not that one was loaded.
	return true;
}

bool GCommandManager::installAlternativeSets ()
{
	String user, shipped;
	// An existing user folder, even an empty one, ends the installation here, so sets the user
	// deleted do not return at the next start.
	if (!alternativeSetsFolder (user) || SysSafeFile::exists (user.text8 ()) || !folderIn (FNPath::kContentsFolder, shipped) ||
	    !SysSafeFile::exists (shipped.text8 ()))
		return true;
	std::vector<String> names;
	listSets (shipped, names);
	if (SysSafeFile::makeFolders (user.text8 (), SysSafeFile::kPrivateFolderMode) != 0)
		return true;
	for (const String& name : names)
	{
		Buffer contents;
		// A file that cannot be read is skipped and the others are still copied.
		if (SysSafeFile::readContents (fileOf (shipped, name).text8 (), contents) == 0)
			SysSafeFile::replaceContents (fileOf (user, name).text8 (), contents.getAddress (), contents.getFillSize (),
			                              SysSafeFile::kPrivateFileMode);
	}
	return true;
}
