#include "app/application/pnetworkmessaging.h"

#include "app/project/projectio.h"
#include "components/fdefaults.h"
#include "core/fmessenger.h"
#include "net/nmessenger.h"
#include "storage/nstream_testsupport.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string>& asked ()
{
	static std::vector<std::u16string> texts;
	return texts;
}

int32 recordAsk (const char16* text, int32, const char16*, const char16*, const char16*)
{
	asked ().push_back (text ? text : u"");
	return 0;
}

} // namespace

// Two instances on one machine: the second cannot take the message port the
// first listens on. Its switch stays off and the user is told once; the
// first runs on untouched. The kept choice goes off with the switch, so a
// start whose kept choice was on is told once and the next one tries
// nothing (it tried again at every start, told every time, while the switch
// the user saw stood off).
TEST (PNetworkMessaging, ASecondInstanceOnThisMachineIsToldItCannotStart)
{
	uitest::HeadlessScope headless;
	NetworkStreamsOn streams;
	FMessenger framework;
	ProjectDialogs previous = ProjectDialogs::install ({&recordAsk});
	asked ().clear ();
	NMessengerSetup setup;
	setup.framework = &framework;
	setup.bindAddress = "127.0.0.9";
	setup.messagePort = 0;
	setup.broadcastPort = 0;
	setup.broadcastTo = {"127.0.0.9"};
	setup.hostName = "THIS-MACHINE";
	auto* first = new NMessenger (setup);
	ASSERT_TRUE (first->start ());
	setup.messagePort = first->getPort (); // the port the first holds
	PNetworkMessaging::setSetup (&setup);
	EXPECT_FALSE (PNetworkMessaging::setEnabled (true));
	EXPECT_FALSE (PNetworkMessaging::isEnabled ());
	ASSERT_EQ (asked ().size (), 1u);
	EXPECT_NE (asked ().front ().find (u"Network messaging could not start"), std::u16string::npos);
	EXPECT_TRUE (first->isRunning ());
	FDefaults* group = FDefaultPool::instance ().findGroup ("GApplication", 0, true);
	ASSERT_NE (group, nullptr);
	int32 before = 0;
	const bool hadChoice = group->getInt ("Network Messaging", before);
	auto kept = [group] {
		int32 value = -1;
		return group->getInt ("Network Messaging", value) ? value : -1;
	};
	EXPECT_EQ (kept (), 0);
	group->setInt ("Network Messaging", 1); // the choice of an earlier run
	asked ().clear ();
	PNetworkMessaging::startIfChosen ();
	EXPECT_FALSE (PNetworkMessaging::isEnabled ());
	EXPECT_EQ (asked ().size (), 1u);
	EXPECT_EQ (kept (), 0);
	PNetworkMessaging::startIfChosen (); // the start after it
	EXPECT_EQ (asked ().size (), 1u);
	if (hadChoice)
		group->setInt ("Network Messaging", before);
	else
		group->removeValue ("Network Messaging");
	PNetworkMessaging::setSetup (nullptr);
	ProjectDialogs::install (previous);
	first->release ();
}
