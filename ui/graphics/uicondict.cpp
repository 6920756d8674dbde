/*
 * Finds icons for paths and URLs, first in a list of cached entries, then through the platform's
 * icon factory. getIcon separates URLs from other paths and lookUpPath does the shared work; an
 * icon fetched there goes through setIconForFileType and store into the list. Reference counts
 * need the most care: the dictionary's lookups return borrowed pointers backed by its own
 * references, while getFileIcon hands its caller a reference to release.
 */
#include "ui/graphics/uicondict.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "platform/graphics/igraphics.h"
#include "platform/graphics/iplatformiconfactory.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/furl.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/platform/iplatformservices.h"

DEFINE_FCLASS (UIconEntry, &CmILink::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UIconDict, &CmObject::metaClass, 0);

namespace
{

// Not counted; the destructor of the dictionary that set it clears it. A second dictionary that
// exists by then does not move up.
UIconDict* theIconDict = nullptr;

bool isVariant (int32 variant)
{
	return variant == 0 || variant == 1;
}

/** A platform icon wrapped in a new bitmap (the caller's reference); the
 * platform's reference is given back. Null for null. */
UBitmap* wrapIcon (Graphics::IBitmap* icon)
{
	if (!icon)
		return nullptr;
	auto* bitmap = new UBitmap (icon);
	// The wrapper must hold its own reference by now, since the one from the factory ends here.
	icon->release ();
	return bitmap;
}

} // namespace

//--- UIconEntry --------------------------------------------------------------

UIconEntry::UIconEntry (CmObject* key, UBitmap* bitmap, int32 variant) : key (key)
{
	if (key)
		key->addRef ();
	// The caller's bitmap reference is consumed either way: an invalid variant releases it instead
	// of storing it.
	if (isVariant (variant))
		icons[variant] = bitmap;
	else if (bitmap)
		bitmap->release ();
}

UIconEntry::UIconEntry (const UIconEntry& other) : CmILink (other), key (other.key)
{
	if (key)
		key->addRef ();
	// Each copied pointer gets its own reference, because both entries release their icons when
	// destroyed.
	for (int32 i = 0; i < 2; i++)
		if ((icons[i] = other.icons[i]))
			icons[i]->addRef ();
}

UIconEntry::~UIconEntry ()
{
	for (UBitmap* icon : icons)
		if (icon)
			icon->release ();
	if (key)
		key->release ();
}

UBitmap* UIconEntry::getIcon (int32 variant) const
{
	return isVariant (variant) ? icons[variant] : nullptr;
}

void UIconEntry::setIcon (int32 variant, UBitmap* bitmap)
{
	if (!isVariant (variant))
	{
		if (bitmap)
			bitmap->release ();
		return;
	}
	// Setting the bitmap the slot already holds brings a second reference, so the incoming one is
	// dropped and one remains. A null bitmap clears the slot.
	UBitmap* old = icons[variant];
	icons[variant] = bitmap;
	if (old && old != bitmap)
		old->release ();
	else if (old == bitmap && bitmap)
		bitmap->release (); // the slot already held a reference of its own
}

//--- UIconDict ---------------------------------------------------------------

UIconDict::UIconDict ()
{
	entries.ownership = CmContainer::kOwns;
	if (!theIconDict)
		theIconDict = this;
	// Without a factory both folder icons stay null, and getIcon then answers null for folders.
	if (IPlatformIconFactory* factory = PlatformServices::getIconFactory ())
	{
		closedFolderIcon = wrapIcon (factory->createIcon ("kIconGenericClosedFolder"));
		openFolderIcon = wrapIcon (factory->createIcon ("kIconGenericOpenFolder"));
	}
}

UIconDict::~UIconDict ()
{
	// Set before the entries go: instance can still answer this dictionary until the end, and
	// getIcon must neither hand out icons being released nor cache new ones.
	closing = true;
	entries.removeAll ();
	for (UBitmap* icon : {closedFolderIcon, urlIcon, openFolderIcon})
		if (icon)
			icon->release ();
	if (theIconDict == this)
		theIconDict = nullptr;
}

