#include "pool/pmissingfileswindow.h"

#include "pool/pmissingfilespanel.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "storage/fnpath.h"
#include "ui/controls/udialoghook.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ufinder.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utextshortening.h"
#include "ui/views/uformlayouter.h"
#include "values/uvalue.h"

#include <algorithm>
#include <memory>

DEFINE_ABSTRACT_FCLASS (PMissingListDef, &UMatrixDef::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PMissingFilesWindow, &UModalDialog::metaClass, 0);

namespace
{

const char16* missingTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

/** The window style: sizable, with close box, title and frame. */
constexpr uint32 kMissingFilesStyle = 0xD1;
/** Only the Part's flags of the finder: a file search by name, threaded. */
constexpr int32 kMissingFinderOptions = 26;
/** The list: one selected row at a time, always one, its column the width. */
constexpr uint64 kMissingListStyle = 0xE00012 | UMatrixView::kExtLastCol;

} // namespace

//------------------------------------------------------------------------
// PMissingListDef
//------------------------------------------------------------------------

void PMissingListDef::refresh ()
{
	if (view)
		view->setRowCount (panel.countMissing ());
}

bool PMissingListDef::getCellText (int32 row, String& text) const
{
	FNPath* path = panel.getMissing (row);
	if (!path)
		return false;
	if (!path->getFullPath (text) || text.isEmpty ())
		text.assign (path->getName ());
	return true;
}

void PMissingListDef::drawCell (UDrawPort& port, const URect& cell, int32, int32 row)
{
	String text;
	if (!getCellText (row, text))
		return;
	URect inset (cell);
	inset.left += 3;
	inset.right -= 3;
	// A path wider than the list keeps its first folders and the file's
	// name ("/work/.../Audio/Track 001_01.wav"): cut off at the list's edge
	// it lost the name, the part that tells which file is missing.
	shortenText (port, text, inset, kShortenPath);
	port.drawString (text.text16 (), inset, kTextLeft, 0);
}

void PMissingListDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	refresh ();
}

//------------------------------------------------------------------------
// PMissingFilesWindow
//------------------------------------------------------------------------

PMissingFilesWindow::PMissingFilesWindow (const URect& size, PMissingFilesPanel& panel)
: UModalDialog (size, kMissingFilesStyle, missingTr ("Resolve Missing Files")), panel (panel)
{
	setHelpIdentifier ("pool/missing files");
	UScheme* scheme = getScheme ();
	auto metric = [&] (int32 index, int32 fallback) {
		const int32 value = scheme ? scheme->getSize (index) : 0;
		return value > 0 ? value : fallback;
	};
	const int32 margin = metric (0, 8);
	const int32 buttonWidth = metric (2, 80);
	// Room for the label and the four buttons side by side: the window is
	// never narrower than that (its minimum width).
	const int32 minimumWidth = 5 * buttonWidth + 6 * margin;
	const int32 width = std::max (size.getWidth (), minimumWidth);
	const int32 height = std::max (size.getHeight (), 200);
	if (width != size.getWidth () || height != size.getHeight ())
		setFrame (URect (size.left, size.top, size.left + width, size.top + height), false);

	// A form: the label at the left of the first line, the buttons from
	// its right end leftwards (they read Close, Search, Folder, Locate;
	// Close is the default), the list in the rest of the window.
	UFormLayouter form (this);
	ULabel* label = form.addLabel (missingTr ("Missing Files:"), UView::kAttachLeft | UView::kAttachTop);
	form.setAlignment (UFormLayouter::kRight);
	struct Button
	{
		const char8* title;
		int32 tag;
	} const buttons[] = {{"Close", kCloseTag}, {"Search", kSearchTag}, {"Folder", kFolderTag}, {"Locate", kLocateTag}};
	for (int32 i = int32 (std::size (buttons)) - 1; i >= 0; i--)
	{
		const char16* title = missingTr (buttons[i].title);
		UControl* button = form.addButton (buttonWidth, title, UView::kAttachRight | UView::kAttachTop, 0);
		if (!button)
		{
			// No scheme control: a plain text button in the same place.
			URect place;
			form.placeItem (buttonWidth, place);
			button = new UTextButton (place, nullptr, title, 0);
			button->setSizeMode (UView::kAttachRight | UView::kAttachTop);
			addView (button);
		}
		button->setTarget (this, buttons[i].tag);
		if (buttons[i].tag == kCloseTag)
			setDefaultControl (button);
		if (label && i == 0)
		{
			// The label as high as the buttons, so its text stands on their line.
			URect line (label->getFrame ());
			line.bottom = line.top + button->getFrame ().getHeight ();
			label->setFrame (line, false);
		}
	}
	form.newLine ();
	form.setAlignment (UFormLayouter::kLeft);
	URect rest;
	form.getRemainingArea (rest);

	definition = new PMissingListDef (panel);
	list = new UMatrixView (rest, kMissingListStyle, definition, nullptr, 0, 0);
	list->setRowHeight (16);
	list->setSizeMode (UView::kSizeModeMask);
	addView (list);
	definition->refresh ();
	if (panel.countMissing () > 0)
		list->selectRow (0);

	setSizeLimits (URect (minimumWidth, 200, 5000, 8000));
}

