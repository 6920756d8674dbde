// The shipped skin as the program reads it: every file of it read without
// an error or a warning, every define its templates place views with
// defined, every picture it names rendered into the share folder and
// decoded, the colours the track area draws with defined.
#include "app/application/pappearancepreferences.h"
#include "core/textcodec.h"
#include "editors/mixer/kpxroutingwindow.h"
#include "editors/mixerstrip/kpxmenucontrols.h"
#include "editors/mixerstrip/kpxpatcherview.h"
#include "mixer/aslotfolder.h"
#include "ui/controls/ucheckbox.h"
#include "ui/graphics/uscheme.h"
#include "mixer/kpxchannel.h"
#include "storage/fnpath.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/controls/utextdisplay.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiparser.h"
#include "ui/skins/uiwizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kBuiltSkin = fs::path (VD_SHARE_DIR) / "Skins" / "skin";

std::string fileText (const fs::path& file)
{
	std::ifstream in (file, std::ios::binary);
	return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

/** The body of the skin text's template of the name, up to its end; empty
 * when it has none. */
std::string templateBody (const std::string& text, const std::string& name)
{
	const size_t begin = text.find ("<template name=\"" + name + "\"");
	return begin == std::string::npos ? std::string () : text.substr (begin, text.find ("</template>", begin) - begin);
}

/** The skin's XML files in the repository (skin.xml and the files beside it). */
std::vector<fs::path> skinFiles ()
{
	std::vector<fs::path> files;
	for (const auto& entry : fs::directory_iterator (VD_SKIN_SOURCE_DIR))
		if (entry.path ().extension () == ".xml" && entry.path ().filename () != "aboutnames.xml")
			files.push_back (entry.path ());
	std::sort (files.begin (), files.end ());
	return files;
}

struct ReadSkin
{
	std::unique_ptr<UIDescription> description;
	std::string error;
	std::vector<std::string> warnings;
};

ReadSkin readSkin (const std::string& text)
{
	ReadSkin read;
	UIParser parser (text.data (), (int32)text.size ());
	if (!parser.parseSkin (nullptr))
	{
		String error (parser.getErrorText ()), line;
		parser.getLineText (line);
		error.toMultiByte (kCodePageUTF8);
		line.toMultiByte (kCodePageUTF8);
		read.error = std::string (error.text8 ()) + " " + line.text8 ();
	}
	read.warnings = parser.getWarnings ();
	read.description.reset (parser.takeDescription (true));
	return read;
}

} // namespace

TEST (ShippedSkin, EveryFileReadsWithoutErrorOrWarning)
{
	const std::vector<fs::path> files = skinFiles ();
	ASSERT_FALSE (files.empty ());
	for (const fs::path& file : files)
	{
		ReadSkin read = readSkin (fileText (file));
		EXPECT_EQ (read.error, "") << file;
		EXPECT_TRUE (read.warnings.empty ()) << file << ": " << (read.warnings.empty () ? "" : read.warnings.front ());
		EXPECT_TRUE (read.description) << file;
	}
}

TEST (ShippedSkin, EveryDefineATemplateUsesIsDefined)
{
	std::set<std::string> defined, used;
	const std::regex define ("<define name=\"([^\"]+)\"");
	const std::regex use ("def\\.([A-Za-z0-9_.]+)");
	for (const fs::path& file : skinFiles ())
	{
		const std::string text = fileText (file);
		for (auto it = std::sregex_iterator (text.begin (), text.end (), define); it != std::sregex_iterator (); ++it)
			defined.insert ((*it)[1]);
		for (auto it = std::sregex_iterator (text.begin (), text.end (), use); it != std::sregex_iterator (); ++it)
		{
			std::string name = (*it)[1];
			// An expression's name ends before the operator that follows it.
			while (!name.empty () && name.back () == '.')
				name.pop_back ();
			used.insert (name);
		}
	}
	for (const std::string& name : used)
		EXPECT_TRUE (defined.count (name)) << "def." << name << " is not defined";
}

