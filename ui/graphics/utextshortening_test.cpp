#include "ui/graphics/utextshortening.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

/** Every unit 10 wide, combining marks 0, each half of a surrogate pair 5;
 * counts the measurements. With units it tells each unit's advance too (the
 * estimates' path); an ellipsis penalty widens every text with "..." beyond
 * what the advances tell (a kerning the estimates cannot see). */
class ShortenTenUnitDevice : public uitest::RecordingDrawDevice
{
public:
	explicit ShortenTenUnitDevice (bool units = false, int32 ellipsisPenalty = 0)
	: units (units), ellipsisPenalty (ellipsisPenalty)
	{
	}
	static int32 advanceOf (char16 c) { return (c >= 0x0300 && c <= 0x036F) ? 0 : (c >= 0xD800 && c <= 0xDFFF) ? 5 : 10; }
	int32 getStringWidth (const char16* text) override
	{
		measured++;
		int32 w = 0;
		for (int32 i = 0; text[i]; i++)
			w += advanceOf (text[i]);
		if (std::u16string_view (text).find (u"...") != std::u16string_view::npos)
			w += ellipsisPenalty;
		return w;
	}
	int32 getUnitWidths (const char16* text, double* advances) override
	{
		if (!units)
			return -1;
		for (int32 i = 0; text[i]; i++)
			advances[i] = advanceOf (text[i]);
		return getStringWidth (text);
	}
	int32 measured = 0;
	bool units;
	int32 ellipsisPenalty;
};

std::u16string shortenU (UDrawDevice& device, const std::u16string& text, int32 width, int32 mode, bool* result = nullptr)
{
	String s (text.c_str ());
	bool r = shortenText (device, s, URect (0, 0, width, 10), mode);
	if (result)
		*result = r;
	return std::u16string (s.text16 (), size_t (s.length ()));
}

std::string narrowOf (const std::u16string& text)
{
	return std::string (text.begin (), text.end ());
}

std::string shortenAscii (UDrawDevice& device, const char* text, int32 width, int32 mode, bool* result = nullptr)
{
	std::string t (text);
	return narrowOf (shortenU (device, std::u16string (t.begin (), t.end ()), width, mode, result));
}

// No unit of the result is a lone surrogate half, and no combining mark
// starts the text or follows the ellipsis.
bool shortenWellFormed (const std::u16string& t)
{
	for (size_t i = 0; i < t.size (); i++)
	{
		char16 c = t[i];
		if (c >= 0xD800 && c <= 0xDBFF && (i + 1 >= t.size () || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF))
			return false;
		if (c >= 0xDC00 && c <= 0xDFFF && (i == 0 || t[i - 1] < 0xD800 || t[i - 1] > 0xDBFF))
			return false;
		if (c >= 0x0300 && c <= 0x036F && (i == 0 || t[i - 1] == u'.' || t[i - 1] == u' '))
			return false;
	}
	return true;
}

} // namespace

TEST (TextShortening, ShortTextsAndFittingTextsStay)
{
	ShortenTenUnitDevice device;
	bool result = true;
	// Seven characters too wide: left alone, false.
	EXPECT_EQ (shortenAscii (device, "abcdefg", 20, kShortenMiddle, &result), "abcdefg");
	EXPECT_FALSE (result);
	// Eight characters that fit: true, no change.
	EXPECT_EQ (shortenAscii (device, "abcdefgh", 81, kShortenMiddle, &result), "abcdefgh");
	EXPECT_TRUE (result);
	// Exactly as wide as the rectangle does not fit (strict).
	EXPECT_EQ (shortenAscii (device, "abcdefghi", 90, kShortenKeepEnd), "abc...hi");
	// A mode above 4 changes nothing and answers true.
	EXPECT_EQ (shortenAscii (device, "abcdefghijkl", 30, 7, &result), "abcdefghijkl");
	EXPECT_TRUE (result);
}

