// The mixer window: the strips of the mixer's channels side by side in a
// scroll view (inputs, audio, instruments, groups, effects and outputs, in
// mixer order), each the channel's normal strip ("KPXChannelStripNormal" of
// the skin: inserts with effect-type menus, sends with switch, level and
// bus, the output bus, the fader with its level box, the meters and the
// name). One window a process: "Devices" / "Mixer" opens it or brings it to
// the front. Its context menu links the selected channels into a link
// group (through the setup dialog) and unlinks them.
//
// Main thread.
#pragma once

#include "devices/mixer/pmixerwindow.h"

class KPXMixerDevice;
class UWindow;

class KPXMixerWindow : public PMixerWindow, public PMixerChannelFilter
{
public:
	DECLARE_CMCLASS (KPXMixerWindow, PMixerWindow)

	/** The strips of the mixer's shown channels; null mixer: none. */
	explicit KPXMixerWindow (KPXMixerDevice* mixer = nullptr);
	KPXMixerWindow (const KPXMixerWindow& other);
	~KPXMixerWindow () override;

	/** The channel kinds a mixer window shows (not the control room's). */
	bool accepts (PMixerChannel* channel) override;
	/** The context menu ends with "Link Channels" and "Unlink Channels"
	 * (category "Mixer"), which the mixer window carries out on the
	 * selected channels. */
	int32 handleMessage (FMessage* message) override;

	/** Opens the mixer window of the mixer (the process's mixer when null)
	 * as a panel titled "Mixer", or brings the open one to the front; the
	 * window, or null without a mixer. */
	static UWindow* open (KPXMixerDevice* mixer = nullptr);
	/** The open window's view; null when none is open. */
	static KPXMixerWindow* current ();
};
