// Skin resources: the resource nodes' attributes, the images, collections,
// property collections and bitmap fonts built from a skin folder, the UI
// services that hand them to skin dependents, and values found by name.
#include "core/iptr.h"
#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "storage/fattributes.h"
#include "storage/fxmlarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fresourcearchive.h"
#include "storage/fskinmanager.h"
#include "ui/app/uapplication.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uguivalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiparser.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/utaglist.h"
#include "values/uintvalue.h"
#include "values/uvalue.h"
#include "ui/controls/uimage.h"
#include "ui/graphics/uanimation.h"
#include "ui/views/ubaseview.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// The string made by path.string () lives to the end of the statement, so the pointer handed to
// setNativePath stays valid for the whole call.
FNPath resourceNativePath (const std::filesystem::path& path)
{
	FNPath native;
	native.setNativePath (path.string ().c_str ());
	return native;
}

// Parent folders are made first, since an ofstream creates a file but no folders. An existing file
// of that name is replaced.
void writeResourceText (const std::filesystem::path& path, const std::string& text)
{
	std::filesystem::create_directories (path.parent_path ());
	// The stream is a temporary, destroyed at the end of the statement. That flushes and closes
	// the file, so a load on the caller's next line reads the whole text.
	std::ofstream (path) << text;
}

// A PNG of w x h pixels, each the stored word the function gives.
void writeResourceImage (const std::filesystem::path& path, int32 w, int32 h, uint32 (*pixel) (int32 x, int32 y))
{
	// Pixels are collected row by row, x running fastest: the word of (x, y) lands at y * w + x.
	// In an 8 x 4 image, (5, 1) is word 13.
	std::vector<uint32> words;
	for (int32 y = 0; y < h; y++)
		for (int32 x = 0; x < w; x++)
			words.push_back (pixel (x, y));
	std::filesystem::create_directories (path.parent_path ());
	// ASSERT_TRUE needs a function returning void. When it fails it leaves only this helper, and
	// the calling test runs on.
	ASSERT_TRUE (uitest::bitmapOfWords (w, h, words)->saveToFile (resourceNativePath (path)));
}

// Parses a skin description held in memory, with no folder behind it, so tests built on it look at
// nodes rather than at loaded images. The caller owns the description, which outlives the local
// parser.
std::unique_ptr<UIDescription> readResourceSkin (const std::string& text)
{
	UIParser parser (text.data (), (int32)text.size ());
	// An expectation rather than an assertion, because this function returns a value. The failing
	// text is printed with the message.
	EXPECT_TRUE (parser.parseSkin (nullptr)) << text;
	return std::unique_ptr<UIDescription> (parser.takeDescription (true));
}

} // namespace

// One description holds every attribute form under test. Nodes are looked up by name and cast
// without a type check, so a name in the text and the cast beside it have to change together.
TEST (SkinResourceNodes, AttributesAsRead)
{
	auto description = readResourceSkin (R"(<skin><resources>
 <section name="byRect" path="a.png" rect="0,0,10,10"/><section name="bySize" path="a.png" size="0,0,10,10"/>
 <section name="neither" path="a.png"/><section name="flat" path="a.png" size="5,5,0,10"/>
 <filmstrip name="strip" path="s.png" framecount="3" interval="0" framealign="horizontal" defaultframe="2"/>
 <filmstrip name="noFrames" path="s.png"/><filmstrip name="slow" path="s.png" framecount="1" interval="-5"/>
 <bitmap name="half" path="b\c.png" alpha="#80" group="hue|sat display"/><bitmap name="own" path="b.png"/>
 <dbitmap name="plain" path="d.png" center="x"/><dbitmap name="rep" path="d.png" style="vrepeat" center="1,2,3,4"/>
 <bitmapfont name="f1" bitmap="sheet"/><bitmapfont name="f2" bitmap="sheet" columns="70000" givenwidth="7"/>
 <preset name="p1" path="p.preset" flags="temporary"/><preset name="p2" path="p.preset"/>
 <cursor name="hand" path="hand.cur" hotspot="3,4"/>
</resources><templates><template name="T"><valuedefine name="v"/>
 <valuedefine name="w" type="int" scope="local" min="2" max="9" setting="5" default="3"/></template></templates>
</skin>)");
	// The nodes belong to the description, so these plain pointers are good only while it exists.
	// A name whose node was dropped gives null.
	auto resource = [&description] (const char8* name) { return description->findResource (name, 0); };
	auto* byRect = static_cast<FSectionNode*> (resource ("byRect"));
	auto* bySize = static_cast<FSectionNode*> (resource ("bySize"));
	ASSERT_NE (byRect, nullptr);
	ASSERT_NE (bySize, nullptr);
	// The two spellings differ in their last pair: "rect" gives right and bottom, "size" gives
	// width and height. Starting from 0,0 both come to the same rectangle.
	for (const FSectionNode* section : {byRect, bySize})
		EXPECT_EQ (std::vector<int32> (section->rect, section->rect + 4), (std::vector<int32>{0, 0, 10, 10}));
	// Invalid nodes are dropped by the reader.
	EXPECT_EQ (resource ("neither"), nullptr);
	// A size of 5,5,0,10 has no width, so left and right would both be 5; such a section counts as
	// invalid.
	EXPECT_EQ (resource ("flat"), nullptr);
	// A film strip without "framecount" is invalid too: there is no default number of frames.
	EXPECT_EQ (resource ("noFrames"), nullptr);

	auto* strip = static_cast<FFilmStripNode*> (resource ("strip"));
	ASSERT_NE (strip, nullptr);
	EXPECT_EQ (strip->frameCount, 3);
	// The text says interval="0", yet the default of 100 stays. An interval must be positive to be
	// taken, which the strip "slow" with -5 confirms below.
	EXPECT_EQ (strip->interval, 100);
	// "horizontal" is stored as 1, frames side by side.
	EXPECT_EQ (strip->frameAlign, 1);
	EXPECT_EQ (strip->defaultFrame, 2);
	EXPECT_EQ (static_cast<FFilmStripNode*> (resource ("slow"))->interval, 100);

	auto* half = static_cast<FBitmapNode*> (resource ("half"));
	ASSERT_NE (half, nullptr);
	// A leading # makes the number hexadecimal: #80 is 128 on the scale up to 255.
	EXPECT_EQ (half->alpha, 128);
	// The words are combined bit by bit, whether "|" or a space parts them. "lum display" further
	// down gives 0x20004, so 0x20000 is the share of "display" and 0x3 that of "hue" and "sat"
	// together.
	EXPECT_EQ (half->group, 0x20003u);
	// Backslashes in a path become forward slashes on reading, so later comparisons and look-ups
	// meet one spelling.
	EXPECT_EQ (half->path, "b/c.png");
	// Without an "alpha" attribute the field stays -1, which differs from 0: an explicit 0 would
	// be an opacity, -1 means none was given.
	EXPECT_EQ (static_cast<FBitmapNode*> (resource ("own"))->alpha, -1);

	auto* plain = static_cast<FDynamicBitmapNode*> (resource ("plain"));
	auto* rep = static_cast<FDynamicBitmapNode*> (resource ("rep"));
	// Neither a missing style nor the unreadable centre "x" makes the node invalid; both simply
	// read as zero.
	EXPECT_EQ (plain->style, 0u);
	EXPECT_EQ (std::vector<int32> (plain->center, plain->center + 4), (std::vector<int32>{0, 0, 0, 0}));
	EXPECT_EQ (rep->style, 2u);
	// The centre is written as left, top, width, height but stored as edges: 1,2,3,4 becomes right
	// 1 + 3 = 4 and bottom 2 + 4 = 6.
	EXPECT_EQ (std::vector<int32> (rep->center, rep->center + 4), (std::vector<int32>{1, 2, 4, 6}));

	auto* f1 = static_cast<FBitmapFontNode*> (resource ("f1"));
	auto* f2 = static_cast<FBitmapFontNode*> (resource ("f2"));
	EXPECT_EQ (f1->columns, 1);
	// The field has 16 bits, so a larger number wraps instead of being limited: 70000 - 65536
	// leaves 4464 columns.
	EXPECT_EQ (f2->columns, (int16)(70000 & 0xFFFF));
	EXPECT_EQ (f2->givenWidth, 7);
	EXPECT_EQ (static_cast<FPresetNode*> (resource ("p1"))->flags, 1u);
	EXPECT_EQ (static_cast<FPresetNode*> (resource ("p2"))->flags, 0u);

	// A cursor read again with the same path and hot spot keeps its cursor;
	// another hot spot drops it.
	auto* hand = static_cast<FCursorNode*> (resource ("hand"));
	ASSERT_NE (hand, nullptr);
	EXPECT_EQ (hand->hotSpot[0], 3);
	EXPECT_EQ (hand->hotSpot[1], 4);
	// adopt takes over the reference the new object starts with, so the test holds one of its own
	// and the object outlives its removal from the node.
	auto cursor = IPtr<UCursor>::adopt (new UCursor (nullptr));
	hand->setCursor (cursor.get ());
	// Reading again normally drops what a node holds; a cursor node first compares path and hot
	// spot. Both are the same here, so the cursor stays.
	hand->readAttributes ({{"name", "hand"}, {"path", "hand.cur"}, {"hotspot", "3,4"}});
	EXPECT_EQ (hand->cursor, cursor.get ());
	// Only the x of the hot spot changes, from 3 to 0. That is enough to drop the cursor, although
	// the path is the same.
	hand->readAttributes ({{"name", "hand"}, {"path", "hand.cur"}, {"hotspot", "0,4"}});
	EXPECT_EQ (hand->cursor, nullptr);

	FTemplateNode* templ = description->findTemplate ("T");
	ASSERT_NE (templ, nullptr);
	// The count is asserted first because the children are then fetched by position and cast
	// unchecked.
	ASSERT_EQ (templ->countChildren (), 2);
	auto* untyped = static_cast<FValueDefineNode*> (templ->getChild (0));
	auto* typed = static_cast<FValueDefineNode*> (templ->getChild (1));
	// The fields start as 100 and 200, but reading attributes without a type or scope word sets
	// them to 0. A node that was read can thus be told from one that never was.
	EXPECT_EQ (untyped->valueType, 0);
	EXPECT_EQ (untyped->scope, 0);
	EXPECT_EQ (typed->valueType, 102);
	EXPECT_EQ (typed->scope, 201);
	EXPECT_EQ (typed->minimum, 2);
	EXPECT_EQ (typed->maximum, 9);
}

