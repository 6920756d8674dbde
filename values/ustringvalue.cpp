/*
 * Holds a text, or a list of texts with one selected, behind the common value calls. Text typed by
 * a user enters through fromString, where a formatter may take it first, and ends in a setter
 * followed by notifyTarget; the plain setters announce to dependents without telling the target
 * themselves. A list keeps its texts in a vector and the selection as an inherited integer, so a
 * change to the vector must be followed by a new range. The recent list is built from the same
 * insert and remove calls.
 */
#include "values/ustringvalue.h"

#include "objects/archivestring.h"
#include "objects/cmcontainer.h"
#include "objects/cmstring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "values/valueentry.h"

DEFINE_UVALUE_CLASS (UStringValue, &UValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UNameEntryValue, &UStringValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UStringListValue, &UIntDefValue::metaClass, 1);
DEFINE_UVALUE_CLASS (URecentStringListValue, &UStringListValue::metaClass, 1);

using namespace UValueFlags;

//------------------------------------------------------------------------
UStringValue::UStringValue (const char16* initial)
{
	if (initial)
		text.assign (initial);
}

void UStringValue::setText (const ConstString& newText)
{
	if (text.compare (newText) == 0)
		return;
	text.assign (newText);
	notifyChanged (kValueChanged);
}

void UStringValue::setTextAndNotify (const ConstString& newText)
{
	setText (newText);
	notifyTarget ();
}

void UStringValue::copyValueFrom (UValue* other)
{
	if (!other || !other->isTypeOf (kFClassName))
		return;
	setText (static_cast<UStringValue*> (other)->getText ());
	notifyTarget ();
}

void UStringValue::toString (String& out)
{
	if (formatter)
	{
		UValue::toString (out);
		return;
	}
	out.assign (text);
}

void UStringValue::fromString (const char16* newText)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), newText) == kResultOk)
		return;
	setTextAndNotify (ConstString (newText ? newText : u""));
}

void UNameEntryValue::fromString (const char16* newText)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), newText) == kResultOk)
		return;
	String name (newText ? newText : u"");
	// Trimmed before the test, so spaces alone count as blank and "  Bass " is stored as "Bass". A
	// refused name leaves both the text and the target alone.
	name.trim ();
	if (name.isEmpty ())
	{
		ValueEntry::tellBlankName (field, text.text16 ());
		return;
	}
	setTextAndNotify (name);
}

bool UStringValue::load (FArchive& archive)
{
	// Read into a local, so a failed read keeps the old text; the target and the dependents are
	// told in both cases.
	String loaded;
	readStringFromArchive (loaded, archive);
	bool ok = archive.checkStatus () == 0;
	if (ok)
		text.take (loaded);
	notifyTarget ();
	notifyChanged (kValueChanged);
	return ok;
}

bool UStringValue::store (FArchive& archive)
{
	writeStringToArchive (text, archive);
	return archive.checkStatus () == 0;
}

bool UStringValue::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("String", text);
	return true;
}

bool UStringValue::loadAttributes (FAttributes& attributes)
{
	String loaded;
	bool present = attributes.getString ("String", loaded);
	if (present)
		text.take (loaded);
	notifyChanged (kValueChanged);
	return present;
}

//------------------------------------------------------------------------
UStringListValue::UStringListValue (const char16* const* table) : UIntDefValue (-1, -1, 0)
{
	flags = kInitialListFlags;
	if (table)
		for (const char16* const* entry = table; *entry; entry++)
			strings.emplace_back (*entry);
	// The base starts at -1..-1 with value -1; a table of three texts makes that 0..2 with the
	// first selected. The fields are written directly, without the setters.
	if (!strings.empty ())
	{
		min = 0;
		max = count () - 1;
		value = 0;
	}
}

UStringListValue::UStringListValue (const UStringListValue& other)
: UIntDefValue (other), IStringList (), strings (other.strings)
{}

