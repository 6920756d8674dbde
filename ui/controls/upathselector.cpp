/*
 * Keeps a file system path and an editable text value in step: in a view with its own field and
 * button, and in a controller whose named values a skin can bind. A third class manages a list of
 * folder paths through named values. Typed text and button presses both arrive in updateFrom,
 * which turns text into a path with the static takeTextAsPath and runs the file selector for a
 * press. Accepted results are copied into the existing path object, so a pointer from getPath
 * keeps following the current path until setPath swaps the object.
 */
#include "ui/controls/upathselector.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmcontainer.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ulabel.h"
#include "ui/desktop/udesktop.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uiviewbuilder.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UPathSelectorView, &UView::metaClass, 1);

namespace
{

// An empty path gives an empty string, which hasPath relies on.
String pathSelectorText (const FPath& path)
{
	String text;
	path.getFullPath (text);
	return text;
}

// The model sets the shown text: dependents hear it, the target is not told
// (a controller that is the target would take the text again).
void pathSelectorShow (UValue* value, const String& text)
{
	if (auto* strings = FCast<UStringValue> (value))
		strings->setText (text);
	else
		value->fromString (text.text16 ());
}

bool pathSelectorExists (FNPath& candidate, bool folder)
{
	FNFileSystem& files = FNFileSystem::instance ();
	return folder ? files.folderExists (candidate) : files.fileExists (candidate);
}

} // namespace

UPathSelectorView::UPathSelectorView (const URect& size, int32 style, FNPath* givenPath, const char16* labelText,
                                      const char16* buttonTitle, UValue* givenValue)
    : UView (size), style (style), fileTypes (new CmArray)
{
	// The array owns its entries, which are the clones made by addFileType.
	fileTypes->ownership = CmContainer::kOwns;
	if (!givenValue)
	{
		// The creation reference of a new value or path belongs to the view, while an object
		// passed in gets an extra one. The destructor can therefore release both without knowing
		// where they came from.
		value = new UStringValue;
		if (givenPath)
		{
			givenPath->addRef ();
			path = givenPath;
		}
		else
			path = new FNPath (pathKind ());
	}
	else
	{
		givenValue->addRef ();
		value = givenValue;
		String text;
		value->toString (text);
		path = text.isEmpty () ? new FNPath (pathKind ()) : new FNPath (text.text16 (), pathKind ());
	}
	// Runs before addDependent, so the view does not hear its own first text. A given value has
	// its text rewritten here from the path just made of it.
	pathChanged ();
	value->addDependent (this);

	UScheme* scheme = getScheme ();
	// Without a scheme the field is 20 high, the button starts at 28 and the gap is 8. The minimum
	// width is then 2 * 82 = 164, so a client area 100 wide is still laid out as 164.
	const int32 f = scheme ? scheme->getSize (3) : 20;
	const int32 b = scheme ? scheme->getSize (1) : 28;
	const int32 m = scheme ? scheme->getSize (0) : 8;
	const int32 minimumWidth = 2 * (scheme ? scheme->getSize (2) : 82);
	const int32 width = std::max (getClientRect ().getWidth (), minimumWidth);

	int32 x0 = 0;
	int32 y0 = 0;
	if (labelText && labelText[0])
	{
		auto* text = new ULabel (URect (0, 0, 10, f), labelText, ULabel::kAlignLeft,
		                         ULabel::kAutoWidth | ULabel::kAutoHeight);
		const URect& frame = text->getFrame ();
		URect centred (frame);
		// Centres the label on the field height: a label 14 high in a row of 20 moves down by (20
		// - 14) / 2 = 3. The offsets below use the moved frame, so its bottom is 17 and with
		// kLabelTop the next row starts at 17 + 8 / 2 = 21.
		centred.moveTo (Point (centred.left, centred.top + (f - frame.getHeight ()) / 2));
		text->setFrame (centred, false);
		text->setSizeMode (UView::kAttachLeft);
		addView (text);
		label = text;
		if (style & kLabelTop)
			y0 = text->getFrame ().bottom + m / 2;
		else
			x0 = text->getFrame ().right + m;
	}

	int32 x1 = width;
	if (buttonTitle)
	{
		auto* button = new UTextSwitch (URect (0, 0, 10, b), nullptr, buttonTitle, 4);
		// The button is measured first because its width decides where the field ends: in a width
		// of 300 a button of 70 spans 230 to 300, and the field stops at 230 - 8 = 222.
		button->sizeToContent ();
		const int32 buttonWidth = button->getFrame ().getWidth ();
		button->setFrame (URect (width - buttonWidth, y0, width, y0 + button->getFrame ().getHeight ()), false);
		// The tag lets updateFrom tell a press from a change of the path's text.
		button->setTarget (this, kBrowseTag);
		button->setSizeMode (UView::kAttachRight);
		if (UValue* buttonValue = button->getValue ())
			buttonValue->setEnabled (value->isEnabled ());
		addView (button);
		browseButton = button;
		x1 = button->getFrame ().left - m;
	}

	URect fieldRect (x0, y0, x1, y0 + f);
	// Next to a taller button the field is centred on it: 20 against 28 moves it down by 4.
	// Without a button it stays at y0.
	if (browseButton && f < b)
		fieldRect.moveTo (Point (x0, y0 + (b - f) / 2));
	uint32 fieldStyle = 0x81;
	if (style & kHideInactive)
		fieldStyle |= 0x8;
	auto* edit = new UTextEdit (fieldRect, fieldStyle, value, nullptr, 0);
	edit->setAlignment (1);
	edit->setSizeMode (UView::kAttachLeft | UView::kAttachRight);
	// The button is already a child, so the field is inserted ahead of it and the order becomes
	// label, field, button.
	insertView (label ? 1 : 0, edit);
	field = edit;
}