// Runs parseSkinColor over hexadecimal and decimal texts, good and bad, and compares the result as
// one ARGB word.
TEST (SkinResourceColors, ColourTexts)
{
	struct Case
	{
		const char8* text;
		bool parses;
		// Looked at only when the text parses; rows that fail carry 0 as filler.
		uint32 argb;
	};
	// Hexadecimal text carries alpha last while the ARGB word carries it first, so #10203040 gives
	// 0x40102030; six digits mean opaque. Decimal text needs exactly four numbers, may hold
	// spaces, and limits each to 255, so 300 reads as 255.
	const Case cases[] = {
	    {"#102030", true, 0xFF102030},     {"#10203040", true, 0x40102030}, {"16,32,48,255", true, 0xFF102030},
	    {" 1, 2, 3, 4", true, 0x04010203}, {"300,0,0,255", true, 0xFFFF0000}, {"1,2,3", false, 0},
	    {"1,2,3,4,5", false, 0},          {"", false, 0},                  {"nosuchcolour", false, 0},
	};
	for (const Case& c : cases)
	{
		// A new colour for each row, so no row can pass on what an earlier one left behind.
		UColor color;
		EXPECT_EQ (parseSkinColor (c.text, color), c.parses) << c.text;
		if (c.parses)
		{
			EXPECT_EQ (color.getARGB (), c.argb) << c.text;
		}
	}
	UColor color;
	// A null text is an accepted input and counts as unreadable, like an empty one.
	EXPECT_FALSE (parseSkinColor (nullptr, color));
}

