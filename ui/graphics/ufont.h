// UFont: the font record (face name, size, style bits, drawing mode, text
// colour) with the shared platform face, fetched from the process-wide face
// cache on first need and dropped whenever face, size or style change.
// Copies share the face (one more reference); a font has no stored form:
// load and store do nothing.
//
// UFontFaceCache keeps one platform face per (face name, size, whole style
// word), at most 50; a miss on a full cache empties it first.
//
// Main thread: fonts and the cache take no locks.
#pragma once

#include "core/fstring.h"
#include "ui/graphics/ucolor.h"

#include <vector>

namespace Graphics
{
class IFontCollection;
class IFontDescription;
class IFontFace;
} // namespace Graphics

/** Metrics of a font in whole pixels. */
struct FontMetrics
{
	int32 height = 0;
	int32 ascent = 0;
	int32 descent = 0;
	int32 leading = 0;
};

class FNPath;
class URect;

class UFont : public CmObject
{
public:
	DECLARE_CMCLASS (UFont, CmObject)

	/** Style bits (skin words in the comments). Only bold and italic reach
	 * the platform. */
	enum Style : uint16
	{
		kBold = 0x1,          ///< "bold"
		kItalic = 0x2,        ///< "italic"
		kUnderline = 0x4,     ///< "underline"
		kCondense = 0x10,     ///< "condense"
		kExtend = 0x20,       ///< "extend"
		kShadow = 0x40,       ///< "shadow"
		kOutline = 0x80,      ///< "outline"
		kAntialiased = 0x100, ///< "anti-aliased"
		kMonoSpacing = 0x200, ///< "mono-spacing"
	};

	static constexpr int32 kNumStandardFaces = 6;

	/** Size 12, style 0, mode 0, opaque black, empty face (the platform's
	 * "default" family), no platform face. */
	UFont () = default;
	/** A copy shares the platform face (its own reference). */
	UFont (const UFont& other);
	/** A standard face (setStandardFace); an opacity other than exactly 1
	 * sets the colour's alpha to opacity × 65535, truncated. */
	UFont (int32 standardFace, int32 size, uint16 style = 0, uint16 drawMode = 0, float opacity = 1.0f);
	/** A face by name, otherwise as the standard-face constructor. */
	UFont (const char16* faceName, int32 size, uint16 style = 0, uint16 drawMode = 0, float opacity = 1.0f);
	/** Colour, face, style and mode of the other font (not its platform
	 * face), or of a standard face 0 font at 12 points when null; then the
	 * size. */
	UFont (const UFont* other, int32 size);
	UFont& operator= (const UFont& other) { return assign (other); }
	~UFont () override;

	bool load (FArchive&) override { return true; }
	bool store (FArchive&) override { return true; }

	int32 getSize () const { return size; }
	void setSize (int32 newSize);
	uint16 getStyle () const { return style; }
	void setStyle (uint16 newStyle);
	void addStyle (uint16 bits) { setStyle (style | bits); }
	void removeStyle (uint16 bits) { setStyle (style & ~bits); }
	/** The bits the platform face gets: bold and italic. */
	int32 getPlatformStyle () const { return style & (kBold | kItalic); }
	uint16 getDrawMode () const { return drawMode; }
	void setDrawMode (uint16 mode) { drawMode = mode; }
	const UColor& getColor () const { return color; }
	void setColor (const UColor& newColor) { color = newColor; }
	const String& getFaceName () const { return faceName; }
	/** Case-sensitive: a different name drops the platform face. */
	void setFace (const ConstString& name);
	void setFaceName (const ConstString& name) { setFace (name); }
	/** Standard face 0-5 (anything else: 1), the Japanese column while the
	 * user interface speaks Japanese. */
	void setStandardFace (int32 index);
	/** Sets the colour's alpha from an opacity between 0 and 1 (× 65535,
	 * truncated; outside the range clamped). */
	void setOpacity (float opacity);

	/** Copies colour, face, mode, size and style; shares the platform face. */
	UFont& assign (const UFont& other);
	/** Face (with case), mode, size, style and the four colour channels. */
	bool equals (const UFont& other) const;