UPathSelectorView::~UPathSelectorView ()
{
	// The value may outlive the view through other references, so the link back to the view has to
	// go before the value is released.
	value->removeDependent (this);
	value->release ();
	path->release ();
	fileTypes->release ();
}

int16 UPathSelectorView::pathKind () const
{
	return isFolderMode () ? FPath::kFolder : FPath::kFile;
}

bool UPathSelectorView::isFolderMode () const
{
	// For example 0x14 (files, must exist) masks to 0x10 and means files, while 0x30 (both kind
	// bits) differs from 0x10 and means folders.
	return (style & kKindMask) != kFilesOnly;
}

int32 UPathSelectorView::getSelectorMode () const
{
	// In folder mode kPathMustExist does not change the mode; it only affects which typed paths
	// are accepted.
	if (isFolderMode ())
		return UFileSelector::kSelectFolder;
	return (style & kPathMustExist) ? UFileSelector::kOpenFile : UFileSelector::kSaveFile;
}

void UPathSelectorView::pathChanged ()
{
	// The text is set before the view's dependents are told, so they already find the new text in
	// the value.
	pathSelectorShow (value, pathSelectorText (*path));
	notifyChanged (UValueFlags::kValueChanged);
}

void UPathSelectorView::setPath (FNPath* newPath)
{
	if (!newPath)
		return;
	// The new path is counted before the old one is released, so passing the path already held
	// cannot destroy it in between.
	newPath->addRef ();
	path->release ();
	path = newPath;
	pathChanged ();
}

bool UPathSelectorView::hasPath () const
{
	return !pathSelectorText (*path).isEmpty ();
}

bool UPathSelectorView::isPathValid (FNPath* candidate) const
{
	// Without the flag even a null candidate counts as valid; with it, null is invalid.
	if (!(style & kPathMustExist))
		return true;
	return candidate && pathSelectorExists (*candidate, isFolderMode ());
}

bool UPathSelectorView::isEnabled () const
{
	return value->isEnabled ();
}

void UPathSelectorView::setEnabled (bool state)
{
	// The button has a value object of its own, so both have to be switched.
	value->setEnabled (state);
	if (auto* button = FCast<UControl> (browseButton))
		if (UValue* buttonValue = button->getValue ())
			buttonValue->setEnabled (state);
}

void UPathSelectorView::addFileType (const FFileType& type)
{
	// A clone is stored, so the caller keeps its own object and may destroy it afterwards.
	fileTypes->add (type.clone ());
}

bool UPathSelectorView::takeTextAsPath (UValue* text, FNPath& path, bool folder, bool mustExist)
{
	String typedText;
	text->toString (typedText);
	const int16 pathKind = folder ? FPath::kFolder : FPath::kFile;
	// The text becomes a temporary path first, so a refused text leaves the current path
	// untouched. Empty text gives an empty path, which has to pass the same existence check.
	IPtr<FNPath> typed =
	    adoptPtr (typedText.isEmpty () ? new FNPath (pathKind) : new FNPath (typedText.text16 (), pathKind));
	if (mustExist && !pathSelectorExists (*typed, folder))
	{
		pathSelectorShow (text, pathSelectorText (path));
		return false;
	}
	// Copies into the caller's object instead of replacing it, so other holders of that path see
	// the change.
	path.assign (*typed);
	return true;
}

void UPathSelectorView::takeTextAsPath ()
{
	// The result is not needed: on refusal the old text has already been put back.
	takeTextAsPath (value, *path, isFolderMode (), (style & kPathMustExist) != 0);
}

