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

bool isWordChar (char8 c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool isDigit (char8 c) { return c >= '0' && c <= '9'; }

int32 saturate32 (int64 value)
{
	return (int32)std::clamp (value, (int64)INT32_MIN, (int64)INT32_MAX);
}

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
		if (!isDigit (text[i]))
			continue;
		const bool negative = i > 0 && text[i - 1] == '-';
		int64 value = 0;
		for (; i < text.size () && isDigit (text[i]); i++)
			value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (text[i] - '0');
		out = negative ? -value : value;
		return true;
	}
	return false;
}

} // namespace

bool hasStyleWord (const char8* text, const char8* word)
{
	if (!text || !word || !*word)
		return false;
	const char8* at = std::strstr (text, word);
	if (!at)
		return false;
	const char8* after = at + std::strlen (word);
	return (at == text || !isWordChar (at[-1])) && !isWordChar (*after);
}

uint64 parseStyleWords (const char8* text, const StyleWord* table)
{
	uint64 bits = 0;
	if (text && table)
		for (; table->word; table++)
			if (hasStyleWord (text, table->word))
				bits |= table->bits;
	return bits;
}

uint64 findStyleWord (const char8* text, const StyleWord* table)
{
	if (text && table)
		for (; table->word; table++)
			if (hasStyleWord (text, table->word))
				return table->bits;
	return 0;
}

bool getStyleAttribute (const SkinAttributes& list, const char8* name, const StyleWord* table, uint64& bits)
{
	const char8* value = getXmlAttribute (list, name);
	bits = value && *value ? parseStyleWords (value, table) : 0;
	return value && *value;
}

namespace SkinWords {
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
const StyleWord kWindowKind[] = {
    {"windowstyle", 0xFD}, {"panelstyle", 0xD0}, {"dialogstyle", 0x800F0}, {"skinstyle", 0x8200}, {}};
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
} // namespace SkinWords

UScheme* skinApplicationScheme ()
{
	if (UScheme* scheme = UScheme::getOverride ())
		return scheme;
	if (UScheme* scheme = UScheme::getDefault ())
		return scheme;
	return UDelegatingScheme::current ();
}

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
		levels[read] = (int32)std::clamp (level, 0L, 255L);
		at = end;
		while (*at == ' ')
			at++;
		if (read < 3 && *at++ != ',')
		{
			read++;
			break;
		}
	}
	if (read == 4 && *at == 0)
	{
		out.set ((uint16)(levels[0] << 8), (uint16)(levels[1] << 8), (uint16)(levels[2] << 8), (uint16)(levels[3] << 8));
		return true;
	}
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

bool scanSkinInt64 (const char8* text, int64& out)
{
	return text && scanInt (text, out);
}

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
	std::string_view rest (text);
	for (int32 i = 0; i < count; i++)
	{
		const size_t comma = rest.find (',');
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
		if (at >= item.size ())
			return false;
		int64 value = 0;
		for (; at < item.size (); at++)
		{
			if (!isDigit (item[at]))
				return false;
			value = std::min<int64> (value * 10 + (item[at] - '0'), (int64)INT32_MAX + 1);
		}
		out[i] = saturate32 (negative ? -value : value);
	}
	return true;
}

} // namespace

bool getXmlAttributePoint (const SkinAttributes& list, const char8* name, int32& x, int32& y)
{
	const char8* value = getXmlAttribute (list, name);
	int32 point[2];
	if (!value || !readIntegers (value, point, 2))
		return false;
	x = point[0], y = point[1];
	return true;
}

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
	return text && readIntegers (text, out, 4);
}

bool getRectAttribute (const SkinAttributes& list, const char8* name, int32 out[4])
{
	return parseSkinRect (getXmlAttribute (list, name), out);
}

std::function<bool (const char8* name, int32& size)>& skinSchemeSizeLookup ()
{
	static std::function<bool (const char8*, int32&)> lookup;
	return lookup;
}

//------------------------------------------------------------------------
// Rectangle expressions
//------------------------------------------------------------------------

namespace {

struct ExpressionContext
{
	FViewNode* view;
	int32 depth;
	bool failed = false;
};

int64 evaluateName (ExpressionContext& context, std::string_view name)
{
	const size_t dot = name.find ('.');
	if (dot == std::string_view::npos)
		return context.view->getEdge (name.data (), (int32)name.size ());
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

int64 evaluateItem (ExpressionContext& context, std::string_view item)
{
	if (item.front () == '-')
	{
		int64 value = 0;
		scanInt (item, value);
		return saturate32 (value);
	}
	int64 accumulator = 0;
	char8 pending = '+';
	size_t start = 0;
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

bool evaluateRectExpression (FViewNode* view, const char8* text, int32 rect[4], int32 depth)
{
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
		if (item.empty ())
			continue;
		values[count++] = evaluateItem (context, item);
		if (context.failed)
			return false;
	}
	rect[0] = saturate32 (values[0]);
	rect[1] = saturate32 (values[1]);
	rect[2] = saturate32 (values[0] + values[2]);
	rect[3] = saturate32 (values[1] + values[3]);
	return true;
}