UIconDict* UIconDict::instance ()
{
	return theIconDict;
}

UIconEntry* UIconDict::findEntry (CmObject* key) const
{
	if (!key)
		return nullptr;
	// Names and file types share this one list, so isEqual has to tell them apart. The cast holds
	// because store alone appends, and it appends UIconEntry objects.
	for (CmILink* link = entries.getFirst (); link; link = link->getNext ())
	{
		auto* entry = static_cast<UIconEntry*> (link);
		if (entry->getKey () && entry->getKey ()->isEqual (key))
			return entry;
	}
	return nullptr;
}

UBitmap* UIconDict::getIconByKey (CmObject* key, int32 variant) const
{
	UIconEntry* entry = findEntry (key);
	return entry ? entry->getIcon (variant) : nullptr;
}

UBitmap* UIconDict::getIconByName (const char* name, int32 variant) const
{
	if (!name)
		return nullptr;
	auto key = IPtr<CmString>::adopt (new CmString (name));
	return getIconByKey (key.get (), variant);
}

UBitmap* UIconDict::getDriveIcon (int32 driveType, int32 variant) const
{
	switch (driveType)
	{
	case FNFileSystem::kVolumeNetwork: return getIconByName (kNetworkDrive, variant);
	case FNFileSystem::kVolumeCompactDisc: return getIconByName (kCdRom, variant);
	case FNFileSystem::kVolumeRemovable: return getIconByName (kFloppy, variant);
	// Hard disks are stored by name like the others, so they are found by
	// name too.
	default: return getIconByName (kHarddisk, variant);
	}
}

void UIconDict::store (CmObject* key, UBitmap* bitmap, bool adopt, int32 variant)
{
	// From here on this call owns one bitmap reference, whatever adopt was, and passes it to the
	// entry.
	if (bitmap && !adopt)
		bitmap->addRef ();
	if (UIconEntry* entry = findEntry (key))
	{
		entry->setIcon (variant, bitmap);
		// The caller's key reference ends on both paths: a found entry keeps its old key, a new
		// entry has taken its own reference.
		key->release ();
		return;
	}
	entries.append (new UIconEntry (key, bitmap, variant));
	key->release ();
}

void UIconDict::setIconByName (const char* name, UBitmap* bitmap, bool adopt, int32 variant)
{
	if (!name)
	{
		// An adopted reference has to be dropped here, since nothing will store it.
		if (bitmap && adopt)
			bitmap->release ();
		return;
	}
	store (new CmString (name), bitmap, adopt, variant);
}

void UIconDict::setIconForFileType (const FFileType& type, UBitmap* bitmap, bool adopt, int32 variant)
{
	// The key is a copy, so it does not depend on the lifetime of the path the type came from.
	store (new FFileType (type), bitmap, adopt, variant);
}

void UIconDict::setSkinIconForFileType (const FFileType& type, const char* skinBitmapName, int32 variant)
{
	setIconForFileType (type, new USkinBitmap (skinBitmapName), true, variant);
}

void UIconDict::setUrlIcon (UBitmap* icon)
{
	// Taken before the old icon is released, so that setting the same icon again cannot destroy it
	// in between.
	if (icon)
		icon->addRef ();
	if (urlIcon)
		urlIcon->release ();
	urlIcon = icon;
}