TEST (ShippedSkin, TipsAreGivenAsTheReaderNamesThem)
{
	// A view's tip is its "tip"; a "tooltip" attribute is read by nothing
	// (every tip of the skin went unseen that way). A style word of that
	// name ("autotooltip") is no attribute.
	const std::regex stray ("\\stooltip=\"");
	int32 tips = 0;
	for (const fs::path& file : skinFiles ())
	{
		const std::string text = fileText (file);
		EXPECT_FALSE (std::regex_search (text, stray)) << file;
		const std::regex tip ("\\stip=\"[^\"]+\"");
		tips += int32 (std::distance (std::sregex_iterator (text.begin (), text.end (), tip), std::sregex_iterator ()));
	}
	EXPECT_GT (tips, 100) << "the skin's tips";
}

TEST (ShippedSkin, NoButtonSitsInAFontItWouldNotTake)
{
	// A "button" draws in the scheme's button font whatever the skin sets
	// around it, so among controls in a smaller font it stood out larger;
	// a titled "switch" (style "push" for a button) takes the font.
	const std::regex tag ("<(/?)(font|button)\\b[^>]*?(/?)>");
	for (const fs::path& file : skinFiles ())
	{
		const std::string text = fileText (file);
		int32 fonts = 0;
		for (auto it = std::sregex_iterator (text.begin (), text.end (), tag); it != std::sregex_iterator (); ++it)
		{
			const std::smatch& m = *it;
			if (m[2] == "font")
				fonts += m[1] == "/" ? -1 : (m[3] == "/" ? 0 : 1);
			else if (m[1] != "/")
			{
				EXPECT_EQ (fonts, 0) << file << ": " << m.str ();
			}
		}
	}
}

TEST (ShippedSkin, EveryPictureItNamesIsRenderedAndDecodes)
{
	int32 pictures = 0;
	for (const fs::path& file : skinFiles ())
	{
		ReadSkin read = readSkin (fileText (file));
		ASSERT_TRUE (read.description) << file;
		std::vector<FTagNode*> nodes (read.description->getResources ()->getChildren ().begin (),
		                              read.description->getResources ()->getChildren ().end ());
		for (size_t i = 0; i < nodes.size (); i++)
		{
			FTagNode* node = nodes[i];
			for (FTagNode* child : node->getChildren ())
				nodes.push_back (child);
			if (!node->isOfType (kTagBitmap))
				continue;
			auto* bitmapNode = static_cast<FBitmapNode*> (node);
			// A section or strip of another bitmap resource names it.
			if (read.description->findResource (bitmapNode->path.c_str (), kTagBitmap))
				continue;
			const fs::path picture = kBuiltSkin / bitmapNode->path;
			ASSERT_TRUE (fs::exists (picture)) << node->name << ": " << picture;
			FNPath path;
			path.setNativePath (picture.string ().c_str ());
			UBitmap bitmap (path);
			EXPECT_GT (bitmap.getWidth (), 0) << node->name;
			EXPECT_GT (bitmap.getHeight (), 0) << node->name;
			if (node->getType () == kTagFilmstrip)
			{
				const int32 frames = static_cast<FFilmStripNode*> (node)->frameCount;
				EXPECT_GT (frames, 0) << node->name;
				EXPECT_EQ (bitmap.getHeight () % std::max (frames, 1), 0) << node->name << ": frames of equal height";
			}
			pictures++;
		}
	}
	EXPECT_GT (pictures, 0);
	// The splash screen and the about box have their pictures too.
	for (const char* resource : {"bmp01000.png", "bmp01001.png"})
		EXPECT_TRUE (fs::exists (fs::path (VD_SHARE_DIR) / "Resources" / resource)) << resource;
}

