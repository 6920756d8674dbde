/*
 * Keeps each level of a preset tree in one owning array where presets and sub-lists lie mixed.
 * Callers use positions that count only one kind, and getItem and insertItem translate these to
 * array indexes. The folder-backed list uses the same array but fills it through scan, which must
 * run before the array is relied on. There a preset's object is the path of its file, and values
 * pass through an XML document in memory. An item enters the array with one reference, which the
 * array gives up on removal. Objects from "Items" or an archive record enter through
 * appendLoadedItem, which refuses cycles.
 */
#include "components/fpresetlist.h"

#include "components/fpresetpool.h"
#include "core/buffer.h"
#include "core/textcodec.h"
#include "objects/archivestring.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fstream.h"
#include "storage/fxmlarchive.h"
#include "storage/syssafefile.h"

#include <memory>

DEFINE_FCLASS (FPresetList, &CmObject::metaClass, 1);
DEFINE_FCLASS (FPresetListOwnFile, &FPresetList::metaClass, 1);
DEFINE_FCLASS (FFilePresetList, &FPresetList::metaClass, 1);

namespace {

// Archives of earlier program versions name lists by their old class.
MetaClass oldPresetListRecord ("PPresetList", [] () -> FUnknown* { return new FPresetList; }, nullptr, nullptr, 1);

// Octal permission bits: the owner may read and write, everyone else may only read.
constexpr uint32 kPresetFileMode = 0644;

} // namespace

const FFileType& presetFileType ()
{
	static const FFileType type (u"Korvathen Preset File", u"TEXT", u"xml", u"xml");
	return type;
}

const FFileType& ownFilePresetType ()
{
	// Differs from presetFileType only in the extension, which is what tells a whole stored list
	// from a single preset file.
	static const FFileType type (u"Korvathen Preset File", u"TEXT", u"pxml", u"pxml");
	return type;
}

bool presetFileName (const char16* name, String& out)
{
	// A null name becomes empty and is refused at the end. The text is made wide first because the
	// loop reads and replaces 16-bit characters.
	out.assign (name ? name : u"");
	out.toWideString ();
	for (int32 i = 0; i < out.length (); i++)
	{
		const char16 c = out.charAt16 (i);
		if (c == u'/' || c < 0x20 || c == 0x7F)
			out.setChar (i, u'_');
	}
	// Tested after the replacement, which never changes the length: "A/B" gives "A_B" and is
	// accepted, ".." is refused, "..." passes. On false, out still holds the refused text.
	return !out.isEmpty () && out.compare (ConstString (u".")) != 0 && out.compare (ConstString (u"..")) != 0;
}

bool readPresetFile (const FPath& path, Buffer& contents)
{
	// The native path comes with a reference of its own, so every way out after the null test has
	// to release it.
	FNPath* native = FNFileSystem::toNativePath (path);
	if (!native)
		return false;
	char8 text[FNPath::kNativePathSize];
	bool ok = native->getNativePath (text) && SysSafeFile::readContents (text, contents) == 0;
	native->release ();
	return ok;
}

bool writePresetFile (const FPath& path, FMemoryStream& document)
{
	FNPath* native = FNFileSystem::toNativePath (path);
	if (!native)
		return false;
	char8 text[FNPath::kNativePathSize];
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	// The order matters: a document that failed in memory stops the chain before the disk is
	// touched, and the folder has to exist before the file can be put into it.
	bool ok = document.isOk () && native->getNativePath (text) && fileSystem.createFolder (*native) &&
	          SysSafeFile::replaceContents (text, document.getData (), document.getSize (), kPresetFileMode) == 0;
	// Listeners hear of the file only once it is completely in place.
	if (ok)
		fileSystem.notifyChange (FNFileSystem::kChangeCreated, native, nullptr);
	native->release ();
	return ok;
}

// ---- FPresetList ----

FPresetList::FPresetList () : items (0, 10)
{
	// With kOwns the array releases an item when it is removed, so add takes over the reference of
	// a new item, and an item shared with another list needs an addRef first.
	items.ownership = CmContainer::kOwns;
}

FPresetList::FPresetList (const char16* text) : FPresetList ()
{
	id.assign (text ? text : u"");
	name.assign (id);
}

FPresetList::FPresetList (const FPresetList& other) : FPresetItem (other), id (other.id), items (0, 10)
{
	// The array is built anew here, not copied, so its ownership has to be set again before the
	// clones go in.
	items.ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.items.size (); i++)
		items.add (other.items.at (i)->clone ());
}

