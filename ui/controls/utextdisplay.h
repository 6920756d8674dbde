// UTextDisplay: the control that shows its value as one line of text in a
// data field, the base of every one-line text control (text edits, value
// boxes, option menus, password and full text displays). Around the field it
// draws a frame, the view's name as a title beside the field (never inside
// it: the field is the client rectangle), and a unit word behind the text; it
// can shorten the text to fit, follow the text's width, show the text as its
// tooltip, take dropped text, and hand a click to the value's target
// ("TD Mouse Down") or to its bound command. Wheel messages pass through to
// the views behind.
//
// Without a value the control makes its own empty UStringValue.
//
// Main thread only; the shared text font and background brush that
// getTextFont and getBackground fill are process-wide.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"

class UBrush;
class UColorValue;
class UDrawPort;
class FViewNode;
class IController;
class UIWizard;

class UTextDisplay : public UControl
{
public:
	DECLARE_CMCLASS (UTextDisplay, UControl)

	/** Style bits (the skin words of "text", "edit" and "valuebox"). */
	enum Style : uint32
	{
		kBorder = 0x1,
		kNoTitle = 0x2,
		kTitleRight = 0x4,
		kHideInactive = 0x8,
		kSizeDisplay = 0x10,
		kLed = 0x20,
		kAutoTextColor = 0x40,
		kFitString = 0x80,
		kNoNavigation = 0x100, ///< stored only
		kTransparent = 0x200,
		kShowDefault = 0x400,
		kDoubleClick = 0x800, ///< read by the text edit
		kAutoTooltip = 0x1000,
		kNoDraw = 0x2000,
		kAcceptDrop = 0x4000,
		kFitPath = 0x8000,
		kRightClick = 0x10000, ///< read by the text edit
		kAutoWidth = 0x20000,
		kAllCaps = 0x40000,
	};
	/** Alignment bits (the skin's "just"); 0 centres both ways. */
	enum Alignment : uint8
	{
		kAlignLeft = 0x1,
		kAlignRight = 0x2,
		kAlignTop = 0x10,
		kAlignBottom = 0x20,
		kAlignWordWrap = 0x40, ///< line by line from the top, long lines wrapped
	};
	/** Bits of the flag word. */
	enum DisplayFlags : uint8
	{
		kOwnFont = 0x2,
		kOwnTitleColor = 0x4,
	};
	/** Font drawing modes: the own font draws opaque, the text transparent. */
	static constexpr uint16 kDrawTransparent = 0;
	static constexpr uint16 kDrawOpaque = 1;
	/** The message a click sends to the value's target. */
	static constexpr const char8* kMouseDownMessage = "TD Mouse Down";

	/** For subclasses that set everything later (no look applied). */
	UTextDisplay ();
	/** A null value makes an empty UStringValue; the title is the view's
	 * name; a display width of -1 is derived (100 beside a title, or the
	 * room the title leaves with "size-display"). */
	UTextDisplay (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth = -1);
	/** Font, colours, alignment, flags, offset, width, units and style; the
	 * value and the background colour value are shared. */
	UTextDisplay (const UTextDisplay& other);
	~UTextDisplay () override;

