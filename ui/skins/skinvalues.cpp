/*
 * Turns the text of skin attributes into values: style words into bits by way of tables, plus
 * numbers, points, rectangles and colours. The attribute getters fetch a text with getXmlAttribute
 * and hand it to a parser that also works on bare text. Plain rectangles must be four integers,
 * whereas evaluateRectExpression also computes with names, which it resolves through view edges,
 * defines and the shared look-up held by skinSchemeSizeLookup. An expression may lean on other
 * views, so evaluation can recurse through FViewNode::resolveSize, with a depth count to end it.
 * Colours that are not written as levels come from the scheme that skinApplicationScheme picks.
 */
#include "ui/skins/skinvalues.h"

#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The hyphen counts as part of a word, so that "cancel" is not found in "cancel-is-default" and
// "title" is not found in "no-title".
bool isWordChar (char8 c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool isDigit (char8 c) { return c >= '0' && c <= '9'; }

// Clamps instead of wrapping: 3000000000 becomes 2147483647.
int32 saturate32 (int64 value)
{
	return (int32)std::clamp (value, (int64)INT32_MIN, (int64)INT32_MAX);
}

// Strips spaces and tabs only and returns a view into the same characters, so the result lives no
// longer than the text behind it. A text of blanks gives an empty view.
std::string_view trim (std::string_view text)
{
	while (!text.empty () && (text.front () == ' ' || text.front () == '\t'))
		text.remove_prefix (1);
	while (!text.empty () && (text.back () == ' ' || text.back () == '\t'))
		text.remove_suffix (1);
	return text;
}

// The first integer at or after the start, an optional "-" directly before
// its digits; saturates instead of overflowing.
bool scanInt (std::string_view text, int64& out)
{
	for (size_t i = 0; i < text.size (); i++)
	{
		// Anything before the first digit is skipped, and the scan stops after the first run of
		// digits: "ab-12c34" gives -12, while "- 12" gives 12 because the sign must touch the
		// digit.
		if (!isDigit (text[i]))
			continue;
		const bool negative = i > 0 && text[i - 1] == '-';
		// The value collects as a positive number and sticks at INT64_MAX once another digit might
		// not fit. The limit subtracts 9 first so that value * 10 plus the largest digit still
		// fits. Negating is then always possible, since -INT64_MAX is a valid int64.
		int64 value = 0;
		for (; i < text.size () && isDigit (text[i]); i++)
			value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (text[i] - '0');
		out = negative ? -value : value;
		return true;
	}
	// Without a digit, out keeps what the caller put there; callers that ignore the result rely on
	// having set it to 0.
	return false;
}

} // namespace

// Matches case-sensitively and accepts the word only if no letter or hyphen touches it on either
// side. Null texts and an empty word give false.
bool hasStyleWord (const char8* text, const char8* word)
{
	if (!text || !word || !*word)
		return false;
	const char8* at = std::strstr (text, word);
	if (!at)
		return false;
	const char8* after = at + std::strlen (word);
	// The start of the text is tested first, as at[-1] would otherwise read before it. At the end
	// of the text, after points to the terminating zero, which is no word character.
	return (at == text || !isWordChar (at[-1])) && !isWordChar (*after);
}

// Joins the bits of the table's words found in the text; unknown words are ignored. With
// kAttachment, "left top" gives 0x100 | 0x200 = 0x300. The table must end with an entry whose word
// is null, as that alone stops the loop.
uint64 parseStyleWords (const char8* text, const StyleWord* table)
{
	uint64 bits = 0;
	if (text && table)
		for (; table->word; table++)
			if (hasStyleWord (text, table->word))
				bits |= table->bits;
	return bits;
}

// Picks a single entry, for tables whose values are choices rather than flags. The order of the
// table decides, not the order in the text. A result of 0 means either no match or an entry that
// itself holds 0, such as "horizontal" in kScrollBar.
uint64 findStyleWord (const char8* text, const StyleWord* table)
{
	if (text && table)
		for (; table->word; table++)
			if (hasStyleWord (text, table->word))
				return table->bits;
	return 0;
}

// Writes bits in every case, 0 when the attribute has no text. The result only tells whether there
// was text: words that the table does not know give true with bits 0.
bool getStyleAttribute (const SkinAttributes& list, const char8* name, const StyleWord* table, uint64& bits)
{
	const char8* value = getXmlAttribute (list, name);
	bits = value && *value ? parseStyleWords (value, table) : 0;
	return value && *value;
}