void FPresetList::setName (const char16* text)
{
	FPresetItem::setName (text);
}

int32 FPresetList::compare (const CmObject* other) const
{
	// Anything that is not a preset item has no name to compare and is left to the general order
	// of CmObject.
	const auto* item = FCast<FPresetItem> (other);
	if (!item)
		return CmObject::compare (other);
	return name.compare (item->getName ());
}

// ---- positions ----

int32 FPresetList::count (bool presets, bool subLists, bool recursive) const
{
	// Only this combination equals the array size; the others have to look at each item. For a
	// preset and a sub-list with two presets, presets alone give 1, and with recursive 3.
	if (presets && subLists && !recursive)
		return items.size ();
	int32 n = 0;
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		if (item->isList ())
		{
			if (subLists)
				n++;
			if (recursive)
				n += item->asList ()->count (presets, subLists, true);
		}
		else if (presets)
			n++;
	}
	return n;
}

FPresetItem* FPresetList::getItem (int32 position, bool presets, bool subLists) const
{
	// When both kinds count, a position is simply the array index.
	if (presets && subLists)
		return static_cast<FPresetItem*> (items.at (position));
	if (!presets && !subLists)
		return nullptr;
	int32 n = 0;
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		// n advances only on items of the wanted kind, because the kind is tested first. With
		// preset, sub-list, preset in the array, preset position 1 is found at index 2.
		if (item->isList () == subLists && n++ == position)
			return item;
	}
	return nullptr;
}

bool FPresetList::insertItem (int32 position, FPresetItem* item, bool presets, bool subLists)
{
	if (!item)
		return false;
	if (presets && subLists)
		return items.insertAt (position, item);
	// Translates the position of one kind into an array index: with sub-list, preset, preset,
	// inserting at preset position 1 goes to index 2. When no item has that position, the new one
	// is appended.
	if (presets || subLists)
		if (FPresetItem* before = getItem (position, presets, subLists))
			return items.insertAt (items.indexOf (before), item);
	return items.add (item);
}

FPreset* FPresetList::presetAt (int32 preset) const
{
	// The cast relies on the rule that an item which is not a list is an FPreset; a new kind of
	// item would break it here and in the loops below.
	return static_cast<FPreset*> (getItem (preset, true, false));
}

int32 FPresetList::countLike (const FPresetItem* item) const
{
	return item ? count (!item->isList (), item->isList (), false) : 0;
}

bool FPresetList::holdsList (const FPresetList* list) const
{
	// A list counts as holding itself, so the callers that guard against cycles also catch a list
	// put into itself.
	if (list == this)
		return true;
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		if (item->isList () && item->asList ()->holdsList (list))
			return true;
	}
	return false;
}

// ---- the list interface ----

int32 FPresetList::countPresets (bool recursive)
{
	return count (true, false, recursive);
}

const char16* FPresetList::getPresetName (int32 preset)
{
	FPreset* item = presetAt (preset);
	return item ? item->getName ().text16 () : nullptr;
}

CmObject* FPresetList::getPresetObject (int32 preset)
{
	FPreset* item = presetAt (preset);
	return item ? item->getObject () : nullptr;
}

bool FPresetList::renamePreset (int32 preset, const char16* newName)
{
	// setName leaves a fixed preset unchanged without reporting it, so the test here is what lets
	// the caller learn of the refusal.
	FPreset* item = presetAt (preset);
	if (!item || !item->isModifiable ())
		return false;
	item->setName (newName);
	return true;
}

bool FPresetList::isPresetModifiable (int32 preset)
{
	FPreset* item = presetAt (preset);
	return item && item->isModifiable ();
}

bool FPresetList::isPresetRenamed (int32 preset)
{
	FPreset* item = presetAt (preset);
	return item && item->isRenamed ();
}

FPreset* FPresetList::clearPresetRenamed (int32 preset)
{
	FPreset* item = presetAt (preset);
	if (item)
		item->setFlags (item->getFlags () & ~FPreset::kRenamed);
	return item;
}