// Loads a skin from a real folder and follows its images from first use through release,
// preloading and building again.
TEST (SkinResourceImages, BuiltFromTheSkinFolder)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Skin";
	// 8 x 4: each pixel's red is its column, its green its row.
	writeResourceImage (folder / "images" / "grid.png", 8, 4,
	                    [] (int32 x, int32 y) { return 0xFF000000u | uint32 (x * 16) << 16 | uint32 (y * 16) << 8; });
	// This file really exists, just above the skin folder. "escape" below must therefore fail
	// because of where the file lies, not because it is missing.
	writeResourceImage (scope.path () / "outside.png", 2, 2, [] (int32, int32) { return 0xFFFFFFFFu; });
	writeResourceText (folder / "skin.xml", R"(<skin><header><bitmap name="Preview-Bitmap" path="images/grid.png"/></header>
<resources>
 <bitmap name="grid" path="images\grid.png"/>
 <bitmap name="faded" path="images/grid.png" alpha="#80" data="temporary-ish"/>
 <section name="window" path="grid" rect="2,1,6,3" data="reference"/>
 <section name="copy" path="grid" size="4,0,2,2"/>
 <section name="fileCut" path="images/grid.png" rect="0,0,1,1"/>
 <filmstrip name="frames" path="images/grid.png" framecount="4" framealign="horizontal"/>
 <dbitmap name="nine" path="grid" center="1,1,2,2"/>
 <section name="self" path="self" rect="0,0,1,1"/>
 <section name="ping" path="pong" rect="0,0,1,1"/><section name="pong" path="ping" rect="0,0,1,1"/>
 <bitmap name="missing" path="images/none.png"/><bitmap name="escape" path="../outside.png"/>
 <bitmapcollection name="icons"><bitmap name="one" path="images/grid.png"/>
  <bitmap name="gone" path="images/none.png"/><section name="two" path="images/grid.png" rect="0,0,2,2"/></bitmapcollection>
</resources></skin>)");

	UIWizard wizard;
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (resourceNativePath (folder), error, context)) << error.text8 ();
	// The wizard owns the description; this reference holds only while the wizard lives and keeps
	// this skin.
	UIDescription& skin = *wizard.getDescription ();

	// The first request loads the file and stores the image in its node. The pointer is borrowed,
	// so the test does not release it.
	UBitmap* grid = skin.getBitmap ("grid");
	ASSERT_NE (grid, nullptr);
	EXPECT_EQ (grid->getWidth (), 8);
	EXPECT_EQ (grid->getHeight (), 4);
	EXPECT_EQ (skin.getBitmap ("grid"), grid) << "built once, kept in the node";
	// "faded" names the same file as "grid" but is an image of its own, so its opacity of 128 out
	// of 255 leaves "grid" unchanged.
	EXPECT_DOUBLE_EQ (skin.getBitmap ("faded")->getOpacity (), 128 / 255.0);

	auto* window = FCast<UBitmapSection> (skin.getBitmap ("window"));
	ASSERT_NE (window, nullptr) << "a reference section shows the other image";
	// With data="reference" the section keeps no pixels and points at the very image "grid"
	// returned. Its width comes from the edges: 6 - 2 = 4.
	EXPECT_EQ (window->getDelegate (), grid);
	EXPECT_EQ (window->getWidth (), 4);
	UBitmap* copy = skin.getBitmap ("copy");
	ASSERT_NE (copy, nullptr);
	// The same kind of node without "reference" yields a plain bitmap holding its own pixels.
	EXPECT_EQ (FCast<UBitmapSection> (copy), nullptr);
	EXPECT_EQ (copy->getWidth (), 2);
	// The copy starts at (4, 0), so its pixel (1, 1) is pixel (5, 1) of the grid: red 5 * 16 =
	// 0x50 and green 0x10, together 0xFF501000.
	EXPECT_EQ (uitest::pixelAt (*copy, 1, 1), 0xFF000000u | 5 * 16 << 16 | 16 << 8);
	// A section's path may name an image file directly instead of another bitmap resource.
	ASSERT_NE (skin.getBitmap ("fileCut"), nullptr);
	EXPECT_EQ (skin.getBitmap ("fileCut")->getWidth (), 1);

	auto* frames = FCast<UFilmStrip> (skin.getBitmap ("frames"));
	ASSERT_NE (frames, nullptr);
	EXPECT_EQ (frames->getFrameCount (), 4);
	// Frames side by side share the width: 8 pixels over 4 frames leaves 2 each.
	EXPECT_EQ (frames->getFrameWidth (), 2);
	auto* nine = FCast<UDynamicBitmap> (skin.getBitmap ("nine"));
	ASSERT_NE (nine, nullptr);
	// The centre 1,1,2,2 reaches from 1 over a width of 2, so its right edge is 3.
	EXPECT_EQ (nine->getCenter ().right, 3);

	// No image: unknown names, missing files, files outside the skin, and
	// resources that name themselves or each other.
	for (const char8* name : {"", "unknown", "missing", "escape", "self", "ping", "pong"})
		EXPECT_EQ (skin.getBitmap (name), nullptr) << name;

	UBitmapCollection* icons = skin.getBitmapCollection ("icons");
	ASSERT_NE (icons, nullptr);
	// Three children are declared, but the one whose file is missing is left out. The collection
	// is still built from the other two.
	EXPECT_EQ (icons->count (), 2);
	EXPECT_NE (icons->find ("one"), nullptr);
	EXPECT_EQ (icons->find ("gone"), nullptr);
	EXPECT_EQ (icons->find ("two")->getWidth (), 2);
	EXPECT_EQ (skin.getBitmapCollection ("icons"), icons);
	// A known name of another kind is no collection: "grid" is a bitmap.
	EXPECT_EQ (skin.getBitmapCollection ("grid"), nullptr);

	ASSERT_NE (skin.getPreviewBitmap (), nullptr);
	// The first call finds the node that keeps this image and empties it; the second finds no node
	// keeping it. From here on "grid" serves as an address to compare and must not be used as an
	// image.
	EXPECT_TRUE (skin.releaseBitmap (grid));
	EXPECT_FALSE (skin.releaseBitmap (grid));
	// Preloading builds everything, then lets the temporary image go again.
	skin.preloadResources ();
	// The node's own getBitmap only reports what is cached and builds nothing, so this shows that
	// preloading filled the node released above.
	EXPECT_NE (static_cast<FBitmapNode*> (skin.findBitmapNode ("grid"))->getBitmap (), nullptr);
	// "faded" counts as temporary although its data attribute merely begins with that word. Its
	// node is empty again after preloading.
	EXPECT_EQ (static_cast<FBitmapNode*> (skin.findBitmapNode ("faded"))->getBitmap (), nullptr);
	// Asking the description, unlike asking the node, builds the image again on demand.
	EXPECT_NE (skin.getBitmap ("faded"), nullptr);
}

