// The automatic colours of tracks. A track's colour lives in the event
// colour attributes ("Farb" an index into the project's "Event Colors" set,
// "Colr" a custom colour). New tracks are marked "AuCo" when the auto colour
// mode (the preference "Auto Track Color Mode", 0 to 4) asks for a colour;
// the track's colour controller spends the mark and picks the index
// (editors/tracklist/ptrackcolorcontroller.h). Mode 5, the category mode,
// colours an audio track by the "MusicalCategory" of the clips it is given.
// Main thread.
#pragma once

#include "core/ftypes.h"

class MCommand;
class MEvent;

class MTrackAutoColor
{
public:
	/** "AuCo": the track waits for its automatic colour. */
	static constexpr uint32 kAutoColorKey = 0x6F437541;
	enum Mode : int32
	{
		kDefaultColor = 0,
		kPreviousColor = 1,
		kPreviousColorPlusOne = 2,
		kLastAppliedColor = 3,
		kRandomColor = 4,
		kCategoryColor = 5,
	};

	/** 0 until the preference says otherwise. */
	static int32 getMode ();
	/** The preference's choice (0 to 4), or 5 from a stored setting;
	 * anything else counts as 0. */
	static void setMode (int32 mode);

	/** With mode 1 to 4: every track the command inserts (an insert-track
	 * command, or one inside a macro) that has no "Farb" gets "AuCo" 1.
	 * Answers how many were marked. */
	static int32 markInsertedTracks (MCommand* command);

	/** The colour index of a category name, -1 for none. */
	using CategoryIndexLookup = int32 (*) (const char8* category);
	/** The category tree's look-up. The program leaves it unset until the
	 * category tree that gives categories their colour index is built: no
	 * category names a colour then, so mode 5 leaves tracks as they are. */
	static void setCategoryIndexLookup (CategoryIndexLookup lookup);
	static CategoryIndexLookup getCategoryIndexLookup ();

	/** With mode 5: the category's colour index (through the look-up) is
	 * given to the event at once by a colour command outside the history.
	 * False when nothing was applied. */
	static bool applyCategoryColor (MEvent* event, const char8* category);
};
