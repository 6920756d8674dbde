/*
 * Implements two filters for file searches and the selector that runs a file dialog. The name
 * filter builds its own panel, listens to the panel's folder button and opens a selector to pick
 * the folder; the type filter compares a path's file type with a list. A selector gathers mode,
 * types and start path into a request, passes it to the installed dialog runner and keeps clones
 * of the chosen paths. Dialog events go to a callback if one is set, otherwise as messages to the
 * accessory view. Much of the code is about reference counts, since values, paths and views are
 * shared across these objects.
 */
#include "ui/controls/ufileselector.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "values/valueflags.h"
#include "ui/views/uview.h"

DEFINE_ABSTRACT_FCLASS (UObjectFilter, &CmObject::metaClass, 1);
DEFINE_FCLASS (UFileNameFilter, &UObjectFilter::metaClass, 1);
DEFINE_FCLASS (UFileTypeFilter, &UObjectFilter::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UFileSelector, &CmObject::metaClass, 1);

namespace
{

// The full path text of a path, else its last name.
String fileSelectorShownPath (const FPath& path)
{
	String text;
	if (!path.getFullPath (text))
		text.assign (path.getName ());
	return text;
}

} // namespace

//--- UFileNameFilter ----------------------------------------------------------

UFileNameFilter::UFileNameFilter (const char16* text)
: name (new UStringValue (text)), caseSensitive (new UValue), pattern (nullptr, true)
{
}

// The copy shares the name, the case value and the search folder with the original, so a change to
// either value shows in both filters; hence the extra references. The button and label are not
// taken over, as they belong to the panel of the other filter.
UFileNameFilter::UFileNameFilter (const UFileNameFilter& other)
: UObjectFilter (other),
  name (other.name),
  caseSensitive (other.caseSensitive),
  pattern (other.pattern),
  searchFolder (other.searchFolder)
{
	name->addRef ();
	caseSensitive->addRef ();
	if (searchFolder)
		searchFolder->addRef ();
}

UFileNameFilter::~UFileNameFilter ()
{
	// The panel can outlive the filter, so its button must stop reporting here before the filter
	// goes away.
	forgetPanel ();
	name->release ();
	caseSensitive->release ();
	if (searchFolder)
		searchFolder->release ();
}

String UFileNameFilter::getName () const
{
	return name->getText ();
}

// Null counts as empty text. Setting the text it already has returns early, so listeners are not
// notified without a change.
void UFileNameFilter::setName (const char16* text)
{
	if (name->getText () == ConstString (text ? text : u""))
		return;
	name->setTextAndNotify (text ? text : u"");
}

bool UFileNameFilter::isCaseSensitive () const
{
	return caseSensitive->getValue () != 0;
}

void UFileNameFilter::setCaseSensitive (bool state)
{
	caseSensitive->setValue (state ? 1 : 0);
}

// Matches the path's last name, not the full path, and rejects links. The pattern comes from the
// last call of setViewEnabled with false, so later edits of the name field have no effect until
// then.
bool UFileNameFilter::accept (CmObject* object)
{
	auto* path = FCast<FNPath> (object);
	if (!path || path->isLink ())
		return false;
	return pattern.match (path->getName ().text16 ());
}

String UFileNameFilter::getTitle ()
{
	return String (getTranslatedLiteral ("Find File"));
}

void UFileNameFilter::setViewEnabled (UView* view, bool enabled)
{
	name->setEnabled (enabled);
	caseSensitive->setEnabled (enabled);
	if (searchFolderButton)
		searchFolderButton->setEnabled (enabled);
	if (enabled)
		return;
	// Disabling the panel fixes the pattern: "report" becomes "*report*", and an empty name
	// becomes a single "*", which matches every name.
	String text (name->getText ());
	if (!text.isEmpty ())
		text.insertAt (0, u"*");
	text.append (u"*");
	pattern.assign (text.text16 (), isCaseSensitive ());
}

