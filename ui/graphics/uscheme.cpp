/*
 * Holds a look for the user interface: colours, sizes and fonts reached by index, extra colours
 * reached by name, and the drawings and controls made with them. The constructor fills only the
 * sizes from the built-in tables; reset fills colours and fonts, and loadFromSkin then overwrites
 * the entries a skin section names. The drawings fetch pens, brushes and fonts through the getters
 * and paint into the given port. UDelegatingScheme answers from its parent or the current scheme
 * and falls back to its own tables. Process-wide slots hold counted references, and
 * USchemeOverrideScope swaps one of them for the length of a scope.
 */
#include "ui/graphics/uscheme.h"
#include "ui/graphics/udialogscheme.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/uradiogroup.h"
#include "ui/controls/uscrollbar.h"
#include "ui/controls/uprogressbar.h"
#include "ui/controls/uslider.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uthemedrawing.h"
#include "platform/graphics/ithemedrawing.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"

#include <cstring>

DEFINE_FCLASS (USkinColorEntry, &CmObject::metaClass, 1);
DEFINE_FCLASS (UScheme, &CmObject::metaClass, 1);
DEFINE_FCLASS (USystemScheme, &UScheme::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UDelegatingScheme, &UScheme::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UDialogScheme, &UDelegatingScheme::metaClass, 1);

// Process-wide slots, null until set. They are plain pointers, so replace has to do the reference
// counting for them.
UScheme* UScheme::defaultScheme = nullptr;
UScheme* UScheme::currentScheme = nullptr;
UScheme* UScheme::overrideScheme = nullptr;
UScheme* UScheme::systemScheme = nullptr;
UScheme* UScheme::dialogScheme = nullptr;

