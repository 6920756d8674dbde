// Link collections and link menus. A ULinkCollection is the list of web
// links (id, title, address, category) of a small XML file whose entries may
// differ by UI language:
//
//   <LinkCollection>
//     <languages><us/><de/></languages>
//     <entry id="Site"><all><title>...</title><url>...</url>
//       <category>...</category></all><de>...</de></entry>
//   </LinkCollection>
//
// A LinkCollectionMenuController owns one collection, fills a menu with its
// links (submenus by category, the id "Separator" a separator) and opens a
// picked address through the process-wide browser. Only http, https and
// mailto addresses are opened: anything else in a link file (a file or
// script link) gives a disabled item. Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <vector>

class FNPath;
class IBStream;
class UMenu;

class ULinkCollectionEntry : public CmObject
{
public:
	DECLARE_CMCLASS (ULinkCollectionEntry, CmObject)

	ULinkCollectionEntry () = default;
	ULinkCollectionEntry (const char8* id, const char16* title, const char16* url, const char16* category);
	ULinkCollectionEntry (const ULinkCollectionEntry& other) = default;

	String id;       ///< 8-bit; "Separator" marks a separator
	String title;    ///< the menu text
	String url;      ///< empty: the item is disabled
	String category; ///< when not empty, the submenu's title
};

class ULinkCollection : public CmObject
{
public:
	DECLARE_CMCLASS (ULinkCollection, CmObject)

	ULinkCollection () = default;
	ULinkCollection (const ULinkCollection& other);

	/** Replaces the entries by those of the XML document of the stream;
	 * false when it is no XML, has another root or a matching child that
	 * is not an element (the entries made before stay). */
	bool load (IBStream* stream);
	/** The first entry of the id (case-sensitive); null when none. */
	ULinkCollectionEntry* findEntry (const char8* id) const;

	int32 countEntries () const { return (int32)entries.size (); }
	ULinkCollectionEntry* getEntry (int32 index) const;

private:
	std::vector<IPtr<ULinkCollectionEntry>> entries;
};

class LinkCollectionMenuController : public CmObject
{
public:
	DECLARE_CMCLASS (LinkCollectionMenuController, CmObject)

	explicit LinkCollectionMenuController (int32 firstTag = 0) : firstTag (firstTag) {}
	LinkCollectionMenuController (const LinkCollectionMenuController& other) = default;

	/** Only while no collection is held: reads the file; a file that cannot
	 * be opened changes nothing, any other gives a collection (empty or
	 * partly filled when it does not read). */
	void loadCollection (const FNPath* path);
	/** Sets the collection directly (a reference is taken). */
	void setCollection (ULinkCollection* collection);
	ULinkCollection* getCollection () const { return collection.get (); }

	/** Appends the links: entry i gets tag firstTag + i. */
	void fillMenu (UMenu* menu);
	/** "MenuSelect" of one of its tags opens the entry's address. */
	int32 handleMessage (FMessage* message) override;

	/** Whether an address may be opened from a link file. */
	static bool isOpenableAddress (const String& url);

private:
	int32 firstTag;
	IPtr<ULinkCollection> collection;
};
