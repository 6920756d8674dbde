/*
 * Runs the font list, name lookup, font faces and file registration against the fonts really
 * installed on the machine. Each test builds its own collection, looks a description up by display
 * name, and where it needs measurements makes a face from that description. Descriptions stay
 * owned by the collection and are never released here, while faces from createFont carry a
 * reference that an IPtr adopts. Registration acts on the whole process, so what one test
 * registers stays in place for later tests in the same run.
 */
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "coretextfont.h"
#include "storage/filesystemservices.h"
#include "storage/fnpath.h"

#include "vdtest/tempfolder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <pango/pango.h>
#include <string>
#include <vector>

using namespace Graphics;

namespace
{

// Tests measure with DejaVu (installed by the setup script), so metrics are
// stable.
IFontDescription* findFont (CoreTextFontCollection& fonts, const char* name)
{
	// The name comes in as UTF-8 bytes but findByName takes 16-bit text, so it is assigned narrow
	// and then widened. The pointer returned is borrowed from the collection and must not be
	// adopted.
	String text;
	text.assign (name);
	text.toWideString (kCodePageUTF8);
	return fonts.findByName (text.text16 ());
}

// Reads through the pointer without a test, so callers assert that the description is not null
// first.
String nameOf (IFontDescription* d)
{
	return String (ConstString (d->getName ()));
}

} // namespace

TEST (FontCollection, FindsByExactNameOnly)
{
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	// An assertion that stops the test, because the last-index check at the end needs at least one
	// entry.
	ASSERT_GT (fonts->getCount (), 0);
	IFontDescription* sans = findFont (*fonts, "DejaVu Sans");
	ASSERT_NE (nullptr, sans);
	EXPECT_EQ (0, nameOf (sans).compare (ConstString ("DejaVu Sans")));
	// A style is part of the display name: each face is an entry of its own, so the bold one is
	// found without asking createFont for a style.
	EXPECT_NE (nullptr, findFont (*fonts, "DejaVu Sans Bold"));
	EXPECT_EQ (nullptr, findFont (*fonts, "dejavu sans"));
	EXPECT_EQ (nullptr, findFont (*fonts, "No Such Font"));
	EXPECT_EQ (nullptr, fonts->findByName (nullptr));
	// Valid indexes run from 0 to count - 1; one step outside at either end gives null.
	EXPECT_EQ (nullptr, fonts->getAt (-1));
	EXPECT_EQ (nullptr, fonts->getAt (fonts->getCount ()));
	EXPECT_NE (nullptr, fonts->getAt (fonts->getCount () - 1));
}

TEST (FontCollection, SkinFontNamesResolveThroughAliases)
{
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	struct Case
	{
		const char* asked;
		const char* expected;
	};
	for (Case c : {Case{"Lucida Grande", "DejaVu Sans"}, Case{"Geneva", "DejaVu Sans"},
	               Case{"Monaco", "DejaVu Sans Mono"}, Case{"default", "DejaVu Sans"}})
	{
		IFontDescription* d = findFont (*fonts, c.asked);
		ASSERT_NE (nullptr, d) << c.asked;
		EXPECT_EQ (0, nameOf (d).compare (ConstString (c.expected))) << c.asked;
	}
	// Only a hit is required here, as the family chosen depends on what is installed.
	EXPECT_NE (nullptr, findFont (*fonts, "Helvetica"));
	EXPECT_EQ (nullptr, findFont (*fonts, "lucida grande")); // aliases are exact too
	// Differs from the generic name "Sans" only in case, and must still miss.
	EXPECT_EQ (nullptr, findFont (*fonts, "sans"));
}

TEST (FontCollection, GenericFamilyNamesResolveThroughFontconfig)
{
	// The framework's scheme names its fonts "Sans" and "Monospace"; a
	// miss would leave every label of the program without text.
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	for (const char* name : {"Sans", "Serif", "Monospace", "Times Roman", "Symbol", "Osaka"})
		EXPECT_NE (nullptr, findFont (*fonts, name)) << name;
	IFontDescription* mono = findFont (*fonts, "Monospace");
	ASSERT_NE (nullptr, mono);
	auto face = IPtr<IFontFace>::adopt (mono->createFont (0, 12));
	// In a proportional font four "i" come out far narrower than four "W"; equal widths show that
	// the family found is monospaced.
	double narrow = 0, wide = 0;
	ASSERT_EQ (kResultOk, face->measureString (u"iiii", narrow));
	ASSERT_EQ (kResultOk, face->measureString (u"WWWW", wide));
	EXPECT_NEAR (narrow, wide, 0.01) << "Monospace gives a monospaced family";
}

