// Finding the marker tracks of a project, naming them for menus and keeping
// the project's current marker track part of the project. Each call walks
// the project tree afresh (depth first, folder contents in place, never the
// contents of other tracks). Main thread only.
#pragma once

#include "core/fstring.h"

#include <vector>

class MMarkerTrackEvent;
class MRoot;

/** Every marker track of the project in project order (borrowed). */
void collectMarkerTracks (MRoot* root, std::vector<MMarkerTrackEvent*>& tracks);
/** The marker track at a 0-based position in project order; null when there are fewer. */
MMarkerTrackEvent* getMarkerTrackByIndex (MRoot* root, int32 index);
/** The track's position among its project's marker tracks; 0 when not found. */
int32 getMarkerTrackIndex (MMarkerTrackEvent* track);
/** Appends the track's name, or the translated "No. %d" with its position + 1. */
void getMarkerTrackName (MMarkerTrackEvent* track, String& text);
/** When the current marker track has left the project (no parent), the
 * first other marker track of the project becomes current. */
void ensureMarkerTrack (MRoot* root);
