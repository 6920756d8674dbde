// The screenshot sets of the tool: a set per language, the single capture
// with its overlays, the recent list, renaming and trashing sets.
#include "tools/morrowlex/morrowlex.h"

#include "objects/cmcontainer.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "tools/morrowlex/menurenderers.h"
#include "tools/morrowlex/morrowlexwindows.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/umodaldialog.h"
#include "values/ustringvalue.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The largest picture an icon file holds, across and down.
constexpr int32 kLargestIcon = 256;

std::u16string wide (const std::string& text)
{
	String s (text.c_str ());
	return std::u16string (s.text16 () ? s.text16 () : u"");
}

bool isFile (const std::string& path)
{
	std::error_code error;
	return std::filesystem::is_regular_file (path, error);
}

std::u16string stem16 (const std::u16string& name)
{
	const size_t dot = name.rfind (u'.');
	return dot == std::u16string::npos || dot == 0 ? name : name.substr (0, dot);
}

// A language's code added to a list told in an alert ("us, de").
void appendCode (std::u16string& list, const char8* code)
{
	list += (list.empty () ? u"" : u", ") + wide (code ? code : "");
}

void pause (int32 milliseconds)
{
	std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
	if (UController* controller = UController::instance ())
		controller->processEvent ();
	if (UDesktop* desktop = UDesktop::instance ())
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i))
				window->invalidate ();
}

bool trashPath (const std::string& path)
{
	String text (path.c_str ());
	FNPath native (text.text16 (), FPath::kFile);
	return FNFileSystem::instance ().moveToTrash (native);
}

} // namespace

/** Accepts a window whose rectangle (on the screen) holds the point. */
class FindWindowAtPointFilter : public CmObjectFilter
{
public:
	explicit FindWindowAtPointFilter (const UPoint& point) : point (point) {}
	bool matches (CmObject* object) const override
	{
		auto* window = FCast<UWindow> (object);
		if (!window)
			return false;
		return window->getFrame ().contains (point);
	}

private:
	UPoint point;
};

//------------------------------------------------------------------------
// Sets
//------------------------------------------------------------------------
bool Morrowlex::createScreenshotSet ()
{
	if (captureRect.isEmpty ())
		return false;
	// Open popups would cover the dialog: closed for it, opened again after.
	std::vector<IPtr<UWindow>> popups;
	if (UDesktop* desktop = UDesktop::instance ())
		for (int32 i = desktop->countWindows () - 1; i >= 0; i--)
			if (UWindow* window = desktop->getWindowAt (i))
				if (FCast<UPopupWindow> (window) && window->isVisible ())
				{
					popups.push_back (sharePtr (window));
					window->setVisible (false);
				}
	fillEarlierNames ();
	const bool named = runTemplateDialog ("MorrowlexCreateScreenShotDialog", static_cast<IController*> (this), 0, nullptr);
	for (auto& popup : popups)
		popup->setVisible (true);
	if (!named)
		return false;
	return captureAllLanguages (captureRect);
}

void Morrowlex::fillEarlierNames ()
{
	// The dialog's "Earlier names" showed an empty menu: nothing filled it.
	auto* list = values ? FCast<UStringListValue> (values->findValueByTag (kList)) : nullptr;
	if (!list)
		return;
	list->removeAll ();
	for (auto it = recent.rbegin (); it != recent.rend (); ++it)
	{
		const std::u16string name = stem16 (*it);
		if (!name.empty () && list->indexOf (name.c_str ()) < 0)
			list->appendString (name.c_str ());
	}
	String text;
	values->getText (kName, text);
	const int32 index = list->indexOf (text.text16 () ? text.text16 () : u"");
	if (index >= 0)
		list->setValue (index);
}

