/*
 * Keeps a path as two texts, a folder that ends in "/" and a name, which put together give the
 * full path. Text from callers is normalised and split in one place, so equal places get equal
 * parts, and comparing and hashing then work on the parts without regard to case. On top of that
 * stand the stored forms, the search for an unused name, the system's well-known folders, and the
 * conversion between absolute and relative paths, which climbs and descends folder by folder.
 * Questions about roots, legal names and existing items go to the file system object.
 */
#include "storage/fnpath.h"

#include "core/flock.h"
#include "core/nativetext.h"
#include "core/platformtext.h"
#include "core/textcodec.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fstream.h"
#include "storage/sysfolders.h"
#include "storage/translatedtext.h"

#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <vector>

// Made by class, the path is handed out through its FObject face, unlike the interface records
// below, which hand out IPath2.
MetaClass FNPath::metaClass (
    "FNPath", [] () -> FUnknown* { return static_cast<FObject*> (new FNPath); }, nullptr, &FPath::metaClass, 0);

namespace {

// Nameless records: paths created by interface ID hand out their IPath2 face.
FUnknown* createPathInterface ()
{
	return static_cast<IPath2*> (new FNPath);
}

// A copy of the application's folder inside the Preferences folder.
FUnknown* createPreferencesPath ()
{
	// The new path's reference passes to the caller; null is passed on when the system folder
	// cannot be found.
	FNPath* path = FNPath::getWellKnownFolder (FNPath::kApplicationPreferences);
	return path ? static_cast<IPath2*> (path) : nullptr;
}

MetaClass pathRecord (nullptr, createPathInterface, IPath::iid, nullptr, 0);
MetaClass path2Record (nullptr, createPathInterface, IPath2::iid, nullptr, 0);
MetaClass preferencesPathRecord (nullptr, createPreferencesPath, FUID (0xD4AD0E4B, 0x47794433, 0xB867CFBC, 0x43DD79C4),
                                 nullptr, 0);

// Guards the name below, which is set and read through static methods that may run on different
// threads.
FLock applicationNameLock;
String applicationFolderName;

// Compares the two parts without regard to case and leaves the element kind out, so a path matches
// whatever kind it was given.
bool sameFolder (const FPath& a, const FPath& b)
{
	return a.getFolder ().compare (b.getFolder (), -1, 1) == 0 && a.getName ().compare (b.getName (), -1, 1) == 0;
}

// Case-folds a text for hashing: the same folding that caseless comparison
// uses, so equal texts give equal units.
void foldedUnits (const FString& text, std::vector<char16>& out)
{
	const char16* units = text.text16 ();
	int32 n = text.length ();
	// Folding can lengthen a text, so there is room for three units per unit and one more.
	out.assign ((size_t)n * 3 + 1, 0);
	int32 folded = PlatformText::foldCase (units, n, out.data (), (int32)out.size ());
	if (folded < 0)
	{
		// When folding fails, the text is hashed as it stands.
		out.assign (units, units + n);
		return;
	}
	// Cuts the buffer to what was written, or the zeros behind it would enter the hash.
	out.resize ((size_t)folded);
}

} // namespace

// ---- construction ----

FNPath::FNPath (int16 kind)
{
	elementKind = kind;
}

FNPath::FNPath (const FNPath& other) : FPath (other), cachedSize (other.cachedSize) {}

FNPath::FNPath (const ConstString& newName, const FPath& parent, int16 kind)
{
	setWide (name, newName);
	// The new folder is the parent's whole path and a slash: "/srv/" and "audio" give
	// "/srv/audio/".
	folder = parent.getFolder ();
	folder.toWideString ();
	folder.append (parent.getName ());
	folder.append (u"/");
	elementKind = kind;
}

FNPath::FNPath (const char16* text, int16 kind)
{
	setPath (ConstString (text), kind);
}

