// The controller of the metronome setup dialog. A skin binds its controls by
// name to the values made here on first request, each holding its stored
// setting of the defaults store group "Metronome". Every change of the sound
// is handed at once to the engine's audio click so the user hears it;
// "modal apply" writes every setting back and the metronome reopens, which
// reloads them. Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"

#include "core/fstring.h"

class FNPath;
class FPath;
class TMetronome;
class UValue;

class TMetronomeController : public FController
{
	DECLARE_CMCLASS (TMetronomeController, FController)
public:
	enum Tags : int32
	{
		kMidiClickTag = 1001,
		kAudioClickTag = 1006,
		kBeepTag = 1007,
		kBeepVolumeTag = 1008,
		kCustomTag = 1009,
		kHighBrowseTag = 1010,
		kHighSoundVolTag = 1011,
		kLowBrowseTag = 1012,
		kLowSoundVolTag = 1013,
		kPrecountTag = 1014,
		kUseSignatureOptionTag = 1016,
		kUseCountBaseTag = 1017,
		kBeepPitchLoTag = 1021,
		kBeepPitchHiTag = 1022,
		kBeepVolumeHiTag = 1023,
		kPrerollClickModeTag = 1024,
	};

	/** The process-wide metronome (borrowed); the output names stored under
	 * "OutputDevice" and "OutputPort", "Not Connected" when missing. */
	TMetronomeController ();
	/** The metronome, the four texts and the values (shared). */
	TMetronomeController (const TMetronomeController& other);
	~TMetronomeController () override;

	/** The value of that name, made with its stored setting on the first
	 * request; null for a name the dialog does not have. */
	UValue* findValue (const char8* name) override;
	/** "Before Open", "MsgCloseRequest" and "modal apply"; then the base. */
	int32 handleControllerMessage (FMessage* message) override;
	/** Changes of the values, by their tags. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Writes every value that exists under its key; the metronome reopens. */
	void apply ();
	/** The count-in controls are disabled while "prerollClickMode" is on. */
	void updateEnabledStates ();
	/** A sound file picked for the high (accented) or the low click. */
	void soundChosen (bool high, const FPath& path);

	static constexpr int32 kValueCount = 30;

protected:
	/** The file dialog of a sound ("Choose Metronome Sound", from the folder
	 * remembered under "Media Path"); null when cancelled. */
	virtual FNPath* chooseSoundFile ();

private:
	int32 indexOf (const char8* name) const;
	UValue* makeValue (int32 index);
	UValue* existing (const char8* name);
	void browse (bool high);
	double clickLevel () const;

	TMetronome* metronome = nullptr; // borrowed
	String outputDevice;
	String outputPort;
	String loadedOutputDevice;
	String loadedOutputPort;
	UValue* values[kValueCount] = {}; // owned
	CmObject* window = nullptr;       // borrowed: the dialog's window
};
