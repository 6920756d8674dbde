// The export controller's option menus and messages: the file-name and path
// menus the dialog's menu values pop up, the dialog's close request and the
// commands of the category "Audio Export".
#include "export/job/paudioexportcontroller.h"

#include "export/job/commonaudiofilehandlersettings.h"
#include "export/job/exportskinelement.h"
#include "export/job/paudioexportbuscontroller.h"
#include "export/job/presizegroupview.h"

#include "framework/actions/gaction.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "storage/fnpath.h"
#include "editors/transport/ttimecontrol.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ucustompart.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/umenu.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "ui/menus/umenuvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <string_view>

using namespace PAudioExportTag;

namespace {

/** The four commands of the category "Audio Export". */
constexpr const char8* kExportCommandCategory = "Audio Export";

// Ordinary items are appended with flag 0. Only a disabled one gets kManualEnabling, and it is
// then switched off by hand. The result can be null, so callers that set a check mark test it
// first.
UCommandMenuItem* exportMenuItem (UMenu& menu, const char8* title, int32 tag, bool enabled = true)
{
	UCommandMenuItem* item =
	    menu.appendItem (getTranslatedLiteral (title), tag, nullptr, enabled ? 0u : uint32 (UMenuItem::kManualEnabling));
	if (item && !enabled)
		item->setEnabled (false);
	return item;
}

/** The name without what follows its last dot (a leading dot is kept). */
String exportNameWithoutExtension (const char16* name)
{
	String text (name ? name : u"");
	const int32 dot = text.findLastChar (text.length (), u'.');
	// The test is "> 0" so that a name consisting of a dot and an extension does not become empty.
	// "Song.v2.wav" has its last dot at 7 and gives "Song.v2"; ".wav" has it at 0 and stays whole.
	if (dot > 0)
		text.remove (dot);
	return text;
}

} // namespace

// Reads name and rectangle from a skin element, for createView and viewCreated. Only a string
// element whose skin node is a view node qualifies; for anything else the result is false and both
// outputs keep what they held.
bool exportSkinElement (CmObject* element, std::string& name, URect& rect)
{
	auto* text = FCast<CmString> (static_cast<FObject*> (element));
	auto* node = text ? dynamic_cast<FViewNode*> (USkinElement::nodeOf (element)) : nullptr;
	if (!text || !node)
		return false;
	int32 r[4];
	USkinElement::rectOf (element, r);
	rect = URect (r[0], r[1], r[2], r[3]);
	name = text->text8 () ? text->text8 () : "";
	return true;
}

CmObject* PAudioExportController::createView (CmObject* element, CmObject* description)
{
	std::string elementName;
	URect rect;
	if (!exportSkinElement (element, elementName, rect))
		return nullptr;
	const std::string_view which (elementName);
	if (which == "StartTimeView" || which == "EndTimeView")
	{
		// The range as the start and end values show it, display-only.
		UValue* time = findValueByTag (which == "StartTimeView" ? kStartTime : kEndTime);
		// Without the time value there is nothing to show, so the skin gets no view instead of a
		// control bound to null.
		if (!time)
			return nullptr;
		auto* control = new TTimeControl (rect, TTimeControl::kDisplayOnly | 0x1, time);
		control->setAlignment (0);
		return static_cast<UView*> (control);
	}
	if (which == "resizegroup")
		return static_cast<UView*> (new PResizeGroupView (rect, true));
	if (which == "FileFormatSettings")
	{
		// The holder keeps the skin's position and width, but its height is fixed at 125 whatever
		// the skin asks for. This matches the test below: an editor of 125 pixels goes in, one of
		// 126 does not. Without format settings the holder is returned empty.
		auto* holder = new UView (URect (rect.left, rect.top, rect.right, rect.top + 125));
		// The format's options fit in when small; a larger editor stays out.
		if (formatSettings)
			if (auto editor = IPtr<CmObject>::adopt (formatSettings->createEditorView ()))
				if (auto* view = FCast<UView> (static_cast<FObject*> (editor.get ()));
				    view && view->getFrame ().getHeight () < 126)
				{
					// The adopting pointer drops its reference at the end of the scope, so the
					// view needs another one to live on in the holder.
					view->addRef ();
					holder->addView (view);
				}
		return static_cast<UView*> (holder);
	}
	return nullptr;
}