// Builds the panel from top to bottom. The text field and the check box work directly on the
// filter's own values, so no copying back is needed. The filter keeps references to the button and
// the label, not to the panel it returns.
UView* UFileNameFilter::createView ()
{
	UScheme* scheme = UDelegatingScheme::current ();
	// With the fallback sizes 8 and 20 the rows start at y 8, 36 and 64, and the panel ends up 84
	// + 8 = 92 high.
	const int32 margin = scheme ? scheme->getSize (0) : 8;
	const int32 rowHeight = scheme ? scheme->getSize (3) : 20;
	auto* panel = new UView (URect (0, 0, 400, 50));
	URect row (margin, margin, 400 - margin, margin + rowHeight);

	String nameTitle (getTranslatedLiteral ("Name"));
	auto* field = new UTextEdit (row, 0x11, name, nameTitle.text16 (), (400 - margin - 50) - margin);
	field->setAlignment (1);
	field->setSizeMode (UView::kAttachLeft | UView::kAttachRight);
	panel->addView (field);

	row.moveTo (Point (row.left, row.top + rowHeight + margin));
	String caseTitle (getTranslatedLiteral ("Case Sensitive"));
	// Without a scheme there is no check box, but its row stays reserved.
	if (UControl* box = scheme ? scheme->createControl (2, row, 0, caseSensitive, caseTitle.text16 ()) : nullptr)
		panel->addView (box);

	row.moveTo (Point (row.left, row.top + rowHeight + margin));
	String buttonTitle (getTranslatedLiteral ("Search Folder"));
	auto* button = new UTextSwitch (URect (row.left, row.top, row.left + 10, row.bottom), nullptr,
	                                buttonTitle.text16 (), 4);
	button->setTarget (this, kSearchFolderTag);
	button->setSizeMode (UView::kAttachLeft);
	// The width of 10 is provisional. The button must get its real width here, because the label
	// below is placed to the right of it.
	button->sizeToContent ();
	panel->addView (button);
	// Lets go of an earlier panel's button and label. This has to come before the new ones are
	// stored, since it clears both fields.
	forgetPanel ();
	button->addRef ();
	searchFolderButton = button;

	// The stored folder replaces the current one only if it loads, has a name and still exists. It
	// is copied to the heap because the local path ends with this method.
	FNPath remembered (FPath::kFolder);
	if (remembered.loadDefaultPath (kBasePathKey) && !remembered.getName ().isEmpty () &&
	    FNFileSystem::instance ().folderExists (remembered))
	{
		if (searchFolder)
			searchFolder->release ();
		searchFolder = new FNPath (remembered);
	}
	URect labelRect (button->getFrame ().right + margin, row.top, row.right, row.bottom);
	auto* label = new ULabel (labelRect, nullptr, ULabel::kAlignLeft, 0);
	label->setSizeMode (UView::kAttachLeft | UView::kAttachRight);
	panel->addView (label);
	label->addRef ();
	searchFolderLabel = label;
	showSearchFolder ();

	// The height is known only after the last row has been placed.
	panel->setFrame (URect (0, 0, 400, row.bottom + margin), false);
	return panel;
}

// Cuts the ties to the current panel; without a panel it does nothing. The button's value loses
// its target before the reference is released, because the button itself may live on in the panel
// and would otherwise still report to this filter.
void UFileNameFilter::forgetPanel ()
{
	if (searchFolderButton)
	{
		if (searchFolderButton->getValue ())
			searchFolderButton->getValue ()->setTarget (nullptr, kSearchFolderTag, false);
		searchFolderButton->release ();
		searchFolderButton = nullptr;
	}
	if (searchFolderLabel)
	{
		searchFolderLabel->release ();
		searchFolderLabel = nullptr;
	}
}

void UFileNameFilter::showSearchFolder ()
{
	if (!searchFolderLabel)
		return;
	if (searchFolder)
		searchFolderLabel->setName (fileSelectorShownPath (*searchFolder).text16 ());
	else
		searchFolderLabel->setName (String (getTranslatedLiteral ("All")).text16 ());
}

