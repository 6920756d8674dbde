/*
 * Describes the file selected in a file dialog and lets the user audition it. The dialog's
 * "FileSelector" message reaches PFilePreviewView, which converts the path to a medium, asks
 * PFilePreview for the text and passes the medium to the player. PFilePreview holds the settings
 * and the player, while the view refers back to it and must not outlive it. The options decide
 * which parts exist, so the code tests for the frame, the player and the switch before using them.
 * Once the dialog reports OK or cancel the player is gone, though its controls stay in the view.
 */
#include "pool/preview/pfilepreview.h"

#include "pool/preview/paudiopreviewcontroller.h"

#include "audio/clips/audioutilities.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "core/textcodec.h"
#include "core/queryface.h"
#include "objects/cmstring.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "ui/base/objectconverter.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/utextview.h"
#include "ui/views/uscrollview.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"

#include <algorithm>
#include <cmath>
#include <string_view>

MetaClass PFilePreview::metaClass ("PFilePreview", nullptr, nullptr, &CmObject::metaClass, 0);
MetaClass PFilePreviewView::metaClass ("PFilePreviewView", nullptr, nullptr, &UView::metaClass, 0);

// "Extract Audio" is on until the user turns it off.
ONE_TIME_STARTUP (registerFilePreviewHook, "PFilePreview", 50)
{
	// Written only if absent, so a choice stored by the user survives the next start.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (PFilePreview::kSettingsGroup, 0, true))
		group->setIntIfAbsent ("Extract Audio", 1);
	return true;
}

namespace {

/** The scheme's margin (size 0) and line height (size 1). */
void filePreviewMetrics (UScheme* scheme, int32& margin, int32& line)
{
	// Falls back to a margin of 4 and a line of 16 when there is no scheme or its sizes are not
	// positive, so the layout below never works with zero heights.
	margin = scheme ? scheme->getSize (0) : 0;
	line = scheme ? scheme->getSize (1) : 0;
	if (margin <= 0)
		margin = 4;
	if (line <= 0)
		line = 16;
}

/** A translated literal as UTF-8 for a format. */
std::string filePreviewUtf8 (const char8* literal)
{
	String text (getTranslatedLiteral (literal));
	text.toMultiByte (kCodePageUTF8);
	return text.text8 () ? text.text8 () : "";
}

// The string is taken by value because the conversion changes it in place; the caller's text keeps
// its form.
std::string filePreviewUtf8 (String text)
{
	text.toMultiByte (kCodePageUTF8);
	return text.text8 () ? text.text8 () : "";
}

} // namespace

//------------------------------------------------------------------------
// PFilePreview
//------------------------------------------------------------------------

PFilePreview::PFilePreview (int32 options) : options (options)
{
	if (options & kAudioPlayer)
	{
		controller = adoptPtr (new PAudioPreviewController (kSettingsGroup));
		// Kept for the destructor, which gives the shared previewer back the looping it had before
		// this dialog.
		loopingBefore = controller->applySavedLooping ();
	}
	if (options & kExtractAudio)
	{
		extractAudio = adoptPtr (new UValue);
		int32 on = 1;
		if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false))
			group->getInt ("Extract Audio", on);
		extractAudio->setValue (on ? 1 : 0);
	}
}

// The order matters: the switch is saved while its value exists, and the looping is restored while
// the controller still holds the previewer. The view goes last of these. When the dialog's end has
// already released the controller, the looping step is skipped.
PFilePreview::~PFilePreview ()
{
	saveExtractAudio ();
	if (controller)
	{
		controller->restoreLooping (loopingBefore);
		controller = nullptr;
	}
	view = nullptr;
}

PFilePreviewView* PFilePreview::getView ()
{
	// The view takes its player from the controller while it is constructed, so a first call after
	// releaseController gives a view without one.
	if (!view)
		view = adoptPtr (new PFilePreviewView (*this));
	return view.get ();
}

void PFilePreview::saveExtractAudio ()
{
	if (!extractAudio)
		return;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->setInt ("Extract Audio", extractAudio->getValue ());
}