int32 FPresetList::addPreset (CmObject* object, const char16* presetName, bool modifiable, int32 position)
{
	auto* preset = new FPreset (object, presetName);
	// Replaces all flags, so a new preset starts without kRenamed whatever the constructor had
	// set.
	preset->setFlags (modifiable ? FPreset::kModifiable : 0);
	if (position == -1)
	{
		items.add (preset);
		// The new preset is the last of its kind, so its position is the count less one: with two
		// presets before it, the answer is 2.
		return countPresets (false) - 1;
	}
	insertItem (position, preset, true, false);
	return position;
}

bool FPresetList::removePreset (int32 preset)
{
	FPreset* item = presetAt (preset);
	if (!item || !item->isModifiable ())
		return false;
	return items.remove (item);
}

bool FPresetList::removeFixedPresets ()
{
	bool removed = false;
	// Runs backwards so that a removal shifts only items already visited.
	for (int32 i = items.size () - 1; i >= 0; i--)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		// removeAt has to stand before the "||": the other way round, the first success would
		// short-circuit the rest and leave the remaining fixed presets in place.
		if (!item->isList () && !static_cast<FPreset*> (item)->isModifiable ())
			removed = items.removeAt (i) || removed;
	}
	return removed;
}

bool FPresetList::collectPresetObjects (CmContainer& container)
{
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		if (!item->isList ())
			if (CmObject* object = static_cast<FPreset*> (item)->getObject ())
				container.add (object);
	}
	return true;
}

int32 FPresetList::countSubLists ()
{
	return count (false, true, false);
}

FPresetList* FPresetList::getSubList (int32 subList)
{
	FPresetItem* item = getItem (subList, false, true);
	return item ? item->asList () : nullptr;
}

FPresetList* FPresetList::findSubList (const char16* text)
{
	// Null searches for an empty name. The name is compared, not the ID, and the two can differ
	// after a renaming.
	ConstString wanted (text ? text : u"");
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		if (item->isList () && item->getName ().compare (wanted) == 0)
			return item->asList ();
	}
	return nullptr;
}

FPresetList* FPresetList::newSubList (const char16* text)
{
	auto* list = new FPresetList (text);
	// The array takes over the only reference, so the pointer returned is valid only as long as
	// the list stays in it.
	items.add (list);
	return list;
}

// ---- whole lists ----

void FPresetList::merge (FPresetList& source)
{
	// Merging a list into itself would append to the array being walked and never end; merging one
	// that holds this list could put this list below itself.
	if (&source == this || source.holdsList (this))
		return;
	for (int32 i = 0; i < source.items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (source.items.at (i));
		// The search also sees items moved earlier in this loop, so two source sub-lists of the
		// same name end up as one here, even if there was none before.
		FPresetList* existing = item->isList () ? findSubList (item->getName ().text16 ()) : nullptr;
		if (existing && existing != item)
			existing->merge (*item->asList ());
		else
		{
			// Both arrays own the item for a moment: its count goes from 1 to 2 here and back to 1
			// when the source is emptied.
			item->addRef ();
			items.add (item);
		}
	}
	// Also drops the sub-lists that were merged by name; their items have moved, so only empty
	// lists go.
	source.items.removeAll ();
}

void FPresetList::takeItems (FPresetList& source)
{
	if (&source == this || source.holdsList (this))
		return;
	for (int32 i = 0; i < source.items.size (); i++)
	{
		// The extra reference keeps the item alive when the source lets go of its own below.
		source.items.at (i)->addRef ();
		items.add (source.items.at (i));
	}
	source.items.removeAll ();
}

void FPresetList::removeItems (bool presets, bool subLists)
{
	for (int32 i = items.size () - 1; i >= 0; i--)
	{
		bool isList = static_cast<FPresetItem*> (items.at (i))->isList ();
		if (isList ? subLists : presets)
			items.removeAt (i);
	}
}

bool FPresetList::removeItem (FPresetItem* item, bool recursive)
{
	// This level is tried first, then each sub-list in order with everything below it; the search
	// stops at the first removal, so an item held twice stays in the other place.
	if (items.remove (item))
		return true;
	if (!recursive)
		return false;
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* child = static_cast<FPresetItem*> (items.at (i));
		if (child->isList () && child->asList ()->removeItem (item, true))
			return true;
	}
	return false;
}

bool FPresetList::appendLoadedItem (CmObject* object)
{
	// Takes charge of the object's reference in either case: an accepted item passes it to the
	// array, a refused one is released. Null is refused too, so callers need not test what they
	// read.
	auto* item = FCast<FPresetItem> (object);
	// A list that holds this one would make the tree a cycle: every walk
	// through it would never end.
	if (!item || (item->isList () && item->asList ()->holdsList (this)))
	{
		if (object)
			object->release ();
		return false;
	}
	return items.add (item);
}

