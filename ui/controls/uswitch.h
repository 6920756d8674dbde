// Switches: USwitchBase is the base of every clickable bitmap control
// (buttons, on/off, multi-state, menu and repeat switches). The low byte of
// the style is the mode, the bits above it the switch style; a click or
// Return or Enter changes the value by the mode and the value tells its
// target. USwitch draws a vertical filmstrip (rows per state: normal,
// pressed and, with "rollover", hover), tests clicks against the shape of
// the current frame ("shaped"), answers "GetOpticalClientRect" and
// cross-fades frame changes ("blend") through a value animation.
//
// popupValueMenu shows a value's menu at a screen point and applies the
// choice inside one edit bracket.
//
// Main thread only (animation steps come from the animation timer on the
// main thread).
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/views/uanimator.h"

class UBitmap;
class UDrawPort;

class USwitchBase : public UControl
{
public:
	DECLARE_CMCLASS (USwitchBase, UControl)

	/** The style word: the mode in the low byte, the switch style above. */
	enum Style : uint32
	{
		// Modes (the whole low byte).
		kPush = 0,
		kOnOff = 1,
		kOn = 2,
		kOff = 3,
		kButton = 4,
		kIncrement = 5,
		kMenu = 6,
		kCommandMenu = 7,
		kRepeat = 8,
		kMultiple = 9,
		kNotify = 10,
		kPostMessage = 11,
		kModeMask = 0xFF,
		// Switch style bits.
		kImmediate = 0x100,
		kHideInactive = 0x200,
		kRollover = 0x400,
		kNoDraw = 0x800,
		kModifiedClick = 0x1000,
		kClickThrough = 0x2000, ///< also "edit"
		kDragTransparent = 0x4000,
		kShaped = 0x8000,
		kScheme = 0x10000,
		kFireCommand = 0x20000,
		kRespectWidth = 0x80000,
		kRespectHeight = 0x100000,
		kInvert = 0x200000,
		kOffOnRemove = 0x400000,
		kBlend = 0x800000,
		kAutoWidth = 0x1000000,
		kAutoTextColor = 0x2000000,
		kAllCaps = 0x4000000,
	};
	/** The message of modes notify and postmessage. */
	static constexpr const char8* kSwitchMessage = "Switch Mouse Down";
	/** Repeat timing: the first repetition, then every further one. */
	static constexpr uint32 kRepeatFirstMs = 650;
	static constexpr uint32 kRepeatNextMs = 50;
	/** How long a key shows the pressed look. */
	static constexpr int32 kKeyPressMs = 130;

	USwitchBase ();
	/** Null value: a boolean UValue (0..1) of its own; the bitmap (may be
	 * null) is counted. */
	USwitchBase (const URect& size, UValue* value, UBitmap* bitmap, uint32 style);
	USwitchBase (const URect& size, UBitmap* bitmap, uint32 style);
	/** Shares the value, the bitmap and its dimmed copy. */
	USwitchBase (const USwitchBase& other);
	~USwitchBase () override;

	uint32 getMode () const { return style & kModeMask; }
	/** 1 pressed (and for push, off and menu above the minimum), 2 hovered
	 * with "rollover", else 0. */
	int32 getPhase () const;
	UBitmap* getBitmap () const { return bitmap; }
	/** Drops the dimmed copy, keeps the new bitmap (counted), redraws. */
	virtual void setBitmap (UBitmap* newBitmap);
	/** A copy of the bitmap drawn at alpha / 255 replaces it. */
	virtual void setOpacity (int32 alpha);
	bool isMouseOver () const { return mouseOver; }

	/** "firecommand": a change to non-zero runs the bound command, then the
	 * value rests at 0 silently. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override { return true; }
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	/** Return and Enter act by the mode; other keys are not taken. */
	bool onKeyDown (const UKeyCode& key) override;
	void drawFocus (bool focused) override;
	bool detached (UView* oldParent) override;
	/** "dragtransparent" switches offer no value under the mouse. */
	bool mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName) override;

protected:
	UBitmap* bitmap = nullptr;
	UBitmap* dimmed = nullptr;
	bool mouseOver = false;

	/** Sends (or posts) "Switch Mouse Down" to the value's target; whether
	 * the target took it. */
	bool sendSwitchMessage (bool post);
	/** Waits while a mouse button is held (controller tracking steps). */
	void waitForRelease ();
	void setPressedAndRedraw (bool state);
	/** Onoff: minimum to maximum, else to minimum; with edits the bracket
	 * closes after the release (a key: after 130 ms). */
	void toggle (bool edits, bool byKey);
	/** The maximum, or one step up wrapping from the maximum to the minimum. */
	void maximumOrStep (bool toMaximum);
	/** Back to the minimum: silently for button, else notified. */
	void returnToMinimum ();
	void keepDimmed (UBitmap* newDimmed);
	virtual void setMouseOver (bool state);
};

class USwitch : public USwitchBase, public IValueAnimationTarget
{
public:
	DECLARE_CMCLASS (USwitch, USwitchBase)

	/** The animation id of the blend. */
	static constexpr int32 kBlendAnimationId = 1234;

	/** The running cross-fade of a blending switch. */
	class BlendData : public CmObject
	{
	public:
		DECLARE_ABSTRACT_CMCLASS (BlendData, CmObject)
		~BlendData () override;
		void releaseImages ();
		int32 blendValue = 0;
		int32 drawnBlendValue = -1;
		UBitmap* from = nullptr;
		UBitmap* result = nullptr;
		UBitmap* to = nullptr;
		int32 currentFrame = -1;
	};

	USwitch ();
	/** With a bitmap the frame takes its width and one frame's height. */
	USwitch (const URect& size, UValue* value, UBitmap* bitmap, uint32 style);
	USwitch (const URect& size, UBitmap* bitmap, uint32 style);
	/** Shares the blend data. */
	USwitch (const USwitch& other);
	~USwitch () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return USwitchBase::addRef (); }
	uint32 release () override { return USwitchBase::release (); }

	//--- The filmstrip
	int32 getRowsPerState () const { return (style & kRollover) != 0 ? 3 : 2; }
	int32 getStateCount () const;
	int32 getFrameHeight () const;
	int32 getStateIndex () const;
	int32 getFrameIndex () const;
	/** The current frame (flags & 5: the dimmed copy); false without a
	 * bitmap. */
	virtual bool drawStateBitmap (UDrawPort& port, int32 flags);
	bool isShaped () const { return (style & kShaped) != 0; }
	/** An opaque pixel of the current frame (outside the bitmap: a hit). */
	bool hitsShape (const UPoint& where) const;
	BlendData* getBlendData () const { return blend; }

	//--- IValueAnimationTarget
	bool setAnimatedValue (int32 tag, double value) override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel" is refused; "GetOpticalClientRect" answered. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool hasTooltip () const override;
	void getTooltip (String& text, const UPoint& where) override;
	using UControl::getTooltip;
	bool detached (UView* oldParent) override;

protected:
	BlendData* blend = nullptr;

	class BlendScope;
	/** A new bitmap of the client size holding a frame of the filmstrip. */
	UBitmap* copyFrame (int32 index) const;
	void composeBlend ();
	void applySizeRule ();
};

/** Shows the value's menu at the screen point and applies the choice in one
 * edit bracket; the chosen index, or -1. */
int32 popupValueMenu (const UPoint& where, UValue* value, int32 columns, bool commandMenu);