void UPathSelectorView::updateFrom (CmObject* sender, int32 message)
{
	auto* changed = FCast<UValue> (sender);
	if (!changed)
		return;
	if (changed == value)
	{
		if (message != UValueFlags::kValueChanged)
			return;
		// The value can be shared, so its enabled state is read again at each change and carried
		// over to the button.
		if (auto* button = FCast<UControl> (browseButton))
			if (UValue* buttonValue = button->getValue ())
				buttonValue->setEnabled (value->isEnabled ());
		takeTextAsPath ();
		notifyChanged (UValueFlags::kValueChanged);
		return;
	}
	// A press counts only with a non-zero value, so a button value going back to zero opens
	// nothing.
	if (changed->getTag () != kBrowseTag || message != UValueFlags::kValueChanged || changed->getValue () == 0)
		return;
	// Brings the path up to date with the value's current text, because the selector is started
	// from that path.
	takeTextAsPath ();
	IPtr<UFileSelector> selector =
	    adoptPtr (new UFileSelector (getSelectorMode (), u"", fileTypes, 0, path));
	// The flag is added to the selector's own options, which stay set.
	uint32 options = selector->getOptions ();
	if (style & kAllowOpenPackages)
		options |= UFileSelector::kPackagesAsFolders;
	selector->setOptions (options);
	selector->setParentWindow (getWindow ());
	if (selector->run () > 0)
		if (FNPath* chosen = selector->getResultPath (0))
		{
			// The result is copied while the selector is still alive, and it is not released here.
			// A cancelled run leaves path and text as they were.
			path->assign (*chosen);
			pathChanged ();
		}
}

//--- The skin's "pathselector" ------------------------------------------------

namespace
{

// The element's frame and style, its name as the label, the translated
// "Browse..." as the button and the value bound by its name; no path.
UView* makePathSelectorView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                             const URect& rect)
{
	// The cast is unchecked and relies on the registration below, which ties this function to the
	// pathselector tag.
	auto* element = static_cast<FPathSelectorNode*> (node);
	String labelText (element->name.c_str ());
	labelText.toWideString ();
	String browse (getTranslatedLiteral ("Browse..."));
	return new UPathSelectorView (rect, int32 (element->style), nullptr, labelText.text16 (), browse.text16 (), value);
}

// The constant exists for its initializer, which registers the constructor during static
// initialization.
const bool pathSelectorRegistered = registerSkinViewConstructor (kTagPathselector, makePathSelectorView);

} // namespace

//--- UPathController ----------------------------------------------------------

DEFINE_ABSTRACT_FCLASS (UPathController, &UValueContainer::metaClass, 1);

UPathController::UPathController (int32 pathKind) : kind (pathKind)
{
	setUp ();
}

// A null path leaves the kind at its default, so setUp then makes an empty folder path.
UPathController::UPathController (FNPath* givenPath)
{
	if (givenPath)
	{
		givenPath->addRef ();
		path = givenPath;
		kind = givenPath->isFolder () ? kFolderPath : kFilePath;
	}
	setUp ();
}

UPathController::~UPathController ()
{
	path->release ();
}

void UPathController::setUp ()
{
	// Both values have this controller as target and are told apart by tag or identity in
	// updateFrom. They must exist before showPath, which looks the text value up without a null
	// check.
	addValue (new UStringValue, this, kPathStringTag, "pathString");
	addValue (new UValue, this, kBrowseTag, "browse");
	// Any kind other than kFolderPath gives a file path.
	if (!path)
		path = new FNPath (kind == kFolderPath ? FPath::kFolder : FPath::kFile);
	showPath ();
}

void UPathController::showPath ()
{
	UValue* text = findValueByTag (kPathStringTag);
	String shown (pathSelectorText (*path));
	String current;
	text->toString (current);
	// Equal text is not set again, which spares the value's dependents a needless update.
	if (current.compare (shown) != 0)
		pathSelectorShow (text, shown);
}

void UPathController::setPath (FNPath* newPath)
{
	if (!newPath)
		return;
	// Counting before releasing keeps the path alive when the same object is passed again.
	newPath->addRef ();
	path->release ();
	path = newPath;
	kind = path->isFolder () ? kFolderPath : kFilePath;
	showPath ();
}

bool UPathController::isPathValid (FNPath* candidate) const
{
	if (!(flags & kMustExist))
		return true;
	return candidate && pathSelectorExists (*candidate, kind == kFolderPath);
}

