/*
 * Checks a font's defaults, when it keeps or drops its platform face, how selection rewrites its
 * fields, and how the shared cache counts, fails and empties. Faces come from the real platform
 * collection, so DejaVu Sans must be installed, and the last test copies its file from the system
 * font folder. Tests that request faces open with a CacheScope, since an entry left by another
 * test would change the counts.
 */
#include "ui/graphics/ufont.h"

#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "storage/fnpath.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/tempfolder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace
{

// The face cache is process-wide: every test starts and ends with it empty.
struct CacheScope
{
	// Built before the constructor's body and destroyed after the destructor's, so both clear
	// calls run while the headless set-up exists.
	uitest::HeadlessScope scope;
	CacheScope () { UFontFaceCache::instance ().clear (); }
	~CacheScope () { UFontFaceCache::instance ().clear (); }
};

std::string fontNameOf (const UFont& font)
{
	std::string s;
	// Each 16-bit unit is cut down to a char, which is enough for the plain ASCII names used here.
	for (const char16* c = font.getFaceName ().text16 (); *c; c++)
		s += char (*c);
	return s;
}

} // namespace

TEST (Font, DefaultsAndNoStoredForm)
{
	UFont font;
	EXPECT_EQ (font.getSize (), 12);
	EXPECT_EQ (font.getStyle (), 0);
	EXPECT_EQ (font.getDrawMode (), 0);
	EXPECT_EQ (font.getColor (), UColor ());
	EXPECT_TRUE (font.getFaceName ().isEmpty ());
	EXPECT_EQ (font.peekPlatformFont (), nullptr);
	EXPECT_TRUE (vdtest::storeBody (font, kLittleEndian).empty ());
	font.setOpacity (0.5f);
	// 0.5 × 65535 = 32767.5, truncated.
	EXPECT_EQ (font.getColor ().alpha, 32767);
	EXPECT_EQ (UFont (2, 10, 0, 0, 1.0f).getColor ().alpha, 0xFF00) << "opacity 1 keeps black's alpha";
	EXPECT_EQ (UFont (2, 10, 0, 0, 0.5f).getColor ().alpha, 32767);
}

TEST (Font, PlatformFaceIsDroppedOnlyWhenFaceSizeOrStyleChange)
{
	CacheScope cache;
	UFont font (u"DejaVu Sans", 12);
	Graphics::IFontFace* face = font.getPlatformFont ();
	ASSERT_NE (face, nullptr);
	// The next three calls set the values the font already has and return early; colour and mode
	// are no part of the cache key. The face must survive all five.
	font.setSize (12);
	font.setStyle (0);
	font.setFace (ConstString (u"DejaVu Sans"));
	font.setColor (UColor (12));
	font.setDrawMode (1);
	EXPECT_EQ (font.peekPlatformFont (), face);
	UFont copy (font);
	EXPECT_EQ (copy.peekPlatformFont (), face) << "copies share the face";
	EXPECT_TRUE (copy.equals (font));
	for (int step = 0; step < 3; step++)
	{
		// Each step starts from a new copy that holds the face, so a null afterwards can come only
		// from that step's one change.
		UFont changed (font);
		if (step == 0)
			changed.setSize (13);
		else if (step == 1)
			changed.addStyle (UFont::kUnderline);
		else
			changed.setFace (ConstString (u"DejaVu Serif"));
		EXPECT_EQ (changed.peekPlatformFont (), nullptr) << step;
		EXPECT_FALSE (changed.equals (font));
	}
	UFont underlined (font);
	underlined.addStyle (UFont::kUnderline);
	EXPECT_NE (underlined.getPlatformFont (), face) << "the cache keys on the whole style word";
	// One entry for style 0 and one for underline. The changed copies above only peek and never
	// ask the cache, so they add none.
	EXPECT_EQ (UFontFaceCache::instance ().count (), 2);
}

TEST (Font, StandardFaces)
{
	CacheScope cache;
	UFont font;
	// Both 7 and -1 lie outside 0 to 5 and fall back to row 1, Geneva.
	font.setStandardFace (7);
	EXPECT_EQ (fontNameOf (font), "Geneva");
	font.setStandardFace (-1);
	EXPECT_EQ (fontNameOf (font), "Geneva");
	font.setStandardFace (4);
	EXPECT_EQ (fontNameOf (font), "Times Roman");
	ULocale::instance ().setLanguage (ULocale::kJapanese);
	font.setStandardFace (1);
	EXPECT_EQ (fontNameOf (font), "Osaka");
	// Row 5 has the same name in both language columns, so Symbol stays Symbol.
	font.setStandardFace (5);
	EXPECT_EQ (fontNameOf (font), "Symbol");
	EXPECT_EQ (UFont::findStandardFace (ConstString ("times")), 4);
	EXPECT_EQ (UFont::findStandardFace (ConstString ("SYSTEM")), 0);
	EXPECT_EQ (UFont::findStandardFace (ConstString ("Times Roman")), -1);
	EXPECT_FALSE (UFont::registerApplicationFonts ()) << "no controller yet: tried again later";
}