// Reacts to a change of the folder button's value and ignores other senders, tags and messages.
// The dialog runs inside this call.
void UFileNameFilter::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || value->getTag () != kSearchFolderTag || message != UValueFlags::kValueChanged)
		return;
	String title (getTranslatedLiteral ("Set Search Folder"));
	IPtr<UFileSelector> selector = adoptPtr (new UFileSelector (UFileSelector::kSelectFolder, title.text16 (),
	                                                            searchFolder));
	FNPath* chosen = selector->run () > 0 ? selector->getResultPath (0) : nullptr;
	// Results are clones, so the two pointers can be equal only when both are null: nothing was
	// chosen and no folder was set.
	if (chosen == searchFolder)
		return;
	if (searchFolder)
		searchFolder->release ();
	searchFolder = chosen;
	if (searchFolder)
	{
		// The chosen path belongs to the selector's results, which go away with the selector at
		// the end of this method, so the filter needs its own reference.
		searchFolder->addRef ();
		searchFolder->storeDefaultPath (kBasePathKey);
	}
	else
		FNPath (FPath::kFolder).storeDefaultPath (kBasePathKey);
	showSearchFolder ();
}

//--- UFileTypeFilter ----------------------------------------------------------

UFileTypeFilter::UFileTypeFilter () : types (new CmLinkedList)
{
	// The list owns its entries, which is why the constructors below add clones and not the
	// caller's objects.
	types->ownership = CmContainer::kOwns;
}

UFileTypeFilter::UFileTypeFilter (const FFileType& type) : UFileTypeFilter ()
{
	types->add (type.clone ());
}

// Entries that are not file types are skipped. The copy constructor also comes through here, so a
// copied filter has its own clones.
UFileTypeFilter::UFileTypeFilter (const CmContainer& container) : UFileTypeFilter ()
{
	for (int32 i = 0; i < container.size (); i++)
		if (auto* type = FCast<FFileType> (container.at (i)))
			types->add (type->clone ());
}

UFileTypeFilter::UFileTypeFilter (const UFileTypeFilter& other) : UFileTypeFilter (*other.types)
{
}

UFileTypeFilter::~UFileTypeFilter ()
{
	types->release ();
}

int32 UFileTypeFilter::countTypes () const
{
	return types->size ();
}

// One matching type is enough. An empty list accepts nothing, and neither does an object that is
// not a path.
bool UFileTypeFilter::accept (CmObject* object)
{
	auto* path = FCast<FNPath> (object);
	if (!path)
		return false;
	const FFileType& type = path->getFileType ();
	for (int32 i = 0; i < types->size (); i++)
		if (auto* candidate = FCast<FFileType> (types->at (i)); candidate && candidate->matches (type))
			return true;
	return false;
}

String UFileTypeFilter::getTitle ()
{
	return String (getTranslatedLiteral ("Find File"));
}

//--- UFileSelector ------------------------------------------------------------

UFileSelector::UFileSelector (int32 mode, const char16* title, const CmContainer* types, int32 defaultType,
                              FNPath* initialPath)
: mode (mode), title (title ? title : u""), fileTypes (new CmArray (0, 10)), defaultFileType (defaultType),
  chosenFileType (defaultType), initialPath (initialPath), results (new CmArray (0, 10))
{
	// The types stay the caller's property in this constructor and must outlive the selector,
	// while results holds clones of its own.
	fileTypes->ownership = CmContainer::kBorrows;
	results->ownership = CmContainer::kOwns;
	for (int32 i = 0; types && i < types->size (); i++)
		fileTypes->add (types->at (i));
}

UFileSelector::UFileSelector (int32 mode, const char16* title, FNPath* initialPath)
: UFileSelector (mode, title, nullptr, 0, initialPath)
{
	// The list is still empty here, so ownership can change before the constructor below adds its
	// clone.
	fileTypes->ownership = CmContainer::kOwns;
}

UFileSelector::UFileSelector (int32 mode, const char16* title, const FFileType& type, FNPath* initialPath)
: UFileSelector (mode, title, initialPath)
{
	fileTypes->add (type.clone ());
}