TEST (TextShortening, KeepEndAndMiddleAtATableOfWidths)
{
	struct Case
	{
		const char* text;
		int32 width;
		int32 mode;
		const char* expected;
	};
	const Case cases[] = {
	    // Ten characters: the first candidate (first 5, "...", last 2) is as
	    // wide as the text here, so it fits only a wider rectangle.
	    {"abcdefghij", 101, kShortenKeepEnd, "abcdefghij"},
	    {"abcdefghij", 100, kShortenKeepEnd, "abcd...ij"},
	    {"abcdefghij", 91, kShortenKeepEnd, "abcd...ij"},
	    {"abcdefghij", 81, kShortenKeepEnd, "abc...ij"},
	    // Nothing fits: the text stays.
	    {"abcdefghij", 80, kShortenKeepEnd, "abcdefghij"},
	    // Middle: spaces go from the end first, stopping as soon as it fits.
	    {"ab cd ef gh", 101, kShortenMiddle, "ab cd efgh"},
	    {"ab cd ef gh", 91, kShortenMiddle, "ab cdefgh"},
	    {"ab cd ef gh", 81, kShortenMiddle, "abcdefgh"},
	    // Then the middle: h = 8 / 2 = 4; k = 2 drops 4 characters.
	    {"ab cd ef gh", 80, kShortenMiddle, "ab...gh"},
	    {"abcdefghijklmnop", 151, kShortenMiddle, "abcdef...klmnop"},
	    {"abcdefghijklmnop", 140, kShortenMiddle, "abcde...lmnop"},
	    {"abcdefghijklmnop", 130, kShortenMiddle, "abcd...mnop"},
	    {"abcdefghijklmnop", 110, kShortenMiddle, "abc...nop"},
	    {"abcdefghijklmnop", 51, kShortenMiddle, "a...p"},
	    // The last candidate is "..." and the final character.
	    {"abcdefghijklmnop", 50, kShortenMiddle, "...p"},
	    {"abcdefghijklmnop", 41, kShortenMiddle, "...p"},
	    {"abcdefghijklmnop", 40, kShortenMiddle, "abcdefghijklmnop"},
	    // Cut in the middle alone: the spaces stay.
	    {"ab cd ef gh", 101, kShortenCutMiddle, "ab ...f gh"},
	    {"ab cd ef gh", 80, kShortenCutMiddle, "a...gh"},
	    // By width: below 90 letters, from 90 middle.
	    {"Volume Control", 89, kShortenByWidth, "VlmCntrl"},
	    {"Volume Control", 90, kShortenByWidth, "Vo...rol"},
	};
	for (bool units : {false, true})
		for (const Case& c : cases)
		{
			ShortenTenUnitDevice device (units);
			EXPECT_EQ (shortenAscii (device, c.text, c.width, c.mode), c.expected)
			    << c.text << " width " << c.width << " mode " << c.mode << " units " << units;
		}
}

TEST (TextShortening, PathsKeepTheirFirstFoldersAndTheFile)
{
	struct Case
	{
		const char* text;
		int32 width;
		const char* expected;
	};
	const Case cases[] = {
	    // first "/", second "Users/", last "/take.wav"; K grows by folders
	    // while it fits (up to and including the width).
	    {"/Users/ann/Music/Live/take.wav", 190, "/Users/.../take.wav"},
	    {"/Users/ann/Music/Live/take.wav", 240, "/Users/.../Live/take.wav"},
	    {"/Users/ann/Music/Live/take.wav", 300, "/Users/.../Music/Live/take.wav"},
	    // K too wide, L fits: the first folder goes.
	    {"/Users/ann/Music/Live/take.wav", 150, "/.../take.wav"},
	    {"/Users/ann/Music/Live/take.wav", 130, "/.../take.wav"},
	    // Neither: mode 1 on the unchanged text.
	    {"/Users/ann/Music/Live/take.wav", 129, "/Use....wav"},
	    // One separator only: mode 1.
	    {"Music/takes-of-monday.wav", 100, "Mu...wav"},
	};
	for (bool units : {false, true})
		for (const Case& c : cases)
		{
			ShortenTenUnitDevice device (units);
			EXPECT_EQ (shortenAscii (device, c.text, c.width, kShortenPath), c.expected)
			    << c.text << " width " << c.width << " units " << units;
		}
}