FNPath::FNPath (const ConstString& newName, int32 pathKind, int16 kind, const char16* subfolder, bool create)
{
	// The result is dropped here. A caller that must know whether the folder exists calls
	// setWellKnownFolder itself.
	setWellKnownFolder (newName, pathKind, kind, subfolder, create);
}

FNPath::FNPath (const FPath& base, const FPath& target)
{
	// When makeRelativeTo refuses, because the base is no folder or the target is not absolute,
	// the path stays as newly made.
	makeRelativeTo (base, target);
}

FNPath::FNPath (IPath2* other)
{
	if (!other)
		return;
	int32 kind = 0;
	other->getElementKind (&kind);
	char16 buffer[kPathBufferSize] = {};
	other->getFullPathText (buffer);
	// Ends the text by force, in case the other object filled the whole buffer.
	buffer[kPathBufferSize - 1] = 0;
	setPath (ConstString (buffer), interfaceKind (kind));
	FileTypeInfo info {};
	if (other->getFileTypeInfo (&info) == kResultOk)
		setFileTypeInfo (&info);
}

FNPath& FNPath::operator= (const FNPath& other)
{
	FPath::operator= (other);
	cachedSize = other.cachedSize;
	return *this;
}

// Leaves flags and cachedSize alone. makeRelativeTo and resolveRelative therefore copy the flags
// themselves.
void FNPath::assign (const FPath& other)
{
	name = other.getName ();
	folder = other.getFolder ();
	elementKind = other.getKind ();
	fileType.assign (other.getStoredFileType ());
}

// ---- CmObject ----

bool FNPath::isEqual (const CmObject* other) const
{
	// Kind and file type play no part: two paths are equal when folder and name are, ignoring
	// case.
	return other == this || (FCast<FNPath> (other) && compare (other) == 0);
}

int32 FNPath::compare (const CmObject* other) const
{
	const FNPath* path = FCast<FNPath> (other);
	if (!path)
		return -1;
	// The folder decides first, so sorted paths keep the items of one folder together.
	int32 result = folder.compare (path->folder, -1, 1);
	if (result != 0)
		return result;
	return name.compare (path->name, -1, 1);
}

namespace {

// Taking the remainder after each unit keeps the value below size, so the 64-bit product cannot
// overflow. The units "ab" with size 100 give 97, then (97 * 64 + 98) % 100 = 6. A size of 0 gives
// 0 instead of a division by zero.
uint32 foldedHash (std::initializer_list<const FString*> parts, uint32 size)
{
	if (size == 0)
		return 0;
	uint64 h = 0;
	std::vector<char16> units;
	for (const FString* part : parts)
	{
		foldedUnits (*part, units);
		for (char16 c : units)
			h = (h * 64 + c) % size;
	}
	return (uint32)h;
}

} // namespace

uint32 FNPath::hash (uint32 size) const
{
	// Covers the same two parts as compare, with case folded, so that equal paths land in the same
	// slot.
	return foldedHash ({&folder, &name}, size);
}

uint32 FNPath::nameHash (uint32 size) const
{
	return foldedHash ({&name}, size);
}

bool FNPath::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// The order is the one load reads in. The format number precedes the folder because load
	// chooses by it how to read the rest, and the chain stops at the first part that fails.
	bool ok = writeStringToArchive (name, archive) && fileType.store (archive) && stream->writeInt32 (kPathFormat) &&
	          stream->writeInt16 (elementKind) && writeStringToArchive (folder, archive);
	return archive.checkStatus () == 0 && ok;
}

