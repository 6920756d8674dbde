// UImageView: a view that shows one bitmap, scaled to the view. The alert
// window shows its icon with it. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

class UImageView : public UView
{
public:
	DECLARE_CMCLASS (UImageView, UView)

	/** Holds the bitmap with a reference; an empty rectangle becomes its
	 * left and top with the bitmap's size. */
	UImageView (const URect& frame = URect (), UBitmap* bitmap = nullptr);
	/** Shares the bitmap. */
	UImageView (const UImageView& other);

	UBitmap* getBitmap () const { return bitmap.get (); }

	/** The whole bitmap into the whole view, scaled when the sizes differ;
	 * nothing without a bitmap. */
	void draw (const URect& area) override;

private:
	IPtr<UBitmap> bitmap;
};