namespace SkinWords {
// The empty entry at the end of each table has a null word and ends the loops of parseStyleWords
// and findStyleWord; a table without it would be read past its end.
const StyleWord kAttachment[] = {{"left", 0x100}, {"top", 0x200}, {"right", 0x400}, {"bottom", 0x800}, {}};
const StyleWord kRowColumn[] = {
    {"horizontal", 0x1},          {"vertical", 0x2},          {"sizewindow", 0x4},        {"wordwrap", 0x10},
    {"clip", 0x20},               {"clipfirst", 0x40},        {"equalsize", 0x100},       {"equalsizeattached", 0x200},
    {"table", 0x400},             {"wrapkeepsaspect", 0x800}, {"stretchmargin", 0x1000},  {"stretchspacing", 0x2000},
    {"stretchviews", 0x4000},     {"fitinparent", 0x8000},    {"fitinparentattached", 0x10000},
    {"resizeParents", 0x20000},   {}};
const StyleWord kJustification[] = {
    {"left", 0x1}, {"right", 0x2}, {"top", 0x10}, {"bottom", 0x20}, {"wordwrap", 0x40}, {}};
const StyleWord kWindowButtons[] = {{"ok", 0x1}, {"cancel", 0x2}, {"cancel-is-default", 0x80}, {}};
// The values are sums of kWindowOptions bits. 0xFD is sizable, maximize, minimize, closebutton,
// menu, title and frame; 0xD0 is closebutton, title and frame; 0x8200 is clientmovable and
// noerase. 0x800F0 is closebutton, menu, title and frame plus 0x80000, which has no word of its
// own there. A changed option bit has to be changed here too.
const StyleWord kWindowKind[] = {
    {"windowstyle", 0xFD}, {"panelstyle", 0xD0}, {"dialogstyle", 0x800F0}, {"skinstyle", 0x8200}, {}};
// "closewindow" is a shorthand: 0x60000 is "close-on-enter" (0x20000) and "close-on-escape"
// (0x40000) together.
const StyleWord kWindowOptions[] = {
    {"sizable", 0x1},          {"maximize", 0x4},           {"minimize", 0x8},          {"closebutton", 0x10},
    {"title", 0x40},           {"frame", 0x80},             {"sizegrip", 0x800},        {"menu", 0x20},
    {"noerase", 0x200},        {"focusnavigation", 0x400},  {"remembersize", 0x1000},   {"rememberpos", 0x2000},
    {"rememberviews", 0x4000}, {"clientmovable", 0x8000},   {"closewindow", 0x60000},   {"close-on-enter", 0x20000},
    {"close-on-escape", 0x40000}, {"transparent", 0x8000000}, {"customlook", 0x10000000}, {"noactivate", 0x10000},
    {}};
const StyleWord kImageStyle[] = {
    {"scale", 0x1},         {"hrepeat", 0x2},        {"vrepeat", 0x4},        {"hrepeatmargin", 0x8},
    {"vrepeatmargin", 0x10}, {"animate", 0x28},      {"tiledmargin", 0x80},   {"tiledborder", 0x100},
    {"hcachescale", 0x200}, {"vcachescale", 0x400}, {"keepaspect", 0x10000}, {}};
const StyleWord kTemplateViewStyle[] = {
    {"focusController", 0x1}, {"strippable", 0x2}, {"alwaysResizeToContent", 0x4}, {}};
const StyleWord kPropertyOptions[] = {{"embedded", 0x1}, {}};
// These are distinct numbers, not flags. Joined by parseStyleWords, "bool int" would give 0x65 |
// 0x66 = 0x67, the value of "scroll", so one entry has to be picked with findStyleWord.
const StyleWord kValueKinds[] = {{"bool", 0x65}, {"int", 0x66}, {"scroll", 0x67}, {}};
const StyleWord kValueScopes[] = {{"global", 0xCA}, {"local", 0xC9}, {}};
const StyleWord kColorComponents[] = {{"hue", 0x1},    {"sat", 0x2},    {"lum", 0x4},    {"sat25", 0x8},  {"lum25", 0x10},
                                      {"sat50", 0x20}, {"lum50", 0x40}, {"sat75", 0x80}, {"lum75", 0x100}, {}};
const StyleWord kLayerStyle[] = {{"chassis", 0x10000}, {"display", 0x20000}, {}};
const StyleWord kFontStyles[] = {{"bold", 0x1},       {"italic", 0x2},         {"underline", 0x4},
                                 {"condense", 0x10},  {"extend", 0x20},        {"shadow", 0x40},
                                 {"outline", 0x80},   {"anti-aliased", 0x100}, {"mono-spacing", 0x200}, {}};
const StyleWord kDynamicBitmap[] = {{"hrepeat", 0x1}, {"vrepeat", 0x2}, {}};
const StyleWord kFrameAlignment[] = {{"vertical", 0x0}, {"horizontal", 0x1}, {}};
const StyleWord kPresetFlags[] = {{"temporary", 0x1}, {}};
const StyleWord kLoopOptions[] = {{"failskip", 0x1}, {"failspace", 0x2}, {}};
const StyleWord kButton[] = {{"default", 0x1}, {}};
const StyleWord kTextDisplay[] = {
    {"border", 0x1},          {"no-title", 0x2},      {"title-right", 0x4},    {"hide-inactive", 0x8},
    {"led", 0x20},            {"fit-string", 0x80},   {"size-display", 0x10},  {"transparent", 0x200},
    {"showdefault", 0x400},   {"double-click", 0x800}, {"no-navigation", 0x100}, {"nodraw", 0x2000},
    {"autotooltip", 0x1000},  {"fit-path", 0x8000},   {"right-click", 0x10000}, {"autowidth", 0x20000},
    {"autotextcolor", 0x40},  {"allcaps", 0x40000},   {}};
const StyleWord kEdit[] = {{"immediate", 0x80000}, {"always-notify", 0x100000}, {"no-focus-rightclick", 0x800000}, {}};
// The view, column and item node tables.
const StyleWord kColumnOptions[] = {{"move", 0x1}, {"size", 0x2}, {"translate", 0x4}, {"sort", 0x8}, {"hideable", 0x10}, {}};
const StyleWord kDragPad[] = {{"ignore-touching", 0x1}, {"filled", 0x4}, {"framed", 0x2}, {"allow-copy", 0x8}, {}};
// A choice of one number: 0x1 | 0x2 would read as "ancestor3". "client" is 0, the same as
// findStyleWord gives for no match.
const StyleWord kTextureAlignment[] = {{"client", 0x0}, {"parent", 0x1}, {"ancestor2", 0x2}, {"ancestor3", 0x3}, {"ancestor4", 0x4}, {"ancestor5", 0x5}, {"ancestor6", 0x6}, {"ancestor7", 0x7}, {"ancestor8", 0x8}, {"window", 0x9}, {"monitor", 0xA}, {"global", 0xB}, {}};
const StyleWord kTextureStyle[] = {{"tiled", 0x1}, {"scale", 0x2}, {}};
const StyleWord kDependentContent[] = {{"sizewindow", 0x1}, {"sizechild", 0x2}, {}};
const StyleWord kHoverPad[] = {{"hesitate", 0x1}, {"persist", 0x2}, {"modified", 0x4}, {"off-on-remove", 0x8}, {}};
const StyleWord kExtensibleKind[] = {{"left", 0x20}, {"right", 0x40}, {"top", 0x8}, {"bottom", 0x10}, {}};
const StyleWord kExtensibleOptions[] = {{"separator", 0x1}, {"inv", 0x2}, {"resize", 0x4}, {"full-sep", 0x80}, {"reset-sep", 0x100}, {"remember-ext", 0x200}, {"no-defsize", 0x400}, {"no-topleft-enlarge", 0x1000}, {"no-bottomright-enlarge", 0x2000}, {"sep-beneath-ext", 0x4000}, {}};
const StyleWord kPathSelector[] = {{"lable-top", 0x1}, {"allow-open-packages", 0x8}, {"hide-inactive", 0x2}, {"path-must-exists", 0x4}, {"files-only", 0x10}, {"dirs-only", 0x20}, {}};
const StyleWord kTextEditor[] = {{"border", 0x1}, {"wordwrap", 0x2}, {"sync-on-detach", 0x4}, {"sync-on-focus", 0x8}, {}};
const StyleWord kSeparator[] = {{"horizontal", 0x0}, {"vertical", 0x1}, {"tl-max", 0x2}, {"br-max", 0x4}, {"keep-tl", 0x8}, {"keep-br", 0x10}, {"attach-tl", 0x20}, {"update", 0x40}, {"simple", 0x100}, {"multiple", 0x80}, {"no-touch", 0x400}, {"reset-dclick", 0x800}, {"sep-beneath", 0x2000}, {}};
const StyleWord kProgressBar[] = {{"border", 0x1}, {"nodigits", 0x2}, {"animated", 0x4}, {}};
const StyleWord kExchangeable[] = {{"resizeToChild", 0x1}, {"resizeParents", 0x2}, {"notifyParentsOnResize", 0x4}, {"requestParentResize", 0x8}, {"alwaysActive", 0x10}, {"animated", 0x20}, {}};
const StyleWord kAlternative[] = {{"resizeToChild", 0x1}, {"resizeParents", 0x2}, {"requestParentResize", 0x4}, {"alwaysActive", 0x8}, {"limitLast", 0x10}, {"useNormalized", 0x20}, {"resize-sets-value", 0x40}, {"animated", 0x80}, {}};
const StyleWord kAlign[] = {{"hcenter", 0x1}, {"vcenter", 0x2}, {"right", 0x4}, {"bottom", 0x8}, {"hcenterLimitLeft", 0x10}, {"hcenterLimitRight", 0x20}, {"vcenterLimitTop", 0x40}, {"vcenterLimitBottom", 0x80}, {"hideclipped", 0x100}, {"hadjust", 0x200}, {"vadjust", 0x400}, {"resizeToChild", 0x800}, {}};
const StyleWord kScrollBar[] = {{"horizontal", 0x0}, {"vertical", 0x1}, {}};
const StyleWord kMultiPane[] = {{"tabsTop", 0x1}, {"tabsBottom", 0x2}, {"hideTabs", 0x4}, {"hideFrame", 0x8}, {"skipResize", 0x10}, {"respectValue", 0x20}, {"noPlatformTabs", 0x40}, {}};
// Whole numbers, not flags. The values from 0xFFFFFFFFFFFFFFFF down to 0xFFFFFFFFFFFFFFF9 are -1
// to -7 when read as signed, which keeps them apart from the small positive ones and survives
// narrowing to 32 bits.
const StyleWord kFrameDecoration[] = {{"workarea", 0x0}, {"dialogframe", 0x2}, {"groupframe", 0x3}, {"solidrect", 0xFFFFFFFFFFFFFFFF}, {"solidroundrect", 0xFFFFFFFFFFFFFFFE}, {"framerect", 0xFFFFFFFFFFFFFFFD}, {"frameroundrect", 0xFFFFFFFFFFFFFFFC}, {"invisible", 0xFFFFFFFFFFFFFFFB}, {"mousedowntrue", 0xFFFFFFFFFFFFFFFA}, {"wheelmovetrue", 0xFFFFFFFFFFFFFFF9}, {"separator", 0x11}, {"toptab-inactive", 0xE}, {"menuarrow", 0x12}, {}};
const StyleWord kCheckBoxKind[] = {{"cross", 0x1}, {}};
const StyleWord kCheckBoxOptions[] = {{"radio", 0x2}, {"usefont", 0x4}, {"push", 0x8}, {}};
const StyleWord kSliderOrientation[] = {{"horizontal", 0x8}, {"vertical", 0x1}, {"vertical-small", 0x2}, {"horizontal-small", 0x10}, {"vertical-small-reversed", 0x4}, {"horizontal-small-reversed", 0x20}, {}};
// The value of "multi-handle" is bit 31 sign-extended to 64 bits. It sets the whole upper half as
// well, so compare or mask it with care before adding flags above bit 31; narrowed to 32 bits it
// is 0x80000000.
const StyleWord kSliderOptions[] = {{"no-reverse", 0x40}, {"jump", 0x80}, {"touch", 0x100}, {"ramp", 0x200}, {"relative", 0x4000}, {"border", 0x400}, {"popup", 0x800}, {"volume", 0x1000}, {"mousetransparent", 0x2000}, {"verticalsmallreverse", 0x4}, {"message-loop", 0x8000}, {"horizontalsmallreverse", 0x20}, {"lightstriplinear", 0x20000}, {"lightstriplinearmax", 0x40000}, {"lightstripbilinear", 0x80000}, {"lightstripauto", 0x100000}, {"show-automated-state", 0x200000}, {"no-background", 0x800000}, {"invert", 0x400000}, {"lightstriphandle", 0x40000000}, {"scale", 0x800000}, {"tiled", 0x1000000}, {"segments", 0x2000000}, {"showvalue", 0x4000000}, {"split", 0x8000000}, {"split-centered", 0x10000000}, {"split-reversed", 0x20000000}, {"multi-handle", 0xFFFFFFFF80000000}, {"stretch-split-top", 0x10000}, {}};
const StyleWord kRangeSlider[] = {{"vertical", 0x1}, {"horizontal", 0x2}, {"no-reverse", 0x4}, {"jump", 0x8}, {"relative", 0x10}, {"respectwidth", 0x40}, {"respectheight", 0x20}, {}};
const StyleWord kKnob[] = {{"popup-slider", 0x2}, {"rotate-handle", 0x100}, {"alphaDial", 0x4}, {"showvalue", 0x200}, {"invert", 0x8}, {"linear", 0x10}, {"nodraw", 0x20}, {"sizable", 0x40}, {"shaped", 0x80}, {"no-background", 0x80}, {}};
const StyleWord kRingKnob[] = {{"sizable", 0x40}, {"rollover", 0x400}, {"centered", 0x800}, {}};
const StyleWord kUpDownBox[] = {{"updown", 0x1}, {"leftright", 0x2}, {"up", 0x4}, {"down", 0x8}, {"left", 0x10}, {"right", 0x20}, {"transparent", 0x40}, {"repeat", 0x80}, {}};
const StyleWord kRadioGroup[] = {{"respectValue", 0x80000}, {}};
const StyleWord kScrolling[] = {{"hscroll", 0x1}, {"vscroll", 0x2}, {"title", 0x4}, {"titlegap", 0x8}, {"border", 0x10}, {"outline", 0x20}, {"movetitle", 0x40}, {"transparent", 0x80}, {"transparentcontent", 0x100}, {"slavetargetvertical", 0x200}, {"slavetargethorizontal", 0x400}, {"noscreencopy", 0x800}, {"scrollwheelhorizontal", 0x1000}, {"displaceneighbours", 0x2000}, {"keepeditcontrol", 0x4000}, {"autohidehorizontal", 0x8000}, {"autohidevertical", 0x10000}, {"adjusttargetwidth", 0x20000}, {"adjusttargetheight", 0x40000}, {}};
// "extLastCol" is bit 34, so the parsed style has to stay 64 bits wide; narrowing it to 32 bits
// drops this flag.
const StyleWord kListBox[] = {{"vlines", 0x80000}, {"hlines", 0x100000}, {"select", 0x200000}, {"exclusive", 0x400000}, {"selectAlways", 0x800000}, {"editMultiSelection", 0x40000000}, {"close", 0x10000000}, {"extLastCol", 0x400000000}, {"keyselection", 0x20000000}, {}};
const StyleWord kExpandable[] = {{"vertical", 0x1}, {"static-expand", 0x4}, {"title-expand", 0x8}, {"start-expand", 0x2}, {"overlap", 0x10}, {"animationDeny", 0x20}, {"always-open", 0x80}, {"no-showrect", 0x100}, {}};
const StyleWord kBitmapDisplay[] = {{"inactive-dimmed", 0x1}, {"inactive-nodraw", 0x2}, {"horizontal", 0x4}, {"blink", 0x8}, {}};
const StyleWord kBitmapScale[] = {{"horizontal", 0x0}, {"vertical", 0x1}, {"manipulate", 0x2}, {"sizable", 0x4}, {}};
const StyleWord kScrollDisplay[] = {{"clickthrough", 0x1}, {"nodrag", 0x2}, {"scroll-via-modeval", 0x4}, {"scroll-on-hover", 0x8}, {"only-if-hidden", 0x10}, {}};
const StyleWord kCustomSettings[] = {{"grouping", 0x1}, {"reorder", 0x2}, {"sizewindow", 0x4}, {"extended", 0x8}, {"nomenu", 0x10}, {"vertical", 0x20}, {}};
const StyleWord kColumnKind[] = {{"text", 0x1}, {"counter", 0x2}, {"checkbox", 0x4}, {"checkmark", 0x8}, {"bitmap", 0x10}, {}};
const StyleWord kColumnStyle[] = {{"edit", 0x10000}, {"doubleclick", 0x20000}, {}};
// Numbers to choose from, not flags: "onoff" (0x1) joined with "on" (0x2) would equal "off" (0x3).
const StyleWord kSwitchKind[] = {{"push", 0x0}, {"onoff", 0x1}, {"on", 0x2}, {"off", 0x3}, {"multiple", 0x9}, {"menu", 0x6}, {"commandmenu", 0x7}, {"repeat", 0x8}, {"button", 0x4}, {"increment", 0x5}, {"notify", 0xA}, {"postmessage", 0xB}, {}};
const StyleWord kSwitchOptions[] = {{"immediate", 0x100}, {"rollover", 0x400}, {"nodraw", 0x800}, {"modifiedclick", 0x1000}, {"clickthrough", 0x2000}, {"dragtransparent", 0x4000}, {"shaped", 0x8000}, {"scheme", 0x10000}, {"firecommand", 0x20000}, {"edit", 0x2000}, {"autowidth", 0x1000000}, {"autotextcolor", 0x2000000}, {"allcaps", 0x4000000}, {"hide-inactive", 0x200}, {"respectwidth", 0x80000}, {"respectheight", 0x100000}, {"invert", 0x200000}, {"off-on-remove", 0x400000}, {"blend", 0x800000}, {}};
const StyleWord kValueBox[] = {{"no-updown", 0x1000000}, {"popup-slider", 0x2000000}, {"popup-verti-slider", 0x4000000}, {"horiz-valuebar", 0x10000000}, {"bilinear", 0x20000000}, {"no-slider", 0x8000000}, {"close-on-return-escape", 0x200000}, {"close-after-change", 0x40000000}, {"alt-popup-horiz-slider", 0xFFFFFFFF80000000}, {}};
const StyleWord kOptionToggle[] = {{"decrement", 0x80000}, {}};
const StyleWord kOptionMenu[] = {{"transparent", 0x200}, {"nodropdown", 0x80000}, {"commandmenu", 0x100000}, {"testselectable", 0x200000}, {"menubreak", 0x400000}, {"popupselect", 0x800000}, {"popuptree", 0x40000000}, {"rollover", 0x1000000}, {"invisible", 0x2000000}, {"hidefirst", 0x4000000}, {"alwaysnotify", 0x8000000}, {"usemousecoords", 0x10000000}, {"nowheel", 0x20000000}, {}};
const StyleWord kBitmapText[] = {{"rotate-90", 0x80000}, {"rotate-180", 0x100000}, {"rotate-270", 0x200000}, {"rotate-360", 0x400000}, {}};
const StyleWord kTextView[] = {{"edit", 0x1000}, {"fit-string", 0x2000}, {"auto-size", 0x4000}, {}};
const StyleWord kLabel[] = {{"autowidth", 0x1}, {"autoheight", 0x2}, {}};
const StyleWord kAnimationMode[] = {{"once", 0x0}, {"repeat", 0x1}, {"forward", 0x10}, {"backward", 0x20}, {"interrupt", 0x40}, {"done-draw-nothing", 0x200}, {"done-draw-disable", 0x100}, {}};
const StyleWord kCustomItem[] = {{"fixed", 0x1}, {"hidden", 0x2}, {"variant", 0x8}, {"sizable", 0x10}, {"floating", 0x20}, {}};
const StyleWord kKnobMode[] = {{"circular", 0x0}, {"relativ-circular", 0x1}, {"linear", 0x2}, {}};
} // namespace SkinWords

