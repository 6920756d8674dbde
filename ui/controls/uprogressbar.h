// Progress bars: UCustomProgressBar is drawn by the scheme (the share of
// the value's range as a bar with its percentage, or an empty bar while the
// range is empty or the value disabled); UPlatformProgressBar is a native
// widget that reads the value itself. With "animated" both run an
// indeterminate animation instead: the custom bar a UProgressAnimation that
// swings a marquee block back and forth (a 0.03 step every 40 ms), the
// platform bar a 50 ms timer that lets the widget step its own animation.
// The scheme makes a UPlatformProgressBar for control kind 8; the skin
// element "progressbar" asks the scheme for one.
//
// Main thread only.
#pragma once

#include "ui/controls/uplatformcontrol.h"
#include "ui/graphics/uanimation.h"

class UDrawPort;
class UTimer;

class UCustomProgressBar;

/** The custom bar's indeterminate animation: the phase runs from 0 to 1 and
 * back by 0.03 a tick; the bar is redrawn at every tick. */
class UProgressAnimation : public UAnimation
{
public:
	DECLARE_ABSTRACT_CMCLASS (UProgressAnimation, UAnimation)

	static constexpr int32 kInterval = 40;
	static constexpr float kStep = 0.03f;

	/** The bar is borrowed (it owns the animation). */
	explicit UProgressAnimation (UView* bar);

	float getPhase () const { return phase; }
	bool isRising () const { return rising; }
	bool reset () override;
	bool step () override;
	/** The default scheme's marquee drawing at the phase, without text. */
	void draw (UDrawPort& port, const URect& rect);

private:
	float phase = 0;
	bool rising = true;
};

class UCustomProgressBar : public UControl
{
public:
	DECLARE_CMCLASS (UCustomProgressBar, UControl)

	/** Style bits (the skin words of "progressbar"). */
	enum Style : uint32
	{
		kBorder = 0x1,
		kNoDigits = 0x2,
		kAnimated = 0x4,
	};

	UCustomProgressBar ();
	/** Its own UProgressIntValue 0..1. */
	UCustomProgressBar (const URect& size, uint32 style);
	UCustomProgressBar (const URect& size, UValue* value, uint32 style);
	/** The value is shared; the animation is the copy's own. */
	UCustomProgressBar (const UCustomProgressBar& other);
	~UCustomProgressBar () override;

	UProgressAnimation* getAnimation () const { return animation; }
	/** The text drawn over the bar: "<percent> %", empty with "nodigits"
	 * or while no share is shown. */
	void getProgressText (String& text);

	/** Stores the style, starts or stops the animation, redraws. */
	void setStyle (uint32 newStyle) override;
	void draw (const URect& area) override;
	/** With "border" the scheme's frame 2 pixels around the client area. */
	bool drawFrame (URect& area) override;
	/** The whole frame, 2 pixels in on every side with "border". */
	void updateClientRect () override;
	/** The bar offers no value to the value-under-mouse query. */
	bool mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName) override
	{
		return false;
	}

protected:
	UProgressAnimation* animation = nullptr;

	void followAnimatedStyle ();
	/** The share of the range to show, or -1 for an empty bar. */
	float shownFraction ();
};

class UPlatformProgressBar : public UPlatformControl
{
public:
	DECLARE_CMCLASS (UPlatformProgressBar, UPlatformControl)

	static constexpr int32 kTimerInterval = 50;

	UPlatformProgressBar ();
	/** Its own UProgressIntValue 0..1. */
	UPlatformProgressBar (const URect& size, uint32 style);
	UPlatformProgressBar (const URect& size, UValue* value, uint32 style);
	/** The value is shared; the timer is the copy's own. */
	UPlatformProgressBar (const UPlatformProgressBar& other);
	~UPlatformProgressBar () override;

	bool isAnimating () const { return timer != nullptr; }

	/** Stores the style, starts or stops the timer, refreshes the widget. */
	void setStyle (uint32 newStyle) override;
	/** While animated the value's changes are left to the timer. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Timer" refreshes the widget from the value; the rest as every
	 * control. */
	int32 handleMessage (FMessage* message) override;

protected:
	UTimer* timer = nullptr;

	void followAnimatedStyle ();
};
