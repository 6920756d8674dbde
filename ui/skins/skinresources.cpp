#include "ui/skins/skinresources.h"

#include "ui/desktop/ucursor.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/skinvalues.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

std::string resourceTextOf (const SkinAttributes& list, const char8* name)
{
	const char8* value = getXmlAttribute (list, name);
	return value ? value : "";
}

// A size "x,y,w,h" as the rectangle (x, y, x + w, y + h), saturated.
bool readSizeAsRect (const SkinAttributes& list, const char8* name, int32 out[4])
{
	int32 size[4];
	if (!getSizeAttribute (list, name, size))
		return false;
	out[0] = size[0];
	out[1] = size[1];
	out[2] = (int32)std::clamp ((int64)size[0] + size[2], (int64)INT32_MIN, (int64)INT32_MAX);
	out[3] = (int32)std::clamp ((int64)size[1] + size[3], (int64)INT32_MIN, (int64)INT32_MAX);
	return true;
}

} // namespace

//------------------------------------------------------------------------
// Bitmaps
//------------------------------------------------------------------------

FBitmapNode::FBitmapNode (const char8* nodeName, const char8* nodePath) : FResNode (kTagBitmap)
{
	name = nodeName ? nodeName : "";
	path = nodePath ? nodePath : "";
	std::replace (path.begin (), path.end (), '\\', '/');
}

FBitmapNode::~FBitmapNode ()
{
	setBitmap (nullptr);
}

void FBitmapNode::readAttributes (const SkinAttributes& list)
{
	FResNode::readAttributes (list);
	setBitmap (nullptr);
	mask = resourceTextOf (list, "mask");
	colorize = resourceTextOf (list, "colorize");
	alpha = (int16)getXmlAttributeNumber (list, "alpha", -1);
	const char8* groupText = getXmlAttribute (list, "group");
	group = (uint32)(parseStyleWords (groupText, SkinWords::kColorComponents) |
	                 findStyleWord (groupText, SkinWords::kLayerStyle));
}

void FBitmapNode::setBitmap (UBitmap* newBitmap)
{
	if (newBitmap)
		newBitmap->addRef ();
	if (bitmap)
		bitmap->release ();
	bitmap = newBitmap;
}

UBitmap* FBitmapNode::takeBitmap ()
{
	UBitmap* taken = bitmap;
	bitmap = nullptr;
	return taken;
}

void FSectionNode::readAttributes (const SkinAttributes& list)
{
	FBitmapNode::readAttributes (list);
	int32 read[4];
	if (getRectAttribute (list, "rect", read) || readSizeAsRect (list, "size", read))
		std::copy (read, read + 4, rect);
}

void FFilmStripNode::readAttributes (const SkinAttributes& list)
{
	FBitmapNode::readAttributes (list);
	frameCount = getXmlAttributeNumber (list, "framecount", 0);
	defaultFrame = getXmlAttributeNumber (list, "defaultframe", 0);
	frameAlign = (int32)findStyleWord (getXmlAttribute (list, "framealign"), SkinWords::kFrameAlignment);
	interval = getXmlAttributeNumber (list, "interval", 0);
	if (interval <= 0)
		interval = 100;
}

void FDynamicBitmapNode::readAttributes (const SkinAttributes& list)
{
	FBitmapNode::readAttributes (list);
	if (const char8* styleText = getXmlAttribute (list, "style"))
		style = (uint32)parseStyleWords (styleText, SkinWords::kDynamicBitmap);
	int32 read[4];
	if (readSizeAsRect (list, "center", read))
		std::copy (read, read + 4, center);
}

FBitmapCollectionNode::~FBitmapCollectionNode ()
{
	if (collection)
		collection->release ();
}

//------------------------------------------------------------------------
// Property collections
//------------------------------------------------------------------------

const char8* UPropertyCollection::getValueAt (int32 n) const
{
	const FTagNode* node = getPropertyNode (n);
	return node ? node->data.c_str () : nullptr;
}

const char8* UPropertyCollection::getNameAt (int32 n) const
{
	const FTagNode* node = getPropertyNode (n);
	return node ? node->name.c_str () : nullptr;
}

void UPropertyCollection::addProperty (const char8* propertyName, const char8* value)
{
	auto* property = new FPropertyNode;
	property->name = propertyName ? propertyName : "";
	property->data = value ? value : "";
	appendChild (property);
}

FPropertyCollectionNode::~FPropertyCollectionNode ()
{
	delete collection;
}

//------------------------------------------------------------------------
// Cursors, bitmap fonts, presets, value declarations
//------------------------------------------------------------------------

FCursorNode::~FCursorNode ()
{
	setCursor (nullptr);
}

void FCursorNode::readAttributes (const SkinAttributes& list)
{
	int32 spot[2] = {0, 0};
	getXmlAttributePoint (list, "hotspot", spot[0], spot[1]);
	std::string newPath = resourceTextOf (list, "path");
	std::replace (newPath.begin (), newPath.end (), '\\', '/');
	if (newPath != path || spot[0] != hotSpot[0] || spot[1] != hotSpot[1])
		setCursor (nullptr);
	getXmlAttributePoint (list, "hotspot", hotSpot[0], hotSpot[1]);
	FResNode::readAttributes (list);
}

void FCursorNode::setCursor (UCursor* newCursor)
{
	if (newCursor)
		newCursor->addRef ();
	if (cursor)
		cursor->release ();
	cursor = newCursor;
}