namespace {

// The colour table: name, named-table colour, platform system colour (0:
// none).
constexpr struct
{
	// Row order is slot order: findColorIndex returns the row number, and the enum below and the
	// literal indexes 17, 25 and 30 count on it. A row put in the middle shifts the ones after it.
	const char8* name;
	int32 named;
	int32 system;
} kColors[UScheme::kNumColors] = {
    {"buttonface", 4, 4},         {"buttonhilight", 1, 6},       {"buttontop", 1, 7},
    {"buttonbottom", 8, 8},       {"buttontop2", 1, 7},          {"buttonbottom2", 10, 9},
    {"frame", 0, 0},              {"frametop", 1, 0},            {"framebottom", 7, 0},
    {"frame2", 0, 0},             {"frametop2", 1, 0},           {"framebottom2", 7, 0},
    {"datafieldback", 1, 28},     {"datafieldfore", 0, 29},      {"datafieldforeinactive", 7, 11},
    {"datafieldtop", 10, 7},      {"datafieldbottom", 1, 8},     {"windowback", 4, 0},
    {"dialogback", 4, 0},         {"panelback", 4, 0},           {"labelcolor", 0, 29},
    {"labelcolorinactive", 7, 11}, {"workarea", 3, 0},           {"multipane", 3, 0},
    {"focus", 9, 16},             {"select", 12, 20},            {"text", 0, 29},
    {"textselect", 0, 25},        {"listback", 1, 4},            {"listfore", 0, 5},
    {"listselect", 5, 20},        {"listselecttext", 0, 21},     {"tooltipback", 25, 0},
    {"tooltipfore", 0, 0},        {"menuback", 4, 0},            {"hyperlink", 18, 0},
    {"preferenceheader", 9, 0},   {"sortmarker", 7, 0},          {"datafieldledback", 0, 0},
    {"progressbar", 18, 0},
};

// The system colour that "select" and "listselect" take last: the primary
// highlight.
constexpr int32 kPrimaryHighlight = 33;

// Starting sizes in slot order. The constructor copies them; resetFonts later replaces rows 6 and
// 12 with theme metrics, so the 15 and 23 given here hold only until then.
constexpr struct
{
	const char8* name;
	int32 value;
} kSizes[UScheme::kNumSizes] = {
    {"margin", 8},
    {"buttonheight", 28},
    {"buttonwidth", 82},
    {"datafieldheight", 20},
    {"datafieldwidth", 80},
    {"datafieldborder", 2},
    {"scrollbarwidth", 15},
    {"listrowheight", 14},
    {"radiobuttonheight", 18},
    {"checkboxheight", 18},
    {"texteditframe", 2},
    {"listboxframe", 2},
    {"tabheight", 23},
    {"tabwidth", 50},
    {"taboverlap", 3},
    {"columnheaderheight", 16},
    {"columnheaderspacing", 0},
    {"expansionboxwidth", 11},
    {"expansionboxheight", 11},
    {"dlg.inset", 8},
    {"dlg.btn.inset.h", 8},
    {"dlg.btn.inset.v", 8},
    {"dlg.btn.spacing", 8},
    {"dlg.btn.sizer.inset", 15},
};

// The font table: name, face (the platform's sans-serif or monospaced
// family), size in points, style bits (1 bold).
constexpr struct
{
	// The name is what a skin's font entry is matched by; face, size and style are read by
	// resetFonts alone.
	const char8* name;
	const char16* face;
	int32 size;
	uint16 style;
} kFonts[UScheme::kNumFonts] = {
    {"message", u"Sans", 12, 0},         {"label", u"Sans", 11, 0},       {"smalllabel", u"Sans", 10, 0},
    {"tinylabel", u"Sans", 9, 0},        {"largelabel", u"Sans", 12, 0},  {"data", u"Sans", 11, 1},
    {"smalldata", u"Sans", 10, 1},       {"largedata", u"Sans", 13, 1},   {"dataXL", u"Sans", 16, 1},
    {"monospaced", u"Monospace", 12, 0}, {"smallmonospaced", u"Monospace", 10, 0}, {"list", u"Sans", 11, 0},
    {"tab", u"Sans", 12, 0},             {"column", u"Sans", 11, 0},
};

// Scheme indexes the drawings use.
enum : int32
{
	// Each value is a row number: kButtonBottom is 3 because "buttonbottom" is the fourth colour
	// row. kLabelFont and kDataFont count rows of the font table, kMarginSize those of the size
	// table.
	kButtonBottom = 3,
	kButtonTop2 = 4,
	kFrameTop = 7,
	kFrameBottom = 8,
	kDataFieldBack = 12,
	kDataFieldFore = 13,
	kDataFieldTop = 15,
	kDataFieldBottom = 16,
	kWindowBack = 17,
	kLabelFont = 1,
	kDataFont = 5,
	kMarginSize = 0,
};

// Named colours of the plain scroll-view frames.
constexpr int32 kDarkEdge = 11;
constexpr int32 kLightEdge = 1;

// The named-table blue of progress bars.
constexpr int32 kNamedBlue = 18;

// Exact, case-sensitive search from the top. A null name gives -1, the same answer as an unknown
// one.
template <class Table> int32 findName (const Table& table, const char8* name)
{
	if (name)
		for (int32 i = 0; i < int32 (std::size (table)); i++)
			if (std::strcmp (table[i].name, name) == 0)
				return i;
	return -1;
}

template <class Table> const char8* nameOf (const Table& table, int32 index)
{
	return index >= 0 && index < int32 (std::size (table)) ? table[index].name : nullptr;
}

// Maps an index outside the table to slot 0, so the getters can return a reference for every
// input. A -1 from findColorIndex ends up as "buttonface".
int32 colorSlot (int32 index)
{
	return index >= 0 && index < UScheme::kNumColors ? index : 0;
}

int32 fontSlot (int32 index)
{
	return index >= 0 && index < UScheme::kNumFonts ? index : 0;
}

void line (UDrawPort& port, int32 x1, int32 y1, int32 x2, int32 y2)
{
	port.moveTo (UPoint (x1, y1));
	port.lineTo (UPoint (x2, y2));
}

/** A polyline through three points. */
void polyline (UDrawPort& port, int32 x1, int32 y1, int32 x2, int32 y2, int32 x3, int32 y3)
{
	port.moveTo (UPoint (x1, y1));
	port.lineTo (UPoint (x2, y2));
	port.lineTo (UPoint (x3, y3));
}

/** Deletes the section's children of exactly the type. */
void deleteChildrenOfType (FTagNode* section, int32 type)
{
	// The children to go are collected first, because removing one while walking getChildren would
	// change the list under the loop. Each is detached before it is deleted, so the section keeps
	// no pointer to it.
	std::vector<FTagNode*> doomed;
	for (FTagNode* child : section->getChildren ())
		if (child && child->getType () == type)
			doomed.push_back (child);
	for (FTagNode* child : doomed)
	{
		section->removeChild (child);
		delete child;
	}
}

/** Letters, digits and '-' join a word ("sat50" is not "sat"). */
bool isWordCharacter (char8 c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

/** Whether the word stands in the text with no letter or '-' touching it. */
bool hasWholeWord (const char8* text, const char8* word)
{
	const size_t length = std::strlen (word);
	// A rejected hit moves the search on by one character: in "sat50 sat" the first "sat" fails on
	// the '5' after it and the second is accepted. Reading at[length] stays in bounds, as it is at
	// most the terminating zero.
	for (const char8* at = std::strstr (text, word); at; at = std::strstr (at + 1, word))
	{
		const bool before = at > text && isWordCharacter (at[-1]);
		const bool after = isWordCharacter (at[length]);
		if (!before && !after)
			return true;
	}
	return false;
}

} // namespace

//--- USkinColorEntry, construction --------------------------------------------

UScheme::UScheme ()
{
	// Only the sizes come from a table here; colours and fonts get their table values in reset.
	for (int32 i = 0; i < kNumSizes; i++)
		sizes[i] = kSizes[i].value;
}

UScheme::UScheme (const UScheme& other) : CmObject (other), namedColors (other.namedColors)
{
	for (int32 i = 0; i < kNumColors; i++)
	{
		pens[i] = other.pens[i];
		brushes[i] = other.brushes[i];
		groupBits[i] = other.groupBits[i];
	}
	for (int32 i = 0; i < kNumFonts; i++)
		fonts[i] = other.fonts[i];
	for (int32 i = 0; i < kNumSizes; i++)
		sizes[i] = other.sizes[i];
}

UScheme::~UScheme ()
{
	// Done in the base destructor, so a derived scheme that registers itself, as USystemScheme
	// does, needs no call of its own.
	forgetScheme (this);
}

//--- Getters and setters ------------------------------------------------------

const UColor& UScheme::getColor (int32 index)
{
	// The colour is read from the brush; setColor and resetColors write pen and brush together to
	// keep the two equal. Recolouring a pen through the reference from getPen does not change this
	// answer.
	return brushes[colorSlot (index)].color;
}

UBrush& UScheme::getBrush (int32 index)
{
	return brushes[colorSlot (index)];
}

UPen& UScheme::getPen (int32 index)
{
	return pens[colorSlot (index)];
}

UFont& UScheme::getFont (int32 index)
{
	return fonts[fontSlot (index)];
}

// On a miss the colour is left as it was and false is returned; the three getNamedColorOr helpers
// set their fallback on that answer.
bool UScheme::getNamedColor (const char8* name, UColor& color)
{
	if (!name)
		return false;
	for (const USkinColorEntry& entry : namedColors)
		if (entry.name == name)
		{
			color = entry.color;
			return true;
		}
	return false;
}

// Unlike a colour or font, an unknown size has no fallback slot: it reads as 0, and setSize
// ignores it.
int32 UScheme::getSize (int32 index)
{
	return index >= 0 && index < kNumSizes ? sizes[index] : 0;
}

// A null scheme gives the built-in table value, so a button can be measured before a scheme
// exists.
int32 UScheme::dialogButtonHeight (UScheme* scheme)
{
	return scheme ? scheme->getSize (kButtonHeightSize) : kSizes[kButtonHeightSize].value;
}

int32 UScheme::dialogButtonWidth (UScheme* scheme)
{
	return scheme ? scheme->getSize (kButtonWidthSize) : kSizes[kButtonWidthSize].value;
}

void UScheme::setSize (int32 index, int32 value)
{
	if (index >= 0 && index < kNumSizes)
		sizes[index] = value;
}

void UScheme::setColor (int32 index, const UColor& color, int32 bits)
{
	// A bad index is dropped here rather than mapped to slot 0 as in the getters; otherwise a
	// stray write would recolour "buttonface".
	if (index < 0 || index >= kNumColors)
		return;
	pens[index].color = color;
	brushes[index].color = color;
	groupBits[index] = bits;
}

int32 UScheme::getGroupBits (int32 index) const
{
	return index >= 0 && index < kNumColors ? groupBits[index] : 0;
}

void UScheme::setNamedColor (const char8* name, const UColor& color, int32 bits)
{
	if (!name)
		return;
	// An existing name is recoloured in place, so a name has one entry and the first match in
	// getNamedColor is the only one.
	for (USkinColorEntry& entry : namedColors)
		if (entry.name == name)
		{
			entry.color = color;
			return;
		}
	namedColors.emplace_back (name, color, bits);
}

void UScheme::getNamedColorOr (const char8* name, int32 namedIndex, UColor& color)
{
	if (!getNamedColor (name, color))
		color.setNamed (namedIndex);
}

void UScheme::getNamedColorOrScheme (const char8* name, int32 schemeIndex, UColor& color)
{
	if (!getNamedColor (name, color))
		color = getColor (schemeIndex);
}

void UScheme::getNamedColorOrARGB (const char8* name, uint32 argb, UColor& color)
{
	if (!getNamedColor (name, color))
		color.setARGB (argb);
}

// Drops the named colours and refills table colours and fonts. Sizes keep what a skin or setSize
// gave them, apart from slots 6 and 12, which resetFonts sets again.
bool UScheme::reset ()
{
	namedColors.clear ();
	resetColors ();
	resetFonts ();
	return true;
}

void UScheme::matchPlatformLook (UScheme& scheme)
{
	// Slot 17, "windowback", decides the look. The weights add up to 1, so a grey gives its own
	// share: 0xC0C0C0 gives 192 / 255 = 0.75 and counts as light, 0x202020 gives 0.13 and counts
	// as dark.
	const uint32 ground = scheme.getColor (17).getARGB ();
	const double luminance =
	    (0.299 * ((ground >> 16) & 0xFF) + 0.587 * ((ground >> 8) & 0xFF) + 0.114 * (ground & 0xFF)) / 255.0;
	const auto look = luminance <= 0.5 ? Graphics::ThemeAppearance::kDark : Graphics::ThemeAppearance::kLight;
	if (look == Graphics::getThemeAppearance ())
		return;
	// The look is switched first, so that resetColors reads the system colours under the new look.
	// The scheme passed in is spared, because a reset would overwrite the very colours it was
	// judged by.
	Graphics::setThemeAppearance (look);
	if (systemScheme && systemScheme != &scheme)
		systemScheme->resetColors ();
}

bool UScheme::resetColors ()
{
	for (int32 i = 0; i < kNumColors; i++)
	{
		// The named colour is the base, and a nonzero system number is then applied over it.
		// "frame", with system 0, simply keeps named colour 0.
		UColor color (int (kColors[i].named));
		if (kColors[i].system != 0)
			UColor::fromSystemColor (color, kColors[i].system);
		pens[i].color = color;
		brushes[i].color = color;
	}
	// Slots 25 and 30, "select" and "listselect", have to be set after the loop, which has just
	// given them system colour 20.
	UColor highlight;
	UColor::fromSystemColor (highlight, kPrimaryHighlight);
	for (int32 i : {25, 30})
	{
		pens[i].color = highlight;
		brushes[i].color = highlight;
	}
	return true;
}

bool UScheme::resetFonts ()
{
	for (int32 i = 0; i < kNumFonts; i++)
	{
		fonts[i].setColor (UColor (0));
		fonts[i].setFace (ConstString (kFonts[i].face));
		fonts[i].setSize (kFonts[i].size);
		fonts[i].setStyle (kFonts[i].style);
	}
	// "scrollbarwidth" and "tabheight" follow the platform theme instead of the table. A skin's
	// values for them must therefore be loaded after the reset, or they are lost.
	sizes[6] = getThemeMetric (0);
	sizes[12] = getThemeMetric (1);
	return true;
}

//--- Standard controls -----------------------------------------------------------

namespace {

// One row per standard control kind the base scheme makes. A kind without a
// row (6, 7, a scroll bar until a drawn one exists) answers null; a new kind
// is a new row here.
struct SchemeControlMaker
{
	// Matched by value and not by position, so rows may stand in any order and numbers may be left
	// out.
	int32 kind;
	UControl* (*make) (const URect& rect, uint32 style, UValue* value, const String& text);
};

// The lambdas capture nothing, which is what lets them convert to plain function pointers.
// Arguments a control has no use for are left unnamed, such as the text of a slider.
const SchemeControlMaker kSchemeControlMakers[] = {
    {0, [] (const URect& r, uint32 style, UValue* v, const String& t) -> UControl* {
	     return new UTextButton (r, v, t.text16 (), style);
     }},
    {1, [] (const URect& r, uint32, UValue*, const String& t) -> UControl* { return new UHelpButton (r, nullptr, t.text8 ()); }},
    {2, [] (const URect& r, uint32, UValue* v, const String& t) -> UControl* {
	     return new UCustomCheckBox (r, v, t.text16 ());
     }},
    {3, [] (const URect& r, uint32, UValue* v, const String& t) -> UControl* {
	     return new UCustomRadioButton (r, v, t.text16 ());
     }},
    {4, [] (const URect& r, uint32 style, UValue* v, const String&) -> UControl* {
	     return new UScrollBar (r, style, v);
     }},
    {5, [] (const URect& r, uint32 style, UValue* v, const String&) -> UControl* { return new USlider (r, style, v); }},
    {8, [] (const URect& r, uint32 style, UValue* v, const String&) -> UControl* {
	     return new UPlatformProgressBar (r, v, style);
     }},
};

} // namespace

// Null text becomes an empty title. The String is a temporary that lives until make returns, so
// the pointers the rows take from it are valid only while the control is being built.
UControl* UScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text)
{
	for (const auto& maker : kSchemeControlMakers)
		if (maker.kind == kind)
			return maker.make (rect, style, value, String (text ? text : u""));
	return nullptr;
}