TEST (FontFace, SizeStyleAndMetrics)
{
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	IFontDescription* sans = findFont (*fonts, "DejaVu Sans");
	ASSERT_NE (nullptr, sans);
	auto face = IPtr<IFontFace>::adopt (sans->createFont (0, 20.0));
	ASSERT_TRUE (face);
	// The same object is expected, not merely one of equal name.
	EXPECT_EQ (sans, face->getDescription ());
	EXPECT_EQ (20.0, face->getSize ());
	EXPECT_EQ (0, face->getStyle ());
	FontMetrics m;
	ASSERT_EQ (kResultOk, face->getMetrics (m));
	// DejaVu Sans: ascender 1901, descender 483, cap height 1493 per 2048 units.
	EXPECT_NEAR (20.0 * 1901 / 2048, m.ascent, 0.05);
	// At size 20 this is about 4.72, beside an ascent of about 18.56 and a cap height of about
	// 14.58.
	EXPECT_NEAR (20.0 * 483 / 2048, m.descent, 0.05);
	EXPECT_NEAR (20.0 * 1493 / 2048, m.capHeight, 0.05);
	EXPECT_GE (m.leading, 0.0);
}

TEST (FontFace, MeasuresTypographicWidth)
{
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	auto face = IPtr<IFontFace>::adopt (findFont (*fonts, "DejaVu Sans Mono")->createFont (0, 10.0));
	// Starts at a value no measurement gives, so the 0 expected for empty text proves that width
	// was written.
	double width = -1;
	ASSERT_EQ (kResultOk, face->measureString (u"", width));
	EXPECT_EQ (0.0, width);
	// Monospaced: every glyph advances 1233 of 2048 units.
	ASSERT_EQ (kResultOk, face->measureString (u"abcd", width));
	// 4 * 10 * 1233 / 2048 is about 24.08.
	EXPECT_NEAR (4 * 10.0 * 1233 / 2048, width, 0.01);
	double twice = 0;
	face->measureString (u"abcdabcd", twice);
	EXPECT_NEAR (2 * width, twice, 0.01);
	// Null text is an error, unlike empty text, which succeeds with width 0.
	EXPECT_EQ (kNativeObjectFailed, face->measureString (nullptr, width));
}

TEST (FontFace, MeasuresEachUnitsAdvanceTheSameWhenAskedAgain)
{
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	auto face = IPtr<IFontFace>::adopt (findFont (*fonts, "DejaVu Sans Mono")->createFont (0, 10.0));
	// About 6.02 per character, so the 8 units of "Track 12" come to about 48.16 and the 9 of
	// "Track 123" to about 54.18.
	const double glyph = 10.0 * 1233 / 2048;
	// Asked twice (the second answer comes from what the first laid out),
	// then a text sharing its start, then the first again.
	for (const char16* text : {u"Track 12", u"Track 12", u"Track 123", u"Track 12"})
	{
		const size_t n = std::char_traits<char16>::length (text);
		// measureUnits fills one entry per 16-bit unit, so the caller's array needs the text's
		// full length; the -1 exposes an entry left unwritten.
		std::vector<double> advances (n, -1.0);
		double width = -1;
		ASSERT_EQ (kResultOk, face->measureUnits (text, width, advances.data ()));
		EXPECT_NEAR (double (n) * glyph, width, 0.01);
		for (double a : advances)
			EXPECT_NEAR (glyph, a, 0.01);
	}
	// The second half of a surrogate pair gets no share.
	double advances[3] = {-1, -1, -1};
	double width = -1;
	// U+1D11E lies above U+FFFF and takes two units, so this text has three: "a" and the two
	// halves of the pair. The whole advance of the pair falls to its first half.
	ASSERT_EQ (kResultOk, face->measureUnits (u"a\U0001D11E", width, advances));
	EXPECT_GT (advances[1], 0.0);
	EXPECT_EQ (0.0, advances[2]);
	EXPECT_NEAR (advances[0] + advances[1], width, 0.01);
	EXPECT_EQ (kNativeObjectFailed, face->measureUnits (nullptr, width, advances));
}

