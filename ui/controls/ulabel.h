// ULabel: a static line of text, a plain view (no control, no value) that
// draws its name in its own font, aligned by the text-display alignment
// bits, and can size itself to its text ("autowidth" 0x1, "autoheight"
// 0x2), keeping the side its alignment names in place. UBlinkLabel shows
// and hides itself in step with the clock while blinking (an idle client of
// the controller only meanwhile). Skin element "label" builds a label.
//
// Main thread only.
#pragma once

#include "ui/graphics/ufont.h"
#include "ui/views/uview.h"

class ULabel : public UView
{
public:
	DECLARE_CMCLASS (ULabel, UView)

	enum Flags : int32
	{
		kAutoWidth = 0x1,
		kAutoHeight = 0x2,
	};
	/** Alignment bits (as the text display's). */
	enum Alignment : int32
	{
		kAlignLeft = 0x1,
		kAlignRight = 0x2,
		kAlignTop = 0x10,
		kAlignBottom = 0x20,
		kAlignWordWrap = 0x40, ///< stored only
	};

	ULabel ();
	/** The scheme's "label" font (1) in its "labelcolor" (20). */
	ULabel (const URect& size, const char16* text, int32 alignment, int32 flags);
	ULabel (const ULabel& other) = default;

	virtual void setFont (const UFont& newFont);
	/** The current scheme's font of the index in the colour and style. */
	virtual void setFont (int32 schemeFont, const UColor& color, int32 fontStyle);
	const UFont& getFont () const { return font; }
	int32 getAlignment () const { return alignment; }
	void setAlignment (int32 bits) { alignment = bits; }
	int32 getLabelFlags () const { return flags; }
	/** Fits the frame to the text plus the margins by the flags. */
	virtual void sizeToContent (int32 marginX, int32 marginY);

	void draw (const URect& area) override;
	/** An equal text changes nothing; else renamed, fitted, redrawn. */
	void setName (const char16* text) override;
	void clientSizeChanged (const URect& oldClient) override;

protected:
	UFont font;
	int32 alignment = 0;
	int32 flags = 0;

	bool fits () const { return (flags & (kAutoWidth | kAutoHeight)) != 0; }
};

class UBlinkLabel : public ULabel
{
public:
	static constexpr int32 kPeriodMs = 500;

	UBlinkLabel () = default;
	UBlinkLabel (const URect& size, const char16* text, int32 alignment, int32 flags)
	: ULabel (size, text, alignment, flags)
	{
	}
	~UBlinkLabel () override;

	/** On: an idle client; off: no more, and shown. */
	void setBlinking (bool on);
	bool isBlinking () const { return blinking; }
	/** "Idle": shown for the second half of each period of the clock. */
	int32 handleMessage (FMessage* message) override;

private:
	bool blinking = false;
	int32 period = kPeriodMs;
};
