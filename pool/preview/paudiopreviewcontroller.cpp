/*
 * Plays, pauses, stops and loops one audio clip through a previewer that other controllers use
 * too. Control values target the controller, so a press arrives in updateFrom and is turned into a
 * previewer call; the previewer's own changes arrive there as well, but only post a message.
 * handleControllerMessage then sets the button and the values from the previewer's state. Whoever
 * last called setListener owns the playback, and owns() is the test for it. Looping is saved by a
 * pair of calls: the result of applySavedLooping goes back into restoreLooping.
 */
#include "pool/preview/paudiopreviewcontroller.h"

#include "ui/graphics/uscheme.h"

#include <algorithm>

#include "audio/clips/paudioclip.h"
#include "audioformats/streams/iaudiopreviewer.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/queryface.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/utextbutton.h"
#include "values/uvalue.h"
#include "ui/views/uview.h"

#include <string_view>

namespace {

/** The controller's settings group, made when asked to. */
FDefaults* previewControllerGroup (const String& name, bool create)
{
	// An empty settings name yields no group, so such a controller reads and stores nothing.
	return name.isEmpty () ? nullptr : FDefaultPool::instance ().findGroup (name.text8 (), 0, create);
}

IPtr<UValue> previewControllerValue (CmObject* target, int32 tag)
{
	auto value = adoptPtr (new UValue);
	value->setTarget (target, tag, false);
	return value;
}

} // namespace

MetaClass PAudioPreviewController::metaClass ("PAudioPreviewController", nullptr, nullptr, &FController::metaClass,
                                              0);

// Without a registered previewer class the pointer stays null, and the methods that drive playback
// test it first.
PAudioPreviewController::PAudioPreviewController (const char8* name) : settingsName (name ? name : "")
{
	char id[16];
	IAudioPreviewer2::iid.toBytes (id);
	if (FUnknown* made = FComponentRegistry::instance ()->createInstanceById (nullptr, id))
	{
		// queryInterface hands out a reference of its own, so the one from creation is dropped
		// below. That leaves the single reference which the destructor releases.
		if (made->queryInterface (IAudioPreviewer2::iid, reinterpret_cast<void**> (&previewer)) != kResultOk)
			previewer = nullptr;
		made->release ();
	}
	if (previewer)
		if ((previewerObject = FCast<CmObject> (borrowFace<FObject> (previewer))))
			previewerObject->addDependent (this);
	playValue = previewControllerValue (this, kPlayTag);
	stopValue = previewControllerValue (this, kStopTag);
	pauseValue = previewControllerValue (this, kPauseTag);
	loopValue = previewControllerValue (this, kCycleTag);
	autoPlayValue = previewControllerValue (this, kAutoPlayTag);
	stopValue->setValue (1);
	// Stays 0, meaning off, when the settings group does not exist yet.
	int32 autoPlay = 0;
	if (FDefaults* group = previewControllerGroup (settingsName, false))
		group->getInt ("Auto Play", autoPlay);
	autoPlayValue->setValue (autoPlay != 0 ? 1 : 0);
}

PAudioPreviewController::~PAudioPreviewController ()
{
	if (FDefaults* group = previewControllerGroup (settingsName, true))
		group->setInt ("Auto Play", autoPlayValue->getValue ());
	// Unfollowed before stop() below, so that stopping does not call updateFrom on an object being
	// destroyed.
	if (previewerObject)
		previewerObject->removeDependent (this);
	if (previewer)
	{
		if (owns (IAudioPreviewer2::kPlaying | IAudioPreviewer2::kPaused))
			previewer->stop ();
		previewer->release ();
	}
	// The values are counted objects and may outlive the controller; without a target they can no
	// longer reach it.
	for (UValue* value : {playValue.get (), stopValue.get (), pauseValue.get (), loopValue.get (), autoPlayValue.get ()})
		value->setTarget (nullptr, value->getTag (), false);
	// An "Update Play State" may still be queued and would otherwise be delivered to a destroyed
	// object.
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
}

PAudioClip* PAudioPreviewController::getClip () const
{
	return FCast<PAudioClip> (clip.get ());
}

bool PAudioPreviewController::owns (int32 stateBits) const
{
	// The listener is compared as the same CmObject base pointer that startClip and playClip pass
	// to setListener. A cast by another route could give a different address and make the test
	// fail.
	return previewer && (previewer->getState () & stateBits) &&
	       previewer->getListener () == static_cast<FUnknown*> (static_cast<CmObject*> (const_cast<PAudioPreviewController*> (this)));
}

bool PAudioPreviewController::fileExists (PAudioClip* audio) const
{
	FPath* path = audio ? audio->getContentPath (0) : nullptr;
	return path && FNFileSystem::instance ().fileExists (*path);
}

// Sets the listener before starting, so that owns() already holds when the previewer reports the
// change. Without an existing file the previewer is left untouched.
void PAudioPreviewController::startClip ()
{
	PAudioClip* audio = getClip ();
	if (!previewer || !fileExists (audio))
		return;
	previewer->setListener (static_cast<CmObject*> (this));
	previewer->preview (static_cast<CmObject*> (audio), 0, 0, true);
}