TEST (ShippedSkin, TitledSwitchesShowTheirPictureWhole)
{
	// A titled switch draws its picture from the frame's corner as large as
	// its view: narrower than the picture its right edge is cut (the mixer
	// strip's "Rec" and "Mon" ran into each other and to the strip's edge),
	// taller than one frame it shows a strip of the next frame below. An
	// on/off switch's picture has four frames: off, off pressed, on, on
	// pressed.
	const std::string text = fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml");
	const std::regex bitmapTag ("<bitmap name=\"(\\w+)\" path=\"([^\"]+)\"");
	std::map<std::string, std::string> paths;
	for (auto it = std::sregex_iterator (text.begin (), text.end (), bitmapTag); it != std::sregex_iterator (); ++it)
		paths[(*it)[1]] = (*it)[2];
	const std::regex switchTag ("<switch [^>]*?bitmap=\"(\\w+)\" title=\"([^\"]+)\" style=\"onoff\" "
	                            "size=\"\\d+,\\d+,(\\d+),(\\d+)\"");
	int32 switches = 0;
	for (auto it = std::sregex_iterator (text.begin (), text.end (), switchTag); it != std::sregex_iterator (); ++it)
	{
		const std::string bitmap = (*it)[1], title = (*it)[2];
		const int32 width = std::atoi ((*it)[3].str ().c_str ()), height = std::atoi ((*it)[4].str ().c_str ());
		ASSERT_TRUE (paths.count (bitmap)) << bitmap;
		FNPath path;
		path.setNativePath ((kBuiltSkin / paths[bitmap]).string ().c_str ());
		UBitmap picture (path);
		ASSERT_GT (picture.getWidth (), 0) << bitmap;
		const int32 line = int32 (std::count (text.begin (), text.begin () + it->position (), '\n') + 1);
		EXPECT_GE (width, picture.getWidth ()) << "\"" << title << "\" (line " << line << "): its right edge cut";
		EXPECT_LE (height, picture.getHeight () / 4) << "\"" << title << "\" (line " << line << "): the next frame below";
		switches++;
	}
	EXPECT_GE (switches, 8) << "the track header's, the inspector's and the mixer strip's switches";
}

