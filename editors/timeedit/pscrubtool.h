// The scrub tool of the time editors: a press on a time view starts a scrub
// at the time under the mouse, the play position follows the mouse while the
// button is held and the engine plays the audio under it at the scrub's
// speed (forwards or backwards), and the release leaves the position where
// the mouse let go (Escape: where the scrub began). The transport side is
// ITimeEditTransport's scrub (the transport device's mouse scrub). Main
// thread only.
#pragma once

#include "framework/edit/gmanipulator.h"
#include "framework/edit/gtool.h"
#include "transport/time/ttime.h"

class PTimeView;

class PScrubTool : public GTool
{
public:
	DECLARE_CMCLASS (PScrubTool, GTool)

	PScrubTool () = default;
	PScrubTool (const PScrubTool& other) = default;

	static const char8* getToolName8 () { return "Scrub Tool"; }

	/** A scrub manipulator on a time view with a scale; none elsewhere. */
	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	const char8* getName () const override { return getToolName8 (); }
	const char16* getDefaultTitle () override;
	/** The skin's "bmScrubIcon", else none (the tool is named in words). */
	UBitmap* getIcon () override;
	/** Snapping never moves the scrub: it follows the mouse exactly. */
	bool isSnapEnabled () override { return false; }
};

/** One scrub: press, hold and release of the mouse on a time view. */
class PScrubManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (PScrubManipulator, GManipulator)

	PScrubManipulator () = default;
	PScrubManipulator (PTimeView* view, const UPoint& start);
	PScrubManipulator (const PScrubManipulator& other) = default;

	/** Tracks the mouse until the button goes up; applies nothing afterwards
	 * (false): the transport already stands where the scrub ended. False at
	 * once when the transport refuses to scrub. */
	bool run () override;
	bool isModifying () override { return false; }
	bool isSnapping () override { return false; }

	/** The time under a pixel of the view: 0 up to the scale's end. */
	TTime timeAtPixel (int32 x) const;
};