// Checks the two ways to give character widths, a written list and measuring the pixels, and then
// how a font is picked from a list of faces.
TEST (SkinResourceFonts, BitmapFontWidthsAndFallback)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Skin";
	// Four 8 x 4 cells; cell n has pixels in its first n + 1 columns (cell 3
	// fills its whole width), cell 1 none at all.
	writeResourceImage (folder / "sheet.png", 32, 4, [] (int32 x, int32) {
		// With 32 columns and cells 8 wide, x = 19 is column 3 of cell 2, the first empty column
		// after its three filled ones.
		const int32 cell = x / 8, column = x % 8;
		if (cell == 1)
			return 0u;
		return column <= (cell == 3 ? 7 : cell) ? 0xFFFFFFFFu : 0u;
	});
	writeResourceText (folder / "skin.xml", R"(<skin><resources><bitmap name="sheet" path="sheet.png"/>
 <bitmapfont name="listed" bitmap="sheet" chars="abcd" columns="4" charwidth="a=3,[b-d]=0.5;x=9" fallback="face:nosuchface|size:10"/>
 <bitmapfont name="measured" bitmap="sheet" chars="abcd" columns="4" charwidth="auto" fallback="size:10|face:Sans"/>
 <bitmapfont name="lost" bitmap="nosheet" chars="abcd"/>
</resources></skin>)");
	UIWizard wizard;
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (resourceNativePath (folder), error, context)) << error.text8 ();
	UIDescription& skin = *wizard.getDescription ();

	UBitmapFont* listed = skin.getBitmapFont ("listed");
	ASSERT_NE (listed, nullptr);
	// The sheet is 32 pixels wide and the font declares 4 columns, hence cells of 8.
	EXPECT_EQ (listed->getCellWidth (), 8);
	// A whole number in the list is a width in pixels. A fraction is a share of the cell, so 0.5
	// gives b, c and d 8 * 0.5 = 4 each.
	EXPECT_EQ (listed->getAdvance ('a'), 3);
	for (char8 c : {'b', 'c', 'd'})
		EXPECT_EQ (listed->getAdvance ((uint8)c), 4) << c;
	EXPECT_EQ (listed->getAdvance ('x'), 8) << "a last entry without its separator changes nothing";
	ASSERT_NE (listed->getFallbackFont (), nullptr);
	// The requested size of 10 goes with the face: once the face does not resolve, the default
	// font comes whole, at its own 12.
	EXPECT_EQ (listed->getFallbackFont ()->getSize (), 12) << "an unknown face gives the default font";
	EXPECT_EQ (skin.getBitmapFont ("listed"), listed);

	UBitmapFont* measured = skin.getBitmapFont ("measured");
	ASSERT_NE (measured, nullptr);
	EXPECT_EQ (measured->getAdvance ('a'), 2) << "rightmost used column 0, plus 2";
	EXPECT_EQ (measured->getAdvance ('b'), 6) << "an empty cell: the cell width minus 2";
	// Column 2 is the rightmost used one in the third cell, so the advance is 2 + 2 = 4.
	EXPECT_EQ (measured->getAdvance ('c'), 4);
	// The last column is 7, and 7 + 2 would be 9, so the advance is limited to the cell's 8.
	EXPECT_EQ (measured->getAdvance ('d'), 8) << "a full cell: the cell width";
	// The bitmap named by this font does not exist, so no font is built, though the node itself
	// was read.
	EXPECT_EQ (skin.getBitmapFont ("lost"), nullptr);
	EXPECT_EQ (skin.getBitmapFont ("none"), nullptr);

	// Fonts from "font" attributes: the first face that resolves; scheme font
	// names work too; nothing that resolves: false.
	UFont font;
	EXPECT_FALSE (UIDescription::resolveFont ({{"face", "nosuch, alsonot"}}, font));
	// The first face is passed over and "label", a font of the scheme, is taken. Style and colour
	// from the attributes are then applied to it.
	EXPECT_TRUE (UIDescription::resolveFont ({{"face", "nosuch, label"}, {"style", "bold"}, {"color", "#FF0000"}}, font));
	// Masked with the one flag, so other style bits of the scheme font do not matter here.
	EXPECT_EQ (font.getStyle () & UFont::kBold, UFont::kBold);
	EXPECT_EQ (font.getColor ().getARGB (), 0xFFFF0000u);
}

namespace {

// A controller with one value under the name "own". When shadow is set it answers to "w" as well,
// to compete with a declared value of that name.
class NamedValueController : public FController
{
public:
	IPtr<UValue> own = IPtr<UValue>::adopt (new UValue);
	bool shadow = false;
	UValue* findValue (const char8* name) override
	{
		// The conditional covers the whole "or" expression. The value is returned without an added
		// reference, unlike in the preference look-up of the test below.
		return std::string (name) == "own" || (shadow && std::string (name) == "w") ? own.get () : nullptr;
	}
};

} // namespace

// Declares values through the shared store, then looks names up through the shared wizard. Both
// outlast the test, so the pushed variable, the replaced look-up and the stored values all have to
// be undone by its end.
TEST (SkinValues, FoundByNameInOrder)
{
	// A description may consist of templates alone, without a skin element around them.
	auto description = readResourceSkin (R"(<templates><template name="T">
 <valuedefine name="[p]w" type="int" scope="local" min="2" max="9" setting="5" default="3"/>
 <valuedefine name="g" type="bool" scope="global" setting="1"/><valuedefine name="x" type="text"/>
</template></templates>)");
	FTemplateNode* templ = description->findTemplate ("T");
	ASSERT_NE (templ, nullptr);
	auto* local = static_cast<FValueDefineNode*> (templ->getChild (0));
	auto* global = static_cast<FValueDefineNode*> (templ->getChild (1));
	auto* untyped = static_cast<FValueDefineNode*> (templ->getChild (2));

	UIWizard& wizard = UIWizard::instance ();
	auto controller = IPtr<NamedValueController>::adopt (new NamedValueController);
	auto other = IPtr<NamedValueController>::adopt (new NamedValueController);
	auto sub = IPtr<NamedValueController>::adopt (new NamedValueController);
	// Makes "sub" reachable through the first controller, which the path "sub/own" relies on
	// below.
	controller->setObject (static_cast<IController*> (sub.get ()), "sub", false);

	UGuiValues& store = UGuiValues::instance ();
	// The first definition is named "[p]w". With this variable set to nothing its value is stored
	// as plain "w", the name the look-ups use.
	wizard.pushVariable ("[p]", "");
	UValue* w = store.addDefinition (*local, controller.get (), wizard);
	ASSERT_NE (w, nullptr);
	// The value starts from setting="5", not from default="3".
	EXPECT_EQ (w->getValue (), 5);
	// Defining the same local value again for the same controller returns the existing one, so a
	// template can be built repeatedly.
	EXPECT_EQ (store.addDefinition (*local, controller.get (), wizard), w);
	EXPECT_NE (store.addDefinition (*local, other.get (), wizard), w) << "local: one per controller";
	UValue* g = store.addDefinition (*global, controller.get (), wizard);
	ASSERT_NE (g, nullptr);
	EXPECT_EQ (store.addDefinition (*global, other.get (), wizard), g) << "global: made once";
	// "text" is not a type word this node knows, so no value is made and the store does not grow.
	EXPECT_EQ (store.addDefinition (*untyped, controller.get (), wizard), nullptr);
	wizard.popVariable ();
	// Two values called "w", one for each controller, and one shared "g".
	EXPECT_EQ (store.count (), 3);

	// auto makes a copy here, although the function returns a reference, so the assignment below
	// does not change what was saved.
	auto savedLookup = UIWizard::preferenceValueLookup ();
	IPtr<UValue> preference = IPtr<UValue>::adopt (new UIntValue (0, 10));
	int32 preferenceAsked = 0;
	// Adds a reference for the caller, who releases what it gets. The lambda refers to locals of
	// this test and has to be taken out again before they are gone.
	UIWizard::preferenceValueLookup () = [&] (const char8* name) -> UValue* {
		preferenceAsked++;
		preference->addRef ();
		return preference.get ();
	};
	struct Case
	{
		const char8* name;
		IController* controller;
		UValue* expected;
	};
	// Covers each route: a local value needs its controller, a global one does not, a path walks
	// through sub-controllers, and an unknown sub-controller or an empty name finds nothing.
	const Case cases[] = {
	    {"w", controller.get (), w},
	    {"w", nullptr, nullptr},
	    {"g", nullptr, g},
	    {"g", controller.get (), g}, // a global value is shared with every controller
	    {"own", controller.get (), controller->own.get ()},
	    {"sub/own", controller.get (), sub->own.get ()},
	    {"nosub/own", controller.get (), nullptr},
	    {"pref:Section:Key", controller.get (), preference.get ()},
	    {"plain", controller.get (), nullptr},
	    {"", controller.get (), nullptr},
	};
	for (const Case& c : cases)
	{
		UValue* found = wizard.findValue (c.name, c.controller);
		EXPECT_EQ (found, c.expected) << c.name;
		// findValue hands out a counted reference whatever the source, so every hit is released
		// here.
		if (found)
			found->release ();
	}
	// Names that find nothing, such as "plain", do not fall through to the preferences either.
	EXPECT_EQ (preferenceAsked, 1) << "only \"pref:\" names reach the preferences";
	// The declared values come before the controller's own.
	controller->shadow = true;
	// The controller would now answer "w" with its own value, yet the declared one is returned.
	UValue* found = wizard.findValue ("w", controller.get ());
	EXPECT_EQ (found, w);
	found->release ();
	UIWizard::preferenceValueLookup () = savedLookup;

	// A controller going away takes its local values with it.
	other = nullptr;
	// Dropping the last reference destroys the second controller. Its "w" leaves the store and
	// takes the count from 3 to 2.
	EXPECT_EQ (store.count (), 2);
	UGuiValues::releaseAll ();
}