TEST (FontFace, StylesUseRealFacesAndSlantWhenNoItalicExists)
{
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	IFontDescription* sans = findFont (*fonts, "DejaVu Sans");
	// Whether oblique faces are installed varies, so the expected slant is worked out from the
	// list instead of being fixed.
	bool hasOblique = findFont (*fonts, "DejaVu Sans Oblique") != nullptr;
	bool hasBoldOblique = findFont (*fonts, "DejaVu Sans Bold Oblique") != nullptr;

	// The style is a bit set: 1 is bold, 2 italic, 3 both. The cast down from IFontFace reaches
	// isSlanted, which the interface lacks.
	auto plain = IPtr<CoreTextFont>::adopt (static_cast<CoreTextFont*> (sans->createFont (0, 12)));
	EXPECT_EQ (PANGO_WEIGHT_NORMAL, pango_font_description_get_weight (plain->getNativeFont ()));
	EXPECT_FALSE (plain->isSlanted ());

	auto bold = IPtr<CoreTextFont>::adopt (static_cast<CoreTextFont*> (sans->createFont (1, 12)));
	EXPECT_EQ (PANGO_WEIGHT_BOLD, pango_font_description_get_weight (bold->getNativeFont ()));
	EXPECT_EQ (1, bold->getStyle ());

	auto italic = IPtr<CoreTextFont>::adopt (static_cast<CoreTextFont*> (sans->createFont (2, 12)));
	// Slanting replaces a missing face only; with a real oblique face the matrix would tilt the
	// glyphs a second time.
	EXPECT_EQ (!hasOblique, italic->isSlanted ());
	EXPECT_EQ (2, italic->getStyle ());

	// Bold italic: bold is kept, the slant added when no bold italic face exists.
	auto boldItalic = IPtr<CoreTextFont>::adopt (static_cast<CoreTextFont*> (sans->createFont (3, 12)));
	EXPECT_EQ (PANGO_WEIGHT_BOLD, pango_font_description_get_weight (boldItalic->getNativeFont ()));
	EXPECT_EQ (!hasBoldOblique, boldItalic->isSlanted ());

	// Asking a bold face for bold changes nothing.
	IFontDescription* boldFace = findFont (*fonts, "DejaVu Sans Bold");
	auto again = IPtr<CoreTextFont>::adopt (static_cast<CoreTextFont*> (boldFace->createFont (1, 12)));
	EXPECT_EQ (PANGO_WEIGHT_BOLD, pango_font_description_get_weight (again->getNativeFont ()));
}

TEST (FontCollection, RegistersFontFilesForTheProcess)
{
	// This font is normally installed already, so the call also covers registering a file whose
	// faces are known.
	EXPECT_TRUE (CoreTextFontCollection::registerFontFile ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
	vdtest::TempFolder folder;
	std::string text = folder.file ("not-a-font.ttf");
	std::FILE* f = std::fopen (text.c_str (), "w");
	std::fputs ("plain text", f);
	std::fclose (f);
	// The name ends like a font's but the content is text, so the ending alone must not be enough.
	// The file is closed first so that its bytes are on disk.
	EXPECT_FALSE (CoreTextFontCollection::registerFontFile (text.c_str ()));
	EXPECT_FALSE (CoreTextFontCollection::registerFontFile ("/no/such/font.ttf"));
	EXPECT_FALSE (CoreTextFontCollection::registerFontFile (""));
	// Made after the registrations, since a list once built does not pick up later ones.
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	EXPECT_NE (nullptr, findFont (*fonts, "DejaVu Sans")); // still listed once, still found
}

TEST (FontCollection, RegistersTheFontFilesOfAFolder)
{
	vdtest::TempFolder folder;
	// A real font under another file name: faces are known by the names inside the file.
	std::filesystem::copy_file ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", folder.file ("mono.ttf"));
	String text;
	text.assign (folder.path ().string ().c_str ());
	text.toWideString (kCodePageUTF8);
	auto path = IPtr<FNPath>::adopt (new FNPath (text.text16 (), FPath::kFolder));
	auto files = IPtr<IFileIteratorImpl>::adopt (new IFileIteratorImpl);
	ASSERT_EQ (kResultOk, files->setFolder (static_cast<FObject*> (path.get ()), false));
	auto fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	EXPECT_EQ (kResultOk, fonts->registerFontFiles (files.get ()));

	// One entry that is no font fails the call; the fonts still register.
	std::FILE* f = std::fopen (folder.file ("readme.ttf").c_str (), "w");
	std::fputs ("plain text", f);
	std::fclose (f);
	// Set again so that the second pass starts afresh and takes in the file just added.
	ASSERT_EQ (kResultOk, files->setFolder (static_cast<FObject*> (path.get ()), false));
	EXPECT_EQ (kResultFalse, fonts->registerFontFiles (files.get ()));
	EXPECT_EQ (kResultFalse, fonts->registerFontFiles (nullptr));
}
