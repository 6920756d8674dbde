/*
 * Shows a modal list of recent projects beside four buttons and turns the button pressed into at
 * most one message. A button's value carries a tag; its update reaches updateFrom, which calls
 * press, and press stores the message and closes the dialog. run drives the sequence: it builds
 * the dialog, lets the installed runner work it, takes the message out, destroys the dialog and
 * then calls the handler or posts the quit.
 */
#include "app/application/popendocumentoptions.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (POpenDocumentOptions, &UModalDialog::metaClass, 1);

namespace {

// The name goes in after translation, so a translated title can place %s where its grammar needs
// it. A null name counts as empty.
String openOptionsTitle (const char16* applicationName)
{
	String title (getTranslatedLiteral ("%s Open Document Options"));
	title.toWideString ();
	String name (applicationName ? applicationName : u"");
	name.toWideString ();
	title.replaceText (u"%s", name.text16 ());
	return title;
}

String openOptionsName (const FNPath& path)
{
	String name (path.getName ());
	name.toWideString ();
	return name;
}

} // namespace

POpenDocumentOptions::POpenDocumentOptions (const char16* applicationName, bool quitting)
    : UModalDialog (URect (0, 0, 400, 200), 0, openOptionsTitle (applicationName).text16 ())
{
	// Its remembered position is kept under "open options".
	setDefaultsName ("open options");
	GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
	// Null paths are skipped, so a row counts the entries held here, not the places in the recent
	// list.
	for (int32 i = 0; i < recent.countPaths (); i++)
		if (FNPath* path = recent.getPath (i))
			entries.push_back (IPtr<FNPath>::share (path));
	// Two entries of one name: every entry shows its whole path.
	for (size_t i = 0; i < entries.size () && !fullPaths; i++)
		for (size_t j = i + 1; j < entries.size () && !fullPaths; j++)
			fullPaths = openOptionsName (*entries[i]) == openOptionsName (*entries[j]);

	UScheme* scheme = UScheme::getDialog () ? UScheme::getDialog () : UScheme::getDefault ();
	const int32 margin = scheme ? scheme->getSize (0) : 8;
	const int32 buttonHeight = scheme ? std::max (scheme->getSize (3), 20) : 20;
	const char16* titles[] = {getTranslatedLiteral ("Open Selection"), getTranslatedLiteral ("Open Other..."),
	                          getTranslatedLiteral ("New Project"),
	                          getTranslatedLiteral (quitting ? "Quit" : "Cancel")};
	constexpr int32 tags[] = {kOpenSelection, kOpenOther, kNewProject, kClose};
	const int32 column = 120;
	// With a margin of 8 the list spans x 8 to 264 and the buttons 272 to 392.
	list = new UStringList (URect (margin, margin, 400 - column - 2 * margin, 200 - margin), 0, 0, nullptr);
	for (int32 i = 0; i < countEntries (); i++)
		list->addString (getEntryText (i).text16 ());
	addView (list);
	for (int32 i = 0; i < 4; i++)
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setTarget (this, tags[i], false);
		// With margin 8 and button height 20 the tops are 8, 36, 64 and 92.
		const int32 top = margin + i * (buttonHeight + margin);
		auto* button = new UTextButton (URect (400 - column - margin, top, 400 - margin, top + buttonHeight), value.get (),
		                                titles[i], 0);
		if (tags[i] == kOpenSelection && entries.empty ())
			button->setEnabled (false);
		addView (button);
		if (tags[i] == getDefaultTag ())
			setDefaultControl (button);
	}
	if (!entries.empty ())
		list->setValue (0);
}

POpenDocumentOptions::~POpenDocumentOptions ()
{
	if (result)
		result->release ();
}

String POpenDocumentOptions::getEntryText (int32 index) const
{
	String text;
	if (index < 0 || index >= countEntries ())
		return text;
	if (fullPaths)
		entries[size_t (index)]->getFullPath (text);
	else
		text = openOptionsName (*entries[size_t (index)]);
	text.toWideString ();
	return text;
}

void POpenDocumentOptions::selectEntry (int32 index)
{
	if (list)
		list->setValue (index >= 0 && index < countEntries () ? index : -1);
}

void POpenDocumentOptions::press (int32 tag)
{
	// A message from an earlier press that nobody took is released first, so the dialog holds one
	// at most.
	if (result)
	{
		result->release ();
		result = nullptr;
	}
	if (tag == kOpenSelection || tag == kOpenOther || tag == kNewProject)
	{
		const int32 row = list ? list->getValue () : -1;
		// Open Selection without a valid row becomes a request for a new project. With 3 entries,
		// row 2 gives Type 1 and a path; row -1 gives Type 0 and none.
		const bool open = tag == kOpenOther || (tag == kOpenSelection && row >= 0 && row < countEntries ());
		result = new FMessage ("StartupAction");
		result->setInt ("Type", open ? 1 : 0);
		if (tag == kOpenSelection && open)
			result->setObject ("Path", new FNPath (*entries[size_t (row)]), true);
	}
	else if (tag != kClose)
		return;
	// A dialog that was never opened just keeps its message, so press also works without a modal
	// loop.
	if (isOpen ())
		doClose ();
}

FMessage* POpenDocumentOptions::takeResult ()
{
	// Clearing the member keeps the destructor from releasing what the caller now owns; a second
	// call returns null.
	return std::exchange (result, nullptr);
}

void POpenDocumentOptions::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender->isTypeOf ("UValue", true))
	{
		auto* value = static_cast<UValue*> (sender);
		const int32 tag = value->getTag ();
		// Only a value above 0 is a press; a button's value going back to 0 must not count as
		// another.
		if (value->getValue () > 0 &&
		    (tag == kOpenSelection || tag == kOpenOther || tag == kNewProject || tag == kClose))
		{
			press (tag);
			return;
		}
	}
	UModalDialog::updateFrom (sender, message);
}

namespace {

void openOptionsRunModal (POpenDocumentOptions& dialog)
{
	dialog.runModal ();
}

bool gOpenOptionsShowing = false;

} // namespace

OpenDocumentOptions::Runner& OpenDocumentOptions::runner ()
{
	static Runner installed = openOptionsRunModal;
	return installed;
}

bool OpenDocumentOptions::run (const char16* applicationName, bool quitting, CmObject* handler)
{
	// One at a time: a second request while the dialog shows is ignored.
	if (gOpenOptionsShowing)
		return false;
	gOpenOptionsShowing = true;
	IPtr<FMessage> message;
	{
		// The inner scope destroys the dialog before the handler runs; the message outlives it
		// because takeResult gave up its ownership.
		auto dialog = adoptPtr (new POpenDocumentOptions (applicationName, quitting));
		runner () (*dialog);
		message = IPtr<FMessage>::adopt (dialog->takeResult ());
	}
	// Cleared before the handler is called, so a handler may show the dialog again.
	gOpenOptionsShowing = false;
	// A message without a handler is dropped and quits nothing. The result true says the dialog
	// ran, not that something was chosen.
	if (message && handler)
		handler->handleMessage (message.get ());
	else if (!message && quitting)
		UController::postQuit ();
	return true;
}