CmObject* PAudioExportController::viewCreated (CmObject* view, CmObject* element)
{
	std::string elementName;
	URect rect;
	auto* field = FCast<UControl> (static_cast<FObject*> (view));
	if (!field || !exportSkinElement (element, elementName, rect) || elementName != "AudioExportPath")
		return view;
	// The new reference is taken before the old one is released. If the same field is passed
	// twice, releasing first could destroy it while it is still needed.
	field->addRef ();
	if (folderField)
		folderField->release ();
	folderField = field;
	showDestinationFolder ();
	return view;
}

void PAudioExportController::showDestinationFolder ()
{
	// The same flag decides both steps: whether the project folder's text is refreshed, and which
	// value the field is bound to. The refresh comes first so that the field is bound to a current
	// text.
	const bool pool = getIntValue (kPathIsPool) != 0;
	if (pool)
	{
		String folder;
		projectAudioFolder (folder);
		setString (kProjectAudioFolder, folder.text16 () ? folder.text16 () : u"");
	}
	// The field shows where the export writes: the chosen folder, or the
	// project's audio folder (shortened in the middle, whole as its tip).
	if (folderField)
		if (UValue* shown = findValueByTag (pool ? kProjectAudioFolder : kPath))
			folderField->setValue (shown);
}

// The menu is emptied and rebuilt on each request, so the check mark reflects the value at that
// moment. The tags given here are the ones onOptionsMenu switches on, so both must change
// together.
void PAudioExportController::buildFileNameMenu (UMenu& menu)
{
	menu.removeAll ();
	exportMenuItem (menu, "Set To Project Name", 1);
	if (UCommandMenuItem* item = exportMenuItem (menu, "Auto Update Name", 2))
		item->setChecked (getIntValue (kAutoUpdateName) > 0);
}

void PAudioExportController::buildPathMenu (UMenu& menu)
{
	menu.removeAll ();
	exportMenuItem (menu, "Choose...", 15);
	if (UCommandMenuItem* item = exportMenuItem (menu, "Use Project Audio Folder", 4))
		item->setChecked (getIntValue (kPathIsPool) > 0);
	auto* recent = FCast<UStringListValue> (findValueByTag (kRecentFolders));
	// With no recent folders the menu ends after its two fixed items, without separator, heading
	// or clear command.
	if (!recent || recent->count () == 0)
		return;
	menu.appendItem (u"~-~", 0, nullptr);
	exportMenuItem (menu, "Recent Paths", 0, false);
	// The list index travels in the tag: the third folder gets 10002, and onOptionsMenu subtracts
	// 10000 to find index 2 again. Fixed commands must therefore keep tags below 10000.
	for (int32 i = 0; i < recent->count (); i++)
		menu.appendItem (recent->getStringAt (i), 10000 + i, nullptr);
	menu.appendItem (u"~-~", 0, nullptr);
	exportMenuItem (menu, "Clear Recent Paths", 3, recent->count () > 0);
}

String PAudioExportController::projectFileName ()
{
	MProject* project = MProject::instance ();
	MRoot* root = project ? project->getRoot () : nullptr;
	return root ? exportNameWithoutExtension (root->getNodeName ()) : String ();
}

