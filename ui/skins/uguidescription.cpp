/*
 * Gives a component a skin engine of its own and answers the outside world through several
 * interfaces of one counted object. A load reads a skin folder, file, bundle resource or text into
 * the private wizard, and a failed load from a path or bundle ends in an alert. Views, windows,
 * popups and plug views all start in build, which turns a template into a view while the private
 * wizard is current; the callers then wrap that view. Windows made here go into a list that
 * windowClosing shortens and the destructor empties. Dialogs go through the global
 * runTemplateDialog, which finds the wizard through the same current setting.
 */
#include "ui/skins/uguidescription.h"

#include "core/iptr.h"
#include "storage/archiveobjects.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/controllers/uplugincontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uplugview.h"
#include "ui/views/uplugviewobsolete.h"

#include <algorithm>
#include <cstring>

namespace {

// The description's wizard is the current one while it builds; the
// previous setting comes back when the scope ends, however the build ended.
class CurrentWizardScope
{
public:
	// setCurrent installs the new wizard and returns the one it replaced, so one call in the
	// initialiser does both steps. Scopes can nest, since each puts back what it found.
	explicit CurrentWizardScope (UIWizard& wizard) : previous (UIWizard::setCurrent (&wizard)) {}
	~CurrentWizardScope () { UIWizard::setCurrent (previous); }
	CurrentWizardScope (const CurrentWizardScope&) = delete;
	CurrentWizardScope& operator= (const CurrentWizardScope&) = delete;

private:
	UIWizard* previous;
};

// Skin option 0x1 resets the application's scheme before a load from
// files; a component's skin must leave that scheme alone.
class NoSchemeResetScope
{
public:
	// The whole option word is saved before the body clears bit 0x1: options 5 become 4 during the
	// load and 5 again afterwards. Other option bits changed within the scope are overwritten at
	// its end too.
	NoSchemeResetScope () : saved (skinOptions ()) { skinOptions () &= ~1; }
	~NoSchemeResetScope () { skinOptions () = saved; }
	NoSchemeResetScope (const NoSchemeResetScope&) = delete;
	NoSchemeResetScope& operator= (const NoSchemeResetScope&) = delete;

private:
	int32 saved;
};

// The component's controller wrapped for the built views (null: none).
IPtr<UPluginController> wrapController (FUnknown* controller)
{
	return controller ? IPtr<UPluginController>::adopt (new UPluginController (controller)) : IPtr<UPluginController> ();
}

// The class registry makes a description for each ID of the interface
// family and hands out its IGuiDescription4 face.
FUnknown* createGuiDescription ()
{
	// The class has several FUnknown bases, so the cast has to name the one that is handed out.
	return static_cast<IGuiDescription4*> (new UGuiDescription);
}

MetaClass guiDescriptionRecord1 (nullptr, createGuiDescription, IGuiDescription::iid.toTUID (), nullptr, 0);
MetaClass guiDescriptionRecord2 (nullptr, createGuiDescription, IGuiDescription2::iid.toTUID (), nullptr, 0);
MetaClass guiDescriptionRecord3 (nullptr, createGuiDescription, IGuiDescription3::iid.toTUID (), nullptr, 0);
MetaClass guiDescriptionRecord4 (nullptr, createGuiDescription, IGuiDescription4::iid.toTUID (), nullptr, 0);

} // namespace

DEFINE_ABSTRACT_FCLASS (UIWizardHandle, &CmObject::metaClass, 0);

UGuiDescription::UGuiDescription ()
{
	// The first wizard made in a process becomes the current one; a
	// component's wizard must not, so the setting is put back.
	UIWizard* before = UIWizard::setCurrent (nullptr);
	// Reading the setting means exchanging it, so it is put back at once and the wizard's
	// constructor sees the true state. The third call then undoes what that constructor may have
	// set, also when the earlier setting was null.
	UIWizard::setCurrent (before);
	wizard = std::make_unique<UIWizard> ();
	UIWizard::setCurrent (before);
	// The reference from creation belongs to the description and is given up in the destructor.
	wizardHandle = new UIWizardHandle (wizard.get ());
}

