#include "ui/base/ukeycode.h"

#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "ui/app/ucontroller.h"
#include "ui/translation/utranslator.h"

#include <array>
#include <string>
#include <string_view>
#include <cstring>

namespace {

// Position + 1 is the virtual key. "Next" stands twice (8 and 62): reading
// finds 8.
constexpr std::array<const char8*, UKeyCode::kNamedKeyCount> kKeyNames = {
    "Backspace", "Tab", "Clear", "Return", "Pause", "Esc", "Space", "Next", "End", "Home",
    "Left Arrow", "Up Arrow", "Right Arrow", "Down Arrow", "PgUp", "PgDown", "Select", "Print", "Enter",
    "Print Screen", "Insert", "Del", "Help", "Pad0", "Pad1", "Pad2", "Pad3", "Pad4", "Pad5", "Pad6", "Pad7",
    "Pad8", "Pad9", "Pad *", "Pad +", "Separator", "Pad -", "Pad .", "Pad /", "F1", "F2", "F3", "F4", "F5",
    "F6", "F7", "F8", "F9", "F10", "F11", "F12", "NumLock", "Scroll", "Shift", "Command", "Option", "Equals",
    "AppKey", "Play", "Stop", "Prev", "Next", "VolUp", "VolDown", "F13", "F14", "F15", "F16", "F17", "F18",
    "F19"};

// Modifier bits in the order they are written, with their English names.
struct ModifierName
{
	uint8 bit;
	const char8* name;
};
constexpr std::array<ModifierName, 4> kModifierOrder = {{
    {kCommandModifier, "Command"},
    {kControlModifier, "Control"},
    {kOptionModifier, "Option"},
    {kShiftModifier, "Shift"},
}};

struct TranslatedNames
{
	std::array<String, UKeyCode::kNamedKeyCount> keys;
	std::array<String, 4> modifiers;
	bool built = false;
};

TranslatedNames& translatedNames ()
{
	static TranslatedNames names;
	return names;
}

/** The platform's own names of the modifier keys, in kModifierOrder's
 * order (null: the English name). */
std::array<const char8*, 4>& platformModifierNames ()
{
	static std::array<const char8*, 4> names {};
	return names;
}

/** The translation of the English name; without one the platform's name
 * when it gives one, else the English name. */
void translateName (const char8* english, String& out, const char8* platformName = nullptr)
{
	String source (english);
	source.append ("[Key]");
	const char16* translated = translateText16 (source.text16 ());
	out.assign (translated ? translated : source.text16 ());
	// A missing translation keeps the marker: cut it and what follows.
	int32 marker = out.find (0, ConstString ("[Key]"));
	if (marker >= 0 && platformName && *platformName)
		out.assign (platformName);
	else if (marker > 0)
		out.remove (marker);
}

bool buildTablesHook ()
{
	return UKeyCode::buildKeyNameTables ();
}
OneTimeProcedure gKeyNameTables (true, buildTablesHook, "UKeyCode", 50);

const TranslatedNames& tables ()
{
	if (!translatedNames ().built)
		UKeyCode::buildKeyNameTables ();
	return translatedNames ();
}

/** The virtual key of an (upper-case) character: letters and digits their
 * character + 80, the space bar 7, anything else 0. */
uint8 virtualKeyOfCharacter (char16 upper)
{
	if ((upper >= u'0' && upper <= u'9') || (upper >= u'A' && upper <= u'Z'))
		return (uint8)(upper + kVKeyCharacterBase);
	if (upper == u' ')
		return kVKeySpace;
	return 0;
}

/** Whether the character has no separate lower case ("+", "*"), so Shift is
 * only how it is typed. */
bool isCaseless (char16 c)
{
	return toUpperChar16 (c) == toLowerChar16 (c);
}

} // namespace

const char8* UKeyCode::keyName (uint8 virtualKey)
{
	if (virtualKey == 0 || virtualKey > kNamedKeyCount)
		return nullptr;
	return kKeyNames[virtualKey - 1];
}

bool UKeyCode::buildKeyNameTables ()
{
	TranslatedNames& names = translatedNames ();
	if (names.built)
		return true;
	for (int32 i = 0; i < kNamedKeyCount; i++)
		translateName (kKeyNames[i], names.keys[i]);
	for (size_t i = 0; i < kModifierOrder.size (); i++)
		translateName (kModifierOrder[i].name, names.modifiers[i], platformModifierNames ()[i]);
	names.built = true;
	return true;
}

void UKeyCode::setModifierDisplayNames (const char8* command, const char8* control, const char8* option,
                                        const char8* shift)
{
	platformModifierNames () = {command, control, option, shift};
	translatedNames ().built = false;
	buildKeyNameTables ();
}

namespace {
/** Whether the word at [at, end) of the text names a key: joined to "+" or
 * "-", followed by ":", or after "with ". */
bool namesKey (const std::u16string& s, size_t at, size_t end)
{
	const char16 before = at > 0 ? s[at - 1] : 0;
	const char16 after = end < s.size () ? s[end] : 0;
	if (before == u'+' || before == u'-' || after == u'+' || after == u'-' || after == u':')
		return true;
	constexpr std::u16string_view with = u"with ";
	return at >= with.size () && s.compare (at - with.size (), with.size (), with) == 0;
}
} // namespace

