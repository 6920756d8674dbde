// PArrangeOverview: the overview strip of the project window. Every track
// of the window's track lists is one row of coloured event blocks over the
// project, drawn into a cached image that is rebuilt (at most once per
// main-loop pass, through the posted message "Build Image") when the project,
// the editor's range or the view's width changes. The strip spans the
// editor's range (the base's fitScale), which follows the project
// (MTimeEditController::kFollowsProject): a three-minute concert in a
// two-hour project fills the strip, and the span grows as takes do.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "editors/timeedit/ptimeedit.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ucolor.h"

#include <vector>

class MRoot;
class PTrackListCollection;
class UBitmap;

class PArrangeOverview : public PTimeOverview
{
public:
	DECLARE_ABSTRACT_CMCLASS (PArrangeOverview, PTimeOverview)

	/** The collection and the scale get a reference; the root is borrowed
	 * (the overview depends on it only while attached). */
	PArrangeOverview (const URect& rect, PTimeEditController* editController, PTrackListCollection* trackLists,
	                  MRoot* root, PTimeScale* scale);
	~PArrangeOverview () override;

	/** One event block of the image: its rectangle, fill and frame colours. */
	struct Block
	{
		URect rect;
		UColor fill;
		UColor frame;
	};
	/** The blocks of the image for a client area of that size. A scale of
	 * no length (or a size without width or height) gives none. */
	void layoutBlocks (int32 width, int32 height, std::vector<Block>& out) const;
	/** The rows' vertical spans for that many rows in the height (rows at
	 * least 4 pixels, the last kept inside). */
	static void layoutRows (int32 rows, int32 height, std::vector<std::pair<int32, int32>>& out);

	/** The editor's range across the width (the base's); a span that
	 * changed rebuilds the image (once, posted) when there is one. */
	void fitScale () override;

	/** Refits the span, then builds (or reuses, at the same width) the image. */
	void buildImage ();
	UBitmap* getImage () const { return image; }
	int32 countBuilds () const { return builds; }

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	bool attached (UView* parent) override;
	bool detached (UView* parent) override;
	bool setFrame (const URect& newFrame, bool invalidate) override;
	/** The image of the events, between the range and the zone. */
	void drawOverlay (UDrawPort& port, const URect& area) override;

private:
	void postBuild ();
	/** The tracks that get a row, in order. */
	void collectRowTracks (std::vector<MEvent*>& out) const;

	UBitmap* image = nullptr;
	IPtr<PTrackListCollection> trackLists;
	MRoot* root = nullptr;
	bool dependent = false;
	int32 builds = 0;
};