// The list face is a second base with an address of its own, so it is answered here. Its reference
// lands on the same count as the value's, since addRef forwards to UValue.
tresult UStringListValue::queryInterface (const TUID _iid, void** obj)
{
	if (IStringList::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IStringList*> (this);
		return kResultOk;
	}
	return UIntDefValue::queryInterface (_iid, obj);
}

// Fits the range to the entries after an insertion. A first entry moves it from -1..-1 to 0..0,
// which lifts the selection from -1 to 0.
void UStringListValue::followCount ()
{
	setMin (0);
	setMax (count () - 1);
}

void UStringListValue::appendString (const char16* text)
{
	strings.emplace_back (text ? text : u"");
	followCount ();
	notifyChanged (kValueChanged);
}

void UStringListValue::insertSorted (const char16* text)
{
	String entry (text ? text : u"");
	if (max == -1 || strings.empty ())
		strings.push_back (entry);
	else
	{
		// Looks within the range for the first greater entry and goes in before it, or at the end
		// if there is none. Adding "three" to one, two stops at "two" and inserts at 1. Equal
		// texts land after those already there; the result is sorted only if the list was.
		size_t at = strings.size ();
		for (size_t i = (size_t)(min < 0 ? 0 : min); i <= (size_t)max && i < strings.size (); i++)
			if (strings[i].compare (entry) > 0)
			{
				at = i;
				break;
			}
		strings.insert (strings.begin () + (ptrdiff_t)at, entry);
	}
	followCount ();
	notifyChanged (kValueChanged);
}

void UStringListValue::appendStrings (const char16* const* table)
{
	// Goes through the virtual appendString, so in a recent list the last text of the table ends
	// up first.
	if (table)
		for (const char16* const* entry = table; *entry; entry++)
			appendString (*entry);
}

bool UStringListValue::setStringAt (int32 index, const char16* text)
{
	if (index < 0 || index >= count ())
		return false;
	ConstString newText (text ? text : u"");
	if (strings[(size_t)index].compare (newText) != 0)
	{
		strings[(size_t)index].assign (newText);
		notifyChanged (kValueChanged);
	}
	return true;
}

void UStringListValue::prependString (const char16* text)
{
	bool held = !strings.empty ();
	strings.emplace (strings.begin (), text ? text : u"");
	followCount ();
	// Keeps the selected entry selected. A list that was empty selects its
	// new entry through the range alone: raising it would leave the range.
	if (held)
		value++;
	notifyChanged (kValueChanged);
}

bool UStringListValue::insertStringAt (int32 index, const char16* text)
{
	bool inserted = index >= 0 && index <= count ();
	if (inserted)
		strings.emplace (strings.begin () + index, text ? text : u"");
	followCount ();
	notifyChanged (kValueChanged);
	return inserted;
}

void UStringListValue::removeAll ()
{
	strings.clear ();
	// Min goes down before max: from 0..2 the range passes through -1..2 and does not run
	// backwards on the way.
	setMin (-1);
	setMax (-1);
	notifyChanged (kValueChanged);
}

bool UStringListValue::removeAt (int32 index)
{
	if (index < 0 || index >= count ())
		return false;
	strings.erase (strings.begin () + index);
	// Only the upper end moves. Removing the sole entry leaves 0..-1 and value -1, where removeAll
	// would leave -1..-1.
	setMax (count () - 1);
	return true;
}

const char16* UStringListValue::getStringAt (int32 index)
{
	if (index < 0 || index >= count ())
		return nullptr;
	// The pointer belongs to the entry; do not keep it past a change to the list.
	return strings[(size_t)index].text16 ();
}

int32 UStringListValue::indexOf (const char16* text) const
{
	ConstString wanted (text ? text : u"");
	for (size_t i = 0; i < strings.size (); i++)
		if (strings[i].compare (wanted) == 0)
			return (int32)i;
	return -1;
}

void UStringListValue::selectString (const char16* text)
{
	if (strings.empty () || !text)
		return;
	ConstString wanted (text);
	for (int32 i = min < 0 ? 0 : min; i <= max && i < count (); i++)
		if (strings[(size_t)i].compare (wanted) == 0)
		{
			if (i != value)
				setValueAndNotify (i);
			return;
		}
}

