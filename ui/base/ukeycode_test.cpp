/*
 * Checks how UKeyCode turns shortcut text into a character, a virtual key and modifier bits, and
 * back into text. Two forms are covered: the stored one with fixed English names, and the
 * translated one, whose modifier names can be replaced for display. Those display names are static
 * state shared by the whole class, so the tests that set them reset them before comparing the
 * results they collected.
 */
#include "ui/base/ukeycode.h"

#include "core/fstring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The false passed to toString selects the stored form; modifiersOnly leaves the key itself out of
// the text.
String keyTextOf (const UKeyCode& key, bool modifiersOnly = false)
{
	String text;
	key.toString (text, false, modifiersOnly);
	return text;
}

// Returns whatever fromString left in a fresh key, so partly understood text can be examined too:
// "Command+Nonsense" still yields modifiers 4.
UKeyCode readKey (const char16* text, bool translated = false)
{
	UKeyCode key;
	key.fromString (text, translated);
	return key;
}

struct KeyReadCase
{
	const char16* text;
	char16 character;
	uint8 virtualKey;
	// Sum of bits: Shift 1, Option 2, Command 4, Control 8. Command+Shift is therefore 5.
	uint8 modifiers;
	const char16* written; // text written back from the key read
};

TEST (UKeyCode, ReadsAndWritesTheStoredForm)
{
	// In "Shift++" the first "+" ends the modifier and the second is the key; Shift is then
	// dropped on writing, as it only serves to type the "+". "Command++" keeps its modifier.
	const KeyReadCase cases[] = {
	    {u"Command+s", u's', 163, 4, u"Command+S"},
	    {u"Command+S", u'S', 163, 4, u"Command+S"},
	    {u"Command+Shift+Left Arrow", 0, 11, 5, u"Command+Shift+Left Arrow"},
	    {u"Shift++", u'+', 0, 1, u"+"},
	    {u"Command++", u'+', 0, 4, u"Command++"},
	    {u"Command+", 0, 0, 4, u""},
	    {u"Next", 0, 8, 0, u"Next"},
	    {u"Space", u' ', 7, 0, u"Space"},
	    {u"Ctrl+Alt+Meta+X", u'X', 168, 14, u"Command+Control+Option+X"},
	    {u"Shift", 0, 54, 0, u"Shift"}, // a modifier word without "+" is a key name
	    {u"F19", 0, 71, 0, u"F19"},
	    {u"Option+Pad +", 0, 35, 2, u"Option+Pad +"},
	    {u"Command+Nonsense", 0, 0, 4, u""},
	    {u"", 0, 0, 0, u""},
	    {u"7", u'7', 135, 0, u"7"},
	};
	for (const KeyReadCase& c : cases)
	{
		UKeyCode key = readKey (c.text);
		SCOPED_TRACE (String (c.text).text8 ());
		EXPECT_EQ (key.character, c.character);
		EXPECT_EQ (key.virtualKey, c.virtualKey);
		EXPECT_EQ (key.modifiers, c.modifiers);
		EXPECT_EQ (String (c.written), keyTextOf (key));
		// What is written reads back into an equal key.
		if (!key.isEmpty ())
		{
			// Keys without a character or virtual key are left out, since their modifiers do not
			// survive writing: "Command+" writes no text, and no text reads back as modifiers 0.
			EXPECT_TRUE (readKey (keyTextOf (key).text16 ()).equals (key));
		}
	}
}

TEST (UKeyCode, CanonicalFormDecidesEquality)
{
	UKeyCode lower (u's', 0, kCommandModifier);
	UKeyCode upper (u'S', 0, kCommandModifier);
	UKeyCode both (u'S', 163, kCommandModifier);
	EXPECT_TRUE (lower.equals (upper));
	EXPECT_TRUE (lower == both);
	EXPECT_FALSE (lower != both);
	// The normalized form replaces the character by its virtual key: 's' becomes character 0 with
	// key 163, which is why lower, upper and both compare equal.
	EXPECT_EQ (lower.toNormalizedInt (), UKeyCode (0, 163, kCommandModifier).toInt ());
	EXPECT_NE (lower, UKeyCode (u's', 0, kCommandModifier | kShiftModifier));
	// Shift only types "+": dropped; Shift with a letter is kept.
	EXPECT_EQ (UKeyCode (u'+', 0, kShiftModifier), UKeyCode (u'+'));
	EXPECT_NE (UKeyCode (u'a', 0, kShiftModifier), UKeyCode (u'a'));
	// The space character is the space bar.
	EXPECT_EQ (UKeyCode (u' '), UKeyCode (0, kVKeySpace));

	// Packing does not normalize: 'x' and virtual key 12 do not belong together, yet both come
	// back as they went in.
	UKeyCode packed;
	packed.fromInt (UKeyCode (u'x', 12, 9).toInt ());
	EXPECT_EQ (packed.character, u'x');
	EXPECT_EQ (packed.virtualKey, 12);
	EXPECT_EQ (packed.modifiers, 9);
}

