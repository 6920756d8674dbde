// Skin value syntax: style words into bit sets, numbers and truth values,
// the four-number size and rectangle forms, and the rectangle expressions by
// which a view's geometry refers to scheme sizes, defines and other views of
// its template ("230,findNext.bottom+5,80,scheme.buttonheight"). No parser
// reports errors: unknown words add nothing, a number without digits is 0.
// Main thread (expressions change the nodes they resolve).
#pragma once

#include "core/ftypes.h"
#include "ui/skins/skinnodes.h"

#include <functional>

class UColor;
class UScheme;

/** One {word, bits} row; a table ends with a null word. Bits are 64-bit:
 * list-box and slider words pass bit 31. */
struct StyleWord
{
	const char8* word;
	uint64 bits;
};

/** Whether word stands in text as a whole word: at its first occurrence
 * neither the character before nor the one after is a letter or "-". */
bool hasStyleWord (const char8* text, const char8* word);
/** The OR of the bits of every word of the table standing in the text. */
uint64 parseStyleWords (const char8* text, const StyleWord* table);
/** The bits of the first row (table order) whose word stands in the text. */
uint64 findStyleWord (const char8* text, const StyleWord* table);
/** parseStyleWords of the named attribute; false with 0 when absent or empty. */
bool getStyleAttribute (const SkinAttributes& list, const char8* name, const StyleWord* table, uint64& bits);

/** The word tables the base nodes read. */
namespace SkinWords {
extern const StyleWord kAttachment[];
extern const StyleWord kRowColumn[];
extern const StyleWord kJustification[];
extern const StyleWord kWindowButtons[];
extern const StyleWord kWindowKind[];
extern const StyleWord kWindowOptions[];
extern const StyleWord kImageStyle[];
extern const StyleWord kTemplateViewStyle[];
extern const StyleWord kPropertyOptions[];
extern const StyleWord kValueKinds[];
extern const StyleWord kValueScopes[];
extern const StyleWord kColorComponents[];
extern const StyleWord kLayerStyle[];
extern const StyleWord kFontStyles[];
extern const StyleWord kDynamicBitmap[];
extern const StyleWord kFrameAlignment[];
extern const StyleWord kPresetFlags[];
extern const StyleWord kLoopOptions[];
extern const StyleWord kButton[];
extern const StyleWord kTextDisplay[];
extern const StyleWord kEdit[];
extern const StyleWord kColumnOptions[];
extern const StyleWord kDragPad[];
extern const StyleWord kTextureAlignment[];
extern const StyleWord kTextureStyle[];
extern const StyleWord kDependentContent[];
extern const StyleWord kHoverPad[];
extern const StyleWord kExtensibleKind[];
extern const StyleWord kExtensibleOptions[];
extern const StyleWord kPathSelector[];
extern const StyleWord kTextEditor[];
extern const StyleWord kSeparator[];
extern const StyleWord kProgressBar[];
extern const StyleWord kExchangeable[];
extern const StyleWord kAlternative[];
extern const StyleWord kAlign[];
extern const StyleWord kScrollBar[];
extern const StyleWord kMultiPane[];
extern const StyleWord kFrameDecoration[];
extern const StyleWord kCheckBoxKind[];
extern const StyleWord kCheckBoxOptions[];
extern const StyleWord kSliderOrientation[];
extern const StyleWord kSliderOptions[];
extern const StyleWord kRangeSlider[];
extern const StyleWord kKnob[];
extern const StyleWord kRingKnob[];
extern const StyleWord kUpDownBox[];
extern const StyleWord kRadioGroup[];
extern const StyleWord kScrolling[];
extern const StyleWord kListBox[];
extern const StyleWord kExpandable[];
extern const StyleWord kBitmapDisplay[];
extern const StyleWord kBitmapScale[];
extern const StyleWord kScrollDisplay[];
extern const StyleWord kCustomSettings[];
extern const StyleWord kColumnKind[];
extern const StyleWord kColumnStyle[];
extern const StyleWord kSwitchKind[];
extern const StyleWord kSwitchOptions[];
extern const StyleWord kValueBox[];
extern const StyleWord kOptionToggle[];
extern const StyleWord kOptionMenu[];
extern const StyleWord kBitmapText[];
extern const StyleWord kTextView[];
extern const StyleWord kLabel[];
extern const StyleWord kAnimationMode[];
extern const StyleWord kCustomItem[];
extern const StyleWord kKnobMode[];
} // namespace SkinWords

/** The first decimal integer in the text, each later position tried in turn;
 * false when there is none. Saturates at the 64-bit limits. */
bool scanSkinInt64 (const char8* text, int64& out);
/** Integer with default: absent or empty gives the default; "#" and hex
 * digits give the low 8 bits (no hex digits: the default); any other text
 * the first decimal number's low 32 bits (none: 0). */
int32 getXmlAttributeNumber (const SkinAttributes& list, const char8* name, int32 defaultValue);
/** Parses a number text by the same rule. */
int32 parseSkinNumber (const char8* text, int32 defaultValue);
/** "x,y"; false (point unchanged) unless both are read. */
bool getXmlAttributePoint (const SkinAttributes& list, const char8* name, int32& x, int32& y);
/** "x,y,w,h" with "*" as 2147483647; false when it holds a letter or is not
 * four integers. */
bool parseSkinSize (const char8* text, int32 out[4]);
bool getSizeAttribute (const SkinAttributes& list, const char8* name, int32 out[4]);
/** "left,top,right,bottom" with "*" as 2147483647; false (out unchanged)
 * otherwise. */
bool parseSkinRect (const char8* text, int32 out[4]);
bool getRectAttribute (const SkinAttributes& list, const char8* name, int32 out[4]);

/** The scheme skins read colours and fonts from: the override when set,
 * else the application's scheme, else the delegating scheme. */
UScheme* skinApplicationScheme ();

/** A skin colour: "#" with six or eight hexadecimal digits (or another
 * form UColor reads), four decimal numbers "r,g,b,a", else a colour of the
 * current scheme by name. False for a null or empty text or no match. */
bool parseSkinColor (const char8* text, UColor& out);
/** The name the controls use for parseSkinColor. */
inline bool resolveSkinColor (const char8* text, UColor& out)
{
	return parseSkinColor (text, out);
}

/** The scheme's size of a name ("buttonheight", "margin", "dlg.btn.spacing");
 * false when unknown or without a scheme. Installed by the scheme's owner;
 * empty: every scheme name gives 0. */
std::function<bool (const char8* name, int32& size)>& skinSchemeSizeLookup ();

/** Evaluates a rectangle expression on the view: up to four items (left,
 * top, width, height) separated by ",", each read strictly left to right
 * over "+", "-", "*", "/" with names ("width", "scheme.margin",
 * "def.gap", "other.bottom"). The rectangle (left, top, left + width,
 * top + height) saturated to 32 bits; false on an empty text, beyond depth
 * 10 or when a view referred to cannot resolve. */
bool evaluateRectExpression (FViewNode* view, const char8* text, int32 rect[4], int32 depth);