UGuiDescription::~UGuiDescription ()
{
	// Views of the windows may still ask the wizard while they close, so the
	// windows go first. Each is closed once: its notification is taken off
	// before, and a window the user closed has left the list already.
	std::vector<UWindow*> windows;
	// Emptying the member first keeps the loop on a local list, so nothing that happens during
	// doClose can change the vector being walked.
	windows.swap (openWindows);
	for (UWindow* window : windows)
	{
		window->removeCloseNotification (this);
		window->doClose ();
	}
	// A handle a caller still holds leads to no wizard any more.
	wizardHandle->forget ();
	// This drops the description's own reference; the handle lives on if a caller holds another,
	// which is why forget has to come first.
	wizardHandle->release ();
	wizard.reset ();
}

tresult UGuiDescription::queryInterface (const TUID _iid, void** obj)
{
	auto answer = [obj] (FUnknown* face) {
		face->addRef ();
		*obj = face;
		return kResultOk;
	};
	// The identity leads to the wizard, not to the description.
	if (FObject::iid.isValid () && FObject::iid.equals (_iid))
	{
		if (!wizardHandle->getWizard ())
		{
			*obj = nullptr;
			return kNoInterface;
		}
		// The reference counted here is the handle's, so holding the result does not keep the
		// description alive.
		return answer (static_cast<FObject*> (wizardHandle));
	}
	// One pointer serves all four IDs because the older interfaces are bases of IGuiDescription4.
	if (IGuiDescription::iid.equals (_iid) || IGuiDescription2::iid.equals (_iid) ||
	    IGuiDescription3::iid.equals (_iid) || IGuiDescription4::iid.equals (_iid))
		return answer (static_cast<IGuiDescription4*> (this));
	if (IColorGroupInformation::iid.equals (_iid))
		return answer (static_cast<IColorGroupInformation*> (this));
	// This face differs from the one createGuiDescription hands out. To tell whether two pointers
	// mean the same object, compare what this query gives for both.
	if (FUnknown::iid.equals (_iid))
		return answer (static_cast<IColorSpecInformation*> (this));
	return CmObject::queryInterface (_iid, obj);
}

tresult UGuiDescription::loaded (bool success, const String& error, const String& context)
{
	if (success)
		return kResultOk;
	showValidationAlert (error, context);
	return kResultFalse;
}

tresult UGuiDescription::setSkinLocation (FUnknown* location)
{
	auto* path = FCast<FNPath> (asCmObject (location));
	if (!path)
		return kInvalidArgument;
	String error, context;
	bool success = false;
	{
		// The block ends before loaded runs, so the skin options are restored by the time an alert
		// can appear.
		NoSchemeResetScope noReset;
		success = wizard->loadSkinFromPath (*path, error, context);
	}
	return loaded (success, error, context);
}

tresult UGuiDescription::loadFromBundle (void* bundle, const char16* name, bool pack)
{
	// A data resource of the bundle (the application's own for null).
	UResource resource (UResource::kData, name, bundle);
	// Without a name or a resource the stream is null; the loader is still called, so that case
	// takes the same route to the alert as a skin that does not load.
	FStream* stream = name ? resource.openStream () : nullptr;
	String error, context;
	bool success = false;
	{
		NoSchemeResetScope noReset;
		success = pack ? wizard->loadResourcePack (stream, error, context)
		               : wizard->loadFromResource (stream, error, context);
	}
	if (stream)
		FNFileSystem::instance ().closeStream (stream);
	else if (name)
		context = name; // the alert names the resource that is not there
	return loaded (success, error, context);
}

tresult UGuiDescription::loadSkinResource (void* bundle, const char16* name)
{
	return loadFromBundle (bundle, name, false);
}

tresult UGuiDescription::loadSkinPackage (void* bundle, const char16* name)
{
	return loadFromBundle (bundle, name, true);
}

tresult UGuiDescription::addSkinText (const char8* text)
{
	// The text must end with a null character, as strlen measures it. Null text is skipped and
	// still counts as success.
	if (text)
		wizard->addSkinText (text, int32 (std::strlen (text)));
	return kResultOk;
}