void UIconDict::registerSystemIcons ()
{
	IPlatformIconFactory* factory = PlatformServices::getIconFactory ();
	if (!factory)
		return;
	const struct
	{
		const char* kind;
		const char* name;
	} places[] = {{"kIconDesktop", kDesktop}, {"kIconMyComputer", kMyComputer}, {"kIconTrash", kRecycleBin}};
	for (const auto& place : places)
		if (UBitmap* icon = wrapIcon (factory->createIcon (place.kind)))
			setIconByName (place.name, icon, true, 0);

	FNFileSystem& files = FNFileSystem::instance ();
	CmArray volumes;
	volumes.ownership = CmContainer::kOwns;
	files.collectVolumes (volumes, FNFileSystem::kVolumeHarddisk | FNFileSystem::kVolumeRemovable |
	                                   FNFileSystem::kVolumeCompactDisc | FNFileSystem::kVolumeNetwork);
	for (int32 i = 0; i < volumes.count (); i++)
	{
		auto* volume = FCast<FNPath> (volumes.at (i));
		if (!volume)
			continue;
		const char* name = nullptr;
		switch (files.getVolumeKind (*volume))
		{
		case FNFileSystem::kVolumeHarddisk: name = kHarddisk; break;
		case FNFileSystem::kVolumeRemovable: name = kFloppy; break;
		case FNFileSystem::kVolumeCompactDisc: name = kCdRom; break;
		case FNFileSystem::kVolumeNetwork: name = kNetworkDrive; break;
		// Goes on to the next volume, not just out of the switch, so name is never null below.
		default: continue;
		}
		if (UBitmap* icon = wrapIcon (factory->createFileIcon (static_cast<IPath2*> (volume))))
			setIconByName (name, icon, true, 0);
	}
}

UBitmap* UIconDict::lookUpPath (FPath* path, bool open, int32 variant)
{
	// Packages are treated like files, and the two folder icons ignore the variant.
	if (path->isFolder () && !path->isPackage ())
		return open ? openFolderIcon : closedFolderIcon;
	// No slot holds another variant: a fresh icon cached under it would be
	// released at once and handed out freed.
	if (!isVariant (variant))
		return nullptr;
	const FFileType& type = path->getFileType ();
	if (UIconEntry* entry = findEntry (const_cast<FFileType*> (&type)))
	{
		UBitmap* icon = entry->getIcon (variant);
		// A cached icon without a platform bitmap counts as a miss; a fresh one then replaces it
		// in the slot.
		if (icon && icon->getPlatformBitmap ())
			return icon;
	}
	auto* native = FCast<FNPath> (static_cast<CmObject*> (path));
	if (!native)
		return nullptr;
	IPlatformIconFactory* factory = PlatformServices::getIconFactory ();
	if (!factory)
		return nullptr;
	// The first file of a type decides: its icon is cached, and later files with an equal type get
	// the same one.
	UBitmap* icon = wrapIcon (factory->createFileIcon (static_cast<IPath2*> (native)));
	if (!icon)
		return nullptr;
	// Cached under the file type: the dictionary keeps the wrapper's own
	// reference, the caller borrows it.
	setIconForFileType (type, icon, true, variant);
	return icon;
}

UBitmap* UIconDict::getIcon (FPath* path, bool open, int32 variant)
{
	if (!path || closing)
		return nullptr;
	if (auto* url = FCast<FUrl> (static_cast<CmObject*> (path)))
	{
		// The order runs from special to general: the protocol's icon, the icon for the file named
		// in the URL, then urlIcon, which may be null.
		if (UBitmap* icon = getIconByName (url->getProtocol ().c_str (), variant))
			return icon;
		if (url->getFileType ().isSet ())
		{
			// The temporary path ends with this block, but the icon outlives it because the
			// dictionary holds the reference.
			auto native = IPtr<FNPath>::adopt (new FNPath);
			native->setNativePath (url->getFile ().c_str ());
			if (UBitmap* icon = lookUpPath (native.get (), open, variant))
				return icon;
		}
		return urlIcon;
	}
	return lookUpPath (path, open, variant);
}

UBitmap* getFileIcon (FPath* path, int32 variant)
{
	if (!path)
		return nullptr;
	if (UIconDict* dict = UIconDict::instance ())
		if (UBitmap* icon = dict->getIcon (path, false, variant))
		{
			// The dictionary only lends its icon; the added reference matches the one wrapIcon
			// gives on the fallback path, so callers release in both cases.
			icon->addRef ();
			return icon;
		}
	auto* native = FCast<FNPath> (static_cast<CmObject*> (path));
	IPlatformIconFactory* factory = PlatformServices::getIconFactory ();
	if (!native || !factory)
		return nullptr;
	return wrapIcon (factory->createFileIcon (static_cast<IPath2*> (native)));
}
