// Curtains hide a change of a window or a view: a curtain takes an image of
// the area as it is, shows it over the area, waits, fades it out and goes.
//
// UCurtainWindow covers a whole window. It is a full-screen window in kind,
// but shown as an overlay composited over the covered window (its owner),
// so the fade never needs a transparent window of the window system: the
// platform blends the curtain's surface over the window's content at the
// curtain's opacity. UCurtainView covers a view with a subview that draws
// the image at a falling opacity. The images come from the windows' backing
// surfaces (UDesktop::captureScreen).
//
// Both wait on a UTimer (tag 10000) for the delay, then run a linear value
// animation (tag 20000) from 1 to 0 over the duration on the animator's
// clock (the virtual clock in tests); the value 0 ends them: the window
// closes, the view leaves its parent (not released).
//
// Main thread only.
#pragma once

#include "ui/views/uanimator.h"
#include "ui/views/uframe.h"

class UBitmap;
class UTimer;

class UCurtainWindow : public UFullScreenWindow, public IValueAnimationTarget
{
public:
	DECLARE_CMCLASS (UCurtainWindow, UFullScreenWindow)

	static constexpr int32 kDelayTimerTag = 10000;
	static constexpr int32 kFadeTag = 20000;

	/** Covers the window's frame with an image of it, owned by the window;
	 * becomes the current curtain window and starts the delay timer. */
	UCurtainWindow (UWindow* covered, int32 durationMs, int32 delayMs);
	/** The window part, the image (shared), duration, delay and opacity;
	 * no timer of its own. */
	UCurtainWindow (const UCurtainWindow& other);
	/** Stops a running timer and the fade; releases the image; the current
	 * curtain window is none once it goes. */
	~UCurtainWindow () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UFullScreenWindow::addRef (); }
	uint32 release () override { return UFullScreenWindow::release (); }

	/** An overlay over the covered window. */
	int32 getWindowType () const override { return kOverlayWindow; }
	bool keepsOnScreen () const override { return false; }
	/** The own delay timer's "Timer" starts the fade; everything else is
	 * the window's. */
	int32 handleMessage (FMessage* message) override;
	/** The opacity; 0 closes the window, any other value redraws it. */
	bool setAnimatedValue (int32 tag, double value) override;
	/** Sets the window's opacity when it changed, then draws the image. */
	void draw (const URect& area) override;

	UBitmap* getSnapshot () const { return snapshot; }
	UTimer* getTimer () const { return timer; }
	float getAlpha () const { return alpha; }
	int32 getDuration () const { return duration; }
	int32 getDelay () const { return delay; }
	/** The curtain window made last that still exists, or null. */
	static UCurtainWindow* getCurrent ();

private:
	UBitmap* snapshot = nullptr; ///< counted
	UTimer* timer = nullptr;     ///< owned until it fires
	int32 duration = 0;
	int32 delay = 0;
	float alpha = 1.0f;
};

/** Covers the window with a new curtain window and opens it; nothing for
 * null. */
void showCurtainWindow (UWindow* covered, int32 durationMs, int32 delayMs);

class UCurtainView : public UView, public IValueAnimationTarget
{
public:
	DECLARE_CMCLASS (UCurtainView, UView)

	/** Duration and delay 400 ms; no image, no timer. */
	UCurtainView ();
	UCurtainView (const UCurtainView& other);
	/** Stops a running timer and the fade; releases the image. */
	~UCurtainView () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }

	/** Readies the curtain over the view: its frame, size mode 0xF00, a new
	 * image of the view's place on the screen and the delay timer (made or
	 * restarted). False for an empty frame, or for a clipped view when
	 * only unclipped views are to be covered. */
	bool prepare (UView* covered, int32 durationMs, int32 delayMs, bool onlyUnclipped);
	/** The own delay timer's "Timer" starts the fade; everything else is
	 * the view's. */
	int32 handleMessage (FMessage* message) override;
	/** The value; 0 takes the curtain out of its parent (not released), any
	 * other value redraws it. */
	bool setAnimatedValue (int32 tag, double value) override;
	/** The image over the client area at the value's opacity. */
	void draw (const URect& area) override;

	UBitmap* getSnapshot () const { return snapshot; }
	/** Replaces the image (a reference is taken; null drops it). */
	void setSnapshot (UBitmap* image);
	UTimer* getTimer () const { return timer; }
	float getValue () const { return value; }

private:
	UBitmap* snapshot = nullptr; ///< counted
	UTimer* timer = nullptr;     ///< owned until it fires
	int32 duration = 400;
	int32 delay = 400;
	float value = 1.0f;
};

/** Takes the curtain out of the view when it is its subview, prepares it
 * and, when that succeeds, adds it to the view (the view takes a reference)
 * and redraws it. Whether it was prepared. */
bool showCurtainView (UCurtainView* curtain, UView* covered, int32 durationMs, int32 delayMs, bool onlyUnclipped);
/** Takes the curtain out of the host (the caller keeps its reference);
 * false when it is not its subview. */
bool hideCurtainView (UCurtainView* curtain, UView* host);