TEST (Font, SelectingAdoptsTheFace)
{
	CacheScope cache;
	UFont font;
	font.setColor (UColor (12));
	EXPECT_FALSE (font.selectByName (ConstString (u"No Such Face Anywhere"), 10, 0));
	// A failed selection leaves the font alone: still the default 12, not the 10 asked for.
	EXPECT_EQ (font.getSize (), 12);
	ASSERT_TRUE (font.selectByName (ConstString (u"DejaVu Sans"), 14, UFont::kBold | UFont::kUnderline));
	EXPECT_EQ (font.getStyle (), UFont::kBold) << "adoption keeps only bold and italic";
	EXPECT_EQ (font.getSize (), 14);
	EXPECT_EQ (fontNameOf (font), "DejaVu Sans");
	EXPECT_EQ (font.getColor (), UColor (12));
	// The index from findFamily is handed to selectByFamilyIndex below, which shows that both
	// count the collection alike.
	int32 index = UFont::findFamily (ConstString (u"DejaVu Sans"));
	ASSERT_GE (index, 0);
	UFont other;
	EXPECT_TRUE (other.selectByFamilyIndex (index, 9, 0));
	EXPECT_EQ (fontNameOf (other), "DejaVu Sans");
	EXPECT_FALSE (other.selectByFamilyIndex (-1, 9, 0));
	EXPECT_EQ (UFont::findFamily (ConstString (u"No Such Face Anywhere")), -1);
}

TEST (Font, EmptyNameAsksForTheDefaultFamily)
{
	CacheScope cache;
	UFont font;
	ASSERT_NE (font.getPlatformFont (), nullptr);
	// Same key as the font's own request (empty name, size 12, style 0), so the lookup is a hit
	// and returns the very same face.
	EXPECT_EQ (UFontFaceCache::instance ().getFont (ConstString (u""), 12, 0), font.peekPlatformFont ())
	    << "cached under the empty name";
	EXPECT_GT (font.getStringWidth (u"abc"), 0);
	FontMetrics metrics;
	EXPECT_EQ (font.getMetrics (metrics), kResultOk);
	EXPECT_EQ (metrics.height, metrics.ascent + metrics.descent);
	URect bounds;
	EXPECT_EQ (font.getStringBounds (u"abc", bounds), font.getStringWidth (u"abc"));
	// Holds because both methods round ascent and descent up separately before adding them.
	EXPECT_EQ (bounds.getHeight (), metrics.height);
}

TEST (Font, MissingFaceFallsBackAndFullCacheEmpties)
{
	CacheScope cache;
	UFont missing (u"No Such Face Anywhere", 12);
	EXPECT_EQ (missing.getPlatformFont (), nullptr);
	// No face, so the width is 3 characters × size 12.
	EXPECT_EQ (missing.getStringWidth (u"abc"), 36);
	URect bounds;
	missing.getStringBounds (u"abc", bounds);
	EXPECT_EQ (bounds.getHeight (), 10);
	EXPECT_EQ (UFontFaceCache::instance ().count (), 0) << "failures are not cached";

	// Sizes 1 to 50 make 50 different keys and fill the cache exactly, without emptying it on the
	// way.
	for (int32 size = 1; size <= UFontFaceCache::kMaxEntries; size++)
		ASSERT_NE (UFontFaceCache::instance ().getFont (ConstString (u"DejaVu Sans"), size, 0), nullptr);
	EXPECT_EQ (UFontFaceCache::instance ().count (), UFontFaceCache::kMaxEntries);
	// A missing family is used on purpose: the miss empties the cache and then adds nothing, so
	// the count is 0. A face that exists would leave 1.
	EXPECT_EQ (UFontFaceCache::instance ().getFont (ConstString (u"No Such Face Anywhere"), 12, 0), nullptr);
	EXPECT_EQ (UFontFaceCache::instance ().count (), 0) << "the 51st request emptied the cache first";
}

TEST (Font, RegistersTheFontFilesOfAFolder)
{
	CacheScope cache;
	vdtest::TempFolder fonts;
	std::filesystem::copy_file ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts.file ("Own Face.ttf"));
	auto folder = IPtr<FNPath>::adopt (new FNPath (FPath::kFolder));
	folder->setNativePath (fonts.path ().string ().c_str ());
	EXPECT_TRUE (uiServices ().registerFontFolder (*folder)) << "the application's seam registers through the collection";
	// The temporary stream closes at the end of this statement, so the file is on disk before the
	// folder is read again. It comes after the first registration, which needs a folder holding
	// only fonts.
	std::ofstream (fonts.file ("notes.txt")) << "no font";
	EXPECT_FALSE (UFont::registerFontFolder (*folder));
}