UView* PAudioPreviewController::createView (const URect& rect)
{
	auto* container = new UView (rect);
	// Our skin has no transport bitmaps: the player is one text button.
	// As wide as the place allows up to a dialog button's width, a row high
	// (a text button takes the size it is given: none left it unseen).
	UScheme* scheme = UScheme::getCurrent ();
	const int32 row = scheme && scheme->getSize (3) > 0 ? scheme->getSize (3) : 20;
	// PFilePreviewView offers 85 pixels, which gives a button of 80; an empty rect still gives 1.
	const int32 width = std::clamp (rect.getWidth (), 1, 80);
	playButton = new UTextButton (URect (0, 0, width, row), playValue.get (), getTranslatedLiteral ("Play"), 0);
	playButton->setTag (kPlayTag);
	container->addView (playButton);
	const URect& button = playButton->getFrame ();
	// The box starts 4 pixels below the button and is as high: with a row of 20 it spans 24 to 44
	// before it is sized to fit.
	auto* box = new UPlatformCheckBox (URect (0, button.bottom + 4, 100, button.bottom + 4 + button.getHeight ()),
	                                   autoPlayValue.get (), getTranslatedLiteral ("Auto Play"));
	box->setTag (kAutoPlayTag);
	box->sizeToFit (0, 0);
	container->addView (box);
	container->sizeToFit (0, 0);
	return container;
}

// Ends the old audition before the clip is exchanged, also when the new medium is null. Selecting
// the same clip again with "Auto Play" on therefore starts it over.
void PAudioPreviewController::setClip (PMediaDescriptor* medium)
{
	PAudioClip* audio = FCast<PAudioClip> (medium);
	if (owns (IAudioPreviewer2::kPlaying | IAudioPreviewer2::kPaused))
		previewer->stop ();
	clip = sharePtr<PMediaDescriptor> (audio);
	if (audio && autoPlayValue->getValue () && previewer)
		startClip ();
}

// Plays the given medium without storing it as the current clip. A clip whose file is missing
// starts nothing, yet the result is still true.
bool PAudioPreviewController::playClip (PMediaDescriptor* medium)
{
	if (!previewer)
		return false;
	PAudioClip* audio = FCast<PAudioClip> (medium);
	if (!audio)
	{
		previewer->stop ();
		return false;
	}
	if (fileExists (audio))
	{
		previewer->setListener (static_cast<CmObject*> (this));
		previewer->preview (static_cast<CmObject*> (audio), 0, 0, true);
	}
	return true;
}

// The previous looping bit is read before the switch, because the caller needs it for
// restoreLooping. With an empty settings name the looping stays as it is; a named group that does
// not exist turns it off.
bool PAudioPreviewController::applySavedLooping ()
{
	if (!previewer)
		return false;
	const bool before = (previewer->getState () & IAudioPreviewer2::kLooping) != 0;
	if (FDefaults* group = previewControllerGroup (settingsName, false))
	{
		int32 looping = 0;
		group->getInt ("Looping", looping);
		previewer->setLoop (looping != 0);
	}
	else if (!settingsName.isEmpty ())
		previewer->setLoop (false);
	return before;
}

void PAudioPreviewController::restoreLooping (bool before)
{
	if (!previewer)
		return;
	// Read before the previewer is switched back, since this is the state to store. With before
	// false and looping now on, 1 is stored and looping then goes off.
	const bool now = (previewer->getState () & IAudioPreviewer2::kLooping) != 0;
	if (FDefaults* group = previewControllerGroup (settingsName, true))
		group->setInt ("Looping", now ? 1 : 0);
	if (before != now)
		previewer->setLoop (before);
}

void PAudioPreviewController::updateFrom (CmObject* sender, int32 message)
{
	// Posting defers the work until messages are dispatched, so the button's name changes only
	// then and not inside the previewer's call.
	if (sender && sender == previewerObject)
	{
		// Several may queue: each brings the buttons up to date.
		FMessenger::instance ()->post (static_cast<CmObject*> (this), new FMessage ("Update Play State"));
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || !previewer)
		return FController::updateFrom (sender, message);
	switch (value->getTag ())
	{
		case kPlayTag:
			// A paused previewer resumes at its position; playClip would begin at the start.
			if (previewer->getState () & IAudioPreviewer2::kPaused)
				previewer->setPaused (false);
			else
				playClip (clip.get ());
			break;
		case kStopTag: previewer->stop (); break;
		case kPauseTag: previewer->setPaused (value->getValue () != 0); break;
		case kCycleTag: previewer->setLoop (value->getValue () != 0); return;
		case kAutoPlayTag:
			// Switching "Auto Play" on starts the clip only while nothing plays or is paused, so a
			// running audition is not cut off. Switching it off stops nothing.
			if (value->getValue () && getClip () &&
			    !(previewer->getState () & (IAudioPreviewer2::kPlaying | IAudioPreviewer2::kPaused)))
				startClip ();
			return;
		default: return;
	}
	// The buttons follow what the previewer does now.
	if (previewerObject)
		updateFrom (previewerObject, kChanged);
}

// Brings the button and the values in line with the previewer. Playback started by another
// controller counts as stopped here, so the button reads "Play".
int32 PAudioPreviewController::handleControllerMessage (FMessage* message)
{
	const std::string_view id (message ? message->getId () : "");
	if (id == "Idle")
		return 1; // the playback cursor lives in the time ruler of the bitmap player
	if (id == "Update Play State")
	{
		const bool playing = owns (IAudioPreviewer2::kPlaying);
		if (playButton)
			playButton->setName (getTranslatedLiteral (playing ? "Stop" : "Play"));
		// Pause is tested before play, so a state carrying both bits shows as paused.
		if (owns (IAudioPreviewer2::kPaused))
			pauseValue->setValue (1);
		else if (playing)
			playValue->setValue (1);
		else
			stopValue->setValue (1);
		// Looping belongs to the shared previewer, so its bit is shown whoever owns the playback.
		loopValue->setValue (previewer && (previewer->getState () & IAudioPreviewer2::kLooping) ? 1 : 0);
		return 0;
	}
	return FController::handleControllerMessage (message);
}
