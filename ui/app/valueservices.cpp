// The values' services (values/valueservices.h) answered by the user
// interface: installed by a static initialiser, so every binary that links
// the ui library has them from its start; and the colour value's members
// that take the interface's colours.
#include "core/fstring.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uguivalues.h"
#include "values/umiscvalues.h"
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
    [] (uint32 argb, String& text) { UColor (argb).toString (text); },
    [] (const char8* text, uint32& argb) {
	    UColor parsed;
	    if (!UColor::parse (text, parsed))
		    return false;
	    argb = parsed.getARGB ();
	    return true;
    },
    [] (const IController* controller) { UGuiValues::ownerGone (controller); },
    [] (const char16* text, int32 font) {
	    UScheme* scheme = UScheme::getDefault ();
	    return (scheme ? scheme->getFont (font) : UFont ()).getStringWidth (text);
    }};

// Installed before main: the values of every binary linking the interface
// ask it (main thread from then on).
[[maybe_unused]] const bool valueServicesInstalled = (setValueServices (&userInterfaceValueServices), true);

} // namespace

UColorValue::UColorValue (const UColor& newColor) : UColorValue ()
{
	color = newColor.getARGB ();
}

bool UColorValue::getColor (UColor& out) const
{
	out.setARGB (color);
	return true;
}

void UColorValue::setColor (const UColor& newColor, bool notify)
{
	setARGB (newColor.getARGB (), notify);
}