bool FNPath::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	String text;
	bool ok = readStringFromArchive (text, archive);
	setWide (name, text);
	ok = fileType.load (archive) && ok;
	// With -1 neither branch below runs, so an unreadable number leaves the folder empty.
	int32 format = -1;
	if (!stream->readInt32 (format))
	{
		format = -1;
		ok = false;
	}
	int16 kind = kFile;
	if (stream->readInt16 (kind))
		elementKind = kind;
	else
		ok = false;
	// Cleared first, so a failed read cannot leave the folder of the path held before.
	folder.assign (u"");
	if (format == 1 || format == 2)
	{
		String stored;
		if (readStringFromArchive (stored, archive))
		{
			// The oldest writers used "\": replace the byte before widening, so
			// that no 8-bit encoding can turn it into another character.
			if (format == 1)
			{
				if (stored.isWide ())
					stored.replaceChars (u"\\", u'/');
				else
					stored.replaceChars ("\\", '/');
			}
			setWide (folder, stored);
		}
		else
			ok = false;
	}
	else if (format == 0)
	{
		// This format has no folder text. Its 2 + 4 + 2 + 32 = 40 bytes are read and dropped so
		// that the stream stands at the next item.
		int16 a = 0, c = 0;
		int32 b = 0;
		char8 record[32];
		// The earlier result comes last in the chain, so a failure before this point does not keep
		// the bytes from being read.
		ok = stream->readInt16 (a) && stream->readInt32 (b) && stream->readInt16 (c) &&
		     stream->readRaw (record, sizeof (record)) == (int64)sizeof (record) && ok;
	}
	// Folder and name are joined without a separator, so "/srv" and "a" would read as "/srva". An
	// empty folder stays empty, since a slash would turn a bare name into a path from the root.
	if (!folder.isEmpty () && folder.charAt16 (folder.length () - 1) != u'/' && !name.isEmpty ())
		folder.append (u"/");
	return archive.checkStatus () == 0 && ok;
}

bool FNPath::storeAttributes (FAttributes& attributes)
{
	// Empty texts and the kind kFile are left out; loadAttributes puts the same defaults back.
	if (!name.isEmpty ())
		attributes.setString ("Name", name);
	if (!folder.isEmpty ())
		attributes.setString ("Path", folder);
	if (elementKind != kFile)
		attributes.setInt ("Type", elementKind);
	if (!isFolder () && fileType.isSet ())
		attributes.storeObject ("FileType", &fileType);
	// Must be written even though it is constant: loadAttributes takes a missing number for 1 and
	// would then replace backslashes.
	attributes.setInt ("PathType", kPathFormat);
	return true;
}

bool FNPath::loadAttributes (FAttributes& attributes)
{
	String text;
	if (!attributes.getString ("Name", text))
		text.assign (u"");
	setWide (name, text);
	// The text now holds the folder, but it is put into the path after the format below has
	// decided about its separators.
	if (!attributes.getString ("Path", text))
		text.assign (u"");
	int16 kind = kFile;
	attributes.getInt16 ("Type", kind);
	elementKind = kind;
	if (!isFolder ())
	{
		fileType.clear ();
		if (attributes.getSubAttributes ("FileType"))
			attributes.loadObject ("FileType", &fileType);
	}
	// Attributes without the number count as the format that used backslashes.
	int32 format = 1;
	attributes.getInt32 ("PathType", format);
	if (format == 1)
	{
		if (text.isWide ())
			text.replaceChars (u"\\", u'/');
		else
			text.replaceChars ("\\", '/');
	}
	setWide (folder, text);
	if (!folder.isEmpty () && folder.charAt16 (folder.length () - 1) != u'/' && !name.isEmpty ())
		folder.append (u"/");
	return true;
}

// ---- texts ----