// Asks the dialog scheme, or the current one if there is none. Without a scheme, or when the
// scheme answers null, it builds the check box itself, so the caller gets a control in every case.
UControl* UScheme::makeDialogCheckBox (const URect& rect, UValue* value, const char16* title)
{
	UScheme* scheme = getDialog () ? getDialog () : getCurrent ();
	if (UControl* made = scheme ? scheme->createControl (2, rect, 0, value, title) : nullptr)
		return made;
	return new UCustomCheckBox (rect, value, title);
}

//--- Names --------------------------------------------------------------------

int32 UScheme::findColorIndex (const char8* name)
{
	return findName (kColors, name);
}

int32 UScheme::findSizeIndex (const char8* name)
{
	return findName (kSizes, name);
}

int32 UScheme::findFontIndex (const char8* name)
{
	return findName (kFonts, name);
}

// Works without a scheme too, so focus can still be drawn: a null one gives a pen of 0xFF000000.
UPen UScheme::focusPen (UScheme* scheme)
{
	return scheme ? UPen (scheme->getColor (kFocusColor)) : UPen (UColor (0xFF000000u));
}

const char8* UScheme::getColorName (int32 index)
{
	return nameOf (kColors, index);
}

const char8* UScheme::getSizeName (int32 index)
{
	return nameOf (kSizes, index);
}

