// VXProgramSeams: what the live edition's program plugs into the seams the
// libraries below leave open for the user interface: the project window
// that receives the pool's and the export's "Insert" of clips, the studio's
// alerts, the pool's missing-files window ("Resolve Missing Files") and
// conversion options window ("Convert Options"), the missing-ports dialog,
// the mixer channel of a track (the mixer follows the track lists'
// selection), and where each told text belongs (a recording's stop on its
// disk tells one alert, the abort first), so no such step ends in silence.
// The application installs them when it starts and puts the previous ones
// back when it goes. Main thread.
#pragma once

class VXProgramSeams
{
public:
	/** Fills the seams (the ones before are kept for remove). */
	static void install ();
	/** Puts the seams back as install found them. */
	static void remove ();
};
