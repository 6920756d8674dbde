/*
 * Tests the preview and its player against a real previewer that renders into a test device, with
 * audio files written to a temporary folder. FilePreviewScope registers the previewer and a path
 * converter, and removes the settings afterwards so that one test's switches do not reach the
 * next. Selections are made by sending the view the message a file selector would send. Button
 * names change only after the messenger has dispatched its queue, so those checks call
 * dispatchPending first.
 */
#include "pool/preview/pfilepreview.h"

#include "pool/preview/paudiopreviewcontroller.h"

#include "mixer/testsupport/previewclips.h"

#include "audio/clips/paudioclipviews.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "objects/cmstring.h"
#include "ui/base/objectconverter.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/utextview.h"
#include "ui/views/uframe.h"
#include "ui/views/uscrollview.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using previewtest::PreviewRig;
using previewtest::sample24;

namespace {

std::string utf8 (String text)
{
	text.toMultiByte (kCodePageUTF8);
	return text.text8 () ? text.text8 () : "";
}

/** The file selector's message to its accessory view. */
void tellSelection (PFilePreviewView& view, const char8* type, FObject* path)
{
	// The message and its type text live only for this call. A null path leaves "SelectedPath" out
	// altogether.
	auto message = adoptPtr (new FMessage ("FileSelector"));
	auto typeText = adoptPtr (new CmString (type));
	message->setObject ("Type", typeText.get (), false);
	if (path)
		message->setObject ("SelectedPath", static_cast<CmObject*> (path), false);
	EXPECT_EQ (view.handleMessage (message.get ()), 1) << type;
}

/** The previewer the registry gives (the process's one), on the rig's
 * device; a path converter of its own, the previewer and the preview's
 * settings put back after. */
struct FilePreviewScope
{
	// As a member, the rig is ready before the constructor body runs and is destroyed after the
	// destructor body, so it outlasts the release of the previewer.
	PreviewRig rig;
	IObjectConverter* converter = new PathToAudioClipConverter;

