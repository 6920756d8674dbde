#include "editors/transport/insertdeletebarsdialog.h"

#include "core/iptr.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gactionprocessor.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetrack.h"
#include "transport/tgtransport.h"
#include "transport/time/tmusicalvalues.h"
#include "transport/time/ttime.h"
#include "ui/app/uitestsupport.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

namespace {

struct BarsDialog : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MSignatureTrackEvent* track = nullptr;

	BarsDialog ()
	{
		root->activate ();
		root->setLength (60.); // 30 bars of 4/4 at 120 bpm
		track = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
	}
	~BarsDialog () override { root->deactivate (); }
};

} // namespace

TEST_F (BarsDialog, LimitsAndDefaultsFollowTheTransportAndTheEditsKeepThemTogether)
{
	auto dialog = adoptPtr (new InsertDeleteBarsDialog (track, root.get ()));
	using D = InsertDeleteBarsDialog;
	// No transport here: bar offset 0, the position at 0, outside a cycle.
	EXPECT_EQ (dialog->getIntValue (D::kBarPosition), 1);
	EXPECT_EQ (dialog->getIntValue (D::kBarsToProcess), 1);
	EXPECT_EQ (dialog->getIntValue (D::kBarPosition2), 2);
	EXPECT_EQ (dialog->getProjectEndBar (), 31);
	EXPECT_EQ (dialog->getIntValue (D::kProjectBarEnd), 31);
	auto* signature = FCast<TSignatureValue> (dialog->findValue ("signature"));
	ASSERT_TRUE (signature);
	EXPECT_EQ (signature->getNumerator (), 4);
	for (const char8* name : {"barposition", "insert", "delete", "reinterpret", "replace", "barstoprocess", "signature",
	                          "exit", "barposition2", "projectbarend", "operation", "process"})
		EXPECT_TRUE (dialog->findValue (name)) << name;

	// The bar after the last one typed equal to the first: one bar.
	dialog->setIntValueAndNotify (D::kBarPosition, 5);
	dialog->setIntValueAndNotify (D::kBarPosition2, 5);
	EXPECT_EQ (dialog->getIntValue (D::kBarPosition2), 6);
	EXPECT_EQ (dialog->getIntValue (D::kBarsToProcess), 1);
	dialog->setIntValueAndNotify (D::kBarsToProcess, 3);
	EXPECT_EQ (dialog->getIntValue (D::kBarPosition2), 8);
	// Beyond the project's end the first bar comes back to it.
	dialog->setIntValueAndNotify (D::kBarPosition, 40);
	EXPECT_EQ (dialog->getIntValue (D::kBarPosition), 31);
	dialog->setIntValueAndNotify (D::kProjectBarEnd, 3);
	EXPECT_EQ (dialog->getIntValue (D::kProjectBarEnd), 31) << "shown only";
	// "Delete Bars" needs no signature.
	dialog->setIntValueAndNotify (D::kOperation, 1);
	EXPECT_FALSE (dialog->isEnabled (D::kSignature));
	dialog->setIntValueAndNotify (D::kOperation, 0);
	EXPECT_TRUE (dialog->isEnabled (D::kSignature));

	// Process: two bars of 3/4 before bar 5, one undo step.
	dialog->setIntValueAndNotify (D::kBarPosition, 5);
	dialog->setIntValueAndNotify (D::kBarsToProcess, 2);
	signature->setRational (3, 4);
	dialog->setIntValueAndNotify (D::kProcess, 1);
	root->applyPendingUpdates ();
	MSignatureTrackNode* node = track->getSignatureNode ();
	ASSERT_EQ (node->countChildren (), 3);
	EXPECT_EQ (node->signatureAt (1)->getBar (), 4);
	EXPECT_EQ (node->signatureAt (1)->getNumerator (), 3);
	EXPECT_EQ (node->signatureAt (2)->getBar (), 6);
	ASSERT_TRUE (root->getActionProcessor ()->undo ());
	root->applyPendingUpdates ();
	EXPECT_EQ (node->countChildren (), 1);
	EXPECT_FALSE (dialog->performBarOperation (5, 2, 9));
}

// With the transport: inside the cycle the bars run from the left
// locator's bar up to the right one's; outside it, or with the locators
// the wrong way round, from the position's bar, one bar.
TEST_F (BarsDialog, TheLocatorsGiveTheBarsWhileThePositionIsInTheCycle)
{
	using D = InsertDeleteBarsDialog;
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	ASSERT_EQ (TransportDevice::instance (), device.get ());
	struct Case
	{
		const char* name;
		double left, right, position;
		int32 first, count;
	};
	const Case cases[] = {
	    {"inside the cycle", 8., 16., 10., 5, 4},   // bars 5 to 9 at 2 s a bar
	    {"at the left locator", 8., 16., 8., 5, 4}, // the cycle begins there
	    {"outside the cycle", 8., 16., 20., 11, 1},
	    {"locators inverted", 16., 8., 10., 6, 1},
	};
	for (const Case& c : cases)
	{
		device->setCycle (TTime (secondsDomain, c.left), TTime (secondsDomain, c.right), false);
		device->locate (TTime (secondsDomain, c.position), TransportDevice::kLocateCommand);
		auto dialog = adoptPtr (new InsertDeleteBarsDialog (track, root.get ()));
		EXPECT_EQ (dialog->getIntValue (D::kBarPosition), c.first) << c.name;
		EXPECT_EQ (dialog->getIntValue (D::kBarsToProcess), c.count) << c.name;
		EXPECT_EQ (dialog->getIntValue (D::kBarPosition2), c.first + c.count) << c.name;
	}
}