// Objects that know only a resource name must show the image of whichever skin is loaded, change
// with it, and let go when the skin is released.
TEST (SkinResourceServices, DependentsFollowTheSkin)
{
	vdtest::TempFolder scope;
	for (const char8* name : {"First", "Second"})
	{
		const std::filesystem::path folder = scope.path () / name;
		// The two skins use the same names and differ only in the width of the logo, 3 or 5, so a
		// width tells which skin an object follows.
		const int32 width = std::string (name) == "First" ? 3 : 5;
		std::vector<uint32> words ((size_t)width, 0xFF00FF00u);
		std::filesystem::create_directories (folder);
		ASSERT_TRUE (uitest::bitmapOfWords (width, 1, words)->saveToFile (resourceNativePath (folder / "logo.png")));
		// The font has one character and by default one column, so its cell is as wide as the
		// whole logo.
		writeResourceText (folder / "skin.xml", R"(<skin><resources><bitmap name="logo" path="logo.png"/>
<bitmapcollection name="set"><bitmap name="logo" path="logo.png"/></bitmapcollection>
<bitmapfont name="digits" bitmap="logo" chars="0"/></resources></skin>)");
	}
	uitest::SkinServicesScope scopeOfServices;
	UIServices& services = uiServices ();
	String error, context;
	{
		// These are made before any skin is loaded and must pick up their images later. The inner
		// block destroys them before the services scope ends.
		auto logo = IPtr<USkinBitmap>::adopt (new USkinBitmap ("logo"));
		auto set = IPtr<USkinBitmapCollection>::adopt (new USkinBitmapCollection ("set"));
		USkinBitmapFont digits ("digits");
		ASSERT_TRUE (services.loadSkinDescription (resourceNativePath (scope.path () / "First"), error, context));
		// The first load is followed by an explicit preparation; after the second load below the
		// same objects have changed over without one.
		services.prepareSkin ();
		EXPECT_EQ (logo->getWidth (), 3);
		ASSERT_NE (set->find ("logo"), nullptr);
		EXPECT_EQ (set->find ("logo")->getWidth (), 3);
		ASSERT_NE (digits.getFont (), nullptr);
		EXPECT_EQ (digits.getFont ()->getCellWidth (), 3);

		ASSERT_TRUE (services.loadSkinDescription (resourceNativePath (scope.path () / "Second"), error, context));
		EXPECT_EQ (logo->getWidth (), 5);
		EXPECT_EQ (set->find ("logo")->getWidth (), 5);
		EXPECT_EQ (digits.getFont ()->getCellWidth (), 5);
		services.releaseSkinBuilder ();
		// The dependent outlives the skin but hands out no font once the skin is gone.
		EXPECT_EQ (digits.getFont (), nullptr);
	}
}

// Packs a skin folder into one file and loads it back by path and from a stream, then checks that
// a failed load leaves the current skin alone.
TEST (SkinResourceImages, FromAResourcePack)
{
	vdtest::TempFolder scope;
	const std::filesystem::path source = scope.path () / "Source";
	writeResourceImage (source / "img" / "dot.png", 2, 3, [] (int32, int32) { return 0xFF0000FFu; });
	writeResourceText (source / "skin.xml", R"(<skin><header><include file="parts/more.xml"/></header>
<resources><bitmap name="dot" path="img/dot.png"/></resources></skin>)");
	// The included file lies in "parts", yet its image path starts at the skin's own folder. Taken
	// relative to "parts" it would find nothing.
	writeResourceText (source / "parts" / "more.xml", R"(<resources><section name="half" path="img/dot.png" rect="0,0,1,3"/></resources>
<templates><template name="Packed"/></templates>)");
	FNPath folder = resourceNativePath (source);
	// Marks the path as naming a folder before it is given to packFolder.
	folder.setKind (FPath::kFolder);
	const std::filesystem::path packPath = scope.path () / "Packed.zrf";
	{
		auto pack = IPtr<FResourceArchive>::adopt (new FResourceArchive (resourceNativePath (packPath)));
		// Subfolders have to be included, because both the image and the included description lie
		// in one.
		ASSERT_TRUE (pack->packFolder (folder, FResourceArchive::kIncludeSubfolders, nullptr, nullptr));
		pack->close ();
	}
	String error, context;
	UIWizard fromPath;
	// The same call that takes a skin folder also takes a pack file.
	ASSERT_TRUE (fromPath.loadSkinFromPath (resourceNativePath (packPath), error, context)) << error.text8 ();
	ASSERT_NE (fromPath.getDescription ()->getBitmap ("dot"), nullptr);
	EXPECT_EQ (fromPath.getDescription ()->getBitmap ("dot")->getHeight (), 3);
	ASSERT_NE (fromPath.getDescription ()->getBitmap ("half"), nullptr) << "paths count from the skin's own folder, also in included files";
	EXPECT_EQ (fromPath.getDescription ()->getBitmap ("half")->getWidth (), 1);
	EXPECT_NE (fromPath.getDescription ()->findTemplate ("Packed"), nullptr);

	// The same pack read from a stream.
	UIWizard fromStream;
	const FNPath packFile = resourceNativePath (packPath); // the stream keeps the path
	FStream* stream = FNFileSystem::instance ().openStream (packFile, kStreamRead, nullptr);
	ASSERT_NE (stream, nullptr);
	ASSERT_TRUE (fromStream.loadResourcePack (stream, error, context)) << error.text8 ();
	EXPECT_NE (fromStream.getDescription ()->getBitmap ("dot"), nullptr);
	// The description is dropped before its stream is closed, so nothing read from the pack is
	// still in use when the stream goes.
	fromStream.setDescription (nullptr);
	FNFileSystem::instance ().closeStream (stream);

	// Bytes that are no pack fail and keep the skin in use.
	FMemoryStream junk;
	// The length is the ten characters of the text, without the terminating zero.
	junk.writeRaw ("not a pack", 10);
	// Back to the first byte; otherwise reading would start at the end and fail for lack of data
	// rather than for wrong content.
	junk.rewind ();
	EXPECT_FALSE (fromPath.loadResourcePack (&junk, error, context));
	EXPECT_NE (fromPath.getDescription ()->findTemplate ("Packed"), nullptr);
}