bool Morrowlex::captureAllLanguages (const URect& rect)
{
	mode = kCapturing;
	String name;
	values->getText (kName, name);
	const std::u16string setName (name.text16 () ? name.text16 () : u"");
	// The languages whose picture is missing from the set: told once at
	// its end, so no set is taken for whole when it is not.
	std::u16string missing;
	int32 written = 0;
	for (int32 n = 0; n < std::min (countLanguages (), kMaxLanguages); n++)
	{
		selectLanguage (n);
		std::string folder;
		// A folder removed since the session began is made again.
		if (!getLanguageFolder (n, folder, true) || !captureScreenshot (rect, folder, setName))
			appendCode (missing, getLanguageCode (n));
		else
			written++;
	}
	selectLanguage (0);
	mode = kIdle;
	// An icon file holds at most 256 x 256 pixels: a larger rectangle can
	// never be written as one, which the user is told in those words.
	const bool tooLargeForAnIcon = outputType.getShortExtension () == ConstString ("ico") &&
	                               (rect.getWidth () > kLargestIcon || rect.getHeight () > kLargestIcon);
	if (!missing.empty () && tooLargeForAnIcon)
		runAlert ((u"Morrowlex: the screenshot set \"" + setName + u"\" was not saved for the languages " + missing +
		           u": an icon file holds at most 256 x 256 pixels, and the rectangle is " +
		           wide (std::to_string (rect.getWidth ())) + u" x " + wide (std::to_string (rect.getHeight ())) +
		           u". Choose another image type in the tool's Setup.")
		              .c_str (),
		          0);
	else if (!missing.empty ())
		runAlert ((u"Morrowlex: the screenshot set \"" + setName + u"\" was not saved for the languages " + missing +
		           u" (the screen could not be grabbed or the picture not written into " + wide (sessionFolder) + u").")
		              .c_str (),
		          0);
	// A set of which no picture was written has nothing to review: the
	// Review window showed an empty screen titled "No Name", or the pictures
	// of the set before, as if they were this one's.
	if (values->getIntValue (kReview) != 0 && written > 0)
		MorrowlexReviewWindow::open (this);
	return true;
}

bool Morrowlex::captureScreenshot (const URect& rect, const std::string& folder, const std::u16string& name)
{
	const bool pausing = values->getIntValue (kPause) != 0;
	const int32 wait = std::clamp (values->getIntValue (kPauseAmount), 50, 2000);
	if (pausing)
		pause (wait);

	// The hover: the pointer to the tool's point, a move with its modifiers.
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
	{
		desktop->setMousePosition (mousePosition.x, mousePosition.y);
		FindWindowAtPointFilter filter (mousePosition);
		// The window the pointer is over as the screen stacks them: a panel
		// over the main window is hovered, not the main window beneath.
		for (UWindow* window : desktop->screenOrder ())
		{
			if (!window || FCast<MorrowlexDefineWindow> (window) || !filter.matches (window))
				continue;
			UPoint local (mousePosition);
			window->screenToLocal (local);
			if (UController* controller = UController::instance ())
				controller->setModifiers (modifiers);
			const int32 point[2] = {local.x, local.y};
			window->handleMouseEvent (0, point, 0, modifiers);
			break;
		}
	}
	if (pausing)
		pause (wait);

	settleDrawing ();
	IPtr<UBitmap> grabbed = desktop ? adoptPtr (desktop->captureScreen (rect)) : nullptr;
	if (!grabbed)
		return false; // told by the set
	// The windows' own pixels over the background of the window under the
	// rectangle (the grab leaves what the platform paints transparent).
	IPtr<UBitmap> image = grabbed;
	if (UWindow* under = desktop->getMainWindow ())
		if (UBrush* background = under->getBackground ())
		{
			image = adoptPtr (new UBitmap (UPoint (rect.getWidth (), rect.getHeight ()), 0));
			UOffscreen port (image.get ());
			port.setBrush (*background);
			port.drawRect (URect (0, 0, rect.getWidth (), rect.getHeight ()));
			port.drawBitmap (grabbed.get (), UPoint (0, 0), 0);
		}
	const std::string path = setFilePath (folder, name, false);

	{
		UOffscreen port (image.get ());
		const UPoint corner (rect.left, rect.top);
		auto minus = [&] (const UPoint& p, int32 dx = 0, int32 dy = 0) {
			return UPoint (p.x - corner.x + dx, p.y - corner.y + dy);
		};
		if (menuBarRenderer)
		{
			menuBarRenderer->layout ();
			menuBarRenderer->draw (port, minus (menuBarPosition));
		}
		if (popupRenderer)
		{
			popupRenderer->layout ();
			popupRenderer->draw (port, minus (popupPosition));
		}
		else
		{
			if (values->getIntValue (kTooltips) != 0)
				drawTooltipOverlay (port, minus (pointerPosition, 0, 18));
			if (values->getIntValue (kFeedback) != 0)
				drawFeedbackOverlay (port, minus (pointerPosition, 24, 12));
			if (values->getIntValue (kPointers) != 0)
				drawPointerOverlay (port, minus (pointerPosition));
		}
	}
	String native (path.c_str ());
	FNPath target (native.text16 (), FPath::kFile);
	target.setFileType (outputType);
	// Only a picture written joins the recent list (the Bygone window's).
	if (!image->saveToFile (target))
		return false; // told by the set
	addRecentScreenshot (wide (std::filesystem::path (path).filename ().string ()));
	return true;
}

