// VXProgramSeams: what the live edition's program plugs into the seams the
// libraries below leave open for the user interface: the project window
// that receives the pool's and the export's "Insert" of clips, the studio's
// alerts, the pool's missing-files window ("Resolve Missing Files") and
// conversion options window ("Convert Options"), and the missing-ports
// dialog, and the mixer channel of a track (the mixer follows the track
// lists' selection), so no such step ends in silence. The application installs them when it starts and puts the
// previous ones back when it goes. Main thread.
#pragma once

class VXProgramSeams
{
public:
	/** Fills the seams (the ones before are kept for remove). */
	static void install ();
	/** Puts the seams back as install found them. */
	static void remove ();
};
