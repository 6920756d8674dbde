// The marker track that marker data from outside (an importer, a filter)
// goes to. It lives beside the track-count limits, which decide whether a
// new marker track may be made. Main thread.
#pragma once

class MMarkerTrackEvent;
class MRoot;

/** The marker track for marker data, with a reference the caller releases;
 * null without a root or when the marker-track limit leaves no room (the
 * limit message shown only when reportLimit is set).
 *
 * When the project tree holds no marker track but the root has a current
 * one, that track is answered with wasDetached set: the caller puts it into
 * the track list. Otherwise a new marker track named "Marker" is made and
 * becomes the root's current one. The answer is bound to the root, and an
 * empty track whose time domain is not seconds is switched to seconds. */
MMarkerTrackEvent* getOrCreateMarkerTrack (MRoot* root, bool& wasDetached, bool reportLimit);
