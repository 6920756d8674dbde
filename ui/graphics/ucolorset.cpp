/*
 * Keeps two pairs of parallel vectors, current words with names and default words with names, and
 * reports edits through a few flag bits. An edit calls changed, which sets a pending bit and
 * notifies at once unless kDeferred is set; multi-step operations set that bit themselves and put
 * back the caller's state at the end. Both loaders rebuild the current list through addColor, so
 * scheme overrides are looked up again, and fill the defaults through appendDefault, which asks no
 * scheme and notifies nobody. The set's name must be in place before entries are added, because
 * addColor builds its lookup key from it.
 */
#include "ui/graphics/ucolorset.h"

#include "core/textcodec.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/translation/utranslator.h"

#include <algorithm>

DEFINE_FCLASS (UColorSet, &CmObject::metaClass, 0);

namespace
{

constexpr uint32 kOpaque = 0xFF000000u;

/** A stored word without alpha is taken as opaque: a set keeps no fully
 * transparent colour. */
uint32 readableWord (uint32 word)
{
	// 0x01000000 is the smallest word with a non-zero alpha byte: 0x00102030 becomes 0xFF102030,
	// while 0x80ABCDEF passes unchanged.
	return word < 0x01000000u ? (word | kOpaque) : word;
}

String wide (const ConstString& text)
{
	// Names are held in wide form because sourceOf reads them through text16.
	String out (text);
	if (!out.isWide ())
		out.toWideString ();
	return out;
}

/** The source text of a translated name, else the name itself. */
String sourceOf (const String& text)
{
	// Without a translator, or when it finds no source, the given text goes into the key as it is.
	if (UTranslator* translator = UTranslator::instance ())
		if (const char16* source = translator->findSource (text.text16 ()))
			return String (source);
	return text;
}

UColor& sharedResult ()
{
	// Two getColor results used in one expression are the same object, so comparing getColor (0)
	// with getColor (1) directly compares one colour with itself.
	static UColor result;
	return result;
}

} // namespace

UColorSet::UColorSet (const char16* setName) : name (setName ? setName : u"") {}

// The flags are copied whole: a copy taken while changes are deferred is deferred too, and keeps
// the pending bits.
UColorSet::UColorSet (const UColorSet& other)
    : CmObject (other), colors (other.colors), defaultColors (other.defaultColors), names (other.names),
      defaultNames (other.defaultNames), name (other.name), flags (other.flags)
{
}

UColorSet::~UColorSet () = default;

//------------------------------------------------------------------------
const UColor& UColorSet::getColor (int32 index) const
{
	UColor& result = sharedResult ();
	result = index >= 0 && index < count () ? UColor (colors[size_t (index)]) : UColor (1);
	return result;
}

const String& UColorSet::getColorName (int32 index) const
{
	static const String outOfRange ("Index out of range!");
	return index >= 0 && index < count () ? names[size_t (index)] : outOfRange;
}

bool UColorSet::findName (const ConstString& colorName, int32& index) const
{
	// The loop runs on after a hit, so of two equal names the higher index wins. The preset -1 is
	// what a miss leaves behind.
	index = -1;
	for (size_t i = 0; i < names.size (); i++)
		if (names[i].compare (colorName) == 0)
			index = int32 (i);
	return index >= 0;
}

const UColor& UColorSet::getColorByName (const ConstString& colorName) const
{
	int32 index = -1;
	// The answer can be ignored: a miss leaves -1, which getColor turns into its out-of-range
	// colour.
	findName (colorName, index);
	return getColor (index);
}

int32 UColorSet::indexOfColor (const UColor& color) const
{
	// Each word is widened to a UColor before comparing, so a colour whose 16-bit channels hold
	// values no word can produce is not found.
	for (size_t i = 0; i < colors.size (); i++)
		if (UColor (colors[i]) == color)
			return int32 (i);
	return -1;
}

//------------------------------------------------------------------------
void UColorSet::notifyPending ()
{
	// The bits are cleared before the call, so a change that a listener makes and defers during
	// the notification stays pending. A listener therefore cannot read from the flags what kind of
	// change it was.
	flags &= uint16 (~kPendingMask);
	notifyChanged (kChanged);
}

void UColorSet::changed (uint16 pendingBit)
{
	flags |= pendingBit;
	if (!(flags & kDeferred))
		notifyPending ();
}

void UColorSet::deferChanges (bool defer)
{
	// Deferral is a single bit, not a counter: one deferChanges (false) ends it however often it
	// was switched on. Callers that nest must remember the earlier state, as removeAll and
	// restoreDefault do.
	if (defer)
	{
		flags |= kDeferred;
		return;
	}
	if (!(flags & kDeferred))
		return;
	flags &= uint16 (~kDeferred);
	if (flags & kPendingMask)
		notifyPending ();
}

void UColorSet::flushChanges ()
{
	if (flags & kDeferred)
		return;
	if (flags & kPendingMask)
		notifyPending ();
}

