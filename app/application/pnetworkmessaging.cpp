#include "app/application/pnetworkmessaging.h"

#include "app/project/projectio.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "framework/preferences/gpreference.h"
#include "net/nmessenger.h"
#include "core/onetimeprocedure.h"
#include "ui/app/uapplication.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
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

constexpr const char8* kSettingsGroup = "GApplication";
constexpr const char8* kChoiceKey = "Network Messaging";

// The user's choice, kept for the next start (the preference's own key
// names no settings section, so nothing else keeps it).
void keepChoice (bool on)
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->setInt (kChoiceKey, on ? 1 : 0);
}

void preferenceChanged (UValue* value, int32 direction)
{
	if (!value)
		return;
	if (direction != 0)
	{
		const bool on = value->getValue () != 0;
		keepChoice (on);
		setEnabled (on);
	}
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
		// The switch shows off, so the kept choice is off too: a choice kept
		// on would try again at every start and tell this every time, and
		// the user, who sees the switch off, could not stop it.
		keepChoice (false);
		ProjectDialogs::current ().ask (
		    getTranslatedLiteral ("Network messaging could not start: the ports 6990 and 6991 are in use or "
		                          "the network is not available. It stays off until you turn it on again "
		                          "(File > Appearance... > General)."),
		    0, nullptr, nullptr, nullptr);
		return false;
	}
	running = messenger;
	return true;
}

void startIfChosen ()
{
	int32 chosen = 0;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false))
		if (group->getInt (kChoiceKey, chosen) && chosen == 1)
			setEnabled (true);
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
