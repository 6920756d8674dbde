// UScheme: the look of the user interface in one object: 40 named colours
// (colour i lives in brush i, with a pen of the same colour), 24 sizes in
// pixels, 14 fonts, any number of further colours a skin names, and the
// standard drawings of frames, boxes, marks, tabs and progress bars that
// controls ask their window's scheme for. Every drawing reaches colours,
// pens, brushes and fonts only through the virtual getters, so a scheme that
// forwards its getters to another draws with the other's colours.
//
// The process-wide schemes (default, current, override, system, dialog) are
// made by the application at start-up; each may be null, and users test for
// it. Skins override values through the scheme section (loadFromSkin); the
// skin description reads and writes the section's nodes through
// USchemeNodeAccess.
//
// Indexes: colours 0-39, sizes 0-23, fonts 0-13; an index outside its table
// answers entry 0 (size 0) and is ignored by the setters.
//
// Main thread only; nothing is locked and nothing announced on changes.
#pragma once

#include "objects/cmobject.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"

#include <string>
#include <vector>

class FTagNode;
class UControl;
class UDrawPort;
class URect;
struct Point;
class UValue;

/** An extra colour a skin names that is not one of the 40. */
class USkinColorEntry : public CmObject
{
public:
	DECLARE_CMCLASS (USkinColorEntry, CmObject)

	USkinColorEntry () = default;
	USkinColorEntry (const char8* name, const UColor& color, int32 groupBits)
	: name (name ? name : ""), color (color), groupBits (groupBits)
	{
	}
	USkinColorEntry (const USkinColorEntry& other) = default;

	std::string name;
	UColor color;
	int32 groupBits = 0;
};

/** How a scheme reads and makes the nodes of a skin's scheme section
 * ("color", "size" and "font" nodes). The skin description installs the
 * functions; a slot left empty reads nothing (and writes nothing). */
struct USchemeNodeAccess
{
	/** The node's colour (alpha included) and its group bits. */
	bool (*readColor) (const FTagNode* node, UColor& color, int32& groupBits) = nullptr;
	/** The node's integer value. */
	bool (*readSize) (const FTagNode* node, int32& value) = nullptr;
	/** Fills the font from the node's font references, else its face list;
	 * false when neither gives a font. */
	bool (*readFont) (const FTagNode* node, UFont& font) = nullptr;
	/** New nodes of the name (the caller appends them). */
	FTagNode* (*makeColorNode) (const char8* name, const UColor& color) = nullptr;
	FTagNode* (*makeSizeNode) (const char8* name, int32 value) = nullptr;
	FTagNode* (*makeFontNode) (const char8* name, const UFont& font) = nullptr;
};

class UScheme : public CmObject
{
public:
	DECLARE_CMCLASS (UScheme, CmObject)

	static constexpr int32 kNumColors = 40;
	static constexpr int32 kNumSizes = 24;
	static constexpr int32 kNumFonts = 14;

	/** Colour group bits of skin colour nodes (the "group" attribute). */
	enum ColorGroupBits : int32
	{
		kGroupHue = 0x1,
		kGroupSat = 0x2,
		kGroupLum = 0x4,
		kGroupSat25 = 0x8,
		kGroupLum25 = 0x10,
		kGroupSat50 = 0x20,
		kGroupLum50 = 0x40,
		kGroupSat75 = 0x80,
		kGroupLum75 = 0x100,
		kGroupChassis = 0x10000,
		kGroupDisplay = 0x20000,
	};

	/** Default pens, brushes and fonts, zero group bits, the built-in sizes,
	 * no named colours (resetColors and resetFonts bring it into shape). */
	UScheme ();
	/** Every pen, brush, group word, font and size; named colours cloned. */
	UScheme (const UScheme& other);
	/** Leaves the skins' scheme registry (it keeps no reference). */
	~UScheme () override;