const char8* UScheme::getFontName (int32 index)
{
	return nameOf (kFonts, index);
}

// Order does not matter, and anything but a letter, digit or '-' separates words. "sat25 lum"
// gives kGroupSat25 and kGroupLum but not kGroupSat, since the '2' touches that "sat". Null or
// unknown text gives 0.
int32 UScheme::parseColorGroups (const char8* text)
{
	if (!text)
		return 0;
	static constexpr struct
	{
		const char8* word;
		int32 bit;
	} words[] = {
	    {"hue", kGroupHue},     {"sat", kGroupSat},     {"lum", kGroupLum},     {"sat25", kGroupSat25}, {"lum25", kGroupLum25},
	    {"sat50", kGroupSat50}, {"lum50", kGroupLum50}, {"sat75", kGroupSat75}, {"lum75", kGroupLum75},
	};
	int32 bits = 0;
	for (const auto& w : words)
		if (hasWholeWord (text, w.word))
			bits |= w.bit;
	// These two exclude each other: with both words in the text "chassis" wins and kGroupDisplay
	// stays unset.
	if (hasWholeWord (text, "chassis"))
		bits |= kGroupChassis;
	else if (hasWholeWord (text, "display"))
		bits |= kGroupDisplay;
	return bits;
}

//--- Skins ----------------------------------------------------------------------

USchemeNodeAccess& UScheme::nodeAccess ()
{
	// One instance for the process, made on the first call. Its hooks turn skin nodes into values
	// and back; they are tested before use, so a missing hook means that its entries are skipped.
	static USchemeNodeAccess access;
	return access;
}

// Overwrites only what the section names, so sections can be applied one on top of another, and
// for a repeated name the later node wins. A null section counts as success with nothing to do.
bool UScheme::loadFromSkin (const FTagNode* section)
{
	if (!section)
		return true;
	const USchemeNodeAccess& access = nodeAccess ();
	for (const FTagNode* node : section->getChildren ())
	{
		if (!node)
			continue;
		const char8* name = node->name.c_str ();
		switch (node->getType ())
		{
		case kTagColor:
		{
			UColor color;
			int32 bits = 0;
			if (!access.readColor || !access.readColor (node, color, bits))
				break;
			// A colour name outside the table is kept as a named colour, whereas unknown size and
			// font names are ignored.
			int32 index = findColorIndex (name);
			if (index >= 0)
				setColor (index, color, bits);
			else
				setNamedColor (name, color, bits);
			break;
		}
		case kTagSize:
		{
			int32 index = findSizeIndex (name);
			int32 value = 0;
			if (index >= 0 && access.readSize && access.readSize (node, value))
				sizes[index] = value;
			break;
		}
		case kTagFont:
		{
			int32 index = findFontIndex (name);
			UFont font;
			if (index >= 0 && access.readFont && access.readFont (node, font))
				fonts[index] = font;
			break;
		}
		default: break;
		}
	}
	return true;
}

// Writes the table colours; those kept only by name are not written. Without clear the new nodes
// are appended behind old ones of the same name, and loadFromSkin, reading in order, ends with the
// new values.
void UScheme::writeColors (FTagNode* section, bool clear)
{
	if (!section)
		return;
	if (clear)
		deleteChildrenOfType (section, kTagColor);
	if (auto make = nodeAccess ().makeColorNode)
		for (int32 i = 0; i < kNumColors; i++)
			if (FTagNode* node = make (kColors[i].name, getColor (i)))
				section->appendChild (node);
}

void UScheme::writeSizes (FTagNode* section, bool clear)
{
	if (!section)
		return;
	// Clearing removes size nodes alone, so colours and fonts in the same section survive. It
	// happens even when no hook is there to write new nodes.
	if (clear)
		deleteChildrenOfType (section, kTagSize);
	if (auto make = nodeAccess ().makeSizeNode)
		for (int32 i = 0; i < kNumSizes; i++)
			if (FTagNode* node = make (kSizes[i].name, getSize (i)))
				section->appendChild (node);
}

void UScheme::writeFonts (FTagNode* section, bool clear)
{
	if (!section)
		return;
	if (clear)
		deleteChildrenOfType (section, kTagFont);
	if (auto make = nodeAccess ().makeFontNode)
		for (int32 i = 0; i < kNumFonts; i++)
			if (FTagNode* node = make (kFonts[i].name, getFont (i)))
				section->appendChild (node);
}

//--- Drawing --------------------------------------------------------------------

bool UScheme::drawElement (UDrawPort& port, const URect& rect, int32 kind, const char16* text)
{
	// Negative kinds go straight to the port and use whatever pen and brush it has; the others use
	// the scheme's drawings. Only kinds 2 and 3 read the text. An unknown kind draws nothing and
	// still returns true.
	switch (kind)
	{
	case -4: port.frameRoundRect (rect, 15); break;
	case -3: port.frameRect (rect); break;
	case -2: port.fillRoundRect (rect, 15); break;
	case -1: port.drawRect (rect); break;
	case 0:
	case 1: drawListFrame (port, rect); break;
	case 2: drawGroupBox (port, rect, text); break;
	case 3: drawInsetGroupBox (port, rect, text); break;
	case 4: drawBevel (port, rect); break;
	case 5: drawDefaultBevel (port, rect, false); break;
	case 6: drawDefaultBevel (port, rect, true); break;
	case 7: drawEditFrame (port, rect); break;
	case 8: drawInactiveListFrame (port, rect); break;
	case 9: drawButtonFace (port, rect); break;
	case 10: drawDefaultButtonFace (port, rect); break;
	case 11: drawTabPane (port, rect, true); break;
	case 12: drawTabPane (port, rect, false); break;
	case 13: drawTab (port, rect, true); break;
	case 14: drawTab (port, rect, false); break;
	case 15: drawBottomTab (port, rect, true); break;
	case 16: drawBottomTab (port, rect, false); break;
	case 17: drawSeparator (port, rect); break;
	case 18: drawArrow (port, rect, 3); break;
	default: break;
	}
	return true;
}