	FilePreviewScope ()
	{
		KPXPreviewer::registerClass (*FComponentRegistry::instance ());
		converter->addRef ();
		Converter::instance ()->addConverter (converter);
	}
	~FilePreviewScope ()
	{
		Converter::instance ()->removeConverter (converter);
		converter->release ();
		KPXPreviewer::releaseInstance ();
		// Controllers write "Auto Play" as they are destroyed; a group left behind would make the
		// next test start with that value.
		FDefaultPool::instance ().removeGroup (PFilePreview::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup ("Media Search View", 0);
	}
};

} // namespace

TEST (PFilePreview, InfoTextTellsTypeRateBitsChannelsLengthAndSize)
{
	FilePreviewScope scope;
	PFilePreview preview (PFilePreview::kFormatText);
	String text;
	EXPECT_TRUE (preview.buildInfoText (nullptr, text));
	EXPECT_EQ (utf8 (text), "Invalid or not supported file!");
	PFilePreview quiet (PFilePreview::kFormatText | PFilePreview::kQuietWithoutMedium);
	EXPECT_TRUE (quiet.buildInfoText (nullptr, text));
	EXPECT_EQ (utf8 (text), "");
	// The clip object exists but its file does not, which gives the same text as no medium at all.
	auto missing = adoptPtr (new PAudioClip (cliptest::nativePath (scope.rig.files.pathOf ("gone.wav")).get ()));
	EXPECT_TRUE (preview.buildInfoText (missing.get (), text));
	EXPECT_EQ (utf8 (text), "Invalid or not supported file!");

	// Sizes: up to 1 MiB in KB rounded half up, above in MB.
	struct Case
	{
		int64 bytes;
		const char* size;
	};
	// The three sizes sit on the edges of the rule: (1536 + 512) / 1024 = 2, the largest size
	// still shown in KB, and the first one shown in MB.
	for (const Case& c : {Case {1536, "2 KB"}, Case {1048576, "1024 KB"}, Case {1048577, "1.0 MB"}})
	{
		auto clip = previewtest::stereoModelClip (scope.rig, "sized.wav", 100);
		// Only the file's length on disk changes, and the size text is taken from that length.
		std::filesystem::resize_file (scope.rig.files.pathOf ("sized.wav"), uintmax_t (c.bytes));
		ASSERT_TRUE (preview.buildInfoText (clip.get (), text));
		const std::string shown = utf8 (text);
		// The rate line contains " - " as well, so the last one is searched; the 3 skips the
		// separator itself.
		EXPECT_EQ (shown.substr (shown.rfind (" - ") + 3), c.size) << shown;
	}

	auto clip = previewtest::stereoModelClip (scope.rig, "stereo.wav", 48000);
	ASSERT_TRUE (preview.buildInfoText (clip.get (), text));
	const std::string shown = utf8 (text);
	const size_t first = shown.find ('\n');
	ASSERT_NE (first, std::string::npos);
	// The wording of the type is left open; it only has to be there.
	EXPECT_GT (first, 0u) << "the file's type first";
	EXPECT_EQ (shown.substr (first + 1, shown.find ('\n', first + 1) - first - 1), "48.000 kHz - 24 bits Stereo");
	// 48000 frames at 48 kHz last one second. Two channels of 3 bytes make 288000 bytes, or 281.25
	// KB, and the file's header is too small to round that up to 282.
	EXPECT_EQ (shown.substr (shown.find ('\n', first + 1) + 1), "1.000 s - 281 KB");
	// Two line breaks mean three lines; an info text would add a third break.
	EXPECT_EQ (std::count (shown.begin (), shown.end (), '\n'), 2) << "no info line without AudioInfo";
}

// Text taller than the info frame is shown scrolled, from its top; text
// that fits is shown plainly again.
TEST (PFilePreview, InfoTextTallerThanTheFrameScrolls)
{
	FilePreviewScope scope;
	PFilePreview preview (PFilePreview::kFormatText);
	PFilePreviewView* view = preview.getView ();
	ASSERT_NE (view->getInfoFrame (), nullptr);
	// Forty lines are far more than the frame holds, as the view is laid out for about three.
	std::string lines;
	for (int i = 0; i < 40; i++)
		lines += "AudioInfo line " + std::to_string (i) + "\n";
	String tall (lines.c_str ());
	view->showInfoText (tall);
	auto* scroller = FCast<UScrollView> (view->getShownInfoView ());
	ASSERT_NE (scroller, nullptr) << "scrolled";
	auto* text = FCast<UTextView> (scroller->getClientView ());
	ASSERT_NE (text, nullptr);
	EXPECT_EQ (utf8 (text->getName ()), lines);
	EXPECT_GT (text->getFrame ().getHeight (), view->getInfoFrame ()->getClientRect ().getHeight ());
	EXPECT_LE (text->getFrame ().getWidth (), view->getInfoFrame ()->getClientRect ().getWidth ())
	    << "wrapped inside the frame beside the bar";

	view->showInfoText (String ("short"));
	UView* shown = view->getShownInfoView ();
	ASSERT_NE (shown, nullptr);
	EXPECT_EQ (FCast<UScrollView> (shown), nullptr) << "fits: shown plainly";
	EXPECT_EQ (utf8 (shown->getName ()), "short");
	// The pointer is still valid although the scroller has left the frame, because the view keeps
	// its own reference to it.
	EXPECT_NE (scroller->getParent (), static_cast<UView*> (view->getInfoFrame ()));

	// Moves the text away from the top while it is out of the frame, so the check for 0 below
	// passes only if showing it again resets the position.
	scroller->setVerticalPosition (30);
	view->showInfoText (tall);
	// The same scroller comes back; it is not made a second time.
	EXPECT_EQ (view->getShownInfoView (), static_cast<UView*> (scroller));
	EXPECT_EQ (scroller->getVerticalPosition (), 0) << "from the top again";
}

TEST (PFilePreview, ASelectedFileAuditionsThroughTheDummyDevice)
{
	FilePreviewScope scope;
	// Writes the file that the selection below names. The view makes its own clip from the path.
	auto clip = previewtest::stereoModelClip (scope.rig, "take.wav", 3000);
	auto path = cliptest::nativePath (scope.rig.files.pathOf ("take.wav"));
	KPXPreviewer* previewer = KPXPreviewer::getInstance ();
	previewer->release (); // the process keeps it
	{
		// The block ends the preview's life before the stored settings are read.
		PFilePreview preview (PFilePreview::kAudioPlayer | PFilePreview::kFormatText);
		PAudioPreviewController* player = preview.getController ();
		ASSERT_NE (player, nullptr);
		ASSERT_EQ (player->getPreviewer (), static_cast<IAudioPreviewer2*> (previewer)) << "the registry's previewer";
		PFilePreviewView* view = preview.getView ();
		ASSERT_NE (view->getPlayer (), nullptr);
		ASSERT_NE (view->getInfoFrame (), nullptr);

		// Auto Play off: the file is shown, nothing plays.
		tellSelection (*view, "NewSelectedPath", path.get ());
		ASSERT_NE (FCast<PAudioClip> (view->getMedium ()), nullptr);
		EXPECT_NE (utf8 (view->getInfoText ()).find ("48.000 kHz - 24 bits Stereo"), std::string::npos);
		// State 0 means that no bit is set: not playing, not paused and not looping.
		EXPECT_EQ (previewer->getState (), 0);

		// Turning Auto Play on plays the selected clip out of the device.
		player->getAutoPlayValue ()->setValueAndNotify (1);
		ASSERT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying);
		auto out = scope.rig.play (*previewer, 3000);
		// The expected samples are 24-bit integers divided by 2 to the power of 23, 8388608, so an
		// exact comparison shows that playback starts at frame 0 and changes nothing.
		for (int64 i = 0; i < 3000; i++)
			ASSERT_EQ (out[0][size_t (i)], float (sample24 (0, i)) / 8388608.f) << i;
		// The state change has only posted "Update Play State"; the button is renamed when that
		// message is delivered.
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (utf8 (player->getPlayButton ()->getName ()), "Stop") << "the button follows";

		// A folder: empty text, the audition ends.
		auto folder = cliptest::nativePath (scope.rig.files.folder.path ().string (), FPath::kFolder);
		tellSelection (*view, "NewSelectedPath", folder.get ());
		// The view drops its medium for a folder and hands the player null, which stops the
		// playback it owns.
		EXPECT_EQ (view->getMedium (), nullptr);
		EXPECT_EQ (utf8 (view->getInfoText ()), "");
		EXPECT_EQ (previewer->getState (), 0);
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (utf8 (player->getPlayButton ()->getName ()), "Play");

		// Another file with Auto Play on plays at once; the dialog's end stops it.
		tellSelection (*view, "NewSelectedPath", path.get ());
		EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying);
		tellSelection (*view, "OkClicked", path.get ());
		// The preview object still exists at this point; only its player has been let go.
		EXPECT_EQ (preview.getController (), nullptr);
		EXPECT_EQ (previewer->getState (), 0) << "the controller that played stops its audition as it goes";
	}
	int32 autoPlay = 0;
	// The value was written by the controller's destructor when "OkClicked" released it.
	FDefaultPool::instance ().findGroup (PFilePreview::kSettingsGroup, 0, true)->getInt ("Auto Play", autoPlay);
	EXPECT_EQ (autoPlay, 1) << "remembered";
}

