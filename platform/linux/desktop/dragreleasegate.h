// The release of a drag we started, held until the target answered the
// position the release was made at. A drag begun while the program was
// busy meets its motions and release already queued: the toolkit's drag
// takes each queued event before our event handler does, sends the target
// the first position and, while that answer is awaited, only notes the
// later ones; the release then came before any answer, and the drag ended
// with no target. The gate takes the release (and the input behind it)
// out of the toolkit's queue before the toolkit sees it, tells the target
// the release's own position once the earlier answer is in, and gives the
// release back once that one is answered too: the drop lands where the
// user let go. Main thread.
#pragma once

typedef struct _GdkDragContext GdkDragContext;

class DragReleaseGate
{
public:
	/** How long a release waits for the target's answers at most (a
	 * target that never answers: the release goes all the same). */
	static constexpr int kAnswerLimitMs = 2000;

	/** Gates the drag's release from now on (the drag just began). */
	explicit DragReleaseGate (GdkDragContext* context);
	/** Gives back what it still holds (the drag ended otherwise). */
	~DragReleaseGate ();

	DragReleaseGate (const DragReleaseGate&) = delete;
	DragReleaseGate& operator= (const DragReleaseGate&) = delete;

	struct Source;

private:
	Source* source;
};
