// The drop indicator of a track dragged over the header column: where the
// dragged tracks would land, drawn as a sprite over the column. A target is
// a gap between two rows (a green bar: the tracks are inserted there), a
// folder (a green arrow into it: the tracks go inside, after its last
// track), or nothing (a thin red bar: a track onto itself or into its own
// folder). The column's drop computes the same target. No bitmaps: the
// indicator draws in its colours. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/dnd/udragpack.h"

#include <vector>

class MEvent;
class PTrackControlList;
class USprite;

class PTrackReorderFeedback : public IDragFeedback
{
public:
	enum Indicator : int32
	{
		kInvalid = 0,
		kInsert,
		kIntoFolder,
	};
	struct Target
	{
		Indicator indicator = kInvalid;
		int32 index = -1;        ///< the insertion index, or the folder's row
		MEvent* folder = nullptr; ///< into this folder
		int32 y = 0;             ///< where the indicator stands (column coordinates)
	};
	static constexpr int32 kHeight = 20;

	/** For a drag from the column itself (foreign false) the track's row and
	 * the tracks nested in it are remembered: none of them is a target. */
	PTrackReorderFeedback (MEvent* track, PTrackControlList* column, bool foreign);
	~PTrackReorderFeedback () override;

	/** The target for a y of the column: the row under it; moving down a
	 * row's track goes after it, up before it; over a folder's upper half
	 * moving down (lower half moving up) into the folder. */
	Target targetAt (int32 y) const;
	/** Shows (or moves) the indicator for the target at the y. */
	void showAt (int32 y);
	bool isShown () const;
	const Target& getShownTarget () const { return shown; }
	int32 getDraggedIndex () const { return draggedIndex; }

	//--- IDragFeedback: the pack's position (screen) turned into the column's
	void show (UDragPack* pack, UView* target) override;
	void hide (UDragPack* pack = nullptr, UView* target = nullptr) override;
	void move (UDragPack* pack, UView* target, const UPoint& where) override;
	/** The indicator keeps following while the column scrolls. */
	bool hidesWhileScrolling () override { return false; }

	/** The track, then the tracks in it (their tracks after each), in order. */
	static void collectNestedTracks (MEvent* track, std::vector<MEvent*>& out);

private:
	PTrackControlList* column = nullptr; ///< borrowed
	MEvent* draggedTrack = nullptr;      ///< borrowed
	int32 draggedIndex = -1;
	std::vector<MEvent*> draggedTracks;
	bool foreign = false;
	IPtr<USprite> sprite;
	Target shown;
};