void PAudioExportController::onOptionsMenu (int32 tag)
{
	auto* recent = FCast<UStringListValue> (findValueByTag (kRecentFolders));
	if (tag >= 10000)
	{
		// The tag may be older than the list, so an index past the end is ignored.
		if (!recent || tag - 10000 >= recent->count ())
			return;
		setTextWithTarget (kPath, recent->getStringAt (tag - 10000), true);
		// While the project audio folder is in use it overrides the path, so picking a recent
		// folder also turns that choice off; otherwise the new path would have no effect.
		if (getIntValue (kPathIsPool) != 0)
			setIntValueAndNotify (kPathIsPool, 0);
		return;
	}
	switch (tag)
	{
		case 1:
			// Without a project, or with an unnamed one, the current file name stays.
			if (String name = projectFileName (); !name.isEmpty ())
				setTextWithTarget (kFileName, name.text16 (), true);
			break;
		case 2: setIntValue (kAutoUpdateName, getIntValue (kAutoUpdateName) != 0 ? 0 : 1); break;
		case 3:
			if (recent)
				recent->removeAll ();
			break;
		case 4: setIntValueAndNotify (kPathIsPool, getIntValue (kPathIsPool) != 0 ? 0 : 1); break;
		// The dialog is not opened from here: the momentary value is set with notification, and
		// the reaction is left to the value's change rules.
		case 15: setIntValueAndNotify (kChoosePath, 1); break;
		default: break;
	}
}

bool PAudioExportController::choosePath ()
{
	String folder, name;
	getText (kPath, folder);
	getText (kFileName, name);
	FNPath start (folder.isEmpty () ? u"/" : folder.text16 (), FPath::kFolder);
	FNPath proposed (name, start, FPath::kFile);
	// With a file name the selector starts on that file inside the folder; without one it gets the
	// folder alone. An empty path falls back to "/".
	UFileSelector selector (UFileSelector::kSaveFile, getTranslatedLiteral ("Choose location and filename"),
	                        name.isEmpty () ? &start : &proposed);
	if (selector.run () <= 0)
		return false;
	FNPath* chosen = selector.getResultPath (0);
	if (!chosen)
		return false;
	String chosenName;
	chosen->getNameWithoutExtension (chosenName, false);
	FNPath chosenFolder (*chosen);
	// The chosen path is copied and moved up one level to get its folder. Nothing has been written
	// to the values yet, so a failure here leaves both path and file name as they were.
	if (!chosenFolder.ascend ())
		return false;
	String folderText;
	chosenFolder.getFullPath (folderText);
	setTextWithTarget (kPath, folderText.text16 (), true);
	if (!chosenName.isEmpty ())
		setTextWithTarget (kFileName, chosenName.text16 (), true);
	return true;
}

bool PAudioExportController::showNamingOptions ()
{
	// A controller without dialog owns one scheme only, so it is paired with the palette of mode
	// 0; getNamingCollection clamps the mode to that scheme by itself.
	IPartProviderController* provider = getNamingProvider (noDialog ? 0 : getNamingMode ());
	CustomPartCollection* scheme = getNamingCollection (getNamingMode ());
	if (!provider || !scheme)
		return false;
	// The order holds from 1 to 5 parts. The palettes have 5, 6 or 8 parts depending on the mode,
	// so the upper limit comes out as 5 for each of them.
	auto order = adoptPtr (
	    new UCustomPartController (scheme, provider, 0, 1, std::min (provider->getPartCount (), 5)));
	// The name must be registered before the template is built, because the template's view looks
	// its controller up under it.
	setObject (static_cast<IController*> (order.get ()), "BatchNamingOrder", false);
	// Removes the name on every way out, including the early return below. Being declared after
	// the order controller, it is destroyed first, so the name is gone before that controller is
	// released.
	struct Forget
	{
		PAudioExportController& controller;
		~Forget () { controller.setObject (nullptr, "BatchNamingOrder", false); }
	} forget {*this};
	auto view = IPtr<UBaseView>::adopt (
	    UIWizard::current ().createTemplateView ("AudioExportNamingOptions", static_cast<IController*> (this)));
	if (!view)
		return false;
	// Centred on the dialog (on the main screen without one).
	URect place (view->getFrame ());
	place.moveTo (Point (0, 0));
	// With neither dialog nor desktop the popup is centred in its own rectangle and so stays at
	// the origin.
	Rect around = place;
	if (dialogWindow)
		around = dialogWindow->getFrame ();
	else if (UDesktop* desktop = UDesktop::instance ())
		around = desktop->getMainWorkArea ();
	place.centerIn (around);
	auto* popup = new UPopupWindow (place, 512, dialogWindow);
	popup->addView (UBaseView::takeStripped (view.detach ()));
	const bool ran = runPopupWindow (popup);
	if (dialogWindow)
		dialogWindow->invalidateRect (dialogWindow->getClientRect ());
	return ran;
}