namespace {

/** A path text as read from native bytes (16-bit) normalised and split into
 * the path's folder and name (a root: all folder, the kind a folder). */
void splitNativeText (const FNPath& path, String& text, FString& folder, FString& name, int16& elementKind)
{
	// No Unicode normalisation: this host's file systems keep a name as the
	// bytes it was made with, so a composed and a decomposed spelling are two
	// names (two files may carry them side by side). Normalising would lead a
	// listed name to another element or to none.
	// Every leading "./" (with the slashes after it: ".//a" is "a" in this
	// folder, not "/a" in the root) and every trailing "/" go (a root's one
	// stays), the drive letter raised after the first: a path told and taken
	// again is then the same path ("/a//" once became "/a/", and that "/a"
	// when taken again; "./m:" became "m:", and that "M:").
	text.replaceChars (u"\\", u'/');
	while (text.startsWith (ConstString (u"./")))
	{
		text.remove (0, 2);
		while (text.startsWith (ConstString (u"/")))
			text.remove (0, 1);
	}
	// "m:/x" becomes "M:/x", so both spellings of a drive give one text.
	if (text.length () >= 2 && text.charAt16 (1) == u':' && isAlphaChar (text.charAt16 (0)))
		text.toUpperAt (0);
	// The length test keeps the single slash of the root.
	while (text.length () > 1 && text.charAt16 (text.length () - 1) == u'/')
		text.remove (text.length () - 1, 1);
	// Asked after the trimming, so a root written with extra slashes is recognised too. The kind
	// the caller gave is overruled here.
	if (path.isRootText (text))
	{
		folder.take (text);
		name.assign (u"");
		elementKind = FPath::kFolder;
		return;
	}
	int32 slash = text.findLastChar (-1, u'/');
	// Without a slash the whole text is a name in no folder, that is, a relative path.
	if (slash < 0)
	{
		folder.assign (u"");
		name.take (text);
		return;
	}
	// For "/srv/a.wav" the slash is at 4: the name is "a.wav" and the folder "/srv/", slash
	// included. The name must be copied before the text is cut.
	name.assign (ConstString (text, slash + 1));
	text.remove (slash + 1);
	folder.take (text);
}

/** True for 16-bit text of ASCII units alone (no NUL): its UTF-8 bytes are
 * its units, so it reads back as it is. */
bool isPlainAsciiText (const ConstString& text)
{
	if (!text.isWide ())
		return false;
	const char16* units = text.text16 ();
	// A zero unit is refused because it would end the text early once written as bytes.
	for (int32 i = 0; i < text.length (); i++)
		if (units[i] == 0 || units[i] >= 0x80)
			return false;
	return true;
}

} // namespace

bool FNPath::setPath (const ConstString& text, int16 kind)
{
	// Set before the split, which changes it to a folder when the text is a root.
	elementKind = kind;
	if (isPlainAsciiText (text))
	{
		// Its own UTF-8: split without the round trip through bytes.
		String copy (text);
		splitNativeText (*this, copy, folder, name, elementKind);
		return true;
	}
	std::vector<char8> utf8;
	if (!textToNativeBytes (text, utf8))
	{
		// Not convertible to UTF-8: take the system encoding's bytes.
		String narrow (text);
		narrow.toMultiByte ();
		// The extra unit takes the terminating zero along, which setNativePath relies on to find
		// the end.
		utf8.assign (narrow.text8 (), narrow.text8 () + narrow.length () + 1);
	}
	setNativePath (utf8.data ());
	return true;
}

tresult FNPath::setPathText (const char16* text, int32 kind)
{
	if (kind >= 0)
		return FPath::setPathText (text, kind);
	// A negative kind means that the disk decides. An element that cannot be classified, such as
	// one that does not exist yet, ends up as a file.
	setPath (ConstString (text), kUnknownKind);
	// The split may have set a kind for a root, and classifyElement looks at the disk only while
	// the kind is unknown, so it is reset here.
	elementKind = kUnknownKind;
	classifyElement ();
	if (elementKind == kUnknownKind)
		elementKind = kFile;
	return kResultOk;
}

void FNPath::setNativePath (const char8* utf8)
{
	// Null leaves the path as it was.
	if (!utf8)
		return;
	String text;
	nativeBytesToText (utf8, text);
	text.toWideString ();
	splitNativeText (*this, text, folder, name, elementKind);
}