// The three list and edit frames hand over a copy inset by 2, while bevels, tabs and the separator
// pass their rectangle as it is. The last argument of drawThemeFrame follows the kind numbers of
// drawElement.
void UScheme::drawListFrame (UDrawPort& port, const URect& rect)
{
	URect r (rect);
	r.inset (2);
	drawThemeFrame (&port, r, 0);
}

void UScheme::drawEditFrame (UDrawPort& port, const URect& rect)
{
	URect r (rect);
	r.inset (2);
	drawThemeFrame (&port, r, 7);
}

void UScheme::drawInactiveListFrame (UDrawPort& port, const URect& rect)
{
	URect r (rect);
	r.inset (2);
	drawThemeFrame (&port, r, 8);
}

void UScheme::drawBevel (UDrawPort& port, const URect& rect)
{
	drawThemeFrame (&port, rect, 4);
}

// The flag is ignored here, so kinds 5 and 6 of drawElement come out the same.
void UScheme::drawDefaultBevel (UDrawPort& port, const URect& rect, bool)
{
	drawThemeFrame (&port, rect, 5);
}

void UScheme::drawButtonFace (UDrawPort& port, const URect& rect)
{
	drawBevel (port, rect);
}

void UScheme::drawDefaultButtonFace (UDrawPort& port, const URect& rect)
{
	drawDefaultBevel (port, rect, false);
}

void UScheme::drawTabPane (UDrawPort& port, const URect& rect, bool tabsOnTop)
{
	drawThemeFrame (&port, rect, tabsOnTop ? 11 : 12);
}

void UScheme::drawTab (UDrawPort& port, const URect& rect, bool front)
{
	drawThemeFrame (&port, rect, front ? 13 : 14);
}

void UScheme::drawBottomTab (UDrawPort& port, const URect& rect, bool front)
{
	drawThemeFrame (&port, rect, front ? 15 : 16);
}

void UScheme::drawSeparator (UDrawPort& port, const URect& rect)
{
	drawThemeFrame (&port, rect, 17);
}

void UScheme::drawSeparatorBar (UDrawPort& port, const URect& rect, bool horizontal)
{
	if (rect.isEmpty ())
		return;
	// The body goes first because the edges lie on top of it. With horizontal set they are the
	// left and right columns: (10, 0, 16, 100) gets a light one from x 10 to 11 and a dark one
	// from 15 to 16. Otherwise they are the top and bottom rows.
	port.setBrush (getBrush (17));
	port.drawRect (rect);
	// Edge lines on the last pixel inside the rectangle.
	const URect light = horizontal ? URect (rect.left, rect.top, rect.left + 1, rect.bottom)
	                               : URect (rect.left, rect.top, rect.right, rect.top + 1);
	const URect dark = horizontal ? URect (rect.right - 1, rect.top, rect.right, rect.bottom)
	                              : URect (rect.left, rect.bottom - 1, rect.right, rect.bottom);
	port.setBrush (UBrush (getColor (1)));
	port.drawRect (light);
	port.setBrush (UBrush (getColor (3)));
	port.drawRect (dark);
}

namespace {

/** The group-box title: measured in the label font, widened by the margin
 * and 4, placed after the margin. The box's top moves to its middle. */
URect groupTitleRect (UScheme& scheme, UDrawPort& port, URect& box, const char16* title)
{
	// The font is set before measuring, since getStringBounds depends on it. drawGroupTitle sets
	// no font and relies on this one still being in the port.
	UFont font (scheme.getFont (kLabelFont));
	port.setFont (font);
	URect titleRect;
	port.getStringBounds (title, titleRect);
	// Only the measured size counts from here on. With margin 8, a box at x 10 and a text 60 wide,
	// right becomes 68, then left 18 and right 86: the text's width plus one margin.
	titleRect = URect (0, 0, titleRect.getWidth (), titleRect.getHeight ());
	const int32 margin = scheme.getSize (kMarginSize);
	titleRect.right += margin;
	titleRect.bottom += 4;
	titleRect.left += box.left + margin;
	titleRect.right += box.left + margin;
	box.top += titleRect.getHeight () / 2;
	return titleRect;
}

void drawGroupTitle (UScheme& scheme, UDrawPort& port, const URect& titleRect, const char16* title)
{
	UColor color;
	// A port without a view and a view without a window are both allowed. The colour then comes
	// from the view's background brush or, failing that, from "windowback".
	UView* view = port.getView ();
	UWindow* window = view ? view->getWindow () : nullptr;
	if (window && (window->getStyle () & 0x80000))
		UColor::fromSystemColor (color, 32);
	else
	{
		UBrush* background = view ? view->getBackground () : nullptr;
		color = background ? background->color : scheme.getColor (kWindowBack);
		color.scaleLuminance (1.5f);
	}
	color.alpha = 0xE665;
	port.setBrush (UBrush (color));
	port.drawRect (titleRect);
	port.drawString (title, titleRect, 0, scheme.getSize (kMarginSize) / 2);
}

} // namespace

void UScheme::drawGroupBox (UDrawPort& port, const URect& rect, const char16* title)
{
	URect box (rect);
	const bool titled = title && *title;
	URect titleRect;
	if (titled)
		titleRect = groupTitleRect (*this, port, box, title);
	// The frame stands between measuring and drawing the title: its top depends on the title's
	// height, and the title has to be painted later than the frame.
	drawThemeFrame (&port, box, 2);
	if (titled)
		drawGroupTitle (*this, port, titleRect, title);
}

void UScheme::drawInsetGroupBox (UDrawPort& port, const URect& rect, const char16* title)
{
	URect box (rect);
	const bool titled = title && *title;
	URect titleRect;
	if (titled)
		titleRect = groupTitleRect (*this, port, box, title);
	// Moved only after the title was placed, so the title keeps the position it has in
	// drawGroupBox while the frame starts one pixel further in.
	box.left += 1;
	box.top += 1;
	drawThemeFrame (&port, box, 3);
	if (titled)
		drawGroupTitle (*this, port, titleRect, title);
}