FBitmapFontNode::~FBitmapFontNode ()
{
	setFont (nullptr, nullptr);
}

void FBitmapFontNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	bitmapName = resourceTextOf (list, "bitmap");
	characters = resourceTextOf (list, "chars");
	charWidths = resourceTextOf (list, "charwidth");
	columns = (int16)getXmlAttributeNumber (list, "columns", 1);
	givenWidth = (int16)getXmlAttributeNumber (list, "givenwidth", 0);
	fallback = resourceTextOf (list, "fallback");
}

void FBitmapFontNode::setFont (UBitmapFont* newFont, UFont* newFallback)
{
	if (newFont)
		newFont->addRef ();
	if (font)
		font->release ();
	font = newFont;
	if (newFallback != fallbackFont)
		delete fallbackFont;
	fallbackFont = newFallback;
}

void FPresetNode::readAttributes (const SkinAttributes& list)
{
	FResNode::readAttributes (list);
	flags = (uint32)parseStyleWords (getXmlAttribute (list, "flags"), SkinWords::kPresetFlags);
}

void FValueDefineNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	valueType = (int32)findStyleWord (getXmlAttribute (list, "type"), SkinWords::kValueKinds);
	scope = (int32)findStyleWord (getXmlAttribute (list, "scope"), SkinWords::kValueScopes);
	minimum = getXmlAttributeNumber (list, "min", 0);
	maximum = getXmlAttributeNumber (list, "max", 0);
	setting = getXmlAttributeNumber (list, "setting", 0);
	defaultValue = getXmlAttributeNumber (list, "default", 0);
	lookup = resourceTextOf (list, "lookup");
}

//------------------------------------------------------------------------
// Scheme nodes
//------------------------------------------------------------------------

void FColorNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	UColor color;
	getColor (color);
	if (parseSkinColor (getXmlAttribute (list, "value"), color))
		setColor (color);
	const char8* groupText = getXmlAttribute (list, "group");
	group = (uint32)(parseStyleWords (groupText, SkinWords::kColorComponents) |
	                 findStyleWord (groupText, SkinWords::kLayerStyle));
}

void FColorNode::getColor (UColor& out) const
{
	out.set (channels[0], channels[1], channels[2], channels[3]);
}

void FColorNode::setColor (const UColor& color)
{
	channels[0] = color.red;
	channels[1] = color.green;
	channels[2] = color.blue;
	channels[3] = color.alpha;
}

void FSizeNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	const char8* text = getXmlAttribute (list, "value");
	int32 schemeSize = 0;
	if (text && *text)
		value = parseSkinNumber (text, 0);
	else if (auto& lookup = skinSchemeSizeLookup (); lookup && lookup (name.c_str (), schemeSize))
		value = schemeSize;
}

void FFontNode::readAttributes (const SkinAttributes& list)
{
	FTagNode::readAttributes (list);
	face = resourceTextOf (list, "face");
	if (const char8* sizeText = getXmlAttribute (list, "size"); sizeText && *sizeText)
		size = parseSkinNumber (sizeText, 12);
	style = (uint32)parseStyleWords (getXmlAttribute (list, "style"), SkinWords::kFontStyles);
	if (const char8* modeText = getXmlAttribute (list, "mode"); modeText && std::strcmp (modeText, "opaque") == 0)
		mode = 1;
	color = resourceTextOf (list, "color");
}

SkinAttributes FFontNode::toAttributes () const
{
	std::string styleText;
	for (const StyleWord* word = SkinWords::kFontStyles; word->word; word++)
		if (style & word->bits)
		{
			if (!styleText.empty ())
				styleText += ' ';
			styleText += word->word;
		}
	return {{"face", face},
	        {"size", std::to_string (size)},
	        {"style", styleText},
	        {"mode", mode == 1 ? "opaque" : ""},
	        {"color", color}};
}

void installSkinSchemeNodeAccess ()
{
	USchemeNodeAccess& access = UScheme::nodeAccess ();
	access.readColor = [] (const FTagNode* node, UColor& color, int32& groupBits) {
		if (!node || node->getType () != kTagColor)
			return false;
		static_cast<const FColorNode*> (node)->getColor (color);
		groupBits = (int32) static_cast<const FColorNode*> (node)->group;
		return true;
	};
	access.readSize = [] (const FTagNode* node, int32& value) {
		if (!node || node->getType () != kTagSize)
			return false;
		value = static_cast<const FSizeNode*> (node)->value;
		return true;
	};
	access.readFont = [] (const FTagNode* node, UFont& font) {
		return node && node->getType () == kTagFont &&
		       UIDescription::resolveFont (*static_cast<const FFontNode*> (node), font);
	};
	access.makeColorNode = [] (const char8* nodeName, const UColor& color) -> FTagNode* {
		auto* node = new FColorNode;
		node->name = nodeName ? nodeName : "";
		node->setColor (color);
		return node;
	};
	access.makeSizeNode = [] (const char8* nodeName, int32 value) -> FTagNode* {
		auto* node = new FSizeNode;
		node->name = nodeName ? nodeName : "";
		node->value = value;
		return node;
	};
	access.makeFontNode = [] (const char8* nodeName, const UFont& font) -> FTagNode* {
		auto* node = new FFontNode;
		node->name = nodeName ? nodeName : "";
		UIDescription::storeFont (*node, font);
		return node;
	};
}