// An override wins over the default scheme, and the delegating scheme is asked only when neither
// is set. The result may be null, which callers have to check.
UScheme* skinApplicationScheme ()
{
	if (UScheme* scheme = UScheme::getOverride ())
		return scheme;
	if (UScheme* scheme = UScheme::getDefault ())
		return scheme;
	return UDelegatingScheme::current ();
}

// Tries three readings in turn: the notation of UColor::parse, four decimal levels, then a colour
// of the application scheme. Null or empty text gives false.
bool parseSkinColor (const char8* text, UColor& out)
{
	if (!text || !*text)
		return false;
	if (UColor::parse (text, out))
		return true;
	// Four decimal levels "red,green,blue,alpha", each kept to its byte.
	int32 levels[4] = {};
	int32 read = 0;
	const char8* at = text;
	for (; read < 4; read++)
	{
		while (*at == ' ')
			at++;
		char8* end = nullptr;
		const long level = std::strtol (at, &end, 10);
		if (end == at)
			break;
		// Out-of-range levels are clamped, not refused: 300 counts as 255 and -5 as 0.
		levels[read] = (int32)std::clamp (level, 0L, 255L);
		at = end;
		while (*at == ' ')
			at++;
		// The step past the comma happens even when the character is something else, including the
		// terminating zero. In that case read ends at 3 at most, so the check after the loop must
		// test read == 4 before it looks at *at.
		if (read < 3 && *at++ != ',')
		{
			read++;
			break;
		}
	}
	if (read == 4 && *at == 0)
	{
		// Each level becomes the high byte of a 16-bit component: 255 gives 0xFF00 and 128 gives
		// 0x8000.
		out.set ((uint16)(levels[0] << 8), (uint16)(levels[1] << 8), (uint16)(levels[2] << 8), (uint16)(levels[3] << 8));
		return true;
	}
	// A text that is not a full set of levels is taken as a colour name. Indexed scheme colours go
	// before named ones, and without a scheme neither is tried.
	UScheme* scheme = skinApplicationScheme ();
	if (!scheme)
		return false;
	if (const int32 index = UScheme::findColorIndex (text); index >= 0)
	{
		out = scheme->getColor (index);
		return true;
	}
	return scheme->getNamedColor (text, out);
}