// The buffer must hold kNativePathSize bytes. On failure it holds an empty text, so callers need
// not fear old contents.
bool FNPath::getNativePath (char8* buffer) const
{
	if (!buffer)
		return false;
	buffer[0] = 0;
	// A 16-bit unit takes at least one byte in UTF-8, so a text of this many units cannot fit with
	// its zero. The test also keeps the ASCII copy below within the buffer.
	if (folder.length () + name.length () >= kNativePathSize)
		return false;
	if ((folder.isEmpty () || isPlainAsciiText (folder)) && (name.isEmpty () || isPlainAsciiText (name)))
	{
		// ASCII is its own UTF-8.
		char8* out = buffer;
		for (const FString* part : {&folder, &name})
		{
			const char16* units = part->isEmpty () ? u"" : part->text16 ();
			for (int32 i = 0, count = part->length (); i < count; i++)
				*out++ = char8 (units[i]);
		}
		*out = 0;
		return true;
	}
	std::vector<char8> utf8;
	// Checked again in bytes, terminator included, because units outside ASCII take more than one:
	// "é" is one unit but two bytes.
	if (!textToNativeBytes (fullPath (), utf8) || utf8.size () > (size_t)kNativePathSize)
		return false;
	std::memcpy (buffer, utf8.data (), utf8.size ());
	return true;
}

bool FNPath::isAbsolute () const
{
	return FNFileSystem::instance ().isAbsolutePath (*this);
}

bool FNPath::isRootText (const ConstString& text) const
{
	return FNFileSystem::instance ().isRootText (text);
}

bool FNPath::makeLegalName (char16 replacement)
{
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	String text (name);
	fileSystem.makeLegalName (text, replacement, true);
	setWide (name, text);
	String folderText (folder);
	FNFileSystem::makeLegalPathChars (folderText, replacement);
	setWide (folder, folderText);
	return true;
}

// ---- element kind ----

bool FNPath::classifyElement ()
{
	// A kind already known is believed and not compared with the disk.
	if (elementKind >= 0)
		return true;
	char8 native[kNativePathSize];
	if (!getNativePath (native) || native[0] == 0)
		return false;
	struct stat info;
	struct stat linkInfo;
	// lstat looks at the link itself while the stat below follows it; telling a link from its
	// target takes both.
	bool isLink = ::lstat (native, &linkInfo) == 0 && S_ISLNK (linkInfo.st_mode);
	if (::stat (native, &info) != 0)
	{
		// A link whose target is missing still counts as a link; anything else that stat cannot
		// reach stays unknown.
		if (!isLink)
			return false;
		elementKind = kLink;
		return true;
	}
	if (S_ISDIR (info.st_mode))
		elementKind = kFolder;
	else if (S_ISREG (info.st_mode))
		elementKind = kFile;
	else
		return false;
	// Being a link outweighs the target's kind, but is set only once the target has proved to be a
	// folder or a regular file. Devices and sockets give false, also through a link.
	if (isLink)
		elementKind = kLink;
	return true;
}

// ---- names ----

void FNPath::setExtension (bool replace)
{
	// A name that already ends in an extension of its type is left alone, so repeated calls do not
	// pile extensions up.
	if (fileType.isSet () && findExtension (name, &fileType) >= 0)
		return;
	if (replace)
	{
		int32 start = findExtension (name, nullptr);
		// Cuts the dot as well: in "take.wav" the extension starts at 5, and removing from 4
		// leaves "take".
		if (start > 0)
			name.remove (start - 1);
	}
	const FString& extension = fileType.getShortExtension ();
	// Keeps the result within 1024 units: with "wav" the name may have 1020, and the dot and the
	// extension add 4.
	int32 limit = 1023 - extension.length ();
	if (name.length () > limit)
		name.remove (limit < 0 ? 0 : limit);
	name.append (u".");
	name.append (extension);
}