int32 PAudioExportController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Update Functions/Options Menu"))
	{
		auto* value = FCast<UMenuValue> (message->getCmObject ("UMenuValue"));
		if (!value || !value->getMenu ())
			return 0;
		if (value->getTag () == kFileNameMenu)
			buildFileNameMenu (*value->getMenu ());
		else if (value->getTag () == kPathMenu)
			buildPathMenu (*value->getMenu ());
		// Comes after the refill, since the value's range has to match the items the menu now
		// holds.
		value->updateRange ();
		return 1;
	}
	if (message->hasId ("Before Open"))
	{
		auto* window = FCast<UWindow> (message->getCmObject ("Window"));
		// Only the first window is taken. A later one is ignored until "Before Close" has cleared
		// the pointer.
		if (!window || dialogWindow)
			return 0;
		dialogWindow = window;
		UPoint size;
		window->getSize (size);
		window->setSizeLimits (URect (size.x, size.y, 0, 0));
		// The template's size is the starting value, so it stands when nothing is stored. Each
		// dimension is then limited separately: a template of 600 x 400 with a stored 500 x 700
		// opens at 600 x 700.
		int32 width = size.x;
		int32 height = size.y;
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("PAudioExport", 0, false))
		{
			group->getInt ("window width", width);
			group->getInt ("window height", height);
		}
		window->setSize (UPoint (std::max (width, size.x), std::max (height, size.y)));
		return 0;
	}
	if (message->hasId ("Before Close"))
	{
		auto* window = FCast<UWindow> (message->getCmObject ("Window"));
		if (!window || window != dialogWindow)
			return 0;
		UPoint size;
		window->getSize (size);
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("PAudioExport", 0, true))
		{
			group->setInt ("window width", size.x);
			group->setInt ("window height", size.y);
		}
		// The window is only borrowed, so it must be forgotten here: showNamingOptions would
		// otherwise use it after it has closed, and the next "Before Open" would be turned away.
		dialogWindow = nullptr;
		return 0;
	}
	if (message->hasId ("MsgCloseRequest"))
	{
		if (getIntValue (kExportRunning) == 1)
		{
			// The close request only asks the export to cancel. The window stays open, and a
			// request made after the run has ended is granted with 1.
			setIntValueAndNotify (kCancel, 1);
			return -1;
		}
		return 1;
	}
	// Both messages share the lookup of the action. "CanInterpret" answers 1 for a known command
	// without carrying it out, whatever state the export is in.
	const bool perform = message->hasId ("Interpret");
	if (perform || message->hasId ("CanInterpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action"));
		    action && action->getCategory () == ConstString (kExportCommandCategory))
		{
			const ConstString& name = action->getName ();
			const bool known = name == ConstString ("Perform Audio Export")
			                   || name == ConstString ("Sync Channel Selection with Mixer")
			                   || name == ConstString ("Increase Counter Start Value")
			                   || name == ConstString ("Reset Counter Start Value");
			// A command of this category with another name is left to the base class. This also
			// guarantees that the final else below is reached only by the reset command.
			if (!known)
				return UValueContainer::handleControllerMessage (message);
			if (!perform)
				return 1;
			if (name == ConstString ("Perform Audio Export"))
				runExport ();
			else if (name == ConstString ("Sync Channel Selection with Mixer"))
				syncChannelSelection ();
			else if (name == ConstString ("Increase Counter Start Value"))
				setIntValueAndNotify (kCounterStart, getIntValue (kCounterStart) + 1);
			else
				setIntValueAndNotify (kCounterStart, 0);
			return 1;
		}
	return UValueContainer::handleControllerMessage (message);
}
