/*
 * Keeps a list of user attribute definitions and carries it through two forms, a stream archive
 * and a keyed attribute set. New definitions go through add(), which settles title and ID;
 * assign() and the two loads bypass it, so titles and IDs come across as they were. The last ID
 * travels with the list in both forms, so numbering goes on where it stopped.
 */
#include "pool/puserattributes.h"

#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <cctype>
#include <string>

DEFINE_FCLASS (PUserAttribute, &CmObject::metaClass, 0);
DEFINE_FCLASS (PUserAttributes, &CmObject::metaClass, 0);

namespace {

// Null counts as empty text, so callers can pass a missing title straight in.
String wide (const char16* text)
{
	String result;
	result.assign (text ? text : u"");
	result.toWideString ();
	return result;
}

} // namespace

// ---- PUserAttribute ----

PUserAttribute::PUserAttribute (const char16* title, int32 type) : title (wide (title)), type (type)
{
}

String PUserAttribute::makeKey (int32 id)
{
	String key;
	key.format ("UserAttr%d", id);
	return key;
}

const char* PUserAttribute::getTypeName (int32 type)
{
	switch (type)
	{
		case kText: return "Text";
		case kNumber: return "Number";
		case kCheckMark: return "Check Mark";
		default: return "";
	}
}

bool PUserAttribute::store (FArchive& archive)
{
	writeStringToArchive (title, archive);
	archive.getStream ()->writeInt32 (id);
	archive.getStream ()->writeInt32 (type);
	return archive.checkStatus () == 0;
}

bool PUserAttribute::load (FArchive& archive)
{
	// The reads follow the order written by store(). A failed read ends the chain: fields before
	// it already hold new values, later ones keep their old ones.
	if (!readStringFromArchive (title, archive) || !archive.getStream ()->readInt32 (id) ||
	    !archive.getStream ()->readInt32 (type))
		return false;
	title.toWideString ();
	return archive.checkStatus () == 0;
}

bool PUserAttribute::storeAttributes (FAttributes& attributes)
{
	attributes.setText16 ("Title", title.text16 () ? title.text16 () : u"");
	attributes.setInt ("ID", id);
	attributes.setInt ("Type", type);
	return true;
}

bool PUserAttribute::loadAttributes (FAttributes& attributes)
{
	String text;
	if (attributes.getString ("Title", text))
		title = wide (text.text16 ());
	attributes.getInt32 ("ID", id);
	attributes.getInt32 ("Type", type);
	return true;
}

// ---- PUserAttributes ----

PUserAttributes::PUserAttributes ()
{
	attributes.ownership = CmContainer::kOwns;
}

PUserAttributes::PUserAttributes (const PUserAttributes& other) : CmObject (other)
{
	attributes.ownership = CmContainer::kOwns;
	assign (other);
}

PUserAttribute* PUserAttributes::at (int32 index) const
{
	CmObject* object = attributes.at (index);
	// An entry of another class comes back as null, just like a missing one, so loops over the set
	// test the result.
	return object ? FCast<PUserAttribute> (object) : nullptr;
}

void PUserAttributes::add (PUserAttribute* attribute)
{
	if (!attribute)
		return;
	makeTitleUnique (*attribute, nullptr);
	// The counter goes up first, so the first ID is 1. removeAt() leaves lastId alone, which keeps
	// the ID of a removed definition from being given again.
	attribute->id = ++lastId;
	attributes.add (attribute);
}

PUserAttribute* PUserAttributes::addNew ()
{
	auto* attribute = new PUserAttribute;
	add (attribute);
	return attribute;
}

bool PUserAttributes::removeAt (int32 index)
{
	if (index < 0 || index >= attributes.size ())
		return false;
	return attributes.removeAt (index);
}

void PUserAttributes::assign (const PUserAttributes& other)
{
	// Without this test, assigning a set to itself would empty it before the copy.
	if (&other == this)
		return;
	attributes.removeAll ();
	// Clones are appended directly: add() would give them new IDs and perhaps new titles.
	for (int32 i = 0; i < other.count (); i++)
		if (PUserAttribute* attribute = other.at (i))
			attributes.add (attribute->clone ());
	lastId = other.lastId;
}

