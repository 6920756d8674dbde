/*
 * Checks the icon factory against small themes built in a temporary folder, so that the icons
 * installed on the machine do not matter. Each icon is a flat colour of a distinct size, which
 * lets width and centre pixel tell which file was chosen. IconThemes points the static search
 * folders at its own tree and must outlive the lookups of its test. The probe helpers fetch an
 * icon through the public factory and reduce it to a few pixel values.
 */
#include "platform/linux/graphics/maciconfactory.h"

#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Graphics;

namespace
{

/** A square PNG of one opaque colour (0xRRGGBB). */
void writeIconPng (const std::filesystem::path& file, int side, uint32 rgb)
{
	std::filesystem::create_directories (file.parent_path ());
	GdkPixbuf* pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, TRUE, 8, side, side);
	// The fill value is RGBA, so the alpha goes in the lowest byte: 0x00FF00 becomes 0x00FF00FF
	// and is read back later as the ARGB word 0xFF00FF00.
	gdk_pixbuf_fill (pixbuf, (rgb << 8) | 0xFF);
	ASSERT_TRUE (gdk_pixbuf_save (pixbuf, file.c_str (), "png", nullptr, nullptr));
	g_object_unref (pixbuf);
}

void writeText (const std::filesystem::path& file, const std::string& text)
{
	std::filesystem::create_directories (file.parent_path ());
	std::ofstream (file) << text;
}

/** Installed icon themes of a test: "default" inherits "Fake", which
 * inherits "hicolor"; a loose icon folder after them. The search folders
 * go back to the XDG folders afterwards. */
struct IconThemes
{
	vdtest::TempFolder folder;

	// With withIcons false, the index files exist but no icon does, so the whole chain is walked
	// and every kind ends at its drawing.
	explicit IconThemes (bool withIcons = true)
	{
		const auto icons = folder.path () / "icons";
		writeText (icons / "default/index.theme", "[Icon Theme]\nInherits=Fake\n");
		// The second entry contains a slash and must be ignored when the chain is built.
		writeText (icons / "Fake/index.theme", "[Icon Theme]\nName=Fake\nInherits=hicolor, ../escape\n");
		std::filesystem::create_directories (folder.path () / "pixmaps");
		if (withIcons)
		{
			// Two sizes of one name in one theme, so that the choice of the larger can be seen.
			writeIconPng (icons / "Fake/16x16/places/folder.png", 16, 0x0000FF);
			writeIconPng (icons / "Fake/64x64/places/folder.png", 64, 0x00FF00);
			writeIconPng (icons / "Fake/32x32/mimetypes/text-x-generic.png", 32, 0x808080);
			writeIconPng (icons / "hicolor/48x48/apps/velora-dozu.png", 48, 0xFF0000);
			writeIconPng (icons / "hicolor/256x256/places/folder.png", 256, 0xFFFF00); // a later theme
			writeIconPng (folder.path () / "pixmaps/computer.png", 8, 0x00FFFF);
		}
		MacIconFactory::setSearchFolders ({(icons).string (), (folder.path () / "pixmaps").string ()});
	}
	// This body runs before the folder member is destroyed, so the override is gone before the
	// tree it names.
	~IconThemes () { MacIconFactory::setSearchFolders ({}); }
};

struct IconProbe
{
	int32 width;
	uint32 centre; // premultiplied word at the centre
	uint32 corner; // at (1, 1)
};

IconProbe probe (IBitmap* bitmap)
{
	// A missing bitmap gives width 0, so the expectations fail with a readable value instead of a
	// crash.
	if (!bitmap)
		return {0, 0, 0};
	auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
	const int32 width = int32 (bitmap->getSize ().width);
	auto word = [&] (int32 x, int32 y) { return static_cast<uint32*> (access->getScanline (uint32 (y)))[x]; };
	// The width serves for both axes, so the icon must be square. For a 48-pixel icon the centre
	// is (24, 24).
	return {width, word (width / 2, width / 2), word (1, 1)};
}

IconProbe iconOfKind (const char8* kind)
{
	// Adopting takes over the reference that the factory returns, so the bitmap is released at the
	// end of the call.
	auto icon = IPtr<IBitmap>::adopt (getPlatformIconFactory ()->createIcon (kind));
	return probe (icon.get ());
}

IconProbe iconOfFile (const std::string& native)
{
	String text (native.c_str ());
	text.toWideString ();
	FNPath path (text.text16 (), FPath::kFile);
	auto icon = IPtr<IBitmap>::adopt (getPlatformIconFactory ()->createFileIcon (&path));
	return probe (icon.get ());
}

} // namespace

