// URenderWindow: the temporary root a view without window is drawn in when
// a snapshot of it is taken (UView::createSnapshot). It plays the window of
// kind 8 (keeps its focus to itself, stays out of the desktop's
// bookkeeping) and claims a platform window so that drawing goes ahead; its
// drawing always goes to the offscreen device that redirects it.
//
// Windows are not views yet: until they are, it is a view root that answers
// the window questions itself. Main thread only.
#pragma once

#include "ui/views/uview.h"

class URenderWindow : public UView
{
public:
	DECLARE_CMCLASS (URenderWindow, UView)

	static constexpr int32 kWindowType = 8;

	explicit URenderWindow (const URect& frame = URect ()) : UView (frame) {}
	URenderWindow (const URenderWindow& other) : UView (other) {}

	int32 getWindowType () const override { return kWindowType; }
	UView* getInitialFocusView () const override { return initialFocus; }
	void setInitialFocusView (UView* view) override { initialFocus = view; }
	void forgetView (UView* view) override
	{
		if (view == initialFocus)
			initialFocus = nullptr;
	}
	UView* getWindow () const override { return const_cast<URenderWindow*> (this); }
	bool hasPlatformWindow () const override { return true; }
	bool isVisible () const override { return isShown (); }
	void getWindowOffset (UPoint&) const override {}
	/** Nothing is shown on a screen: invalid areas are dropped. */
	bool invalidateRect (const URect&) override { return true; }

private:
	UView* initialFocus = nullptr; // not counted; forgotten when it leaves
};