// Renames in place until no other entry has the title. If taken, "Attr-1" becomes "Attr-2", then
// "Attr-3"; "Gain" becomes "Gain-0"; the single character "A" becomes "A-1".
void PUserAttributes::makeTitleUnique (PUserAttribute& attribute, const char16* newTitle)
{
	if (newTitle)
	{
		String given = wide (newTitle);
		// An unchanged title returns before the duplicate search.
		if (given.compare (attribute.title) == 0)
			return;
		attribute.title = given;
	}
	if (attribute.title.isEmpty ())
		attribute.title = wide (u"Attr-1");

	// Base and number are taken from the title at the first clash only, so later rounds count on
	// instead of piling up endings.
	bool derived = false;
	std::u16string base;
	int64 number = 0;
	for (int32 i = 0; i < count ();)
	{
		PUserAttribute* other = at (i);
		if (!other || other == &attribute || other->title.compare (attribute.title) != 0)
		{
			i++;
			continue;
		}
		if (!derived)
		{
			derived = true;
			std::u16string title (attribute.title.text16 ());
			size_t digits = title.size ();
			while (digits > 0 && title[digits - 1] >= u'0' && title[digits - 1] <= u'9')
				digits--;
			if (title.size () <= 1)
			{
				base = title;
				number = 1;
			}
			else if (digits < title.size ())
			{
				number = 0;
				// The limit ends parsing of long digit runs before int64 can overflow.
				for (size_t k = digits; k < title.size () && number < 1000000000; k++)
					number = number * 10 + (title[k] - u'0');
				number++;
				base = title.substr (0, digits);
				if (!base.empty () && base.back () == u'-')
					base.pop_back ();
			}
			else
			{
				base = title;
				number = 0;
			}
		}
		String suffix;
		suffix.format ("-%lld", (long long)number++);
		suffix.toWideString ();
		std::u16string text = base + suffix.text16 ();
		attribute.title = wide (text.c_str ());
		// The new title may match an entry already passed, so the scan starts over. The number
		// grows each round, so a finite set runs out of clashes.
		i = 0;
	}
}

bool PUserAttributes::store (FArchive& archive)
{
	attributes.store (archive);
	archive.getStream ()->writeInt32 (lastId);
	return archive.checkStatus () == 0;
}

bool PUserAttributes::load (FArchive& archive)
{
	if (!attributes.load (archive))
		return false;
	// Ownership is set before the sweep removes entries. The sweep runs backwards so that a
	// removal doesn't shift indexes still to be visited.
	attributes.ownership = CmContainer::kOwns;
	// Only definitions stay in the set.
	for (int32 i = attributes.size () - 1; i >= 0; i--)
		if (!at (i))
			attributes.removeAt (i);
	if (!archive.getStream ()->readInt32 (lastId))
		return false;
	return archive.checkStatus () == 0;
}

bool PUserAttributes::storeAttributes (FAttributes& target)
{
	for (int32 i = 0; i < count (); i++)
		if (PUserAttribute* attribute = at (i))
		{
			auto* set = new FAttributes;
			attribute->storeAttributes (*set);
			target.addSubAttributes ("Attributes", set);
		}
	target.setInt ("LastID", lastId);
	return true;
}

bool PUserAttributes::loadAttributes (FAttributes& source)
{
	int32 number = source.countList ("Attributes");
	for (int32 i = 0; i < number; i++)
	{
		FAttributes* set = source.nextSubAttributes ("Attributes");
		// A missing sub-set ends the load, with earlier definitions already appended and lastId
		// unchanged.
		if (!set)
			return false;
		auto* attribute = new PUserAttribute;
		attribute->loadAttributes (*set);
		set->release ();
		attributes.add (attribute);
	}
	source.getInt32 ("LastID", lastId);
	return true;
}