// Dropping the last reference runs the controller's destructor, which stores "Auto Play" and stops
// the playback it owns.
void PFilePreview::releaseController ()
{
	controller = nullptr;
}

bool PFilePreview::buildInfoText (PMediaDescriptor* medium, String& text)
{
	// Cleared first, so that a result of false leaves an empty text behind.
	text.assign ("");
	if (!medium)
	{
		if (!(options & kQuietWithoutMedium))
			text.assign (getTranslatedLiteral ("Invalid or not supported file!"));
		return true;
	}
	FPath* path = medium->getContentPath (0);
	if (!path || !FNFileSystem::instance ().fileExists (*path))
	{
		text.assign (getTranslatedLiteral ("Invalid or not supported file!"));
		return true;
	}
	auto* clip = FCast<PAudioClip> (medium);
	if (!clip)
		return false;

	// Up to 1 MiB in KB (rounded half up), above it in MB.
	const int64 bytes = std::max<int64> (FNFileSystem::instance ().getFileSize (*path), 0);
	String size;
	// Adding 512 before the division rounds half up: 1536 bytes give 2048 / 1024 = "2 KB" and
	// 1048576 give "1024 KB". One byte more takes the other branch and gives "1.0 MB".
	if (bytes <= 1048576)
		size.format ("%d %s", int32 ((bytes + 512) / 1024), filePreviewUtf8 ("KB").c_str ());
	else
		size.format ("%.1f %s", double (bytes) / 1048576.0, filePreviewUtf8 ("MB").c_str ());
	String length;
	if (!medium->getLengthText (length))
		length.assign ("");
	// The clip's own type text comes first, then the description of the path's file type, then
	// "Unknown Type", so the first line is not left blank.
	String type;
	if (!clip->getFileTypeText (type) || type.isEmpty ())
		type.assign (path->getFileType ().getDescription ());
	if (type.isEmpty ())
		type.assign (getTranslatedLiteral ("Unknown Type"));
	String info;
	// There may be no plain file; channels and bits are then 0 and the info line is left out,
	// while the rate comes from the clip itself.
	AudioFile* file = clip->getPlainFile ();
	if (!file || !attrs::getText (file->getMediaAttributes (), "AudioInfo", info))
		info.assign ("");
	const int32 channels = file ? file->getChannelCount () : 0;
	const String channelText = audioutil::channelCountText (channels, "%d channels");
	String rate;
	// Fractions of a hertz are cut before scaling: 44100 shows as "44.100 kHz", and 44099.9 as
	// "44.099 kHz".
	rate.format ("%.3f kHz", std::floor (double (clip->getSampleRate ())) / 1000.0);
	const int32 bits = file ? file->getSampleSize () : 0;
	// These copies own the bytes that the format calls below read through c_str(), so they must
	// live until the text is built.
	const std::string t = filePreviewUtf8 (type), r = filePreviewUtf8 (rate), c = filePreviewUtf8 (channelText),
	                  l = filePreviewUtf8 (length), s = filePreviewUtf8 (size), i = filePreviewUtf8 (info);
	if (!i.empty ())
		text.format ("%s\n%s - %d bits %s\n%s - %s\n%s", t.c_str (), r.c_str (), bits, c.c_str (), l.c_str (),
		             s.c_str (), i.c_str ());
	else
		text.format ("%s\n%s - %d bits %s\n%s - %s", t.c_str (), r.c_str (), bits, c.c_str (), l.c_str (), s.c_str ());
	// The text was put together from UTF-8 bytes; widening it as UTF-8 keeps translated and
	// accented characters intact for the text views, which read text16().
	text.toWideString (kCodePageUTF8);
	return true;
}

//------------------------------------------------------------------------
// PFilePreviewView
//------------------------------------------------------------------------

