// Meter bitmaps: level meters are drawn from prepared bitmaps. A meter
// bitmap holds the full-scale colour gradient of a meter type's break-point
// set with faint ticks; a scale bitmap holds the ticks and labels of the
// scale; an overlay bitmap is the skin's meter overlay fitted to a size.
// The process-wide MeterBitmapProvider owns the MeterDefinition (one set per
// meter type, kept in the settings group "MeterAppearance", version 1, key
// "MeterBreakPointsSets") and builds the bitmaps; CachedMeterBitmapPtr keeps
// them shared by size and kind under "VUMeter-%d-%d-%d". After the meter
// preferences change the sets they post "Meter Preferences Changed" to the
// provider, which tells its dependents (message 1): every meter lets go of
// its bitmaps and builds them anew.
//
// Main thread only: drawing, preferences and message delivery.
#pragma once

#include "objects/cmarray.h"
#include "ui/base/ugeometry.h"

class CBreakPointSet;
class CmContainer;
class UBitmap;
class UColor;
class UDrawDevice;

//------------------------------------------------------------------------
/** The bitmaps of a meter; each answer carries a reference for the caller
 * (null when nothing can be made). */
class IBitmapProvider : public FUnknown
{
public:
	virtual UBitmap* createMeterBitmap (const URect& rect, int32 mode, int32 labelAreaWidth) = 0;
	virtual UBitmap* createScaleBitmap (const URect& rect, int32 mode) = 0;
	virtual UBitmap* createOverlayBitmap (const URect& rect) = 0;

	static constexpr FUID iid{0x66F71833, 0x97044614, 0xA9CC45E5, 0x80ACBE16};

protected:
	~IBitmapProvider () = default;
};

//------------------------------------------------------------------------
/** The break-point sets of the meter types, at most one per type. */
class MeterDefinition : public CmObject
{
public:
	DECLARE_CMCLASS (MeterDefinition, CmObject)

	static constexpr const char8* kSettingsGroup = "MeterAppearance";
	static constexpr int32 kSettingsVersion = 1;
	static constexpr const char8* kSettingsKey = "MeterBreakPointsSets";

	MeterDefinition ();
	/** A copy of the sets (clones). */
	MeterDefinition (const MeterDefinition& other);

	/** The set of the type; made with the defaults when create is set. */
	CBreakPointSet* findSet (int32 mode, bool create);
	/** A new set of the type with its defaults, in place of one it had. */
	CBreakPointSet* createSet (int32 mode);
	void removeSet (int32 mode);
	/** Takes the set over (in place of one of its type); false for null. */
	bool addSet (CBreakPointSet* set);
	/** The stored sets, when the settings hold a non-empty array (only its
	 * break-point sets are taken); false, the sets unchanged, otherwise. */
	bool load ();
	/** A copy of the sets into the settings; true. */
	bool save ();
	/** The container's break-point sets (clones) in place of the sets. */
	void assign (CmContainer& container);
	/** The sets appended to the container (clones when it owns). */
	void copyInto (CmContainer* container) const;

	int32 countSets () const { return sets.size (); }
	CBreakPointSet* setAt (int32 index) const;

private:
	CmArray sets;
};

//------------------------------------------------------------------------
class MeterBitmapProvider : public CmObject, public IBitmapProvider
{
public:
	DECLARE_ABSTRACT_CMCLASS (MeterBitmapProvider, CmObject)

	static constexpr const char8* kPreferencesChanged = "Meter Preferences Changed";
	static constexpr const char8* kLabelFont = "bfMPAlphabetLCD57A50";
	/** Columns beside a two-digit figure (one each side) a meter needs for
	 * its labels. */
	static constexpr int32 kLabelAir = 2;
	static constexpr const char8* kOverlayBitmap = "bmBigMeterOverlay";

	/** The kinds of bitmap a meter draws from (the last number of their
	 * cache names). */
	enum Kind : int32
	{
		kMeterKind = 0,  ///< the lit bar: gradient and faint ticks
		kScaleKind = 1,  ///< the unlit part: ticks and white labels
		kLabelsKind = 2, ///< the labels alone in black, drawn over the lit bar
	};

	MeterBitmapProvider ();
	~MeterBitmapProvider () override;

