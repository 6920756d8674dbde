#include "audio/clips/maudioeditmethods.h"

#include "framework/preferences/gpreference.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "ui/values/ustringvalue.h"

namespace
{
UStringListValue* audioEditModeValue = nullptr; ///< counted (the preference holds one more)
} // namespace

namespace MAudioEditMethods {

std::atomic<bool>& localPreviewFlag ()
{
	static std::atomic<bool> flag {false};
	return flag;
}

int32 getNewVersionMode ()
{
	return audioEditModeValue ? audioEditModeValue->getValue () : 0;
}

void setNewVersionMode (int32 mode)
{
	if (audioEditModeValue)
		audioEditModeValue->setValue (mode);
}

bool isLocalPreviewStartStop ()
{
	return localPreviewFlag ().load (std::memory_order_acquire);
}

UStringListValue* getNewVersionModeValue ()
{
	return audioEditModeValue;
}

bool startUp ()
{
	if (!audioEditModeValue)
	{
		const char16* texts[] = {getTranslatedLiteral ("Open Options Dialog"),
		                         getTranslatedLiteral ("Assume New Versions"), getTranslatedLiteral ("Assume Skipping"),
		                         nullptr};
		audioEditModeValue = new UStringListValue (texts);
		audioEditModeValue->setValue (0);
	}
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	audioEditModeValue->addRef (); // the preference's own reference
	auto* mode = new GPreferenceValue (GPreferenceValue::kOptionMenu, getTranslatedLiteral ("On Processing Shared Clips"),
	                                   audioEditModeValue);
	mode->setCategory ("Func");
	// A stored setting comes into the value (the key stores it when absent).
	if (!mode->setKey ("Audio", "New Version Mode"))
		mode->load ();
	manager->addPreference (mode, {String (getTranslatedLiteral ("Editing")), String (getTranslatedLiteral ("Audio"))});
	mode->release ();
	auto* preview =
	    new GPrefBoolValue (getTranslatedLiteral ("Playback Toggle triggers Local Preview"), &localPreviewFlag ());
	preview->setKey ("Transport", "Local Preview Start/Stop");
	manager->addPreference (preview, {String (getTranslatedLiteral ("Transport"))});
	preview->release ();
	return true;
}

bool shutDown ()
{
	if (audioEditModeValue)
		std::exchange (audioEditModeValue, nullptr)->release ();
	return true;
}

} // namespace MAudioEditMethods

ONE_TIME_STARTUP (audioEditMethodsStartUp, "MAudioEditMethods", 50)
{
	return MAudioEditMethods::startUp ();
}

ONE_TIME_SHUTDOWN (audioEditMethodsShutDown, "MAudioEditMethods", 50)
{
	return MAudioEditMethods::shutDown ();
}
