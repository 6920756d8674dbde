// Focus succession: which view takes the keyboard focus after a given one,
// decided by geometry alone, so windows and popups whose controls carry no
// tab order can still be walked with Tab and the arrow keys.
//
// UFlatGeometryFocusSuccession gathers every candidate of the focus view's
// window: previous and next step through them ordered by left edge, then
// top edge (with wrap-around); the four directions pick the candidate whose
// facing edge is nearest to the focus view's centre. USimilarGridFocusSuccession
// serves grids of like controls: a probe walks from the focus view's edge in
// fixed steps and stops at the first view of the same class.
//
// A succession borrows its filters and keeps nothing between requests; a
// request changes its filter list for its duration, so requests on one
// succession must not overlap. Main thread only.
#pragma once

#include "objects/cmmacrofilter.h"
#include "ui/views/uview.h"

#include <vector>

enum FocusDirection : int32
{
	kFocusPrevious = 0,
	kFocusNext = 1,
	kFocusLeft = 2,
	kFocusRight = 3,
	kFocusUp = 4,
	kFocusDown = 5,
	kFocusNone = 6,
};

/** The direction of a navigation request as the desktop sends it: forward
 * is true for Tab without Shift and for Right and Down, arrow for arrow
 * keys, axis 0 none, 1 horizontal, 2 vertical. Arrows give previous when
 * forward (next when backward); Tab and Shift-Tab give right and left on
 * axis 0 and 1, down and up on axis 2; any other axis gives none. */
FocusDirection focusDirectionFor (int32 axis, bool forward, bool arrow);

class UFocusSuccessionBase
{
public:
	/** extraFilter (may be null) is borrowed and must outlive the succession. */
	explicit UFocusSuccessionBase (const CmObjectFilter* extraFilter = nullptr);
	virtual ~UFocusSuccessionBase () = default;
	UFocusSuccessionBase (const UFocusSuccessionBase&) = delete;
	UFocusSuccessionBase& operator= (const UFocusSuccessionBase&) = delete;

	virtual UView* findPrevious (UView* focus) = 0;
	virtual UView* findNext (UView* focus) = 0;
	virtual UView* findLeft (UView* focus) = 0;
	virtual UView* findRight (UView* focus) = 0;
	virtual UView* findAbove (UView* focus) = 0;
	virtual UView* findBelow (UView* focus) = 0;

	/** The view after focus in the direction (0 to 5), with requestFilter
	 * (may be null) added to the filters for this request only; none for a
	 * null view or another direction. */
	UView* findSuccessor (UView* focus, int32 direction, const CmObjectFilter* requestFilter = nullptr);

	const CmMacroFilter& getFilter () const { return filter; }

protected:
	/** Hands the macro filter to the view searches. */
	class MacroViewFilter : public UViewFilter
	{
	public:
		explicit MacroViewFilter (const CmMacroFilter& macro) : macro (macro) {}
		using UViewFilter::matches;
		bool matches (UView* view) const override { return macro.matches (view); }
		const CmMacroFilter& macro;
	};

	/** Removes a filter appended for one search (found by identity). */
	void removeFilter (const CmObjectFilter* f);

	CmMacroFilter filter{CmMacroFilter::kAll};
	UCanFocusFilter canFocusFilter;
	MacroViewFilter viewFilter{filter};
};

class UFlatGeometryFocusSuccession : public UFocusSuccessionBase
{
public:
	using UFocusSuccessionBase::UFocusSuccessionBase;

	/** A candidate: its visible client area in window coordinates, grown by
	 * one pixel, or (0, 0, 0, 0) without window or visible part. The view
	 * is borrowed; records live for one request. */
	struct FocusRecord
	{
		Rect rect;
		UView* view = nullptr;

		/** Left, then top. 64 bits wide, so the order holds for every
		 * 32-bit coordinate (a left * 65536 + top key would wrap beyond
		 * about +-32767 and mix the order). */
		int64 orderKey () const { return static_cast<int64> (rect.left) * 4294967296LL + rect.top; }
		static Rect rectOf (UView* view);
	};

	/** The candidates of one request: every view below the focus view's
	 * window that passes the filter, depth first. Sorted, ascending by
	 * order key with equal keys in gathering order; else in gathering order. */
	class FocusRecordCollector
	{
	public:
		FocusRecordCollector (UView* focus, const UViewFilter& filter, bool sorted);
		/** -1, 0 or 1 as a's key is smaller than, equal to or larger than b's. */
		static int32 compare (const FocusRecord& a, const FocusRecord& b);
		/** Index of the view's record; -1 when it is no candidate. */
		int32 indexOf (const UView* view) const;

		std::vector<FocusRecord> records;
	};

	UView* findPrevious (UView* focus) override;
	UView* findNext (UView* focus) override;
	UView* findLeft (UView* focus) override;
	UView* findRight (UView* focus) override;
	UView* findAbove (UView* focus) override;
	UView* findBelow (UView* focus) override;

private:
	UView* findDirectional (UView* focus, int32 direction);
};

class USimilarGridFocusSuccession : public UFocusSuccessionBase
{
public:
	explicit USimilarGridFocusSuccession (const CmObjectFilter* extraFilter = nullptr)
	: UFocusSuccessionBase (extraFilter), step (24, 8)
	{
	}

	/** A grid has no order: none. */
	UView* findPrevious (UView*) override { return nullptr; }
	UView* findNext (UView*) override { return nullptr; }
	UView* findLeft (UView* focus) override;
	UView* findRight (UView* focus) override;
	UView* findAbove (UView* focus) override;
	UView* findBelow (UView* focus) override;

private:
	UView* walk (UView* focus, Point probe, Point delta);
	UView* findUnder (UView* parentView, Point local);

	const Point step;
};