	//--- Virtual getters and setters
	/** The colour of an index: the colour inside its brush. */
	virtual const UColor& getColor (int32 index);
	virtual UBrush& getBrush (int32 index);
	virtual UPen& getPen (int32 index);
	virtual UFont& getFont (int32 index);
	/** The first named colour of the name (whole text, case-sensitive; the 40
	 * table names are not searched); false, colour unchanged, when none. */
	virtual bool getNamedColor (const char8* name, UColor& color);
	/** A new standard control of a kind (the caller's reference; the value
	 * goes to its constructor, null gives its own): 0 a text button titled
	 * with the text, 1 a help button with the text as its topic, 2 a drawn
	 * check box and 3 a drawn radio button titled with the text, 5 a slider,
	 * 8 a platform progress bar; null, nothing made, for every other kind.
	 * The text is Unicode as shown (a title with any letter or emoji); a
	 * help topic or a picture's name in it is plain ASCII. */
	virtual UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text);
	/** Draws an element kind (-4 to 18, see the drawing notes); any other
	 * kind draws nothing. Always true. */
	virtual bool drawElement (UDrawPort& port, const URect& rect, int32 kind, const char16* text);
	virtual int32 getSize (int32 index);
	virtual void setSize (int32 index, int32 value);

	//--- The buttons of dialogs
	/** The size indexes of a dialog button's height and width
	 * ("buttonheight", "buttonwidth"). */
	static constexpr int32 kButtonHeightSize = 1;
	static constexpr int32 kButtonWidthSize = 2;
	/** The height of a dialog's buttons: the scheme's "buttonheight", the
	 * built-in one without a scheme. Every row of buttons a dialog or an
	 * alert builds in code takes it here, so they stand alike. */
	static int32 dialogButtonHeight (UScheme* scheme);
	/** The least width of a dialog's buttons: the scheme's "buttonwidth",
	 * the built-in one without a scheme. */
	static int32 dialogButtonWidth (UScheme* scheme);

	//--- Standard drawings (port coordinates)
	virtual void drawListFrame (UDrawPort& port, const URect& rect);
	virtual void drawGroupBox (UDrawPort& port, const URect& rect, const char16* title);
	virtual void drawInsetGroupBox (UDrawPort& port, const URect& rect, const char16* title);
	virtual void drawBevel (UDrawPort& port, const URect& rect);
	/** The flag is not used. */
	virtual void drawDefaultBevel (UDrawPort& port, const URect& rect, bool flag);
	virtual void drawButtonEdge (UDrawPort& port, const URect& rect, bool sunken);
	virtual void drawEditFrame (UDrawPort& port, const URect& rect);
	virtual void drawInactiveListFrame (UDrawPort& port, const URect& rect);
	virtual void drawButtonFace (UDrawPort& port, const URect& rect);
	virtual void drawDefaultButtonFace (UDrawPort& port, const URect& rect);
	virtual void drawTabPane (UDrawPort& port, const URect& rect, bool tabsOnTop);
	virtual void drawTab (UDrawPort& port, const URect& rect, bool front);
	virtual void drawBottomTab (UDrawPort& port, const URect& rect, bool front);
	virtual void drawSeparator (UDrawPort& port, const URect& rect);
	/** A splitter's bar: "windowback" with a light ("buttonhilight") and a
	 * dark ("buttonbottom") edge line along it, at its left and right for a
	 * horizontal splitter (standing between views side by side), else at
	 * its top and bottom. */
	virtual void drawSeparatorBar (UDrawPort& port, const URect& rect, bool horizontal);
	virtual void drawSunkenPanel (UDrawPort& port, const URect& rect, bool variant);
	/** drawProgressBar with font 5 in colour 13 (transparent) and a blue bar. */
	virtual void drawProgress (UDrawPort& port, const URect& rect, bool marquee, const char16* text, float fraction);
	/** A negative fraction only fills "windowback"; a marquee block a quarter
	 * of the width wide; otherwise the bar up to the fraction; then the text
	 * centred over the whole rectangle. */
	virtual void drawProgressBar (UDrawPort& port, const URect& rect, bool marquee, const char16* text,
	                              const UBrush& barBrush, float fraction, const UFont& font);
	virtual void drawRaisedFrame (UDrawPort& port, const URect& rect);
	/** The text left-aligned with an inset of 5. */
	virtual void drawLabel (UDrawPort& port, const URect& rect, const char16* text);
	virtual void drawTriangleMark (UDrawPort& port, const Point& position, bool pointingDown);
	virtual void drawFrame3D (UDrawPort& port, const URect& rect, bool raised);
	virtual void drawCrossMark (UDrawPort& port, const URect& rect, const UColor& color);
	/** State 1 a cross, 2 a paler cross, others an empty box. */
	virtual void drawCheckBox (UDrawPort& port, const URect& rect, int32 state, const UColor& frameColor,
	                           const UColor& fillColor, const UColor& markColor, int32 boxSize);
	virtual void drawCheckMark (UDrawPort& port, const URect& rect, const UColor& color);
	virtual void drawExpansionBox (UDrawPort& port, const URect& rect, bool expanded, const UColor& frameColor,
	                               const UColor& fillColor, const UColor& signColor);
	/** Direction 0 left, 1 right, 2 up, 3 down, with the port's pen. */
	virtual void drawArrow (UDrawPort& port, const URect& rect, int32 direction);
	/** Colours from the named table, then the platform's system colours;
	 * group bits and named colours stay. True. */
	virtual bool resetColors ();
	/** Fonts from the table; sizes 6 and 12 from the theme metrics. True. */
	virtual bool resetFonts ();

	/** The 2-pixel border of a scroll view, told whether a bar corner
	 * exists. */
	virtual void drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner);
	/** A 1-pixel outline. */
	virtual void drawOutline (UDrawPort& port, const URect& rect);

	//--- Colours and named colours
	/** The colour of pen and brush index, and its group bits. */
	void setColor (int32 index, const UColor& color, int32 groupBits);
	int32 getGroupBits (int32 index) const;
	/** Replaces the colour of an entry of the name (its group bits stay) or
	 * appends a new entry. */
	void setNamedColor (const char8* name, const UColor& color, int32 groupBits);
	/** The named colour, else the named-table colour of the index. */
	void getNamedColorOr (const char8* name, int32 namedIndex, UColor& color);
	/** The named colour, else the scheme colour of the index. */
	void getNamedColorOrScheme (const char8* name, int32 schemeIndex, UColor& color);
	/** The named colour, else the packed 0xAARRGGBB word. */
	void getNamedColorOrARGB (const char8* name, uint32 argb, UColor& color);
	/** Forgets every named colour, then resetColors and resetFonts. True. */
	bool reset ();
	int32 countNamedColors () const { return int32 (namedColors.size ()); }

	//--- Skins
	/** Reads a scheme section: colour nodes set table colours (and group
	 * bits) or named colours, size and font nodes with table names set those;
	 * other nodes and names are ignored. True. */
	bool loadFromSkin (const FTagNode* section);
	/** Appends a node for every table entry (clear: first removes the
	 * section's nodes of that kind). */
	void writeColors (FTagNode* section, bool clear);
	void writeSizes (FTagNode* section, bool clear);
	void writeFonts (FTagNode* section, bool clear);
	static USchemeNodeAccess& nodeAccess ();

	//--- Names (process-wide, exact and case-sensitive; -1 when unknown)
	static int32 findColorIndex (const char8* name);
	static int32 findSizeIndex (const char8* name);
	static int32 findFontIndex (const char8* name);
	/** The table's name of an index; null outside the table. */
	static const char8* getColorName (int32 index);
	static const char8* getSizeName (int32 index);
	static const char8* getFontName (int32 index);
	/** The table index of the "focus" colour. */
	static constexpr int32 kFocusColor = 24;
	/** The pen of a keyboard focus frame: the scheme's "focus" colour, so the
	 * frame reads on a dark chassis; opaque black without a scheme. */
	static UPen focusPen (UScheme* scheme);
	/** The group word of a "group" attribute: every whole style word ORed,
	 * then 0x10000 for "chassis" or else 0x20000 for "display". A word counts
	 * only when no letter, digit or '-' touches it (so "sat50" is not "sat"). */
	static int32 parseColorGroups (const char8* text);

	//--- Process-wide schemes (each pointer holds one reference)
	static UScheme* getDefault () { return defaultScheme; }
	static UScheme* getCurrent () { return currentScheme; }
	static UScheme* getOverride () { return overrideScheme; }
	static UScheme* getSystem () { return systemScheme; }
	/** The scheme of dialogs; null until the application sets one. */
	static UScheme* getDialog () { return dialogScheme; }
	/** Each setter adds a reference to the new scheme and releases the old. */
	static void setDefault (UScheme* scheme) { replace (defaultScheme, scheme); }
	static void setCurrent (UScheme* scheme) { replace (currentScheme, scheme); }
	static void setOverride (UScheme* scheme) { replace (overrideScheme, scheme); }
	static void setSystem (UScheme* scheme) { replace (systemScheme, scheme); }
	static void setDialog (UScheme* scheme) { replace (dialogScheme, scheme); }
	/** Releases all five and clears the pointers (the controller's end). */
	static void releaseAll ();
	/** A check box of the dialog scheme (else the current one): the kind the
	 * skin's own check boxes are, its picture where it has one, so a view
	 * built in code looks like the skin's; without a scheme (or one that
	 * makes none) the drawn box stands in. The caller owns it. */
	static UControl* makeDialogCheckBox (const URect& rect, UValue* value, const char16* title);
	/** Asks the platform for the look that suits the scheme's window ground
	 * (colour 17, "windowback"): its dark look on a dark ground (luminance
	 * at most half), its light one otherwise, so the elements and system
	 * colours it draws for every scheme read on that ground. When the look
	 * changes, the system scheme reads its colours again. */
	static void matchPlatformLook (UScheme& scheme);