TEST (TextShortening, LettersGoBeforeTheMiddle)
{
	for (bool units : {false, true})
	{
	SCOPED_TRACE (units ? "with unit advances" : "measured whole");
	ShortenTenUnitDevice device (units);
	// Spaces (from the fourth character on), then vowels, then small
	// letters, each from the end, stopping as soon as the text fits.
	EXPECT_EQ (shortenAscii (device, "Big Reverb Hall", 141, kShortenLetters), "Big ReverbHall");
	EXPECT_EQ (shortenAscii (device, "Big Reverb Hall", 131, kShortenLetters), "BigReverbHall");
	EXPECT_EQ (shortenAscii (device, "Big Reverb Hall", 121, kShortenLetters), "BigReverbHll");
	EXPECT_EQ (shortenAscii (device, "Big Reverb Hall", 101, kShortenLetters), "BigRvrbHll");
	EXPECT_EQ (shortenAscii (device, "Big Reverb Hall", 61, kShortenLetters), "BgRvrH");
	// Capitals and digits stay: straight to the middle cut.
	EXPECT_EQ (shortenAscii (device, "EQ 12 AB 34", 71, kShortenLetters), "EQ...34");
	}
}

// Names side by side that differ only in their numbers shorten alike
// (a narrow mixer's strips): their digits are judged at the widest digit's
// width, here with a "1" narrower than the others, as most faces draw it.
TEST (TextShortening, NamesDifferingInTheirDigitsShortenAlike)
{
	struct NarrowOnes : ShortenTenUnitDevice
	{
		int32 getStringWidth (const char16* text) override
		{
			int32 w = ShortenTenUnitDevice::getStringWidth (text);
			for (int32 i = 0; text[i]; i++)
				if (text[i] == u'1')
					w -= 4;
			return w;
		}
	} device;
	struct Case
	{
		const char* name;
		int32 width;
		const char* shown;
	};
	const Case cases[] = {
	    // "Trck001" is 66 wide, "Trck004" 70: both give up the "k".
	    {"Track 001", 67, "Trc001"},
	    {"Track 004", 67, "Trc004"},
	    {"Track 111", 67, "Trc111"},
	    {"Track 010", 67, "Trc010"},
	    // "Vocal 11" fits at 72 but "Vocal 22" does not: both lose the space.
	    {"Vocal 11", 77, "Vocal11"},
	    {"Vocal 22", 77, "Vocal22"},
	    // Wide enough for any digits: whole.
	    {"Vocal 11", 81, "Vocal 11"},
	    // The digits stay when the letters are gone.
	    {"Track 001", 41, "T001"},
	    {"Track 008", 41, "T008"},
	    // Too narrow for them: the number alone, without its leading zeros.
	    {"Track 001", 31, "1"},
	    {"Track 010", 31, "10"},
	    {"Track 000", 31, "0"},
	    {"Track 128", 11, "128"},
	    // A middle cut that halves the number gives the number alone (one
	    // that keeps it whole stays: "EQ...34" above).
	    {"EQ 12 AB 345", 71, "345"},
	    // A name without digits as before.
	    {"Big Reverb Hall", 61, "BgRvrH"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name + std::string (" at ") + std::to_string (c.width));
		EXPECT_EQ (shortenAscii (device, c.name, c.width, kShortenLetters), c.shown);
		EXPECT_EQ (shortenAscii (device, c.name, c.width, kShortenByWidth), c.shown) << "below 90 pixels";
	}
	// A short name with a number in a narrow text field (a large session's
	// "Bed 5" on a 16-pixel meter bridge strip) loses its letters before
	// its number; it was left whole and drawn cut at both sides. Short
	// texts without digits, and any by the other ways, stay as they are.
	const Case shortNames[] = {
	    {"Bed 5", 21, "B5"}, {"Bed 5", 11, "5"}, {"Bed 12", 21, "12"}, {"Bed 5", 51, "Bed 5"}, {"Reverb", 21, "Reverb"},
	};
	for (const Case& c : shortNames)
	{
		SCOPED_TRACE (c.name + std::string (" at ") + std::to_string (c.width));
		EXPECT_EQ (shortenAscii (device, c.name, c.width, kShortenByWidth), c.shown);
	}
	bool result = true;
	EXPECT_EQ (shortenAscii (device, "Bed 5", 11, kShortenMiddle, &result), "Bed 5");
	EXPECT_FALSE (result);
}