// Borrowed types are shared with the original and owned ones are cloned, so neither selector frees
// an entry of the other. Results are cloned in both cases. The start path, views and callback are
// copied as plain pointers, without a new reference.
UFileSelector::UFileSelector (const UFileSelector& other)
: CmObject (other), mode (other.mode), title (other.title), fileTypes (new CmArray (0, 10)),
  defaultFileType (other.defaultFileType), chosenFileType (other.chosenFileType), initialPath (other.initialPath),
  accessoryView (other.accessoryView), parentWindow (other.parentWindow), callback (other.callback),
  options (other.options), results (new CmArray (0, 10)), proposedName (other.proposedName)
{
	fileTypes->ownership = other.fileTypes->ownership;
	for (int32 i = 0; i < other.fileTypes->size (); i++)
	{
		CmObject* type = other.fileTypes->at (i);
		fileTypes->add (fileTypes->ownership == CmContainer::kOwns ? type->clone () : type);
	}
	results->ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.results->size (); i++)
		results->add (other.results->at (i)->clone ());
}

UFileSelector::~UFileSelector ()
{
	fileTypes->release ();
	results->release ();
}

int32 UFileSelector::getFileTypeCount () const
{
	return fileTypes->size ();
}

FFileType* UFileSelector::getFileType (int32 index) const
{
	if (index < 0 || index >= fileTypes->size ())
		return nullptr;
	return FCast<FFileType> (fileTypes->at (index));
}

bool UFileSelector::setDefaultFileType (int32 index)
{
	if (index >= fileTypes->size ())
		return false;
	defaultFileType = index;
	chosenFileType = index;
	return true;
}

int32 UFileSelector::countResults () const
{
	return results->size ();
}

// The path still belongs to the results: run empties them at its start, so a caller that needs the
// path for longer must add a reference.
FNPath* UFileSelector::getResultPath (int32 index) const
{
	if (index < 0 || index >= results->size ())
		return nullptr;
	return FCast<FNPath> (results->at (index));
}

// Without a valid default type the key stays empty, and run then neither loads nor stores a
// folder.
String UFileSelector::getTypeKey () const
{
	String key;
	if (FFileType* type = getFileType (defaultFileType))
		fileDialogFolderKey (*type, key);
	return key;
}

// Selectors share this one path, so run loads it anew for its own type key before using it.
FNPath& UFileSelector::sharedStartPath ()
{
	static FNPath* path = new FNPath (FPath::kFolder); // lives for the process
	return *path;
}

// Runs the dialog to its end and returns the number of chosen paths, 0 when cancelled. The order
// matters: results are filled before dialogClosed is sent, so the receiver can read them, and the
// window is activated last.
int32 UFileSelector::run ()
{
	results->removeAll ();
	// A start path given by the caller turns the remembered folder off, for loading here and for
	// storing below.
	const String key = initialPath ? String () : getTypeKey ();
	if (!initialPath && !key.isEmpty ())
	{
		sharedStartPath ().loadDefaultPath (key.text8 ());
		initialPath = &sharedStartPath ();
	}

	FileDialogRequest request (mode, title.text16 (), fileTypes, defaultFileType, accessoryView);
	request.options = options;
	request.events = this;
	// A file path starts the dialog in its folder and proposes its name.
	FNPath startFolder (FPath::kFolder);
	// The request points to this text and to startFolder, so both are declared outside the block
	// below and live until the runner has returned.
	String proposedName;
	if (initialPath)
	{
		if (initialPath->isFolder () || initialPath->getName ().isEmpty ())
			request.startFolder = initialPath;
		else
		{
			// For a path docs/a.txt the dialog starts in docs and, when saving, proposes a.txt.
			// The work is done on a copy, because ascend would change the caller's path.
			startFolder = *initialPath;
			proposedName.assign (initialPath->getName ());
			startFolder.ascend ();
			startFolder.setKind (FPath::kFolder);
			request.startFolder = &startFolder;
			if (mode == kSaveFile)
				request.initialName = proposedName.text16 ();
		}
	}

	// A name set on the selector wins over one taken from the start path. The local variable hides
	// the field, hence this->.
	if (mode == kSaveFile && !this->proposedName.isEmpty ())
		request.initialName = this->proposedName.text16 ();

	UDesktop* desktop = UDesktop::instance ();
	// Noted before the dialog opens, since the dialog may take the activation away.
	UWindow* lastActive = desktop ? desktop->getActiveWindow () : nullptr;
	UController* controller = UController::instance ();
	// The former state is kept and put back afterwards, so a dialog opened from within another
	// modal loop does not end that loop's state.
	const bool wasInModalLoop = controller ? controller->setInModalLoop (true) : false;
	int32 count = 0;
	// With no runner installed the count stays 0, and the receiver is told the same as after a
	// cancel.
	if (FileDialogRunner runner = getFileDialogRunner ())
	{
		// This array owns the runner's paths and goes away with the block, so results needs
		// clones.
		CmArray chosen (0, 10);
		chosen.ownership = CmContainer::kOwns;
		int32 typeIndex = defaultFileType;
		runner (request, chosen, typeIndex);
		chosenFileType = typeIndex;
		for (int32 i = 0; i < chosen.size (); i++)
			if (auto* path = FCast<FNPath> (chosen.at (i)))
				results->add (path->clone ());
		count = results->size ();
	}
	if (controller)
		controller->setInModalLoop (wasInModalLoop);
	// Without a callback the selector receives its own event and passes it on to the accessory
	// view.
	IFileSelectorCallback* receiver = callback ? callback : this;
	receiver->dialogClosed (count > 0);

	if ((mode == kOpenFile || mode == kOpenFiles) && count > 0 && !key.isEmpty ())
		if (FNPath* first = getResultPath (0))
		{
			FNPath folder (*first);
			if (folder.ascend ())
			{
				folder.setKind (FPath::kFolder);
				folder.storeDefaultPath (key.text8 ());
			}
		}
	if (UWindow* window = parentWindow ? parentWindow : lastActive)
		window->activate ();
	return count;
}