// The lines run along right and bottom themselves, not one pixel before them as in drawFrame3D.
// When sunken, both polylines reach the top right corner, and the one drawn second decides its
// colour.
void UScheme::drawButtonEdge (UDrawPort& port, const URect& r, bool sunken)
{
	const int32 l = r.left, t = r.top, rt = r.right, b = r.bottom;
	if (sunken)
	{
		port.setPen (getPen (kButtonBottom));
		polyline (port, l, b - 1, l, t, rt, t);
		port.setPen (getPen (kButtonTop2));
		polyline (port, l, b, rt, b, rt, t);
	}
	else
	{
		port.setPen (getPen (kButtonTop2));
		polyline (port, l, b - 1, l, t, rt - 1, t);
		port.setPen (getPen (kButtonBottom));
		polyline (port, l, b, rt, b, rt, t);
	}
}

// Stays inside the rectangle: for (0, 0, 10, 10) the lower right lines run at 9. The flag only
// swaps which of the two pens gets the upper left side.
void UScheme::drawFrame3D (UDrawPort& port, const URect& r, bool raised)
{
	const int32 l = r.left, t = r.top, rt = r.right, b = r.bottom;
	port.setPen (getPen (raised ? kFrameTop : kFrameBottom));
	polyline (port, l, b - 1, l, t, rt - 2, t);
	port.setPen (getPen (raised ? kFrameBottom : kFrameTop));
	polyline (port, l + 1, b - 1, rt - 1, b - 1, rt - 1, t);
}

void UScheme::drawRaisedFrame (UDrawPort& port, const URect& rect)
{
	drawFrame3D (port, rect, true);
}

void UScheme::drawSunkenPanel (UDrawPort& port, const URect& r, bool variant)
{
	port.setBrush (getBrush (kWindowBack));
	port.drawRect (r);
	const int32 l = r.left, t = r.top, rt = r.right, b = r.bottom;
	// The variant leaves top and bottom open and draws just the two sides. kDataFieldBottom is the
	// left colour and kDataFieldTop the right one in both forms.
	if (variant)
	{
		port.setPen (getPen (kDataFieldBottom));
		line (port, l, t, l, b - 1);
		port.setPen (getPen (kDataFieldTop));
		line (port, rt - 1, b - 2, rt - 1, t + 1);
	}
	else
	{
		port.setPen (getPen (kDataFieldBottom));
		polyline (port, l, b - 2, l, t, rt, t);
		port.setPen (getPen (kDataFieldTop));
		polyline (port, l, b - 1, rt - 1, b - 1, rt - 1, t + 1);
	}
}

void UScheme::drawLabel (UDrawPort& port, const URect& rect, const char16* text)
{
	port.drawString (text, rect, kTextLeft, 5);
}

void UScheme::drawTriangleMark (UDrawPort& port, const Point& position, bool pointingDown)
{
	// The mark begins 5 pixels in from the position on both axes. Each slanted side is drawn as
	// two neighbouring lines to make it thicker. For position (0, 0) the downward mark has its tip
	// at (9, 12).
	const int32 x = position.x + 5, y = position.y + 5;
	if (pointingDown)
	{
		port.setPen (getPen (kFrameBottom));
		line (port, x, y, x + 4, y + 7);
		line (port, x, y + 1, x + 3, y + 6);
		port.setPen (getPen (kFrameTop));
		line (port, x + 7, y, x + 4, y + 6);
		line (port, x + 8, y - 1, x + 5, y + 5);
		port.setPen (getPen (kFrameBottom));
		line (port, x, y, x + 7, y);
	}
	else
	{
		port.setPen (getPen (kFrameBottom));
		line (port, x, y + 6, x + 4, y - 1);
		line (port, x, y + 5, x + 3, y);
		port.setPen (getPen (kFrameTop));
		line (port, x + 7, y + 6, x + 4, y);
		line (port, x + 8, y + 7, x + 5, y + 1);
		line (port, x, y + 6, x + 7, y + 6);
	}
}

void UScheme::drawArrow (UDrawPort& port, const URect& r, int32 direction)
{
	// Three segments a direction, offsets (x1, y1, x2, y2) from the centre.
	static constexpr int32 segments[4][3][4] = {
	    {{-1, 0, -1, -1}, {0, -2, 0, 1}, {1, -3, 1, 2}},  // left
	    {{-1, -3, -1, 2}, {0, -2, 0, 1}, {1, -1, 1, 0}},  // right
	    {{-3, 1, 2, 1}, {-2, 0, 1, 0}, {-1, -1, 0, -1}},  // up
	    {{-2, -1, 3, -1}, {-1, 0, 2, 0}, {0, 1, 1, 1}},   // down
	};
	// Guards the table lookup below: a direction outside 0 to 3 draws nothing.
	if (direction < 0 || direction > 3)
		return;
	// For (0, 0, 16, 16) the centre is (7, 8), and direction 3 draws from x 5 to 10 at y 7, 6 to 9
	// at y 8 and 7 to 8 at y 9. The size is fixed, so a larger rectangle only moves the arrow.
	const int32 cx = r.left + (r.right - r.left) / 2 - 1;
	const int32 cy = r.top + (r.bottom - r.top) / 2;
	for (const auto& s : segments[direction])
		line (port, cx + s[0], cy + s[1], cx + s[2], cy + s[3]);
}

// Takes the largest centred square and rounds its side down to an even number: a 20 by 11 area
// gives 11 by 11, then 10 by 10. Equal sides keep the two strokes at right angles.
void UScheme::drawCrossMark (UDrawPort& port, const URect& rect, const UColor& color)
{
	port.setPen (UPen (color, 2, true));
	URect square (rect);
	const int32 width = square.getWidth (), height = square.getHeight ();
	if (width > height)
	{
		square.right = square.left + height;
		square.centerHorizontally (rect);
	}
	else if (height > width)
	{
		square.bottom = square.top + width;
		square.centerVertically (rect);
	}
	square.right = square.left + (square.getWidth () / 2) * 2;
	square.bottom = square.top + (square.getHeight () / 2) * 2;
	line (port, square.left, square.top, square.right, square.bottom);
	line (port, square.right, square.top, square.left, square.bottom);
}

void UScheme::drawCheckMark (UDrawPort& port, const URect& rect, const UColor& color)
{
	const int32 side = std::min (rect.getWidth (), rect.getHeight ());
	URect square (rect.left, rect.top, rect.left + side, rect.top + side);
	square.centerIn (rect);
	// The stroke grows with the box up to 4, and the inset by half of it leaves room for the thick
	// line. In a 12 by 12 area at the origin the width is 4 and the square runs from 2 to 10, so
	// the mark goes (2, 6), (6, 10), (10, 2).
	const int32 width = side < 15 ? side / 3 : 4;
	port.setPen (UPen (color, width, true));
	square.inset (width / 2);
	const int32 l = square.left, t = square.top, r = square.right, b = square.bottom;
	polyline (port, l, t + (b - t) / 2, l + (r - l) / 2, b, r, t);
}

