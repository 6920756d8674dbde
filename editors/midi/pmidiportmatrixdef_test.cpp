/*
 * One system input and one output are put into the table, then hidden, shown and renamed through
 * its cells, with the port itself checked after most steps. The name prompt is a replaceable
 * static function, so no dialog opens.
 */
#include "editors/midi/pmidiportmatrixdef.h"

#include "devices/ports/pport.h"
#include "midi/midi_testsupport.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (PMidiPortSetupDevice, MatrixShowsRenamesAndHidesThePorts)
{
	uitest::HeadlessScope headless;
	miditest::SystemRig rig (false);
	rig.loopback.addEndpoint (true, "Keys", 11);
	rig.loopback.addEndpoint (false, "Synth", 22);
	rig.device->openPorts ();
	// Declared after the rig and so destroyed before it, while the port can still be reached. It
	// also runs when an ASSERT leaves the test early, which keeps the user name and the prompt
	// from leaking into other tests.
	struct Restore
	{
		miditest::SystemRig& rig;
		~Restore ()
		{
			rig.source (11)->setVisible (true);
			rig.source (11)->setUserName (u"");
			PMidiPortMatrixDef::askName = previous;
		}
		bool (*previous) (const char16*, String&) = PMidiPortMatrixDef::askName;
	} restore {rig};
	PMidiPortMatrixDef rows;
	const std::vector<PPort*> ports = rows.ports ();
	ASSERT_EQ (ports.size (), 2u);
	// The order of the rows is not assumed; with two rows the other one is 1 - keys.
	int32 keys = ports[0] == rig.source (11) ? 0 : 1;
	EXPECT_EQ (std::string (rows.cellText (PMidiPortMatrixDef::kDirection, keys).text8 ()), "In");
	EXPECT_EQ (std::string (rows.cellText (PMidiPortMatrixDef::kDirection, 1 - keys).text8 ()), "Out");
	EXPECT_NE (std::string (rows.cellText (PMidiPortMatrixDef::kSystemName, keys).text8 ()).find ("Keys"), std::string::npos);
	EXPECT_EQ (std::string (rows.cellText (PMidiPortMatrixDef::kVisible, keys).text8 ()), "Yes");
	// A click toggles: "Yes" becomes "No", and the second click brings it back.
	rows.cellClicked (keys, PMidiPortMatrixDef::kVisible, true);
	EXPECT_FALSE (rig.source (11)->isVisible ());
	EXPECT_EQ (std::string (rows.cellText (PMidiPortMatrixDef::kVisible, keys).text8 ()), "No");
	rows.cellClicked (keys, PMidiPortMatrixDef::kVisible, true);
	EXPECT_TRUE (rig.source (11)->isVisible ());
	PMidiPortMatrixDef::askName = [] (const char16*, String& name) { return name.assign (u"Stage Keys"), true; };
	EXPECT_TRUE (rows.editCell (URect (), PMidiPortMatrixDef::kShowAs, keys, false));
	EXPECT_EQ (std::string (rows.cellText (PMidiPortMatrixDef::kShowAs, keys).text8 ()), "Stage Keys");
	PMidiPortMatrixDef::askName = [] (const char16*, String&) { return false; };
	rows.editCell (URect (), PMidiPortMatrixDef::kShowAs, keys, false);
	EXPECT_EQ (std::string (rig.source (11)->getUserName ().text8 ()), "Stage Keys") << "cancelled: kept";
	// Row 5 is past the two rows, so the rename is refused.
	EXPECT_FALSE (rows.renamePort (5, u"None"));
}