// The selector and its results end with this call, so the path gets an extra reference that the
// caller must release. Null means that nothing was chosen.
FNPath* UFileSelector::saveFile (const char16* title, const char16* proposedName, const FFileType& type, FNPath* folder)
{
	IPtr<UFileSelector> selector = adoptPtr (new UFileSelector (kSaveFile, title, type, folder));
	selector->setProposedName (proposedName);
	FNPath* chosen = selector->run () > 0 ? selector->getResultPath (0) : nullptr;
	if (chosen)
		chosen->addRef ();
	return chosen;
}

// The result follows the same ownership rule as in saveFile.
FNPath* UFileSelector::openFile (const char16* title, const FFileType& type, FNPath* folder)
{
	IPtr<UFileSelector> selector = adoptPtr (new UFileSelector (kOpenFile, title, type, folder));
	FNPath* chosen = selector->run () > 0 ? selector->getResultPath (0) : nullptr;
	if (chosen)
		chosen->addRef ();
	return chosen;
}

// Packs an event into a message with its kind under "Type" and, if dataName is given, the object
// under that name. The local references to message and text end with this call.
void UFileSelector::tellAccessory (const char8* type, const char8* dataName, CmObject* data)
{
	if (!accessoryView)
		return;
	IPtr<FMessage> message = adoptPtr (new FMessage ("FileSelector"));
	IPtr<CmString> typeText = adoptPtr (new CmString (type));
	message->setObject ("Type", typeText.get (), false);
	if (dataName)
		message->setObject (dataName, data, false);
	accessoryView->handleMessage (message.get ());
}

// The callback replaces the accessory message: one of the two is told, not both.
void UFileSelector::selectedPathChanged (FNPath* path)
{
	if (callback)
		callback->selectedPathChanged (path);
	else
		tellAccessory ("NewSelectedPath", "SelectedPath", path);
}

void UFileSelector::selectedFolderChanged (FNPath* folder)
{
	if (callback)
		callback->selectedFolderChanged (folder);
	else
		tellAccessory ("NewSelectedFolder", "FolderPath", folder);
}

void UFileSelector::fileTypeChanged (const FFileType& type)
{
	if (callback)
	{
		callback->fileTypeChanged (type);
		return;
	}
	// The message needs a non-const object, so it carries a temporary clone of the type.
	IPtr<FFileType> copy = adoptPtr (type.clone ());
	tellAccessory ("NewFileType", "FileType", copy.get ());
}

void UFileSelector::dialogClosed (bool ok)
{
	// With several results, just the first path is passed on.
	if (ok)
		tellAccessory ("OkClicked", "SelectedPath", getResultPath (0));
	else
		tellAccessory ("kCancelClicked", nullptr, nullptr);
}