void UScheme::drawCheckBox (UDrawPort& port, const URect& rect, int32 state, const UColor& frameColor,
                            const UColor& fillColor, const UColor& markColor, int32 boxSize)
{
	// Centres a square of boxSize: in a rectangle from 0 to 20 a box of 12 starts at (20 - 12) / 2
	// = 4.
	const int32 left = rect.left + (rect.right - boxSize - rect.left) / 2;
	const int32 top = rect.top + (rect.bottom - boxSize - rect.top) / 2;
	URect box (left, top, left + boxSize, top + boxSize);
	port.setPen (UPen (frameColor));
	port.setBrush (UBrush (fillColor));
	port.drawRect (box);
	port.frameRect (box);
	// States other than 1 and 2 leave the box empty. State 2 draws the same cross with its
	// luminance scaled by 1.5.
	if (state != 1 && state != 2)
		return;
	box.inset (3);
	UColor mark (markColor);
	if (state == 2)
		mark.scaleLuminance (1.5f);
	drawCrossMark (port, box, mark);
}

void UScheme::drawExpansionBox (UDrawPort& port, const URect& rect, bool expanded, const UColor& frameColor,
                                const UColor& fillColor, const UColor& signColor)
{
	if (hasNativeContext (&port))
	{
		// The triangle does not go through the port's own drawing calls, so a copy of the
		// rectangle is mapped by hand first. An 11 by 11 box at the origin, once mapped to itself,
		// gives (1, 2), (10, 2), (5.5, 11) when expanded; signColor plays no part on this path.
		URect d (rect);
		port.mapRect (d);
		const double l = d.left, t = d.top, r = d.right, b = d.bottom;
		Graphics::PointD points[3];
		if (expanded)
			points[0] = {l + 1, t + 2}, points[1] = {r - 1, t + 2}, points[2] = {l + 1 + (r - l - 2) * 0.5, b};
		else
			points[0] = {l + 2, t}, points[1] = {l + 2, b - 2}, points[2] = {r, t + (b - t - 2) * 0.5};
		drawNativeTriangle (&port, points, fillColor.getARGB (), frameColor.getARGB ());
		return;
	}
	port.setPen (UPen (frameColor));
	port.setBrush (UBrush (fillColor));
	port.drawRect (rect);
	port.frameRect (rect);
	const int32 l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
	// Half the width serves for both axes, so the sign is centred only in a square. With 11 by 11
	// at the origin h is 5: the bar runs from (2, 5) to (8, 5), and a collapsed box adds (5, 2) to
	// (5, 8).
	const int32 h = (r - l) / 2;
	port.setPen (UPen (signColor));
	line (port, l + 2, t + h, r - 3, t + h);
	if (!expanded)
		line (port, l + h, t + 2, l + h, b - 3);
}

void UScheme::drawProgress (UDrawPort& port, const URect& rect, bool marquee, const char16* text, float fraction)
{
	// A copy, so the colour and draw mode set here do not reach the scheme's own data font.
	UFont font (getFont (kDataFont));
	font.setColor (getColor (kDataFieldFore));
	font.setDrawMode (0);
	port.setFont (font);
	UBrush bar (kNamedBlue);
	drawProgressBar (port, rect, marquee, text, bar, fraction, font);
}

namespace {

/** The integer part of a position, kept inside the 32-bit range (a
 * position that is not a number stays at the left edge). */
int32 barPosition (float position, int32 left)
{
	// Only a NaN fails this comparison with itself. The limits below stay a little inside the
	// int32 range, because casting a float beyond it is undefined.
	if (!(position == position))
		return left;
	return position >= 2.0e9f ? 2000000000 : position <= -2.0e9f ? -2000000000 : int32 (position);
}

} // namespace

void UScheme::drawProgressBar (UDrawPort& port, const URect& rect, bool marquee, const char16* text,
                               const UBrush& barBrush, float fraction, const UFont& font)
{
	// A negative fraction blanks the area with "windowback" and leaves the text out as well. A NaN
	// is not below 0, so it goes on to barPosition and lands at the left edge.
	if (fraction < 0)
	{
		port.setBrush (getBrush (kWindowBack));
		port.drawRect (rect);
		return;
	}
	const int32 w = rect.getWidth ();
	if (marquee)
	{
		port.setBrush (getBrush (kDataFieldBack));
		port.drawRect (rect);
		// The block is a quarter of the width and travels from just left of the area to just right
		// of it. For x 0 to 200 it is 50 wide and starts at -50 for fraction 0, 75 for 0.5 and 200
		// for 1, so at both ends it lies outside the rectangle.
		const int32 block = w / 4;
		const int32 x = barPosition (float (rect.left - block) + float (w + block) * fraction, rect.left);
		port.setBrush (barBrush);
		port.drawRect (URect (x, rect.top, x + block, rect.bottom));
	}
	else
	{
		// The empty part runs from x to the right and the bar from the left to x, so they meet
		// without overlapping: 200 wide at 0.25 splits at 50.
		const int32 x = barPosition (float (rect.left) + float (w) * fraction, rect.left);
		port.setBrush (getBrush (kDataFieldBack));
		port.drawRect (URect (x, rect.top, rect.right, rect.bottom));
		port.setBrush (barBrush);
		port.drawRect (URect (rect.left, rect.top, x, rect.bottom));
	}
	if (text)
	{
		port.setFont (font);
		port.drawString (text, rect, 0, 0);
	}
}

namespace {

/** A sunken frame's edge: the built-in greys on the platform's light look;
 * on its dark look the theme's deep shadow and its raised edge (system
 * colours 9 and 7), as a white edge would glare on the dark ground. */
UPen schemeFrameEdge (bool dark)
{
	if (Graphics::getThemeAppearance () != Graphics::ThemeAppearance::kDark)
		return UPen (dark ? kDarkEdge : kLightEdge);
	UColor edge;
	UColor::fromSystemColor (edge, dark ? 9 : 7);
	return UPen (edge);
}

} // namespace

// Two nested frames, the second inset by 1 with the other edge pen, make the sunken look.
// barCorner has no effect here.
void UScheme::drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner)
{
	port.setPen (schemeFrameEdge (true));
	port.frameRect (rect);
	URect inner (rect);
	inner.inset (1);
	port.setPen (schemeFrameEdge (false));
	port.frameRect (inner);
}

