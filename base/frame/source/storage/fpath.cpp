/*
 * Splits a path text into a folder part and a last name, walks up and down by moving components
 * between the two, and joins them again for comparing, containment tests and output. Stored texts
 * are widened to 16 bits, because the comparing and copying code reads 16-bit units. The file type
 * is filled in only when getFileType asks for it. The interface methods at the end are thin
 * shells: they map kinds through interfaceKind, call the virtual operation and copy texts out
 * through copyOut, so a subclass changes both faces by overriding one method.
 */
#include "storage/fpath.h"

#include "core/nativetext.h"
#include "core/textcodec.h"
#include "storage/translatedtext.h"

#include <cstring>
#include <initializer_list>
#include <vector>

// An empty path. (Spelled out: the object has two FUnknown faces; the
// registry's is the object's own.)
MetaClass FPath::metaClass (
    "FPath", [] () -> FUnknown* { return static_cast<FObject*> (new FPath); }, nullptr, &CmObject::metaClass, 0);

namespace {

constexpr char16 kSeparator = u'/';

// The 16-bit units of a text and how many there are: none for a text that
// is not 16-bit.
int32 pathUnitsOf (const String& text, const char16*& units)
{
	units = text.text16 ();
	return text.isWide () ? text.length () : 0;
}

bool endsWithSeparator (const ConstString& text)
{
	int32 n = text.length ();
	return n > 0 && text.charAt16 (n - 1) == kSeparator;
}

} // namespace

// ---- construction ----

FPath::FPath (const ConstString& text, int16 kind)
{
	// During construction this runs FPath's own setPath and isRootText even when a subclass object
	// is being built, so overrides do not take part.
	setPath (text, kind);
}

FPath::FPath (const ConstString& newName, const ConstString& newFolder, int16 kind) : elementKind (kind)
{
	setWide (name, newName);
	// Unlike setFolder, this adds no closing "/"; the caller has to supply it.
	setWide (folder, newFolder);
}

FPath::FPath (const FPath& other)
    : CmObject (other), name (other.name), fileType (other.fileType), flags (other.flags),
      elementKind (other.elementKind), folder (other.folder)
{
}

FPath::FPath (const ConstString& newName, const FPath& parent, int16 kind) : elementKind (kind)
{
	setWide (name, newName);
	folder = parent.folder;
	// A parent that is no folder lends only its folder, so the new element becomes its sibling:
	// "c.wav" with the file "/a/b.wav" gives "/a/c.wav", with the folder "/a/b" it gives
	// "/a/b/c.wav".
	if (parent.isFolder ())
	{
		folder.append (parent.name);
		folder.append (u"/");
	}
}

FPath::FPath (IPath2* other)
{
	if (!other)
		return;
	// getElementKind may leave its output untouched, in which case the element counts as a file.
	int32 kind = 0;
	other->getElementKind (&kind);
	char16 buffer[kPathBufferSize] = {};
	other->getFullPathText (buffer);
	// Ends the text even if the other implementation filled the buffer without a terminator.
	buffer[kPathBufferSize - 1] = 0;
	setPath (ConstString (buffer), interfaceKind (kind));
	FileTypeInfo info {};
	if (other->getFileTypeInfo (&info) == kResultOk)
		setFileTypeInfo (&info);
}

FPath& FPath::operator= (const FPath& other)
{
	if (this != &other)
	{
		name = other.name;
		folder = other.folder;
		elementKind = other.elementKind;
		fileType.assign (other.fileType);
		flags = other.flags;
	}
	return *this;
}

void FPath::setWide (FString& field, const ConstString& text)
{
	field.assign (text);
	// An 8-bit text would count as having no units in pathUnitsOf and would be refused by
	// rebaseFolder.
	widenText (field);
}