// The track area shades the cycle between the locators with the scheme's
// "cycleShade", the colour the "Work Area" preferences blend towards: a
// skin without it leaves the fill at its fallback, which does not show on
// the work area.
TEST (ShippedSkin, TheCycleShadeIsAColourThatStandsOutOfTheWorkArea)
{
	ReadSkin read = readSkin (fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml"));
	ASSERT_TRUE (read.description);
	UColor shade, workArea;
	ASSERT_TRUE (read.description->getColor ("cycleShade", shade)) << "the scheme has no \"cycleShade\"";
	ASSERT_TRUE (read.description->getColor ("workarea", workArea));
	const auto channel = [] (uint32 argb, int shift) { return int ((argb >> shift) & 0xFF); };
	int distance = 0;
	for (int shift : {0, 8, 16})
		distance += std::abs (channel (shade.getARGB (), shift) - channel (workArea.getARGB (), shift));
	EXPECT_GT (distance, 96) << "the shade at 40 % would hardly differ from the work area";
}

// Every colour the "Work Area" preferences blend the work area towards is
// in the scheme: a missing one blends towards nothing and writes a colour
// the grids and lanes never asked for.
TEST (ShippedSkin, TheSchemeHasEveryColourTheWorkAreaPageBlendsTowards)
{
	ReadSkin read = readSkin (fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml"));
	ASSERT_TRUE (read.description);
	std::vector<std::string> names {"workareadark", "drumBGLaneColor"};
	for (int32 row = 0; row < PPrefWorkspaceLook::kNumRows; row++)
		names.push_back (PPrefWorkspaceLook::rowInfo (row).skinColor);
	for (const std::string& name : names)
	{
		UColor color;
		EXPECT_TRUE (read.description->getColor (name.c_str (), color)) << "the scheme has no \"" << name << "\"";
	}
}

TEST (ShippedSkin, InfoLineFieldsStandApartEachAfterAWord)
{
	// The info lines are one row of fields, each after its label: no two
	// of their views overlap, and two fields never stand side by side
	// without a word between them (the range's "Tracks 2 5" read as one
	// number; it is "Tracks 2 to 5").
	const std::string text = fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml");
	const std::regex templ ("<template name=\"([A-Za-z]*Info[A-Za-z]*)\" size=\"0,0,\\d+,def\\.field\\.height\"[^>]*>");
	const std::regex item ("<(label|edit|control|optmenu|text|valuebox)\\s[^>]*?size=\"(\\d+),0,(\\d+),");
	int32 lines = 0;
	for (auto it = std::sregex_iterator (text.begin (), text.end (), templ); it != std::sregex_iterator (); ++it)
	{
		const std::string name = (*it)[1];
		const size_t begin = size_t (it->position () + it->length ());
		const std::string body = text.substr (begin, text.find ("</template>", begin) - begin);
		struct Item
		{
			int32 left, right;
			bool label;
		};
		std::vector<Item> items;
		for (auto i = std::sregex_iterator (body.begin (), body.end (), item); i != std::sregex_iterator (); ++i)
		{
			const int32 left = std::atoi ((*i)[2].str ().c_str ());
			items.push_back ({left, left + std::atoi ((*i)[3].str ().c_str ()), (*i)[1] == "label"});
		}
		std::sort (items.begin (), items.end (), [] (const Item& a, const Item& b) { return a.left < b.left; });
		for (size_t k = 1; k < items.size (); k++)
		{
			EXPECT_LE (items[k - 1].right, items[k].left) << name << ": the views at " << items[k - 1].left << " and "
			                                              << items[k].left << " overlap";
			EXPECT_TRUE (items[k - 1].label || items[k].label)
			    << name << ": the fields at " << items[k - 1].left << " and " << items[k].left << " have no word between";
		}
		lines++;
	}
	EXPECT_GE (lines, 4) << "the info lines of the skin";
}

TEST (ShippedSkin, EquipmentPopupsNameTheirAxesWithTheirUnits)
{
	// The enlarged displays label their grid with bare numbers: the popup
	// names each axis with its unit, the vertical one above the display and
	// the horizontal one below it, both inside the popup and clear of the
	// display.
	const std::string text = fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml");
	struct Popup
	{
		const char* name;
		const char* vertical;
		const char* horizontal;
	};
	const Popup popups[] = {{"CompressorDisplayPopup", "Output (dB)", "Input (dB)"},
	                        {"EqualizerDisplayPopup", "Gain (dB)", "Frequency (Hz)"},
	                        {"InputFilterDisplayPopup", "Gain (dB)", "Frequency (Hz)"}};
	const std::regex sized ("size=\"(\\d+),(\\d+),(\\d+),(\\d+)\"");
	auto rectOf = [&] (const std::string& element) {
		std::smatch m;
		std::array<int, 4> r {};
		if (std::regex_search (element, m, sized))
			for (int k = 0; k < 4; k++)
				r[size_t (k)] = std::atoi (m[k + 1].str ().c_str ());
		return r; // left, top, width, height
	};
	for (const Popup& popup : popups)
	{
		SCOPED_TRACE (popup.name);
		const std::string body = templateBody (text, popup.name);
		ASSERT_FALSE (body.empty ());
		const auto element = [&] (const std::string& start) {
			const size_t at = body.find (start);
			return at == std::string::npos ? std::string () : body.substr (at, body.find ('>', at) - at);
		};
		const std::string display = element ("<view name=\"" + std::string (popup.name).substr (0, std::strlen (popup.name) - 5));
		const std::string above = element (std::string ("<label name=\"") + popup.vertical + "\"");
		const std::string below = element (std::string ("<label name=\"") + popup.horizontal + "\"");
		ASSERT_FALSE (display.empty ());
		ASSERT_FALSE (above.empty ()) << "no " << popup.vertical;
		ASSERT_FALSE (below.empty ()) << "no " << popup.horizontal;
		const auto whole = rectOf (body), d = rectOf (display), a = rectOf (above), b = rectOf (below);
		EXPECT_LE (a[1] + a[3], d[1]) << "the vertical axis's name above the display";
		EXPECT_GE (b[1], d[1] + d[3]) << "the horizontal axis's name below it";
		EXPECT_LE (b[1] + b[3], whole[3]) << "inside the popup";
	}
}

namespace {

/** The relative luminance of a colour, as contrast ratios weigh it. */
double skinLuminance (const UColor& c)
{
	auto linear = [] (uint32 channel) {
		const double v = double (channel & 0xFF) / 255.;
		return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
	};
	const uint32 argb = c.getARGB ();
	return 0.2126 * linear (argb >> 16) + 0.7152 * linear (argb >> 8) + 0.0722 * linear (argb);
}

/** The contrast ratio of two colours (1 to 21; text reads from 4.5). */
double skinContrast (const UColor& a, const UColor& b)
{
	const double x = skinLuminance (a), y = skinLuminance (b);
	return (std::max (x, y) + 0.05) / (std::min (x, y) + 0.05);
}

} // namespace

TEST (ShippedSkin, TheRoutingDiagramTakesItsColoursFromTheSkin)
{
	// The routing window drew light grey boxes with black texts and lines
	// on the dark skin. With the skin's colours its back is dark, every box
	// dark with a light text that reads on it, every line seen on the back.
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	{
		const std::string plain = R"(<skin><scheme><color name="labelcolor" value="#C5CDD7"/></scheme></skin>)";
		String error, context;
		ASSERT_TRUE (wizard.loadSkinText (plain.c_str (), int32 (plain.size ()), false, error, context));
		const KpxRoutingView::Palette colors = KpxRoutingView::palette ();
		EXPECT_FALSE (colors.fromSkin) << "a skin without the box colours keeps the plain diagram";
		EXPECT_EQ (colors.chainText.getARGB (), 0xFF000000u);
		EXPECT_EQ (KpxRoutingView::fillOf (1, -1, colors).getARGB (), 0xFFFF6464u);
	}
	const std::string text = fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml");
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), int32 (text.size ()), false, error, context));
	const KpxRoutingView::Palette colors = KpxRoutingView::palette ();
	ASSERT_TRUE (colors.fromSkin);
	EXPECT_LT (skinLuminance (colors.back), 0.05) << "the back is dark";
	struct Box
	{
		int32 kind, channelKind;
	};
	const Box boxes[] = {{1, -1},
	                     {2, -1},
	                     {10, -1},
	                     {11, -1},
	                     {0, KPXChannel::kAudioChannel},
	                     {0, KPXChannel::kGroupChannel},
	                     {0, KPXChannel::kEffectChannel},
	                     {0, KPXChannel::kInputChannel},
	                     {0, KPXChannel::kOutputChannel},
	                     {0, -1}};
	for (const Box& box : boxes)
	{
		SCOPED_TRACE (testing::Message () << "column kind " << box.kind << ", channel kind " << box.channelKind);
		const UColor fill = KpxRoutingView::fillOf (box.kind, box.channelKind, colors);
		EXPECT_LT (skinLuminance (fill), 0.1) << "a dark box";
		EXPECT_GE (skinContrast (colors.text, fill), 4.5) << "its name reads (4.5 : 1, as for any text)";
	}
	EXPECT_GE (skinContrast (colors.chainText, colors.chainFill), 4.5) << "a chain box's text reads";
	for (const UColor& line : {colors.line, colors.input, colors.output, colors.frame})
		EXPECT_GE (skinContrast (line, colors.back), 3.) << "a line seen on the back";
	UIWizard::setCurrent (previous);
}

