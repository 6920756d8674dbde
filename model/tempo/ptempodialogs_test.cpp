/*
 * Drives the dialog as a skin would, finding values by name and notifying them, with a private
 * pool in place of the shared one. One pool serves three dialogs in turn, so each block depends on
 * what the one before stored or left alone.
 */
#include "model/tempo/ptempodialogs.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "ui/values/uvalue.h"

#include <gtest/gtest.h>

TEST (PSetDefinitionFromTempoDialog, OptionsAreRememberedOnOkOnly)
{
	FDefaultPool pool;
	PSetDefinitionFromTempoDialog::installDefaults (pool);
	{
		auto dialog = IPtr<PSetDefinitionFromTempoDialog>::adopt (
		    new PSetDefinitionFromTempoDialog (u"3 clips", u"1 event", &pool));
		EXPECT_FALSE (dialog->isWriteDestination ());
		EXPECT_TRUE (dialog->isAllTracksMusical ()); // the installed default
		String text;
		dialog->findValue ("selectedClipsString")->toString (text);
		EXPECT_STREQ (text.text8 (), "3 clips");
		// Both options are flipped away from the defaults, so a cancel that wrote either would
		// show in the next dialog.
		dialog->findValue ("writeDestination")->setValueAndNotify (1);
		dialog->findValue ("setAllTracksToMusicalTimebase")->setValueAndNotify (0);
		dialog->findValue ("cancel")->setValueAndNotify (1);
		EXPECT_TRUE (dialog->isClosed ());
		EXPECT_FALSE (dialog->isConfirmed ());
	}
	{
		// Cancelled: the stored options are as before.
		auto dialog = IPtr<PSetDefinitionFromTempoDialog>::adopt (new PSetDefinitionFromTempoDialog (u"", u"", &pool));
		EXPECT_FALSE (dialog->isWriteDestination ());
		EXPECT_TRUE (dialog->isAllTracksMusical ());
		// Only this option changes before ok; the third dialog therefore expects 1 for it and the
		// untouched 1 for the other.
		dialog->findValue ("writeDestination")->setValueAndNotify (1);
		dialog->findValue ("ok")->setValueAndNotify (1);
		EXPECT_TRUE (dialog->isClosed () && dialog->isConfirmed ());
	}
	auto again = IPtr<PSetDefinitionFromTempoDialog>::adopt (new PSetDefinitionFromTempoDialog (u"", u"", &pool));
	EXPECT_TRUE (again->isWriteDestination ());
	EXPECT_TRUE (again->isAllTracksMusical ());

	// Without a store: the value defaults, and nothing is written.
	auto bare = IPtr<PSetDefinitionFromTempoDialog>::adopt (new PSetDefinitionFromTempoDialog (u"", u"", nullptr));
	EXPECT_FALSE (bare->isWriteDestination ());
	// False although installDefaults uses 1: that default lives in the pool, and the value itself
	// starts at 0.
	EXPECT_FALSE (bare->isAllTracksMusical ());
	bare->findValue ("ok")->setValueAndNotify (1);
	EXPECT_TRUE (bare->isClosed ());
}
