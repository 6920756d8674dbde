// The value lookup of plug views: a plug view (UPlugView) asks the window
// and content controllers above it which host value a point of the
// plug-in's editor shows, so the pointer can name and reach it. The plug-in
// device's controller answers it. Lean: needs nothing but the editor-view
// interfaces. Main thread only.
#pragma once

#include "components/iplugview.h"

/** Asked of window and content controllers by a plug view that maps a
 * point of the plug-in's editor to the host value it shows. */
class IPlugViewValueLookup : public FUnknown
{
public:
	/** The value under the point (the view's coordinates), borrowed, and its
	 * name written into the caller's buffer of nameSize units (read within
	 * that size); 0 when one was found. */
	virtual tresult lookupPlugValue (IPlugView* view, Kpx::ViewPoint* where, Kpx::TBool interactiveOnly,
	                                 FUnknown** value, char16* name, int32 nameSize) = 0;

	static constexpr FUID iid{0x455ACF6C, 0x1D1747EB, 0xB78FB2E4, 0x56CA94C8};

protected:
	~IPlugViewValueLookup () = default;
};