bool FNPath::makeUnique ()
{
	if (name.isEmpty ())
		name.assign (translatedText (u"Untitled"));
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	// Reads the path's current name, so each candidate stored in it below is what gets tested.
	auto exists = [&] () {
		if (isFolder ())
		{
			FNPath probe (*this);
			return fileSystem.folderExists (probe);
		}
		return fileSystem.fileExists (*this);
	};
	if (!exists ())
		return true;

	String extension;
	bool hasExtension = getExtension (extension);
	String base;
	getNameWithoutExtension (base, false);
	base.toWideString ();
	if (base.isEmpty ())
		base.assign (u"file");

	// A number too large to count on from stays part of the base.
	constexpr int64 kLargestNumber = 999999999;
	// Counting starts with "-01" unless the name already carries a number.
	int32 counter = 1;
	int32 digits = base.trailingDigitsStart ();
	int64 trailing = digits > 0 ? base.getTrailingNumber (-1) : -1;
	// A number counts on only when a "-" stands before it: "take-07" gives the base "take" and
	// goes on with "-08", while "take7" becomes "take7-01".
	if (digits > 0 && base.charAt16 (digits - 1) == u'-' && trailing >= 0 && trailing < kLargestNumber)
	{
		counter = (int32)trailing + 1;
		base.remove (digits - 1);
	}
	// Leaves room for the number and the extension: three units for "-01" and one for the dot, so
	// that the whole stays within 1024.
	int32 limit = hasExtension ? 1020 - extension.length () : 1021;
	if (counter > 100)
		limit -= 2;
	if (base.length () > limit)
		base.remove (limit < 0 ? 0 : limit);

	// Folders start as scanned, so for them the siblings are not listed and the numbers are tried
	// one by one.
	bool scanned = isFolder ();
	for (;;)
	{
		String candidate (base);
		String number;
		number.format ("-%02d", counter);
		number.toWideString ();
		candidate.append (number);
		if (hasExtension)
		{
			candidate.append (u".");
			candidate.append (extension);
		}
		// Raised before the test, so the next round tries a new number whichever way the loop
		// continues.
		counter++;
		setWide (name, candidate);
		if (!exists ())
			return true;
		if (scanned)
			continue;
		// First collision of a file: continue after the highest number that
		// siblings of the same pattern carry.
		scanned = true;
		// A copy climbs to the parent folder, since this path itself holds the candidate.
		FNPath parent (*this);
		parent.ascend ();
		FFileIterator* iterator = fileSystem.newIterator (parent, 0);
		// Without a listing the loop just counts up; scanned is already set, so the listing is not
		// tried again.
		if (!iterator)
			continue;
		int32 highest = 0;
		int32 n = candidate.length ();
		int32 compared = n > 3 ? n - 3 : 0;
		while (FPath* entry = iterator->next ())
		{
			const FString& entryName = entry->getName ();
			if (entryName.length () != n || entryName.compare (candidate, compared, 1) != 0)
				continue;
			String entryBase;
			entry->getNameWithoutExtension (entryBase, false);
			int64 number = entryBase.getTrailingNumber (0);
			if (number > highest && number < kLargestNumber)
				highest = (int32)number;
		}
		iterator->release ();
		if (highest > 0)
		{
			counter = highest + 1;
			if (counter > 100 && base.length () > limit - 2)
				base.remove (limit - 2 < 0 ? 0 : limit - 2);
		}
	}
}

void FNPath::updateFileTypeFromName (bool detect)
{
	fileType.clear ();
	// A folder ends up with a cleared type, whatever its name looks like.
	if (elementKind == kFolder)
		return;
	String extension;
	bool hasExtension = getExtension (extension);
	extension.toWideString ();
	FFileType* found = hasExtension ? FFileType::findByExtension (extension.text16 ()) : nullptr;
	// The content is read only if the extension told nothing and the caller allows it, since that
	// means opening the file. A file that cannot be opened falls through to the plain extension
	// text.
	if (!found && detect)
	{
		FNFileSystem& fileSystem = FNFileSystem::instance ();
		if (FStream* stream = fileSystem.openStream (*this, kStreamCopySource, nullptr))
		{
			found = FFileType::detectFromContent (stream);
			fileSystem.closeStream (stream);
		}
	}
	if (found)
		setFileType (*found);
	else
	{
		// An unknown type still gets a text to show: "take.XYZ" gives "xyz" as both its short and
		// its long extension.
		const char16* text = hasExtension ? extension.toLower ().text16 () : translatedText (u"???");
		fileType.setShortExtension (text);
		fileType.setLongExtension (text);
	}
	// What the platform says of the item: on this system a leading dot hides it.
	if (!name.isEmpty () && name.charAt16 (0) == u'.')
		flags |= kInvisible;
}