// A port's full name in a narrow output field: whole where it fits, else
// the client part goes before any letter of the port's own name, whose
// number always stays.
TEST (TextShortening, PortNamesDropTheirClientBeforeALetter)
{
	ShortenTenUnitDevice device;
	struct Case
	{
		const char* name;
		int32 width;
		const char* shown;
	};
	const Case cases[] = {
	    {"system:playback_1", 171, "system:playback_1"}, // fits
	    {"system:playback_1", 170, "playback_1"},        // as wide: the client goes
	    {"system:playback_1", 101, "playback_1"},
	    {"system:playback_1", 100, "playbck_1"},          // then letters, the number kept
	    {"system:playback_12", 51, "pl_12"},
	    {"Velora Dozu:out_1", 91, "out_1"},               // a short port name stays whole
	    {"Velora Dozu:out_1", 31, "out_1"},               // too short to shorten: as it is
	    {"a:b:playback_3", 101, "playback_3"},            // the last colon parts the client
	    {"Not Connected", 131, "Not Connected"},          // words without a number: whole where they fit
	    {"Not Connected", 101, "Not Conne."},             // else from the front, cut with a full stop
	    {"Not Connected", 81, "Not Con."},                // three letters of the cut word at least
	    {"Not Connected", 80, "NtCnnct"},                 // narrower: letters
	    {"Stereo Out Left", 111, "Stereo Out"},           // a whole word's end needs no stop
	    {"Input Bus 12", 101, "InputBus12"},              // a number: letters, the number kept
	    {"Disconnected", 101, "Disconnctd"},              // one word: letters
	    {":playback_1", 101, ":playbck_1"},               // an empty client: letters
	    {"playback_1:", 101, "playbck_1:"},               // nothing after it: letters
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name + std::string (" at ") + std::to_string (c.width));
		EXPECT_EQ (shortenAscii (device, c.name, c.width, kShortenPortName), c.shown);
	}
	// Outputs side by side keep or drop their client alike, whatever
	// their numbers: digits are judged at the widest digit's width (here
	// a "1" narrower than the others).
	struct NarrowOnes : ShortenTenUnitDevice
	{
		int32 getStringWidth (const char16* text) override
		{
			int32 w = ShortenTenUnitDevice::getStringWidth (text);
			for (int32 i = 0; text[i]; i++)
				if (text[i] == u'1')
					w -= 4;
			return w;
		}
	} narrowOnes;
	EXPECT_EQ (shortenAscii (narrowOnes, "system:playback_1", 168, kShortenPortName), "playback_1");
	EXPECT_EQ (shortenAscii (narrowOnes, "system:playback_2", 168, kShortenPortName), "playback_2");
	bool result = true;
	EXPECT_EQ (shortenAscii (device, "sys:out", 30, kShortenPortName, &result), "sys:out");
	EXPECT_FALSE (result) << "seven characters are left alone";
}