void UPathController::updateFrom (CmObject* sender, int32 message)
{
	auto* changed = FCast<UValue> (sender);
	if (!changed || message != UValueFlags::kValueChanged)
		return;
	UValue* text = findValueByTag (kPathStringTag);
	const bool folder = kind == kFolderPath;
	const bool mustExist = (flags & kMustExist) != 0;
	if (changed == text)
	{
		if (UPathSelectorView::takeTextAsPath (text, *path, folder, mustExist))
			path->notifyChanged (UValueFlags::kValueChanged);
		path->notifyChanged (UValueFlags::kValueChanged);
		return;
	}
	if (changed->getTag () != kBrowseTag || changed->getValue () == 0)
		return;
	// Text set in the value without a commit is picked up first, so the dialog starts from what is
	// shown.
	UPathSelectorView::takeTextAsPath (text, *path, folder, mustExist);
	// Files are opened here whether or not kMustExist is set; the save mode belongs to the view
	// alone.
	IPtr<UFileSelector> selector = adoptPtr (new UFileSelector (
	    folder ? UFileSelector::kSelectFolder : UFileSelector::kOpenFile, u"", path));
	UDesktop* desktop = UDesktop::instance ();
	// A controller has no window of its own, so the desktop is asked which window it controls.
	// Without a desktop the selector gets a null parent.
	selector->setParentWindow (desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr);
	FNPath* chosen = selector->run () > 0 ? selector->getResultPath (0) : nullptr;
	// Cancelling and choosing a path that kMustExist rules out both end here, before path or text
	// is touched.
	if (!chosen || !isPathValid (chosen))
		return;
	path->assign (*chosen);
	showPath ();
	path->notifyChanged (UValueFlags::kValueChanged);
}

//--- UPathListController ------------------------------------------------------

DEFINE_ABSTRACT_FCLASS (UPathListController, &FController::metaClass, 1);

UPathListController::UPathListController () : values (new UValueContainer)
{
	// The tags 0, 1 and 2 are the keys for findValueByTag in setPathList and updateFrom, so they
	// have to change together.
	values->addValue (new UValue, this, 0, "addPath");
	values->addValue (new UValue, this, 1, "removePath");
	values->addValue (new UStringListValue, this, 2, "pathList");
}

UPathListController::~UPathListController ()
{
	if (pathList)
		pathList->release ();
	values->release ();
}

void UPathListController::setPathList (CmContainer* list)
{
	// Setting the same container again does not refill the texts, even if its contents have
	// changed meanwhile.
	if (list == pathList)
		return;
	if (list)
		list->addRef ();
	if (pathList)
		pathList->release ();
	pathList = list;
	auto* texts = FCast<UStringListValue> (values->findValueByTag (2));
	// The texts are rebuilt from nothing, so a null list leaves them empty.
	texts->removeAll ();
	for (int32 i = 0; pathList && i < pathList->size (); i++)
		if (auto* path = FCast<FPath> (pathList->at (i)))
			texts->appendString (pathSelectorText (*path).text16 ());
	texts->notifyChanged (UValueFlags::kValueChanged);
}

bool UPathListController::containsPath (const FPath& path) const
{
	// Compares by path equality, not by pointer; elements of other types are skipped and a null
	// list contains nothing.
	for (int32 i = 0; pathList && i < pathList->size (); i++)
		if (auto* element = FCast<FPath> (pathList->at (i)))
			if (element->isEqual (&path))
				return true;
	return false;
}

FUnknown* UPathListController::getObject (const char8* name)
{
	// The controller's own values come before whatever the base class would find under the name.
	// No reference is added for the caller.
	if (UValue* value = values->findValue (name))
		return static_cast<FObject*> (value);
	return FController::getObject (name);
}

UValue* UPathListController::findValue (const char8* name)
{
	return values->findValue (name);
}

void UPathListController::updateFrom (CmObject* sender, int32 message)
{
	auto* changed = FCast<UValue> (sender);
	// A selection change in "pathList" can pass this check too, but it matches neither branch
	// below and does nothing.
	if (!changed || message != UValueFlags::kValueChanged || changed->getValue () == 0)
		return;
	auto* texts = FCast<UStringListValue> (values->findValueByTag (2));
	if (changed == values->findValueByTag (0))
	{
		IPtr<FNPath> chosen = adoptPtr (FNFileSystem::instance ().selectFolder (u"", nullptr));
		// A borrowing list could hold the new path only by leaking it.
		if (!chosen || !pathList || pathList->ownership == CmContainer::kBorrows || containsPath (*chosen))
			return;
		// The list gets its own copy, as the chosen path is released on return. An owning list
		// takes over the creation reference; a sharing list counts its own, so the creation
		// reference is given up below.
		auto* added = new FNPath (*chosen);
		pathList->add (added);
		if (pathList->ownership == CmContainer::kShares)
			added->release ();
		texts->appendString (pathSelectorText (*chosen).text16 ());
	}
	else if (changed == values->findValueByTag (1))
	{
		const int32 index = texts->getValue ();
		texts->removeAt (index);
		if (pathList && index >= 0 && index < pathList->size ())
			pathList->removeAt (index);
	}
}