	//--- Look
	/** The own font (drawn opaque); "autowidth" without a fit bit then sizes
	 * the frame to the text. */
	virtual void setFont (const UFont& newFont);
	const UFont& getFont () const { return font; }
	virtual void setAlignment (uint8 bits) { alignment = bits; }
	uint8 getAlignment () const { return alignment; }
	void setTextOffset (const UPoint& offset) { textOffset = offset; }
	const UPoint& getTextOffset () const { return textOffset; }
	void setTitleColor (const UColor& color);
	/** The unit word shown behind the text after one space. */
	virtual void setUnits (const char16* text) { units.assign (text ? text : u""); }
	const String& getUnits () const { return units; }
	/** Words drawn in the scheme's inactive label colour while the shown
	 * text is empty, so a field with nothing to name says so (empty: none).
	 * Drawn only: getText still answers the value's text. */
	void setEmptyText (const char16* text) { emptyText.assign (text ? text : u""); }
	const String& getEmptyText () const { return emptyText; }
	/** The smaller of w and the frame width; then the client rectangle. */
	virtual void setDisplayWidth (int32 w);
	int32 getDisplayWidth () const { return displayWidth; }
	/** Depends on the new colour value (null: none) and releases the old. */
	virtual void setBackgroundColorValue (UColorValue* colorValue);
	UColorValue* getBackgroundColorValue () const { return backgroundValue; }
	/** Into the bound colour value (announced when it differs), else a new
	 * colour value is bound. */
	virtual void setBackgroundColor (const UBrush& brush);
	/** The bound colour value's, else "datafieldback" ("datafieldledback"
	 * with "led"). */
	UColor getBackgroundColor () const;
	const UColor& getGadgetColor () const { return gadgetColor; }
	uint8 getDisplayFlags () const { return displayFlags; }

	//--- Text
	/** The value's text; empty while the value is disabled with
	 * "hide-inactive". */
	virtual void getText (String& text);
	/** Parsed by the value (which tells its target) while it is enabled. */
	virtual void setText (const char16* text);
	/** The text and, unless hidden, a space and the units. */
	void getShownText (String& text);
	/** The name is not empty and "no-title" is not set. */
	virtual bool hasTitle () const;
	/** The shared text font filled with the face and colour to draw now. */
	virtual const UFont& getTextFont ();
	/** Draws the shown text into the rectangle: fitted, then upper-cased. */
	virtual void drawText (UDrawPort& port, const URect& rect);
	/** The horizontal room kept free beside the text. */
	int32 getTextInset () const;
	/** The title's width in the scheme's "label" font plus 6. */
	int32 getTitleWidth () const;

	//--- Skin elements ("text", "edit")
	/** The element's rectangle, the scheme's data field size where it has
	 * none. */
	static URect skinFrame (const URect& rect);
	/** Alignment, offset, title colour, units (variables substituted,
	 * translated) and background ("bgcolor": a colour, or the name of a
	 * colour value of the controller) from the element. */
	void applySkinNode (UIWizard& wizard, FViewNode* node, IController* controller);

	//--- Drawing helpers of the derived controls
	void prepareBackground (UDrawPort& port);
	void drawTitle (UDrawPort& port, const URect& rect);
	void applyTextFont (UDrawPort& port);

	//--- UControl and UView
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel" is left to the views behind (0). */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool drawFrame (URect& area) override;
	UBrush* getBackground () const override;
	/** The target's "TD Mouse Down" answer, else the bound command. */
	bool onMouseDown (const UPoint& where) override;
	void setEnabled (bool state) override;
	void drawFocus (bool focused) override {}
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;
	void setName (const char16* text) override;
	bool hasTooltip () const override;
	void getTooltip (String& text, const UPoint& where) override;
	using UControl::getTooltip;
	bool setFrame (const URect& newFrame, bool invalidate) override;
	void clientSizeChanged (const URect& oldClient) override;
	/** Fits the frame width to the title and field, or without a title with
	 * "autowidth" to the text plus the horizontal margin. */
	void sizeToFit (int32 marginX, int32 marginY) override;
	void updateClientRect () override;
	bool isInteractive () const override { return false; }

protected:
	UFont font;
	UColor titleColor;
	UColor gadgetColor;
	uint8 alignment = 0;
	uint8 displayFlags = 0;
	UPoint textOffset;
	int32 displayWidth = 0;
	String units;
	String emptyText;
	UColorValue* backgroundValue = nullptr;

	/** The own font from the scheme, the derived display width, the client
	 * rectangle. */
	void initLook ();
	bool autoSizes () const { return (style & kAutoWidth) != 0 && (style & (kFitString | kFitPath)) == 0; }
	/** Border and title room added to the field width by sizeToFit. */
	int32 borderExtra () const;
};