// False for null or for text without a digit, with out left unchanged. The value saturates at 64
// bits, unlike parseSkinNumber, which cuts down to 32.
bool scanSkinInt64 (const char8* text, int64& out)
{
	return text && scanInt (text, out);
}

// The default stands in for null or empty text and for a "#" without hex digits. Other text
// without a digit gives 0, not the default.
int32 parseSkinNumber (const char8* text, int32 defaultValue)
{
	if (!text || !*text)
		return defaultValue;
	if (*text == '#')
	{
		for (const char8* c = text + 1; *c; c++)
		{
			auto hex = [] (char8 d) {
				return isDigit (d) ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
			};
			// Skips to the first hex digit and reads the run that follows. Only the lowest byte is
			// kept, so "#1FF" gives 255. The terminating zero is no hex digit, so the inner loop
			// stops there.
			if (hex (*c) < 0)
				continue;
			uint32 value = 0;
			for (; hex (*c) >= 0; c++)
				value = (value << 4) | (uint32)hex (*c);
			return (int32)(value & 0xFF);
		}
		return defaultValue;
	}
	int64 value = 0;
	// Keeps the low 32 bits instead of saturating, so an unsigned 32-bit value keeps its bit
	// pattern: "4294967295" gives -1.
	return scanInt (text, value) ? (int32)(uint32)(uint64)value : 0;
}