TEST (TextShortening, NeverCutsInsideSurrogatePairsOrCombiningSequences)
{
	// Text made of clusters: 'e' + combining acute, and a pair (U+1F3B5).
	const std::u16string note = u"\U0001F3B5";
	const std::u16string accent = u"e\u0301";
	std::u16string text;
	for (int i = 0; i < 6; i++)
		text += (i % 2 ? note : accent) + u"x";
	text += u" caf\u00e9 tak" + note;
	for (bool units : {false, true})
		for (int32 mode = 0; mode <= 4; mode++)
			for (int32 width = 10; width <= 260; width += 7)
			{
				ShortenTenUnitDevice device (units);
				std::u16string out = shortenU (device, text, width, mode);
				EXPECT_TRUE (shortenWellFormed (out)) << "mode " << mode << " width " << width << " units " << units;
				EXPECT_LE (out.size (), text.size ());
			}
	// The tail of mode 0 (the last two units) grows back to the whole pair.
	ShortenTenUnitDevice device;
	std::u16string out = shortenU (device, u"abcdefghi" + note + u"z", 100, kShortenKeepEnd);
	EXPECT_EQ (out, u"abcd..." + note + u"z");
	// The combining mark stays with its letter in the middle cut.
	out = shortenU (device, u"abcde\u0301fghijkl", 90, kShortenMiddle);
	EXPECT_TRUE (shortenWellFormed (out));
	EXPECT_TRUE (isTextCutBoundary (u"e\u0301", 2, 0));
	EXPECT_FALSE (isTextCutBoundary (u"e\u0301", 2, 1));
	EXPECT_FALSE (isTextCutBoundary (note.c_str (), 2, 1));
}

TEST (TextShortening, HalvingMeasuresFewCandidatesAndMatchesTheWalkOnRealFonts)
{
	// A long text: the halving judges a handful of candidates, not all.
	ShortenTenUnitDevice device;
	std::string longText (400, 'w');
	shortenAscii (device, longText.c_str (), 500, kShortenKeepEnd);
	EXPECT_LT (device.measured, 20);

	// With a real font, the result is the first candidate of the plain
	// walk that fits.
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (8, 8), 0));
	UOffscreen offscreen (bitmap.get ());
	offscreen.setFont (UFont (u"DejaVu Sans", 12));
	const std::u16string text = u"Stage Left Vocal Microphone (Take 12) W.AV";
	for (int32 width = 40; width < 300; width += 9)
	{
		std::u16string got = shortenU (offscreen, text, width, kShortenKeepEnd);
		std::u16string expected = text;
		int32 n = int32 (text.size ());
		for (int32 i = n - 5; i >= 3; i--)
		{
			std::u16string candidate = text.substr (0, size_t (i)) + u"..." + text.substr (size_t (n - 2));
			if (offscreen.getStringWidth (candidate.c_str ()) < width)
			{
				expected = candidate;
				break;
			}
		}
		if (offscreen.getStringWidth (text.c_str ()) < width)
			expected = text;
		EXPECT_EQ (narrowOf (got), narrowOf (expected)) << "width " << width;
	}
}