PFilePreviewView::PFilePreviewView (PFilePreview& preview) : UView (URect (0, 0, 380, 58)), owner (preview)
{
	int32 margin = 0, line = 0;
	filePreviewMetrics (UScheme::getCurrent (), margin, line);
	// Three text lines plus 10 pixels; with a line of 16 that is 58, the height given to the base
	// class above.
	const int32 width = 380, height = 3 * line + 10;
	setFrame (URect (0, 0, width, height), false);
	auto* inner = new UView (URect (0, 0, width, height));
	inner->setSizeMode (0xF00);
	addView (inner);
	const int32 options = preview.getOptions ();
	int32 playerTop = 0;
	if (options & PFilePreview::kFormatText)
	{
		// Leaves room for the check box under the frame. With a height of 58 and a line of 16 the
		// frame is 37 high and the box spans 37 to 53; without the box the frame is 53 high.
		const int32 frameHeight = (options & PFilePreview::kExtractAudio) ? height - line - 5 : height - 5;
		infoFrame = new UFrame (URect (0, 0, width - 90, frameHeight), 3, nullptr);
		infoFrame->setSizeMode (0xF00);
		inner->addView (infoFrame);
		// Sets the player's top about halfway between the frame's edge and its client area. With
		// tops of 0 and 13 that is 13 / 2 - 1 = 5.
		playerTop = (infoFrame->getClientRect ().top + infoFrame->getFrame ().top) / 2 - 1;
	}
	if ((options & PFilePreview::kAudioPlayer) && preview.getController ())
	{
		player = preview.getController ()->createView (URect (width - 85, playerTop, width, height));
		// Moves the player to its place but keeps the size createView fitted it to.
		player->setFrame (URect (width - 85, playerTop, width - 85 + player->getFrame ().getWidth (),
		                         playerTop + player->getFrame ().getHeight ()),
		                  false);
		player->setSizeMode (0x400);
		inner->addView (player);
	}
	if ((options & PFilePreview::kExtractAudio) && preview.getExtractAudio ())
	{
		const int32 top = infoFrame ? infoFrame->getFrame ().bottom : 0;
		auto* box = new UPlatformCheckBox (URect (margin, top, margin + 100, top + line), preview.getExtractAudio (),
		                                   getTranslatedLiteral ("Extract Audio From Video"));
		box->setSizeMode (0x100);
		inner->addView (box);
		extractBox = box;
	}
}

PFilePreviewView::~PFilePreviewView () = default;

// Each "FileSelector" message is answered with 1, including types that cause no action here; other
// messages go to the base class.
int32 PFilePreviewView::handleMessage (FMessage* message)
{
	if (!message || std::string_view (message->getId ()) != "FileSelector")
		return UView::handleMessage (message);
	auto* typeText = FCast<CmString> (borrowFace<FObject> (message->getObject ("Type")));
	String type;
	if (typeText)
		type.assign (*typeText);
	type.toMultiByte (kCodePageUTF8);
	const std::string_view kind (type.text8 () ? type.text8 () : "");
	if (kind == "NewSelectedPath")
	{
		// Dropped first, so a folder, a missing path or a failed conversion leaves no medium from
		// the previous selection.
		medium = nullptr;
		auto* path = FCast<FPath> (borrowFace<FObject> (message->getObject ("SelectedPath")));
		if (path && !path->isFolder ())
		{
			// Converted under the application's scheme, as a drop would be.
			UScheme* before = UScheme::getCurrent ();
			UScheme::setCurrent (UScheme::getDefault () ? UScheme::getDefault () : before);
			if (Converter* converters = Converter::instance ())
			{
				CmObject* made = converters->convertTo (static_cast<FObject*> (path), "PMediaDescriptor");
				// The view takes over the reference of the converted object. If the object is of
				// another class the cast gives null, and the reference is released by hand below.
				medium = adoptPtr (FCast<PMediaDescriptor> (made));
				if (made && !medium)
					made->release ();
			}
			// The scheme is global state, so it is put back before anything else is built or
			// drawn.
			UScheme::setCurrent (before);
		}
		String text;
		// A folder shows nothing, whereas a message without a path goes on to buildInfoText with a
		// null medium and may show the invalid-file text.
		const bool folder = path && path->isFolder ();
		if (infoFrame)
		{
			if (folder)
				text.assign ("");
			else if (!owner.buildInfoText (medium.get (), text))
				text.assign ("");
			showInfoText (text);
		}
		// Called with null too, since that is what ends the audition of the file selected before.
		if (PAudioPreviewController* controller = owner.getController ())
			controller->setClip (medium.get ());
		return 1;
	}
	if (kind == "OkClicked" || kind == "kCancelClicked")
	{
		owner.releaseController ();
		player = nullptr; // its view stays in the tree, its controller gone
		return 1;
	}
	return 1;
}