TEST (ShippedSkin, TheMissingPortsUnmappedReadsOnTheList)
{
	// The missing-ports dialog's "Unmapped" in plain red came to about
	// 4.3 : 1 on the list's back; the skin's red reads as any text does.
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml");
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), int32 (text.size ()), false, error, context));
	UIDescription* skin = wizard.getDescription ();
	ASSERT_NE (skin, nullptr);
	UColor red, back, plain;
	EXPECT_TRUE (skin->getColor ("unmappedPortColor", red));
	EXPECT_TRUE (skin->getColor ("listback", back));
	plain.setNamed (12);
	EXPECT_GE (skinContrast (red, back), 4.5) << "it reads on the list";
	EXPECT_LT (skinContrast (plain, back), 4.5) << "the plain red, which it replaces, did not";
	EXPECT_GT ((red.getARGB () >> 16) & 0xFF, 2 * ((red.getARGB () >> 8) & 0xFF)) << "still red";
	UIWizard::setCurrent (previous);
}

namespace {

/** An info line of the shipped skin as wide as a laptop's and a desktop's
 * project window: the name field takes every pixel beyond the line's least
 * (its template's width), every other field keeps its width, the last one
 * stays whole, and the lock box holds "Position" whole and shortens a
 * longer list, the tooltip telling it. The least fits beside the inspector
 * on a 1024-pixel screen: the line ran past the window's edge there, its
 * lock box cut. A name as long as the one given (six pixels a character, a
 * few for the field's margins) reads whole at 1024 pixels. */
void expectTheNameTakesTheSpareWidth (const char8* templateName, const std::string& longName)
{
	SCOPED_TRACE (templateName);
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	ASSERT_TRUE (uitest::loadSkinFile (wizard, (kBuiltSkin / "skin.xml").string (), error)) << error;
	auto line = IPtr<UBaseView>::adopt (wizard.createTemplateView (templateName, nullptr));
	auto* view = line ? FCast<UView> (line.get ()) : nullptr;
	ASSERT_NE (view, nullptr);
	const int32 least = view->getFrame ().getWidth ();
	UView* name = nullptr;
	UView* locked = nullptr;
	for (UView* child : view->getChildren ())
		if (child->getName () == u"name")
			name = child;
		else if (child->getName () == u"locked")
			locked = child;
	ASSERT_TRUE (name && locked);
	const uint32 shortened = UTextDisplay::kFitString | UTextDisplay::kAutoTooltip;
	for (UView* field : {name, locked})
	{
		auto* text = FCast<UTextDisplay> (field);
		ASSERT_NE (text, nullptr);
		EXPECT_EQ (text->getStyle () & shortened, shortened) << "shortened, the tooltip telling it whole";
	}
	// "Position" in the field's font (about 7 pixels a character), the
	// menu's mark and its margins.
	EXPECT_GE (locked->getFrame ().getWidth (), 8 * 7 + 24) << "one lock's word whole";
	// The window on a 1024-pixel screen is 1022 wide inside its frame; the
	// inspector ("inspector.w") takes 160 of it.
	constexpr int32 kBesideTheInspector = 1022 - 160;
	EXPECT_LE (least, kBesideTheInspector) << "every field whole beside the inspector at 1024 pixels";
	std::vector<int32> widths;
	for (UView* child : view->getChildren ())
		widths.push_back (child->getFrame ().getWidth ());
	const int32 nameLeast = name->getFrame ().getWidth ();
	const int32 margin = least - locked->getFrame ().right;
	EXPECT_GE (margin, 0);
	for (const int32 width : {1024, 1600})
	{
		view->setFrame (URect (0, 0, width, view->getFrame ().getHeight ()), false);
		EXPECT_EQ (name->getFrame ().getWidth (), nameLeast + width - least) << width;
		for (size_t i = 0; i < widths.size (); i++)
		{
			if (UView* child = view->getChildren ()[i]; child != name)
			{
				EXPECT_EQ (child->getFrame ().getWidth (), widths[i]) << width << ": a field keeps its width";
			}
		}
		EXPECT_EQ (locked->getFrame ().right, width - margin) << width << ": the last field whole";
		EXPECT_GE (name->getFrame ().getWidth (), int32 (6 * longName.size () + 8)) << width << ": the name whole";
	}
	UIWizard::setCurrent (previous);
}

} // namespace