//------------------------------------------------------------------------
void UColorSet::addColor (const ConstString& colorName, const UColor& color, int32 index)
{
	const uint32 word = color.getARGB ();
	if (index < 0 || index >= count ())
	{
		// From here on index is the real position in both branches; the key and the override below
		// depend on it.
		index = count ();
		colors.push_back (word);
		names.push_back (wide (colorName));
	}
	else
	{
		colors.insert (colors.begin () + index, word);
		names.insert (names.begin () + index, wide (colorName));
	}

	// The key is built after the insertion, from the stored wide name and the final position. Set
	// "Event Colors", index 2 and colour "Color 3" give "ColorSet.Event Colors.2.Color 3". Entries
	// that an insertion moves up are not looked up again.
	String key;
	String setSource = sourceOf (name);
	String colorSource = sourceOf (names[size_t (index)]);
	setSource.toMultiByte (kCodePageUTF8);
	colorSource.toMultiByte (kCodePageUTF8);
	key.assign ("ColorSet.");
	key.append (setSource.text8 ());
	String middle;
	middle.format (".%d.", int (index));
	key.append (middle.text8 ());
	key.append (colorSource.text8 ());

	UColor schemeColor;
	// An override reports twice when changes are not deferred: once for the colour and once for
	// the new entry.
	if (UDelegatingScheme::current ()->getNamedColor (key.text8 (), schemeColor))
	{
		colors[size_t (index)] = schemeColor.getARGB ();
		changed (kColorChanged);
	}
	changed (kEntriesChanged);
}

void UColorSet::setColor (int32 index, const UColor& color)
{
	if (index < 0 || index >= count ())
		return;
	colors[size_t (index)] = color.getARGB ();
	changed (kColorChanged);
}

void UColorSet::setColorByName (const ConstString& colorName, const UColor& color)
{
	int32 index = -1;
	if (findName (colorName, index))
		setColor (index, color);
}

void UColorSet::setColorName (int32 index, const ConstString& colorName)
{
	if (index >= 0 && index < int32 (names.size ()))
		names[size_t (index)] = wide (colorName);
	changed (kColorChanged);
}

void UColorSet::setName (const ConstString& newName)
{
	name = wide (newName);
	changed (kNameChanged);
}

void UColorSet::removeColor (int32 index)
{
	if (index >= 0)
	{
		// The two vectors are checked separately, so an index that exists in just one of them
		// still removes something there. The loop in removeAll relies on this to come to an end
		// when their lengths differ.
		if (index < int32 (names.size ()))
			names.erase (names.begin () + index);
		if (index < count ())
			colors.erase (colors.begin () + index);
	}
	changed (kEntriesChanged);
}

void UColorSet::removeAll ()
{
	// The caller's deferral is kept: inside an outer deferral nothing is reported here, otherwise
	// the removals end in one notification. An empty set sets no pending bit and stays quiet.
	const bool wasDeferred = (flags & kDeferred) != 0;
	deferChanges (true);
	while (count () > 0 || !names.empty ())
		removeColor (0);
	if (!wasDeferred)
		deferChanges (false);
}

// Takes each word apart into hue, saturation and luminance, lets the callback move the last two
// and writes the result back through setColor, so deferral and notification work as for a single
// edit.
template <class Change> void UColorSet::changeAll (Change change)
{
	for (int32 i = 0; i < count (); i++)
	{
		UColor color (colors[size_t (i)]);
		int hue = 0, saturation = 0, luminance = 0;
		color.getHueSatLum (hue, saturation, luminance);
		change (saturation, luminance);
		color.setHueSatLum (hue, saturation, luminance);
		setColor (i, color);
	}
}

void UColorSet::darkenAll (int32 amount)
{
	// Luminance 100 darkened by 30 gives 70; darkened by 300 it stops at 0.
	changeAll ([amount] (int&, int& luminance) { luminance = std::max (luminance - amount, 0); });
}

void UColorSet::lightenAll (int32 amount)
{
	changeAll ([amount] (int&, int& luminance) { luminance = std::min (luminance + amount, 255); });
}

void UColorSet::desaturateAll (int32 amount)
{
	changeAll ([amount] (int& saturation, int&) { saturation = std::max (saturation - amount, 0); });
}

void UColorSet::saturateAll (int32 amount)
{
	changeAll ([amount] (int& saturation, int&) { saturation = std::min (saturation + amount, 255); });
}

//------------------------------------------------------------------------
void UColorSet::clearDefaults ()
{
	defaultColors.clear ();
	defaultNames.clear ();
}

// Changes to the defaults set no pending bit, so storing or loading them is not reported.
void UColorSet::appendDefault (const ConstString& colorName, uint32 word)
{
	defaultColors.push_back (word);
	defaultNames.push_back (wide (colorName));
}

void UColorSet::storeAsDefault ()
{
	clearDefaults ();
	for (int32 i = 0; i < count (); i++)
		appendDefault (getColorName (i), colors[size_t (i)]);
}