void UScheme::drawOutline (UDrawPort& port, const URect& rect)
{
	port.setPen (schemeFrameEdge (true));
	port.frameRect (rect);
}

//--- Process-wide schemes -------------------------------------------------------

void UScheme::replace (UScheme*& slot, UScheme* scheme)
{
	// The new reference is taken before the old one is dropped, so putting the same scheme in
	// again cannot delete it. The slot is null during release, so code run by the old scheme's
	// destructor does not find a dying object there.
	if (scheme)
		scheme->addRef ();
	if (UScheme* old = slot)
	{
		slot = nullptr;
		old->release ();
	}
	slot = scheme;
}

void UScheme::releaseAll ()
{
	// The slots are plain pointers that nothing clears by itself at exit, so the references they
	// hold have to be given up by a call like this.
	setDefault (nullptr);
	setCurrent (nullptr);
	setOverride (nullptr);
	setSystem (nullptr);
	setDialog (nullptr);
}

//--- USystemScheme ----------------------------------------------------------------

USystemScheme::USystemScheme ()
{
	// Each instance registers under the same name as soon as it is built; forgetScheme in the base
	// destructor is the counterpart.
	registerScheme ("system", this);
}

// Kinds 2, 3 and 8 are made here as platform controls. The rest go to the base table with the
// caller's own text, since the base builds its own title and copes with null.
UControl* USystemScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                       const char16* text)
{
	String title (text ? text : u"");
	if (kind == 2)
		return new UPlatformCheckBox (rect, value, title.text16 ());
	if (kind == 3)
		return new UPlatformRadioButton (rect, value, title.text16 ());
	if (kind == 8)
		return new UPlatformProgressBar (rect, value, style);
	return UScheme::createControl (kind, rect, style, value, text);
}

UFont& USystemScheme::getFont (int32 index)
{
	// Slots 5 and 6, "data" and "smalldata", read as slot 0, "message". The result is a reference,
	// so changing the font obtained for 5 changes the message font too.
	return UScheme::getFont (index == 5 || index == 6 ? 0 : index);
}

//--- USchemeOverrideScope ---------------------------------------------------------

void USchemeOverrideScope::set (UScheme* scheme)
{
	// Only the first scheme that is not null takes effect. Later calls do nothing, so previous
	// goes on holding what was there before the scope.
	if (!scheme || active)
		return;
	previous = UScheme::getOverride ();
	// The scope needs a reference of its own, because the slot's may be dropped by setOverride and
	// could be the last one.
	if (previous)
		previous->addRef ();
	UScheme::setOverride (scheme);
	active = true;
}

USchemeOverrideScope::~USchemeOverrideScope ()
{
	if (!active)
		return;
	// Put back first and released after: in the other order previous could be deleted before the
	// slot holds it. A null previous clears the override.
	UScheme::setOverride (previous);
	if (previous)
		previous->release ();
}

//--- UDelegatingScheme ------------------------------------------------------------

UDelegatingScheme* UDelegatingScheme::current ()
{
	// A static object, not one from the heap, so callers must never release the last reference to
	// it.
	static UDelegatingScheme scheme;
	return &scheme;
}

// A null parent is allowed and means that the current scheme is followed, looked up afresh at each
// call.
UDelegatingScheme::UDelegatingScheme (UScheme* parent) : parent (parent)
{
	if (parent)
		parent->addRef ();
}

// The parent is shared, not duplicated, and each copy needs a reference of its own because each
// destructor releases one.
UDelegatingScheme::UDelegatingScheme (const UDelegatingScheme& other) : UScheme (other), parent (other.parent)
{
	if (parent)
		parent->addRef ();
}

UDelegatingScheme::~UDelegatingScheme ()
{
	if (parent)
		parent->release ();
}

UScheme* UDelegatingScheme::target () const
{
	if (parent)
		return parent;
	// Without a parent the current scheme answers. When that is this very object the result is
	// null; otherwise the getters would call themselves without end.
	UScheme* current = getCurrent ();
	return current != this ? current : nullptr;
}

// This getter and those below share one pattern: the target answers, with its own handling of bad
// indexes, and this object's tables count only when there is no target. The explicit UScheme::
// keeps that last case from calling back into the same method.
const UColor& UDelegatingScheme::getColor (int32 index)
{
	UScheme* t = target ();
	return t ? t->getColor (index) : UScheme::getColor (index);
}

UBrush& UDelegatingScheme::getBrush (int32 index)
{
	UScheme* t = target ();
	return t ? t->getBrush (index) : UScheme::getBrush (index);
}

UPen& UDelegatingScheme::getPen (int32 index)
{
	UScheme* t = target ();
	return t ? t->getPen (index) : UScheme::getPen (index);
}

UFont& UDelegatingScheme::getFont (int32 index)
{
	UScheme* t = target ();
	return t ? t->getFont (index) : UScheme::getFont (index);
}

bool UDelegatingScheme::getNamedColor (const char8* name, UColor& color)
{
	UScheme* t = target ();
	return t ? t->getNamedColor (name, color) : UScheme::getNamedColor (name, color);
}

int32 UDelegatingScheme::getSize (int32 index)
{
	UScheme* t = target ();
	return t ? t->getSize (index) : UScheme::getSize (index);
}

// The target makes the control, so its class decides what is built, such as the platform check box
// of a USystemScheme.
UControl* UDelegatingScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                           const char16* text)
{
	UScheme* t = target ();
	return t ? t->createControl (kind, rect, style, value, text) : UScheme::createControl (kind, rect, style, value, text);
}

// The whole drawing is handed on, not just its colours, so a target that frames its scroll views
// in its own way is followed.
void UDelegatingScheme::drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner)
{
	if (UScheme* t = target ())
		t->drawScrollViewFrame (port, rect, barCorner);
	else
		UScheme::drawScrollViewFrame (port, rect, barCorner);
}

void UDelegatingScheme::drawOutline (UDrawPort& port, const URect& rect)
{
	if (UScheme* t = target ())
		t->drawOutline (port, rect);
	else
		UScheme::drawOutline (port, rect);
}

// Messages go to the target as well, and its result is returned unchanged.
int32 UDelegatingScheme::handleMessage (FMessage* message)
{
	UScheme* t = target ();
	return t ? t->handleMessage (message) : UScheme::handleMessage (message);
}
