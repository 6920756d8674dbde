// Channel linking as the program runs it, for tests: a studio of the test's
// own with its devices open and the value synchronizer in a link mode (the
// synchronizer made a dependent of this studio); when it goes, the link
// groups are dissolved, the studio closed, the synchronizer's messages and
// the edit-time hold dropped and its mode put back. Header only.
#pragma once

#include "devices/mixer/pmixergroup.h"
#include "devices/mixer/pmixervaluesynchronizer.h"
#include "devices/studio/pstudio.h"
#include "ports/pautomation.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"

namespace mixertest {

struct ChannelLinkingScope
{
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	PMixerValueSynchronizer* sync = nullptr;
	int32 hadMode = 0;

	explicit ChannelLinkingScope (int32 mode)
	{
		UpdateHandler::instance ();
		studio->setFlag (PStudio::kDevicesOpen, true);
		sync = PMixerValueSynchronizer::instance ();
		hadMode = sync->getLinkMode ();
		// Suspended and resumed: a dependent of this studio.
		sync->setLinkMode (PMixerValueSynchronizer::kSuspended);
		sync->setLinkMode (mode);
	}
	~ChannelLinkingScope ()
	{
		dissolveAllLinkGroups ();
		sync->setLinkMode (PMixerValueSynchronizer::kSuspended);
		studio->closeDevices ();
		studio->removeAllDevices ();
		studio = nullptr;
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (sync));
		while (isEditTimeHeld ())
			holdEditTime (false);
		if (hadMode != PMixerValueSynchronizer::kSuspended)
			sync->setLinkMode (hadMode);
	}
	ChannelLinkingScope (const ChannelLinkingScope&) = delete;
	ChannelLinkingScope& operator= (const ChannelLinkingScope&) = delete;

	/** Idle passes of the synchronizer (after five, the channels it wrote
	 * are linked again). */
	void idle (int32 passes)
	{
		for (int32 i = 0; i < passes; i++)
		{
			auto message = adoptPtr (new FMessage ("Idle"));
			sync->handleMessage (message.get ());
		}
	}
};

} // namespace mixertest