// Covers the nodes that carry lists, scheme entries, loops and control styles; all but the last
// part read from a single description.
TEST (SkinResourceNodes, TagListsLoopsSchemeNodesAndControlStyles)
{
	auto savedLookup = skinSchemeSizeLookup ();
	// Stands in for the current scheme. It sets the size to 17 even for names it refuses, so a
	// reader that ignored the returned false would be noticed.
	skinSchemeSizeLookup () = [] (const char8* name, int32& size) {
		size = 17;
		return std::string (name) == "margin";
	};
	auto description = readResourceSkin (R"(<skin><resources>
 <taglist name="pages"><item name="a" title="First" titleNT="Ignored" data="x"/><item template="tpl" titleNT="Second"/></taglist>
 <taglist name="empty"/>
</resources><scheme>
 <color name="back" value="#102030" group="lum display"/><color name="bad" value="notacolour"/>
 <size name="margin"/><size name="gap" value="9"/><size name="unknown"/>
 <font name="title" face="nosuch, label" size="15" style="italic" mode="opaque" color="#00FF00"/>
</scheme><templates><template name="T">
 <for variable="$i" range="1,5" offset="0,20" step="2" style="failspace" condition="A"/><for variable="$j" range="9,0" step="0"/>
 <font face="label" size="11"><view name="inner"/></font>
 <control class="C" name="c1" style="border immediate default" just="left wordwrap"/>
 <control class="C" name="c2" just="center"/><control class="C" name="c3"/>
</template></templates></skin>)");
	// The look-up is asked while the attributes are read, so it can be restored as soon as parsing
	// is over; the sizes already read keep their values.
	skinSchemeSizeLookup () = savedLookup;

	// The caller owns the list returned, hence the unique_ptr.
	std::unique_ptr<UTagList> pages (description->getTagList ("pages"));
	ASSERT_NE (pages, nullptr);
	ASSERT_EQ (pages->count (), 2);
	EXPECT_EQ (pages->at (0).name, "a");
	EXPECT_EQ (pages->at (0).title, "First") << "\"title\" wins over \"titleNT\"";
	EXPECT_EQ (pages->at (0).data, "x");
	// An item without "name" goes by its "template" attribute.
	EXPECT_EQ (pages->at (1).name, "tpl");
	EXPECT_EQ (pages->at (1).title, "Second");
	EXPECT_EQ (pages->at (2).name, "") << "outside the list: the empty item";
	// A list without items is reported like an unknown one: null, not an empty list.
	EXPECT_EQ (description->getTagList ("empty"), nullptr);
	EXPECT_EQ (description->getTagList ("none"), nullptr);

	UColor color;
	ASSERT_TRUE (description->getColor ("back", color));
	EXPECT_EQ (color.getARGB (), 0xFF102030u);
	// An unreadable value does not make the colour unknown. The look-up succeeds and gives the
	// node's initial black.
	ASSERT_TRUE (description->getColor ("bad", color));
	EXPECT_EQ (color.getARGB (), 0xFF000000u) << "an unreadable colour stays opaque black";
	EXPECT_EQ (static_cast<FColorNode*> (description->getScheme ()->findChild ("back", kTagColor))->group, 0x20004u);
	// "gap" exists in the scheme, but as a size.
	EXPECT_FALSE (description->getColor ("gap", color));
	// No node has this name yet, so setting the colour creates one.
	description->setColor ("added", UColor (0xFF0000FFu));
	ASSERT_TRUE (description->getColor ("added", color));
	EXPECT_EQ (color.getARGB (), 0xFF0000FFu);

	auto sizeOf = [&description] (const char8* name) {
		return static_cast<FSizeNode*> (description->getScheme ()->findChild (name, kTagSize))->value;
	};
	EXPECT_EQ (sizeOf ("margin"), 17);
	EXPECT_EQ (sizeOf ("gap"), 9);
	EXPECT_EQ (sizeOf ("unknown"), 0);

	auto* fontNode = static_cast<FFontNode*> (description->getScheme ()->findChild ("title", kTagFont));
	ASSERT_NE (fontNode, nullptr);
	EXPECT_EQ (fontNode->size, 15);
	EXPECT_EQ (fontNode->mode, 1);
	UFont font;
	ASSERT_TRUE (UIDescription::resolveFont (*fontNode, font));
	EXPECT_EQ (font.getColor ().getARGB (), 0xFF00FF00u);
	EXPECT_EQ (font.getStyle () & UFont::kItalic, UFont::kItalic);
	FFontNode stored;
	// The opposite direction: size, style and mode of a finished font are written into an empty
	// node.
	UIDescription::storeFont (stored, UFont (0, 13, UFont::kBold, 1));
	EXPECT_EQ (stored.size, 13);
	EXPECT_EQ (stored.style, (uint32)UFont::kBold);
	EXPECT_EQ (stored.mode, 1);

	FTemplateNode* templ = description->findTemplate ("T");
	ASSERT_NE (templ, nullptr);
	auto* loop = static_cast<FForLoopNode*> (templ->getChild (0));
	// The loop variable is kept in the node's name field.
	EXPECT_EQ (loop->name, "$i");
	EXPECT_EQ (loop->range[1], 5);
	EXPECT_EQ (loop->offset[1], 20);
	EXPECT_EQ (loop->style, 2u);
	// The end of the range is not reached: from 1 to below 5 in steps of 2 gives the passes 1 and
	// 3.
	EXPECT_EQ (loop->countPasses (), 2);
	EXPECT_EQ (static_cast<FForLoopNode*> (templ->getChild (1))->countPasses (), 0) << "a step of 0 makes no passes";
	UFont enclosing;
	// The search goes up from the view to the "font" element around it; the template itself has
	// none above it and finds nothing.
	EXPECT_TRUE (UIDescription::findEnclosingFont (UIDescription::findViewNode (templ, "inner"), enclosing));
	EXPECT_FALSE (UIDescription::findEnclosingFont (templ, enclosing));

	struct StyleCase
	{
		const char8* control;
		bool hasText;
		uint64 text;
		uint64 edit;
		bool button;
		bool hasJust;
		uint64 just;
	};
	// "center" is a given justification that has no bits, so c2 returns true with 0, while c3
	// without the attribute returns false with 0. Only the returned flag tells them apart.
	const StyleCase styles[] = {
	    {"c1", true, 0x1, 0x80001, true, true, 0x41},
	    {"c2", false, 0, 0, false, true, 0},
	    {"c3", false, 0, 0, false, false, 0},
	};
	for (const StyleCase& c : styles)
	{
		auto* control = static_cast<FControlNode*> (UIDescription::findViewNode (templ, c.control));
		ASSERT_NE (control, nullptr) << c.control;
		// A value no case expects, which shows that the getters write 0 even when they return
		// false.
		uint64 bits = 99;
		EXPECT_EQ (control->getTextStyle (bits), c.hasText) << c.control;
		EXPECT_EQ (bits, c.text) << c.control;
		control->getEditStyle (bits);
		EXPECT_EQ (bits, c.edit) << c.control;
		EXPECT_EQ (control->hasButtonStyle (), c.button) << c.control;
		EXPECT_EQ (control->getJustification (bits), c.hasJust) << c.control;
		EXPECT_EQ (bits, c.just) << c.control;
	}

	UIWizard wizard;
	{
		// The variable exists as long as this object does, so the closing brace takes it away
		// again.
		UIWizardVariableScope scope (&wizard, "$v", "7");
		EXPECT_STREQ (wizard.substituteVariables ("x$v"), "x7");
	}
	// An unknown variable is left in the text as written rather than replaced by nothing.
	EXPECT_STREQ (wizard.substituteVariables ("x$v"), "x$v");
	// A null wizard is allowed; the object then has nothing to push or to remove.
	UIWizardVariableScope none (nullptr, "$v", "7");
}