TEST (ShippedSkin, TheStripsInsertSlotsHoldTheBuiltInPluginsWhole)
{
	// A mixer strip's insert slot shows its plug-in's name in the font the
	// skin sets around it: in the strip's label font the built-in
	// compressor read "ChannelComprssr", its spaces and vowels dropped.
	// The slots' class as the program registers it at start-up.
	ASSERT_TRUE (registerMenuControlClasses ());
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	ASSERT_TRUE (uitest::loadSkinFile (wizard, (kBuiltSkin / "skin.xml").string (), error)) << error;
	auto strip = IPtr<UBaseView>::adopt (wizard.createTemplateView ("KPXChannelInsertStrip", nullptr));
	auto* view = strip ? FCast<UView> (strip.get ()) : nullptr;
	ASSERT_NE (view, nullptr);
	int32 slots = 0;
	for (UView* child : view->getChildren ())
		if (auto* slot = FCast<KPXMenuControl> (child))
		{
			for (const auto& [name, shown] : {std::pair {"Channel EQ", u"Channel EQ"}, std::pair {"Input Filter", u"Input Filter"},
			                                  std::pair {"Channel Compressor", u"Channel Compressor"}})
			{
				EXPECT_LE (slot->getFont ().getStringWidth (shown), slot->getFrame ().getWidth ())
				    << name << " in slot " << slots + 1;
			}
			slots++;
		}
	EXPECT_EQ (slots, 4);
	UIWizard::setCurrent (previous);
}

