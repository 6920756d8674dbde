#include "ui/skins/uguidescription.h"

#include "core/iptr.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/controllers/uplugincontroller.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ucolor.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>
#include <cstring>

namespace {

// The description's wizard is the current one while it builds; the
// previous setting comes back when the scope ends, however the build ended.
class CurrentWizardScope
{
public:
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

} // namespace

UGuiDescription::UGuiDescription ()
{
	// The first wizard made in a process becomes the current one; a
	// component's wizard must not, so the setting is put back.
	UIWizard* before = UIWizard::setCurrent (nullptr);
	UIWizard::setCurrent (before);
	wizard = std::make_unique<UIWizard> ();
	UIWizard::setCurrent (before);
}

UGuiDescription::~UGuiDescription ()
{
	// Views of the windows may still ask the wizard while they close, so the
	// windows go first. Each is closed once: its notification is taken off
	// before, and a window the user closed has left the list already.
	std::vector<UWindow*> windows;
	windows.swap (openWindows);
	for (UWindow* window : windows)
	{
		window->removeCloseNotification (this);
		window->doClose ();
	}
	wizard.reset ();
}

int32 UGuiDescription::setSkinLocation (CmObject* location)
{
	auto* path = FCast<FNPath> (location);
	if (!path)
		return 2;
	String error, context;
	bool loaded = false;
	{
		NoSchemeResetScope noReset;
		loaded = wizard->loadSkinFromPath (*path, error, context);
	}
	if (loaded)
		return 0;
	showValidationAlert (error, context);
	return 1;
}

int32 UGuiDescription::addSkinText (const char8* text)
{
	if (text)
		wizard->addSkinText (text, int32 (std::strlen (text)));
	return 0;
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

UView* UGuiDescription::build (const char8* templateName, FUnknown* controller)
{
	if (!templateName)
		return nullptr;
	IPtr<UPluginController> wrapper = wrapController (controller);
	CurrentWizardScope current (*wizard);
	return wizard->createTemplateView (templateName, wrapper.get ());
}

int32 UGuiDescription::createView (const char8* templateName, FUnknown* controller, UView** view)
{
	UView* made = build (templateName, controller);
	if (view)
		*view = made;
	else if (made)
		made->release ();
	return made ? 0 : 1;
}

int32 UGuiDescription::buildWindow (const char8* templateName, FUnknown* controller, int32 type, IWindow** window,
                                    bool closeOnDeactivation)
{
	if (window)
		*window = nullptr;
	auto view = IPtr<UView>::adopt (build (templateName, controller));
	if (!view)
		return 1;
	auto* base = FCast<UBaseView> (view.get ());
	if (!base)
		return 0;
	base->setSettingsName (templateName);
	UWindow* made = nullptr;
	{
		CurrentWizardScope current (*wizard);
		made = base->setWindowType (type, true, true);
	}
	if (!made)
		return 0;
	if (closeOnDeactivation)
		if (auto* popup = FCast<UPopupWindow> (made))
			popup->setStyle (UPopupWindow::kPopupCloseOnDeactivate, true);
	openWindows.push_back (made);
	made->addCloseNotification (this);
	if (window)
		*window = made;
	return 0;
}

int32 UGuiDescription::createDocumentWindow (const char8* templateName, FUnknown* controller, IWindow** window)
{
	return buildWindow (templateName, controller, UBaseView::kDocument, window);
}

int32 UGuiDescription::createPanelWindow (const char8* templateName, FUnknown* controller, IWindow** window)
{
	return buildWindow (templateName, controller, UBaseView::kPanel, window);
}

int32 UGuiDescription::createPopup (const char8* templateName, FUnknown* controller, bool closeOnDeactivation,
                                    IWindow** window)
{
	return buildWindow (templateName, controller, UBaseView::kPopup, window, closeOnDeactivation);
}

int32 UGuiDescription::runTemplateDialog (const char8* templateName, FUnknown* controller)
{
	if (!templateName || !wizard->getDescription () || !wizard->getDescription ()->findTemplate (templateName))
		return 1;
	IPtr<UPluginController> wrapper = wrapController (controller);
	CurrentWizardScope current (*wizard);
	return ::runTemplateDialog (templateName, wrapper ? static_cast<FUnknown*> (static_cast<IController*> (wrapper.get ()))
	                                                   : nullptr,
	                            0, nullptr)
	           ? 0
	           : 1;
}

int32 UGuiDescription::getBitmap (const char8* name, UBitmap** bitmap)
{
	UBitmap* found = name ? wizard->ensureDescription ().getBitmap (name) : nullptr;
	if (bitmap)
		*bitmap = found;
	return found ? 0 : 1;
}

int32 UGuiDescription::getColor (const char8* name, uint32& argb)
{
	UColor color;
	if (!name || !wizard->ensureDescription ().getColor (name, color))
		return 1;
	argb = color.getARGB ();
	return 0;
}

int32 UGuiDescription::getColorAndGroup (const char8* name, uint32& argb, int32& group)
{
	FTagNode* scheme = name ? wizard->ensureDescription ().getScheme () : nullptr;
	if (!scheme)
		return 1;
	for (FTagNode* child : scheme->getChildren ())
	{
		if (child->getType () != kTagColor || child->name != name)
			continue;
		auto* node = static_cast<FColorNode*> (child);
		UColor color;
		node->getColor (color);
		argb = color.getARGB ();
		group = int32 (node->group);
		return 0;
	}
	return 1;
}

void UGuiDescription::windowClosing (IWindow* window)
{
	auto it = std::find_if (openWindows.begin (), openWindows.end (),
	                        [window] (UWindow* w) { return static_cast<IWindow*> (w) == window; });
	if (it != openWindows.end ())
		openWindows.erase (it);
}
