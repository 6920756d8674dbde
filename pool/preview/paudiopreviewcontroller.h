// The player of the file preview and the media search: play, stop, pause
// and cycle, the "Auto Play" switch, driving the application's single audio
// previewer (IAudioPreviewer2, made through the component registry by its
// ID). The previewer is shared: the controller that last started it owns the
// playback, and a controller only stops or shows playback it owns. The
// switches are kept in a settings group of the caller's ("PFilePreview" for
// the file dialogs, "Media Search View" for the search). Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/controllers/fcontroller.h"

class IAudioPreviewer2;
class PAudioClip;
class PMediaDescriptor;
class UTextButton;
class UValue;
class UView;
class URect;

class PAudioPreviewController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioPreviewController, FController)

	/** Tags of the player's controls (their targets are the controller). */
	enum Tags : int32
	{
		kPlayTag = 0,
		kStopTag = 1,
		kPauseTag = 2,
		kCycleTag = 3,
		kAutoPlayTag = 5
	};

	/** The previewer from the component registry (none: the controller
	 * works without sound); follows its changes. */
	explicit PAudioPreviewController (const char8* settingsName);
	~PAudioPreviewController () override;
	PAudioPreviewController* clone () const override { return nullptr; }

	/** The player view in rect (the caller inserts it): the "Play" button
	 * (tag 0; "Stop" while playing) and below it the "Auto Play" check box
	 * (tag 5), both sized to fit. */
	UView* createView (const URect& rect);
	/** The clip to audition (anything but an audio clip counts as none):
	 * playback this controller owns stops; with "Auto Play" on the new clip
	 * plays from the start. */
	void setClip (PMediaDescriptor* medium);
	/** Claims the previewer and plays the medium from the start when its
	 * file exists; true then. False without a previewer; null stops it. */
	bool playClip (PMediaDescriptor* medium);
	/** Switches the previewer's looping to the group's "Looping"; the
	 * looping bit it had before. */
	bool applySavedLooping ();
	/** Stores the looping bit as "Looping", then gives the previewer the
	 * looping it had before. */
	void restoreLooping (bool before);

	/** The previewer's changes post "Update Play State"; the controls' values act. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Idle" (true) and "Update Play State" (false). */
	int32 handleControllerMessage (FMessage* message) override;

	IAudioPreviewer2* getPreviewer () const { return previewer; }
	PAudioClip* getClip () const;
	UValue* getAutoPlayValue () const { return autoPlayValue.get (); }
	UValue* getLoopValue () const { return loopValue.get (); }
	UTextButton* getPlayButton () const { return playButton; }
	const String& getSettingsName () const { return settingsName; }

private:
	/** Whether the previewer plays (or is paused) for this controller. */
	bool owns (int32 stateBits) const;
	bool fileExists (PAudioClip* clip) const;
	void startClip ();

	IAudioPreviewer2* previewer = nullptr; ///< one reference
	CmObject* previewerObject = nullptr;   ///< the previewer's object, followed
	UTextButton* playButton = nullptr;     ///< in the player view (borrowed)
	IPtr<UValue> playValue;
	IPtr<UValue> stopValue;
	IPtr<UValue> pauseValue;
	IPtr<UValue> autoPlayValue;
	IPtr<UValue> loopValue;
	String settingsName;
	IPtr<PMediaDescriptor> clip;
};