int32 getXmlAttributeNumber (const SkinAttributes& list, const char8* name, int32 defaultValue)
{
	return parseSkinNumber (getXmlAttribute (list, name), defaultValue);
}

namespace {

// Reads count integers separated by "," with "*" as the largest integer;
// blanks around the numbers are allowed.
bool readIntegers (const char8* text, int32* out, int32 count)
{
	// The text must not be null; the callers check that. On false, the entries before the bad one
	// may already be written, so a caller that needs its old values has to read into a copy.
	std::string_view rest (text);
	for (int32 i = 0; i < count; i++)
	{
		const size_t comma = rest.find (',');
		// A comma must follow every number but the last. For a count of 4, "1,2,3" fails at the
		// third number for want of a comma, and "1,2,3,4,5" fails at the fourth because one
		// follows.
		if ((comma == std::string_view::npos) != (i == count - 1))
			return false;
		std::string_view item = trim (rest.substr (0, comma));
		rest.remove_prefix (comma == std::string_view::npos ? rest.size () : comma + 1);
		if (item == "*")
		{
			out[i] = INT32_MAX;
			continue;
		}
		size_t at = 0;
		const bool negative = !item.empty () && item[0] == '-';
		if (negative || (!item.empty () && item[0] == '+'))
			at = 1;
		// An empty item or a lone sign is an error, not a 0.
		if (at >= item.size ())
			return false;
		int64 value = 0;
		for (; at < item.size (); at++)
		{
			if (!isDigit (item[at]))
				return false;
			// Stopping at 2147483648, one above INT32_MAX, keeps the product small however many
			// digits follow, and still lets "-2147483648" come out exactly. Without a minus,
			// saturate32 brings it down to INT32_MAX.
			value = std::min<int64> (value * 10 + (item[at] - '0'), (int64)INT32_MAX + 1);
		}
		out[i] = saturate32 (negative ? -value : value);
	}
	return true;
}

} // namespace