// ---- persistent forms ----

bool FPresetList::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("ID", id);
	attributes.setString ("Name", name);
	bool written = false;
	// Clones go into the set, so it stays independent of later changes to this list. An empty list
	// never enters the loop and answers false.
	for (int32 i = 0; i < items.size (); i++)
		if (attributes.appendObject ("Items", items.at (i)->clone (), true))
			written = true;
	return written;
}

bool FPresetList::loadAttributes (FAttributes& attributes)
{
	PresetReadNesting nesting;
	// Emptied before anything can fail, so a refused read leaves no items of the previous content
	// behind.
	items.removeAll ();
	String text;
	if (nesting.tooDeep () || !attributes.getString ("ID", text))
		return false;
	id.assign (text);
	if (attributes.getString ("Name", text))
		name.assign (text);
	else
		name.assign (id);
	int32 found = 0;
	// The number of entries is fixed before reading, so an entry that yields no usable item is
	// skipped without ending the loop.
	for (int32 n = attributes.countList ("Items"); n > 0; n--)
		if (appendLoadedItem (attributes.nextObject ("Items", FPresetItem::kFClassName)))
			found++;
	// Only when no item was accepted are the older forms tried. A set with neither form still
	// reads as a valid empty list.
	if (found > 0)
		return true;
	// Older documents list presets and sub-lists as nested sets.
	while (FAttributes* entry = attributes.nextSubAttributes ("Presets"))
	{
		auto* preset = new FPreset;
		preset->loadAttributes (*entry);
		items.add (preset);
		entry->release ();
	}
	while (FAttributes* entry = attributes.nextSubAttributes ("SubLists"))
	{
		auto* list = new FPresetList;
		bool ok = list->loadAttributes (*entry);
		entry->release ();
		// A nested list fails when it has no "ID" or lies too deep. The remaining sub-lists are
		// then not read, but what was read before stays and the result is still true.
		if (!ok)
		{
			list->release ();
			attributes.resetList ("SubLists");
			break;
		}
		items.add (list);
	}
	return true;
}

bool FPresetList::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The number of items stands before them in the record, so the modifiable presets are counted
	// first. The loop below must use the very same condition, or the count would not fit what
	// follows.
	int32 modifiable = 0;
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		if (!item->isList () && static_cast<FPreset*> (item)->isModifiable ())
			modifiable++;
	}
	// The ID, the ownership word and the count are what load expects: it reads the ID itself and
	// leaves the rest to a CmLinkedList, so neither side can change alone.
	if (!stream || !writeStringToArchive (id, archive) || !stream->writeInt16 (CmContainer::kOwns) ||
	    !stream->writeInt32 (modifiable))
		return false;
	for (int32 i = 0; i < items.size (); i++)
	{
		auto* item = static_cast<FPresetItem*> (items.at (i));
		if (!item->isList () && static_cast<FPreset*> (item)->isModifiable ())
			if (!archive.writeObjectEx (item, true))
				return false;
	}
	return archive.checkStatus () == 0;
}

bool FPresetList::load (FArchive& archive)
{
	PresetReadNesting nesting;
	items.removeAll ();
	String text;
	if (nesting.tooDeep () || !readStringFromArchive (text, archive))
		return false;
	id.assign (text);
	// The record carries no name of its own, so a list that was renamed comes back named after its
	// ID.
	name.assign (id);
	CmLinkedList record;
	// Even when the record breaks off, the objects read so far are moved into this list; the
	// result only reports that it was incomplete.
	bool complete = record.load (archive);
	// The record took over the references its objects came with.
	// Each element still carries the reference it was loaded with, which
	// detaching hands over.
	while (CmObject* object = record.detachFirst ())
		appendLoadedItem (object);
	return complete && archive.checkStatus () == 0;
}

// ---- FFilePresetList ----

FFilePresetList::FFilePresetList () : scanned (true)
{
}