void UGuiDescription::showValidationAlert (const String& error, const String& context)
{
	// Not translated: the text is for the component's developer.
	String message (u"Skin validation failed: ");
	message.append (error);
	message.append (u"\n");
	message.append (context);
	runAlert (message.text16 (), 0);
}

// The caller owns the reference of the returned view. Locals go in reverse order, so the previous
// wizard is current again before the local reference to the wrapper is dropped.
UView* UGuiDescription::build (const char8* templateName, FUnknown* controller)
{
	if (!templateName)
		return nullptr;
	IPtr<UPluginController> wrapper = wrapController (controller);
	CurrentWizardScope current (*wizard);
	return wizard->createTemplateView (templateName, wrapper.get ());
}

tresult UGuiDescription::createView (const char8* templateName, FUnknown* controller, UView** view)
{
	UView* made = build (templateName, controller);
	// Without an out parameter nobody could release the view, so it is released here; the result
	// still tells whether the template built.
	if (view)
		*view = made;
	else if (made)
		made->release ();
	return made ? kResultOk : kResultFalse;
}

// The result speaks of the view and the return value of the window. A template whose view is not a
// UBaseView gives kResultOk, a null return and a null *window. The returned window is borrowed.
UWindow* UGuiDescription::buildWindow (const char8* templateName, FUnknown* controller, int32 type, IWindow** window,
                                       tresult& result)
{
	if (window)
		*window = nullptr;
	auto view = IPtr<UView>::adopt (build (templateName, controller));
	result = view ? kResultOk : kResultFalse;
	auto* base = view ? FCast<UBaseView> (view.get ()) : nullptr;
	if (!base)
		return nullptr;
	// Set before setWindowType, so the view already carries its settings name while the window is
	// being made.
	base->setSettingsName (templateName);
	UWindow* made = nullptr;
	{
		// The scope inside build ended when it returned, so making the window needs one of its
		// own.
		CurrentWizardScope current (*wizard);
		made = base->setWindowType (type, true, true);
	}
	if (!made)
		return nullptr;
	// The list holds plain pointers without a reference. The close notification is what removes
	// them in time, so the two lines belong together.
	openWindows.push_back (made);
	made->addCloseNotification (this);
	if (window)
		*window = made;
	return made;
}

tresult UGuiDescription::createDocumentWindow (const char8* templateName, FUnknown* controller, IWindow** window)
{
	tresult result = kResultFalse;
	buildWindow (templateName, controller, UBaseView::kDocument, window, result);
	return result;
}

tresult UGuiDescription::createPanelWindow (const char8* templateName, FUnknown* controller, IWindow** window)
{
	tresult result = kResultFalse;
	buildWindow (templateName, controller, UBaseView::kPanel, window, result);
	return result;
}

tresult UGuiDescription::createPopup (const char8* templateName, FUnknown* controller, bool closeOnDeactivation,
                                      IWindow** window)
{
	tresult result = kResultFalse;
	UWindow* made = buildWindow (templateName, controller, UBaseView::kPopup, window, result);
	// A popup rule, not a window style: the popup reads its own flags.
	if (auto* popup = closeOnDeactivation ? FCast<UPopupWindow> (made) : nullptr)
		popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, true);
	return result;
}

tresult UGuiDescription::createTimedPopup (const char8* templateName, FUnknown* controller, int32 milliseconds,
                                           IWindow** window)
{
	tresult result = kResultFalse;
	UWindow* made = buildWindow (templateName, controller, UBaseView::kPopup, window, result);
	if (auto* popup = milliseconds >= 1 ? FCast<UPopupWindow> (made) : nullptr)
		popup->setTimeout (milliseconds);
	return result;
}

tresult UGuiDescription::runTemplateDialog (const char8* templateName, FUnknown* controller)
{
	// The order of the tests guards the null cases, and a missing template is answered before a
	// wrapper is made.
	if (!templateName || !wizard->getDescription () || !wizard->getDescription ()->findTemplate (templateName))
		return kResultFalse;
	IPtr<UPluginController> wrapper = wrapController (controller);
	// The wizard is not passed to the global function, so it has to stay current for the whole
	// modal run.
	CurrentWizardScope current (*wizard);
	return ::runTemplateDialog (templateName, wrapper ? static_cast<FUnknown*> (static_cast<IController*> (wrapper.get ()))
	                                                   : nullptr,
	                            0, nullptr)
	           ? kResultOk
	           : kResultFalse;
}