protected:
	UPen pens[kNumColors];
	UBrush brushes[kNumColors];
	int32 groupBits[kNumColors] = {};
	UFont fonts[kNumFonts];
	int32 sizes[kNumSizes];
	std::vector<USkinColorEntry> namedColors;

private:
	static UScheme* defaultScheme;
	static UScheme* currentScheme;
	static UScheme* overrideScheme;
	static UScheme* systemScheme;
	static UScheme* dialogScheme;

	static void replace (UScheme*& slot, UScheme* scheme);
};

/** The scheme registered as "system": the platform's own check boxes and
 * radio buttons; fonts 5 and 6 are font 0. */
class USystemScheme : public UScheme
{
public:
	DECLARE_CMCLASS (USystemScheme, UScheme)

	/** Registers itself under "system". */
	USystemScheme ();
	USystemScheme (const USystemScheme& other) = default;

	/** Kinds 2 and 3 as platform check boxes and radio buttons, 8 the
	 * platform progress bar; every other kind as the base scheme. */
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;
	UFont& getFont (int32 index) override;
};

/** Makes a scheme the process-wide override for a scope and puts the
 * previous override back when the scope ends (null: nothing changes). */
class USchemeOverrideScope
{
public:
	explicit USchemeOverrideScope (UScheme* scheme = nullptr) { set (scheme); }
	~USchemeOverrideScope ();
	USchemeOverrideScope (const USchemeOverrideScope&) = delete;
	USchemeOverrideScope& operator= (const USchemeOverrideScope&) = delete;
	/** Once per scope; later calls and null change nothing. */
	void set (UScheme* scheme);

private:
	UScheme* previous = nullptr;
	bool active = false;
};

