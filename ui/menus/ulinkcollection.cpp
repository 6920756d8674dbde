/*
 * Turns a small XML link list into menu items and opens the address of the one picked.
 * ULinkCollection::load chooses the language variants and keeps them as an ordered list of
 * entries. The controller's fillMenu gives each link the tag firstTag plus its index, and
 * handleMessage subtracts firstTag to get back to the entry. Entries must therefore keep their
 * order for as long as a filled menu is in use.
 */
#include "ui/menus/ulinkcollection.h"

#include "components/xmldocument.h"
#include "core/fmessage.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/furl.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/app/ulinkopener.h"
#include "ui/app/ulocale.h"
#include "ui/menus/umenu.h"

#include <fstream>
#include <sstream>

DEFINE_FCLASS (ULinkCollectionEntry, &CmObject::metaClass, 1);
DEFINE_FCLASS (ULinkCollection, &CmObject::metaClass, 1);
DEFINE_FCLASS (LinkCollectionMenuController, &CmObject::metaClass, 1);

namespace {

// Widens a copy of the node's name so that both sides of the comparison are UTF-16; the node
// itself stays as it was.
bool isLinkElementNamed (Xml::Node* node, const char16* name)
{
	String text (node->getName ());
	text.toWideString ();
	return text.compare (ConstString (name)) == 0;
}

String wideOf (const String& text)
{
	String out (text);
	out.toWideString ();
	return out;
}

} // namespace

//------------------------------------------------------------------------
ULinkCollectionEntry::ULinkCollectionEntry (const char8* newId, const char16* newTitle, const char16* newUrl,
                                            const char16* newCategory)
{
	// A null argument becomes an empty string, which fillMenu reads as no address or no category.
	id.assign (newId ? newId : "");
	title.assign (newTitle ? newTitle : u"");
	url.assign (newUrl ? newUrl : u"");
	category.assign (newCategory ? newCategory : u"");
}

//------------------------------------------------------------------------
ULinkCollection::ULinkCollection (const ULinkCollection& other) : CmObject (other)
{
	// Each entry is duplicated, so editing an entry of the copy leaves the original collection
	// alone.
	for (const auto& entry : other.entries)
		entries.push_back (IPtr<ULinkCollectionEntry>::adopt (new ULinkCollectionEntry (*entry)));
}

ULinkCollectionEntry* ULinkCollection::getEntry (int32 index) const
{
	return index >= 0 && index < countEntries () ? entries[(size_t)index].get () : nullptr;
}

ULinkCollectionEntry* ULinkCollection::findEntry (const char8* id) const
{
	// A null id is looked up as the empty string. Ids can repeat, as one XML entry may yield
	// several variants; the earliest wins.
	for (const auto& entry : entries)
		if (entry->id.compare (ConstString (id ? id : "")) == 0)
			return entry.get ();
	return nullptr;
}

bool ULinkCollection::load (IBStream* stream)
{
	// Cleared before anything can fail, so a null stream or unreadable XML leaves the collection
	// empty instead of holding the old links.
	entries.clear ();
	auto document = IPtr<Xml::Document>::adopt (new Xml::Document);
	if (!stream || !document->load (stream))
		return false;
	Xml::Element* root = document->getRootElement ();
	if (!root || !isLinkElementNamed (root, u"LinkCollection"))
		return false;
	// Entries are first gathered and read later, because the languages element may follow them and
	// the language has to be settled first.
	std::vector<Xml::Element*> found;
	Xml::Element* languages = nullptr;
	for (int32 i = 0; i < root->countChildren (); i++)
	{
		auto* child = dynamic_cast<Xml::Element*> (root->childAt (i));
		if (!child)
			continue;
		if (isLinkElementNamed (child, u"entry"))
			found.push_back (child);
		else if (isLinkElementNamed (child, u"languages"))
			languages = child;
	}
	// The fallback when the current language is not listed: with "de" current and only "us"
	// listed, or no languages element at all, the "us" and "all" variants are taken.
	String code ("us");
	const char8* current = ULocale::getLanguageCode (ULocale::instance ().getLanguage ());
	if (languages)
		for (int32 i = 0; i < languages->countChildren (); i++)
			if (Xml::Node* child = languages->childAt (i); child && wideOf (child->getName ()) == wideOf (String (current)))
			{
				code.assign (current);
				break;
			}
	const String wideCode = wideOf (code);
	for (Xml::Element* entry : found)
	{
		Xml::Attribute* id = entry->findAttribute (ConstString ("id"));
		if (!id)
			continue;
		// Every child named like the language or "all" makes its own entry, in document order.
		// With "us" chosen, an entry holding de, all and us gives two entries of the same id.
		for (int32 i = 0; i < entry->countChildren (); i++)
		{
			Xml::Node* child = entry->childAt (i);
			const String name = wideOf (child->getName ());
			if (name != wideCode && name != String (u"all"))
				continue;
			// The kind of node is checked after its name, so text and comments with other names
			// are passed over without ending the load.
			auto* variant = dynamic_cast<Xml::Element*> (child);
			if (!variant)
				return false; // a text or comment named like the language
			String title, url, category;
			for (int32 j = 0; j < variant->countChildren (); j++)
			{
				auto* field = dynamic_cast<Xml::Element*> (variant->childAt (j));
				String* target = !field                      ? nullptr
				                 : isLinkElementNamed (field, u"title")    ? &title
				                 : isLinkElementNamed (field, u"url")      ? &url
				                 : isLinkElementNamed (field, u"category") ? &category
				                                                : nullptr;
				if (!target)
					continue;
				// Emptied first so that a repeated field replaces the earlier one: titles "Empty"
				// and then "Later" leave "Later".
				target->assign (u"");
				field->getText (*target);
				target->toWideString ();
			}
			String idText (id->getValue ());
			idText.toMultiByte ();
			entries.push_back (IPtr<ULinkCollectionEntry>::adopt (new ULinkCollectionEntry (
			    idText.text8 (), title.text16 (), url.text16 (), category.text16 ())));
		}
	}
	return true;
}