void UStringListValue::copyStringsTo (CmContainer& container) const
{
	for (const String& entry : strings)
	{
		// An owning container takes over the reference made by new. With other ownership it is
		// given back here, after add has had its chance to take one.
		auto* copy = new CmString (entry);
		container.add (copy);
		if (container.ownership != CmContainer::kOwns)
			copy->release ();
	}
}

void UStringListValue::toString (String& text)
{
	if (formatter)
	{
		UValue::toString (text);
		return;
	}
	// In 64 bits: a stored range may span every 32-bit value.
	const int64 index = int64 (value) - int64 (min);
	if (index >= 0 && index < count ())
		text.assign (strings[(size_t)index]);
	else
		text.assign (u"");
}

void UStringListValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	if (max == -1 || !text)
		return;
	ConstString wanted (text);
	for (int32 i = min < 0 ? 0 : min; i <= max && i < count (); i++)
		if (strings[(size_t)i].compare (wanted) == 0)
		{
			setValueAndNotify (i);
			return;
		}
}

bool UStringListValue::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 stored = 0;
	stream->readInt32 (stored);
	// The stored count sizes nothing: entries are read while the archive
	// gives them.
	for (int32 i = 0; i < stored && archive.checkStatus () == 0; i++)
	{
		String entry;
		if (!readStringFromArchive (entry, archive))
			break;
		strings.push_back (entry);
	}
	setMax (count () - 1);
	notifyTarget ();
	notifyChanged (kValueChanged);
	return archive.checkStatus () == 0;
}

bool UStringListValue::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	stream->writeInt32 (count ());
	for (const String& entry : strings)
		writeStringToArchive (entry, archive);
	return archive.checkStatus () == 0;
}

bool UStringListValue::storeAttributes (FAttributes& attributes)
{
	UValue::storeAttributes (attributes);
	// addString appends, so storing twice into the same attributes would double the list without
	// this.
	attributes.removeAttribute ("Strings");
	for (const String& entry : strings)
		attributes.addString ("Strings", entry.text16 ());
	return true;
}

bool UStringListValue::loadAttributes (FAttributes& attributes)
{
	// The entries first, then the range and the selection: applied to an
	// empty list the selection would be clamped away.
	strings.clear ();
	String entry;
	attributes.resetList ("Strings");
	// Pushed into the vector directly: the recent list's appendString would turn the stored order
	// round.
	while (attributes.nextString ("Strings", entry))
		strings.push_back (entry);
	if (strings.empty ())
	{
		min = max = value = -1;
	}
	else
	{
		min = 0;
		max = count () - 1;
		// Keeps the old selection inside the new list in case no "Value" is stored: with three
		// entries 5 becomes 2 and -1 becomes 0.
		value = value < 0 ? 0 : (value > max ? max : value);
	}
	UValue::loadAttributes (attributes);
	return true;
}

//------------------------------------------------------------------------
void URecentStringListValue::appendString (const char16* text)
{
	// The equal entry goes first, so moving it costs no other entry its place. With a limit of 3,
	// adding D to C,B,A drops A and gives D,C,B; adding B then finds it at 2, leaves D,C with room
	// to spare and gives B,D,C.
	int32 existing = indexOf (text);
	if (existing >= 0)
		removeAt (existing);
	while (count () > 0 && count () >= maxRecent)
		removeAt (count () - 1);
	insertStringAt (0, text);
}

void URecentStringListValue::setMaxRecent (int32 n)
{
	while (count () > n && count () > 0)
		removeAt (count () - 1);
	maxRecent = n;
}

bool URecentStringListValue::storeAttributes (FAttributes& attributes)
{
	UStringListValue::storeAttributes (attributes);
	attributes.setInt ("Max Recent", maxRecent);
	return true;
}

bool URecentStringListValue::loadAttributes (FAttributes& attributes)
{
	UStringListValue::loadAttributes (attributes);
	int32 n = 0;
	if (attributes.getInt32 ("Max Recent", n))
		maxRecent = n;
	return true;
}
