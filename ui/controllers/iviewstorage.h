// Interfaces a window's controller may offer: its undo history
// (IActionProcessorProvider) and its own part of a window's stored state
// (IViewStorage). Main thread only.
#pragma once

#include "core/funknown.h"

class FAttributes;
class UView;

class IActionProcessorProvider : public FUnknown
{
public:
	/** The controller's action processor (borrowed), or null. */
	virtual FUnknown* getActionProcessor () = 0;

	static constexpr FUID iid{0x2E6C1A94, 0x7F3B4D05, 0x8A91C6E2, 0x5D04B7F3};

protected:
	~IActionProcessorProvider () = default;
};

class IViewStorage : public FUnknown
{
public:
	/** Adds the controller's state of the window to the attributes. */
	virtual void saveViewState (UView* window, FAttributes& attributes) = 0;
	virtual void restoreViewState (UView* window, FAttributes& attributes) = 0;

	static constexpr FUID iid{0x91D4E7B2, 0x3C5A4F68, 0xB0E2794D, 0x1F86A3C5};

protected:
	~IViewStorage () = default;
};
