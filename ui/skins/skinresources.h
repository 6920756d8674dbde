// Resource nodes of a skin: image files and the images cut from them
// ("bitmap", "section", "filmstrip", "dbitmap"), groups of images
// ("bitmapcollection"), named texts gathered into collections
// ("propertycollection"), mouse cursors ("cursor"), fonts drawn from a sheet
// of characters ("bitmapfont") and declared values ("valuedefine").
//
// The nodes only read their attributes and hold what the description builds
// from them on first use (UIDescription's resource look-ups): a bitmap node
// its image, a collection node its collection, a cursor node its cursor, a
// bitmap-font node its font. Each holds one counted reference and drops it
// when it reads its attributes again or is destroyed.
//
// Main thread, like the description.
#pragma once

#include "ui/skins/skinnodes.h"

class UBitmap;
class UBitmapCollection;
class UBitmapFont;
class UCursor;
class UColor;
class UFont;

/** "bitmap" and its kin: the file (or, for a section, film strip or dbitmap,
 * another bitmap resource) and how its pixels are adjusted on loading. */
class FBitmapNode : public FResNode
{
public:
	explicit FBitmapNode (int32 type = kTagBitmap) : FResNode (type) {}
	FBitmapNode (const char8* name, const char8* path);
	~FBitmapNode () override;
	void readAttributes (const SkinAttributes& list) override;

	/** The cached image (borrowed); null until built. */
	UBitmap* getBitmap () const { return bitmap; }
	/** Releases the cached image and keeps the given one with a reference of
	 * its own (null: none). */
	void setBitmap (UBitmap* newBitmap);
	/** Forgets the image without releasing it (its reference passes to the
	 * caller). */
	UBitmap* takeBitmap ();

	std::string mask;
	std::string colorize;
	int32 alpha = -1; ///< -1: the image keeps its own opacity
	uint32 group = 0;

protected:
	UBitmap* bitmap = nullptr;
};

/** "section": a rectangle (left, top, right, bottom) of an image. */
class FSectionNode : public FBitmapNode
{
public:
	FSectionNode () : FBitmapNode (kTagSection) {}
	void readAttributes (const SkinAttributes& list) override;
};

/** "filmstrip": frames stacked vertically (0) or side by side (1). */
class FFilmStripNode : public FBitmapNode
{
public:
	FFilmStripNode () : FBitmapNode (kTagFilmstrip) {}
	void readAttributes (const SkinAttributes& list) override;
	int32 defaultFrame = 0;
	int32 frameAlign = 0;
	int32 interval = 100;
};

/** "dbitmap": an image stretched (or repeated) around a centre rectangle. */
class FDynamicBitmapNode : public FBitmapNode
{
public:
	FDynamicBitmapNode () : FBitmapNode (kTagDbitmap) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	int32 center[4] = {}; ///< left, top, right, bottom
};

/** "bitmapcollection": its bitmap children under their names. */
class FBitmapCollectionNode : public FTagNode
{
public:
	FBitmapCollectionNode () : FTagNode (kTagBitmapcollection) {}
	~FBitmapCollectionNode () override;
	UBitmapCollection* collection = nullptr; ///< one reference; built once
};

/** What a "propertycollection" turns into: copies {name, value} of the
 * properties whose condition held when it was built. */
class UPropertyCollection : public FViewNode
{
public:
	UPropertyCollection () : FViewNode (kTagPropertycollection) {}
	int32 count () const { return countProperties (nullptr); }
	/** The n-th property's value and name (from 0); null past the end. */
	const char8* getValueAt (int32 n) const;
	const char8* getNameAt (int32 n) const;
	void addProperty (const char8* name, const char8* value);
};

/** "propertycollection": property children; the collection is built once. */
class FPropertyCollectionNode : public FTagNode
{
public:
	FPropertyCollectionNode () : FTagNode (kTagPropertycollection) {}
	~FPropertyCollectionNode () override;
	UPropertyCollection* collection = nullptr; ///< owned
};

/** "cursor": an image file with its hot spot. */
class FCursorNode : public FResNode
{
public:
	FCursorNode () : FResNode (kTagCursor) {}
	~FCursorNode () override;
	/** A different path or hot spot drops the loaded cursor. */
	void readAttributes (const SkinAttributes& list) override;
	void setCursor (UCursor* newCursor);
	int32 hotSpot[2] = {};
	UCursor* cursor = nullptr; ///< one reference
};

/** "bitmapfont": characters cut from a bitmap resource. */
class FBitmapFontNode : public FTagNode
{
public:
	FBitmapFontNode () : FTagNode (kTagBitmapfont) {}
	~FBitmapFontNode () override;
	void readAttributes (const SkinAttributes& list) override;
	void setFont (UBitmapFont* newFont, UFont* newFallback);

	std::string bitmapName;
	std::string characters;
	std::string charWidths;
	int16 columns = 1;
	int16 givenWidth = 0;
	std::string fallback;
	UBitmapFont* font = nullptr; ///< one reference
	UFont* fallbackFont = nullptr; ///< owned
};

/** "preset": a preset file shipped with the skin. */
class FPresetNode : public FResNode
{
public:
	FPresetNode () : FResNode (kTagPreset) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 flags = 0; ///< 0x1 "temporary"
};

/** "valuedefine": a value a template declares (type 101 bool, 102 int,
 * 103 scroll; scope 201 local, 202 global; 0 when no word is given). */
class FValueDefineNode : public FTagNode
{
public:
	FValueDefineNode () : FTagNode (kTagValuedefine) {}
	void readAttributes (const SkinAttributes& list) override;
	int32 valueType = 100;
	int32 scope = 200;
	int32 minimum = 0;
	int32 maximum = 0;
	int32 setting = 0;
	int32 defaultValue = 0;
	std::string lookup;
};

/** "color" of the scheme: a colour (16-bit channels; opaque black until a
 * readable "value") and its colour group. */
class FColorNode : public FTagNode
{
public:
	FColorNode () : FTagNode (kTagColor) {}
	void readAttributes (const SkinAttributes& list) override;
	void getColor (UColor& out) const;
	void setColor (const UColor& color);
	uint16 channels[4] = {0, 0, 0, 0xFF00}; ///< red, green, blue, alpha
	uint32 group = 0;
};

/** "size" of the scheme: "value", else the current scheme's size of the
 * name when it is one of the 24 size names. */
class FSizeNode : public FTagNode
{
public:
	FSizeNode () : FTagNode (kTagSize) {}
	void readAttributes (const SkinAttributes& list) override;
	int32 value = 0;
};

/** "font": face (names separated by commas), size, style words, mode
 * ("opaque" 1) and colour text; valid with a face or a name. */
class FFontNode : public FTagNode
{
public:
	FFontNode () : FTagNode (kTagFont) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !face.empty () || !name.empty (); }
	/** The fields as "font" attributes (for UIDescription::resolveFont). */
	SkinAttributes toAttributes () const;
	std::string face;
	int32 size = 12;
	uint32 style = 0;
	uint16 mode = 0;
	std::string color;
};

/** Lets schemes read and write the colour, size and font nodes of a scheme
 * section (UScheme::nodeAccess): installed with the wizard's services. */
void installSkinSchemeNodeAccess ();