// Needs exactly two integers; x and y change only on success.
bool getXmlAttributePoint (const SkinAttributes& list, const char8* name, int32& x, int32& y)
{
	const char8* value = getXmlAttribute (list, name);
	int32 point[2];
	if (!value || !readIntegers (value, point, 2))
		return false;
	x = point[0], y = point[1];
	return true;
}

// Accepts only plain numbers. Letters are looked for before anything is read, so a text with
// names, such as an expression, returns false with out untouched. A text that fails later, like
// "10,20", may already have changed the first entries.
bool parseSkinSize (const char8* text, int32 out[4])
{
	if (!text)
		return false;
	for (const char8* c = text; *c; c++)
		if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))
			return false;
	return readIntegers (text, out, 4);
}

bool getSizeAttribute (const SkinAttributes& list, const char8* name, int32 out[4])
{
	return parseSkinSize (getXmlAttribute (list, name), out);
}

bool parseSkinRect (const char8* text, int32 out[4])
{
	// Read apart, so that a text of fewer numbers leaves the rectangle alone.
	int32 read[4] = {};
	if (!text || !readIntegers (text, read, 4))
		return false;
	std::copy (read, read + 4, out);
	return true;
}

bool getRectAttribute (const SkinAttributes& list, const char8* name, int32 out[4])
{
	return parseSkinRect (getXmlAttribute (list, name), out);
}