// ---- well-known folders ----

void FNPath::setApplicationFolderName (const char16* text)
{
	FGuard guard (applicationNameLock);
	// Null counts as empty, which brings the default name back. Paths made earlier keep the name
	// they were built with.
	applicationFolderName.assign (text ? text : u"");
}

// The caller owns the new path and must release it. Null comes back for a kind not listed here or
// when the system does not tell the folder.
FNPath* FNPath::getWellKnownFolder (int32 pathKind)
{
	SysFolders::Kind kind;
	switch (pathKind)
	{
	case kApplicationPreferences: kind = SysFolders::kPreferences; break;
	case kTemporaryItems: kind = SysFolders::kTemporaryItems; break;
	case kContentsFolder: kind = SysFolders::kProgramFolder; break;
	case kSpareFolder: return new FNPath (u"/", kFolder);
	default: return nullptr;
	}
	char8 buffer[kNativePathSize];
	if (!SysFolders::get (kind, buffer, sizeof (buffer)))
		return nullptr;
	FNPath* path = new FNPath (kFolder);
	path->setNativePath (buffer);
	path->elementKind = kFolder;
	if (pathKind == kApplicationPreferences)
	{
		String folderName;
		{
			// The name is copied in a block of its own, so the lock is free again before the file
			// system is called.
			FGuard guard (applicationNameLock);
			folderName.assign (applicationFolderName.isEmpty () ? ConstString (u"Velora Dozu")
			                                                     : ConstString (applicationFolderName));
		}
		// The name becomes a single folder name, so it is made legal before it is appended.
		FNFileSystem::instance ().makeLegalName (folderName, 0, true);
		path->descend (folderName, kFolder);
	}
	return path;
}

bool FNPath::setWellKnownFolder (const ConstString& newName, int32 pathKind, int16 kind, const char16* subfolder,
                                 bool create)
{
	// Set before anything can fail: if the well-known folder is not found, the path is left as the
	// bare name with an empty folder.
	setWide (name, newName);
	folder.assign (u"");
	elementKind = kind;
	FNPath* known = getWellKnownFolder (pathKind);
	if (!known)
		return false;
	folder = known->fullPath ();
	// A root already ends in a slash, while "/tmp" needs one before a name can follow.
	if (folder.isEmpty () || folder.charAt16 (folder.length () - 1) != u'/')
		folder.append (u"/");
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	// A missing folder is created only on request; otherwise the call fails, with the folder text
	// already filled in.
	bool ok = fileSystem.folderExists (*known) || (create && fileSystem.createFolder (*known));
	known->release ();
	if (!ok)
		return false;
	if (subfolder && subfolder[0])
	{
		FNPath sub (u"", kFolder);
		// The subfolder's path must take the folder text before the next lines extend it: "/tmp/"
		// and "cache" name the item to create, and the folder then becomes "/tmp/cache/".
		sub.setFolder (folder);
		sub.setName (ConstString (subfolder));
		folder.append (subfolder);
		// Without create the subfolder is not looked for, so true does not prove that it exists.
		if (create && !fileSystem.folderExists (sub) && !fileSystem.createFolder (sub))
			ok = false;
		folder.append (u"/");
	}
	return ok;
}

// ---- relative paths ----

