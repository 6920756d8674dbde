// What the previews ask of the mixer: the channel a segment renderer plays
// a playlist through (an audio channel's own track playback), the mixer's
// player channel "Preview" and the host that opens it. The mixer's audio
// channels and its device answer them (mixer/kpxaudiochannel.h,
// mixer/kpxpreviewaudiochannel.h, mixer/kpxmixerdevice.h); the previews
// include no header of the mixer. Without a mixer (a program that has
// none, most tests of the core) the host is null and a preview plays
// through the device's tap.
//
// Threads as each method says.
#pragma once

#include "core/ftypes.h"

class ASpeakerArrangement;
class CmObject;
class IAudioPlaybackStream;
class IAudioPlaylist;
class KpxProcessRoot;

/** The channel a segment renderer plays a playlist through (KPXAudioChannel). */
class IKpxRenderChannel
{
public:
	/** The channel's output arrangement; false without one. Main thread. */
	virtual bool getArrangement (ASpeakerArrangement& arrangement) = 0;
	/** The playlist the channel plays; null without. Any thread. */
	virtual IAudioPlaylist* getPlaylist () const = 0;
	/** Main thread. */
	virtual void setPlaylist (IAudioPlaylist* playlist) = 0;
	/** The playlist's audio from the frame; frames read or a loader code
	 * (negative). Loader and preload threads. */
	virtual int32 readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels) = 0;

protected:
	~IKpxRenderChannel () = default;
};

/** The mixer's player channel "Preview" (KPXPreviewAudioChannel). */
class IKpxPreviewChannel
{
public:
	/** The stream the channel plays from now on (null: none); waits until
	 * no block reads the old one. Main thread. */
	virtual void setFeed (IAudioPlaybackStream* stream) = 0;
	/** The channel as a segment renderer plays through it. */
	virtual IKpxRenderChannel* getRenderChannel () = 0;

protected:
	~IKpxPreviewChannel () = default;
};

/** The mixer as the previews ask it (KPXMixerDevice). Main thread. */
class IKpxPreviewHost
{
public:
	/** The mixer of the time (the last one made that still lives); null
	 * without one. The mixer sets it as it is made and destroyed. */
	static IKpxPreviewHost* current ();
	static void setCurrent (IKpxPreviewHost* host);
	/** The mixer's root, else the process-wide root. */
	static KpxProcessRoot* currentProcessRoot ();
	/** The current host's preview sender; null without a host. */
	static CmObject* currentSender ();

	/** The object whose message 1 tells a preview's owner that another
	 * preview took the player channel. */
	virtual CmObject* getPreviewSender () = 0;
	/** The gain the pan law gives a mono source in the centre. */
	virtual double getPanLawGain () const = 0;
	/** Opens the player channel for the owner (see KPXMixerDevice::
	 * startPreview); null when it is refused. */
	virtual IKpxPreviewChannel* openPreview (CmObject* owner, bool exclusive) = 0;
	virtual void stopPreview (CmObject* owner) = 0;
	virtual bool isPreviewActive () const = 0;
	virtual CmObject* getPreviewOwner () const = 0;
	/** The player channel, made on first use. */
	virtual IKpxPreviewChannel* getPreviewPlayer () = 0;
	virtual void setPreviewStopsOnTransportStart (bool on) = 0;
	/** The root the mixer's channels run in. */
	virtual KpxProcessRoot* getProcessRoot () const = 0;

protected:
	~IKpxPreviewHost () = default;
};
