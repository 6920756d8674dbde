// The icon dictionary: which picture stands for a file, folder, drive or URL
// in browsers and file lists. Icons are cached per key (a name: drives,
// desktop places, URL protocols; or a file type) in two variants each, and
// what is missing is asked of the platform's icon factory
// (PlatformServices::getIconFactory). One dictionary serves the process: the
// first one made takes the process-wide place, and gives it up when it goes.
// Main thread.
#pragma once

#include "objects/cmilinkedlist.h"

class FFileType;
class FPath;
class UBitmap;

/** One key with its two icon slots (counted, either may be null). */
class UIconEntry : public CmILink
{
public:
	DECLARE_CMCLASS (UIconEntry, CmILink)

	UIconEntry () = default;
	/** Takes a reference on the key; the bitmap (null allowed) goes into the
	 * variant's slot with the caller's reference. */
	UIconEntry (CmObject* key, UBitmap* bitmap, int32 variant);
	/** References of its own on the key and both icons. */
	UIconEntry (const UIconEntry& other);
	~UIconEntry () override;

	CmObject* getKey () const { return key; }
	/** Borrowed; null for a variant outside 0 and 1. */
	UBitmap* getIcon (int32 variant) const;
	/** The slot takes the bitmap's reference over, releasing a different old
	 * one. */
	void setIcon (int32 variant, UBitmap* bitmap);

private:
	CmObject* key = nullptr;
	UBitmap* icons[2] = {};
};

class UIconDict : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UIconDict, CmObject)

	/** Well-known names. */
	static constexpr const char* kDesktop = "Desktop";
	static constexpr const char* kMyComputer = "My Computer";
	static constexpr const char* kRecycleBin = "Recycle Bin";
	static constexpr const char* kHarddisk = "Harddisk";
	static constexpr const char* kFloppy = "Floppy";
	static constexpr const char* kCdRom = "CD-ROM";
	static constexpr const char* kNetworkDrive = "Network Drive";

	/** Takes the process-wide place when it is free; fetches the folder
	 * icons when the platform has an icon factory. */
	UIconDict ();
	UIconDict (const UIconDict&) = delete;
	~UIconDict () override;

	/** The dictionary in use, or null. */
	static UIconDict* instance ();

	/** The entry whose key equals the object; null when none. */
	UIconEntry* findEntry (CmObject* key) const;
	/** Borrowed icons, or null. */
	UBitmap* getIconByName (const char* name, int32 variant) const;
	UBitmap* getIconByKey (CmObject* key, int32 variant) const;
	/** Drive types 32 network, 8 CD-ROM, 4 floppy; every other type the hard
	 * disk's icon. All are stored and found by name. */
	UBitmap* getDriveIcon (int32 driveType, int32 variant) const;

	/** The bitmap becomes the icon of the name or file type in the variant;
	 * with adopt the caller's reference moves to the dictionary, else it
	 * takes one of its own. */
	void setIconByName (const char* name, UBitmap* bitmap, bool adopt, int32 variant);
	void setIconForFileType (const FFileType& type, UBitmap* bitmap, bool adopt, int32 variant);
	/** A skin bitmap of that name becomes the file type's icon. */
	void setSkinIconForFileType (const FFileType& type, const char* skinBitmapName, int32 variant);

	/** Stores the platform's desktop, computer and trash icons by their
	 * names and the icon of each mounted volume by its drive type (a later
	 * volume of a type replaces an earlier one). */
	void registerSystemIcons ();

	/** The icon for a path or URL (borrowed; null when none): a URL's
	 * protocol icon, a folder's open or closed icon, the cached icon of the
	 * file type, else the platform's icon of the file, cached under its type. */
	UBitmap* getIcon (FPath* path, bool open, int32 variant);

	UBitmap* getClosedFolderIcon () const { return closedFolderIcon; }
	UBitmap* getOpenFolderIcon () const { return openFolderIcon; }
	UBitmap* getUrlIcon () const { return urlIcon; }
	/** Takes a reference of its own; null clears it. */
	void setUrlIcon (UBitmap* icon);
	int32 countEntries () const { return entries.count (); }

private:
	UBitmap* closedFolderIcon = nullptr;
	UBitmap* urlIcon = nullptr;
	UBitmap* openFolderIcon = nullptr;
	CmILinkedList entries; // owns its entries
	bool closing = false;

	/** Stores under a key; the key is taken over when a new entry is made,
	 * else released. */
	void store (CmObject* key, UBitmap* bitmap, bool adopt, int32 variant);
	UBitmap* lookUpPath (FPath* path, bool open, int32 variant);
};

/** The process-wide dictionary's closed-state icon for the path; when it has
 * none, a fresh platform icon of the file (the caller's reference, not
 * cached); null when the platform has none either. The dictionary's icon
 * comes with a reference for the caller too. */
UBitmap* getFileIcon (FPath* path, int32 variant);
