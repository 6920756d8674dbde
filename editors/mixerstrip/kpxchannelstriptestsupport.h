// The strip maker the program's start-up hook "KPXChannelStrip" installs,
// for the tests that show mixer channels' strips: installed for the scope,
// the maker before put back at its end.
#pragma once

#include "editors/mixerstrip/kpxchannelstrip.h"
#include "mixer/kpxchannel.h"

struct ChannelStripMakerScope
{
	KPXChannel::StripMaker before = KPXChannel::setStripMaker (&KPXChannelStrip::makeForChannel);
	ChannelStripMakerScope () = default;
	ChannelStripMakerScope (const ChannelStripMakerScope&) = delete;
	ChannelStripMakerScope& operator= (const ChannelStripMakerScope&) = delete;
	~ChannelStripMakerScope () { KPXChannel::setStripMaker (before); }
};
