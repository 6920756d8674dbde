// URenderWindow: the temporary window a view without window is drawn in
// when a snapshot of it is taken (UView::createSnapshot). It is an
// off-screen window of type 8: never active, it keeps its focus to itself,
// stays off the monitors' bookkeeping and claims a platform window so that
// drawing goes ahead; its drawing always goes to the offscreen device that
// redirects it, and invalid areas are dropped.
//
// Main thread only.
#pragma once

#include "ui/desktop/uwindow.h"

class URenderWindow : public UWindow
{
public:
	DECLARE_CMCLASS (URenderWindow, UWindow)

	static constexpr int32 kWindowType = kRenderWindow;

	/** No size limits; shown. */
	explicit URenderWindow (const URect& frame = URect ());
	URenderWindow (const URenderWindow& other) : URenderWindow (other.getFrame ()) {}

	int32 getWindowType () const override { return kRenderWindow; }
	bool hasPlatformWindow () const override { return true; }
	bool keepsOnScreen () const override { return false; }
	/** Nothing is shown on a screen: invalid areas are dropped. */
	bool invalidateRect (const URect&) override { return true; }
};
