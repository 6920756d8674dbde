// IFocusNavigator: a view that chooses the next focus view itself (a matrix
// of controls, a list) offers this interface; the desktop asks the focus
// view's ancestors for it before its own tab and arrow order.
#pragma once

#include "core/funknown.h"

class UView;

class IFocusNavigator : public FUnknown
{
public:
	/** The view to focus after current, or null to let the ancestors above
	 * decide. direction is a spatial hint (always 0 here). */
	virtual UView* getNextFocusView (UView* current, bool forward, bool groupMode, int32 direction) = 0;

	static constexpr FUID iid{0x7F21C3A8, 0x4E6B4D19, 0x92A0D5E7, 0x13C84B6F};

protected:
	~IFocusNavigator () = default;
};
