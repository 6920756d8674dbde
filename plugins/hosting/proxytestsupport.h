// Test support of the connection proxy tests: a half that keeps the texts
// it hears, and a proxy on one half under a headless user interface.
#pragma once

#include "plugins/hosting/kpxconnectionproxy.h"
#include "plugins/hosting/kpxhostobjects.h"
#include "plugins/sdk/kpxcomponent.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"

#include <string>

namespace proxytest {

// A half that keeps the texts it hears.
class Half : public Kpx::ComponentBase
{
public:
	tresult receiveText (const char8* text) override
	{
		texts += text;
		texts += ";";
		onMain = onMain && (UController::instance () && UController::instance ()->isMainThread ());
		return kResultOk;
	}
	std::string texts;
	bool onMain = true;
};

inline IPtr<KpxMessage> textMessage (const char16* text)
{
	auto message = IPtr<KpxMessage>::adopt (new KpxMessage ("TextMessage"));
	message->getAttributes ()->setString ("Text", text);
	return message;
}

struct Fixture : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<Half> a = IPtr<Half>::adopt (new Half);
	IPtr<Half> b = IPtr<Half>::adopt (new Half);
	IPtr<KPX3ConnectionProxy> proxy = IPtr<KPX3ConnectionProxy>::adopt (new KPX3ConnectionProxy (a.get ()));
};

} // namespace proxytest