TEST (TextShortening, EstimatesNeverLetAWideCandidateThrough)
{
	// The estimates (unit advances) lead the search; what is kept is always
	// measured whole. A kerning the advances do not show (each ellipsis 4
	// wider, beyond the estimates' margin) still gives texts that fit, the
	// same as measuring every candidate whole; without it the estimates
	// measure few candidates.
	const char* texts[] = {"Stage Left Vocal Microphone 12", "abcdefghijklmnopqrstuvwxyz", "/Users/ann/Music/Live/take.wav",
	                       "Big Reverb Hall Left"};
	for (const char* text : texts)
		for (int32 mode = 0; mode <= 5; mode++)
			for (int32 width = 30; width <= 320; width += 11)
			{
				ShortenTenUnitDevice whole (false, 4), estimated (true, 4);
				const std::string expected = shortenAscii (whole, text, width, mode);
				EXPECT_EQ (shortenAscii (estimated, text, width, mode), expected)
				    << text << " mode " << mode << " width " << width;
			}
	ShortenTenUnitDevice plain (true);
	shortenAscii (plain, "Stage Left Vocal Microphone 12", 120, kShortenMiddle);
	EXPECT_LE (plain.measured, 4);

	// With a real font every result fits the width (mode 2 up to and
	// including it) in every mode, and a text that fits stays whole: texts
	// of simple units (kerning pairs, Latin and Cyrillic letters) take
	// their estimates from the face's table of characters and pairs,
	// others (a combining mark, CJK) from a layout of their own.
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (8, 8), 0));
	UOffscreen offscreen (bitmap.get ());
	offscreen.setFont (UFont (u"DejaVu Sans", 12));
	const std::u16string realTexts[] = {u"Vocal AVA Take (W.AV) /Left/To/Tv/take.wav", u"AVAVAVAVAV WAWAWA TyTyTy To Yo",
	                                    u"Überspielung Ärger Ça va Журнал 12",
	                                    u"Café /Müsik/演奏/take 3.wav"};
	for (const std::u16string& text : realTexts)
		for (int32 mode = 0; mode <= 5; mode++)
			for (int32 width = 40; width < 320; width += 3)
			{
				const std::u16string got = shortenU (offscreen, text, width, mode);
				const int32 whole = offscreen.getStringWidth (text.c_str ());
				if (whole < width)
				{
					EXPECT_EQ (got, text) << "a text that fits, mode " << mode << " width " << width;
					continue;
				}
				if (got == text)
					continue;
				const int32 w = offscreen.getStringWidth (got.c_str ());
				EXPECT_TRUE (mode == kShortenPath ? w <= width : w < width)
				    << narrowOf (got) << " " << w << " mode " << mode << " width " << width;
				EXPECT_TRUE (shortenWellFormed (got));
			}
}

TEST (TextShortening, TheFacesTablesKeepAtLeastWhatTheTextsOwnLayoutKept)
{
	// Speed work loses nothing: texts of simple units shortened with the
	// face's table of characters and pairs keep what they kept with the
	// advances of their own layout (or more: a wider candidate that fits,
	// which the layout's estimate put just beyond its margin), in every
	// mode, at every width, in the skin's fonts; what is kept fits.
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (8, 8), 0));
	UOffscreen offscreen (bitmap.get ());
	const std::u16string texts[] = {u"Track 003", u"Stage Left Vocal Microphone 12", u"/Users/ann/Music/Live/take.wav",
	                                u"AVAVA Type Tower WAV.wav", u"\u0416\u0443\u0440\u043d\u0430\u043b \u00dcberspielung"};
	int32 same = 0, wider = 0;
	for (const char16* face : {u"DejaVu Sans", u"Inter"})
		for (double size : {10.0, 12.0})
		{
			offscreen.setFont (UFont (face, size));
			for (const std::u16string& text : texts)
				for (int32 mode = 0; mode <= 5; mode++)
					for (int32 width = 20; width < 240; width += 3)
					{
						setShorteningAdvanceTables (true);
						const std::u16string fromTable = shortenU (offscreen, text, width, mode);
						setShorteningAdvanceTables (false);
						const std::u16string fromLayout = shortenU (offscreen, text, width, mode);
						setShorteningAdvanceTables (true);
						if (fromTable == fromLayout)
						{
							same++;
							continue;
						}
						wider++;
						const int32 w = offscreen.getStringWidth (fromTable.c_str ());
						EXPECT_GT (fromTable.size (), fromLayout.size ())
						    << narrowOf (fromTable) << " against " << narrowOf (fromLayout) << ", mode " << mode << " width "
						    << width << " size " << size;
						EXPECT_TRUE (mode == kShortenPath ? w <= width : w < width) << narrowOf (fromTable);
					}
		}
	EXPECT_LT (wider, same / 100) << "nearly every result is the same";
}
