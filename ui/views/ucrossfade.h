// Cross-fades: a snapshot of a view's old appearance is laid over the
// window as an overlay (UFadeAnimation::BlendView) and faded out by a
// linear value animation while the new contents appear below it. A click
// on the overlay removes it at once (the click goes on to the view below).
// The switching views call crossFadeView with 400 ms before they change.
//
// Main thread only.
#pragma once

#include "ui/views/uanimator.h"
#include "ui/views/uview.h"

class UBitmap;

namespace UAnimator {

/** Removes the owner's animations, lays the two pictures (either may be
 * null) over the host's area and fades from the first to the second over
 * the duration. Without host or pictures no overlay is made and the
 * animation ends at its first step. */
bool crossFade (UView* host, const URect& area, UBitmap* from, UBitmap* to, uint32 durationMs, const void* owner);
/** Removes the view's animations; when the view is fully visible, its
 * snapshot fades out over its window for the duration (owner the view). */
bool crossFadeView (UView* view, uint32 durationMs);

} // namespace UAnimator

/** The target of a cross-fade: moves its overlay's position. */
class UFadeAnimation : public FObject, public IValueAnimationTarget
{
public:
	DECLARE_FCLASS (UFadeAnimation, FObject)

	/** The overlay: "from" at 1 - position, "to" at position. */
	class BlendView : public UView
	{
	public:
		DECLARE_ABSTRACT_CMCLASS (BlendView, UView)
		BlendView (const URect& frame, UBitmap* from, UBitmap* to);
		~BlendView () override;
		void draw (const URect& area) override;
		/** Leaves its parent at once (released at the next idle step); the
		 * click is not taken. */
		bool onMouseDown (const UPoint& where) override;
		double position = 0;

	private:
		UBitmap* from;
		UBitmap* to;
	};

	/** With a host and a picture the overlay goes on top of the host. */
	UFadeAnimation (UView* host, const URect& area, UBitmap* from, UBitmap* to);
	/** The overlay leaves the host (if still there) and goes. */
	~UFadeAnimation () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	/** False without overlay, when it has no parent or is not visible. */
	bool setAnimatedValue (int32 tag, double value) override;
	BlendView* getOverlay () const { return overlay; }

private:
	UView* host = nullptr;
	BlendView* overlay = nullptr;
};