TEST (UKeyCode, ModifierTextAndUnnamedKeys)
{
	UKeyCode modifiers (0, 0, kCommandModifier | kShiftModifier);
	EXPECT_EQ (String (u""), keyTextOf (modifiers));
	EXPECT_EQ (String (u"Command+Shift"), keyTextOf (modifiers, true));
	// With modifiersOnly the 'k' is ignored; 5 is Command (4) plus Shift (1).
	EXPECT_EQ (String (u"Command+Shift"), keyTextOf (UKeyCode (u'k', 0, 5), true));
	// Virtual keys past the named ones (from stored files) write no name.
	for (int32 vkey : {72, 100, 127})
		EXPECT_EQ (String (u""), keyTextOf (UKeyCode (0, (uint8)vkey, kCommandModifier)));
	EXPECT_EQ (UKeyCode::keyName (72), nullptr);
	EXPECT_EQ (UKeyCode::keyName (0), nullptr);
}

TEST (UKeyCode, TranslatedFormWithoutTranslationIsEnglish)
{
	UKeyCode::buildKeyNameTables ();
	String text;
	UKeyCode (0, kVKeyAdd, kCommandModifier).toString (text, true);
	EXPECT_EQ (String (u"Command+Pad +"), text);
	UKeyCode key = readKey (u"Control+Option+Down Arrow", true);
	EXPECT_EQ (key.virtualKey, kVKeyDown);
	EXPECT_EQ (key.modifiers, kControlModifier | kOptionModifier);
	// Translated reading knows only the translated names: no "Ctrl".
	EXPECT_EQ (readKey (u"Ctrl+X", true).modifiers, 0);
	// The space bar keeps no character when read from the translated form.
	EXPECT_EQ (readKey (u"Space", true).character, 0);
}

TEST (UKeyCode, ThePlatformsModifierNamesAreShownAndReadButNeverStored)
{
	// The arguments stand for Command, Control, Option and Shift in that order, so "Ctrl" now
	// shows Command, not Control. The null leaves Shift with its English name.
	UKeyCode::setModifierDisplayNames ("Ctrl", "Super", "Alt", nullptr);
	String shown, stored;
	const UKeyCode key (0, kVKeyDown, kCommandModifier | kOptionModifier | kShiftModifier);
	key.toString (shown, true);
	key.toString (stored, false);
	// Both reads must come before the reset below, as translated reading matches the names in
	// force at the time of the call.
	const UKeyCode read = readKey (u"Ctrl+Alt+Shift+Down Arrow", true);
	const uint8 readSuper = readKey (u"Super+X", true).modifiers;
	UKeyCode::setModifierDisplayNames (nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ (String (u"Ctrl+Alt+Shift+Down Arrow"), shown);
	EXPECT_EQ (String (u"Command+Option+Shift+Down Arrow"), stored);
	EXPECT_TRUE (read == key);
	EXPECT_EQ (readSuper, kControlModifier);
	// Put back: the English names again.
	String english;
	key.toString (english, true);
	EXPECT_EQ (String (u"Command+Option+Shift+Down Arrow"), english);
}

} // namespace

TEST (UKeyCode, HelpTextsNameTheModifiersAsTheKeyCommandsShowThem)
{
	// A following space does not settle whether a word is a key: "with Option copies it" is
	// renamed, "Control Room" is not.
	const struct
	{
		const char16* stored;
		const char16* shown;
	} cases[] = {
	    {u"Drag to another insert: moves it, with Option copies it, with Command replaces the plug-in there",
	     u"Drag to another insert: moves it, with Alt copies it, with Ctrl replaces the plug-in there"},
	    {u"EQ: drag a band (Command: gain, Option: frequency, Shift: Q)", u"EQ: drag a band (Ctrl: gain, Alt: frequency, Shift: Q)"},
	    {u"Option-drag the gain", u"Alt-drag the gain"},
	    {u"Option-Command-F1 shows the tip ID", u"Alt-Ctrl-F1 shows the tip ID"},
	    {u"Shift+Command turns back, Control-click", u"Shift+Ctrl turns back, Super-click"},
	    // Words that name no key stay.
	    {u"The current Command Target mode", u"The current Command Target mode"},
	    {u"Options, Commands and the Control Room", u"Options, Commands and the Control Room"},
	    {u"", u""},
	};
	UKeyCode::setModifierDisplayNames ("Ctrl", "Super", "Alt", "Shift");
	std::vector<String> shown;
	// The texts are converted while the platform names are set and compared only after the reset.
	for (const auto& c : cases)
	{
		String text (c.stored);
		UKeyCode::nameModifiersIn (text);
		shown.push_back (text);
	}
	// Without the platform's names (a headless run) the texts stay as written.
	UKeyCode::setModifierDisplayNames (nullptr, nullptr, nullptr, nullptr);
	String english (cases[0].stored);
	UKeyCode::nameModifiersIn (english);
	for (size_t i = 0; i < std::size (cases); i++)
		EXPECT_EQ (String (cases[i].shown), shown[i]) << i;
	EXPECT_EQ (String (cases[0].stored), english);
}
