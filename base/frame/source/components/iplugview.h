// The editor-view interfaces a plug-in and its host exchange: IPlugView, a
// view that can be placed into a foreign parent, and IPlugFrame, through
// which such a view asks the frame it lives in for a new size. Both sides
// use them: the host places a plug-in's view into its windows, and offers
// views of its own to foreign parents the same way. The interfaces cross
// module boundaries, so their slot order, their IDs and the rectangle's
// layout are fixed.
//
// Results: 0 success (or true), 1 false or refused, 2 invalid argument,
// 3 not implemented, 4 refused in the current state (no content, not
// attached, already attached).
//
// Needs nothing but the root interface: a plug-in module includes it
// without linking any of the host's libraries. Main thread only.
#pragma once

#include "core/funknown.h"

/** The answer of an operation refused in the current state (no content,
 * not attached, already attached). */
constexpr tresult kResultRefused = 4;

namespace Kpx {

using TBool = uint8;

/** A view's rectangle in pixels: left, top, right, bottom. 16 bytes. */
struct ViewRect
{
	int32 left;
	int32 top;
	int32 right;
	int32 bottom;
};

/** A point in pixels: x, y. 8 bytes. */
struct ViewPoint
{
	int32 x;
	int32 y;
};

static_assert (sizeof (ViewRect) == 16);
static_assert (sizeof (ViewPoint) == 8);

} // namespace Kpx

class IPlugView;

/** The frame a plug view lives in. */
class IPlugFrame : public FUnknown
{
public:
	/** The view asks for a new size: 0 done, 1 refused. */
	virtual tresult requestResize (IPlugView* view, Kpx::ViewRect* newSize) = 0;

	static constexpr FUID iid{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3};
};

/** A view that can be placed into a foreign parent. */
class IPlugView : public FUnknown
{
public:
	/** 0 when the view can live in a parent of that platform type. */
	virtual tresult supportsPlatformType (const char8* type) = 0;
	/** Places the view into the native parent of that platform type. */
	virtual tresult attachToParent (void* parent, const char8* type) = 0;
	virtual tresult detachFromParent () = 0;
	/** 0 when the event was used. */
	virtual tresult onWheel (float distance) = 0;
	virtual tresult onKeyDown (char16 key, int16 keyCode, int16 modifiers) = 0;
	virtual tresult onKeyUp (char16 key, int16 keyCode, int16 modifiers) = 0;
	virtual tresult getSize (Kpx::ViewRect* size) = 0;
	/** The host has set a new size. */
	virtual tresult onSize (Kpx::ViewRect* newSize) = 0;
	virtual tresult onFocus (Kpx::TBool state) = 0;
	/** The frame the view may ask for resizing, or null. */
	virtual tresult setFrame (IPlugFrame* frame) = 0;
	/** 0 when the user may resize the view. */
	virtual tresult canResize () = 0;
	/** 0 when the (possibly corrected) size is accepted. */
	virtual tresult constrainSize (Kpx::ViewRect* rect) = 0;

	static constexpr FUID iid{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29};
};

namespace Kpx {
using ::IPlugFrame;
using ::IPlugView;
} // namespace Kpx