UControl* PMissingFilesWindow::getButton (int32 tag) const
{
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* control = FCast<UControl> (getChildAt (i)); control && control->getTag () == tag)
			return control;
	return nullptr;
}

FNPath* PMissingFilesWindow::askForPath (int32 mode, const String& name)
{
	String title (missingTr (mode == kFolderMode ? "Select folder with file: " : "Locate File: "));
	title.append (name);
	FNPath start (FPath::kFolder);
	const bool remembered = start.loadDefaultPath (kDefaultPathKey);
	auto selector = adoptPtr (new UFileSelector (mode == kFolderMode ? UFileSelector::kSelectFolder : UFileSelector::kOpenFile,
	                                             title.text16 (), remembered ? &start : nullptr));
	if (mode == kFolderMode)
		selector->setOptions (selector->getOptions () | UFileSelector::kNoNewFolder);
	FNPath* chosen = selector->run () > 0 ? selector->getResultPath (0) : nullptr;
	if (!chosen)
		return nullptr;
	chosen->addRef ();
	FNPath folder (*chosen);
	if (mode != kFolderMode)
	{
		folder.ascend ();
		folder.setKind (FPath::kFolder);
	}
	folder.storeDefaultPath (kDefaultPathKey);
	return chosen;
}

void PMissingFilesWindow::resolveSelected (int32 mode)
{
	int32 row = list ? list->getFirstSelectedRow () : -1;
	if (row < 0)
		row = 0;
	IPtr<FNPath> missing = IPtr<FNPath>::share (panel.getMissing (row));
	if (!missing)
		return;
	const String name (missing->getName ());
	if (mode == kFolderMode)
	{
		IPtr<FNPath> folder = IPtr<FNPath>::adopt (askForPath (mode, name));
		if (!folder)
			return;
		String text (missingTr ("Scanning Subdirectories"));
		panel.resolveInFolder (row, *folder, [text] {
			return std::unique_ptr<UProgressHook> (new UDialogHook (text.text16 (), text.text16 (), 4));
		});
	}
	else
	{
		IPtr<FNPath> candidate;
		if (mode == kLocateMode)
			candidate = IPtr<FNPath>::adopt (askForPath (mode, name));
		else
		{
			auto finder = adoptPtr (new UFileFinder (name.text16 ()));
			// The finder keeps its results: the chosen one is copied out.
			if (auto* found = FCast<FNPath> (runFinderDialog (finder.get (), missingTr ("Search for File"),
			                                                  kMissingFinderOptions)))
				candidate = adoptPtr (new FNPath (*found));
		}
		if (!candidate)
			return;
		panel.resolveWithFile (row, *candidate);
	}
	rowsChanged ();
}

void PMissingFilesWindow::rowsChanged ()
{
	if (panel.countMissing () == 0)
	{
		doClose ();
		return;
	}
	if (!list)
		return;
	definition->refresh ();
	if (list->getFirstSelectedRow () < 0 || list->getFirstSelectedRow () >= panel.countMissing ())
	{
		list->deselectAll ();
		list->selectRow (0);
	}
	list->invalidateRow (-1);
}

void PMissingFilesWindow::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	// Only presses act, not the releases that follow them.
	if (value->getValue () <= 0)
		return;
	switch (value->getTag ())
	{
		case kCloseTag: requestClose (); break;
		case kLocateTag: resolveSelected (kLocateMode); break;
		case kFolderTag: resolveSelected (kFolderMode); break;
		case kSearchTag: resolveSelected (kSearchMode); break;
		default: break;
	}
}

void PMissingFilesWindow::run (PMissingFilesPanel& panel)
{
	if (panel.countMissing () == 0)
		return;
	auto window = adoptPtr (new PMissingFilesWindow (URect (625, 225, 1125, 525), panel));
	window->runModal ();
}