	/** The platform face (owned by the font), asked of the face cache on
	 * first need; null when the platform has no such face. */
	Graphics::IFontFace* getPlatformFont () const;
	/** The face the font holds now, without asking the cache. */
	Graphics::IFontFace* peekPlatformFont () const { return platformFont; }
	/** Adopts a face: the font takes its description's name, its size
	 * (truncated) and its bold and italic bits; other style bits clear. */
	void setPlatformFont (Graphics::IFontFace* face);
	/** A face of that name from the cache; false, unchanged, when none. */
	bool selectByName (const ConstString& name, int32 size, uint16 style);
	/** A face of the family at that index of the collection; false,
	 * unchanged, when none. */
	bool selectByFamilyIndex (int32 index, int32 size, uint16 style);

	/** Width of the text rounded up; without a platform face the number of
	 * characters × size (0 for no text). */
	int32 getStringWidth (const char16* text) const;
	/** getStringWidth's width and each 16-bit unit's share of the line in
	 * pixels (advances: one number per unit); -1 without a platform face or
	 * when it cannot tell. */
	int32 getUnitWidths (const char16* text, double* advances) const;
	/** Ascent, descent, leading rounded up, height = ascent + descent;
	 * without a platform face 10/7/3/3. The record is left as it was when
	 * the face fails to report (its result code comes back). */
	tresult getMetrics (FontMetrics& metrics) const;
	/** (0, 0, width, height); the width is returned. Height 10 without a
	 * platform face, 0 when its metrics fail. */
	int32 getStringBounds (const char16* text, URect& bounds) const;

	/** Class forms of the same measurements (without the live-translation
	 * hook). */
	static int32 getStringWidth (const UFont& font, const char16* text) { return font.getStringWidth (text); }
	static tresult getMetrics (const UFont& font, FontMetrics& metrics) { return font.getMetrics (metrics); }
	static int32 getStringBounds (const UFont& font, const char16* text, URect& bounds)
	{
		return font.getStringBounds (text, bounds);
	}

	/** First standard face whose classic name ("System", "Geneva",
	 * "Helvetica", "Courier", "Times", "Symbol") equals the text ignoring
	 * case; -1 when none. */
	static int32 findStandardFace (const ConstString& name);
	/** The face name of a standard face in the current language. */
	static const char16* getStandardFaceName (int32 index);
	/** Registers the font files of the application's "fonts" folder once;
	 * false when that cannot be done yet (tried again next time). */
	static bool registerApplicationFonts ();
	/** Registers every font file of the folder for this process; false when
	 * any entry is no font or there is no font collection. */
	static bool registerFontFolder (const FNPath& folder);
	/** The drawing factory's font collection (borrowed), or null. */
	static Graphics::IFontCollection* getFontCollection ();
	/** Index of the first family whose name equals the text with case; -1. */
	static int32 findFamily (const ConstString& name);

private:
	int32 size = 12;
	uint16 style = 0;
	uint16 drawMode = 0;
	UColor color;
	String faceName;
	mutable Graphics::IFontFace* platformFont = nullptr;

	void dropPlatformFont ();
};

/** The process-wide cache of platform faces. Main thread. */
class UFontFaceCache
{
public:
	static constexpr int32 kMaxEntries = 50;

	static UFontFaceCache& instance ();

	/** The face for the name (empty: the family "default"), size and style
	 * (bold and italic reach the platform); borrowed from the cache; null
	 * when there is none (nothing is cached then). */
	Graphics::IFontFace* getFont (const ConstString& faceName, int32 size, uint16 style);
	/** The same for a family description, keyed by its name. */
	Graphics::IFontFace* getFontForDescription (Graphics::IFontDescription* description, int32 size, uint16 style);
	/** Releases every face and empties the cache. */
	void clear ();
	int32 count () const { return static_cast<int32> (entries.size ()); }

	struct CacheEntry
	{
		String faceName;
		int32 size = 0;
		uint16 style = 0;
		Graphics::IFontFace* font = nullptr;
	};

private:
	std::vector<CacheEntry> entries;

	Graphics::IFontFace* find (const ConstString& faceName, int32 size, uint16 style) const;
	Graphics::IFontFace* add (const ConstString& faceName, int32 size, uint16 style,
	                          Graphics::IFontDescription* description);
};
