// Relatives of the slider. UPopupSlider: a borderless popup holding one
// slider on a value, opened beside a control for the drag in progress: it
// puts the pointer on its handle, runs the drag in the slider's local loop,
// closes on release and puts the pointer back. At most one is open.
// URibbonSlider: a slider whose background is the film-strip frame of its
// value (a ribbon or drum turning with it), with an optional handle bitmap.
// UVolumeSlider: a small horizontal jump slider with the wedge background.
//
// Main thread only.
#pragma once

#include "ui/controls/upopupwindow.h"
#include "ui/controls/uslider.h"

class UBitmap;
class UFilmStrip;

class UPopupSlider : public UPopupWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPopupSlider, UPopupWindow)

	/** The window style of every popup slider. */
	static constexpr uint32 kPopupSliderStyle = 0x10000;
	/** The smallest width and height the popup window is given. */
	static constexpr int32 kMinimumSide = 20;

	/** 150 x 20 (horizontal orientation) or 20 x 150 (bit 0x1 set), with
	 * its slider on the value: the scheme's slider at (3, 3) with
	 * "no-reverse" for horizontal popups, framed. */
	UPopupSlider (UValue* value, int32 orientation);
	UPopupSlider (const UPopupSlider& other);
	~UPopupSlider () override;

	/** Opens a popup slider at the screen point (centred across the
	 * orientation, kept on the monitor under the point), closing any other,
	 * runs the drag in progress on it and closes it on release; the owner
	 * loses the keyboard focus. */
	static void popup (UControl* owner, const UPoint& screen, UValue* value, int32 orientation);
	/** The popup open now, or null. */
	static UPopupSlider* getOpenPopup ();

	USlider* getSlider () const { return slider; }
	UValue* getValue () const { return value; }
	/** A change from a value tagged 1 closes the popup. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Where the popup puts the pointer for the value (screen coordinates):
	 * the handle's centre. */
	UPoint getHandlePoint () const;

private:
	USlider* slider = nullptr;
	UValue* value = nullptr;
	Point savedMouse;
	bool mouseSaved = false;

	void build (int32 orientation);
};

class URibbonSlider : public USlider
{
public:
	DECLARE_CMCLASS (URibbonSlider, USlider)

	/** Keeps the film strip and the handle bitmap (either may be null). */
	URibbonSlider (const URect& rect, uint32 style, UValue* value, UFilmStrip* filmStrip, int32 rotaryMultiplier,
	               UBitmap* handle);
	URibbonSlider () = default;
	URibbonSlider (const URibbonSlider& other);
	~URibbonSlider () override;

	/** The film strip's frame for the value: the normalised value (1 - it
	 * with "invert"), run m times through the frames with a rotary
	 * multiplier m > 0. */
	void drawBackground (UDrawPort& port, const URect& area) override;
	/** The handle bitmap at the handle's top-left corner. */
	void drawHandle (UDrawPort& port, const URect& handle) override;
	/** The position the film strip shows for the value. */
	float getStripPosition () const;

private:
	UFilmStrip* filmStrip = nullptr;
	UBitmap* handleBitmap = nullptr;
	int32 rotaryMultiplier = 0;
};

class UVolumeSlider : public USlider
{
public:
	DECLARE_CMCLASS (UVolumeSlider, USlider)

	/** "horizontal", "horizontal-small", "jump" and "volume". */
	static constexpr uint32 kVolumeStyle = 0x1098;

	UVolumeSlider () : USlider (URect (), kVolumeStyle, nullptr) {}
	UVolumeSlider (const URect& rect, UValue* value) : USlider (rect, kVolumeStyle, value) {}
	UVolumeSlider (const UVolumeSlider& other) = default;
};
