// The audio clip's face for code outside the model (the clip itself:
// audio/clips/paudioclip.h). A pure interface, here below both the audio
// model that implements it and the engine's previewer that asks it.
#pragma once

#include "core/funknown.h"

class IAudioStream;

/** The clip's face for code outside the model. Operations keep this order.
 * Results: 0 success, 2 invalid argument, 4 unavailable or modified audio. */
class IAudioClip : public FUnknown
{
public:
	/** The cluster's stream face (no reference added), or null. */
	virtual IAudioStream* getAudioStream () = 0;
	/** The clip's audio becomes the stream (any face of an AudioStream). */
	virtual bool replaceStream (FUnknown* stream) = 0;
	/** The waveform image when there is one (no reference added). */
	virtual FUnknown* getImage () = 0;
	virtual double getTempo () = 0;
	virtual void reservedA () = 0;
	virtual tresult getSignature (int32& numerator, int32& denominator) = 0;
	virtual void reservedB () = 0;
	/** Replaces a range of the clip's audio through an edit (undoable). */
	virtual tresult replaceAudio (FUnknown* edit, int32 mode, int64 start, int64 length, FUnknown* source) = 0;

	/** Also the nameless class ID that creates a clip. */
	static constexpr FUID iid{0xCB1EE990, 0xBC4F40C7, 0xA0E01D1E, 0xE7551F55};

protected:
	~IAudioClip () = default;
};
