#include "app/application/pnetworkmessaging.h"

#include "app/project/projectio.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "framework/preferences/gpreference.h"
#include "net/nmessenger.h"
#include "core/onetimeprocedure.h"
#include "ui/app/uapplication.h"
#include "components/applicationservices.h"
#include "values/uintvalue.h"

#include <memory>
#include <utility>

namespace PNetworkMessaging {

namespace {

NMessenger* running = nullptr;
std::unique_ptr<NMessengerSetup> chosenSetup;

std::string utf8 (const char16* text)
{
	String converted;
	converted.assign (text ? text : u"");
	converted.toMultiByte (kCodePageUTF8);
	const char8* bytes = converted.text8 ();
	return bytes ? bytes : "";
}

void preferenceChanged (UValue* value, int32 direction)
{
	if (!value)
		return;
	if (direction != 0)
		setEnabled (value->getValue () != 0);
	else
		value->setValue (isEnabled () ? 1 : 0);
}

// Before the messenger's own hook: the program's hold on it goes first.
ONE_TIME_SHUTDOWN (stopNetworkMessaging, "PNetworkMessaging", 25)
{
	setEnabled (false);
	return true;
}

} // namespace

bool setEnabled (bool on)
{
	if (on == (running != nullptr))
		return on;
	if (!on)
	{
		NMessenger* messenger = std::exchange (running, nullptr);
		messenger->stop ();
		messenger->release ();
		return false;
	}
	NMessengerSetup setup = chosenSetup ? *chosenSetup : NMessengerSetup ();
	if (UApplication* app = UApplication::getCurrent ())
	{
		setup.programName = utf8 (app->getApplicationName ());
		setup.programVersion = utf8 (app->getVersionText ());
	}
	auto* messenger = new NMessenger (setup);
	if (!messenger->start (false))
	{
		messenger->release ();
		ProjectDialogs::current ().ask (
		    getTranslatedLiteral ("Network messaging could not start: the ports 6990 and 6991 are in use or "
		                          "the network is not available."),
		    2, nullptr, nullptr, nullptr);
		return false;
	}
	running = messenger;
	return true;
}

bool isEnabled ()
{
	return running != nullptr;
}

void setSetup (const NMessengerSetup* setup)
{
	chosenSetup = setup ? std::make_unique<NMessengerSetup> (*setup) : nullptr;
}

void registerPreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	auto* preference = new GPreferenceValue (GPreferenceValue::kCheckBox,
	                                         getTranslatedLiteral ("Find other instances on the local network"),
	                                         &preferenceChanged, 1, new UIntValue (0, 1));
	preference->setKeyInDefaultSection ("GApplication - NetworkMessaging");
	preference->setCategory ("network");
	manager->addPreference (preference, {String (getTranslatedLiteral ("General"))});
	preference->release ();
}

} // namespace PNetworkMessaging
