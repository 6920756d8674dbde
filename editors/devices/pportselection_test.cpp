#include "editors/devices/pportselection.h"

#include "core/onetimeprocedure.h"
#include "devices/ports/portvaluetestsupport.h"
#include "devices/ports/pportregistry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixview.h"

#include <gtest/gtest.h>

using portvaluetest::PortValueRig;

TEST (PortSelection, TheTableShowsConnectionsAndNeverPicksASeparator)
{
	PortValueRig rig;
	PPort* busy = rig.output (rig.first, "Busy");
	PPort* free = rig.output (rig.first, "Free");
	PPortValue value (nullptr, PPortQuery (PPortQuery::kOutputs, "audio"));

	// Nothing connected: one column, at least 100 wide.
	value.buildMenu ();
	{
		UColumnList columns;
		PPortSelectionDef::makeColumns (value, columns);
		ASSERT_EQ (columns.count (), 1);
		EXPECT_GE (columns.columnAt (0)->getWidth (), 100);
	}
	value.clearMenu ();

	// A port in use gets the summary column; the table starts at the free one.
	PPort* pin = rig.pin ("Pin", true);
	busy->connectBoth (pin);
	value.buildMenu ();
	{
		UColumnList columns;
		PPortSelectionDef::makeColumns (value, columns);
		EXPECT_EQ (columns.count (), 2);
	}

	// The definition counts the items as rows; a separator is no choice.
	auto* definition = new PPortSelectionDef (&value);
	auto table = IPtr<UMatrixView>::adopt (new UMatrixView (URect (0, 0, 200, 100), 0x20000010, definition, nullptr, 0, 0));
	definition->setView (table.get ());
	EXPECT_EQ (table->getRowCount (), 4);
	EXPECT_TRUE (definition->isSeparatorRow (1));
	EXPECT_FALSE (definition->isSeparatorRow (3));
	EXPECT_TRUE (definition->isSeparatorRow (4)) << "past the rows";
	table = nullptr;
	value.clearMenu ();
	(void)free;
}

// The popup is its rows and the table's border: "Not Connected" alone in
// the MTC Input menu had an empty strip under it.
TEST (PortSelection, ThePopupTableHoldsItsRowsAndNothingMore)
{
	PortValueRig rig;
	PPortValue value (nullptr, PPortQuery (PPortQuery::kInputs, "midi"));
	value.buildMenu ();
	IPtr<UMatrixView> one = PPortSelectionDef::makeTable (value);
	ASSERT_TRUE (one);
	EXPECT_EQ (one->getRowCount (), 1) << "Not Connected";
	EXPECT_EQ (one->getClientRect ().getHeight (), one->getRowHeight ()) << "one row, no strip under it";
	EXPECT_GT (one->getFrame ().getHeight (), one->getClientRect ().getHeight ()) << "the border around it";
	one = nullptr;
	value.clearMenu ();

	// A few ports: every row shown, none cut.
	rig.output (rig.first, "One");
	rig.output (rig.first, "Two");
	PPortValue outputs (nullptr, PPortQuery (PPortQuery::kOutputs, "audio"));
	outputs.buildMenu ();
	IPtr<UMatrixView> few = PPortSelectionDef::makeTable (outputs);
	EXPECT_EQ (few->getClientRect ().getHeight (), few->getRowCount () * few->getRowHeight ());
	few = nullptr;
	outputs.clearMenu ();
}

TEST (PortSelection, TheStartUpInstallsTheValuesTable)
{
	PPortValue::TablePopup before = PPortValue::setTablePopup (nullptr);
	EXPECT_TRUE (OneTimeProcedure::runRegistered (true, "PPortSelectionDef", 50));
	EXPECT_EQ (PPortValue::setTablePopup (nullptr), &PPortSelectionDef::popupTable);
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "PPortSelectionDef", 50));
	PPortValue::setTablePopup (before);
}
