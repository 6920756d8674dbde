// UOffscreenContext: a drawing context over a bitmap, offered to components
// only through the class registry (class ID = IOffscreenContext::iid; the
// factory hands out the IOffscreenContext). It creates or adopts one bitmap,
// draws into it through an UOffscreen device, and hands it out with a
// minimum-alpha pass: every pixel whose alpha lies below the minimum gets
// the minimum (255 skips the pass, 0 changes nothing). A context never
// changes its bitmap once it has one. It is a UDrawContext whose device is
// the offscreen: its IDrawContext face draws into the bitmap (nothing
// before it has one). Main thread only.
#pragma once

#include "core/funknown.h"
#include "core/iptr.h"
#include "ui/graphics/udrawcontext.h"

class UBitmap;
class UOffscreen;

/** Results: 0 success, 1 false. Operations keep this order. */
class IOffscreenContext : public FUnknown
{
public:
	virtual tresult createBitmap (int32 width, int32 height) = 0;
	/** The object must be a UBitmap (asked for its FObject face). */
	virtual tresult attachBitmap (FUnknown* object) = 0;
	/** The bitmap after the minimum-alpha pass (no reference added). */
	virtual tresult getBitmap (FUnknown** bitmap, int32 minimumAlpha) = 0;

	// {23E02587-E555-4F77-9886-9E82D7FEB4E9}
	static constexpr FUID iid{0x23E02587, 0xE5554F77, 0x98869E82, 0xD7FEB4E9};

protected:
	~IOffscreenContext () = default;
};

class UOffscreenContext : public UDrawContext, public IOffscreenContext
{
public:
	DECLARE_ABSTRACT_CMCLASS (UOffscreenContext, UDrawContext)

	UOffscreenContext ();
	UOffscreenContext (const UOffscreenContext&) = delete;
	~UOffscreenContext () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UDrawContext::addRef (); }
	uint32 release () override { return UDrawContext::release (); }

	tresult createBitmap (int32 width, int32 height) override;
	tresult attachBitmap (FUnknown* object) override;
	tresult getBitmap (FUnknown** bitmap, int32 minimumAlpha) override;

	/** The device that draws into the bitmap; null before one exists. */
	UOffscreen* getDevice () const;
	UBitmap* getOwnBitmap () const { return bitmap.get (); }

	/** Raises every pixel's alpha below the minimum to it. */
	static void applyMinimumAlpha (UBitmap& bitmap, int32 minimumAlpha);

private:
	IPtr<UBitmap> bitmap;

	tresult takeBitmap (UBitmap* newBitmap);
};