tresult FPath::queryInterface (const TUID _iid, void** obj)
{
	if (FUID (_iid) == IPath2::iid || FUID (_iid) == IPath::iid)
	{
		// The output is untyped, so the cast below must name IPath2: that base lies at another
		// address than the CmObject part, and the caller will use the pointer as an IPath2.
		addRef ();
		*obj = static_cast<IPath2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// ---- CmObject ----

bool FPath::isEqual (const CmObject* other) const
{
	// Equality goes through the virtual compare, so a subclass that overrides the order changes
	// equality with it.
	return FCast<FPath> (other) && compare (other) == 0;
}

int32 FPath::compare (const CmObject* other) const
{
	const FPath* path = FCast<FPath> (other);
	if (!path)
		return -1;
	// The joined texts stay in locals because the unit pointers below point into them.
	String mine = fullPath ();
	String theirs = path->fullPath ();
	const char16* a = nullptr;
	const char16* b = nullptr;
	int32 na = pathUnitsOf (mine, a);
	int32 nb = pathUnitsOf (theirs, b);
	for (int32 i = 0; i < na && i < nb; i++)
	{
		if (a[i] == b[i])
			continue;
		// With the separator first, "/a/b" sorts before "/a b", although a space has the lower
		// code. A folder's contents thus follow it directly, ahead of siblings whose names merely
		// begin alike.
		if (a[i] == kSeparator)
			return -1;
		if (b[i] == kSeparator)
			return 1;
		return a[i] > b[i] ? 1 : -1;
	}
	return na == nb ? 0 : (na < nb ? -1 : 1);
}

uint32 FPath::hash (uint32 size) const
{
	if (size == 0)
		return 0;
	// The remainder stays below 2^32, so times 64 plus one unit fits easily into 64 bits. For
	// folder "/", name "a" and size 100 the steps are 47, then 47 * 64 + 97 = 3105, which leaves
	// 5.
	uint64 h = 0;
	for (const FString* part : {&folder, &name})
	{
		const char16* units = nullptr;
		for (int32 i = 0, n = pathUnitsOf (*part, units); i < n; i++)
			h = (h * 64 + units[i]) % size;
	}
	return (uint32)h;
}

// ---- names and extensions ----

void FPath::setName (const ConstString& text)
{
	setWide (name, text);
}

int32 FPath::findExtension (const ConstString& text, const FFileType* type)
{
	int32 dot = text.findLastChar (-1, u'.');
	// A dot at the very start belongs to the name, so ".profile" has no extension. In "mix.wav"
	// the dot is at 3 and the result is 4.
	if (dot <= 0)
		return -1;
	ConstString suffix (text, dot + 1);
	if (type && type->isSet ())
	{
		// Either extension of the type may match, ignoring case; any other suffix is treated as
		// part of the name.
		if ((!type->getShortExtension ().isEmpty () && suffix.compare (type->getShortExtension (), -1, 1) == 0) ||
		    (!type->getLongExtension ().isEmpty () && suffix.compare (type->getLongExtension (), -1, 1) == 0))
			return dot + 1;
		return -1;
	}
	// Without a type, a blank after the last dot means ordinary text: "Vol. 2 final" has no
	// extension.
	if (suffix.findChar (0, u' ') >= 0)
		return -1;
	return dot + 1;
}

bool FPath::getExtension (String& out) const
{
	int32 start = findExtension (name, &fileType);
	if (start < 0)
		return false;
	out.assign (ConstString (name, start));
	return true;
}

bool FPath::getNameWithoutExtension (String& out, bool checkType) const
{
	// Cutting at start - 1 drops the dot too: "mix.wav" has start 4 and keeps three characters.
	// With checkType, a name whose suffix does not belong to the stored type stays whole.
	int32 start = findExtension (name, checkType ? &fileType : nullptr);
	if (start < 0)
		out.assign (name);
	else
		out.assign (name, start - 1);
	return true;
}

void FPath::setFileType (const FFileType& type)
{
	fileType.assign (type);
}

void FPath::updateFileTypeFromName (bool)
{
	String extension;
	if (getExtension (extension))
	{
		extension.toWideString ();
		extension.toLower ();
		fileType.setShortExtension (extension.text16 ());
		fileType.setLongExtension (extension.text16 ());
	}
	else
	{
		fileType.setShortExtension (translatedText (u"???"));
		fileType.setLongExtension (translatedText (u"???"));
	}
}

const FFileType& FPath::getFileType ()
{
	// Asking can change the object, since the completed type is stored. Packages count as folders
	// here and get the description too.
	if (isFolder ())
	{
		if (fileType.getDescription ().isEmpty ())
			fileType.setDescription (translatedText (u"Directory"));
	}
	else if (!fileType.isSet ())
		updateFileTypeFromName (true);
	return fileType;
}

// ---- walking ----

void FPath::descend (const ConstString& newName, int16 kind)
{
	// The folder can lack its separator after ascend reached a root of a subclass with other root
	// texts, so it is put back first. At the root the name is empty and adds nothing: "/"
	// descending to "a" keeps folder "/".
	if (!endsWithSeparator (folder))
		folder.append (u"/");
	if (!name.isEmpty ())
	{
		folder.append (name);
		folder.append (u"/");
	}
	setWide (name, newName);
	elementKind = kind;
}

bool FPath::ascend ()
{
	// The kind becomes folder even when the walk is already at the top and the answer is false.
	elementKind = kFolder;
	if (isRootText (folder))
	{
		if (name.isEmpty ())
			return false;
		name.assign (u"");
		// This applies only to a subclass whose isRootText accepts more than "/"; the plain root
		// begins with the separator and keeps it.
		if (folder.charAt16 (0) != kSeparator && endsWithSeparator (folder))
			folder.remove (folder.length () - 1, 1);
		return true;
	}
	if (folder.isEmpty ())
		return false;
	// For folder "/a/b/", n drops from 5 to 4 and slash is 2, so the name becomes "b" and the
	// folder "/a/".
	int32 n = folder.length ();
	while (n > 0 && folder.charAt16 (n - 1) == kSeparator)
		n--;
	int32 slash = n > 0 ? folder.findLastChar (n - 1, kSeparator) : -1;
	// No separator before the last component (a relative "a/"): the top. The
	// folder stays as it was; cutting its separator would glue it to the name.
	if (slash < 0)
		return false;
	String last;
	folder.extract (slash + 1, n - slash - 1, last);
	setWide (name, last);
	folder.remove (slash + 1);
	return true;
}

bool FPath::isRoot () const
{
	return isRootText (fullPath ());
}

bool FPath::isAbsolute () const
{
	return folder.isEmpty () || folder.charAt16 (0) == kSeparator;
}

bool FPath::isInside (const FPath& folderPath) const
{
	if (!folderPath.isFolder () || folderPath.isCaseSensitive () != isCaseSensitive ())
		return false;
	String outer = folderPath.fullPath ();
	String inner = fullPath ();
	int32 n = outer.length ();
	// Equal lengths are refused too, so a path is not inside itself.
	if (n == 0 || n >= inner.length ())
		return false;
	if (inner.compare (outer, n, isCaseSensitive () ? 0 : 1) != 0)
		return false;
	// The match must end at a component border: "/a/b" does not contain "/a/bc", where the next
	// unit is "c". The root ends with the separator itself and needs no further one.
	return outer.charAt16 (n - 1) == kSeparator || inner.charAt16 (n) == kSeparator;
}

void FPath::setFolder (const ConstString& text)
{
	setWide (folder, text);
	if (!folder.isEmpty () && !endsWithSeparator (folder))
		folder.append (u"/");
}

bool FPath::rebaseFolder (const ConstString& from, const ConstString& to)
{
	const int32 count = from.length ();
	// The length is tested before the bytes are compared, so memcmp stays within the folder text.
	// The match may end inside a name: from "/Volumes/Old" to "/Volumes/New" turns
	// "/Volumes/Older/" into "/Volumes/Newer/".
	if (count == 0 || folder.length () < count || !folder.isWide () || !from.isWide () ||
	    std::memcmp (folder.rawBuffer (), from.rawBuffer (), size_t (count) * sizeof (char16)) != 0)
		return false;
	folder.replace (0, count, to);
	return true;
}

String FPath::fullPath () const
{
	String result (folder);
	widenText (result);
	String last (name);
	widenText (last);
	result.append (last);
	return result;
}

bool FPath::getFullPath (String& out) const
{
	out = fullPath ();
	return true;
}

bool FPath::setPath (const ConstString& text, int16 kind)
{
	elementKind = kind;
	// The root is handled before the closing separator is cut, since that cut would leave "/"
	// empty. Its kind is folder whatever the caller passed.
	if (isRootText (text))
	{
		setWide (folder, text);
		name.assign (u"");
		elementKind = kFolder;
		return true;
	}
	String full (text);
	widenText (full);
	if (full.isEmpty ())
	{
		folder.assign (u"");
		name.assign (u"");
		return true;
	}
	if (endsWithSeparator (full))
		full.remove (full.length () - 1, 1);
	int32 slash = full.findLastChar (-1, kSeparator);
	if (slash < 0)
	{
		folder.assign (u"");
		name.take (full);
		return true;
	}
	// The name is copied out before the text is cut down to the folder: "/a/b/" first loses its
	// last "/", then splits into "b" and "/a/".
	name.assign (ConstString (full, slash + 1));
	full.remove (slash + 1);
	folder.take (full);
	return true;
}

bool FPath::isRootText (const ConstString& text) const
{
	return text.length () == 1 && text.charAt16 (0) == kSeparator;
}

int16 FPath::interfaceKind (int32 kind)
{
	return (kind == kFolder || kind == kLink || kind == kPackage) ? (int16)kind : (int16)kFile;
}

// ---- IPath2 ----

void FPath::copyOut (const ConstString& text, char16* buffer)
{
	if (!buffer)
		return;
	String wide (text);
	widenText (wide);
	const char16* units = nullptr;
	int32 n = pathUnitsOf (wide, units);
	// Longer texts are cut silently at 1023 units, which leaves room for the terminator.
	if (n > kPathBufferSize - 1)
		n = kPathBufferSize - 1;
	if (n > 0)
		std::memcpy (buffer, units, (size_t)n * sizeof (char16));
	buffer[n] = 0;
}

tresult FPath::getFullPathText (char16* buffer)
{
	copyOut (fullPath (), buffer);
	return kResultOk;
}

tresult FPath::setPathText (const char16* text, int32 kind)
{
	setPath (ConstString (text), interfaceKind (kind));
	return kResultOk;
}

tresult FPath::setNameText (const char16* text)
{
	setName (ConstString (text));
	return kResultOk;
}

tresult FPath::getNameText (char16* buffer)
{
	copyOut (name, buffer);
	return kResultOk;
}

tresult FPath::getFolderText (char16* buffer)
{
	copyOut (folder, buffer);
	return kResultOk;
}

tresult FPath::getElementKind (int32* out)
{
	if (!out)
		return kInvalidArgument;
	// Package is asked before folder because isFolder is true for packages as well.
	if (isFile ())
		*out = kFile;
	else if (isPackage ())
		*out = kPackage;
	else if (isFolder ())
		*out = kFolder;
	else if (isLink ())
		*out = kLink;
	return kResultOk;
}

tresult FPath::descendText (const char16* text, int32 kind)
{
	descend (ConstString (text), interfaceKind (kind));
	return kResultOk;
}

tresult FPath::ascendPath ()
{
	// The result is dropped, so a module gets kResultOk at the top too.
	ascend ();
	return kResultOk;
}

tresult FPath::getFileTypeInfo (FileTypeInfo* info)
{
	if (!info)
		return kInvalidArgument;
	getFileType ().toFileTypeInfo (*info);
	return kResultOk;
}

tresult FPath::setFileTypeInfo (const FileTypeInfo* info)
{
	if (!info)
		return kInvalidArgument;
	// The record is read into a fresh type, so no field of the previous type survives.
	FFileType type;
	type.fromFileTypeInfo (*info);
	setFileType (type);
	return kResultOk;
}

tresult FPath::makeUniqueNameNow ()
{
	makeUnique ();
	return kResultOk;
}

tresult FPath::clonePath (IPath2** out)
{
	if (!out)
		return kInvalidArgument;
	// No reference is added; the caller takes over the one the copy starts with.
	FPath* copy = static_cast<FPath*> (clone ());
	*out = copy ? static_cast<IPath2*> (copy) : nullptr;
	return copy ? kResultOk : kResultFalse;
}

tresult FPath::setExtensionNow (bool replace)
{
	setExtension (replace);
	return kResultOk;
}

tresult FPath::getExtensionText (char16* buffer)
{
	String extension;
	// An extension that is too long is refused rather than cut, as copyOut alone would allow far
	// more units.
	if (!getExtension (extension) || extension.length () > 31)
		return kResultFalse;
	copyOut (extension, buffer);
	return kResultOk;
}

tresult FPath::getNameWithoutExtensionText (char16* buffer)
{
	String base;
	// The stored type is ignored here but not in getExtensionText: with a "wav" type, "notes.old"
	// yields no extension there, yet becomes "notes" here.
	getNameWithoutExtension (base, false);
	copyOut (base, buffer);
	return kResultOk;
}
