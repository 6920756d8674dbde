// The menus of speaker arrangements (the user interface's side of the
// arrangements in audioformats/streams/aspeakerarrangement.h) and of the
// naming schemes of split channels' files (audio/clips/audioutilities.h).
// They came from the audio model.
#pragma once

#include "core/ftypes.h"

class ASpeakerArrangement;
class UMenu;

/** Appends arrangement entries (tag = type) to the menu: with containing,
 * the layouts of two or more of its speakers and fewer than all; else the
 * edition's layouts (stereo alone without the "SURROUND" feature, up to
 * six channels with "SURROUND_6CH_MAX"), the rarer ones in a "More..."
 * submenu. fromType and upToType bound the types (-1: no bound). Main
 * thread. */
void fillArrangementMenu (UMenu* menu, const ASpeakerArrangement* containing, int32 fromType, int32 upToType);
namespace audioutil {
/** A new menu of the four channel naming schemes (describeChannelNamingScheme),
 * tags 0 to 3; the caller owns it. */
UMenu* createChannelNamingMenu ();
} // namespace audioutil
