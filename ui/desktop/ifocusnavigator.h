// IFocusNavigator: a view that chooses the next focus view itself (a matrix
// of controls, a list, a popup walked by geometry) offers this interface;
// for Tab, Shift-Tab and the arrow keys the desktop asks the focus view's
// ancestors for it, nearest first, before its own tab and arrow order.
#pragma once

#include "core/funknown.h"

class UView;

class IFocusNavigator : public FUnknown
{
public:
	/** The view to focus after current, or null to let the ancestors above
	 * decide. forward: Tab without Shift, Right and Down; arrow: an arrow
	 * key; axis: 0 none (Tab), 1 horizontal (Left, Right), 2 vertical (Up,
	 * Down). */
	virtual UView* getNextFocusView (UView* current, bool forward, bool arrow, int32 axis) = 0;

	static constexpr FUID iid{0x7F21C3A8, 0x4E6B4D19, 0x92A0D5E7, 0x13C84B6F};

protected:
	~IFocusNavigator () = default;
};