TEST (PFilePreview, SavedLoopingHoldsWhileTheDialogIsOpen)
{
	FilePreviewScope scope;
	KPXPreviewer* previewer = KPXPreviewer::getInstance ();
	previewer->release ();
	FDefaults* group = FDefaultPool::instance ().findGroup (PFilePreview::kSettingsGroup, 0, true);

	// Destroyed while it holds its controller: the looping is stored and the
	// earlier state comes back.
	group->setInt ("Looping", 1);
	{
		// The constructor alone applies the stored looping; no view or selection is needed.
		PFilePreview preview (PFilePreview::kAudioPlayer);
		EXPECT_TRUE (previewer->getState () & IAudioPreviewer2::kLooping);
	}
	// Starts at -1, which is never stored here, so a failed read cannot pass for a saved value.
	int32 looping = -1;
	group->getInt ("Looping", looping);
	EXPECT_EQ (looping, 1);
	// Looping was off before the preview was made, and its destructor puts that back after storing
	// 1.
	EXPECT_FALSE (previewer->getState () & IAudioPreviewer2::kLooping);

	// Ended by OK first: the previewer keeps looping and nothing is stored.
	{
		PFilePreview preview (PFilePreview::kAudioPlayer | PFilePreview::kFormatText);
		tellSelection (*preview.getView (), "kCancelClicked", nullptr);
		// restoreLooping writes only 0 or 1, so a 7 that survives the destructor proves that
		// nothing was stored.
		group->setInt ("Looping", 7);
	}
	group->getInt ("Looping", looping);
	EXPECT_EQ (looping, 7);
	EXPECT_TRUE (previewer->getState () & IAudioPreviewer2::kLooping);
	// The previewer is shared by the whole process, so the looping is turned off for whatever runs
	// next.
	previewer->setLoop (false);
}