tresult UGuiDescription::createPlugViewObsolete (const char8* templateName, FUnknown* controller,
                                                IPlugViewObsolete** plugView)
{
	if (plugView)
		*plugView = nullptr;
	auto view = IPtr<UView>::adopt (build (templateName, controller));
	if (!view || !FCast<UView> (view.get ()))
		return kResultFalse;
	// detach passes the view's reference on to the host, so the smart pointer no longer releases
	// it.
	auto* host = new UHostPlugViewObsolete (view.detach ());
	if (plugView)
		*plugView = static_cast<IPlugViewObsolete*> (host);
	else
		host->release ();
	return kResultOk;
}

tresult UGuiDescription::createPlugView (const char8* templateName, FUnknown* controller, IPlugView** plugView)
{
	if (plugView)
		*plugView = nullptr;
	auto view = IPtr<UView>::adopt (build (templateName, controller));
	if (!view || !FCast<UView> (view.get ()))
		return kResultFalse;
	// A template without a size gives a plug view its host may not resize.
	int32 size[4] = {};
	if (FTemplateNode* node = wizard->getDescription () ? wizard->getDescription ()->findTemplate (templateName) : nullptr)
		node->getRect (size);
	// One number other than 0 is enough: 0,0,400,300 makes the plug view resizable. Without a
	// description or node the array keeps its zeros and the view stays fixed.
	const bool sized = size[0] != 0 || size[1] != 0 || size[2] != 0 || size[3] != 0;
	auto* host = new UHostPlugView (view.detach ());
	host->setResizable (sized);
	if (plugView)
		*plugView = static_cast<IPlugView*> (host);
	else
		host->release ();
	return kResultOk;
}

tresult UGuiDescription::getBitmap (const char8* name, UBitmap** bitmap)
{
	UBitmap* found = name ? wizard->ensureDescription ().getBitmap (name) : nullptr;
	if (bitmap)
		*bitmap = found;
	return found ? kResultOk : kResultFalse;
}

tresult UGuiDescription::applyColorGroups (IColorGroupInformation* provider)
{
	ColorTransformApplier applier (wizard->getDescription (), provider);
	applier.apply ();
	return kResultOk;
}

tresult UGuiDescription::getColorGroupCount (int32& count)
{
	count = 0;
	return kResultFalse;
}

tresult UGuiDescription::getColorTransform (int32, IColorTransform*& transform)
{
	return kResultFalse;
}

tresult UGuiDescription::getColor (const char8* name, uint32& argb)
{
	UColor color;
	// When the name is null or unknown, argb keeps the caller's value.
	if (!name || !wizard->ensureDescription ().getColor (name, color))
		return kResultFalse;
	argb = color.getARGB ();
	return kResultOk;
}

tresult UGuiDescription::getColorAndGroup (const char8* name, uint32& argb, int32& group)
{
	FTagNode* scheme = name ? wizard->ensureDescription ().getScheme () : nullptr;
	if (!scheme)
		return kResultFalse;
	// The node itself is needed for its group number, so the scheme's direct children are searched
	// in order and the first match ends the search.
	for (FTagNode* child : scheme->getChildren ())
	{
		if (child->getType () != kTagColor || child->name != name)
			continue;
		// The type test above is what makes this unchecked cast valid.
		auto* node = static_cast<FColorNode*> (child);
		UColor color;
		node->getColor (color);
		argb = color.getARGB ();
		group = int32 (node->group);
		return kResultOk;
	}
	return kResultFalse;
}

void UGuiDescription::windowClosing (IWindow* window)
{
	// Entries are converted to their IWindow face before comparing, because the two pointer types
	// may hold different addresses for one object. A window that is not listed changes nothing.
	auto it = std::find_if (openWindows.begin (), openWindows.end (),
	                        [window] (UWindow* w) { return static_cast<IWindow*> (w) == window; });
	if (it != openWindows.end ())
		openWindows.erase (it);
}