//------------------------------------------------------------------------
void LinkCollectionMenuController::loadCollection (const FNPath* path)
{
	// A collection once held is kept, even one that was read only in part; later calls return
	// here.
	if (collection || !path)
		return;
	char8 native[FNPath::kNativePathSize];
	if (!path->getNativePath (native))
		return;
	std::ifstream file (native, std::ios::binary);
	if (!file)
		return;
	std::ostringstream bytes;
	bytes << file.rdbuf ();
	// The stream is given the bytes of this string, which is declared first and so outlives it.
	const std::string text = bytes.str ();
	FMemoryStream stream ((void*)text.data (), (int64)text.size ());
	// Stored before the load so that a failed read still leaves a collection, which also stops
	// further attempts.
	collection = IPtr<ULinkCollection>::adopt (new ULinkCollection);
	collection->load (&stream); // kept whatever it read
}

void LinkCollectionMenuController::setCollection (ULinkCollection* newCollection)
{
	collection = IPtr<ULinkCollection>::share (newCollection);
}

bool LinkCollectionMenuController::isOpenableAddress (const String& url)
{
	// Used both when filling the menu and when a pick arrives, so the two agree on what opens.
	return !url.isEmpty () && ULinkOpener::isAllowed (utf8Of (url).c_str ());
}

void LinkCollectionMenuController::fillMenu (UMenu* menu)
{
	if (!collection || !menu)
		return;
	for (int32 i = 0; i < collection->countEntries (); i++)
	{
		ULinkCollectionEntry* entry = collection->getEntry (i);
		UMenu* target = menu;
		// Submenus are matched by title among the items already in the menu, including those that
		// were there before this call. The first link of a new category creates its submenu.
		if (!entry->category.isEmpty ())
		{
			target = nullptr;
			for (int32 j = 0; j < menu->countItems () && !target; j++)
			{
				UMenuItem* item = menu->getItem (j);
				UMenu* sub = item ? item->getSubMenu () : nullptr;
				if (sub && String (item->getTitle ()).compare (entry->category) == 0)
					target = sub;
			}
			if (!target)
				target = static_cast<UMenu*> (menu->appendItem (new UMenu (entry->category.text16 ())));
		}
		// A separator goes to its category's submenu too. It takes no tag but still uses up its
		// index, so the links after it stay in step: with firstTag 1003, entry 3 has tag 1006
		// whether or not entry 2 is a separator.
		if (entry->id.compare (ConstString ("Separator")) == 0)
		{
			target->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			continue;
		}
		// With manual enabling the item keeps the state set below; otherwise each menu update
		// would ask this controller through "MenuCanSelect", which it passes on to the base class.
		UMenuItem* item = target->appendItem (entry->title.text16 (), firstTag + i, this, UMenuItem::kManualEnabling);
		// An address the browser would refuse shows as disabled, as an
		// empty one does.
		if (item)
			item->setEnabled (isOpenableAddress (entry->url));
	}
}

int32 LinkCollectionMenuController::handleMessage (FMessage* message)
{
	if (!collection || !message || !message->hasId ("MenuSelect"))
		return CmObject::handleMessage (message);
	// The difference stays 64 bits wide until it has passed the range check, so narrowing it
	// cannot turn a foreign tag into a valid index.
	const int64 index = message->getInt ("Tag") - firstTag;
	ULinkCollectionEntry* entry = index >= 0 && index < collection->countEntries () ? collection->getEntry ((int32)index) : nullptr;
	if (!entry)
		return 0;
	// A refused address counts as handled (1) though nothing opens; 0 is kept for tags outside
	// this collection.
	if (!isOpenableAddress (entry->url))
		return 1;
	// The browser is created at the first pick, and fetched again below in case there is still
	// none.
	if (!GHTMLBrowser::getInstance ())
		GHTMLBrowser::createInstance ();
	if (GHTMLBrowser* browser = GHTMLBrowser::getInstance ())
		browser->openLink (entry->url.text16 ());
	return 1;
}