// Loading a skin must carry its scheme section into the application's default scheme. The test
// puts in a scheme of its own for that time and restores the former one at the end.
TEST (SkinResourceServices, SchemeSectionReachesTheApplicationScheme)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Schemed";
	writeResourceText (folder / "skin.xml", R"(<skin><scheme>
 <color name="frame" value="#102030" group="sat50 chassis"/><color name="accent" value="#0000BB"/>
 <size name="margin" value="12"/><size name="gap" value="3"/><font name="tab" face="label" size="17"/>
</scheme></skin>)");
	uitest::SkinServicesScope services;
	UScheme* previous = UScheme::getDefault ();
	if (previous)
		previous->addRef ();
	auto scheme = IPtr<UScheme>::adopt (new UScheme);
	scheme->reset ();
	// Left over from before the load, to show that loading clears named colours.
	scheme->setNamedColor ("stale", UColor (0xFF010101u), 0);
	UScheme::setDefault (scheme.get ());
	String error, context;
	ASSERT_TRUE (uiServices ().loadSkinDescription (resourceNativePath (folder), error, context)) << error.text8 ();
	EXPECT_EQ (scheme->getColor (6).getARGB (), 0xFF102030u);
	// Words stand alone unless a letter or "-" touches them: "sat50" holds "sat".
	EXPECT_EQ (scheme->getGroupBits (6), 0x10022);
	UColor accent;
	// "accent" is stored under its name, whereas "frame" was found by number above.
	ASSERT_TRUE (scheme->getNamedColor ("accent", accent));
	EXPECT_EQ (accent.getARGB (), 0xFF0000BBu);
	EXPECT_FALSE (scheme->getNamedColor ("stale", accent)) << "a fresh load starts from the scheme's defaults";
	EXPECT_EQ (scheme->getSize (0), 12);
	// A face naming a scheme font takes that font (its size too).
	EXPECT_EQ (std::string (String (scheme->getFont (12).getFaceName ()).text8 ()),
	           std::string (String (scheme->getFont (1).getFaceName ()).text8 ()));
	// The node asks for size 17, but the size of the scheme font named by the face is used
	// instead.
	EXPECT_EQ (scheme->getFont (12).getSize (), scheme->getFont (1).getSize ());

	// The scheme writes its tables back as nodes the description reads.
	FTagNode section (kTagScheme);
	scheme->writeSizes (&section, false);
	auto* margin = static_cast<FSizeNode*> (section.findChild ("margin", kTagSize));
	ASSERT_NE (margin, nullptr);
	EXPECT_EQ (margin->value, 12);
	// The former scheme is made the default again before the test's reference to it is given up.
	UScheme::setDefault (previous);
	if (previous)
		previous->release ();
}

// Runs the application's own start-up path without a display: it finds the last skin in the
// settings, loads it and prepares it.
TEST (SkinResourceServices, HeadlessApplicationStartsWithATestSkin)
{
	uitest::HeadlessScope headless;
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Startup";
	writeResourceImage (folder / "logo.png", 4, 4, [] (int32, int32) { return 0xFF336699u; });
	writeResourceText (folder / "skin.xml", R"(<skin><header><info name="Skin-Name" value="Startup"/></header>
<resources><bitmap name="logo" path="logo.png"/></resources>
<templates><template name="Main" size="0,0,200,100"/></templates></skin>)");
	uitest::SkinServicesScope services;
	auto app = adoptPtr (new UApplication (1, "Skin Test"));
	// The skin last used, as the settings keep it; the application loads it on
	// the main thread, prepares its resources and keeps the path again.
	FDefaultPool::instance ().setObject ("UApplication", "LastSkinfile",
	                                     new FNPath (resourceNativePath (folder / "skin.xml")), app->getSettingsVersion ());
	auto logo = IPtr<USkinBitmap>::adopt (new USkinBitmap ("logo"));
	ASSERT_TRUE (app->loadSkin (false));
	// The application loads into the shared wizard, not into one made by the test.
	UIDescription* loaded = UIWizard::instance ().getDescription ();
	ASSERT_NE (loaded, nullptr);
	EXPECT_NE (loaded->findTemplate ("Main"), nullptr);
	EXPECT_EQ (logo->getWidth (), 4) << "the dependents followed the prepared skin";
	EXPECT_NE (static_cast<FBitmapNode*> (loaded->findBitmapNode ("logo"))->getBitmap (), nullptr) << "preloaded";
	// The settings outlast the test, so the path to this temporary skin is removed again.
	FDefaultPool::instance ().setObject ("UApplication", "LastSkinfile", nullptr, app->getSettingsVersion ());
}