// Two controllers share one previewer here, which makes ownership visible. The scope is declared
// first and so destroyed last, after both controllers have released the previewer.
TEST (PAudioPreviewController, ThePlayButtonPlaysResumesAndOnlyTheOwnerStops)
{
	FilePreviewScope scope;
	auto clip = previewtest::stereoModelClip (scope.rig, "c.wav", 2000);
	KPXPreviewer* previewer = KPXPreviewer::getInstance ();
	previewer->release ();
	auto first = adoptPtr (new PAudioPreviewController ("Media Search View"));
	auto second = adoptPtr (new PAudioPreviewController ("Media Search View"));
	IPtr<UView> view = adoptPtr (first->createView (URect (0, 0, 100, 60)));
	ASSERT_NE (first->getPlayButton (), nullptr);
	EXPECT_EQ (first->getPlayButton ()->getTag (), PAudioPreviewController::kPlayTag);

	first->setClip (clip.get ());
	EXPECT_EQ (previewer->getState (), 0) << "Auto Play is off";
	EXPECT_FALSE (first->playClip (nullptr)) << "null stops";
	ASSERT_TRUE (first->playClip (clip.get ()));
	EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying);
	// Playing 128 frames before the pause lets the position tell a resume from a restart: a
	// restart would be back at 0.
	scope.rig.play (*previewer, 128);
	ASSERT_TRUE (previewer->setPaused (true));
	first->getPlayButton ()->getValue ()->setValueAndNotify (1); // a press while paused resumes
	EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying);
	EXPECT_EQ (previewer->getPosition (), 128);

	// Another controller's clip change leaves this playback alone.
	second->setClip (nullptr);
	EXPECT_EQ (previewer->getState (), IAudioPreviewer2::kPlaying);
	// The same call as the one on the second controller, but from the owner, so this time the
	// playback stops.
	first->setClip (nullptr);
	EXPECT_EQ (previewer->getState (), 0);

	// A missing file never plays; a previewer class that is not there gives a silent player.
	auto missing = adoptPtr (new PAudioClip (cliptest::nativePath (scope.rig.files.pathOf ("gone.wav")).get ()));
	// The result is true although nothing starts; false is kept for a missing previewer or a
	// medium that is no audio clip.
	EXPECT_TRUE (first->playClip (missing.get ()));
	EXPECT_EQ (previewer->getState (), 0);
	char id[16];
	IAudioPreviewer2::iid.toBytes (id);
	// With the class gone from the registry, a controller made now gets no previewer, while the
	// existing ones keep theirs.
	FComponentRegistry::instance ()->removeById (id);
	PAudioPreviewController silent ("");
	EXPECT_EQ (silent.getPreviewer (), nullptr);
	EXPECT_FALSE (silent.playClip (clip.get ()));
	// Puts the class back, as the registry is shared and outlives this test.
	KPXPreviewer::registerClass (*FComponentRegistry::instance ());
}