FFilePresetList::FFilePresetList (FNPath* folderPath, const char8* tagText) : folder (folderPath)
{
	if (folder)
	{
		id.assign (folder->getName ());
		id.toWideString ();
		name.assign (id);
	}
	// The tag is kept as UTF-8, as the root element names are written.
	if (tagText)
		tag.assign (tagText);
	else
	{
		// Without a given tag, a folder "My Presets" gets the tag "My_Presets", since an XML
		// element name cannot hold spaces. They are replaced in the wide form, before the
		// conversion to UTF-8.
		tag.assign (id);
		tag.toWideString ();
		tag.replaceChars (u" ", u'_');
		tag.toMultiByte (kCodePageUTF8);
	}
}

// The copy shares the folder path and so needs its own reference to it. It belongs to no pool, so
// giving it back leaves the registry alone. Taking over the scanned flag along with the cloned
// items keeps it from reading the folder a second time.
FFilePresetList::FFilePresetList (const FFilePresetList& other)
: FPresetList (other), folder (other.folder), scanned (other.scanned), tag (other.tag), pool (nullptr)
{
	if (folder)
		folder->addRef ();
}

FFilePresetList::~FFilePresetList ()
{
	if (folder)
		folder->release ();
}

String FFilePresetList::rootName () const
{
	// Reading and writing both use this name, so files written under one tag are not found under
	// another. The tag "Warm" gives "WarmPreset".
	String root (tag);
	root.append ("Preset");
	return root;
}

void FFilePresetList::scan ()
{
	if (scanned)
		return;
	// Set before the work starts, so a folder that cannot be read is not tried again on every
	// call.
	scanned = true;
	if (!folder)
		return;
	FFileIterator* iterator = FNFileSystem::instance ().newIterator (*folder, 1);
	if (!iterator)
		return;
	while (FPath* entry = iterator->next ())
	{
		auto* path = FCast<FNPath> (entry);
		if (!path)
			continue;
		if (path->isFolder ())
		{
			// The new list takes over a reference, so it gets a clone instead of the iterator's
			// entry. It starts unscanned: a subfolder is read only when that sub-list is first
			// used.
			items.add (new FFilePresetList (static_cast<FNPath*> (path->clone ()), tag.text8 ()));
		}
		else if (path->getFileType ().matches (presetFileType ()))
		{
			String bareName;
			path->getNameWithoutExtension (bareName, false);
			bareName.toWideString ();
			items.add (new FPreset (path->clone (), bareName.text16 ()));
		}
	}
	iterator->release ();
	items.sort ();
}

int32 FFilePresetList::countPresetsNow ()
{
	// countPresets is not overridden in this class and counts only what has been read so far; this
	// method is the one that makes sure the folder was read.
	scan ();
	return countPresets (false);
}

const char16* FFilePresetList::getPresetName (int32 preset)
{
	// The base methods see only the array, so each override that looks up an item reads the folder
	// first.
	scan ();
	return FPresetList::getPresetName (preset);
}

CmObject* FFilePresetList::getPresetObject (int32 preset)
{
	scan ();
	FPreset* item = presetAt (preset);
	auto* path = item ? FCast<FNPath> (item->getObject ()) : nullptr;
	Buffer contents;
	if (!path || !readPresetFile (*path, contents))
		return nullptr;
	auto* stream = new FMemoryStream (contents.getAddress (), contents.getFillSize ());
	auto* set = new FAttributes;
	// Stays null when the root element is missing or does not match this list's tag, so such a
	// file reads as having no object.
	CmObject* object = nullptr;
	{
		FXmlArchive archive (stream, FXmlArchive::kRead);
		String root = rootName ();
		if (archive.readSet (root.text8 (), *set))
			object = set->getObject ("Preset", "CmObject");
	}
	set->release ();
	stream->release ();
	return object;
}

bool FFilePresetList::renamePreset (int32 preset, const char16* newName)
{
	scan ();
	FPreset* item = presetAt (preset);
	auto* path = item ? FCast<FNPath> (item->getObject ()) : nullptr;
	String fileName;
	if (!path || !item->isModifiable () || !presetFileName (newName, fileName))
		return false;
	String extension;
	// The new name comes without an extension, so that of the present file is put back: renaming
	// "Cold.xml" to "Warm" asks for "Warm.xml".
	const int32 dot = FPath::findExtension (path->getName (), nullptr);
	if (dot > 0)
	{
		path->getName ().extract (dot, -1, extension);
		fileName.append (u".").append (extension);
	}
	fileName.toWideString ();
	// The disk goes first: if it refuses, the preset keeps its old name and still fits its file.
	if (!FNFileSystem::instance ().renameElement (*path, fileName.text16 ()))
		return false;
	String presetName;
	// The preset's name is taken from the path again, so it shows the legal form, not the text the
	// caller gave. The items are not sorted here, so the preset keeps its position.
	path->getNameWithoutExtension (presetName, false);
	presetName.toWideString ();
	item->setName (presetName.text16 ());
	return true;
}