void UKeyCode::nameModifiersIn (String& text)
{
	if (text.isEmpty ())
		return;
	const TranslatedNames& names = tables ();
	std::u16string s (text.text16 (), (size_t)text.length ());
	bool replaced = false;
	for (size_t i = 0; i < kModifierOrder.size (); i++)
	{
		const String english (kModifierOrder[i].name);
		const std::u16string word (english.text16 (), (size_t)english.length ());
		const String& shown = names.modifiers[i];
		if (shown == english || shown.isEmpty ())
			continue;
		const std::u16string name (shown.text16 (), (size_t)shown.length ());
		for (size_t at = s.find (word); at != std::u16string::npos; at = s.find (word, at))
		{
			const size_t end = at + word.size ();
			const bool whole = (at == 0 || !isAlnumChar (s[at - 1])) && (end >= s.size () || !isAlnumChar (s[end]));
			if (whole && namesKey (s, at, end))
			{
				s.replace (at, word.size (), name);
				at += name.size ();
				replaced = true;
			}
			else
				at = end;
		}
	}
	if (replaced)
		text.assign (s.c_str ());
}

void UKeyCode::normalize ()
{
	character = toUpperChar16 (character);
	if (virtualKey == 0)
		virtualKey = virtualKeyOfCharacter (character);
	if (virtualKey != 0)
		character = 0;
	else if (modifiers == kShiftModifier && character != 0 && isCaseless (character))
		modifiers = 0;
}

void UKeyCode::toString (String& text, bool translated, bool modifiersOnly) const
{
	text.assign ("");
	char16 upper = toUpperChar16 (character);
	uint8 vkey = virtualKey != 0 ? virtualKey : virtualKeyOfCharacter (upper);
	char16 c = vkey != 0 ? 0 : upper;

	bool shiftTypes = modifiers == kShiftModifier && vkey == 0 && c != 0 && isCaseless (c);
	if (modifiers != 0 && !shiftTypes)
	{
		bool written = false;
		for (size_t i = 0; i < kModifierOrder.size (); i++)
		{
			if ((modifiers & kModifierOrder[i].bit) == 0)
				continue;
			if (written)
				text.append ("+");
			if (translated)
				text.append (tables ().modifiers[i]);
			else
				text.append (kModifierOrder[i].name);
			written = true;
		}
		if (written && !modifiersOnly)
			text.append ("+");
	}
	if (modifiersOnly)
		return;

	if (vkey != 0)
	{
		char16 derived = vkey >= 128 ? (char16)(vkey - kVKeyCharacterBase) : (vkey == kVKeySpace ? u' ' : 0);
		if (derived != 0 && isAlnumChar (derived))
		{
			char16 one[2] = {derived, 0};
			text.append (one);
		}
		else if (vkey <= kNamedKeyCount)
		{
			if (translated)
				text.append (tables ().keys[vkey - 1]);
			else
				text.append (kKeyNames[vkey - 1]);
		}
		else
			// Values past the named keys (never made here, but read from
			// stored files) have no name: no key is written.
			text.assign ("");
		return;
	}
	if (c != 0)
	{
		char16 one[2] = {c, 0};
		text.append (one);
		return;
	}
	text.assign ("");
}

void UKeyCode::fromString (const char16* source, bool translated)
{
	clear ();
	if (!source || source[0] == 0)
		return;
	String text (source);

	if (translated)
	{
		for (size_t i = 0; i < kModifierOrder.size (); i++)
		{
			const String& name = tables ().modifiers[i];
			if (!name.isEmpty () && text.contains (name))
				modifiers |= kModifierOrder[i].bit;
		}
	}
	else
	{
		String narrow (text);
		narrow.toMultiByte ();
		modifiers = (uint8)UController::parseModifierNames (narrow.text8 ());
	}

	int32 length = text.length ();
	int32 keyStart = 0;
	if (modifiers != 0)
	{
		int32 plus = text.findLastChar (length - 1, u'+');
		if (plus < 0)
			modifiers = 0;
		else if (plus == length - 1)
		{
			// The key is "+" itself: it starts after the "+" before it.
			int32 previous = plus > 0 ? text.findLastChar (plus - 1, u'+') : -1;
			keyStart = previous < 0 ? 0 : previous + 1;
		}
		else
			keyStart = plus + 1;
	}
	String key;
	text.extract (keyStart, length - keyStart, key);

	// English names are ASCII: they are compared as bytes, without widening
	// each name for the comparison.
	char8 key8[32] = {};
	bool ascii = !translated && key.length () < (int32)sizeof (key8) && key.isAscii ();
	for (int32 i = 0; ascii && i < key.length (); i++)
		key8[i] = (char8)key.charAt16 (i);
	for (int32 i = 0; i < kNamedKeyCount; i++)
	{
		bool same = translated ? key.compare (tables ().keys[i]) == 0 : (ascii && strcmp (key8, kKeyNames[i]) == 0);
		if (same)
		{
			virtualKey = (uint8)(i + 1);
			character = (!translated && virtualKey == kVKeySpace) ? u' ' : 0;
			return;
		}
	}
	if (key.length () == 1)
	{
		character = key.charAt16 (0);
		virtualKey = virtualKeyOfCharacter (toUpperChar16 (character));
	}
}