// Returns a reference to the one shared function, so assigning to it installs or restores the
// look-up. It is empty until someone does, and "scheme." names then count as 0.
std::function<bool (const char8* name, int32& size)>& skinSchemeSizeLookup ()
{
	static std::function<bool (const char8*, int32&)> lookup;
	return lookup;
}

//------------------------------------------------------------------------
// Rectangle expressions
//------------------------------------------------------------------------

namespace {

// State of one evaluateRectExpression call, shared by its items. The view must not be null.
struct ExpressionContext
{
	FViewNode* view;
	// How many expressions deep this one is; references to other views pass it on plus one.
	int32 depth;
	// Once set it stays set and makes the whole rectangle fail, whereas unknown names merely count
	// as 0.
	bool failed = false;
};

// Resolves a name without a dot as an edge of the view itself. Otherwise the part before the first
// dot chooses the source: "scheme", "def" or the name of a view within the same template. The two
// fixed prefixes are tested first, so a view with such a name cannot be reached.
int64 evaluateName (ExpressionContext& context, std::string_view name)
{
	const size_t dot = name.find ('.');
	if (dot == std::string_view::npos)
		return context.view->getEdge (name.data (), (int32)name.size ());
	// The name is a slice of a longer text without a terminating zero of its own, so the parts are
	// copied for the calls that take plain C strings.
	const std::string prefix (name.substr (0, dot));
	const std::string rest (name.substr (dot + 1));
	if (prefix == "scheme")
	{
		int32 size = 0;
		auto& lookup = skinSchemeSizeLookup ();
		return lookup && lookup (rest.c_str (), size) ? size : 0;
	}
	if (prefix == "def")
	{
		int32 value = 0;
		UIDescription* description = context.view->getDescription ();
		return description && description->getDefine (rest.c_str (), value) ? value : 0;
	}
	FViewNode* templ = context.view->getTemplateNode ();
	FViewNode* other = templ ? UIDescription::findViewNode (templ, prefix.c_str ()) : nullptr;
	if (!other)
		return 0;
	// A view that could not settle its own geometry (a cycle of references
	// ends beyond depth 10) fails every expression that leans on it.
	if (other != context.view && (!other->resolveSize (context.depth + 1) || !other->sizeExpression.empty ()))
	{
		context.failed = true;
		return 0;
	}
	return other->getEdge (rest.c_str ());
}

// Works strictly from left to right, without precedence: "10+20*2" is (10 + 20) * 2 = 60. The item
// must not be empty, because its first character is read at once; evaluateRectExpression skips
// empty items.
int64 evaluateItem (ExpressionContext& context, std::string_view item)
{
	// An item with a leading minus is read as a single number and no operators are applied: "-5+3"
	// gives -5.
	if (item.front () == '-')
	{
		int64 value = 0;
		scanInt (item, value);
		return saturate32 (value);
	}
	int64 accumulator = 0;
	char8 pending = '+';
	size_t start = 0;
	// Runs one step past the last character so that the final operand is handled like those before
	// an operator. The end flag has to be tested before item[i] is read.
	for (size_t i = 0; i <= item.size () && !context.failed; i++)
	{
		const bool end = i == item.size ();
		if (!end && item[i] != '+' && item[i] != '-' && item[i] != '*' && item[i] != '/')
			continue;
		const std::string_view operand = trim (item.substr (start, i - start));
		start = i + 1;
		if (operand.empty ())
			continue; // the pending operator stays
		int64 value = 0;
		// A letter at the start makes the operand a name. Names end at any operator character, so
		// "a-b" is a minus b.
		if ((operand[0] >= 'a' && operand[0] <= 'z') || (operand[0] >= 'A' && operand[0] <= 'Z'))
			value = evaluateName (context, operand);
		else if (!scanInt (operand, value))
			value = 0;
		// Operands are kept within 32 bits too (a number may be written
		// beyond them), so no step can overflow 64 bits.
		value = saturate32 (value);
		switch (pending)
		{
		case '+': accumulator += value; break;
		case '-': accumulator -= value; break;
		case '*': accumulator *= value; break;
		case '/':
			// Dividing by zero leaves the accumulator as it is. Other divisions drop the fraction:
			// "7/2" gives 3.
			if (value != 0)
				accumulator /= value;
			break;
		}
		// Kept within 32 bits at each step, so long chains cannot overflow.
		accumulator = saturate32 (accumulator);
		if (!end)
			pending = item[i];
	}
	return accumulator;
}

} // namespace