bool FFilePresetList::isPresetModifiable (int32 preset)
{
	scan ();
	return FPresetList::isPresetModifiable (preset);
}

bool FFilePresetList::isPresetRenamed (int32 preset)
{
	scan ();
	return FPresetList::isPresetRenamed (preset);
}

FPreset* FFilePresetList::clearPresetRenamed (int32 preset)
{
	scan ();
	return FPresetList::clearPresetRenamed (preset);
}

int32 FFilePresetList::addPreset (CmObject* object, const char16* presetName, bool modifiable, int32)
{
	// The position is not used, because the list is sorted by name after each addition.
	String fileName;
	if (!folder || !presetFileName (presetName, fileName))
		return -1;
	auto* path = new FNPath (fileName, *folder, FPath::kFile);
	path->setFileType (presetFileType ());
	path->setExtension (false);
	// Anything under the name (also an unreadable file or a dangling link)
	// is left alone.
	char8 native[FNPath::kNativePathSize];
	if (!path->getNativePath (native) || SysSafeFile::exists (native))
	{
		path->release ();
		return -1;
	}
	// Has to come before the file is written. A first scan after that would find the new file, and
	// the add below would then list it twice.
	scan ();

	// The document is complete in memory before it replaces anything.
	auto* set = new FAttributes;
	set->setInt ("Can Modify", modifiable ? 1 : 0);
	set->setObject ("Preset", object, false);
	auto* document = new FMemoryStream;
	bool ok;
	{
		FXmlArchive archive (document, FXmlArchive::kWrite);
		String root = rootName ();
		ok = archive.writeSet (root.text8 (), *set);
	}
	set->release ();
	// A document that could not be built in memory never reaches the disk.
	ok = ok && writePresetFile (*path, *document);
	document->release ();
	if (!ok)
	{
		// No preset has taken over the path yet, so it is released here.
		path->release ();
		return -1;
	}
	String bareName;
	path->getNameWithoutExtension (bareName, false);
	bareName.toWideString ();
	auto* preset = new FPreset (path, bareName.text16 ()); // takes over the path
	preset->setFlags (modifiable ? FPreset::kModifiable : 0);
	items.add (preset);
	items.sort ();
	// Sorting may have put the preset anywhere, so this is a count and not its position: adding
	// "A" to "B" and "C" answers 3, though "A" is at position 0.
	return countLike (preset);
}

bool FFilePresetList::removePreset (int32 preset)
{
	scan ();
	FPreset* item = presetAt (preset);
	auto* path = item ? FCast<FNPath> (item->getObject ()) : nullptr;
	if (!path || !item->isModifiable ())
		return false;
	if (!FNFileSystem::instance ().deleteFile (*path))
		return false;
	// Comes last because the path belongs to the preset and may go with it.
	return items.remove (item);
}

void FFilePresetList::releaseList ()
{
	// Taking and giving back a reference is a way to read the count: release answers what is left,
	// which includes the caller's own. With two holders it goes 2, 3, 2 and the list stays
	// registered; an answer of 1 means the caller is the last.
	addRef ();
	const uint32 others = release ();
	if (others == 1 && pool)
		pool->removeFileList (this);
	// Gives up the caller's reference, which can destroy the list, so it has to follow the removal
	// from the pool.
	release ();
}

int32 FFilePresetList::countSubLists ()
{
	scan ();
	return FPresetList::countSubLists ();
}

FPresetList* FFilePresetList::getSubList (int32 subList)
{
	scan ();
	return FPresetList::getSubList (subList);
}

FPresetList* FFilePresetList::findSubList (const char16* text)
{
	scan ();
	return FPresetList::findSubList (text);
}

FPresetList* FFilePresetList::newSubList (const char16* text)
{
	String folderName;
	if (!folder || !presetFileName (text, folderName))
		return nullptr;
	scan ();
	// Only the list is made here, nothing on the disk. It passes on the tag, so preset files in
	// the subfolder get the same root element as those of this list.
	auto* list = new FFilePresetList (new FNPath (folderName, *folder, FPath::kFolder), tag.text8 ());
	items.add (list);
	return list;
}
