#include "export/job/paudioexportcontroller.h"
#include "export/testsupport/exporttestsupport.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "transport/time/ttimevalue.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

/** Two locator values standing in for the transport device's, lent
 * through the seam while the scope lives. */
struct ExportCycleScope
{
	static inline TTimeValue* left = nullptr;
	static inline TTimeValue* right = nullptr;
	static inline UValue* other = nullptr;
	static UValue* find (int32 tag)
	{
		return tag == PAudioExportCycleValues::kCycleLeft ? static_cast<UValue*> (left)
		       : tag == PAudioExportCycleValues::kCycleRight ? static_cast<UValue*> (right)
		                                                       : other;
	}
	IPtr<TTimeValue> ownLeft = IPtr<TTimeValue>::adopt (new TTimeValue (secondsDomain, false));
	IPtr<TTimeValue> ownRight = IPtr<TTimeValue>::adopt (new TTimeValue (secondsDomain, false));
	PAudioExportCycleValues replaced;
	explicit ExportCycleScope (bool install)
	{
		left = ownLeft.get ();
		right = ownRight.get ();
		replaced = std::exchange (PAudioExportCycleValues::current (), {install ? &find : nullptr});
	}
	~ExportCycleScope ()
	{
		PAudioExportCycleValues::current () = replaced;
		left = right = nullptr;
	}
};

/** The range after the values' deferred changes were delivered. */
double exportRangeSeconds (PAudioExportController& controller, int32 tag)
{
	UpdateHandler::instance ()->flushDeferred (nullptr);
	auto* value = FCast<TTimeValue> (controller.findValueByTag (tag));
	return value ? value->getTime ().seconds () : -1.;
}

} // namespace

// The dialog's range follows the locators the seam lends, also in a copy
// and in the controller without dialog; it stops following when a locator
// goes, and a controller that went leaves no dependency behind.
TEST (ExportCycle, RangeFollowsTheTransportsLocators)
{
	ExportTest::SettingsScope settings;
	ExportCycleScope cycle (true);
	auto controller = IPtr<PAudioExportController>::adopt (new PAudioExportController);
	controller->createValues ();
	auto plain = IPtr<PAudioExportControllerNonUI>::adopt (new PAudioExportControllerNonUI);
	plain->createValues ();
	cycle.left->setTime (TTime (secondsDomain, 4.25));
	cycle.right->setTime (TTime (secondsDomain, 12.5));
	EXPECT_DOUBLE_EQ (exportRangeSeconds (*controller, PAudioExportTag::kStartTime), 4.25);
	EXPECT_DOUBLE_EQ (exportRangeSeconds (*controller, PAudioExportTag::kEndTime), 12.5);

	auto copy = IPtr<PAudioExportController>::adopt (static_cast<PAudioExportController*> (controller->clone ()));
	cycle.right->setTime (TTime (secondsDomain, 20.));
	for (PAudioExportController* each : {controller.get (), copy.get (), static_cast<PAudioExportController*> (plain.get ())})
	{
		EXPECT_DOUBLE_EQ (exportRangeSeconds (*each, PAudioExportTag::kStartTime), 4.25);
		EXPECT_DOUBLE_EQ (exportRangeSeconds (*each, PAudioExportTag::kEndTime), 20.);
	}
	// Setting the range itself does not move the locators.
	plain->setExportRange (1., 2.);
	EXPECT_DOUBLE_EQ (cycle.left->getTime ().seconds (), 4.25);

	// The copy goes first: later changes reach no freed controller.
	copy.reset ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	cycle.left->setTime (TTime (secondsDomain, 5.));
	EXPECT_DOUBLE_EQ (exportRangeSeconds (*controller, PAudioExportTag::kStartTime), 5.);

	// A locator that goes is left; the range stays where it was.
	UpdateHandler::instance ()->triggerChange (static_cast<FObject*> (cycle.left), IDependent::kDestroyed);
	cycle.left->setTime (TTime (secondsDomain, 7.));
	cycle.right->setTime (TTime (secondsDomain, 30.));
	EXPECT_DOUBLE_EQ (exportRangeSeconds (*controller, PAudioExportTag::kStartTime), 5.);
	EXPECT_DOUBLE_EQ (exportRangeSeconds (*controller, PAudioExportTag::kEndTime), 20.);
}

// Without the seam, or when it lends something else than time values, the
// range keeps what it took from the transport when it was made.
TEST (ExportCycle, WithoutLocatorsTheRangeStays)
{
	ExportTest::SettingsScope settings;
	for (bool install : {false, true})
	{
		SCOPED_TRACE (install ? "not time values" : "no seam");
		ExportCycleScope cycle (install);
		auto notTime = IPtr<UValue>::adopt (new UValue);
		ExportCycleScope::left = nullptr;
		ExportCycleScope::right = nullptr;
		ExportCycleScope::other = notTime.get ();
		auto controller = IPtr<PAudioExportController>::adopt (new PAudioExportController);
		controller->createValues ();
		const double start = exportRangeSeconds (*controller, PAudioExportTag::kStartTime);
		const double end = exportRangeSeconds (*controller, PAudioExportTag::kEndTime);
		cycle.ownLeft->setTime (TTime (secondsDomain, 3.));
		cycle.ownRight->setTime (TTime (secondsDomain, 8.));
		notTime->setIntValue (5, false);
		EXPECT_DOUBLE_EQ (exportRangeSeconds (*controller, PAudioExportTag::kStartTime), start);
		EXPECT_DOUBLE_EQ (exportRangeSeconds (*controller, PAudioExportTag::kEndTime), end);
		ExportCycleScope::other = nullptr;
	}
}