/** The process-wide delegating scheme: the scheme of views without parent.
 * Its getters, sizes, controls and messages go to the current scheme (none:
 * its own tables answer), so its drawings use the current scheme's colours.
 * A static object, never counted down to zero. Main thread. */
class UDelegatingScheme : public UScheme
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDelegatingScheme, UScheme)

	static UDelegatingScheme* current ();

	const UColor& getColor (int32 index) override;
	UBrush& getBrush (int32 index) override;
	UPen& getPen (int32 index) override;
	UFont& getFont (int32 index) override;
	bool getNamedColor (const char8* name, UColor& color) override;
	int32 getSize (int32 index) override;
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;
	void drawScrollViewFrame (UDrawPort& port, const URect& rect, bool barCorner) override;
	void drawOutline (UDrawPort& port, const URect& rect) override;
	/** Messages go to the current scheme ("styleDialogButtonsOnContent"). */
	int32 handleMessage (FMessage* message) override;
	/** The parent given at construction (null: the current scheme serves). */
	UScheme* getParent () const { return parent; }

protected:
	UDelegatingScheme () = default;
	/** Forwards to the parent (counted; null: the current scheme). */
	explicit UDelegatingScheme (UScheme* parent);
	/** Holds the same parent with a reference of its own. */
	UDelegatingScheme (const UDelegatingScheme& other);
	UDelegatingScheme& operator= (const UDelegatingScheme&) = delete;
	~UDelegatingScheme () override;

private:
	UScheme* parent = nullptr;
	/** The parent, else the current scheme when there is one other than
	 * this. */
	UScheme* target () const;
};