void PFilePreviewView::showInfoText (const String& text)
{
	infoText = text;
	if (!infoFrame)
		return;
	int32 margin = 0, line = 0;
	UScheme* scheme = getScheme ();
	filePreviewMetrics (scheme, margin, line);
	const URect client (infoFrame->getClientRect ());
	constexpr int32 kWrapped = UTextView::kLeft | UTextView::kTop | UTextView::kWordWrap | UTextView::kAutoSize;
	// The height the text needs wrapped to the frame's width less the margins.
	const int32 wrap = std::max (client.getWidth () - 2 * margin, 1);
	// A throwaway view of height 1 that grows to its wrapped text; its height decides between
	// plain and scrolled display.
	auto measured = adoptPtr (new UTextView (URect (0, 0, wrap, 1), text.text16 (), kWrapped, nullptr, wrap));
	const bool tall = measured->getFrame ().getHeight () > client.getHeight ();

	// One of the two is in the frame; the view keeps both.
	auto show = [this] (UView* wanted, UView* other, const URect& at) {
		// The frame holds a reference of its own to the view inside it. Taking the view out hands
		// that reference back to be released, while the member pointer keeps the view for later
		// use.
		if (other && other->getParent () == infoFrame && infoFrame->removeView (other))
			other->release ();
		// A view already in the frame is left alone; adding it again would take a second
		// reference.
		if (wanted->getParent () != infoFrame)
		{
			wanted->setFrame (at, false);
			wanted->addRef (); // the frame's
			infoFrame->addView (wanted);
		}
	};
	if (tall)
	{
		const int32 bar = scheme ? scheme->getSize (UScheme::findSizeIndex ("scrollbarwidth")) : 15;
		// The text must end before the scroll bar: a client width of 280 with margin 4 and bar 15
		// leaves 261.
		const int32 width = std::max (client.getWidth () - margin - std::max (bar, 0), 1);
		if (!longText)
		{
			longText = adoptPtr (new UTextView (URect (0, 0, width, 1), text.text16 (), kWrapped, nullptr, width));
			longText->setSizeMode (0x500);
		}
		// The text view is made once and reused, so later texts arrive here.
		longText->setName (text.text16 ());
		URect at (client);
		// Only the left margin is cut, so the scroller reaches the frame's right edge.
		at.left += margin;
		if (!scroller)
		{
			longText->addRef (); // the scroller's
			scroller = adoptPtr (new UScrollView (at, 130, longText.get (), 0));
			scroller->setSizeMode (0xF00);
		}
		else
			scroller->setVerticalPosition (0);
		show (scroller.get (), shortText.get (), at);
		// Needed when the scroller was already shown, as show() then does nothing and the new text
		// would not be repainted by it.
		scroller->invalidate ();
		return;
	}
	URect area (client);
	area.left += margin;
	// Both margins are cut, which gives the width the measurement wrapped to: 280 with margins of
	// 4 is 272 in both places.
	area.right -= margin;
	if (!shortText)
	{
		// A text view: a text display draws its value's text, not its
		// name, and one line only, so the format text never showed.
		constexpr int32 kPlain = UTextView::kLeft | UTextView::kTop | UTextView::kWordWrap;
		shortText = adoptPtr (new UTextView (area, text.text16 (), kPlain, nullptr, std::max (area.getWidth (), 1)));
		shortText->setSizeMode (0xF00);
	}
	shortText->setName (text.text16 ());
	show (shortText.get (), scroller.get (), area);
	shortText->invalidate ();
}

// The parent tells which view is shown, because both stay alive once made. Before the first
// showInfoText there is neither.
UView* PFilePreviewView::getShownInfoView () const
{
	for (UView* shown : {static_cast<UView*> (shortText.get ()), static_cast<UView*> (scroller.get ())})
		if (shown && infoFrame && shown->getParent () == infoFrame)
			return shown;
	return nullptr;
}