void UColorSet::restoreDefault ()
{
	const bool wasDeferred = (flags & kDeferred) != 0;
	deferChanges (true);
	// Taken before anything is removed, since removeAll changes one of the two sizes.
	const bool countsDiffer = defaultColors.size () != colors.size ();
	if (countsDiffer)
	{
		removeAll ();
		// addColor may consult outside code (the scheme): iterate over a copy.
		const std::vector<uint32> words = defaultColors;
		// A default without a name gets an empty one, here and in the branch below, so the names
		// vector may be shorter than the words.
		const std::vector<String> wordNames = defaultNames;
		for (size_t i = 0; i < words.size (); i++)
			addColor (i < wordNames.size () ? wordNames[i] : String (), UColor (words[i]));
		flags |= kEntriesChanged;
	}
	else
	{
		// With equal counts the entries are overwritten in place. No scheme is asked on this path,
		// and two empty lists leave nothing pending, so no notification follows.
		for (int32 i = 0; i < count (); i++)
		{
			setColor (i, UColor (defaultColors[size_t (i)]));
			setColorName (i, size_t (i) < defaultNames.size () ? defaultNames[size_t (i)] : String ());
		}
		flags &= uint16 (~kEntriesChanged);
	}
	if (!wasDeferred)
		deferChanges (false);
}

//------------------------------------------------------------------------
bool UColorSet::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	bool ok = writeStringToArchive (name, archive);
	// Both lists share this writer and the ok flag: after the first failure the remaining writes
	// are skipped. The number of words sets the count, and a missing name is written as an empty
	// string.
	auto writeList = [&] (const std::vector<String>& listNames, const std::vector<uint32>& words)
	{
		ok = ok && stream->writeInt32 (int32 (words.size ()));
		for (size_t i = 0; ok && i < words.size (); i++)
			ok = writeStringToArchive (i < listNames.size () ? listNames[i] : String (), archive) &&
			     stream->writeInt32 (int32 (words[i]));
	};
	writeList (names, colors);
	writeList (defaultNames, defaultColors);
	ok = ok && stream->writeBool (isFixedSize ());
	return ok && archive.checkStatus () == 0;
}

bool UColorSet::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	String storedName;
	if (!readStringFromArchive (storedName, archive))
		return false;
	// The name comes first because addColor, called for each entry read below, puts it into the
	// scheme key.
	name = wide (storedName);
	removeAll ();
	clearDefaults ();

	// A count is trusted no further than the entries the stream holds: a
	// short read ends the list (and the load, which then answers false).
	auto readList = [&] (auto add)
	{
		// A count of zero or less reads as an empty list and still succeeds.
		int32 n = 0;
		if (!stream->readInt32 (n))
			return false;
		for (int32 i = 0; i < n; i++)
		{
			String entryName;
			uint32 word = 0;
			if (!readStringFromArchive (entryName, archive) || !stream->readInt32u (word))
				return false;
			add (entryName, readableWord (word));
		}
		return true;
	};
	// Entries go through addColor, so a loaded colour can be replaced by the scheme's; the
	// defaults read next keep their stored words.
	if (!readList ([this] (const String& entryName, uint32 word) { addColor (entryName, UColor (word)); }))
		return false;
	if (!readList ([this] (const String& entryName, uint32 word) { appendDefault (entryName, word); }))
		return false;
	bool fixed = false;
	if (!stream->readBool (fixed))
		return false;
	setFixedSize (fixed);
	return true;
}

bool UColorSet::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("SetName", name);
	auto storeList = [&] (const char8* listName, const std::vector<String>& listNames, const std::vector<uint32>& words)
	{
		for (size_t i = 0; i < words.size (); i++)
		{
			auto* entry = new FAttributes;
			entry->setString ("Name", i < listNames.size () ? listNames[i] : String ());
			// The word is stored as a signed number with the same bits: 0xFF123456 becomes
			// -15584170, and reading it into a uint32 gives the word back.
			entry->setInt ("Color", int32 (words[i]));
			attributes.addSubAttributes (listName, entry);
		}
	};
	storeList ("Set", names, colors);
	storeList ("DefSet", defaultNames, defaultColors);
	if (isFixedSize ())
		attributes.setInt ("FixedSize", 1);
	return true;
}

bool UColorSet::loadAttributes (FAttributes& attributes)
{
	String storedName;
	attributes.getString ("SetName", storedName);
	// Set before the lists are read, as in load, since the scheme key contains it.
	name = wide (storedName);
	removeAll ();
	clearDefaults ();

	auto loadList = [&] (const char8* listName, auto add)
	{
		attributes.resetList (listName);
		while (FAttributes* entry = attributes.nextSubAttributes (listName))
		{
			String entryName;
			uint32 word = 0;
			// Both attributes must be present; the entry is released below whether it was used or
			// skipped.
			if (entry->getString ("Name", entryName) && entry->getInt32 ("Color", word))
				add (entryName, readableWord (word));
			entry->release ();
		}
	};
	loadList ("Set", [this] (const String& entryName, uint32 word) { addColor (entryName, UColor (word)); });
	loadList ("DefSet", [this] (const String& entryName, uint32 word) { appendDefault (entryName, word); });
	int64 fixed = 0;
	// A missing attribute clears the flag, and a value above 0 sets it.
	setFixedSize (attributes.getInt64 ("FixedSize", fixed) && fixed > 0);
	return true;
}