void Morrowlex::settleDrawing ()
{
	UController* controller = UController::instance ();
	if (!controller)
		return;
	// Each step waits at most a sixtieth of a second for the platform.
	for (int32 step = 0; step < 4; step++)
	{
		controller->flushEvents ();
		if (!controller->processEvent ())
			return;
	}
}

//------------------------------------------------------------------------
// Overlays
//------------------------------------------------------------------------
void Morrowlex::drawTooltipOverlay (UDrawDevice& port, const UPoint& where)
{
	if (tooltipText.isEmpty ())
		return;
	UScheme* scheme = UScheme::getCurrent ();
	UFont font (scheme ? scheme->getFont (1) : UFont ());
	font.setColor (UColor (11));
	port.setFont (font);
	URect box;
	getStringExtent (font, tooltipText.text16 (), box);
	box = URect (where.x, where.y, where.x + box.getWidth () + 16, where.y + box.getHeight () + 5);
	static UPolygon outline (48);
	outline.reset ();
	const int32 l = box.left, t = box.top, r = box.right, b = box.bottom;
	const int32 points[][2] = {{l + 2, t},     {r - 2, t},     {r - 1, t + 2}, {r - 1, b - 3}, {r - 3, b - 1},
	                           {l + 2, b - 1}, {l, b - 3},     {l, t + 2},     {l + 2, t}};
	for (const auto& p : points)
		outline.addPoint (p[0] + 2, p[1] + 2);
	port.setBrush (UBrush (UColor (31)));
	port.fillPolygon (outline);
	outline.reset ();
	for (const auto& p : points)
		outline.addPoint (p[0], p[1]);
	URect body (box);
	body.inset (1);
	port.setBrush (UBrush (UColor (3)));
	port.drawRect (body);
	port.drawString (tooltipText.text16 (), box, 0, 0);
	port.setPen (UPen (UColor (11)));
	port.framePolygon (outline);
}

void Morrowlex::drawFeedbackOverlay (UDrawDevice& port, const UPoint& where)
{
	if (feedbackText.isEmpty ())
		return;
	UScheme* scheme = UScheme::getCurrent ();
	UFont font (scheme ? scheme->getFont (1) : UFont ());
	if (scheme)
		font.setColor (scheme->getColor (33));
	port.setFont (font);
	URect box;
	getStringExtent (font, feedbackText.text16 (), box);
	box = URect (where.x, where.y, where.x + box.getWidth () + 8, where.y + 18);
	port.setBrush (UBrush (UColor (1)));
	port.drawRect (box);
	port.setPen (UPen (UColor (0)));
	port.frameRect (box);
	port.drawString (feedbackText.text16 (), box, 0, 0);
}

void Morrowlex::drawPointerOverlay (UDrawDevice& port, const UPoint& where)
{
	if (pointerImage)
		port.drawBitmap (pointerImage.get (), where, 0);
}

void Morrowlex::drawPopupOverlay (UDrawDevice& port, const UPoint& where)
{
	if (popupRenderer)
		popupRenderer->draw (port, where);
}

//------------------------------------------------------------------------
// The recent list
//------------------------------------------------------------------------
void Morrowlex::addRecentScreenshot (const std::u16string& name)
{
	removeRecentScreenshot (name);
	recent.push_back (name);
	while (recent.size () > size_t (kMaxRecent))
		recent.erase (recent.begin ());
}

void Morrowlex::removeRecentScreenshot (const std::u16string& name)
{
	recent.erase (std::remove (recent.begin (), recent.end (), name), recent.end ());
}

void Morrowlex::renameRecentScreenshot (const std::u16string& oldName, const std::u16string& newName)
{
	for (std::u16string& entry : recent)
		if (entry == oldName)
			entry = newName;
}

std::u16string Morrowlex::getLastScreenshotName () const
{
	return recent.empty () ? std::u16string (u"No Name") : recent.back ();
}