	/** The shared provider, made on first use with an empty definition;
	 * null once the singletons were released. */
	static MeterBitmapProvider* instance ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The gradient of the type's set (made when missing) with faint ticks;
	 * a rectangle lower than wide gives a horizontal meter, bottom left. */
	UBitmap* createMeterBitmap (const URect& rect, int32 mode, int32 labelAreaWidth) override;
	/** The ticks and labels of the type's scale on a clear bitmap. */
	UBitmap* createScaleBitmap (const URect& rect, int32 mode) override;
	/** The scale bitmap's labels alone, black at the glyphs' alpha, on a
	 * clear bitmap: a meter draws them over its lit part so that the bar
	 * never covers its figures. Null as the scale bitmap. */
	UBitmap* createLabelBitmap (const URect& rect, int32 mode);
	/** "bmBigMeterOverlay" drawn into the size with 5-pixel margins. */
	UBitmap* createOverlayBitmap (const URect& rect) override;
	/** "Meter Preferences Changed": the dependents are told (message 1). */
	int32 handleMessage (FMessage* message) override;

	/** Posts "Meter Preferences Changed" to the provider (announced from
	 * the main loop after the current work). */
	void postPreferencesChanged ();
	/** Paints the set's colour gradient into the rectangle of the device
	 * (nothing for a missing or empty set). */
	static void drawGradient (UDrawDevice& device, const URect& rect, CBreakPointSet* set);

	MeterDefinition& getDefinition () { return *definition; }
	int32 getLastLabelRow () const { return lastLabelRow; }

	/** The shared provider's meter bitmaps by name: the bitmap (borrowed),
	 * null (also once the provider went at exit). */
	static UBitmap* findCachedBitmap (const char8* name);
	/** Stores the bitmap (a reference held); false without a provider. */
	static bool storeCachedBitmap (const char8* name, UBitmap* bitmap);
	/** Releases the caller's bitmap and clears it; one only the cache still
	 * held leaves the cache. */
	static void releaseCachedBitmap (UBitmap*& bitmap);
	static int32 countCachedBitmaps ();

private:
	struct NamedBitmaps;

	int32 lastLabelRow = -1;
	MeterDefinition* definition = nullptr;
	NamedBitmaps* namedBitmaps = nullptr; ///< owned: the bitmaps by name, each with a reference

	UBitmap* build (const URect& rect, int32 mode, int32 labelAreaWidth, int32 kind);
	void drawMarks (UDrawDevice& device, int32 width, int32 height, int32 mode, int32 labelAreaWidth, int32 kind);
};

//------------------------------------------------------------------------
/** The process-wide foreground colour of the VU bars: the skin colour
 * "vuMeterForeColor" (else named colour 15) when first asked for, then what
 * the meter preferences set. */
UColor& vuMeterForeColor ();
/** The process-wide background colour of the VU bars: the skin colour
 * "vuMeterBackColor" (else named colour 0) when first asked for, read again
 * when the appearance is loaded (readVuMeterBackColor). */
UColor& vuMeterBackColor ();
/** The skin's "vuMeterBackColor" into vuMeterBackColor; false (the colour
 * kept) without a skin or without that colour. */
bool readVuMeterBackColor ();

//------------------------------------------------------------------------
/** Empties the set and fills it with the default points of the type: the
 * skin's "PreferenceMeterColors" for the digital type (else one green
 * point at the top), the zones of the scale in "PreferenceBigMeterColors"
 * for the others (a point only where its colours are found). */
void fillDefaultBreakPoints (CBreakPointSet* set, int32 mode);

//------------------------------------------------------------------------
/** The member form of a cached meter, scale or label bitmap of type 1001
 * (a MeterBitmapProvider::Kind): holds the bitmap it handed out until the
 * size changes or it is reset. */
class CachedMeterBitmapPtr
{
public:
	explicit CachedMeterBitmapPtr (int32 kind) : kind (kind) {}
	CachedMeterBitmapPtr (const CachedMeterBitmapPtr&) = delete;
	CachedMeterBitmapPtr& operator= (const CachedMeterBitmapPtr&) = delete;
	~CachedMeterBitmapPtr () { reset (); }

	/** The bitmap of the size (held, borrowed): "VUMeter-<w>-<h>-<kind>"
	 * from the cache, else built by the shared provider and stored. */
	UBitmap* get (int32 width, int32 height);
	/** Lets the held bitmap go (the next get asks the cache again). */
	void reset ();
	/** The cache key of a size and kind. */
	static void nameOf (char8 (&name)[64], int32 width, int32 height, int32 kind);

private:
	int32 kind;
	int32 width = 0;
	int32 height = 0;
	UBitmap* held = nullptr;
};
