// IScrollView: the face by which any view reaches its nearest scroll view
// (UView::makeRectVisible walks up its parents and asks each for it).
#pragma once

#include "core/funknown.h"

class URect;

class IScrollView : public FUnknown
{
public:
	/** Makes a rectangle of the scrolled target visible (target client
	 * coordinates); flags bit 1 throttles, bit 2 animates. Whether a position
	 * changed. */
	virtual bool makeVisible (const URect& rect, int32 flags) = 0;
	/** Scrolls by a page: direction 1 right, -1 left, 2 down, -2 up. Whether
	 * it scrolled. */
	virtual bool scrollByPage (int32 direction) = 0;

	static constexpr FUID iid{0x6D1F3A52, 0x47B94E0C, 0x8A2E51D7, 0x3C94B6E1};

protected:
	~IScrollView () = default;
};