// Evaluates up to four items as left, top, width and height and stores edges: "10,20,100,50" gives
// 10, 20, 110, 70. Missing items count as 0, and text after the fourth is ignored. On false, rect
// is unchanged.
bool evaluateRectExpression (FViewNode* view, const char8* text, int32 rect[4], int32 depth)
{
	// The depth limit ends chains of views that refer to each other; depths 0 to 10 are evaluated.
	if (!view || !text || !*text || depth > 10)
		return false;
	ExpressionContext context {view, depth};
	int64 values[4] = {};
	int32 count = 0;
	std::string_view rest (text);
	while (count < 4 && !rest.empty ())
	{
		const size_t comma = rest.find (',');
		const std::string_view item = trim (rest.substr (0, comma));
		rest.remove_prefix (comma == std::string_view::npos ? rest.size () : comma + 1);
		// An empty item takes no place, so the next one moves up: "10,,20" sets left to 10 and top
		// to 20.
		if (item.empty ())
			continue;
		values[count++] = evaluateItem (context, item);
		if (context.failed)
			return false;
	}
	rect[0] = saturate32 (values[0]);
	rect[1] = saturate32 (values[1]);
	// The sums are formed in 64 bits from values already within 32, so they cannot overflow before
	// they are clamped.
	rect[2] = saturate32 (values[0] + values[2]);
	rect[3] = saturate32 (values[1] + values[3]);
	return true;
}