bool FNPath::makeRelativeTo (const FPath& base, const FPath& target)
{
	// On refusal the path is left untouched.
	if (!base.isFolder () || !target.isAbsolute ())
		return false;
	// Works from a copy, which also serves as the result when no relative form exists.
	FNPath absolute;
	absolute.assign (target);
	absolute.flags = target.getFlags ();
	absolute.getFileType ();
	if (sameFolder (base, target))
	{
		assign (absolute);
		folder.assign (u"");
		// The base itself is written as ".", which resolveRelative turns back into the base.
		name.assign (u".");
		return true;
	}
	FNPath parent;
	parent.assign (target);
	parent.ascend ();
	bool parentIsRoot = parent.isRoot ();
	String relative;
	// A target directly inside the base skips the search: the relative folder stays empty and the
	// name alone remains.
	if (!sameFolder (parent, base))
	{
		// Climbs from the target's folder until it meets the base or one of its parents. With base
		// "/a/b" and target "/a/c/d.txt", "c/" is noted and the climb reaches "/a"; the walker
		// gets there from the base in one step, which puts "../" in front: "../c/d.txt".
		for (;;)
		{
			// A target lying directly in a root has no folder name to note, so the search from the
			// base starts at once.
			if (!parentIsRoot)
			{
				String part (parent.getName ());
				part.append (u"/");
				relative.insertAt (0, part);
				if (!parent.ascend ())
				{
					assign (absolute);
					return true;
				}
			}
			FNPath walker;
			walker.assign (base);
			int32 steps = 0;
			bool found = false;
			for (;;)
			{
				if (sameFolder (walker, parent))
				{
					found = true;
					break;
				}
				if (walker.isRoot () || !walker.ascend ())
					break;
				steps++;
			}
			if (found)
			{
				for (int32 i = 0; i < steps; i++)
					relative.insertAt (0, u"../");
				break;
			}
			// The target's root is not above the base, as with two different drives. The path
			// stays absolute and the result is still true, so a caller that needs a relative path
			// has to ask isAbsolute.
			if (parentIsRoot || parent.isRoot ())
			{
				assign (absolute);
				return true;
			}
		}
	}
	assign (absolute);
	// Only the folder is replaced; name, kind and type remain those of the target.
	setWide (folder, relative);
	return true;
}

bool FNPath::makeRelative (const FPath& base)
{
	// The target is copied because makeRelativeTo rewrites this path.
	FNPath target (*this);
	return makeRelativeTo (base, target);
}

FNPath* FNPath::resolveRelative (const FPath& base) const
{
	// An absolute path has nothing to resolve; null tells the caller so. Otherwise the caller owns
	// the result.
	if (isAbsolute ())
		return nullptr;
	FNPath* result = new FNPath;
	result->assign (base);
	result->flags = base.getFlags ();
	// The type belongs to the item and so comes from this path, while the flags were taken from
	// the base.
	result->setFileType (fileType);
	int32 offset = 0;
	// Undoes what makeRelativeTo put in front: with base "/a/b", "../c/d.txt" climbs to "/a", then
	// descends to "/a/c" and ends at "/a/c/d.txt".
	while (folder.length () - offset >= 3 && ConstString (folder, offset).startsWith (ConstString (u"../")))
	{
		result->ascend ();
		offset += 3;
	}
	if (name.compare (ConstString (u".")) == 0)
		return result;
	// A last ".." is held as the name and not in the folder, so the loop above missed it: "../.."
	// climbs once there and once here.
	if (name.compare (ConstString (u"..")) == 0)
	{
		result->ascend ();
		return result;
	}
	String remaining (ConstString (folder, offset));
	int32 start = 0;
	for (;;)
	{
		int32 slash = remaining.findChar (start, u'/');
		if (slash < 0)
			break;
		// Empty components, as between two slashes in a row, are skipped.
		if (slash > start)
		{
			String component;
			remaining.extract (start, slash - start, component);
			result->descend (component, kFolder);
		}
		start = slash + 1;
	}
	// The last component gets this path's own kind; those before it were folders.
	result->descend (name, elementKind);
	return result;
}

bool FNPath::makeAbsolute (const FPath& base)
{
	FNPath* resolved = resolveRelative (base);
	// False means that the path was already absolute; it is left unchanged.
	if (!resolved)
		return false;
	*this = *resolved;
	resolved->release ();
	return true;
}