TEST (IconFactory, KindsComeFromTheThemeChainOrTheLooseIcons)
{
	IconThemes themes;
	struct Case
	{
		const char8* kind;
		int32 width;
		uint32 centre;
	};
	const Case cases[] = {
	    {"kIconQuestion", 48, 0xFFFF0000},
	    {"kIconExclamation", 48, 0xFFFF0000},
	    {"kIconAsterisk", 48, 0xFFFF0000},
	    {"kIconApplication", 48, 0xFFFF0000},
	    {"kIconGenericClosedFolder", 64, 0xFF00FF00}, // the largest size of the first theme that has it
	    {"kIconMyComputer", 8, 0xFF00FFFF},           // loose
	    {"kIconTrash", 512, 0xFF8A9099},              // no theme has it: drawn
	};
	for (const Case& c : cases)
	{
		IconProbe icon = iconOfKind (c.kind);
		EXPECT_EQ (icon.width, c.width) << c.kind;
		EXPECT_EQ (icon.centre, c.centre) << c.kind;
	}
	// Covers wrong case, the empty string, a near miss and null.
	for (const char8* unknown : {"kicontrash", "", "kIconFolder", static_cast<const char8*> (nullptr)})
		EXPECT_EQ (getPlatformIconFactory ()->createIcon (unknown), nullptr) << (unknown ? unknown : "null");
	EXPECT_EQ (MacIconFactory::findThemeIcon ("../folder"), "");
}

TEST (IconFactory, DrawnIconsWithoutATheme)
{
	IconThemes themes (false);
	struct Case
	{
		const char8* kind;
		uint32 centre;
	};
	// The colours are those the drawings have at (256, 256): the front flap for the open folder,
	// the screen for the desktop, the bin's body for both trash kinds.
	const Case cases[] = {
	    {"kIconApplication", 0xFFE0302A},
	    {"kIconQuestion", 0xFFE0302A},
	    {"kIconGenericClosedFolder", 0xFF5A8DD6},
	    {"kIconGenericOpenFolder", 0xFF7AA7E6},
	    {"kIconDesktop", 0xFF3A6EA5},
	    {"kIconMyComputer", 0xFF9AA0A6},
	    {"kIconTrash", 0xFF8A9099},
	    {"kIconFullTrash", 0xFF8A9099},
	};
	for (const Case& c : cases)
	{
		IconProbe icon = iconOfKind (c.kind);
		EXPECT_EQ (icon.width, 512) << c.kind;
		EXPECT_EQ (icon.centre, c.centre) << c.kind;
		// The drawings leave their outer margin unpainted, so the pixel at (1, 1) stays fully
		// transparent.
		EXPECT_EQ (icon.corner, 0u) << c.kind;
	}
	// The full trash has paper above the bin.
	auto full = IPtr<IBitmap>::adopt (getPlatformIconFactory ()->createIcon ("kIconFullTrash"));
	auto access = IPtr<IBitmapPixelAccessor>::adopt (full->createPixelAccess (kReadPremultiplied));
	// Row 80, column 256 lies in the paper, which spans y 40 to 160, and above the lid, which
	// starts at 112. The centre colour alone could not tell the two trash kinds apart.
	EXPECT_EQ (static_cast<uint32*> (access->getScanline (80))[256], 0xFFF4F4F4u);
}

TEST (IconFactory, FileIconsByContentType)
{
	IconThemes themes;
	vdtest::TempFolder files;
	writeText (files.path () / "notes.txt", "plain words\n");
	// Control bytes and an invented extension give a content type for which the fake themes hold
	// no icon.
	writeText (files.path () / "take.vdzz-unknown", std::string (64, '\x01'));

	EXPECT_EQ (iconOfFile (files.path ().string ()).width, 64) << "a folder: the theme's folder";
	EXPECT_EQ (iconOfFile (files.file ("notes.txt")).width, 32) << "text: the generic text icon";
	// The file does not exist, so the query gives no type and only the extension is left to go by.
	EXPECT_EQ (iconOfFile (files.file ("missing.txt")).width, 32) << "guessed from the name";
	IconProbe unknown = iconOfFile (files.file ("take.vdzz-unknown"));
	EXPECT_EQ (unknown.width, 512) << "no theme icon: our document";
	EXPECT_EQ (unknown.centre, 0xFFFAFAFAu);

	EXPECT_EQ (getPlatformIconFactory ()->createFileIcon (nullptr), nullptr);
	// A path object without a path must give null, not the document drawing.
	FNPath empty;
	EXPECT_EQ (getPlatformIconFactory ()->createFileIcon (&empty), nullptr);
}

TEST (IconFactory, OneInstanceThatReleasingKeeps)
{
	IPlatformIconFactory* factory = getPlatformIconFactory ();
	EXPECT_EQ (factory, getPlatformIconFactory ());
	// The factory is used again after this release, which would be invalid if the count could
	// reach zero.
	EXPECT_EQ (factory->release (), 1u);
	EXPECT_EQ (factory->addRef (), 1u);
	void* face = nullptr;
	ASSERT_EQ (factory->queryInterface (IPlatformIconFactory::iid, &face), kResultOk);
	// The class has two bases, so this also checks that the pointer handed out is that of the
	// interface and not of the FObject part.
	EXPECT_EQ (face, factory);
	EXPECT_STREQ (MacIconFactory::instance ()->getClassName (), "MacIconFactory");
}
