// Tickers: UScrollDisplay shows its value's text in one line and, when the
// text is longer than the control or when asked, scrolls it sideways in a
// loop, the start of the text following its end after a gap. Two displays
// made by a definition (UScrollDisplayDef for plain text,
// UBitmapScrollDisplayDef for a bitmap font) lie one cycle apart inside a
// scroll view whose horizontal position a timer moves; cycle = max (text
// width + distance, client width). UFullTextDisplay is the plain display: a
// text display that always draws its whole text.
//
// Timers run on the main run loop (the virtual clock headless). Main thread
// only.
#pragma once

#include "ui/controls/utextdisplay.h"

class UBitmapFont;
class UBrush;
class UFont;
class UScrollView;
class UTimer;

/** A text display that draws its whole text: no shortening, no capitals. */
class UFullTextDisplay : public UTextDisplay
{
public:
	DECLARE_CMCLASS (UFullTextDisplay, UTextDisplay)

	UFullTextDisplay () = default;
	UFullTextDisplay (const URect& size, uint32 style, UValue* value, const char16* title)
	: UTextDisplay (size, style, value, title, -1)
	{
	}
	UFullTextDisplay (const UFullTextDisplay& other) = default;

	void drawText (UDrawPort& port, const URect& rect) override;
};

/** Makes and measures the two displays of a ticker: full text displays on
 * the value, transparent, measured in their own font. */
class UScrollDisplayDef : public CmObject
{
public:
	DECLARE_CMCLASS (UScrollDisplayDef, CmObject)

	UScrollDisplayDef () = default;
	UScrollDisplayDef (const UScrollDisplayDef&) = default;

	/** A new view (the caller's reference). */
	virtual UView* createDisplay (const URect& rect, UValue* value);
	/** The width of the display's text; 0 for views it cannot measure. */
	virtual int32 getDisplayWidth (UView* display);
};

/** Displays drawn with a bitmap font, measured by the font. */
class UBitmapScrollDisplayDef : public UScrollDisplayDef
{
public:
	DECLARE_CMCLASS (UBitmapScrollDisplayDef, UScrollDisplayDef)

	/** Keeps the font counted. */
	explicit UBitmapScrollDisplayDef (UBitmapFont* font = nullptr);
	UBitmapScrollDisplayDef (const UBitmapScrollDisplayDef& other);
	UBitmapScrollDisplayDef& operator= (const UBitmapScrollDisplayDef&) = delete;
	~UBitmapScrollDisplayDef () override;

	UBitmapFont* getFont () const { return font; }
	UView* createDisplay (const URect& rect, UValue* value) override;
	int32 getDisplayWidth (UView* display) override;

private:
	UBitmapFont* font = nullptr;
};

class UScrollDisplay : public UControl
{
public:
	DECLARE_CMCLASS (UScrollDisplay, UControl)

	/** Style bits (the skin words of "scrolldisplay"). */
	enum Style : uint32
	{
		kClickThrough = 0x1,     ///< "clickthrough": clicks are not taken
		kNoDrag = 0x2,           ///< "nodrag": a click only starts or stops the ticker
		kScrollViaModeValue = 0x4, ///< "scroll-via-modeval": the mode value starts and stops it
		kScrollOnHover = 0x8,    ///< "scroll-on-hover": a hover pad drives the mode value
		kOnlyIfHidden = 0x10,    ///< "only-if-hidden": runs only for a text wider than the control
	};
	static constexpr int32 kDefaultDistance = 10;
	static constexpr int32 kDefaultStep = 1;
	static constexpr int32 kDefaultRate = 40;
	static constexpr int32 kHoverDelay = 300;

	/** A null value makes an empty string value, a null definition a plain
	 * one, a null mode value a UIntValue (0, 1) (with "scroll-on-hover"
	 * driven by a hover pad over the display). The ticker starts unless the
	 * mode value drives it. */
	UScrollDisplay () : UScrollDisplay (URect (), nullptr) {}
	UScrollDisplay (const URect& size, UValue* value, uint64 scrollStyle = 0, UScrollDisplayDef* definition = nullptr,
	                UValue* modeValue = nullptr, const char16* name = nullptr, uint32 style = 0);
	/** Same distance, step, rate, style, value, definition, mode and position
	 * values (own references); not running. */
	UScrollDisplay (const UScrollDisplay& other);
	UScrollDisplay& operator= (const UScrollDisplay&) = delete;
	~UScrollDisplay () override;

	void setDistance (int32 pixels) { distance = pixels; }
	int32 getDistance () const { return distance; }
	void setStep (int32 pixels) { step = pixels; }
	int32 getStep () const { return step; }
	/** The timer interval in milliseconds; a running ticker keeps its old
	 * rate until restarted. */
	void setRate (int32 ms) { rate = ms; }
	int32 getRate () const { return rate; }

	/** Both displays draw in the font. */
	void setFont (const UFont& font);
	/** The scroll view and both displays get the brush's colour. */
	void setBackground (const UBrush& brush);
	/** Starts or stops the ticker; nothing for a hidden view or when the
	 * state is already the asked one. With "only-if-hidden" a text that
	 * fits does not start it. */
	void setRunning (bool run);
	bool isRunning () const { return running; }
	/** A running ticker starts again with the current rate. */
	void restart ();

	int32 getPosition () const;
	/** The width of the text and the length of one loop. */
	int32 getTextWidth () const;
	int32 getCycle () const;
	bool needsScrolling () const { return needsScroll; }
	UValue* getModeValue () const { return modeValue; }
	UValue* getPositionValue () const { return positionValue; }
	UScrollDisplayDef* getDefinition () const { return definition; }
	UView* getFirstDisplay () const { return firstDisplay; }
	UView* getSecondDisplay () const { return secondDisplay; }
	UScrollView* getScrollView () const { return scrollView; }

	void updateFrom (CmObject* sender, int32 message) override;
	/** "Timer": one tick. */
	int32 handleMessage (FMessage* message) override;
	bool redrawRect (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	void clientSizeChanged (const URect& oldClient) override;
	bool canProvideValue () const override { return false; }

private:
	int32 distance = kDefaultDistance;
	int32 step = kDefaultStep;
	int32 rate = kDefaultRate;
	bool running = false;
	bool needsScroll = false;
	UValue* modeValue = nullptr;      // counted, observed
	UScrollView* scrollView = nullptr; // a child
	UView* holder = nullptr;           // the scroll view's target
	UValue* positionValue = nullptr;  // counted
	UView* firstDisplay = nullptr;    // children of the holder
	UView* secondDisplay = nullptr;
	UTimer* timer = nullptr;
	UScrollDisplayDef* definition = nullptr; // counted

	/** A pad over the whole ticker that sets the mode value while hovered. */
	void addHoverPad ();
	void build (uint64 scrollStyle);
	void layout ();
	/** Mode value non-zero while the mode value does not drive the ticker. */
	bool repeatMode () const;
	void setPosition (int32 position);
	void dropTimer ();
	void toggle ();
	void dragPosition (const UPoint& where);
};