//------------------------------------------------------------------------
// Trash and rename
//------------------------------------------------------------------------
void Morrowlex::trashScreenshotSet (const std::u16string& fileName)
{
	String question;
	question.formatWide (u"Move '%s' Screenshot set to Trash?", fileName.c_str ());
	if (runAlert (question.text16 (), 1, u"Trash", u"Cancel") != 1)
		return;
	String name (fileName.c_str ());
	name.toMultiByte (65001);
	std::u16string stayed;
	for (int32 n = 0; n < std::min (countLanguages (), kMaxLanguages); n++)
	{
		std::string folder;
		if (!getLanguageFolder (n, folder))
			continue;
		// The name comes from the list: only a plain file of this folder.
		const std::string file = folder + "/" + std::string (name.text8 () ? name.text8 () : "");
		if (fileName.find (u'/') == std::u16string::npos && isFile (file) && !trashPath (file))
			appendCode (stayed, getLanguageCode (n));
	}
	if (stayed.empty ())
	{
		removeRecentScreenshot (fileName);
		return;
	}
	// A set of which a picture stayed is still listed.
	runAlert ((u"Morrowlex: the screenshot set \"" + fileName + u"\" could not be moved to the Trash for the languages " +
	           stayed + u".")
	              .c_str (),
	          0);
}

void Morrowlex::renameScreenshotSet (const std::u16string& fileName)
{
	UDesktop* desktop = UDesktop::instance ();
	if (desktop && desktop->isInNativeModal ())
		return;
	std::string first;
	String name (fileName.c_str ());
	name.toMultiByte (65001);
	const std::string plain (name.text8 () ? name.text8 () : "");
	if (getLanguageFolder (0, first) && fileName.find (u'/') == std::u16string::npos && isFile (first + "/" + plain))
		values->setText (kRename, stem16 (fileName).c_str ());
	else
		values->setText (kRename, u"");
	if (!runTemplateDialog ("MorrowlexRenameScreenshotDialog", static_cast<IController*> (this), 0, nullptr))
		return;
	String chosen;
	values->getText (kRename, chosen);
	renameSetFiles (fileName, chosen.text16 () ? chosen.text16 () : u"");
}

bool Morrowlex::renameSetFiles (const std::u16string& fileName, const std::u16string& newName)
{
	if (newName.empty () || newName == stem16 (fileName) || fileName.find (u'/') != std::u16string::npos)
		return false;
	String name (fileName.c_str ());
	name.toMultiByte (65001);
	const std::string plain (name.text8 () ? name.text8 () : "");
	bool moved = false;
	// Told once at the end: languages left under the old name, and those
	// whose old picture stayed beside the new one.
	std::u16string left, stayed;
	for (int32 n = 0; n < std::min (countLanguages (), kMaxLanguages); n++)
	{
		std::string folder;
		if (!getLanguageFolder (n, folder))
			continue;
		const std::string from = folder + "/" + plain;
		const std::string to = setFilePath (folder, newName, true);
		if (!isFile (from) || from == to)
			continue;
		// Never over another set: a name that is taken leaves both as they are.
		std::error_code error;
		if (!std::filesystem::exists (to, error) &&
		    std::filesystem::copy_file (from, to, std::filesystem::copy_options::none, error) && !error)
		{
			if (!trashPath (from))
				appendCode (stayed, getLanguageCode (n));
			moved = true;
		}
		else
			appendCode (left, getLanguageCode (n));
	}
	std::string first;
	if (moved && getLanguageFolder (0, first))
		renameRecentScreenshot (fileName, wide (std::filesystem::path (setFilePath (first, newName, true)).filename ().string ()));
	if (!left.empty () || !stayed.empty ())
	{
		std::u16string told = u"Morrowlex: the screenshot set \"" + fileName + (moved ? u"\" was renamed \"" : u"\" was not renamed \"") +
		                      newName + u"\"";
		if (!left.empty ())
			told += (moved ? u" except for the languages " : u" for the languages ") + left +
			        u" (a picture of that name is there already, or the copy failed)";
		if (!stayed.empty ())
			told += (left.empty () ? u"; " : u", and ") + std::u16string (u"the old pictures of the languages ") + stayed +
			        u" could not be moved to the Trash";
		runAlert ((told + u".").c_str (), 0);
	}
	return moved;
}
