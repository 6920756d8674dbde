// View animations of the desktop: a window whose framework window carries
// the string attribute "CoreAnimationClass" is revealed by a transition when
// its content view is made. Transitions are ours, drawn on Cairo over the
// content's copy to the screen: "DissolveViewAnimation" fades the content in
// from transparent (2 s), "SwipeViewAnimation" uncovers it from the left
// behind a soft 35-pixel edge, "RippleViewAnimation" falls back to the
// dissolve. The transition's time runs from 1 to 0 on the key frames 1, 1, 0
// at 0, 1 % and 100 % of the duration. "VeloraAboutAnimation" (the about
// box and splash screen, 3.5 s) brings the picture in from coarse blocks
// that shrink to single pixels within the first 2 s (the block size runs
// from 100 to 1), while a flash centred 72 pixels from the left and 95 from
// the top fades the content in over the whole 3.5 s.
//
// When the transition ends, or is interrupted (its window goes), the
// framework window hears "BaseCoreAnimation finished", exactly once. The
// animation holds a reference to the framework window while it runs.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"

typedef struct _cairo cairo_t;

class DesktopWindow;
class UWindow;

class DesktopViewAnimation : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (DesktopViewAnimation, CmObject)

	enum Kind : int32
	{
		kDissolve,
		kSwipe,
		kRipple, ///< drawn as a dissolve
		kAboutReveal,
	};
	static constexpr double kDefaultSeconds = 2.0;
	static constexpr double kSwipeEdge = 35.0;
	static constexpr double kAboutSeconds = 3.5;
	static constexpr double kAboutBlockSeconds = 2.0;

	/** The duration of a kind's transition. */
	static double secondsOf (int32 kind) { return kind == kAboutReveal ? kAboutSeconds : kDefaultSeconds; }
	/** The about reveal's block size after that many seconds: 100 at the
	 * start down to 1 at 2 s, 1 after. */
	static double aboutBlockAt (double elapsed);
	/** The about reveal's flash: the content's share (0 to 1) after that many
	 * seconds, and the glow's strength over it (0 at both ends). */
	static double aboutShownAt (double elapsed);
	static double aboutGlowAt (double elapsed);

	/** The kind an attribute names; false for a name that is none of ours. */
	static bool kindOfName (const char* name, int32& kind);
	/** The transition's time (1 to 0) at a fraction of its duration. */
	static double timeAt (double fraction);

	DesktopViewAnimation (DesktopWindow* window, int32 kind, double seconds);
	~DesktopViewAnimation () override;

	/** Paints the group the window's content was pushed into (the source of
	 * the context) as the transition shows it now. */
	void paint (cairo_t* context, double width, double height);
	/** Ends the transition (interrupted or not): the framework window hears
	 * it once, the window draws plainly again. */
	void finish ();
	bool isRunning () const { return !finished; }
	int32 getKind () const { return kind; }
	/** The fraction of the duration that passed, 0 to 1. */
	double progress () const;

private:
	DesktopWindow* window; // borrowed: it finishes this before it goes
	UWindow* framework;    // referenced while running
	int32 kind;
	double seconds;
	int64 startNs;
	unsigned timer = 0;
	bool finished = false;

	static int onTick (void* data);
	void paintAboutReveal (cairo_t* context, double width, double height);
};
