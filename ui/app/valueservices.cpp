// The values' services (values/valueservices.h) answered by the user
// interface: installed by a static initialiser, so every binary that links
// the ui library has them from its start.
#include "core/fstring.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/events/ueventhandlerregistry.h"
#include "platform/graphics/ithemedrawing.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uguivalues.h"
#include "values/valueservices.h"

namespace {

const ValueServices userInterfaceValueServices = {
    [] (bool create) -> IEventHookRegistry* { return PlugEventHandler::getInstance (create); },
    [] () {
	    UController* controller = UController::instance ();
	    return !controller || controller->isMainThread ();
    },
    [] (const char8* category, const char8* name) -> CmObject* {
	    auto& find = uiServices ().findCommand;
	    return find ? find (category, name) : nullptr;
    },
    [] (const IController* controller) { UGuiValues::ownerGone (controller); },
    [] (const char16* text, int32 font) {
	    UScheme* scheme = UScheme::getDefault ();
	    return (scheme ? scheme->getFont (font) : UFont ()).getStringWidth (text);
    },
    [] (const char8* name, UColor& out) {
	    UScheme* scheme = UScheme::getCurrent ();
	    return scheme && scheme->getNamedColor (name, out);
    },
    [] (int32 id) { return Graphics::themeSystemColor (id); },
    [] () {
	    UController* controller = UController::instance ();
	    if (controller && controller->isMainThread ())
		    controller->flushEvents ();
    }};

// Installed before main: the values of every binary linking the interface
// ask it (main thread from then on).
[[maybe_unused]] const bool valueServicesInstalled = (setValueServices (&userInterfaceValueServices), true);

} // namespace