// Loading a skin also reads the preset files it declares into process-wide lists. Only files that
// exist, parse and have the right root element are taken.
TEST (SkinResourceImages, PresetsShippedWithTheSkin)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "WithPresets";
	std::filesystem::create_directories (folder / "presets");
	// A preset document as the attribute writer makes it, its root named by
	// the list.
	auto writePreset = [&folder] (const char8* file, const char8* root) {
		FAttributes set;
		auto color = IPtr<UColor>::adopt (new UColor (0xFFFF0000u));
		set.storeObject ("Preset", color.get ());
		FNPath path = resourceNativePath (folder / "presets" / file);
		FStream* stream = FNFileSystem::instance ().createStream (path, kStreamWrite, nullptr);
		// Inside a lambda a failed assertion leaves the lambda only; the test itself goes on.
		ASSERT_NE (stream, nullptr);
		{
			// The archive has a block of its own, so it is gone before the stream it writes to is
			// closed.
			FXmlArchive archive (stream, FXmlArchive::kWrite);
			ASSERT_TRUE (archive.writeSet (root, set));
		}
		FNFileSystem::instance ().closeStream (stream);
	};
	// The root has to be the list's name followed by "Preset": for "SkinTestList" it is
	// "SkinTestListPreset".
	writePreset ("red.xml", "SkinTestListPreset");
	writePreset ("scratch.xml", "SkinTestTemporaryPreset");
	writeResourceText (folder / "presets" / "broken.xml", "<SkinTestListPreset><unfinished");
	writeResourceText (folder / "skin.xml", R"(<skin><resources>
 <preset name="Red" path="presets/red.xml" data="SkinTestList"/>
 <preset name="Scratch" path="presets/scratch.xml" data="SkinTestTemporary" flags="temporary"/>
 <preset name="WrongRoot" path="presets/red.xml" data="SkinTestTemporary"/>
 <preset name="Broken" path="presets/broken.xml" data="SkinTestList"/><preset name="Missing" path="presets/none.xml" data="SkinTestList"/>
</resources></skin>)");
	UIWizard wizard;
	String error, context;
	// A wrong root, a broken document and a missing file cost only their own preset; the skin
	// still loads.
	ASSERT_TRUE (wizard.loadSkinFromPath (resourceNativePath (folder), error, context)) << error.text8 ();
	FPresetList* lasting = FPresetPool::instance ().findOrCreateList (u"SkinTestList", true);
	FPresetList* temporary = FPresetPool::instance ().findOrCreateList (u"SkinTestTemporary", false);
	// Of the three presets meant for this list only "Red" arrives, and of the two meant for the
	// temporary one only "Scratch".
	ASSERT_EQ (lasting->countPresets (false), 1);
	EXPECT_EQ (String (lasting->getPresetName (0)), String (u"Red"));
	EXPECT_NE (lasting->getPresetObject (0), nullptr);
	EXPECT_EQ (temporary->countPresets (false), 1);
	// The process-wide lists are left empty again.
	lasting->removePreset (0);
	temporary->removePreset (0);
}

// Follows images into the views built from a template, then into animations, and checks that a
// reload picks up changed files.
TEST (SkinResourceImages, ReachTheViewsOfATemplateAndFollowAReload)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Skin";
	auto opaque = [] (int32, int32) { return 0xFF336699u; };
	writeResourceImage (folder / "back.png", 40, 30, opaque);
	// Four frames stacked in a height of 32 make each one 8 x 8.
	writeResourceImage (folder / "strip.png", 8, 32, opaque);
	writeResourceImage (folder / "arrow.png", 16, 16, opaque);
	writeResourceText (folder / "skin.xml", R"(<skin><resources>
 <bitmap name="back" path="back.png"/>
 <filmstrip name="frames" path="strip.png" framecount="4"/>
 <animation name="spin" bitmap="frames" mode="repeat forward"/>
 <animation name="plain" bitmap="back"/>
 <animation name="blend" bitmap="back"/>
 <cursor name="arrow" path="arrow.png" hotspot="1,1"/>
</resources><templates>
 <template name="Panel" background="back" size="0,0,300,300"><view size="5,5,10,10" cursor="arrow"/></template>
</templates></skin>)");

	UIWizard wizard;
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (resourceNativePath (folder), error, context)) << error.text8 ();
	// The view comes back with a reference for the caller, which adopt takes over.
	auto panel = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Panel", nullptr));
	ASSERT_TRUE (panel);
	// The template asks for 300 x 300, but its background image is 40 wide.
	EXPECT_EQ (panel->getFrame ().getWidth (), 40) << "the background bitmap's size wins";
	ASSERT_EQ (panel->countChildren (), 1);
	UView* image = panel->getChildAt (0);
	EXPECT_TRUE (image->isTypeOf ("UImage", true));
	// Whether a cursor can be made from the image may depend on the platform, so the expected
	// number of children follows the result.
	const bool hasCursor = wizard.getDescription ()->getCursor ("arrow") != nullptr;
	EXPECT_EQ (image->countChildren (), hasCursor ? 2 : 1) << "the children lie on the background image";
	if (hasCursor)
	{
		EXPECT_TRUE (image->getChildAt (0)->isTypeOf ("UCursorView")) << "the cursor view comes before its view";
	}

	// Each animation returned is a new reference for the caller; a null result needs no release.
	auto animation = IPtr<UAnimation>::adopt (wizard.getDescription ()->getAnimation ("spin", image, nullptr));
	ASSERT_TRUE (FCast<UFilmStripAnimation> (animation.get ()));
	EXPECT_EQ (animation->getRepeat (), 1);
	EXPECT_EQ (animation->getDirection (), UAnimation::kForward);
	EXPECT_EQ (wizard.getDescription ()->getAnimation ("plain", image, nullptr), nullptr) << "no film strip";
	EXPECT_EQ (wizard.getDescription ()->getAnimation ("none", image, nullptr), nullptr);
	// Without a film strip the name makes the animation of an animated bitmap.
	auto animated = adoptPtr (new UAnimatedBitmap (wizard.getDescription ()->getBitmap ("back")));
	// Assigning releases the film-strip animation held so far. The same kind of declaration that
	// gave null without an animated bitmap now yields a blend.
	animation = IPtr<UAnimation>::adopt (wizard.getDescription ()->getAnimation ("blend", image, animated.get ()));
	EXPECT_TRUE (FCast<UBlendAnimation> (animation.get ()));
	EXPECT_EQ (wizard.getDescription ()->getAnimation ("blend", image, wizard.getDescription ()->getBitmap ("back")),
	           nullptr)
	    << "a plain bitmap";
	animation = nullptr;

	// A reload reads the files again: the panel built afterwards takes the
	// new image's size.
	writeResourceImage (folder / "back.png", 64, 20, opaque);
	ASSERT_TRUE (wizard.reloadDescription (error, context)) << error.text8 ();
	auto again = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Panel", nullptr));
	EXPECT_EQ (again->getFrame ().getWidth (), 64);
	EXPECT_EQ (again->getFrame ().getHeight (), 20);
}