namespace {

/** A dialog scheme whose check box is a cross box: which kind a view built
 * in code takes shows whether it asked the scheme. */
class CrossBoxScheme : public UScheme
{
public:
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override
	{
		if (kind == 2)
			return new UCrossBox (rect, value, text ? text : u"");
		return UScheme::createControl (kind, rect, style, value, text);
	}
};

} // namespace

TEST (ShippedSkin, TheRoutingEditorsLinkIsTheDialogsCheckBox)
{
	// The routing editor's "Link" was a drawn 8-pixel box, a dim speck
	// beside its row buttons; it is the dialog scheme's check box, the
	// skin's picture, as in the other dialogs built in code. (The editor
	// takes its pictures from the skin's folder.)
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	ASSERT_TRUE (uitest::loadSkinFolder (wizard, kBuiltSkin.string (), error)) << error;
	IPtr<UScheme> before = IPtr<UScheme>::share (UScheme::getDialog ());
	auto scheme = IPtr<UScheme>::adopt (new CrossBoxScheme);
	UScheme::setDialog (scheme.get ());
	{
		auto slot = IPtr<APluginSlot>::adopt (new APluginSlot);
		KPXPatcherEditor editor (slot.get ());
		UView* link = nullptr;
		for (UView* child : editor.getChildren ())
			if (child->getName () == u"Link")
				link = child;
		ASSERT_NE (link, nullptr);
		EXPECT_NE (FCast<UCrossBox> (link), nullptr) << "the dialog scheme's check box";
	}
	UScheme::setDialog (before.get ());
	UIWizard::setCurrent (previous);
}

TEST (ShippedSkin, OneThingHasOneNameInEveryWindow)
{
	// A template's words for a thing another window names already: the
	// settings called the time-code reader's port "MIDI Input" under "Time
	// Code", the Synchronization Setup "MTC Input" (and "Timecode"); the
	// record panel called the info line's "Record Time" "Remaining Time";
	// the project's formats said "Bit Depth" and "24 bit" where the format
	// menus say "Sample Width" and "24 Bit". Each row: the template, the
	// text it has, the one it no longer has.
	const std::string skin = fileText (fs::path (VD_SKIN_SOURCE_DIR) / "skin.xml");
	const auto label = [] (const char* name) { return std::string ("<label name=\"") + name + "\""; };
	const struct
	{
		const char* window;
		std::string has, hasNot;
	} rows[] = {
	    {"VXSettingsDialog", label ("MTC Input"), label ("MIDI Input")},
	    {"VXSettingsDialog", label ("Timecode"), label ("Time Code")},
	    {"VXRecordPanel", label ("Record Time"), label ("Remaining Time")},
	    {"ArrangementSetupDialog", label ("Sample Width"), label ("Bit Depth")},
	    {"VXSettingsProjectFormat", label ("Sample Width"), label ("Bit Depth")},
	    {"AudioExportDialog", "tip=\"Sample width\"", "tip=\"Bit depth\""},
	    {"VXAudioMixdown", "24 Bit, 44.1 kHz", "24 bit"},
	};
	for (const auto& row : rows)
	{
		const std::string body = templateBody (skin, row.window);
		ASSERT_FALSE (body.empty ()) << row.window;
		EXPECT_NE (body.find (row.has), std::string::npos) << row.window << ": " << row.has;
		EXPECT_EQ (body.find (row.hasNot), std::string::npos) << row.window << ": " << row.hasNot;
	}
}

TEST (ShippedSkin, TheTakeInfoLineGivesItsSpareWidthToTheName)
{
	expectTheNameTakesTheSpareWidth ("InfoLineAudioEvent", "Concert - Band - Track 001_01");
}

TEST (ShippedSkin, TheMarkerInfoLineGivesItsSpareWidthToTheName)
{
	// The marker's line as the takes': a marker named for a song and its
	// part reads whole on a laptop's screen.
	expectTheNameTakesTheSpareWidth ("MarkerInfoView", "Second Set - Encore - Outro");
}
